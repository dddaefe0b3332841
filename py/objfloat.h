// The float and complex types.
//
// A float is never a heap object: it is a packed object word (30 stored
// bits, one canonical NaN); every float result is made through
// zv_obj_new_float. A complex is an immutable heap object of two floats.
#pragma once

#include "py/obj.h"

typedef struct _zv_obj_complex_t {
    zv_obj_base_t base;
    zv_float_t real;
    zv_float_t imag;
} zv_obj_complex_t;

// Float operation with the left value and any right object; null when the
// right operand is not a number.
zv_obj_t zv_obj_float_binary_op(zv_binary_op_t op, zv_float_t lhs_val, zv_obj_t rhs_in);
// x becomes the floor quotient, y the modulus (with y's sign).
void zv_obj_float_divmod(zv_float_t *x, zv_float_t *y);

zv_obj_t zv_obj_new_complex(zv_float_t real, zv_float_t imag);
zv_obj_t zv_obj_complex_binary_op(zv_binary_op_t op, zv_float_t lhs_real, zv_float_t lhs_imag, zv_obj_t rhs_in);
