// The traceback module: print_exception() and format_exception() over the
// firmware's traceback printer. format_exception returns a list holding one
// string with the whole text.
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"

namespace {

// The fields that printing changes for its duration, saved to be put back.
struct saved_fields_t {
    // The exception object whose fields are changed; restore_fields writes back through this
    // pointer.
    zv_obj_exception_t *native;
    zv_obj_t cause;
    zv_obj_t context;
    zv_obj_traceback_t *traceback;
};

// Only puts the pointers back, so it is usable on the failure path, before the pending exception
// is passed on.
void restore_fields(const saved_fields_t *s) {
    s->native->cause = s->cause;
    s->native->context = s->context;
    s->native->traceback = s->traceback;
}

// Prints with the fields temporarily changed and puts them back on every
// exit, also when printing raises (a failing stream, memory exhausted while
// building the text); the exception is then passed on.
ZV_NOINLINE void print_protected(const zv_print_t *print, zv_obj_t exc, zv_int_t limit, const saved_fields_t *saved) {
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass; a raise while printing comes back here with a nonzero
    // result. The saved values belong to the caller and do not change in between, so they can
    // still be read after the jump.
    if (nlr_push(&nlr) == 0) {
        zv_obj_print_exception_with_limit(print, exc, limit);
        // The handler is removed as soon as printing succeeds, since the frame it refers to ends
        // with this function.
        nlr_pop();
        restore_fields(saved);
    } else {
        restore_fields(saved);
        // Passes on the same exception, now that the printed one has its own fields again.
        nlr_jump(nlr.ret_val);
    }
}

// Shared body of both functions. It picks the output, checks the arguments, changes the
// exception's fields for the printer, and lets print_protected print and undo the changes.
// Everything that can raise during checking comes before the first change, so a rejected call
// leaves the exception as it was.
zv_obj_t traceback_exception_common(bool is_print_exception, size_t n_args, const zv_obj_t *pos_args,
                                    zv_map_t *kw_args) {
    enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_file, ARG_chain };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_, ZV_ARG_OBJ | ZV_ARG_REQUIRED, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_value, ZV_ARG_OBJ, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_tb, ZV_ARG_OBJ, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_limit, ZV_ARG_OBJ, {.u_obj = ZV_CONST_NONE}},
        {ZV_QSTR_file, ZV_ARG_OBJ, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_chain, ZV_ARG_BOOL, {.u_bool = true}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all(n_args, pos_args, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);

    const zv_obj_t value = args[ARG_value].u_obj;
    const zv_obj_t tb = args[ARG_tb].u_obj;
    // A null word means the argument was not given, which differs from an explicit None: value
    // with tb=None counts as supplying both.
    if ((value == ZV_WORD_NULL) != (tb == ZV_WORD_NULL)) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("Supply both or neither of %q and %q"), (qstr)ZV_QSTR_value,
                          (qstr)ZV_QSTR_tb);
    }
    // When value is given it is the exception printed, and the first argument is not looked at.
    const zv_obj_t exc = value == ZV_WORD_NULL ? args[ARG_exc].u_obj : value;

    const zv_obj_t file = args[ARG_file].u_obj;
    vstr_t vstr;
    zv_print_t vstr_print;
    zv_print_t file_print;
    const zv_print_t *print;
    if (!is_print_exception) {
        // The argument table is shared, so file gets through parsing for format_exception too and
        // has to be refused here.
        if (file != ZV_WORD_NULL) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unexpected keyword argument '%q'"), (qstr)ZV_QSTR_file);
        }
        // The printer appends to vstr, so both must live until the text is taken out at the end.
        vstr_init_print(&vstr, 16, &vstr_print);
        print = &vstr_print;
    } else if (file != ZV_WORD_NULL) {
        // Checks that the object can be written to before it is wrapped, so a wrong file argument
        // raises before any output.
        zv_get_stream_raise(file, ZV_STREAM_OP_WRITE);
        file_print.data = ZV_OBJ_TO_PTR(file);
        file_print.print_strn = zv_stream_write_adaptor;
        print = &file_print;
    } else {
        print = &zv_plat_print;
    }

    // Must come before the native exception is fetched and its fields are read.
    if (!zv_obj_is_exception_instance(exc)) {
        zv_raise_TypeError(ZV_MSG("invalid exception"));
    }

    const zv_obj_t limit_in = args[ARG_limit].u_obj;
    const zv_int_t limit = limit_in == ZV_CONST_NONE ? 0 : zv_obj_get_int(limit_in);

    zv_obj_exception_t *native = zv_obj_exception_get_native(exc);
    // Has to be taken before the assignments below, or the changed values would be the ones
    // restored.
    const saved_fields_t saved = {native, native->cause, native->context, native->traceback};
    // Without a tb argument the exception is printed with its own traceback.
    zv_obj_traceback_t *use_tb = native->traceback;
    if (tb != ZV_WORD_NULL) {
        if (tb != ZV_CONST_NONE && limit != 0) {
            zv_arg_validate_type(tb, &zv_type_traceback, ZV_QSTR_tb);
            use_tb = (zv_obj_traceback_t *)ZV_OBJ_TO_PTR(tb);
        } else {
            use_tb = const_cast<zv_obj_traceback_t *>(&zv_const_empty_traceback_obj);
        }
    }
    // With the links cleared, the printer finds no chained exception to show.
    if (!args[ARG_chain].u_bool) {
        native->cause = ZV_WORD_NULL;
        native->context = ZV_WORD_NULL;
    }
    // From here until print_protected takes over nothing may raise, as the changed fields would
    // then stay in the exception.
    native->traceback = use_tb;
    print_protected(print, exc, limit, &saved);

    if (!is_print_exception) {
        // Reached only when printing succeeded; a failure has already left through
        // print_protected.
        zv_obj_t text = zv_obj_new_str_from_vstr(&vstr);
        return zv_obj_new_list(1, &text);
    }
    return ZV_CONST_NONE;
}

zv_obj_t traceback_print_exception(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    return traceback_exception_common(true, n_args, pos_args, kw_args);
}

zv_obj_t traceback_format_exception(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    return traceback_exception_common(false, n_args, pos_args, kw_args);
}

}  // namespace

static ZV_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 1, traceback_print_exception);
static ZV_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 1, traceback_format_exception);

static const zv_rom_map_elem_t traceback_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_traceback)},
    {ZV_ROM_QSTR(ZV_QSTR_format_exception), ZV_ROM_PTR(&traceback_format_exception_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_print_exception), ZV_ROM_PTR(&traceback_print_exception_obj)},
};
static ZV_DEFINE_CONST_DICT(traceback_module_globals, traceback_module_globals_table);

const zv_obj_module_t zv_module_traceback = {{&zv_type_module}, (zv_obj_dict_t *)&traceback_module_globals};
