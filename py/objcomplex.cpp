// The complex type: an immutable pair of single-precision floats.
#include <cmath>

#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/runtime.h"

zv_obj_t zv_obj_new_complex(zv_float_t real, zv_float_t imag) {
    zv_obj_complex_t *o = zv_obj_malloc(zv_obj_complex_t, &zv_type_complex);
    o->real = real;
    o->imag = imag;
    return ZV_OBJ_FROM_PTR(o);
}

void zv_obj_complex_get(zv_obj_t self_in, zv_float_t *real, zv_float_t *imag) {
    const zv_obj_complex_t *o = (const zv_obj_complex_t *)ZV_OBJ_TO_PTR(self_in);
    *real = o->real;
    *imag = o->imag;
}

static void complex_print(const zv_print_t *print, zv_obj_t o_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_complex_t *o = (const zv_obj_complex_t *)ZV_OBJ_TO_PTR(o_in);
    if (o->real == 0) {
        zv_print_float(print, o->imag, 'g', 0, '\0', 0, 99);
        zv_print_str(print, "j");
    } else {
        zv_print_str(print, "(");
        zv_print_float(print, o->real, 'g', 0, '\0', 0, 99);
        zv_print_float(print, o->imag, 'g', ZV_PF_FLAG_SHOW_SIGN, '\0', 0, 99);
        zv_print_str(print, "j)");
    }
}

static zv_obj_t complex_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return zv_obj_new_complex(0, 0);
    }
    if (n_args == 1) {
        const zv_obj_t x = args[0];
        if (zv_obj_is_str(x)) {
            size_t len;
            const char *s = zv_obj_str_get_data(x, &len);
            return zv_parse_num_decimal(s, len, true, true, nullptr);
        }
        if (zv_obj_is_exact_obj_type(x, &zv_type_complex)) {
            return x;
        }
        zv_float_t re, im;
        zv_obj_get_complex(x, &re, &im);
        return zv_obj_new_complex(re, im);
    }
    // complex(real, imag) = real + imag * 1j, either part possibly complex.
    zv_float_t a_re, a_im, b_re, b_im;
    if (zv_obj_is_exact_obj_type(args[0], &zv_type_complex)) {
        zv_obj_complex_get(args[0], &a_re, &a_im);
    } else {
        a_re = zv_obj_get_float(args[0]);
        a_im = 0;
    }
    if (zv_obj_is_exact_obj_type(args[1], &zv_type_complex)) {
        zv_obj_complex_get(args[1], &b_re, &b_im);
    } else {
        b_re = zv_obj_get_float(args[1]);
        b_im = 0;
    }
    return zv_obj_new_complex(a_re - b_im, a_im + b_re);
}

static zv_obj_t complex_unary_op(zv_unary_op_t op, zv_obj_t o_in) {
    const zv_obj_complex_t *o = (const zv_obj_complex_t *)ZV_OBJ_TO_PTR(o_in);
    switch (op) {
        case ZV_UNARY_OP_BOOL: return zv_obj_new_bool(o->real != 0 || o->imag != 0);
        case ZV_UNARY_OP_HASH: {
            // Truncations saturate like the float hash.
            auto trunc32 = [](zv_float_t f) -> zv_int_t {
                if (f != f) {
                    return 0;
                }
                if (f >= 2147483648.0f) {
                    return INT32_MAX;
                }
                if (f < -2147483648.0f) {
                    return INT32_MIN;
                }
                return (zv_int_t)f;
            };
            return ZV_OBJ_NEW_SMALL_INT(trunc32(o->imag) ^ trunc32(o->real));
        }
        case ZV_UNARY_OP_POSITIVE: return o_in;
        case ZV_UNARY_OP_NEGATIVE: return zv_obj_new_complex(-o->real, -o->imag);
        case ZV_UNARY_OP_ABS: return zv_obj_new_float(sqrtf(o->imag * o->imag + o->real * o->real));
        default: return ZV_WORD_NULL;
    }
}

static zv_obj_t complex_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    const zv_obj_complex_t *lhs = (const zv_obj_complex_t *)ZV_OBJ_TO_PTR(lhs_in);
    return zv_obj_complex_binary_op(op, lhs->real, lhs->imag, rhs_in);
}

zv_obj_t zv_obj_complex_binary_op(zv_binary_op_t op, zv_float_t lhs_real, zv_float_t lhs_imag, zv_obj_t rhs_in) {
    zv_float_t c, d;
    if (!zv_obj_get_complex_maybe(rhs_in, &c, &d)) {
        return ZV_WORD_NULL;
    }
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
    }
    zv_float_t a = lhs_real, b = lhs_imag;
    switch (op) {
        case ZV_BINARY_OP_EQUAL: return zv_obj_new_bool(a == c && b == d);
        case ZV_BINARY_OP_ADD: return zv_obj_new_complex(a + c, b + d);
        case ZV_BINARY_OP_SUBTRACT: return zv_obj_new_complex(a - c, b - d);
        case ZV_BINARY_OP_MULTIPLY: return zv_obj_new_complex(c * a - d * b, d * a + c * b);
        case ZV_BINARY_OP_TRUE_DIVIDE: {
            if (d == 0) {
                if (c == 0) {
                    zv_raise_msg(&zv_type_ZeroDivisionError, ZV_MSG("complex divide by zero"));
                }
                return zv_obj_new_complex(a / c, b / c);
            }
            if (c == 0) {
                return zv_obj_new_complex(b / d, -a / d);
            }
            const zv_float_t n = d * d + c * c;
            const zv_float_t rc = c / n, rd = -d / n;
            return zv_obj_new_complex(rc * a - rd * b, rd * a + rc * b);
        }
        case ZV_BINARY_OP_FLOOR_DIVIDE:
            zv_raise_TypeError(ZV_MSG("can't truncate-divide a complex number"));
        case ZV_BINARY_OP_POWER: {
            const zv_float_t mag = sqrtf(b * b + a * a);
            if (mag == 0) {
                if (d == 0 && c >= 0) {
                    return zv_obj_new_complex(c == 0 ? 1 : 0, b);
                }
                zv_raise_msg(&zv_type_ZeroDivisionError, ZV_MSG("0.0 to a complex power"));
            }
            const zv_float_t l = logf(mag);
            const zv_float_t t = atan2f(b, a);
            const zv_float_t x = c * l - d * t;
            const zv_float_t y = c * t + d * l;
            const zv_float_t ex = expf(x);
            return zv_obj_new_complex(ex * cosf(y), ex * sinf(y));
        }
        default: return ZV_WORD_NULL;
    }
}

static void complex_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;  // stores and deletes are not handled
    }
    const zv_obj_complex_t *o = (const zv_obj_complex_t *)ZV_OBJ_TO_PTR(self_in);
    if (attr == ZV_QSTR_real) {
        dest[0] = zv_obj_new_float(o->real);
    } else if (attr == ZV_QSTR_imag) {
        dest[0] = zv_obj_new_float(o->imag);
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_complex, ZV_QSTR_complex,
                         ZV_TYPE_FLAG_EQ_NOT_BY_IDENTITY | ZV_TYPE_FLAG_EQ_ACROSS_TYPES,
                         make_new, complex_make_new,
                         print, complex_print,
                         unary_op, complex_unary_op,
                         binary_op, complex_binary_op,
                         attr, complex_attr);
