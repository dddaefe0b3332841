// Byte sources: the memory reader and the file reader.
#include "py/reader.h"

#include "py/nlr.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

// The built-in open; a build without a file system has none.
extern const zv_obj_fun_builtin_var_t zv_builtin_open_obj;

namespace {

zv_reader_byte_t mem_readbyte(void *data) {
    zv_reader_mem_t *reader = (zv_reader_mem_t *)data;
    if (reader->cur < reader->end) {
        return *reader->cur++;
    }
    return ZV_READER_EOF;
}

void mem_close(void *data) {
    zv_reader_mem_t *reader = (zv_reader_mem_t *)data;
    if (reader->free_len > 0 && reader->free_len != ZV_READER_FREE_LEN_ROM) {
        m_del(char, (char *)reader->beg, reader->free_len);
    }
    m_del_obj(zv_reader_mem_t, reader);
}

}  // namespace

void zv_reader_new_mem(zv_reader_t *reader, const byte *buf, size_t len, size_t free_len) {
    zv_reader_mem_t *rm = m_new_obj(zv_reader_mem_t);
    rm->free_len = free_len;
    rm->beg = buf;
    rm->cur = buf;
    rm->end = buf + len;
    reader->data = rm;
    reader->readbyte = mem_readbyte;
    reader->close = mem_close;
}

// ---- File reader ----------------------------------------------------------------
//
// A stream with a native stream record is read through it; any other object
// (a Python-level file-like object) through its read and close methods. Each
// fill asks for the whole buffer, so a short fill can only mean the end of
// the file, and an error on any fill raises OSError.

namespace {

constexpr int READER_ENOENT = 2;

inline zv_obj_t vfs_file(const zv_reader_vfs_t *reader) {
    return ZV_OBJ_FROM_PTR(reader->file);
}

void vfs_fill_native(zv_reader_vfs_t *reader) {
    int errcode = 0;
    zv_uint_t n = zv_stream_rw(vfs_file(reader), reader->buf, reader->bufsize, &errcode, ZV_STREAM_RW_READ);
    if (errcode != 0) {
        // Includes "no data now" (EAGAIN): never a silent, early end.
        zv_raise_OSError(errcode);
    }
    reader->buflen = (byte)n;
    reader->bufpos = 0;
}

void vfs_fill_methods(zv_reader_vfs_t *reader) {
    zv_obj_t dest[3];
    zv_load_method(vfs_file(reader), ZV_QSTR_read, dest);
    dest[2] = ZV_OBJ_NEW_SMALL_INT(reader->bufsize);
    zv_obj_t data = zv_call_method_n_kw(1, 0, dest);
    if (data == ZV_CONST_NONE) {
        zv_raise_OSError(ZV_EAGAIN);
    }
    size_t len;
    const char *p = zv_obj_str_get_data(data, &len);
    if (len > reader->bufsize) {
        len = reader->bufsize;
    }
    memcpy(reader->buf, p, len);
    reader->buflen = (byte)len;
    reader->bufpos = 0;
}

template <void (*fill)(zv_reader_vfs_t *)>
zv_reader_byte_t vfs_readbyte(void *data) {
    zv_reader_vfs_t *reader = (zv_reader_vfs_t *)data;
    if (reader->bufpos >= reader->buflen) {
        if (reader->buflen < reader->bufsize) {
            return ZV_READER_EOF;  // the last fill was short: end of file
        }
        zv_background_run();
        fill(reader);
        if (reader->buflen == 0) {
            return ZV_READER_EOF;
        }
    }
    return reader->buf[reader->bufpos++];
}

// Closes the stream, ignoring a failing close: this also runs while an
// exception unwinds, which must not be replaced by a second one.
void vfs_close_file(zv_obj_t file) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (zv_get_stream(file) != nullptr) {
            zv_stream_close(file);
        } else {
            zv_obj_t dest[2];
            zv_load_method(file, ZV_QSTR_close, dest);
            zv_call_method_n_kw(0, 0, dest);
        }
        nlr_pop();
    }
}

void vfs_close(void *data) {
    zv_reader_vfs_t *reader = (zv_reader_vfs_t *)data;
    vfs_close_file(vfs_file(reader));
    m_del_var(zv_reader_vfs_t, byte, reader->bufsize, reader);
}

// The stream's preferred buffer size, clamped; the default when it has none.
size_t vfs_buffer_size(const zv_stream_p_t *stream, zv_obj_t file) {
    if (stream == nullptr || stream->ioctl == nullptr) {
        return ZV_READER_VFS_DEFAULT_BUF;
    }
    int errcode = 0;
    zv_uint_t size = stream->ioctl(file, ZV_STREAM_GET_BUFFER_SIZE, 0, &errcode);
    if (size == ZV_STREAM_ERROR || size == 0) {
        return ZV_READER_VFS_DEFAULT_BUF;
    }
    if (size < ZV_READER_VFS_MIN_BUF) {
        return ZV_READER_VFS_MIN_BUF;
    }
    return size > ZV_READER_VFS_MAX_BUF ? ZV_READER_VFS_MAX_BUF : size;
}

}  // namespace

void zv_reader_new_file(zv_reader_t *reader, qstr filename) {
    zv_obj_t file = zv_call_function_2(ZV_OBJ_FROM_PTR(&zv_builtin_open_obj), ZV_OBJ_NEW_QSTR(filename),
        ZV_OBJ_NEW_QSTR(ZV_QSTR_rb));
    zv_reader_new_stream(reader, file);
}

void zv_reader_new_stream(zv_reader_t *reader, zv_obj_t file) {
    const zv_stream_p_t *stream = zv_get_stream(file);
    if (stream != nullptr && stream->read == nullptr) {
        stream = nullptr;  // not readable natively: try its methods
    }
    size_t bufsize = vfs_buffer_size(stream, file);

    zv_reader_vfs_t *rf = (zv_reader_vfs_t *)m_malloc_maybe(sizeof(zv_reader_vfs_t) + bufsize);
    if (rf == nullptr) {
        vfs_close_file(file);
        m_malloc_fail(sizeof(zv_reader_vfs_t) + bufsize);
    }
    rf->file = ZV_OBJ_TO_PTR(file);
    rf->bufsize = (byte)bufsize;
    rf->bufpos = 0;
    rf->buflen = 0;

    // The first fill happens now; if it fails the file is closed again.
    void (*fill)(zv_reader_vfs_t *) = stream != nullptr ? vfs_fill_native : vfs_fill_methods;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fill(rf);
        nlr_pop();
    } else {
        vfs_close(rf);
        nlr_jump(nlr.ret_val);
    }

    reader->data = rf;
    reader->readbyte = stream != nullptr ? vfs_readbyte<vfs_fill_native> : vfs_readbyte<vfs_fill_methods>;
    reader->close = vfs_close;
}
