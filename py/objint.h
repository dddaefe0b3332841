// The int type: small ints live in the object word; every other value is a
// heap object holding an mpz.
//
// Invariant (normal form): a heap int never holds a value in the small-int
// range (-2^30 .. 2^30-1), so equal ints are either the same word or two heap
// ints, and every operation returns a small int whenever the result fits.
// Bools count as 0 and 1 wherever an int is taken.
#pragma once

#include "py/mpz.h"
#include "py/obj.h"

typedef struct _zv_obj_int_t {
    zv_obj_base_t base;
    mpz_t mpz;
} zv_obj_int_t;

zv_obj_t zv_obj_new_int(zv_int_t value);
zv_obj_t zv_obj_new_int_from_uint(zv_uint_t value);
zv_obj_t zv_obj_new_int_from_ll(long long value);
zv_obj_t zv_obj_new_int_from_ull(unsigned long long value);
// NaN: ValueError, infinity: OverflowError ("can't convert %s to int").
zv_obj_t zv_obj_new_int_from_float(zv_float_t value);
// Parses digits of base (2..36) at *str, advancing *str past them.
zv_obj_t zv_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned base);
// Takes the value of z (z is left zero); small when it fits.
zv_obj_t zv_obj_new_int_from_mpz_move(mpz_t *z);

// Raises OverflowError "overflow converting long int to machine word" when the
// magnitude does not fit 31 bits plus sign.
zv_int_t zv_obj_int_get_checked(zv_obj_t self_in);
// The low 32 bits in two's complement.
zv_int_t zv_obj_int_get_truncated(zv_obj_t self_in);
// -1, 0 or 1.
int zv_obj_int_sign(zv_obj_t self_in);
zv_float_t zv_obj_int_as_float(zv_obj_t self_in);

// Text of an int into *buf (size *buf_size; replaced by a larger heap buffer
// when too small). Returns the start of the text and sets *fmt_size to its
// length. comma: grouping character or 0.
char *zv_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, zv_obj_t self_in, unsigned base,
                           const char *prefix, char base_char, char comma);

// Writes len bytes of two's complement. Returns false when the value does not
// fit; with overflow_check it raises "value would overflow a %d byte buffer"
// instead.
bool zv_obj_int_to_bytes(zv_obj_t self_in, size_t len, byte *buf, bool big_endian, bool is_signed,
                         bool overflow_check);

zv_obj_t zv_obj_int_unary_op(zv_unary_op_t op, zv_obj_t o_in);
zv_obj_t zv_obj_int_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in);

// The native number inside an instance of a user class derived from int,
// float or complex (raising if that part was never created); any other word
// unchanged. Arithmetic takes such operands as the built-in value they hold.
zv_obj_t zv_obj_number_native(zv_obj_t o);

// Floor division and modulo of machine words (denominator non-zero).
zv_int_t zv_small_int_floor_divide(zv_int_t num, zv_int_t denom);
zv_int_t zv_small_int_modulo(zv_int_t dividend, zv_int_t divisor);
// Whether value fits nbytes bytes (signed or unsigned).
bool zv_small_int_buffer_overflow_check(zv_int_t value, size_t nbytes, bool is_signed);
