// Module objects: attribute access, printing, creation of run-time modules and
// the __main__ module.
#include "py/objmodule.h"

#include "py/objdict.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Gives module objects their printing and attribute access, creates modules at run time and
// defines __main__. A module is a thin wrapper round a globals dictionary: printing reads its name
// and file from there, and attribute loads look there first. Stores normally go to the same
// dictionary, but builtins writes to a separate override dictionary and sys hands its stores to
// its own handler. Modules made at run time are entered in the interpreter's table of loaded
// modules, so asking for the same name again returns the same object.
static void module_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_module_t *self = (zv_obj_module_t *)ZV_OBJ_TO_PTR(self_in);
    zv_map_t *globals = &self->globals->map;
    zv_map_elem_t *name = zv_map_lookup(globals, ZV_OBJ_NEW_QSTR(ZV_QSTR___name__), ZV_MAP_LOOKUP);
    zv_map_elem_t *file = zv_map_lookup(globals, ZV_OBJ_NEW_QSTR(ZV_QSTR___file__), ZV_MAP_LOOKUP);
    const char *name_text = "?";
    if (name != nullptr && zv_obj_is_str_or_bytes(name->value)) {
        name_text = zv_obj_str_get_str(name->value);
    }
    if (file != nullptr && zv_obj_is_str_or_bytes(file->value)) {
        zv_printf(print, "<module '%s' from '%s'>", name_text, zv_obj_str_get_str(file->value));
    } else {
        zv_printf(print, "<module '%s'>", name_text);
    }
}

// The builtins override dictionary, created on first use.
static zv_obj_dict_t *builtins_override(void) {
    zv_obj_dict_t *d = ZV_STATE_VM(zv_module_builtins_override_dict);
    if (d == nullptr) {
        d = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(zv_obj_new_dict(1));
        ZV_STATE_VM(zv_module_builtins_override_dict) = d;
    }
    return d;
}

// A null dest[0] on entry asks for a load, and leaving it null means the attribute was not found.
// For a store or delete dest[0] is non-null, and setting it to null reports success.
static void module_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    zv_obj_module_t *self = (zv_obj_module_t *)ZV_OBJ_TO_PTR(self_in);
    if (dest[0] == ZV_WORD_NULL) {
        zv_map_elem_t *elem = zv_map_lookup(&self->globals->map, ZV_OBJ_NEW_QSTR(attr), ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            dest[0] = elem->value;
            return;
        }
        // The override dictionary is consulted only after the module's own table has missed, and a
        // load never creates it.
        if (self == &zv_module_builtins && ZV_STATE_VM(zv_module_builtins_override_dict) != nullptr) {
            elem = zv_map_lookup(&ZV_STATE_VM(zv_module_builtins_override_dict)->map, ZV_OBJ_NEW_QSTR(attr),
                                 ZV_MAP_LOOKUP);
            if (elem != nullptr) {
                dest[0] = elem->value;
                return;
            }
        }
        if (attr == ZV_QSTR___dict__) {
            dest[0] = ZV_OBJ_FROM_PTR(self->globals);
            return;
        }
        // A request for __getattr__ itself has already missed in this same map, so a second lookup
        // is pointless. For other names the module's hook is called with the name, and its result
        // becomes the attribute.
        if (attr != ZV_QSTR___getattr__) {
            elem = zv_map_lookup(&self->globals->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___getattr__), ZV_MAP_LOOKUP);
            if (elem != nullptr) {
                dest[0] = zv_call_function_1(elem->value, ZV_OBJ_NEW_QSTR(attr));
                return;
            }
        }
        if (self == &zv_module_sys) {
            zv_module_sys_attr(self_in, attr, dest);
        }
        return;
    }
    // Store (dest[1] the value) or delete (dest[1] null).
    zv_obj_dict_t *dict = self->globals;
    // This test must precede the is_fixed check, so that assignments to builtins are redirected
    // and not refused.
    if (self == &zv_module_builtins) {
        dict = builtins_override();
    } else if (self == &zv_module_sys) {
        zv_module_sys_attr(self_in, attr, dest);
        return;
    } else if (dict->map.is_fixed) {
        return;  // built-in modules cannot be changed: the caller raises
    }
    if (dest[1] == ZV_WORD_NULL) {
        zv_obj_dict_delete(ZV_OBJ_FROM_PTR(dict), ZV_OBJ_NEW_QSTR(attr));
    } else {
        zv_obj_dict_store(ZV_OBJ_FROM_PTR(dict), ZV_OBJ_NEW_QSTR(attr), dest[1]);
    }
    dest[0] = ZV_WORD_NULL;
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_module, ZV_QSTR_module, ZV_TYPE_FLAG_NONE, print, module_print, attr, module_attr);

// __main__ runs in the interpreter state's main dictionary.
const zv_obj_module_t zv_module___main__ = {{&zv_type_module}, &ZV_STATE_VM(dict_main)};

zv_obj_t zv_obj_new_module(qstr module_name) {
    zv_map_t *modules = &ZV_STATE_VM(zv_loaded_modules_dict).map;
    zv_map_elem_t *elem = zv_map_lookup(modules, ZV_OBJ_NEW_QSTR(module_name), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A lookup that adds an entry leaves its value null, so a non-null value means the module
    // already exists and is returned unchanged.
    if (elem->value != ZV_WORD_NULL) {
        return elem->value;
    }
    zv_obj_module_t *o = zv_obj_malloc(zv_obj_module_t, &zv_type_module);
    o->globals = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(zv_obj_new_dict(1));
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(o->globals), ZV_OBJ_NEW_QSTR(ZV_QSTR___name__), ZV_OBJ_NEW_QSTR(module_name));
    // Published last, once the module has its globals and __name__.
    elem->value = ZV_OBJ_FROM_PTR(o);
    return elem->value;
}

void zv_obj_module_set_globals(zv_obj_t self_in, zv_obj_dict_t *globals) {
    ((zv_obj_module_t *)ZV_OBJ_TO_PTR(self_in))->globals = globals;
}

// Attribute access for modules with a few changeable values: keys ends with 0 and runs parallel to
// values. An unknown name leaves dest untouched, so the caller sees it as unhandled.
void zv_module_generic_attr(qstr attr, zv_obj_t *dest, const uint16_t *keys, zv_obj_t *values) {
    for (size_t i = 0; keys[i] != 0; i++) {
        if (keys[i] != attr) {
            continue;
        }
        if (dest[0] == ZV_WORD_NULL) {
            dest[0] = values[i];
        } else {
            // Deleting stores None rather than null, because a null value on a later load would
            // look like a missing attribute.
            values[i] = dest[1] == ZV_WORD_NULL ? ZV_CONST_NONE : dest[1];
            dest[0] = ZV_WORD_NULL;
        }
        return;
    }
}
