// The int type over mpz, and the small-int division helpers.
//
// Operands that are small ints or bools become two-digit mpz values on the
// stack; results are computed straight into the new object's mpz and handed
// back as small ints whenever they fit (normal form).
#include "py/objint.h"

#include <cmath>

#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/objseq.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/parsenum.h"
#include "py/runtime.h"

namespace {

// An mpz view of any int-like word: heap ints are used in place, small ints
// and bools are expanded into the caller's fixed digits.
struct IntView {
    // The view carries its own digit storage, so for small ints and bools the mpz points back into
    // it. It has to stay in scope, and must not be copied, for as long as the pointer from
    // int_view is in use.
    mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
    mpz_t tmp;
};

// Null means the word is neither a small int, a bool nor an exact int, and callers use that as
// their type test. Subclass instances also give null; zv_obj_number_native unwraps those first.
// The result is const because it may be a live heap int, which other references share.
const mpz_t *int_view(zv_obj_t o, IntView *v) {
    if (zv_obj_is_small_int(o)) {
        mpz_init_fixed_from_word(&v->tmp, v->dig, ZV_OBJ_SMALL_INT_VALUE(o));
        return &v->tmp;
    }
    if (zv_obj_is_bool(o)) {
        mpz_init_fixed_from_word(&v->tmp, v->dig, o == ZV_CONST_TRUE ? 1 : 0);
        return &v->tmp;
    }
    if (zv_obj_is_exact_obj_type(o, &zv_type_int)) {
        return &((const zv_obj_int_t *)ZV_OBJ_TO_PTR(o))->mpz;
    }
    return nullptr;
}

// For results whose length is not known beforehand (from floats, text, bytes and powers): the mpz
// starts at zero and obtains its digits apart from the object, unlike int_new_obj_dig.
zv_obj_int_t *int_new_obj(void) {
    zv_obj_int_t *o = zv_obj_malloc(zv_obj_int_t, &zv_type_int);
    mpz_init_zero(&o->mpz);
    return o;
}

// A result object with room for ndig digits inside its own heap block, right
// after the object: one allocation per result, and a block the collector
// need not scan (its only pointers are the constant type and dig, which
// points into the block itself). The storage is fixed: results are sized for
// their worst case before they are computed.
zv_obj_int_t *int_new_obj_dig(size_t ndig) {
    // Requests can be as low as 0, for instance for a product with zero, so there is always room
    // for at least one machine word.
    if (ndig < MPZ_NUM_DIG_FOR_INT) {
        ndig = MPZ_NUM_DIG_FOR_INT;
    }
    static_assert(sizeof(zv_obj_int_t) % alignof(mpz_dig_t) == 0, "digits follow the object");
    zv_obj_int_t *o =
        static_cast<zv_obj_int_t *>(m_malloc_without_collect(sizeof(zv_obj_int_t) + ndig * sizeof(mpz_dig_t)));
    o->base.type = &zv_type_int;
    o->mpz.neg = 0;
    // dig points into the middle of the object's block, so it can be neither freed nor grown on
    // its own.
    o->mpz.fixed_dig = 1;
    o->mpz.alloc = ndig;
    o->mpz.len = 0;
    o->mpz.dig = reinterpret_cast<mpz_dig_t *>(o + 1);
    return o;
}

// Digits a result may hold beyond its length before its block is trimmed
// (a difference of nearly equal values, a remainder far below its divisor).
constexpr size_t kTrimSpareDigits = 32;

// Normal form: a result that fits a small int is returned as one, and the
// object it was computed in (referenced from nowhere else) goes back to the
// heap at once. A result with its digits inside its block gives back the
// tail its worst case did not need, in place.
zv_obj_t int_normalise(zv_obj_int_t *o) {
    zv_int_t v;
    mpz_t *z = &o->mpz;
    // The three tests run from cheap to exact: the length rules out long values, the checked
    // conversion rejects what overflows a word, and the last test rejects words outside the
    // small-int range. v is only meaningful once the conversion has succeeded.
    if (z->len <= MPZ_NUM_DIG_FOR_INT && mpz_as_int_checked(z, &v) && ZV_SMALL_INT_FITS(v)) {
        // From here on o is gone, so callers may use only the returned word and not the pointer
        // they passed in.
        mpz_deinit(z);
        m_del_obj(zv_obj_int_t, o);
        return ZV_OBJ_NEW_SMALL_INT(v);
    }
    // Subtracting two 100-digit values reserves 101 digits. A 60-digit result leaves 41 spare and
    // is trimmed, while an 80-digit one leaves 21 and stays as it is. The pointer test skips
    // objects whose digits are stored elsewhere, since the size computed here would not describe
    // their block.
    if (z->alloc - z->len >= kTrimSpareDigits && z->dig == reinterpret_cast<mpz_dig_t *>(o + 1)) {
        // The block may not move, because dig would go on pointing into the old one. If shrinking
        // is refused, alloc keeps its former value and still describes the block correctly.
        if (m_realloc_maybe(o, sizeof(zv_obj_int_t) + z->len * sizeof(mpz_dig_t), false) != nullptr) {
            z->alloc = z->len;
        }
    }
    return ZV_OBJ_FROM_PTR(o);
}

size_t max_len(const mpz_t *a, const mpz_t *b) { return a->len > b->len ? a->len : b->len; }

}  // namespace

// ---- Construction ----------------------------------------------------------------

zv_obj_t zv_obj_new_int(zv_int_t value) {
    if (ZV_SMALL_INT_FITS(value)) {
        return ZV_OBJ_NEW_SMALL_INT(value);
    }
    return zv_obj_new_int_from_ll(value);
}

zv_obj_t zv_obj_new_int_from_uint(zv_uint_t value) {
    // The comparison is done unsigned: casting first would turn values with the top bit set into
    // negative numbers that could pass as small.
    if (value <= (zv_uint_t)ZV_SMALL_INT_MAX) {
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)value);
    }
    return zv_obj_new_int_from_ull(value);
}

zv_obj_t zv_obj_new_int_from_ll(long long value) {
    if (ZV_SMALL_INT_FITS(value)) {
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)value);
    }
    zv_obj_int_t *o = int_new_obj_dig(MPZ_NUM_DIG_FOR_LL);
    mpz_set_from_ll(&o->mpz, value, true);
    return ZV_OBJ_FROM_PTR(o);
}

zv_obj_t zv_obj_new_int_from_ull(unsigned long long value) {
    if (value <= (unsigned long long)ZV_SMALL_INT_MAX) {
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)value);
    }
    zv_obj_int_t *o = int_new_obj_dig(MPZ_NUM_DIG_FOR_LL);
    // The cast only carries the bits over; the false flag has them read as unsigned, so the
    // largest value does not turn into -1.
    mpz_set_from_ll(&o->mpz, (long long)value, false);
    return ZV_OBJ_FROM_PTR(o);
}

zv_obj_t zv_obj_new_int_from_float(zv_float_t value) {
    // NaN is the only value that differs from itself. It has to be caught here, as it fails the
    // comparisons below and would reach the mpz conversion.
    if (value != value) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("can't convert %s to int"), "NaN");
    }
    if (value == (zv_float_t)INFINITY || value == -(zv_float_t)INFINITY) {
        zv_raise_msg_varg(&zv_type_OverflowError, ZV_MSG("can't convert %s to int"), "inf");
    }
    // Within 2^29 either way the cast is well defined and truncates toward zero, so -2.7 gives -2.
    // Larger values go through mpz, and int_normalise still returns a small int if one fits.
    if (value <= (zv_float_t)(1 << 29) && value >= -(zv_float_t)(1 << 29)) {
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)value);
    }
    zv_obj_int_t *o = int_new_obj();
    mpz_set_from_float(&o->mpz, value);
    return int_normalise(o);
}

zv_obj_t zv_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base) {
    zv_obj_int_t *o = int_new_obj();
    // n is the number of characters consumed. The caller's pointer moves on by that much, which
    // shows where parsing stopped; the sign is passed in separately through neg.
    const size_t n = mpz_set_from_str(&o->mpz, *str, len, neg, base);
    *str += n;
    return int_normalise(o);
}

zv_obj_t zv_obj_new_int_from_mpz_move(mpz_t *z) {
    zv_obj_int_t *o = zv_obj_malloc(zv_obj_int_t, &zv_type_int);
    // This copies the digit pointer, not the digits, so z must not use storage that dies with the
    // caller's frame, such as the digits of an IntView.
    o->mpz = *z;
    // Resetting the source leaves a single owner; otherwise clearing z later would release digits
    // the new int still uses.
    mpz_init_zero(z);
    return int_normalise(o);
}

// ---- Access ----------------------------------------------------------------------

zv_int_t zv_obj_int_get_checked(zv_obj_t self_in) {
    if (zv_obj_is_small_int(self_in)) {
        return ZV_OBJ_SMALL_INT_VALUE(self_in);
    }
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    zv_int_t value;
    // Being a heap int does not mean being too wide: values between the small-int limits and the
    // word limits are returned, and only wider ones raise.
    if (z != nullptr && mpz_as_int_checked(z, &value)) {
        return value;
    }
    zv_raise_msg(&zv_type_OverflowError, ZV_MSG("overflow converting long int to machine word"));
}

// Keeps the low machine word in two's complement and never raises: with a 32-bit word, 2^32 + 5
// gives 5. A word that is not int-like gives 0.
zv_int_t zv_obj_int_get_truncated(zv_obj_t self_in) {
    if (zv_obj_is_small_int(self_in)) {
        return ZV_OBJ_SMALL_INT_VALUE(self_in);
    }
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    return z != nullptr ? (zv_int_t)mpz_as_uint_truncated(z) : 0;
}

int zv_obj_int_sign(zv_obj_t self_in) {
    if (zv_obj_is_small_int(self_in)) {
        const zv_int_t v = ZV_OBJ_SMALL_INT_VALUE(self_in);
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    // Zero is recognised by its length before the sign flag is looked at, so the flag has no
    // influence on it.
    if (z == nullptr || z->len == 0) {
        return 0;
    }
    return z->neg ? -1 : 1;
}

zv_float_t zv_obj_int_as_float(zv_obj_t self_in) {
    if (zv_obj_is_small_int(self_in)) {
        return (zv_float_t)ZV_OBJ_SMALL_INT_VALUE(self_in);
    }
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    return z != nullptr ? mpz_as_float(z) : 0;
}

// The caller lends a buffer, typically on the stack. If it is too small, *buf and *buf_size are
// replaced by a heap buffer that the caller must free; the lent one is left alone. Comparing the
// pointer afterwards tells which case applied, as int_print does.
char *zv_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, zv_obj_t self_in, unsigned base,
                           const char *prefix, char base_char, char comma) {
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    if (z == nullptr) {
        zv_raise_TypeError_int_conversion(self_in);
    }
    // The size is settled before any output because mpz_as_str_inpl is not told how large the
    // buffer is.
    const size_t need = mpz_as_str_size(z, base, prefix, comma);
    if (need > *buf_size) {
        *buf = m_new(char, need);
        *buf_size = need;
    }
    *fmt_size = mpz_as_str_inpl(z, base, prefix, base_char, comma, *buf);
    return *buf;
}

bool zv_small_int_buffer_overflow_check(zv_int_t value, size_t nbytes, bool is_signed) {
    // A buffer at least as wide as the word holds every signed value, and unsigned only negatives
    // fail. Returning here also keeps the shifts below narrower than 64 bits.
    if (nbytes >= sizeof(zv_int_t)) {
        return is_signed || value >= 0;
    }
    const int64_t v = value;
    if (is_signed) {
        // nbytes must be at least 1, or the shift count would be negative; zv_obj_int_to_bytes
        // deals with length 0 itself. One byte gives lim = 128, hence -128 to 127 signed, against
        // 0 to 255 unsigned.
        const int64_t lim = (int64_t)1 << (8 * nbytes - 1);
        return v >= -lim && v < lim;
    }
    return v >= 0 && v < ((int64_t)1 << (8 * nbytes));
}

bool zv_obj_int_to_bytes(zv_obj_t self_in, size_t len, byte *buf, bool big_endian, bool is_signed,
                         bool overflow_check) {
    bool ok;
    if (zv_obj_is_small_int(self_in) || zv_obj_is_bool(self_in)) {
        zv_int_t val = zv_obj_is_small_int(self_in) ? ZV_OBJ_SMALL_INT_VALUE(self_in) : self_in == ZV_CONST_TRUE;
        // An empty buffer can represent only zero.
        ok = len == 0 ? val == 0 : zv_small_int_buffer_overflow_check(val, len, is_signed);
        if (ok) {
            // Sign-extended little-endian bytes of the value.
            for (size_t i = 0; i < len; ++i) {
                // Shifting by the word's width or more is undefined, so bytes past the word are
                // filled from the sign: -2 in six bytes is FE followed by five FF, least
                // significant first.
                const byte b = i < sizeof(zv_int_t) ? (byte)((zv_uint_t)val >> (8 * i)) : (val < 0 ? 0xFF : 0x00);
                // i counts from the least significant byte, so big-endian output is mirrored: with
                // len 4, byte 0 lands in buf[3].
                buf[big_endian ? len - 1 - i : i] = b;
            }
        }
    } else {
        IntView v;
        const mpz_t *z = int_view(self_in, &v);
        if (z == nullptr) {
            zv_raise_TypeError_int_conversion(self_in);
        }
        ok = mpz_as_bytes(z, big_endian, is_signed, len, buf);
    }
    // Without overflow_check the caller learns of a misfit only from the false result. In the
    // small-int branch buf has then not been written at all.
    if (!ok && overflow_check) {
        zv_raise_msg_varg(&zv_type_OverflowError, ZV_MSG("value would overflow a %d byte buffer"), (int)len);
    }
    return ok;
}

// C++ division truncates toward zero, so when the signs differ the numerator is first pushed away
// from zero by |denom| - 1. -7 by 2 becomes -8 / 2 = -4, and 7 by -2 becomes 8 / -2 = -4. The
// caller must have excluded a zero denom.
zv_int_t zv_small_int_floor_divide(zv_int_t num, zv_int_t denom) {
    if (denom == -1) {
        return -num;
    }
    if (num < 0 && denom > 0) {
        num += 1 - denom;
    } else if (num >= 0 && denom < 0) {
        num += -denom - 1;
    }
    return num / denom;
}

zv_int_t zv_small_int_modulo(zv_int_t dividend, zv_int_t divisor) {
    // Every integer is a multiple of -1, and the lowest word value % -1 would be undefined in C++.
    if (divisor == -1) {
        return 0;
    }
    zv_int_t r = dividend % divisor;
    // The C++ remainder takes the dividend's sign, while the result here must take the divisor's.
    // -7 by 3 leaves -1, corrected to 2; 7 by -3 leaves 1, corrected to -2. A zero remainder needs
    // no correction. The divisor must not be zero.
    if (r != 0 && ((r < 0) != (divisor < 0))) {
        r += divisor;
    }
    return r;
}

// ---- Operators ---------------------------------------------------------------------

zv_obj_t zv_obj_int_unary_op(zv_unary_op_t op, zv_obj_t o_in) {
    IntView v;
    const mpz_t *z = int_view(o_in, &v);
    if (z == nullptr) {
        return ZV_WORD_NULL;
    }
    switch (op) {
        case ZV_UNARY_OP_BOOL: return zv_obj_new_bool(z->len != 0);
        case ZV_UNARY_OP_HASH: return ZV_OBJ_NEW_SMALL_INT(mpz_hash(z));
        case ZV_UNARY_OP_POSITIVE:
        case ZV_UNARY_OP_INT_MAYBE: return o_in;
        case ZV_UNARY_OP_FLOAT_MAYBE: return zv_obj_new_float(mpz_as_float(z));
        case ZV_UNARY_OP_NEGATIVE: {
            // Changing the sign leaves the magnitude alone, so the operand's own length is enough.
            zv_obj_int_t *r = int_new_obj_dig(z->len);
            mpz_neg_inpl(&r->mpz, z);
            return int_normalise(r);
        }
        case ZV_UNARY_OP_INVERT: {
            // Inverting x gives -x - 1. For a non-negative x whose digits are all ones, the added
            // one carries into a new digit, hence the extra room.
            zv_obj_int_t *r = int_new_obj_dig(z->len + 1);
            mpz_not_inpl(&r->mpz, z);
            return int_normalise(r);
        }
        case ZV_UNARY_OP_ABS: {
            // Ints are immutable, so a value that is already non-negative can be returned as the
            // same object.
            if (!z->neg) {
                return o_in;
            }
            zv_obj_int_t *r = int_new_obj_dig(z->len);
            mpz_abs_inpl(&r->mpz, z);
            return int_normalise(r);
        }
        default: return ZV_WORD_NULL;
    }
}

static zv_int_t shift_count(const mpz_t *rhs) {
    zv_int_t n;
    // The range is tested before the sign, so a negative count too wide for a word raises
    // OverflowError and not ValueError.
    if (!mpz_as_int_checked(rhs, &n)) {
        zv_raise_msg(&zv_type_OverflowError, ZV_MSG("overflow converting long int to machine word"));
    }
    if (n < 0) {
        zv_raise_ValueError(ZV_MSG("negative shift count"));
    }
    return n;
}

// Returns the int, float or complex held inside an instance of a user class, or o itself when
// there is none, so callers can apply it to any operand and then test for exact types.
zv_obj_t zv_obj_number_native(zv_obj_t o) {
    if (!zv_obj_is_obj(o) || !zv_obj_is_user_class_type(zv_obj_get_type(o))) {
        return o;
    }
    static const zv_obj_type_t *const number_types[] = {&zv_type_int, &zv_type_float, &zv_type_complex};
    for (const zv_obj_type_t *t : number_types) {
        zv_obj_t native = zv_obj_cast_to_native_base(o, t);
        if (native != ZV_WORD_NULL) {
            // An instance may exist before its native part has been set up; this check comes
            // before anyone reads the value.
            zv_obj_assert_native_inited(native);
            return native;
        }
    }
    return o;
}

// Works in stages: operands of other types are handed to the float, complex or sequence code,
// comparisons and true division return directly, results sure to be small are computed without an
// object, and the rest go into a presized object that int_normalise finishes. The null word
// reports an unsupported combination.
zv_obj_t zv_obj_int_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    // The left side reaches here as the native value already (an instance
    // delegates with its native part); the right side may still be an
    // instance of an int, float or complex subclass.
    rhs_in = zv_obj_number_native(rhs_in);
    // Ints cannot change in place, so in-place operators become the plain ones. The constant
    // offset relies on both enum ranges listing the operators in the same order.
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
    }
    IntView lv, rv;
    const mpz_t *lhs = int_view(lhs_in, &lv);
    if (lhs == nullptr) {
        return ZV_WORD_NULL;
    }
    const mpz_t *rhs = int_view(rhs_in, &rv);
    if (rhs == nullptr) {
        if (zv_obj_is_float(rhs_in)) {
            return zv_obj_float_binary_op(op, mpz_as_float(lhs), rhs_in);
        }
        if (zv_obj_is_exact_obj_type(rhs_in, &zv_type_complex)) {
            return zv_obj_complex_binary_op(op, mpz_as_float(lhs), 0, rhs_in);
        }
        if (op == ZV_BINARY_OP_MULTIPLY) {
            // int * sequence is the sequence's repetition (of the native list or
            // tuple inside an instance of a subclass, as sequence * int gives).
            zv_obj_t seq = zv_seq_as_native(rhs_in, &zv_type_list);
            if (seq == ZV_WORD_NULL) {
                seq = zv_seq_as_native(rhs_in, &zv_type_tuple);
            }
            if (seq != ZV_WORD_NULL || zv_obj_is_str(rhs_in) || zv_obj_is_type(rhs_in, &zv_type_bytes)) {
                // The operands are swapped so that the sequence is on the left and its own type
                // carries out the repetition.
                return zv_binary_op(ZV_BINARY_OP_MULTIPLY, seq != ZV_WORD_NULL ? seq : rhs_in, lhs_in);
            }
        }
        return ZV_WORD_NULL;
    }

    switch (op) {
        case ZV_BINARY_OP_LESS: return zv_obj_new_bool(mpz_cmp(lhs, rhs) < 0);
        case ZV_BINARY_OP_MORE: return zv_obj_new_bool(mpz_cmp(lhs, rhs) > 0);
        case ZV_BINARY_OP_EQUAL: return zv_obj_new_bool(mpz_cmp(lhs, rhs) == 0);
        case ZV_BINARY_OP_LESS_EQUAL: return zv_obj_new_bool(mpz_cmp(lhs, rhs) <= 0);
        case ZV_BINARY_OP_MORE_EQUAL: return zv_obj_new_bool(mpz_cmp(lhs, rhs) >= 0);
        case ZV_BINARY_OP_TRUE_DIVIDE: {
            if (rhs->len == 0) {
                zv_raise_ZeroDivisionError();
            }
            return zv_obj_new_float(mpz_as_float(lhs) / mpz_as_float(rhs));
        }
        case ZV_BINARY_OP_POWER:
            // A negative exponent generally gives a fraction, as 2 ** -1 is 0.5, so the work moves
            // to floats. Other powers leave this switch and are computed in the one below.
            if (rhs->neg) {
                return zv_obj_float_binary_op(op, mpz_as_float(lhs), zv_obj_new_float(mpz_as_float(rhs)));
            }
            break;
        default: break;
    }

    // Results that always fit a small int need no object at all.
    if (op == ZV_BINARY_OP_MODULO && !zv_obj_is_obj(rhs_in) && rhs->len == 1) {
        // A one-digit divisor d: |x| mod |d| in one pass, then the floor
        // rule (the result takes d's sign).
        const zv_int_t d = rhs->dig[0];
        // The remainder is of magnitudes only, and the signs are applied afterwards. For -7 % 3, r
        // is 1 and becomes 3 - 1 = 2; for 7 % -3 it also becomes 2 and is returned as -2; for -7 %
        // -3 it stays 1 and gives -1. A length of 1 has already ruled out a zero divisor.
        zv_int_t r = mpz_mod_digit(lhs, rhs->dig[0]);
        if (r != 0 && lhs->neg != rhs->neg) {
            r = d - r;
        }
        return ZV_OBJ_NEW_SMALL_INT(rhs->neg ? -r : r);
    }
    // A zero divisor has no digits, so it passes both shortcuts and raises in the division case
    // further down.
    if (op == ZV_BINARY_OP_MODULO && !zv_obj_is_obj(rhs_in) && rhs->len != 0) {
        // |x % d| < |d| for a small-int (or bool) divisor d.
        mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT];
        mpz_t rem;
        mpz_init_fixed_from_int(&rem, dig, MPZ_NUM_DIG_FOR_INT, 0);
        mpz_divmod_inpl(nullptr, &rem, lhs, rhs);
        zv_int_t v = 0;
        // The result needs no test: the remainder is smaller than a divisor that was itself a
        // small int or bool.
        mpz_as_int_checked(&rem, &v);
        return ZV_OBJ_NEW_SMALL_INT(v);
    }
    if (op == ZV_BINARY_OP_AND) {
        // x & m for a non-negative small m keeps only bits of m: the low
        // word of x in two's complement is all that matters.
        if (!zv_obj_is_obj(rhs_in) && !rhs->neg) {
            // A negative x works too: -1 & 6 has a low word of all ones, which leaves 6. The
            // result lies between 0 and m, so it is always small.
            return ZV_OBJ_NEW_SMALL_INT((zv_int_t)(mpz_as_uint_truncated(lhs) & mpz_as_uint_truncated(rhs)));
        }
        if (!zv_obj_is_obj(lhs_in) && !lhs->neg) {
            return ZV_OBJ_NEW_SMALL_INT((zv_int_t)(mpz_as_uint_truncated(lhs) & mpz_as_uint_truncated(rhs)));
        }
    }

    // Each result is computed straight into a new object sized for its worst
    // case (errors are raised before anything is allocated).
    zv_obj_int_t *res;
    switch (op) {
        case ZV_BINARY_OP_ADD:
        case ZV_BINARY_OP_SUBTRACT:
            // The extra digit takes a carry. Subtraction needs it as well, because operands of
            // opposite sign have their magnitudes added.
            res = int_new_obj_dig(max_len(lhs, rhs) + 1);
            if (op == ZV_BINARY_OP_ADD) {
                mpz_add_inpl(&res->mpz, lhs, rhs);
            } else {
                mpz_sub_inpl(&res->mpz, lhs, rhs);
            }
            break;
        case ZV_BINARY_OP_MULTIPLY:
            // The product of an m-digit and an n-digit number has at most m + n digits.
            res = int_new_obj_dig(lhs->len == 0 || rhs->len == 0 ? 0 : lhs->len + rhs->len);
            mpz_mul_inpl(&res->mpz, lhs, rhs);
            break;
        case ZV_BINARY_OP_AND:
        case ZV_BINARY_OP_OR:
        case ZV_BINARY_OP_XOR:
            // Negative operands can lengthen the result by one digit. With 16-bit digits, -0xFFFF
            // & -2 is -0x10000, which needs two digits although each operand has one.
            res = int_new_obj_dig(max_len(lhs, rhs) + 1);
            if (op == ZV_BINARY_OP_AND) {
                mpz_and_inpl(&res->mpz, lhs, rhs);
            } else if (op == ZV_BINARY_OP_OR) {
                mpz_or_inpl(&res->mpz, lhs, rhs);
            } else {
                mpz_xor_inpl(&res->mpz, lhs, rhs);
            }
            break;
        case ZV_BINARY_OP_LSHIFT: {
            const size_t n = (size_t)shift_count(rhs);
            // Whole digits shifted in, plus one for the bits pushed over the top: with 16-bit
            // digits, a shift by 35 adds 2 + 1. Zero stays zero, so a huge count on it reserves
            // nothing.
            res = int_new_obj_dig(lhs->len == 0 ? 0 : lhs->len + n / MPZ_DIG_SIZE + 1);
            mpz_shl_inpl(&res->mpz, lhs, n);
            break;
        }
        case ZV_BINARY_OP_RSHIFT: {
            const size_t n = (size_t)shift_count(rhs);
            res = int_new_obj_dig(lhs->len + 1);
            mpz_shr_inpl(&res->mpz, lhs, n);
            break;
        }
        case ZV_BINARY_OP_POWER:
            // The result's size is known only at the end: it keeps the
            // digit storage the power was built in.
            res = int_new_obj();
            mpz_pow_inpl(&res->mpz, lhs, rhs);
            break;
        case ZV_BINARY_OP_FLOOR_DIVIDE:
        case ZV_BINARY_OP_MODULO:
        case ZV_BINARY_OP_DIVMOD: {
            if (rhs->len == 0) {
                zv_raise_ZeroDivisionError();
            }
            // Quotient: up to len(l) - len(r) + 1 digits, one more for the
            // floor step; remainder: below |r|.
            const size_t quo_dig = lhs->len >= rhs->len ? lhs->len - rhs->len + 2 : 1;
            // A 5-digit value divided by a 2-digit one reserves 5 quotient digits, 4 plus the
            // spare. If the left side is shorter, the floored quotient is 0 or -1 and one digit is
            // enough. Null stands for the half that is not wanted.
            if (op == ZV_BINARY_OP_FLOOR_DIVIDE) {
                res = int_new_obj_dig(quo_dig);
                mpz_divmod_inpl(&res->mpz, nullptr, lhs, rhs);
            } else if (op == ZV_BINARY_OP_MODULO) {
                res = int_new_obj_dig(rhs->len);
                mpz_divmod_inpl(nullptr, &res->mpz, lhs, rhs);
            } else {
                res = int_new_obj_dig(quo_dig);
                zv_obj_int_t *rem = int_new_obj_dig(rhs->len);
                mpz_divmod_inpl(&res->mpz, &rem->mpz, lhs, rhs);
                // Each half is normalised separately: divmod(2**100, 2**99) ends as the small ints
                // 2 and 0, with both work objects released.
                zv_obj_t items[2] = {int_normalise(res), int_normalise(rem)};
                return zv_obj_new_tuple(2, items);
            }
            break;
        }
        default: return ZV_WORD_NULL;
    }
    return int_normalise(res);
}

// ---- The type ---------------------------------------------------------------------

static void int_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    char stack_buf[ZV_PRINT_INT_BUF_SIZE * 2];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    if (zv_obj_is_small_int(self_in)) {
        zv_printf(print, "%d", (int)ZV_OBJ_SMALL_INT_VALUE(self_in));
        return;
    }
    char *str = zv_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, 'a', '\0');
    print->print_strn(print->data, str, fmt_size);
    // A changed pointer means the formatter allocated a larger buffer; buf_size was updated with
    // it and is the size to free.
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
}

// The order of the tests decides the meaning: a second argument makes the first one text in that
// base, then numbers are converted, then readable buffers are parsed as base-10 text, and the
// type's own integer conversion comes last.
static zv_obj_t int_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return ZV_OBJ_NEW_SMALL_INT(0);
    }
    zv_obj_t x = args[0];
    if (n_args == 2) {
        size_t len;
        const char *s = zv_obj_str_get_data(x, &len);
        return zv_parse_num_integer(s, len, zv_obj_get_int(args[1]), nullptr);
    }
    // An int or float subclass instance converts like the value it holds.
    x = zv_obj_number_native(x);
    if (zv_obj_is_int(x)) {
        return x;
    }
    if (zv_obj_is_bool(x)) {
        // A bool becomes a plain 0 or 1, so int(True) is 1 and not True.
        return ZV_OBJ_NEW_SMALL_INT(x == ZV_CONST_TRUE);
    }
    if (zv_obj_is_float(x)) {
        return zv_obj_new_int_from_float(zv_obj_float_get(x));
    }
    zv_buffer_info_t info;
    if (zv_get_buffer(x, &info, ZV_BUFFER_READ)) {
        return zv_parse_num_integer((const char *)info.buf, info.len, 10, nullptr);
    }
    const zv_obj_type_t *t = zv_obj_get_type(x);
    if (ZV_OBJ_TYPE_HAS_SLOT(t, unary_op)) {
        zv_obj_t r = ZV_OBJ_TYPE_GET_SLOT(t, unary_op)(ZV_UNARY_OP_INT_MAYBE, x);
        // The slot may decline with the null word or return something that is no integer; both end
        // in the TypeError below. A bool answer is reduced to 0 or 1 as above.
        if (r != ZV_WORD_NULL && (zv_obj_is_int(r) || zv_obj_is_bool(r))) {
            return zv_obj_is_bool(r) ? ZV_OBJ_NEW_SMALL_INT(r == ZV_CONST_TRUE) : r;
        }
    }
    zv_raise_TypeError_int_conversion(x);
}

static zv_obj_t int_bit_length(zv_obj_t self_in) {
    IntView v;
    const mpz_t *z = int_view(self_in, &v);
    if (z == nullptr) {
        zv_raise_TypeError_int_conversion(self_in);
    }
    return ZV_OBJ_NEW_SMALL_INT((zv_int_t)mpz_bit_length(z));
}
static ZV_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

// to_bytes(length=1, byteorder="big", *, signed=False)
static zv_obj_t int_to_bytes(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_length, ZV_ARG_INT, {.u_int = 1}},
        {ZV_QSTR_byteorder, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_QSTR(ZV_QSTR_big)}},
        {ZV_QSTR_signed, ZV_ARG_KW_ONLY | ZV_ARG_BOOL, {.u_bool = false}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    // Parsing starts after pos_args[0], which is the integer itself.
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    const zv_obj_t self_in = pos_args[0];
    const zv_int_t len = args[ARG_length].u_int;
    if (len < 0) {
        zv_raise_msg(&zv_type_ValueError, nullptr);
    }
    const bool big_endian = args[ARG_byteorder].u_obj != ZV_OBJ_NEW_QSTR(ZV_QSTR_little);
    const bool is_signed = args[ARG_signed].u_bool;
    // Checked before the buffer is allocated, and it gives negative values a message of their own
    // instead of the general overflow one.
    if (!is_signed && zv_obj_int_sign(self_in) < 0) {
        zv_raise_msg(&zv_type_OverflowError, ZV_MSG("can't convert negative int to unsigned"));
    }
    vstr_t vstr;
    vstr_init_len(&vstr, (size_t)len);
    // The final true makes a value that does not fit raise here, so a partly filled buffer never
    // becomes a bytes object.
    zv_obj_int_to_bytes(self_in, (size_t)len, (byte *)vstr.buf, big_endian, is_signed, true);
    return zv_obj_new_bytes_from_vstr(&vstr);
}
static ZV_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

// from_bytes(bytes, byteorder="big", *, signed=False), a class method.
static zv_obj_t int_from_bytes(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_bytes, ZV_ARG_REQUIRED | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NULL}},
        {ZV_QSTR_byteorder, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_QSTR(ZV_QSTR_big)}},
        {ZV_QSTR_signed, ZV_ARG_KW_ONLY | ZV_ARG_BOOL, {.u_bool = false}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    // pos_args[0] is the class.
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    const zv_obj_t order = args[ARG_byteorder].u_obj;
    bool big_endian;
    if (order == ZV_OBJ_NEW_QSTR(ZV_QSTR_little)) {
        big_endian = false;
    } else if (order == ZV_OBJ_NEW_QSTR(ZV_QSTR_big)) {
        big_endian = true;
    } else {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("Invalid %q"), ZV_QSTR_byteorder);
    }
    // Only unsigned input is converted; signed=True is refused before the data is looked at.
    if (args[ARG_signed].u_bool) {
        zv_raise_msg_varg(&zv_type_NotImplementedError, ZV_MSG("%q=%q"), ZV_QSTR_signed, ZV_QSTR_True);
    }
    zv_buffer_info_t info;
    zv_get_buffer_raise(args[ARG_bytes].u_obj, &info, ZV_BUFFER_READ);
    const byte *buf = (const byte *)info.buf;
    // Accumulate in a machine word while the value stays below 2^22.
    zv_uint_t value = 0;
    size_t i = 0;
    for (; i < info.len; ++i) {
        // While value is below 2^22, one more byte gives at most 2^30 - 1, so the word cannot
        // overflow. Leading zero bytes leave value at 0, so long padded input can still finish
        // here.
        if (value >= (1u << 22)) {
            break;
        }
        // Either byte order is read from the most significant end, which lets one shift-and-or
        // step serve both.
        const byte b = big_endian ? buf[i] : buf[info.len - 1 - i];
        value = (value << 8) | b;
    }
    // Empty input arrives here with i equal to 0 and gives 0.
    if (i == info.len) {
        return zv_obj_new_int_from_uint(value);
    }
    zv_obj_int_t *o = int_new_obj();
    // The partial word is dropped and the whole buffer is converted again from its first byte.
    mpz_set_from_bytes(&o->mpz, big_endian, info.len, buf);
    return int_normalise(o);
}
static ZV_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 1, int_from_bytes);
// The class method wrapper is what puts the class in pos_args[0], which int_from_bytes skips.
static ZV_DEFINE_CONST_CLASSMETHOD_OBJ(int_from_bytes_obj, &int_from_bytes_fun_obj);

static const zv_rom_map_elem_t int_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_bit_length), ZV_ROM_PTR(&int_bit_length_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_from_bytes), ZV_ROM_PTR(&int_from_bytes_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_to_bytes), ZV_ROM_PTR(&int_to_bytes_obj)},
};
static ZV_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_int, ZV_QSTR_int, ZV_TYPE_FLAG_JSON_PRINTABLE,
                         make_new, int_make_new,
                         print, int_print,
                         unary_op, zv_obj_int_unary_op,
                         binary_op, zv_obj_int_binary_op,
                         locals_dict, &int_locals_dict);
