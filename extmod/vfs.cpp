// The file system front over the host folder: status queries for import and
// read-only file objects (FileIO for "b" modes, TextIOWrapper otherwise) that
// speak the stream protocol.
#include "extmod/vfs.h"

#include "ports/zephyr-tw/supervisor/hostfs.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

// Opening a file parses the arguments, gets a handle from the host and wraps it in a
// garbage-collected object. Later reads, seeks and closes reach the host through the stream
// protocol, whose entries are the read and ioctl functions here. The binary and text types share
// those functions and one method table; their protocol tables differ in a single field. The handle
// is the only state an object carries, and closing it is final.
typedef struct _zv_obj_hostfile_t {
    zv_obj_base_t base;
    int handle;  // -1 once closed
} zv_obj_hostfile_t;

zv_import_stat_t zv_vfs_import_stat(const char *path) {
    // The cast passes the host's number through unchanged, so port_hostfs_stat must use the enum's
    // values: 0 for missing, 1 for a directory, 2 for a file.
    return (zv_import_stat_t)port_hostfs_stat(path);
}

static zv_obj_hostfile_t *as_file(zv_obj_t o) { return (zv_obj_hostfile_t *)ZV_OBJ_TO_PTR(o); }

// Raises instead of returning when the file is closed, so read and seek call it first and never
// hand -1 to the host.
static void check_open(const zv_obj_hostfile_t *f) {
    if (f->handle < 0) {
        zv_raise_ValueError(ZV_MSG("I/O operation on closed file"));
    }
}

static zv_uint_t hostfile_read(zv_obj_t self_in, void *buf, zv_uint_t size, int *errcode) {
    zv_obj_hostfile_t *f = as_file(self_in);
    check_open(f);
    const long n = port_hostfs_read(f->handle, buf, size, errcode);
    // The count stays signed until this test; a negative one becomes the stream error, with the
    // reason left in errcode by the host call. Zero is passed on as a successful read of no bytes.
    return n < 0 ? ZV_STREAM_ERROR : (zv_uint_t)n;
}

static zv_uint_t hostfile_ioctl(zv_obj_t self_in, zv_uint_t request, uintptr_t arg, int *errcode) {
    zv_obj_hostfile_t *f = as_file(self_in);
    switch (request) {
        case ZV_STREAM_SEEK: {
            check_open(f);
            zv_stream_seek_t *s = (zv_stream_seek_t *)arg;
            const long pos = port_hostfs_seek(f->handle, s->offset, s->whence, errcode);
            if (pos < 0) {
                return ZV_STREAM_ERROR;
            }
            // The request struct carries the answer too: the offset asked for is overwritten with
            // the position the host reports.
            s->offset = (zv_off_t)pos;
            return 0;
        }
        // Nothing is held back for writing, so flush succeeds without looking at the handle.
        case ZV_STREAM_FLUSH: return 0;
        case ZV_STREAM_CLOSE:
            // Close can arrive more than once, for example from a with block and later from the
            // finaliser. Storing -1 makes the repeats do nothing, so the host never gets the same
            // handle twice.
            if (f->handle >= 0) {
                port_hostfs_close(f->handle);
                f->handle = -1;
            }
            return 0;
        default:
            *errcode = ZV_EINVAL;
            return ZV_STREAM_ERROR;
    }
}

static void hostfile_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_printf(print, "<io.%q %d>", (qstr)zv_obj_get_type(self_in)->name, as_file(self_in)->handle);
}

static const zv_rom_map_elem_t hostfile_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_read), ZV_ROM_PTR(&zv_stream_read_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readinto), ZV_ROM_PTR(&zv_stream_readinto_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readline), ZV_ROM_PTR(&zv_stream_unbuffered_readline_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readlines), ZV_ROM_PTR(&zv_stream_unbuffered_readlines_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_seek), ZV_ROM_PTR(&zv_stream_seek_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_tell), ZV_ROM_PTR(&zv_stream_tell_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_flush), ZV_ROM_PTR(&zv_stream_flush_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_close), ZV_ROM_PTR(&zv_stream_close_obj)},
    {ZV_ROM_QSTR(ZV_QSTR___enter__), ZV_ROM_PTR(&zv_identity_obj)},
    {ZV_ROM_QSTR(ZV_QSTR___exit__), ZV_ROM_PTR(&zv_stream___exit___obj)},
    // A file the program dropped is closed when it is collected.
    {ZV_ROM_QSTR(ZV_QSTR___del__), ZV_ROM_PTR(&zv_stream_close_obj)},
};
static ZV_DEFINE_CONST_DICT(hostfile_locals_dict, hostfile_locals_dict_table);

// The null entry is the write function: neither type can be written to.
static const zv_stream_p_t fileio_stream_p = {0, hostfile_read, nullptr, hostfile_ioctl, 0, 0, 0, 0};
static const zv_stream_p_t textio_stream_p = {0, hostfile_read, nullptr, hostfile_ioctl, 1, 0, 0, 0};

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fileio, ZV_QSTR_FileIO, ZV_TYPE_ITER_SLOT_STREAM,
                         print, hostfile_print,
                         protocol, &fileio_stream_p,
                         locals_dict, &hostfile_locals_dict);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_textio, ZV_QSTR_TextIOWrapper, ZV_TYPE_ITER_SLOT_STREAM,
                         print, hostfile_print,
                         protocol, &textio_stream_p,
                         locals_dict, &hostfile_locals_dict);

zv_obj_t zv_vfs_open(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_file, ARG_mode, ARG_buffering, ARG_encoding };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_file, ZV_ARG_REQUIRED | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NULL}},
        {ZV_QSTR_mode, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_QSTR(ZV_QSTR_r)}},
        {ZV_QSTR_buffering, ZV_ARG_INT, {.u_int = -1}},
        {ZV_QSTR_encoding, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all(n_args, pos_args, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    const char *path = zv_obj_str_get_str(args[ARG_file].u_obj);
    const char *mode = zv_obj_str_get_str(args[ARG_mode].u_obj);
    bool binary = false;
    // The last 'b' or 't' wins, so "rb" gives FileIO, while "r" and "rbt" give TextIOWrapper.
    // Other letters are skipped here; the host open receives the whole mode string.
    for (const char *m = mode; *m != '\0'; ++m) {
        if (*m == 'b') {
            binary = true;
        } else if (*m == 't') {
            binary = false;
        }
    }
    int err = 0;
    const int handle = port_hostfs_open(path, mode, &err);
    if (handle < 0) {
        zv_raise_OSError(err);
    }
    // Allocating with a finaliser is what lets the collector run __del__; a plain allocation would
    // leave a dropped file's handle open.
    zv_obj_hostfile_t *f = zv_obj_malloc_with_finaliser(zv_obj_hostfile_t, binary ? &zv_type_fileio : &zv_type_textio);
    f->handle = handle;
    return ZV_OBJ_FROM_PTR(f);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_builtin_open_obj, 1, zv_vfs_open);
