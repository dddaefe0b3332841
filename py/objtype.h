// User classes, their instances, super, staticmethod/classmethod and property.
//
// A user class is a full type (all twelve slots) allocated at run time whose
// slots point at the generic instance routines below; they find special
// methods by walking the class and its bases depth first, and delegate to the
// one native base type (if any) through the instance's native sub-object.
//
// Invariants:
// - An instance's subobj[0] exists exactly when its class has a native base;
//   until the native part is made it holds zv_native_base_init_wrapper_obj.
// - A class never has more than one native base in its whole base graph.
#pragma once

#include "py/map.h"
#include "py/obj.h"

typedef struct _zv_obj_instance_t {
    zv_obj_base_t base;
    zv_map_t members;
    zv_obj_t subobj[];
} zv_obj_instance_t;

typedef struct _zv_obj_super_t {
    zv_obj_base_t base;
    zv_obj_t type;
    zv_obj_t obj;
} zv_obj_super_t;

typedef struct _zv_obj_property_t {
    zv_obj_base_t base;
    zv_obj_t proxy[3];  // getter, setter, deleter; None where absent
} zv_obj_property_t;

extern const zv_obj_type_t zv_type_super;
extern const zv_obj_fun_builtin_var_t zv_native_base_init_wrapper_obj;

// A new instance of a user class; *native_base is set to the class's native
// base type (or null), whose part is the placeholder until made.
zv_obj_instance_t *zv_obj_new_instance(const zv_obj_type_t *cls, const zv_obj_type_t **native_base);
// type(name, bases, dict).
zv_obj_t zv_obj_new_type(qstr name, zv_obj_t bases_tuple, zv_obj_t locals_dict);

zv_obj_t zv_obj_instance_make_new(const zv_obj_type_t *self, size_t n_args, size_t n_kw, const zv_obj_t *args);
zv_obj_t zv_obj_instance_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args);
void zv_obj_instance_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest);
// The rest of an instance attribute load once the member map has missed
// (__dict__, the class chain, descriptors, __getattr__); dest must be
// (null, null) on entry and holds the result as zv_load_method_maybe's does.
// A method load on an instance of a user class, as its attr slot answers
// it (the member map, then the class); false when not found.
bool zv_obj_instance_load_method(zv_obj_t self_in, qstr attr, zv_obj_t *dest);
void zv_obj_instance_load_attr_from_class(zv_obj_instance_t *self, qstr attr, zv_obj_t *dest);
zv_obj_t zv_obj_instance_getiter(zv_obj_t self_in, zv_obj_iter_buf_t *iter_buf);
// Whether the user-class instance has a __call__ to answer its call slot.
bool zv_obj_instance_is_callable(zv_obj_t self_in);

// Whether class a is b or derives from it (both type objects as words).
bool zv_obj_is_subclass_fast(zv_obj_t object, zv_obj_t classinfo);
// classinfo: a class or a tuple of classes; object matches everything.
bool zv_obj_is_subclass(zv_obj_t object, zv_obj_t classinfo);
// obj itself, its native part, or null.
zv_obj_t zv_obj_cast_to_native_base(zv_obj_t self_in, const zv_obj_type_t *native_type);
void zv_obj_assert_native_inited(zv_obj_t native);

// ZV_BC_LOAD_SUPER_METHOD: dest = (w, class, self) -> (callable, self).
void zv_obj_super_load_method(qstr attr, zv_obj_t *dest);
// The getter, setter and deleter of a property.
const zv_obj_t *zv_obj_property_get(zv_obj_t self_in);
