// The warnings module: warn() prints or raises according to one global
// filter action; simplefilter() sets that action. There is no once-only
// filtering: every call that is not ignored acts.
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/state.h"

// Whether o is a type deriving from base (through any of its bases).
static bool is_subclass_of(zv_obj_t o, const zv_obj_type_t *base) {
    // The tests run from cheap to specific: a heap object, then a type, then its bases. Requiring
    // a type also turns away an instance of Warning, which matters because warn() calls the
    // category and reads its name.
    return zv_obj_is_obj(o) && zv_obj_is_type(o, &zv_type_type) && zv_obj_exception_match(o, base);
}

static zv_obj_t warnings_warn(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_message, ARG_category };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_message, ZV_ARG_OBJ | ZV_ARG_REQUIRED, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_category, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_PTR(&zv_type_Warning)}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all(n_args, pos_args, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    const zv_obj_t message = args[ARG_message].u_obj;
    const zv_obj_t category = args[ARG_category].u_obj;
    // Checked whatever the action is, so a wrong category raises even while warnings are ignored.
    if (!is_subclass_of(category, &zv_type_Warning)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be a subclass of %q"), (qstr)ZV_QSTR_category,
                          (qstr)ZV_QSTR_Warning);
    }
    // The action is held in the thread state, where simplefilter() stores it.
    switch (ZV_STATE_THREAD(warnings_action)) {
        case WARNINGS_IGNORE:
            break;
        case WARNINGS_ERROR:
            // Calls the category with the message to build the exception, then raises it; control
            // does not continue into the printing case.
            nlr_raise(zv_make_raise_obj(zv_call_function_1(category, message)));
        // WARNINGS_ALWAYS is handled here, as is any value without a case of its own.
        default: {
            // The cast is valid because the category was found to be a type above.
            const zv_obj_type_t *t = (const zv_obj_type_t *)ZV_OBJ_TO_PTR(category);
            // With the default category, warn("low") prints "Warning: low" and a newline.
            zv_printf(&zv_plat_print, "%q: ", (qstr)t->name);
            // PRINT_STR gives the text as str() would, without quotes, and the message may be any
            // object.
            zv_obj_print_helper(&zv_plat_print, message, PRINT_STR);
            zv_print_str(&zv_plat_print, "\n");
            break;
        }
    }
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 1, warnings_warn);

// Compares the argument with the three accepted names and stores the matching action, replacing
// the previous one; no list of filters is kept.
static zv_obj_t warnings_simplefilter(zv_obj_t action) {
    // Anything but a string skips the comparisons and ends in the ValueError below.
    if (zv_obj_is_str(action)) {
        if (zv_obj_str_equal(action, ZV_OBJ_NEW_QSTR(ZV_QSTR_error))) {
            ZV_STATE_THREAD(warnings_action) = WARNINGS_ERROR;
            return ZV_CONST_NONE;
        }
        if (zv_obj_str_equal(action, ZV_OBJ_NEW_QSTR(ZV_QSTR_ignore))) {
            ZV_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;
            return ZV_CONST_NONE;
        }
        if (zv_obj_str_equal(action, ZV_OBJ_NEW_QSTR(ZV_QSTR_always))) {
            ZV_STATE_THREAD(warnings_action) = WARNINGS_ALWAYS;
            return ZV_CONST_NONE;
        }
    }
    // Reached for an unknown name or a non-string. Nothing has been stored by then, so the earlier
    // action stays in force. The exception has no message text.
    zv_raise_msg(&zv_type_ValueError, nullptr);
}
static ZV_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

static const zv_rom_map_elem_t warnings_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_warnings)},
    {ZV_ROM_QSTR(ZV_QSTR_warn), ZV_ROM_PTR(&warnings_warn_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_simplefilter), ZV_ROM_PTR(&warnings_simplefilter_obj)},
};
static ZV_DEFINE_CONST_DICT(warnings_module_globals, warnings_module_globals_table);

const zv_obj_module_t zv_module_warnings = {{&zv_type_module}, (zv_obj_dict_t *)&warnings_module_globals};
