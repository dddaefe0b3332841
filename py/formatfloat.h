// Float to text and text to float in single precision, without the C
// library's conversions.
//
// The formatter computes decimal digits with 32-bit integers and checks each
// candidate by reading it back, so precision 99 gives the shortest text (6 to
// 9 significant digits) that reads back to the same stored float word (the
// two lowest mantissa bits are not stored and do not count).
#pragma once

#include "py/misc.h"

// Formatter modes (fmt_flags of zv_format_mantissa).
enum : unsigned {
    ZV_FMT_FLOAT_EXP = 1,
    ZV_FMT_FLOAT_GENERAL = 2,
    ZV_FMT_FLOAT_FIXED = 4,
    ZV_FMT_FLOAT_LOWER = 0x20,
};

typedef uint32_t zv_large_float_uint_t;

// Writes f into buf (buf_size > 18) with conversion 'e' 'E' 'f' 'F' 'g' 'G';
// prec < 0 is the default 6, 99 the shortest round-trip form; sign is the
// character shown before non-negative values (0 for none). Returns the length
// written; buf is NUL-terminated.
int zv_format_float(zv_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);

// Lays out a decimal mantissa of num_digits digits at s; dec is the index of
// the last digit before the point (255: point already written), e the decimal
// exponent. Returns the total length from buf.
int zv_format_mantissa(zv_large_float_uint_t mantissa, zv_large_float_uint_t mantissa_cap, char *buf, char *s,
                       int num_digits, int max_exp_zeros, int trailing_zeros, int dec, int e, unsigned fmt_flags);

// num * 10^dec_exp, saturating to infinity or zero beyond the float range.
zv_float_t zv_decimal_exp(int dec_exp, zv_float_t num);

// Reads a decimal number (digits, point, exponent, '_' skipped) at str.
// Returns the end of what was read, or null for an exponent marker at the end.
const char *zv_parse_float_internal(const char *str, size_t len, zv_float_t *res);
