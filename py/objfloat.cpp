// The float type: single-precision values packed into the object word.
#include "py/objfloat.h"

#include <cmath>

#include "py/mpz.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// Implements the behaviour of Python floats: construction from numbers or text, printing, hashing,
// and unary and binary operators. The type definition at the end installs the static handlers as
// slots. A binary operator enters through float_binary_op, which sends complex right operands to
// the complex code and the rest to zv_obj_float_binary_op. That function tests for a zero divisor
// before it calls zv_obj_float_divmod, which makes no such test itself. Values are packed words,
// so operators return a word and modify nothing in place.
static zv_obj_t float_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return zv_obj_new_float(0);
    }
    const zv_obj_t x = args[0];
    if (zv_obj_is_float(x)) {
        return x;
    }
    zv_buffer_info_t info;
    // Small integers skip the buffer probe and go straight to the numeric conversion below. An
    // object that exposes a readable buffer is parsed as decimal text.
    if (!zv_obj_is_small_int(x) && zv_get_buffer(x, &info, ZV_BUFFER_READ)) {
        return zv_parse_num_decimal((const char *)info.buf, info.len, false, false, nullptr);
    }
    return zv_obj_new_float(zv_obj_get_float(x));
}

static void float_print(const zv_print_t *print, zv_obj_t o, zv_print_kind_t kind) {
    (void)kind;
    zv_print_float(print, zv_obj_float_get(o), 'g', ZV_PF_FLAG_ALWAYS_DECIMAL, '\0', 0, 99);
}

// Hash: the value truncated toward zero; integral values beyond 32 bits hash
// like the int of the same value, so equal ints and floats hash alike.
static zv_int_t float_hash(zv_float_t f) {
    // NaN is the one value unequal to itself. It has to leave here, because converting it to an
    // integer at the end would be undefined.
    if (f != f) {
        return 0;
    }
    // The bounds are the exact int32 range, so the final cast cannot overflow: -2147483648.0 still
    // takes the cast, 2147483648.0 does not. Infinity is answered separately because it has no
    // integer value to load into z.
    if (f >= 2147483648.0f || f < -2147483648.0f) {
        if (std::isinf(f)) {
            return f > 0 ? INT32_MAX : INT32_MIN;
        }
        // Floats this large are always integral.
        mpz_t z;
        mpz_init_zero(&z);
        mpz_set_from_float(&z, f);
        const zv_int_t h = mpz_hash(&z);
        mpz_deinit(&z);
        return h;
    }
    return (zv_int_t)f;
}

static zv_obj_t float_unary_op(zv_unary_op_t op, zv_obj_t o) {
    const zv_float_t f = zv_obj_float_get(o);
    switch (op) {
        case ZV_UNARY_OP_BOOL: return zv_obj_new_bool(f != 0);
        case ZV_UNARY_OP_HASH: return ZV_OBJ_NEW_SMALL_INT(float_hash(f));
        case ZV_UNARY_OP_POSITIVE: return o;
        case ZV_UNARY_OP_NEGATIVE: return zv_obj_new_float(-f);
        // signbit rather than f < 0, so that -0.0, which is not less than zero, also becomes 0.0.
        case ZV_UNARY_OP_ABS: return std::signbit(f) ? zv_obj_new_float(-f) : o;
        // Reached through an instance of a float subclass, whose conversion
        // to float asks its native part.
        case ZV_UNARY_OP_FLOAT_MAYBE: return o;
        default: return ZV_WORD_NULL;
    }
}

static zv_obj_t float_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    const zv_float_t lhs_val = zv_obj_float_get(lhs);
    rhs = zv_obj_number_native(rhs);
    // A complex right operand promotes the whole operation: the float becomes the left side with
    // imaginary part 0.
    if (zv_obj_is_exact_obj_type(rhs, &zv_type_complex)) {
        return zv_obj_complex_binary_op(op, lhs_val, 0, rhs);
    }
    return zv_obj_float_binary_op(op, lhs_val, rhs);
}

// Starts from the C remainder, which takes the sign of a, and corrects it to the sign of b. For a
// = -7, b = 2, fmodf gives -1 and div is -3; the signs differ, so mod becomes 1 and div -4, and -4
// * 2 + 1 = -7. The caller must rule out b == 0.
void zv_obj_float_divmod(zv_float_t *x, zv_float_t *y) {
    const zv_float_t a = *x, b = *y;
    zv_float_t mod = fmodf(a, b);
    zv_float_t div = (a - mod) / b;
    if (mod == 0) {
        mod = copysignf(0, b);
    } else if ((mod < 0) != (b < 0)) {
        mod += b;
        div -= 1;
    }
    zv_float_t floordiv;
    if (div != 0) {
        floordiv = floorf(div);
        // div should be integral already, but the division may round to just below an integer. A
        // gap above 0.5 means floorf dropped one too far.
        if (div - floordiv > 0.5f) {
            floordiv += 1;
        }
    } else {
        // A zero quotient keeps the sign of the true quotient: -0.0 divided by 2 gives -0.0.
        floordiv = copysignf(0, a / b);
    }
    *x = floordiv;
    *y = mod;
}

zv_obj_t zv_obj_float_binary_op(zv_binary_op_t op, zv_float_t lhs_val, zv_obj_t rhs_in) {
    rhs_in = zv_obj_number_native(rhs_in);
    zv_float_t rhs_val;
    if (!zv_obj_get_float_maybe(rhs_in, &rhs_val)) {
        return ZV_WORD_NULL;
    }
    // In-place operators map to their plain forms by a constant offset, which requires both runs
    // of the enum to list the operators in the same order.
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case ZV_BINARY_OP_LESS: return zv_obj_new_bool(lhs_val < rhs_val);
        case ZV_BINARY_OP_MORE: return zv_obj_new_bool(lhs_val > rhs_val);
        case ZV_BINARY_OP_EQUAL: return zv_obj_new_bool(lhs_val == rhs_val);
        case ZV_BINARY_OP_LESS_EQUAL: return zv_obj_new_bool(lhs_val <= rhs_val);
        case ZV_BINARY_OP_MORE_EQUAL: return zv_obj_new_bool(lhs_val >= rhs_val);
        case ZV_BINARY_OP_ADD: return zv_obj_new_float(lhs_val + rhs_val);
        case ZV_BINARY_OP_SUBTRACT: return zv_obj_new_float(lhs_val - rhs_val);
        case ZV_BINARY_OP_MULTIPLY: return zv_obj_new_float(lhs_val * rhs_val);
        case ZV_BINARY_OP_TRUE_DIVIDE:
            if (rhs_val == 0) {
                zv_raise_ZeroDivisionError();
            }
            return zv_obj_new_float(lhs_val / rhs_val);
        case ZV_BINARY_OP_FLOOR_DIVIDE:
        case ZV_BINARY_OP_DIVMOD: {
            if (rhs_val == 0) {
                zv_raise_ZeroDivisionError();
            }
            zv_float_t x = lhs_val, y = rhs_val;
            zv_obj_float_divmod(&x, &y);
            if (op == ZV_BINARY_OP_FLOOR_DIVIDE) {
                return zv_obj_new_float(x);
            }
            zv_obj_t items[2] = {zv_obj_new_float(x), zv_obj_new_float(y)};
            return zv_obj_new_tuple(2, items);
        }
        case ZV_BINARY_OP_MODULO: {
            if (rhs_val == 0) {
                zv_raise_ZeroDivisionError();
            }
            // Same sign correction as zv_obj_float_divmod, without the quotient: -7 % 3 has fmodf
            // result -1, which becomes 2.
            zv_float_t m = fmodf(lhs_val, rhs_val);
            if (m == 0) {
                m = copysignf(0, rhs_val);
            } else if ((m < 0) != (rhs_val < 0)) {
                m += rhs_val;
            }
            return zv_obj_new_float(m);
        }
        case ZV_BINARY_OP_POWER:
            // Zero to a finite negative power raises; an exponent of minus infinity is left to
            // powf, which returns infinity.
            if (lhs_val == 0 && rhs_val < 0 && !std::isinf(rhs_val)) {
                zv_raise_ZeroDivisionError();
            }
            // A negative base with a fractional exponent, such as (-8) ** 0.5, has no real result
            // and goes to the complex code. NaN fails the self-comparison and infinity equals its
            // own floor, so both stay with powf.
            if (lhs_val < 0 && rhs_val == rhs_val && rhs_val != floorf(rhs_val)) {
                return zv_obj_complex_binary_op(ZV_BINARY_OP_POWER, lhs_val, 0, rhs_in);
            }
            return zv_obj_new_float(powf(lhs_val, rhs_val));
        default: return ZV_WORD_NULL;
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_float, ZV_QSTR_float,
                         ZV_TYPE_FLAG_EQ_NOT_BY_IDENTITY | ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_JSON_PRINTABLE,
                         make_new, float_make_new,
                         print, float_print,
                         unary_op, float_unary_op,
                         binary_op, float_binary_op);
