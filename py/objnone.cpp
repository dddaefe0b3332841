// The NoneType type.
#include "py/obj.h"

// Prints None as "null" for JSON and "None" otherwise, ignoring the PRINT_EXC_SUBCLASS bit in the
// kind.
static void none_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)self_in;
    zv_print_str(print, (kind & ~PRINT_EXC_SUBCLASS) == PRINT_JSON ? "null" : "None");
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_NoneType, ZV_QSTR_NoneType, ZV_TYPE_FLAG_JSON_PRINTABLE, print, none_print);
