// The lexer: Python source bytes to tokens, one token of look-ahead.
//
// The lexer works on bytes, not characters: every byte >= 0x80 is a name
// character, and UTF-8 passes through names and strings unchanged. It keeps
// three characters of look-ahead (chr0 current; 0 means end of input, a NUL
// source byte reads as 1), tracks indentation into INDENT/DEDENT tokens,
// decodes string escapes and rewrites f-strings into a call of str.format by
// injecting ".format(args)" in front of the remaining input.
//
// It never raises syntax errors itself: it marks the token with an error kind
// (1..4) and the parser raises when no rule accepts it. The current token is
// tok_kind / tok_line / tok_column / vstr (its text: name, digits, or the
// decoded contents of a string).
//
// Token numbers are fixed: grammar tables name tokens by number, keyword kinds
// follow the keyword table, and operator runs map to operator codes by offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/misc.h"
#include "py/qstr.h"
#include "py/reader.h"

typedef enum _zv_token_kind_t : uint8_t {
    ZV_TOKEN_END = 0,
    ZV_TOKEN_INVALID = 1,
    ZV_TOKEN_DEDENT_MISMATCH = 2,
    ZV_TOKEN_LONELY_STRING_OPEN = 3,
    ZV_TOKEN_MALFORMED_FSTRING = 4,
    ZV_TOKEN_NEWLINE = 5,
    ZV_TOKEN_INDENT = 6,
    ZV_TOKEN_DEDENT = 7,
    ZV_TOKEN_NAME = 8,
    ZV_TOKEN_INTEGER = 9,
    ZV_TOKEN_FLOAT_OR_IMAG = 10,
    ZV_TOKEN_STRING = 11,
    ZV_TOKEN_BYTES = 12,
    ZV_TOKEN_ELLIPSIS = 13,
    ZV_TOKEN_KW_FALSE = 14,
    ZV_TOKEN_KW_NONE = 15,
    ZV_TOKEN_KW_TRUE = 16,
    ZV_TOKEN_KW___DEBUG__ = 17,  // never leaves the lexer
    ZV_TOKEN_KW_AND = 18,
    ZV_TOKEN_KW_AS = 19,
    ZV_TOKEN_KW_ASSERT = 20,
    ZV_TOKEN_KW_ASYNC = 21,
    ZV_TOKEN_KW_AWAIT = 22,
    ZV_TOKEN_KW_BREAK = 23,
    ZV_TOKEN_KW_CLASS = 24,
    ZV_TOKEN_KW_CONTINUE = 25,
    ZV_TOKEN_KW_DEF = 26,
    ZV_TOKEN_KW_DEL = 27,
    ZV_TOKEN_KW_ELIF = 28,
    ZV_TOKEN_KW_ELSE = 29,
    ZV_TOKEN_KW_EXCEPT = 30,
    ZV_TOKEN_KW_FINALLY = 31,
    ZV_TOKEN_KW_FOR = 32,
    ZV_TOKEN_KW_FROM = 33,
    ZV_TOKEN_KW_GLOBAL = 34,
    ZV_TOKEN_KW_IF = 35,
    ZV_TOKEN_KW_IMPORT = 36,
    ZV_TOKEN_KW_IN = 37,
    ZV_TOKEN_KW_IS = 38,
    ZV_TOKEN_KW_LAMBDA = 39,
    ZV_TOKEN_KW_NONLOCAL = 40,
    ZV_TOKEN_KW_NOT = 41,
    ZV_TOKEN_KW_OR = 42,
    ZV_TOKEN_KW_PASS = 43,
    ZV_TOKEN_KW_RAISE = 44,
    ZV_TOKEN_KW_RETURN = 45,
    ZV_TOKEN_KW_TRY = 46,
    ZV_TOKEN_KW_WHILE = 47,
    ZV_TOKEN_KW_WITH = 48,
    ZV_TOKEN_KW_YIELD = 49,
    ZV_TOKEN_OP_ASSIGN = 50,  // :=
    ZV_TOKEN_OP_TILDE = 51,
    ZV_TOKEN_OP_LESS = 52,
    ZV_TOKEN_OP_MORE = 53,
    ZV_TOKEN_OP_DBL_EQUAL = 54,
    ZV_TOKEN_OP_LESS_EQUAL = 55,
    ZV_TOKEN_OP_MORE_EQUAL = 56,
    ZV_TOKEN_OP_NOT_EQUAL = 57,
    ZV_TOKEN_OP_PIPE = 58,
    ZV_TOKEN_OP_CARET = 59,
    ZV_TOKEN_OP_AMPERSAND = 60,
    ZV_TOKEN_OP_DBL_LESS = 61,
    ZV_TOKEN_OP_DBL_MORE = 62,
    ZV_TOKEN_OP_PLUS = 63,
    ZV_TOKEN_OP_MINUS = 64,
    ZV_TOKEN_OP_STAR = 65,
    ZV_TOKEN_OP_AT = 66,
    ZV_TOKEN_OP_DBL_SLASH = 67,
    ZV_TOKEN_OP_SLASH = 68,
    ZV_TOKEN_OP_PERCENT = 69,
    ZV_TOKEN_OP_DBL_STAR = 70,
    ZV_TOKEN_DEL_PIPE_EQUAL = 71,
    ZV_TOKEN_DEL_CARET_EQUAL = 72,
    ZV_TOKEN_DEL_AMPERSAND_EQUAL = 73,
    ZV_TOKEN_DEL_DBL_LESS_EQUAL = 74,
    ZV_TOKEN_DEL_DBL_MORE_EQUAL = 75,
    ZV_TOKEN_DEL_PLUS_EQUAL = 76,
    ZV_TOKEN_DEL_MINUS_EQUAL = 77,
    ZV_TOKEN_DEL_STAR_EQUAL = 78,
    ZV_TOKEN_DEL_AT_EQUAL = 79,
    ZV_TOKEN_DEL_DBL_SLASH_EQUAL = 80,
    ZV_TOKEN_DEL_SLASH_EQUAL = 81,
    ZV_TOKEN_DEL_PERCENT_EQUAL = 82,
    ZV_TOKEN_DEL_DBL_STAR_EQUAL = 83,
    ZV_TOKEN_DEL_PAREN_OPEN = 84,
    ZV_TOKEN_DEL_PAREN_CLOSE = 85,
    ZV_TOKEN_DEL_BRACKET_OPEN = 86,
    ZV_TOKEN_DEL_BRACKET_CLOSE = 87,
    ZV_TOKEN_DEL_BRACE_OPEN = 88,
    ZV_TOKEN_DEL_BRACE_CLOSE = 89,
    ZV_TOKEN_DEL_COMMA = 90,
    ZV_TOKEN_DEL_COLON = 91,
    ZV_TOKEN_DEL_PERIOD = 92,
    ZV_TOKEN_DEL_SEMICOLON = 93,
    ZV_TOKEN_DEL_EQUAL = 94,       // plain =
    ZV_TOKEN_DEL_MINUS_MORE = 95,  // ->
    ZV_TOKEN_NUMBER_OF = 96,
} zv_token_kind_t;

// The lexer state, one heap object per source.
typedef struct _zv_lexer_t {
    qstr source_name;
    zv_reader_t reader;

    unichar chr0;
    byte chr1, chr2;

    size_t line;    // of chr0, from 1
    size_t column;  // of chr0, from 1

    zv_int_t emit_dent;             // >0 INDENTs owed, <0 DEDENTs owed
    zv_int_t nested_bracket_level;  // line breaks are white space when > 0

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;

    size_t tok_line;
    size_t tok_column;
    zv_token_kind_t tok_kind;
    vstr_t vstr;

    vstr_t inject_chrs;      // injected f-string arguments, then the saved look-ahead
    size_t inject_chrs_idx;  // 0: nothing is being injected
    vstr_t fstring_args;

    // Which look-ahead characters (bit 0 chr0, 1 chr1, 2 chr2) were made up
    // by f-string rewriting: leaving them does not move line/column, so line
    // numbers after an f-string whose fields span lines stay right.
    uint8_t inject_synthetic;
} zv_lexer_t;

// Indentation stack: initial entries and growth step; token text buffer size.
#define ZV_LEXER_INDENT_LEVEL_INIT (10)
#define ZV_LEXER_INDENT_LEVEL_GROW (8)
#define ZV_LEXER_VSTR_INIT (32)
// Deepest indentation column (the stack holds 16-bit columns).
#define ZV_LEXER_MAX_INDENT (0xffff)

zv_lexer_t *zv_lexer_new(qstr src_name, zv_reader_t reader);
zv_lexer_t *zv_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
zv_lexer_t *zv_lexer_new_from_file(qstr filename);
void zv_lexer_free(zv_lexer_t *lex);
void zv_lexer_to_next(zv_lexer_t *lex);
