// The sys module and the console stream objects sys.stdin, sys.stdout and
// sys.stderr.
//
// sys.path lives in the interpreter state (a dynamic attribute); argv and
// modules are objects of the state, referenced from the fixed table.
#include "ports/zephyr-tw/supervisor/port.h"
#include "py/mpz.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/serial.h"

// ---- Console streams -------------------------------------------------------------

typedef struct _zv_obj_console_stream_t {
    zv_obj_base_t base;
    int fd;
} zv_obj_console_stream_t;

// On the board the console layer delivers bytes (serving background work and
// raising a pending CTRL-C while it waits) and a terminal's CR ends a line;
// the program runner reads the process's input directly.
static zv_uint_t console_read(zv_obj_t self_in, void *buf, zv_uint_t size, int *errcode) {
    (void)self_in;
    (void)errcode;
    byte *p = (byte *)buf;
    const bool board = serial_console_active();
    for (zv_uint_t i = 0; i < size; ++i) {
        int c = board ? zv_hal_stdin_rx_chr() : port_console_read_byte_timeout(-1);
        if (c < 0) {
            return i;
        }
        if (board && c == '\r') {
            c = '\n';
        }
        p[i] = (byte)c;
        if (c == '\n' || c == '\r') {
            return i + 1;  // a line at a time, as a terminal delivers it
        }
    }
    return size;
}

static zv_uint_t console_write(zv_obj_t self_in, const void *buf, zv_uint_t size, int *errcode) {
    (void)errcode;
    const zv_obj_console_stream_t *self = (const zv_obj_console_stream_t *)ZV_OBJ_TO_PTR(self_in);
    if (self->fd == 2 && !serial_console_active()) {
        port_stderr_write((const char *)buf, size);  // the runner's error stream
    } else {
        zv_hal_stdout_tx_strn_cooked((const char *)buf, size);
    }
    return size;
}

static zv_uint_t console_ioctl(zv_obj_t self_in, zv_uint_t request, uintptr_t arg, int *errcode) {
    (void)self_in;
    (void)arg;
    if (request == ZV_STREAM_FLUSH || request == ZV_STREAM_CLOSE) {
        return 0;
    }
    *errcode = 22;
    return ZV_STREAM_ERROR;
}

static void console_stream_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_printf(print, "<io.FileIO %d>", ((const zv_obj_console_stream_t *)ZV_OBJ_TO_PTR(self_in))->fd);
}

static const zv_rom_map_elem_t console_stream_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_read), ZV_ROM_PTR(&zv_stream_read_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readinto), ZV_ROM_PTR(&zv_stream_readinto_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_readline), ZV_ROM_PTR(&zv_stream_unbuffered_readline_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_write), ZV_ROM_PTR(&zv_stream_write_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_flush), ZV_ROM_PTR(&zv_stream_flush_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_close), ZV_ROM_PTR(&zv_stream_close_obj)},
};
static ZV_DEFINE_CONST_DICT(console_stream_locals_dict, console_stream_locals_dict_table);

static const zv_stream_p_t console_stream_p = {0, console_read, console_write, console_ioctl, 1, 0, 0, 0};

static ZV_DEFINE_CONST_OBJ_TYPE(zv_type_console_stream, ZV_QSTR_FileIO, ZV_TYPE_ITER_SLOT_STREAM,
                                print, console_stream_print,
                                protocol, &console_stream_p,
                                locals_dict, &console_stream_locals_dict);

extern const zv_obj_console_stream_t zv_sys_stdin_obj;
extern const zv_obj_console_stream_t zv_sys_stdout_obj;
extern const zv_obj_console_stream_t zv_sys_stderr_obj;
const zv_obj_console_stream_t zv_sys_stdin_obj = {{&zv_type_console_stream}, 0};
const zv_obj_console_stream_t zv_sys_stdout_obj = {{&zv_type_console_stream}, 1};
const zv_obj_console_stream_t zv_sys_stderr_obj = {{&zv_type_console_stream}, 2};

const zv_print_t zv_sys_stdout_print = {(void *)&zv_sys_stdout_obj, zv_stream_write_adaptor};

// ---- sys ------------------------------------------------------------------------------

static const char sys_version_text[] = "3.4.0; Tarnwick 10.4.0-alpha.2 on 2026-09-16";
static ZV_DEFINE_STR_OBJ(sys_version_obj, sys_version_text);

// A constant 3-tuple with the tuple layout.
static const struct {
    zv_obj_base_t base;
    size_t len;
    zv_obj_t items[3];
} sys_version_info_obj = {{&zv_type_tuple}, 3, {ZV_OBJ_NEW_SMALL_INT(3), ZV_OBJ_NEW_SMALL_INT(4), ZV_OBJ_NEW_SMALL_INT(0)}};

// 2^31 - 1: above the small-int range, two fixed digits in flash.
static const mpz_dig_t sys_maxsize_dig[2] = {0xFFFF, 0x7FFF};
static const zv_obj_int_t sys_maxsize_obj = {{&zv_type_int}, {0, 1, 2, 2, (mpz_dig_t *)sys_maxsize_dig}};

static zv_obj_t zv_sys_exit(size_t n_args, const zv_obj_t *args) {
    if (n_args == 0) {
        nlr_raise(zv_obj_new_exception(&zv_type_SystemExit));
    }
    zv_raise_type_arg(&zv_type_SystemExit, args[0]);
}
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_sys_exit_obj, 0, 1, zv_sys_exit);

static const zv_rom_map_elem_t sys_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_sys)},
    {ZV_ROM_QSTR(ZV_QSTR_argv), ZV_ROM_PTR(&ZV_STATE_VM(zv_sys_argv_obj))},
    {ZV_ROM_QSTR(ZV_QSTR_version), ZV_ROM_PTR(&sys_version_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_version_info), ZV_ROM_PTR(&sys_version_info_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_platform), ZV_ROM_QSTR(ZV_QSTR_Zephyr)},
    {ZV_ROM_QSTR(ZV_QSTR_byteorder), ZV_ROM_QSTR(ZV_QSTR_little)},
    {ZV_ROM_QSTR(ZV_QSTR_maxsize), ZV_ROM_PTR(&sys_maxsize_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_exit), ZV_ROM_PTR(&zv_sys_exit_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_stdin), ZV_ROM_PTR(&zv_sys_stdin_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_stdout), ZV_ROM_PTR(&zv_sys_stdout_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_stderr), ZV_ROM_PTR(&zv_sys_stderr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_modules), ZV_ROM_PTR(&ZV_STATE_VM(zv_loaded_modules_dict))},
};
static ZV_DEFINE_CONST_DICT(sys_module_globals, sys_module_globals_table);
extern const zv_obj_module_t zv_module_sys;
const zv_obj_module_t zv_module_sys = {{&zv_type_module}, (zv_obj_dict_t *)&sys_module_globals};

static const uint16_t sys_mutable_keys[] = {ZV_QSTR_path, 0};
static const qstr sys_implementation_fields[] = {ZV_QSTR_name, ZV_QSTR_version, ZV_QSTR__machine, ZV_QSTR__zvy};

// sys attributes not in the fixed table: path (stored in the interpreter
// state; only a list may be stored) and implementation (an attribute tuple,
// which holds a field-table pointer and so cannot be a constant word here).
void zv_module_sys_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    (void)self_in;
    if (attr == ZV_QSTR_implementation && dest[0] == ZV_WORD_NULL) {
        const zv_obj_t version_items[4] = {ZV_OBJ_NEW_SMALL_INT(10), ZV_OBJ_NEW_SMALL_INT(4), ZV_OBJ_NEW_SMALL_INT(0),
                                           ZV_OBJ_NEW_QSTR(ZV_QSTR_)};
        static const char machine[] = "nRF54H20 DK with nrf54h20";
        const zv_obj_t items[4] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_tarnwick), zv_obj_new_tuple(4, version_items),
                                   zv_obj_new_str(machine, sizeof(machine) - 1), ZV_OBJ_NEW_SMALL_INT(774)};
        dest[0] = zv_obj_new_attrtuple(sys_implementation_fields, 4, items);
        return;
    }
    if (attr == ZV_QSTR_path && dest[0] == ZV_WORD_SENTINEL) {
        // Import relies on sys.path being a list: only a list may be stored,
        // and it cannot be deleted.
        if (dest[1] == ZV_WORD_NULL) {
            return;
        }
        if (!zv_obj_is_type(dest[1], &zv_type_list)) {
            zv_raise_TypeError(ZV_MSG("sys.path must be a list"));
        }
    }
    zv_module_generic_attr(attr, dest, sys_mutable_keys, ZV_STATE_VM(sys_mutable));
}
