// Number parsers for literals, int() and float()/complex() text.
//
// With a lexer given (source literals), a malformed number raises SyntaxError
// at the lexer's current token; without one (int(), float()) it raises
// ValueError. Text is ASCII: whitespace and digits are ASCII only.
#pragma once

#include "py/obj.h"

struct _zv_lexer_t;

// Integer text in base 0 (prefix decides) or 2..36; leading and trailing
// whitespace, a sign and '_' between digits are accepted.
zv_obj_t zv_parse_num_integer(const char *str, size_t len, int base, struct _zv_lexer_t *lex);
// Consumes a 0x/0o/0b prefix when *base is 0 or matches it; base 0 without a
// prefix becomes 10. Returns the prefix length.
size_t zv_parse_num_base(const char *str, size_t len, int *base);
// Decimal text: float, or with allow_imag a trailing 'j' makes it imaginary;
// force_complex makes the result complex (and accepts "a+bj").
zv_obj_t zv_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex,
                              struct _zv_lexer_t *lex);
