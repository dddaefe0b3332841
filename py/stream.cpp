// Generic stream methods and native stream helpers.
#include "py/stream.h"

#include "py/objlist.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Implements the methods shared by stream objects on top of the read, write and ioctl functions in
// an object's stream protocol. Methods first check that the protocol offers the operation, then
// move data through zv_stream_rw or by calling read directly, and finally turn the bytes into str
// or bytes. Failures travel as an error code beside the result until a method raises OSError.
// ZV_EAGAIN is kept apart: data already transferred is returned as a short result, and None is
// returned if there was none.
const zv_stream_p_t *zv_get_stream(zv_obj_t obj) {
    return (const zv_stream_p_t *)zv_proto_get(0, obj);
}

const zv_stream_p_t *zv_get_stream_raise(zv_obj_t obj, int flags) {
    const zv_stream_p_t *s = zv_get_stream(obj);
    // The null test comes first so that the others can read s. Each requested flag needs its own
    // function pointer, and since the raise does not return, callers get a usable, non-null
    // protocol.
    if (s == nullptr || ((flags & ZV_STREAM_OP_READ) && s->read == nullptr) ||
        ((flags & ZV_STREAM_OP_WRITE) && s->write == nullptr) || ((flags & ZV_STREAM_OP_IOCTL) && s->ioctl == nullptr)) {
        zv_raise_OSError_msg(ZV_MSG("stream operation not supported"));
    }
    return s;
}

// Repeats the transfer until size bytes are done, the stream returns 0, an error occurs, or one
// pass is finished with ZV_STREAM_RW_ONCE. The protocol is not checked here, so callers must know
// that obj supports the direction. Callers have to test *errcode and not only the count, because a
// hard error after some bytes returns both.
zv_uint_t zv_stream_rw(zv_obj_t obj, void *buf_in, zv_uint_t size, int *errcode, byte flags) {
    byte *buf = (byte *)buf_in;
    const zv_stream_p_t *s = zv_get_stream(obj);
    *errcode = 0;
    zv_uint_t done = 0;
    while (size > 0) {
        const zv_uint_t out = (flags & ZV_STREAM_RW_WRITE) ? s->write(obj, buf, size, errcode)
                                                           : s->read(obj, buf, size, errcode);
        if (out == 0) {
            return done;
        }
        if (out == ZV_STREAM_ERROR) {
            // Would-block after progress counts as a short success: if 10 bytes are wanted and 4
            // arrive first, the result is 4 with no error. ZV_EAGAIN therefore reaches the caller
            // only when nothing was transferred.
            if (*errcode == ZV_EAGAIN && done != 0) {
                *errcode = 0;
            }
            return done;
        }
        done += out;
        if (flags & ZV_STREAM_RW_ONCE) {
            return done;
        }
        buf += out;
        size -= out;
    }
    return done;
}

// Serves reads into a buffer too, as flags picks the direction; this is why the const is cast
// away. When reading, buf must really be writable.
zv_obj_t zv_stream_write(zv_obj_t obj, const void *buf, size_t len, byte flags) {
    int errcode;
    const zv_uint_t out = zv_stream_rw(obj, (void *)buf, (zv_uint_t)len, &errcode, flags);
    if (errcode != 0) {
        if (errcode == ZV_EAGAIN) {
            return ZV_CONST_NONE;
        }
        zv_raise_OSError(errcode);
    }
    return zv_obj_new_int_from_uint(out);
}

// Gives stream writing the shape of a print callback: self is an object word carried in a pointer.
// The byte count is dropped, while hard errors still raise.
void zv_stream_write_adaptor(void *self, const char *buf, size_t len) {
    zv_stream_write((zv_obj_t)(uintptr_t)self, buf, len, ZV_STREAM_RW_WRITE);
}

zv_off_t zv_stream_seek(zv_obj_t obj, zv_off_t offset, int whence, int *errcode) {
    const zv_stream_p_t *s = zv_get_stream_raise(obj, ZV_STREAM_OP_IOCTL);
    // The request travels by address and the ioctl leaves the resulting position in the same
    // struct, which is where the return value is taken from.
    zv_stream_seek_t seek = {offset, whence};
    const zv_uint_t r = s->ioctl(obj, ZV_STREAM_SEEK, (uintptr_t)&seek, errcode);
    if (r == ZV_STREAM_ERROR) {
        // The reason is in *errcode; a stream without ioctl raises instead.
        return -1;
    }
    return seek.offset;
}

static zv_obj_t stream_ioctl_simple(zv_obj_t obj, zv_uint_t request) {
    const zv_stream_p_t *s = zv_get_stream_raise(obj, ZV_STREAM_OP_IOCTL);
    int errcode;
    if (s->ioctl(obj, request, 0, &errcode) == ZV_STREAM_ERROR) {
        zv_raise_OSError(errcode);
    }
    return ZV_CONST_NONE;
}

zv_obj_t zv_stream_close(zv_obj_t obj) { return stream_ioctl_simple(obj, ZV_STREAM_CLOSE); }
zv_obj_t zv_stream_flush(zv_obj_t obj) { return stream_ioctl_simple(obj, ZV_STREAM_FLUSH); }

// ---- read ---------------------------------------------------------------------------

static zv_obj_t result_of(const zv_stream_p_t *s, vstr_t *vstr) {
    return s->is_text ? zv_obj_new_str_from_vstr(vstr) : zv_obj_new_bytes_from_vstr(vstr);
}

// Reads until end of data into a buffer that grows by chunks. Throughout the loop p points just
// past the counted bytes and room is the reserved space left there. Example: a read of 100 leaves
// room at 156; a further read of 156 fills the chunk and a new one is reserved.
static zv_obj_t stream_readall(zv_obj_t self, const zv_stream_p_t *s) {
    constexpr size_t kChunk = 256;
    vstr_t vstr;
    vstr_init(&vstr, kChunk);
    size_t room = kChunk;
    byte *p = (byte *)vstr_add_len(&vstr, kChunk);
    vstr.len -= kChunk;  // room reserved, not yet counted
    for (;;) {
        int errcode;
        const zv_uint_t out = s->read(self, p, (zv_uint_t)room, &errcode);
        if (out == ZV_STREAM_ERROR) {
            if (errcode == ZV_EAGAIN) {
                // Nothing read yet gives None; otherwise the data gathered so far is returned as
                // if the stream had ended.
                if (vstr.len == 0) {
                    vstr_clear(&vstr);
                    return ZV_CONST_NONE;
                }
                break;
            }
            // The buffer is released before raising because control does not come back here.
            vstr_clear(&vstr);
            zv_raise_OSError(errcode);
        }
        if (out == 0) {
            break;
        }
        vstr.len += out;
        if (out == room) {
            // Growing may move the buffer, so p is taken afresh and not just advanced.
            p = (byte *)vstr_add_len(&vstr, kChunk);
            vstr.len -= kChunk;
            room = kChunk;
        } else {
            room -= out;
            p += out;
        }
    }
    return result_of(s, &vstr);
}

// Bytes a UTF-8 sequence starting with lead claims (5 for a byte that cannot lead).
static size_t utf8_claim(byte lead) {
    if (lead < 0x80) return 1;
    // Each mask keeps the length prefix of the lead byte: 0xC3 & 0xE0 is 0xC0, so two bytes. A
    // continuation byte such as 0x80 matches none of the tests and gets 5.
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 5;
}

// Reads n characters, not bytes, without taking bytes beyond them from the stream. Every character
// needs at least one byte, so asking for as many bytes as characters are missing cannot overshoot;
// the loop then asks for whatever multi-byte characters still lack.
static zv_obj_t stream_read_text_chars(zv_obj_t self, size_t n) {
    vstr_t vstr;
    vstr_init(&vstr, n);
    // wanted is the number of bytes to request next, chars the characters still missing, and scan
    // the offset of the first character not yet counted.
    size_t wanted = n, chars = n, scan = 0;
    while (wanted > 0) {
        byte *p = (byte *)vstr_add_len(&vstr, wanted);
        int errcode;
        const zv_uint_t out = zv_stream_rw(self, p, (zv_uint_t)wanted, &errcode, ZV_STREAM_RW_READ);
        if (errcode != 0) {
            // The space reserved for this request holds no result, so it is removed before the
            // length is tested or a string is made.
            vstr_cut_tail_bytes(&vstr, wanted);
            if (errcode != ZV_EAGAIN) {
                zv_raise_OSError(errcode);
            }
            if (vstr.len == 0) {
                return ZV_CONST_NONE;
            }
            return zv_obj_new_str_from_vstr(&vstr);
        }
        if (out < wanted) {
            vstr_cut_tail_bytes(&vstr, wanted - out);
            if (out == 0) {
                break;
            }
        }
        wanted = 0;
        while (scan < vstr.len) {
            const size_t claim = utf8_claim((byte)vstr.buf[scan]);
            if (scan + claim > vstr.len) {
                // Asks for the rest of the cut character plus one byte for each character after
                // it. Example: n is 3 and the first read brings "a" and two bytes of a three-byte
                // character. Then scan is 1, chars is 2, and wanted is 1 + 3 - 3 + 1 = 2.
                wanted = scan + claim - vstr.len + (chars - 1);
                break;
            }
            --chars;
            scan += claim;
        }
        if (scan >= vstr.len) {
            // All characters so far are complete; once chars is 0 this ends the loop.
            wanted = chars;
        }
        if (out == 0) {
            break;
        }
    }
    return zv_obj_new_str_from_vstr(&vstr);
}

static zv_obj_t stream_read(size_t n_args, const zv_obj_t *args) {
    const zv_stream_p_t *s = zv_get_stream_raise(args[0], ZV_STREAM_OP_READ);
    const zv_int_t sz = n_args > 1 ? zv_obj_get_int(args[1]) : -1;
    // A missing size and -1 both mean everything up to the end; other negative sizes are refused
    // below.
    if (sz == -1) {
        return stream_readall(args[0], s);
    }
    if (sz < 0) {
        zv_raise_OSError(ZV_EINVAL);
    }
    if (s->is_text) {
        return stream_read_text_chars(args[0], (size_t)sz);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)sz);
    int errcode;
    const zv_uint_t out = zv_stream_rw(args[0], vstr.buf, (zv_uint_t)sz, &errcode, ZV_STREAM_RW_READ);
    if (errcode != 0) {
        vstr_clear(&vstr);
        if (errcode == ZV_EAGAIN) {
            return ZV_CONST_NONE;
        }
        zv_raise_OSError(errcode);
    }
    // A short read leaves part of the buffer unused, so the length is cut to what arrived.
    vstr.len = out;
    return zv_obj_new_bytes_from_vstr(&vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_read_obj, 1, 2, stream_read);

// ---- readinto / write -----------------------------------------------------------------

static zv_obj_t stream_readinto_write(size_t n_args, const zv_obj_t *args, bool write) {
    // Called only for its check, since zv_stream_rw uses the protocol without testing it.
    zv_get_stream_raise(args[0], write ? ZV_STREAM_OP_WRITE : ZV_STREAM_OP_READ);
    zv_buffer_info_t info;
    // The buffer access is the reverse of the stream direction: writing to the stream reads from
    // the buffer.
    zv_get_buffer_raise(args[1], &info, write ? ZV_BUFFER_READ : ZV_BUFFER_WRITE);
    size_t off = 0;
    // The largest unsigned value stands for no limit, as the length is later capped to the buffer.
    zv_uint_t max_len = (zv_uint_t)-1;
    if (n_args == 3) {
        max_len = (zv_uint_t)zv_obj_get_int_truncated(args[2]);
    } else if (n_args == 4) {
        off = (size_t)(zv_uint_t)zv_obj_get_int_truncated(args[2]);
        max_len = (zv_uint_t)zv_obj_get_int_truncated(args[3]);
        // Keeps info.len - off from wrapping around. With a 10-byte buffer, offset 4 and length 20
        // transfer 6 bytes, and offset 15 transfers none.
        if (off > info.len) {
            off = info.len;
        }
    }
    size_t len = info.len - off;
    if ((size_t)max_len < len) {
        len = max_len;
    }
    return zv_stream_write(args[0], (byte *)info.buf + off, len, write ? ZV_STREAM_RW_WRITE : ZV_STREAM_RW_READ);
}

// Registered with at most three arguments, so the form with an offset is reachable only through
// write.
static zv_obj_t stream_readinto(size_t n_args, const zv_obj_t *args) {
    return stream_readinto_write(n_args, args, false);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_readinto_obj, 2, 3, stream_readinto);

static zv_obj_t stream_write_method(size_t n_args, const zv_obj_t *args) {
    return stream_readinto_write(n_args, args, true);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_write_obj, 2, 4, stream_write_method);

// ---- readline ----------------------------------------------------------------------------

static zv_obj_t stream_unbuffered_readline(size_t n_args, const zv_obj_t *args) {
    const zv_stream_p_t *s = zv_get_stream_raise(args[0], ZV_STREAM_OP_READ);
    zv_int_t limit = -1;
    if (n_args > 1) {
        limit = zv_obj_get_int(args[1]);
    }
    vstr_t vstr;
    vstr_init(&vstr, 16);
    // A negative limit never reaches 0 and so means no limit, while a limit of 0 returns an empty
    // result without reading.
    while (limit != 0) {
        // One byte is read at a time because bytes taken after the newline could not be given back
        // to the stream.
        byte *p = (byte *)vstr_add_len(&vstr, 1);
        int errcode;
        const zv_uint_t out = s->read(args[0], p, 1, &errcode);
        if (out == ZV_STREAM_ERROR) {
            if (errcode == ZV_EAGAIN) {
                // A length of 1 is only the byte reserved for this read, so no data has come in.
                if (vstr.len == 1) {
                    vstr_clear(&vstr);
                    return ZV_CONST_NONE;
                }
                vstr_cut_tail_bytes(&vstr, 1);
                break;
            }
            vstr_clear(&vstr);
            zv_raise_OSError(errcode);
        }
        if (out == 0) {
            vstr_cut_tail_bytes(&vstr, 1);
            break;
        }
        // The newline stays in the result, which lets callers tell a blank line from the end of
        // the stream.
        if (*p == '\n') {
            break;
        }
        // On a text stream the limit counts characters: the rest of a
        // multi-byte sequence comes with its lead byte.
        if (s->is_text && *p >= 0xC0) {
            // A lead of 0xE2 claims 3 bytes, so 2 more are read. The bound of 4 skips leads whose
            // claim is 5. *p is read only when the loop starts, because adding to the buffer may
            // move it and leave p stale.
            for (size_t more = utf8_claim(*p) - 1; more > 0 && more < 4; --more) {
                byte *q = (byte *)vstr_add_len(&vstr, 1);
                if (s->read(args[0], q, 1, &errcode) != 1) {
                    vstr_cut_tail_bytes(&vstr, 1);
                    break;
                }
            }
        }
        if (limit > 0) {
            --limit;
        }
    }
    return result_of(s, &vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_unbuffered_readline_obj, 1, 2, stream_unbuffered_readline);

static zv_obj_t stream_unbuffered_readlines(zv_obj_t self) {
    zv_obj_t lines = zv_obj_new_list(0, nullptr);
    for (;;) {
        const zv_obj_t line = stream_unbuffered_readline(1, &self);
        // Both the empty result at the end and None from a stream with nothing ready are false and
        // stop the loop. A blank line is "\n", which is true, and is kept.
        if (!zv_obj_is_true(line)) {
            break;
        }
        zv_obj_list_append(lines, line);
    }
    return lines;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_stream_unbuffered_readlines_obj, stream_unbuffered_readlines);

zv_obj_t zv_stream_unbuffered_iter(zv_obj_t self) {
    const zv_obj_t line = stream_unbuffered_readline(1, &self);
    return zv_obj_is_true(line) ? line : ZV_WORD_STOP;
}

// ---- seek, tell, flush, close ---------------------------------------------------------------

static zv_obj_t stream_seek_method(size_t n_args, const zv_obj_t *args) {
    const zv_int_t offset = zv_obj_get_int(args[1]);
    const int whence = n_args > 2 ? (int)zv_obj_get_int(args[2]) : 0;
    // Only an absolute position must not be negative; with another whence a negative offset is
    // passed on to the stream.
    if (whence == 0 && offset < 0) {
        zv_raise_OSError(ZV_EINVAL);
    }
    int errcode;
    const zv_off_t pos = zv_stream_seek(args[0], offset, whence, &errcode);
    if (pos == -1) {
        zv_raise_OSError(errcode);
    }
    return zv_obj_new_int_from_uint((zv_uint_t)pos);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_seek_obj, 2, 3, stream_seek_method);

static zv_obj_t stream_tell(zv_obj_t self) {
    int errcode;
    // Seeking by 0 from the current position (whence 1) reports the position without moving it.
    const zv_off_t pos = zv_stream_seek(self, 0, 1, &errcode);
    if (pos == -1) {
        zv_raise_OSError(errcode);
    }
    return zv_obj_new_int_from_uint((zv_uint_t)pos);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_stream_tell_obj, stream_tell);

ZV_DEFINE_CONST_FUN_OBJ_1(zv_stream_flush_obj, zv_stream_flush);
ZV_DEFINE_CONST_FUN_OBJ_1(zv_stream_close_obj, zv_stream_close);

static zv_obj_t stream___exit__(size_t n_args, const zv_obj_t *args) {
    (void)n_args;
    // The other three arguments, the exception details of a with statement, are ignored. Returning
    // None lets an exception from the body carry on after the close.
    zv_stream_close(args[0]);
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream___exit___obj, 4, 4, stream___exit__);
