// The bool type. False and True are immediate words; operations treat them as
// the ints 0 and 1.
#include "py/obj.h"
#include "py/runtime.h"

static zv_obj_t bool_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 1, false));
    return zv_obj_new_bool(n_args == 1 && zv_obj_is_true(args[0]));
}

static void bool_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    bool value = self_in == ZV_CONST_TRUE;
    if ((kind & ~PRINT_EXC_SUBCLASS) == PRINT_JSON) {
        zv_print_str(print, value ? "true" : "false");
    } else {
        zv_print_str(print, value ? "True" : "False");
    }
}

static inline zv_obj_t bool_as_int(zv_obj_t o) {
    return ZV_OBJ_NEW_SMALL_INT(o == ZV_CONST_TRUE ? 1 : 0);
}

static zv_obj_t bool_unary_op(zv_unary_op_t op, zv_obj_t o_in) {
    if (op == ZV_UNARY_OP_LEN) {
        return ZV_WORD_NULL;
    }
    return zv_unary_op(op, bool_as_int(o_in));
}

static zv_obj_t bool_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    return zv_binary_op(op, bool_as_int(lhs_in), rhs_in);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_bool, ZV_QSTR_bool, ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_JSON_PRINTABLE,
                         make_new, bool_make_new, print, bool_print, unary_op, bool_unary_op, binary_op,
                         bool_binary_op);
