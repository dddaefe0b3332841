// Multi-precision integers: sign and magnitude with 16-bit digits.
//
// Invariants:
// - dig[0 .. len-1] holds the magnitude, least significant digit first; the
//   top digit (dig[len-1]) is never 0; len 0 is the value 0, which is never
//   negative.
// - fixed_dig: the digit storage belongs to the caller (for example a
//   two-digit buffer on the stack, or the digits inside an int object's own
//   block) and must never grow; it must hold the operation's worst case.
// - Every in-place operation allows the destination to be one of the operands.
// - Storage comes from the collected heap (m_new/m_renew); a long
//   multiplication gives background work a turn once per row, long text
//   conversions and parses every 64 passes, and may raise a pending
//   exception there (the operands are left intact).
#pragma once

#include "py/misc.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;

#define MPZ_DIG_SIZE (16)
#define MPZ_DIG_MASK ((mpz_dig_t)0xFFFF)

typedef struct _mpz_t {
    size_t neg : 1;
    size_t fixed_dig : 1;
    size_t alloc : (8 * sizeof(size_t) - 2);
    size_t len;
    mpz_dig_t *dig;
} mpz_t;

// Digits needed to hold a machine word (signed or unsigned 32 bits).
#define MPZ_NUM_DIG_FOR_INT (2)
// Digits needed to hold 64 bits.
#define MPZ_NUM_DIG_FOR_LL (4)

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, zv_int_t val);
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, zv_int_t val);
// The same for a two-digit buffer, inline: the view of a small int that
// every operation with a small operand makes.
static inline void mpz_init_fixed_from_word(mpz_t *z, mpz_dig_t dig[MPZ_NUM_DIG_FOR_INT], zv_int_t val) {
    static_assert(MPZ_NUM_DIG_FOR_INT * MPZ_DIG_SIZE >= 32, "a machine word fits");
    const zv_uint_t mag = val < 0 ? 0u - (zv_uint_t)val : (zv_uint_t)val;
    dig[0] = (mpz_dig_t)mag;
    dig[1] = (mpz_dig_t)(mag >> MPZ_DIG_SIZE);
    z->neg = val < 0;
    z->fixed_dig = 1;
    z->alloc = MPZ_NUM_DIG_FOR_INT;
    z->len = (mag >> MPZ_DIG_SIZE) != 0 ? 2 : mag != 0 ? 1 : 0;
    z->dig = dig;
}
void mpz_deinit(mpz_t *z);

mpz_t *mpz_clone(const mpz_t *src);
void mpz_free(mpz_t *z);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, zv_int_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
void mpz_set_from_float(mpz_t *z, zv_float_t src);
// Parses digits of the given base (2..36), skipping '_'; stops at the first
// other character. Returns the number of characters consumed.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base);
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf);

static inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
static inline bool mpz_is_neg(const mpz_t *z) { return z->neg != 0; }
int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs);

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division: the remainder takes the divisor's sign. rhs must be non-zero.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);

// |z| modulo the non-zero digit d.
mpz_dig_t mpz_mod_digit(const mpz_t *z, mpz_dig_t d);

zv_int_t mpz_hash(const mpz_t *z);
// True and the value when the magnitude is below 2^31.
bool mpz_as_int_checked(const mpz_t *z, zv_int_t *value);
// The low 32 bits in two's complement.
zv_uint_t mpz_as_uint_truncated(const mpz_t *z);
// Two's-complement bytes; false when significant bits do not fit len bytes.
bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf);
zv_float_t mpz_as_float(const mpz_t *z);
size_t mpz_bit_length(const mpz_t *z);
// Upper bound of the text length of z in base (with grouping and prefix).
size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma);
// Writes the text of z into str (at least mpz_as_str_size bytes), NUL-terminated;
// returns its length.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str);
