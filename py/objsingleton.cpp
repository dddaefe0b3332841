// Ellipsis and NotImplemented: read-only singletons that print their name.
#include "py/obj.h"

// Both singletons share this function, because the text comes from the name stored in the object.
// The kind is ignored, so the str and repr forms come out the same.
static void singleton_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_singleton_t *self = (const zv_obj_singleton_t *)ZV_OBJ_TO_PTR(self_in);
    zv_printf(print, "%q", self->name);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_singleton, ZV_QSTR_, ZV_TYPE_FLAG_NONE, print, singleton_print);

const zv_obj_singleton_t zv_const_ellipsis_obj = {{&zv_type_singleton}, ZV_QSTR_Ellipsis};
const zv_obj_singleton_t zv_const_notimplemented_obj = {{&zv_type_singleton}, ZV_QSTR_NotImplemented};
