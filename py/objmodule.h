// Module objects and the module context of compiled code.
//
// A module is its globals dictionary behind a header. Modules made at run time
// own a heap dictionary holding at least __name__; built-in modules point at a
// fixed, read-only dictionary in flash and are never written (stores into
// `builtins` go to the override dictionary of the interpreter state instead).
#pragma once

#include "py/obj.h"

extern const zv_obj_type_t zv_type_module;
extern const zv_obj_module_t zv_module_builtins;
extern const zv_obj_module_t zv_module___main__;
extern const zv_obj_module_t zv_module_sys;
// The sys module's answer for names missing from its table (path, implementation).
void zv_module_sys_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest);

// The loaded module of that name, or a new one (holding __name__) registered in
// sys.modules.
zv_obj_t zv_obj_new_module(qstr module_name);

static inline zv_obj_dict_t *zv_obj_module_get_globals(zv_obj_t self) {
    return ((zv_obj_module_t *)ZV_OBJ_TO_PTR(self))->globals;
}
void zv_obj_module_set_globals(zv_obj_t self, zv_obj_dict_t *globals);

// Attribute access over a pair of arrays (zero-terminated qstrs, values) for
// modules with a few mutable attributes.
void zv_module_generic_attr(qstr attr, zv_obj_t *dest, const uint16_t *keys, zv_obj_t *values);
