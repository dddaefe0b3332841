// In-memory files (io.StringIO, io.BytesIO) and the io module.
//
// A file made from a str or bytes borrows that object's storage (a fixed
// buffer) and copies it at its first write, so the original never changes.
// Positions may lie beyond the end: the next write fills the gap with zeros.
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

// Implements in-memory text and byte files whose reads, writes and seeks all work on one growable
// buffer and one shared position. Both file types use the same constructor and callbacks, reached
// through their stream protocol tables, and differ in the value getvalue builds. A null buffer
// pointer marks a closed file, so reading, writing, seeking and getvalue test it before touching
// the content. A non-null ref_obj marks the buffer as borrowed, and every write first turns such a
// buffer into a private copy.
typedef struct _zv_obj_stringio_t {
    zv_obj_base_t base;
    vstr_t *vstr;  // null once closed
    // A byte offset into the buffer, even for text, whereas indexes of a str count code points.
    zv_uint_t pos;
    zv_obj_t ref_obj;  // the object whose storage the buffer borrows, or null
} zv_obj_stringio_t;

extern const zv_obj_type_t zv_type_stringio;
extern const zv_obj_type_t zv_type_bytesio;
#include "extmod/vfs.h"

static zv_obj_stringio_t *as_sio(zv_obj_t o) { return (zv_obj_stringio_t *)ZV_OBJ_TO_PTR(o); }

// Raises instead of returning an error code, so callers can use o->vstr unconditionally
// afterwards.
static void check_open(const zv_obj_stringio_t *o) {
    if (o->vstr == nullptr) {
        zv_raise_ValueError(ZV_MSG("I/O operation on closed file"));
    }
}

static zv_uint_t stringio_read(zv_obj_t self_in, void *buf, zv_uint_t size, int *errcode) {
    (void)errcode;
    zv_obj_stringio_t *o = as_sio(self_in);
    check_open(o);
    // This test must precede the subtraction below: with pos beyond the end, the unsigned
    // difference would wrap to a huge count. Returning 0 signals end of file.
    if (o->pos >= o->vstr->len) {
        return 0;
    }
    const zv_uint_t left = (zv_uint_t)(o->vstr->len - o->pos);
    // A short read is normal: with 10 bytes stored, pos 7 and size 8, left is 3, so 3 bytes are
    // copied and pos becomes 10.
    const zv_uint_t n = left < size ? left : size;
    memcpy(buf, o->vstr->buf + o->pos, n);
    o->pos += n;
    return n;
}

// A borrowed buffer becomes an owned copy.
static void stringio_copy_on_write(zv_obj_stringio_t *o) {
    // A null ref_obj means the buffer is already owned, so only the first write to a borrowed
    // buffer pays for a copy.
    if (o->ref_obj == ZV_WORD_NULL) {
        return;
    }
    const size_t len = o->vstr->len;
    char *copy = m_new(char, len + 1);
    memcpy(copy, o->vstr->buf, len);
    // The vstr header stays the same and only its buffer is swapped. Clearing fixed_buf lets the
    // buffer grow from here on, and clearing ref_obj records the ownership.
    o->vstr->buf = copy;
    o->vstr->alloc = len + 1;
    o->vstr->fixed_buf = false;
    o->ref_obj = ZV_WORD_NULL;
}

static zv_uint_t stringio_write(zv_obj_t self_in, const void *buf, zv_uint_t size, int *errcode) {
    zv_obj_stringio_t *o = as_sio(self_in);
    check_open(o);
    stringio_copy_on_write(o);
    const zv_uint_t end = o->pos + size;
    // Unsigned addition wraps, so an end below pos means the write would pass the largest
    // position. It fails before content, length or position change.
    if (end < o->pos) {
        *errcode = ZV_EFBIG;
        return ZV_STREAM_ERROR;
    }
    vstr_t *v = o->vstr;
    const size_t old_len = v->len;
    // Example of a gap: with len 3, pos 5 and size 2, end is 7, so 4 bytes are added, bytes 3 and
    // 4 are zeroed, the data lands in 5 and 6, and len ends as 7.
    if (end > old_len) {
        vstr_add_len(v, end - old_len);  // grows the buffer; len becomes end
        v->len = old_len;
    }
    if (old_len < o->pos) {
        memset(v->buf + old_len, 0, o->pos - old_len);
    }
    // v->buf is read only after the growth step, which may have moved the buffer.
    memcpy(v->buf + o->pos, buf, size);
    o->pos = end;
    // Overwriting inside the content never shortens it: with len 5, pos 1 and size 2, end is 3 and
    // len stays 5.
    if (v->len < end) {
        v->len = end;
    }
    return size;
}

static zv_uint_t stringio_ioctl(zv_obj_t self_in, zv_uint_t request, uintptr_t arg, int *errcode) {
    zv_obj_stringio_t *o = as_sio(self_in);
    switch (request) {
        case ZV_STREAM_SEEK: {
            if (o->vstr == nullptr) {
                zv_raise_ValueError(ZV_MSG("I/O operation on closed file"));
            }
            zv_stream_seek_t *s = (zv_stream_seek_t *)arg;
            // The base is the current position for whence 1, the end of the content for 2, and the
            // start for other values.
            const zv_uint_t ref = s->whence == 1 ? o->pos : s->whence == 2 ? (zv_uint_t)o->vstr->len : 0;
            zv_uint_t pos = ref + (zv_uint_t)s->offset;
            if (s->whence != 0 && s->offset < 0) {
                // Adding a negative offset should lower the position, so a result above ref has
                // wrapped. With ref 3 and offset -5 the file goes to 0 rather than failing.
                if (pos > ref) {
                    pos = 0;  // wrapped below zero: clamp
                }
            } else if (pos < ref) {
                *errcode = ZV_EINVAL;
                return ZV_STREAM_ERROR;
            }
            o->pos = pos;
            // The resulting position is handed back through the request struct, so whence 1 with
            // offset 0 just reports where the file stands.
            s->offset = (zv_off_t)pos;
            return 0;
        }
        case ZV_STREAM_FLUSH: return 0;
        case ZV_STREAM_CLOSE:
            // Closing twice is harmless: the second call finds a null vstr and still returns 0.
            if (o->vstr != nullptr) {
                // Only an owned buffer is freed here; borrowed bytes still belong to the str or
                // bytes object.
                if (o->ref_obj == ZV_WORD_NULL) {
                    vstr_free(o->vstr);
                }
                o->vstr = nullptr;
                o->ref_obj = ZV_WORD_NULL;
            }
            return 0;
        default:
            *errcode = ZV_EINVAL;
            return ZV_STREAM_ERROR;
    }
}

static zv_obj_t stringio_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)n_kw;
    zv_obj_stringio_t *o = zv_obj_malloc(zv_obj_stringio_t, type);
    o->pos = 0;
    // Both pos and ref_obj must be set before the stringio_write call further down, which reads
    // them.
    o->ref_obj = ZV_WORD_NULL;
    if (n_args == 0) {
        o->vstr = vstr_new(16);
        return ZV_OBJ_FROM_PTR(o);
    }
    const zv_obj_t arg = args[0];
    zv_int_t room;
    if (zv_obj_is_small_int(arg) && zv_obj_get_int_maybe(arg, &room)) {
        // An integer argument is a capacity, not content: the file starts empty, and a negative
        // number counts as 0.
        o->vstr = vstr_new(room > 0 ? (size_t)room : 0);
        return ZV_OBJ_FROM_PTR(o);
    }
    if (zv_obj_is_str_or_bytes(arg)) {
        size_t len;
        const char *data = zv_obj_str_get_data(arg, &len);
        o->vstr = m_new_obj(vstr_t);
        // Only the header is allocated; the characters stay in the argument. The cast drops const,
        // which holds because stringio_write copies the buffer before changing it.
        vstr_init_fixed_buf(o->vstr, len, (char *)data);
        o->vstr->len = len;
        o->ref_obj = arg;
        return ZV_OBJ_FROM_PTR(o);
    }
    zv_buffer_info_t info;
    zv_get_buffer_raise(arg, &info, ZV_BUFFER_READ);
    o->vstr = vstr_new(info.len);
    int errcode;
    // Other buffer objects may change later, so their content is copied at once. Starting from pos
    // 0 the end cannot wrap, and pos is then rewound so that reading starts at the first byte.
    stringio_write(ZV_OBJ_FROM_PTR(o), info.buf, (zv_uint_t)info.len, &errcode);
    o->pos = 0;
    return ZV_OBJ_FROM_PTR(o);
}

static void stringio_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const bool text = zv_obj_get_type(self_in) == &zv_type_stringio;
    zv_printf(print, text ? "<io.StringIO 0x%x>" : "<io.BytesIO 0x%x>", (unsigned)self_in);
}

// Returns the whole content whatever the position, and leaves the position alone.
static zv_obj_t stringio_getvalue(zv_obj_t self_in) {
    zv_obj_stringio_t *o = as_sio(self_in);
    check_open(o);
    if (zv_obj_get_type(self_in) == &zv_type_stringio) {
        // The buffer may hold bytes written through a byte-oriented path:
        // a str is made only from valid UTF-8.
        return zv_obj_new_str(o->vstr->buf, o->vstr->len);
    }
    return zv_obj_new_bytes((const byte *)o->vstr->buf, o->vstr->len);
}
static ZV_DEFINE_CONST_FUN_OBJ_1(stringio_getvalue_obj, stringio_getvalue);

// Shared by both types. Entering a with block yields the file itself.
static const zv_rom_map_elem_t stringio_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_read), ZV_ROM_PTR(&zv_stream_read_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readinto), ZV_ROM_PTR(&zv_stream_readinto_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readline), ZV_ROM_PTR(&zv_stream_unbuffered_readline_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_write), ZV_ROM_PTR(&zv_stream_write_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_seek), ZV_ROM_PTR(&zv_stream_seek_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_tell), ZV_ROM_PTR(&zv_stream_tell_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_flush), ZV_ROM_PTR(&zv_stream_flush_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_close), ZV_ROM_PTR(&zv_stream_close_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_getvalue), ZV_ROM_PTR(&stringio_getvalue_obj)},
    {ZV_ROM_QSTR(ZV_QSTR___enter__), ZV_ROM_PTR(&zv_identity_obj)},
    {ZV_ROM_QSTR(ZV_QSTR___exit__), ZV_ROM_PTR(&zv_stream___exit___obj)},
};
static ZV_DEFINE_CONST_DICT(stringio_locals_dict, stringio_locals_dict_table);

// The two protocol tables share their callbacks and differ only in the fifth field, 1 for StringIO
// and 0 for BytesIO.
static const zv_stream_p_t stringio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 1, 0, 0, 0};
static const zv_stream_p_t bytesio_stream_p = {0, stringio_read, stringio_write, stringio_ioctl, 0, 0, 0, 0};

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_stringio, ZV_QSTR_StringIO, ZV_TYPE_ITER_SLOT_STREAM,
                         make_new, stringio_make_new,
                         print, stringio_print,
                         protocol, &stringio_stream_p,
                         locals_dict, &stringio_locals_dict);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_bytesio, ZV_QSTR_BytesIO, ZV_TYPE_ITER_SLOT_STREAM,
                         make_new, stringio_make_new,
                         print, stringio_print,
                         protocol, &bytesio_stream_p,
                         locals_dict, &stringio_locals_dict);

static const zv_rom_map_elem_t io_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_io)},
    {ZV_ROM_QSTR(ZV_QSTR_open), ZV_ROM_PTR(&zv_builtin_open_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_StringIO), ZV_ROM_PTR(&zv_type_stringio)},
    {ZV_ROM_QSTR(ZV_QSTR_BytesIO), ZV_ROM_PTR(&zv_type_bytesio)},
};
static ZV_DEFINE_CONST_DICT(io_module_globals, io_module_globals_table);
// A const object at namespace scope has internal linkage in C++; this prior extern declaration
// makes the definition below visible to other source files.
extern const zv_obj_module_t zv_module_io;
const zv_obj_module_t zv_module_io = {{&zv_type_module}, (zv_obj_dict_t *)&io_module_globals};
