// The object type: the root of every class.
#include "py/msg.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Instances of user classes and their creation belong to the classes area.
#include "py/objtype.h"

// Provides the object type and the default methods that classes inherit from it. Calling object
// itself allocates a bare header, while __new__ hands creation to zv_obj_new_instance and accepts
// only user classes. The attribute methods work directly on an instance's member map:
// instance_members checks the arguments and returns the map, then attr_key turns the name into the
// form used for its keys.
static zv_obj_t object_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)args;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 0, false));
    zv_obj_base_t *o = zv_obj_malloc(zv_obj_base_t, type);
    return ZV_OBJ_FROM_PTR(o);
}

// Does nothing, but gives a class without its own __init__, or one that calls its parent's,
// something to call. It takes self alone.
static zv_obj_t object___init__(zv_obj_t self) {
    (void)self;
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

static zv_obj_t object___new__(zv_obj_t cls) {
    // The first test must come first: cls is read as a type object only once it is known to be
    // one.
    if (!zv_obj_is_exact_obj_type(cls, &zv_type_type) ||
        !zv_obj_is_user_class_type((const zv_obj_type_t *)ZV_OBJ_TO_PTR(cls))) {
        zv_raise_msg(&zv_type_TypeError, ZV_MSG("__new__ arg must be a user-type"));
    }
    // The classes area finds the native base (if any) and installs the
    // placeholder for the native part.
    const zv_obj_type_t *native_base = nullptr;
    zv_obj_instance_t *o = zv_obj_new_instance((const zv_obj_type_t *)ZV_OBJ_TO_PTR(cls), &native_base);
    return ZV_OBJ_FROM_PTR(o);
}
static ZV_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
static ZV_DEFINE_CONST_STATICMETHOD_OBJ(object___new___obj, &object___new___fun_obj);

// The member map of a user-class instance, checked.
static zv_map_t *instance_members(zv_obj_t self_in, zv_obj_t attr) {
    // Must precede the cast below, since only instances of user classes have a member map in this
    // layout.
    if (!zv_obj_is_obj(self_in) || !zv_obj_is_user_class_type(zv_obj_get_type(self_in))) {
        zv_raise_msg(&zv_type_TypeError, ZV_MSG("arg must be user-type"));
    }
    if (!zv_obj_is_str(attr)) {
        zv_raise_msg(&zv_type_TypeError, nullptr);
    }
    return &((zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in))->members;
}

// Member keys are interned names.
static zv_obj_t attr_key(zv_obj_t attr) {
    // A string built at run time is interned here so that it reaches the same entry as the
    // identifier with the same text.
    return zv_obj_is_qstr(attr) ? attr : ZV_OBJ_NEW_QSTR(zv_obj_str_get_qstr(attr));
}

static zv_obj_t object___setattr__(zv_obj_t self_in, zv_obj_t attr, zv_obj_t value) {
    zv_map_t *members = instance_members(self_in, attr);
    // Writes to the map without consulting the class, so a class's own __setattr__ can call this
    // one without recursing into itself. An existing value is replaced.
    zv_map_lookup(members, attr_key(attr), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static zv_obj_t object___delattr__(zv_obj_t self_in, zv_obj_t attr) {
    zv_map_t *members = instance_members(self_in, attr);
    // The lookup both finds and removes the entry; null means there was none.
    if (zv_map_lookup(members, attr_key(attr), ZV_MAP_LOOKUP_REMOVE_IF_FOUND) == nullptr) {
        zv_raise_msg(&zv_type_AttributeError, ZV_MSG("no such attribute"));
    }
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

static const zv_rom_map_elem_t object_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___init__), ZV_ROM_PTR(&object___init___obj)},
    {ZV_ROM_QSTR(ZV_QSTR___new__), ZV_ROM_PTR(&object___new___obj)},
    {ZV_ROM_QSTR(ZV_QSTR___setattr__), ZV_ROM_PTR(&object___setattr___obj)},
    {ZV_ROM_QSTR(ZV_QSTR___delattr__), ZV_ROM_PTR(&object___delattr___obj)},
};
static ZV_DEFINE_CONST_DICT(object_locals_dict, object_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_object, ZV_QSTR_object, ZV_TYPE_FLAG_NONE, make_new, object_make_new, locals_dict,
                         &object_locals_dict);
