// The lexer: see py/lexer.h.
#include "py/lexer.h"

#include "py/msg.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/unicode.h"

namespace {

constexpr unichar CHR_EOF = 0;  // chr0 value at the end of input

// Keywords in ascending byte order; keyword i has token kind 14 + i.
constexpr const char *tok_kw[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await", "break",
    "class", "continue", "def", "del", "elif", "else", "except", "finally", "for", "from",
    "global", "if", "import", "in", "is", "lambda", "nonlocal", "not", "or", "pass",
    "raise", "return", "try", "while", "with", "yield",
};
static_assert(ZV_ARRAY_SIZE(tok_kw) == 36, "36 keywords");
static_assert(ZV_TOKEN_KW_FALSE + 35 == ZV_TOKEN_KW_YIELD, "keyword kinds follow the table");

constexpr int kw_compare(const char *a, const char *b) {
    for (;; ++a, ++b) {
        if (*a != *b) {
            return (unsigned char)*a < (unsigned char)*b ? -1 : 1;
        }
        if (*a == 0) {
            return 0;
        }
    }
}
constexpr bool kw_table_is_sorted() {
    for (size_t i = 1; i < ZV_ARRAY_SIZE(tok_kw); ++i) {
        if (kw_compare(tok_kw[i - 1], tok_kw[i]) >= 0) {
            return false;
        }
    }
    return true;
}
static_assert(kw_table_is_sorted(), "the keyword scan stops early, so the table must be sorted");

// Operator encoding: a plain character starts an operator; "e"x means the
// operator may be followed by x, which ends it; "c"x means it may be followed
// by x, after which more suffixes may follow. Each plain character and each
// e/c pair is one position in tok_enc_kind. '!' and '.' are handled by code.
constexpr char tok_enc[] = "()[]{},;~:e=<e=c<e=>e=c>e=*e=c*e=+e=-e=e>&e=|e=/e=c/e=%e=^e=@e==e=!.";

constexpr zv_token_kind_t tok_enc_kind[] = {
    ZV_TOKEN_DEL_PAREN_OPEN, ZV_TOKEN_DEL_PAREN_CLOSE,
    ZV_TOKEN_DEL_BRACKET_OPEN, ZV_TOKEN_DEL_BRACKET_CLOSE,
    ZV_TOKEN_DEL_BRACE_OPEN, ZV_TOKEN_DEL_BRACE_CLOSE,
    ZV_TOKEN_DEL_COMMA, ZV_TOKEN_DEL_SEMICOLON, ZV_TOKEN_OP_TILDE,
    ZV_TOKEN_DEL_COLON, ZV_TOKEN_OP_ASSIGN,
    ZV_TOKEN_OP_LESS, ZV_TOKEN_OP_LESS_EQUAL, ZV_TOKEN_OP_DBL_LESS, ZV_TOKEN_DEL_DBL_LESS_EQUAL,
    ZV_TOKEN_OP_MORE, ZV_TOKEN_OP_MORE_EQUAL, ZV_TOKEN_OP_DBL_MORE, ZV_TOKEN_DEL_DBL_MORE_EQUAL,
    ZV_TOKEN_OP_STAR, ZV_TOKEN_DEL_STAR_EQUAL, ZV_TOKEN_OP_DBL_STAR, ZV_TOKEN_DEL_DBL_STAR_EQUAL,
    ZV_TOKEN_OP_PLUS, ZV_TOKEN_DEL_PLUS_EQUAL,
    ZV_TOKEN_OP_MINUS, ZV_TOKEN_DEL_MINUS_EQUAL, ZV_TOKEN_DEL_MINUS_MORE,
    ZV_TOKEN_OP_AMPERSAND, ZV_TOKEN_DEL_AMPERSAND_EQUAL,
    ZV_TOKEN_OP_PIPE, ZV_TOKEN_DEL_PIPE_EQUAL,
    ZV_TOKEN_OP_SLASH, ZV_TOKEN_DEL_SLASH_EQUAL, ZV_TOKEN_OP_DBL_SLASH, ZV_TOKEN_DEL_DBL_SLASH_EQUAL,
    ZV_TOKEN_OP_PERCENT, ZV_TOKEN_DEL_PERCENT_EQUAL,
    ZV_TOKEN_OP_CARET, ZV_TOKEN_DEL_CARET_EQUAL,
    ZV_TOKEN_OP_AT, ZV_TOKEN_DEL_AT_EQUAL,
    ZV_TOKEN_DEL_EQUAL, ZV_TOKEN_OP_DBL_EQUAL,
};

constexpr size_t tok_enc_positions() {
    size_t n = 0;
    for (size_t i = 0; tok_enc[i] != 0; ++i) {
        if (tok_enc[i] == 'e' || tok_enc[i] == 'c') {
            ++i;
        } else if (tok_enc[i] == '!' || tok_enc[i] == '.') {
            continue;
        }
        ++n;
    }
    return n;
}
static_assert(tok_enc_positions() == ZV_ARRAY_SIZE(tok_enc_kind), "one kind per operator position");
static_assert(ZV_ARRAY_SIZE(tok_enc_kind) == 44, "44 operator positions");

// Look-ahead bits of lex->inject_synthetic: bit 0 for chr0, 1 for chr1, 2 for
// chr2. A set bit means the character was made up by f-string rewriting and
// is not in the source, so leaving it does not move the source position.

inline bool is_end(zv_lexer_t *lex) { return lex->chr0 == CHR_EOF; }
inline bool is_physical_newline(zv_lexer_t *lex) { return lex->chr0 == '\n'; }
inline bool is_char(zv_lexer_t *lex, unichar c) { return lex->chr0 == c; }
inline bool is_char_or(zv_lexer_t *lex, unichar c1, unichar c2) { return lex->chr0 == c1 || lex->chr0 == c2; }
inline bool is_char_following(zv_lexer_t *lex, byte c) { return lex->chr1 == c; }
inline bool is_whitespace(zv_lexer_t *lex) { return unichar_isspace(lex->chr0); }
inline bool is_letter(zv_lexer_t *lex) { return unichar_isalpha(lex->chr0); }
inline bool is_digit(zv_lexer_t *lex) { return unichar_isdigit(lex->chr0); }
inline bool is_following_digit(zv_lexer_t *lex) { return unichar_isdigit(lex->chr1); }
inline bool is_following_odigit(zv_lexer_t *lex) { return lex->chr1 >= '0' && lex->chr1 <= '7'; }
inline bool is_head_of_identifier(zv_lexer_t *lex) {
    return is_letter(lex) || lex->chr0 == '_' || lex->chr0 >= 0x80;
}
inline bool is_tail_of_identifier(zv_lexer_t *lex) { return is_head_of_identifier(lex) || is_digit(lex); }
inline bool is_quote(unichar c) { return c == '\'' || c == '"'; }

void next_char(zv_lexer_t *lex) {
    // 1. Position of the character being left (made-up characters have none).
    if (!(lex->inject_synthetic & 1)) {
        if (lex->chr0 == '\n') {
            ++lex->line;
            lex->column = 1;
        } else if (lex->chr0 == '\t') {
            lex->column = (((lex->column - 1) >> 3) + 1) * 8 + 1;
        } else {
            ++lex->column;
        }
    }

    // 2. Shift.
    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;
    lex->inject_synthetic >>= 1;

    // 3. Fetch.
    bool synthetic = false;
    unichar c;
    for (;;) {
        if (lex->inject_chrs_idx != 0) {
            size_t n = lex->inject_chrs.len;
            size_t i = lex->inject_chrs_idx++;
            c = (byte)lex->inject_chrs.buf[i];
            // The last three bytes are the saved look-ahead of the source.
            synthetic = i + 3 < n;
            if (lex->inject_chrs_idx >= n) {
                vstr_reset(&lex->inject_chrs);
                lex->inject_chrs_idx = 0;
            }
        } else {
            zv_reader_byte_t b = lex->reader.readbyte(lex->reader.data);
            synthetic = false;
            if (b == ZV_READER_EOF) {
                c = CHR_EOF;
            } else if (b == 0) {
                c = 1;  // a NUL byte must never look like the end
            } else {
                c = (unichar)b;
            }
        }
        // 4. CR LF and a lone CR both read as LF: only the one LF straight
        // after a CR is dropped.
        if (lex->chr1 == '\r') {
            lex->chr1 = '\n';
            if (c == '\n') {
                continue;
            }
        }
        break;
    }

    // 5. Every source ends with a line break.
    if (c == CHR_EOF && lex->chr1 != CHR_EOF && lex->chr1 != '\n') {
        c = '\n';
    }

    // 6.
    lex->chr2 = (byte)c;
    if (synthetic) {
        lex->inject_synthetic |= 4;
    }
}

void indent_push(zv_lexer_t *lex, size_t indent) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        lex->indent_level = m_renew(uint16_t, lex->indent_level, lex->alloc_indent_level,
            lex->alloc_indent_level + ZV_LEXER_INDENT_LEVEL_GROW);
        lex->alloc_indent_level += ZV_LEXER_INDENT_LEVEL_GROW;
    }
    lex->indent_level[lex->num_indent_level++] = (uint16_t)indent;
}

inline size_t indent_top(zv_lexer_t *lex) { return lex->indent_level[lex->num_indent_level - 1]; }
inline void indent_pop(zv_lexer_t *lex) { --lex->num_indent_level; }

// Skips white space, comments and line continuations. Returns true only when
// it stopped at a line break (stop_at_newline, outside brackets).
bool skip_whitespace(zv_lexer_t *lex, bool stop_at_newline) {
    while (!is_end(lex)) {
        if (is_physical_newline(lex)) {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            next_char(lex);
        } else if (is_whitespace(lex)) {
            next_char(lex);
        } else if (is_char(lex, '#')) {
            next_char(lex);
            while (!is_end(lex) && !is_physical_newline(lex)) {
                next_char(lex);
            }
        } else if (is_char(lex, '\\') && is_char_following(lex, '\n')) {
            next_char(lex);
            next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// Reads exactly num_digits hex digits after the escape letter. False (and
// nothing consumed past the good digits) when a non-hex character comes.
bool get_hex(zv_lexer_t *lex, size_t num_digits, unichar *result) {
    unichar num = 0;
    while (num_digits-- != 0) {
        unichar c = lex->chr1;
        if (!unichar_isxdigit(c)) {
            return false;
        }
        next_char(lex);
        num = (num << 4) + (unichar)unichar_xdigit_value(c);
    }
    *result = num;
    return true;
}

// True when a literal (with an optional lower-case prefix) starts at chr0.
bool is_string_or_bytes(zv_lexer_t *lex) {
    unichar c0 = lex->chr0;
    if (is_quote(c0)) {
        return true;
    }
    if ((c0 == 'u' || c0 == 'r' || c0 == 'b' || c0 == 'f') && is_quote(lex->chr1)) {
        return true;
    }
    if (is_quote(lex->chr2)) {
        byte c1 = lex->chr1;
        return (c0 == 'b' && c1 == 'r') || (c0 == 'r' && c1 == 'b') || (c0 == 'f' && c1 == 'r')
            || (c0 == 'r' && c1 == 'f');
    }
    return false;
}

// The replacement field that starts at chr0 == '{' (not "{{"). Copies the
// expression into fstring_args and leaves chr0 on the ':', '!' or '}' that
// ends it (or the end of input), which the caller reads as string text.
void lex_fstring_field(zv_lexer_t *lex) {
    next_char(lex);  // the '{'
    vstr_add_byte(&lex->fstring_args, '(');
    size_t expr_start = lex->fstring_args.len;
    zv_int_t nested = 0;
    while (!is_end(lex)) {
        unichar c = lex->chr0;
        if (nested == 0) {
            if (c == ':' || c == '}') {
                break;
            }
            if (c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's') && (lex->chr2 == ':' || lex->chr2 == '}')) {
                break;
            }
        }
        if (c == '[' || c == '{') {
            ++nested;
        } else if (c == ']' || c == '}') {
            --nested;
        }
        vstr_add_byte(&lex->fstring_args, (byte)c);
        next_char(lex);
    }
    size_t expr_len = lex->fstring_args.len - expr_start;
    if (expr_len > 0 && lex->fstring_args.buf[lex->fstring_args.len - 1] == '=') {
        // "{x=}": the text "x=" goes into the string itself.
        vstr_add_strn(&lex->vstr, lex->fstring_args.buf + expr_start, expr_len);
        vstr_cut_tail_bytes(&lex->fstring_args, 1);
        --expr_len;
    }
    bool blank = true;
    for (size_t i = 0; i < expr_len; ++i) {
        if (!unichar_isspace((byte)lex->fstring_args.buf[expr_start + i])) {
            blank = false;
            break;
        }
    }
    if (blank) {
        // An empty field, or one of only white space, has no expression.
        lex->tok_kind = ZV_TOKEN_MALFORMED_FSTRING;
    }
    vstr_add_strn(&lex->fstring_args, "),", 2);
    vstr_add_byte(&lex->vstr, '{');
}

// One literal, chr0 on its first quote; appends the decoded text to vstr.
void parse_string_literal(zv_lexer_t *lex, bool is_raw, bool is_fstring) {
    unichar quote_char = lex->chr0;
    size_t num_quotes;
    if (lex->chr1 == quote_char && lex->chr2 == quote_char) {
        num_quotes = 3;
        next_char(lex);
        next_char(lex);
        next_char(lex);
    } else {
        num_quotes = 1;
        next_char(lex);
    }

    if (is_fstring && lex->fstring_args.len == 0) {
        vstr_add_str(&lex->fstring_args, ".format(");
    }

    bool is_bytes = lex->tok_kind == ZV_TOKEN_BYTES;
    size_t n_closing = 0;
    while (!is_end(lex) && (num_quotes > 1 || !is_physical_newline(lex)) && n_closing < num_quotes) {
        if (lex->chr0 == quote_char) {
            ++n_closing;
            vstr_add_byte(&lex->vstr, (byte)quote_char);
        } else {
            n_closing = 0;
            if (is_fstring && is_char(lex, '{')) {
                if (is_char_following(lex, '{')) {
                    // "{{" stays as it is; format makes one brace of it.
                    vstr_add_strn(&lex->vstr, "{{", 2);
                    next_char(lex);
                } else {
                    lex_fstring_field(lex);
                    continue;  // the stopping character is plain text
                }
            } else if (is_char(lex, '\\')) {
                next_char(lex);
                unichar c = lex->chr0;
                if (is_raw) {
                    // Backslash and the next byte stay; the escaped byte never ends the literal.
                    vstr_add_byte(&lex->vstr, '\\');
                    if (c == CHR_EOF) {
                        break;
                    }
                    vstr_add_byte(&lex->vstr, (byte)c);
                } else {
                    bool have_value = false;
                    unichar value = 0;
                    switch (c) {
                        case CHR_EOF:
                            break;  // ends the loop below: unterminated
                        case '\n':
                            break;  // line continuation inside the literal
                        case '\\':
                        case '\'':
                        case '"':
                            vstr_add_byte(&lex->vstr, (byte)c);
                            break;
                        case 'a': vstr_add_byte(&lex->vstr, 0x07); break;
                        case 'b': vstr_add_byte(&lex->vstr, 0x08); break;
                        case 'f': vstr_add_byte(&lex->vstr, 0x0c); break;
                        case 'n': vstr_add_byte(&lex->vstr, 0x0a); break;
                        case 'r': vstr_add_byte(&lex->vstr, 0x0d); break;
                        case 't': vstr_add_byte(&lex->vstr, 0x09); break;
                        case 'v': vstr_add_byte(&lex->vstr, 0x0b); break;
                        case 'N':
                            zv_raise_NotImplementedError(ZV_MSG("unicode name escapes"));
                        case 'u':
                        case 'U':
                            if (is_bytes) {
                                vstr_add_byte(&lex->vstr, '\\');
                                vstr_add_byte(&lex->vstr, (byte)c);
                                break;
                            }
                            [[fallthrough]];
                        case 'x': {
                            size_t num_digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
                            if (get_hex(lex, num_digits, &value)) {
                                have_value = true;
                            } else {
                                lex->tok_kind = ZV_TOKEN_INVALID;
                            }
                            break;
                        }
                        default:
                            if (c >= '0' && c <= '7') {
                                value = c - '0';
                                for (int n = 1; n < 3 && is_following_odigit(lex); ++n) {
                                    next_char(lex);
                                    value = value * 8 + (lex->chr0 - '0');
                                }
                                have_value = true;
                            } else {
                                vstr_add_byte(&lex->vstr, '\\');
                                vstr_add_byte(&lex->vstr, (byte)c);
                            }
                            break;
                    }
                    if (c == CHR_EOF) {
                        break;
                    }
                    if (have_value) {
                        if (is_bytes) {
                            if (value <= 0xff) {
                                vstr_add_byte(&lex->vstr, (byte)value);
                            } else {
                                lex->tok_kind = ZV_TOKEN_INVALID;
                            }
                        } else if (value <= ZV_UNICODE_MAX) {
                            vstr_add_char(&lex->vstr, value);
                        } else {
                            lex->tok_kind = ZV_TOKEN_INVALID;
                        }
                    }
                }
            } else {
                vstr_add_byte(&lex->vstr, (byte)lex->chr0);
            }
        }
        next_char(lex);
    }

    if (n_closing < num_quotes) {
        lex->tok_kind = ZV_TOKEN_LONELY_STRING_OPEN;
    }
    vstr_cut_tail_bytes(&lex->vstr, n_closing);
}

// Places the collected f-string arguments in front of the remaining input.
void inject_fstring_args(zv_lexer_t *lex) {
    vstr_add_byte(&lex->fstring_args, ')');
    size_t at;
    if (lex->inject_chrs_idx == 0) {
        vstr_reset(&lex->inject_chrs);
        vstr_add_byte(&lex->inject_chrs, (byte)lex->chr0);
        vstr_add_byte(&lex->inject_chrs, lex->chr1);
        vstr_add_byte(&lex->inject_chrs, lex->chr2);
        at = 0;
    } else {
        // The look-ahead is the last three characters taken from inject_chrs.
        at = lex->inject_chrs_idx - 3;
    }
    size_t n = lex->fstring_args.len;
    vstr_ins_blank_bytes(&lex->inject_chrs, at, n);
    memcpy(lex->inject_chrs.buf + at, lex->fstring_args.buf, n);
    vstr_reset(&lex->fstring_args);

    // Reload the look-ahead from the injected text (n >= ".format()", so all
    // three are made-up characters).
    const char *p = lex->inject_chrs.buf + at;
    lex->chr0 = (byte)p[0];
    lex->chr1 = (byte)p[1];
    lex->chr2 = (byte)p[2];
    lex->inject_synthetic = 7;
    lex->inject_chrs_idx = at + 3;
}

// Validates the UTF-8 structure of a string token's text: lead bytes with the
// right number of continuation bytes. Encoded surrogates (from \ud800 escapes)
// are accepted; cut or stray sequences are not, so text walkers stay inside.
bool text_is_utf8(const vstr_t *vstr) {
    return unicode_encoding_check(ZV_ENCODING_UTF8, (const uint8_t *)vstr->buf, vstr->len);
}

void lex_string_token(zv_lexer_t *lex) {
    lex->tok_kind = ZV_TOKEN_END;  // not yet decided
    do {
        bool is_raw = false;
        bool is_bytes = false;
        bool is_fstring = false;
        size_t n_prefix = 0;
        if (!is_quote(lex->chr0)) {
            n_prefix = is_quote(lex->chr1) ? 1 : 2;
            for (size_t i = 0; i < n_prefix; ++i) {
                unichar p = i == 0 ? lex->chr0 : lex->chr1;
                is_raw |= p == 'r';
                is_bytes |= p == 'b';
                is_fstring |= p == 'f';
            }
        }
        zv_token_kind_t kind = is_bytes ? ZV_TOKEN_BYTES : ZV_TOKEN_STRING;
        if (lex->tok_kind == ZV_TOKEN_END) {
            lex->tok_kind = kind;
        } else if (lex->tok_kind != kind) {
            break;  // the other kind is the next token
        }
        while (n_prefix-- > 0) {
            next_char(lex);
        }
        parse_string_literal(lex, is_raw, is_fstring);
        skip_whitespace(lex, true);
    } while ((lex->tok_kind == ZV_TOKEN_STRING || lex->tok_kind == ZV_TOKEN_BYTES) && is_string_or_bytes(lex));

    if (lex->tok_kind == ZV_TOKEN_STRING && !text_is_utf8(&lex->vstr)) {
        lex->tok_kind = ZV_TOKEN_INVALID;
    }
    if (lex->fstring_args.len > 0) {
        if (lex->tok_kind == ZV_TOKEN_STRING) {
            inject_fstring_args(lex);
        } else {
            vstr_reset(&lex->fstring_args);
        }
    }
}

void lex_name_token(zv_lexer_t *lex) {
    lex->tok_kind = ZV_TOKEN_NAME;
    vstr_add_byte(&lex->vstr, (byte)lex->chr0);
    next_char(lex);
    while (!is_end(lex) && is_tail_of_identifier(lex)) {
        vstr_add_byte(&lex->vstr, (byte)lex->chr0);
        next_char(lex);
    }
    if (!text_is_utf8(&lex->vstr)) {
        lex->tok_kind = ZV_TOKEN_INVALID;
        return;
    }
    const char *s = vstr_null_terminated_str(&lex->vstr);
    for (size_t i = 0; i < ZV_ARRAY_SIZE(tok_kw); ++i) {
        int cmp = strcmp(s, tok_kw[i]);
        if (cmp == 0) {
            lex->tok_kind = (zv_token_kind_t)(ZV_TOKEN_KW_FALSE + i);
            if (lex->tok_kind == ZV_TOKEN_KW___DEBUG__) {
                lex->tok_kind = ZV_STATE_VM(zv_optimise_value) == 0 ? ZV_TOKEN_KW_TRUE : ZV_TOKEN_KW_FALSE;
            }
            break;
        }
        if (cmp < 0) {
            break;  // sorted: no later keyword can match
        }
    }
}

void lex_number_token(zv_lexer_t *lex) {
    bool forced_integer = false;
    if (is_char(lex, '.')) {
        lex->tok_kind = ZV_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = ZV_TOKEN_INTEGER;
        if (is_char(lex, '0')) {
            byte c1 = lex->chr1 | 0x20;
            forced_integer = c1 == 'b' || c1 == 'o' || c1 == 'x';
        }
    }
    vstr_add_byte(&lex->vstr, (byte)lex->chr0);
    next_char(lex);
    for (;;) {
        if (!forced_integer && is_char_or(lex, 'e', 'E')) {
            lex->tok_kind = ZV_TOKEN_FLOAT_OR_IMAG;
            vstr_add_byte(&lex->vstr, 'e');
            next_char(lex);
            if (is_char_or(lex, '+', '-')) {
                vstr_add_byte(&lex->vstr, (byte)lex->chr0);
                next_char(lex);
            }
        } else if (is_letter(lex) || is_digit(lex) || is_char(lex, '.')) {
            if (is_char_or(lex, '.', 'j') || is_char(lex, 'J')) {
                lex->tok_kind = ZV_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, (byte)lex->chr0);
            next_char(lex);
        } else if (is_char(lex, '_')) {
            next_char(lex);
        } else {
            break;
        }
    }
}

void lex_operator_token(zv_lexer_t *lex) {
    const char *t = tok_enc;
    size_t tok_enc_index = 0;
    for (; *t != 0 && (unichar)(byte)*t != lex->chr0; ++t) {
        if (*t == 'e' || *t == 'c') {
            ++t;
        }
        ++tok_enc_index;
    }
    next_char(lex);

    if (*t == 0) {
        lex->tok_kind = ZV_TOKEN_INVALID;  // the offending character has been consumed
    } else if (*t == '!') {
        if (is_char(lex, '=')) {
            next_char(lex);
            lex->tok_kind = ZV_TOKEN_OP_NOT_EQUAL;
        } else {
            lex->tok_kind = ZV_TOKEN_INVALID;
        }
    } else if (*t == '.') {
        if (is_char(lex, '.') && is_char_following(lex, '.')) {
            next_char(lex);
            next_char(lex);
            lex->tok_kind = ZV_TOKEN_ELLIPSIS;
        } else {
            lex->tok_kind = ZV_TOKEN_DEL_PERIOD;
        }
    } else {
        // Walk the suffix pairs of this operator: "e"x ends the operator when
        // x follows, "c"x continues with the next pair when x follows.
        size_t result = tok_enc_index;
        size_t pos = tok_enc_index;
        for (++t; *t == 'e' || *t == 'c'; t += 2) {
            ++pos;
            if ((unichar)(byte)t[1] == lex->chr0) {
                next_char(lex);
                result = pos;
                if (*t == 'e') {
                    break;
                }
            } else if (*t == 'c') {
                break;
            }
        }
        lex->tok_kind = tok_enc_kind[result];
        if (lex->tok_kind == ZV_TOKEN_DEL_PAREN_OPEN || lex->tok_kind == ZV_TOKEN_DEL_BRACKET_OPEN
            || lex->tok_kind == ZV_TOKEN_DEL_BRACE_OPEN) {
            ++lex->nested_bracket_level;
        } else if (lex->tok_kind == ZV_TOKEN_DEL_PAREN_CLOSE || lex->tok_kind == ZV_TOKEN_DEL_BRACKET_CLOSE
            || lex->tok_kind == ZV_TOKEN_DEL_BRACE_CLOSE) {
            --lex->nested_bracket_level;
        }
    }
}

}  // namespace

void zv_lexer_to_next(zv_lexer_t *lex) {
    vstr_reset(&lex->vstr);

    bool had_physical_newline = skip_whitespace(lex, true);

    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = ZV_TOKEN_DEDENT;
        ++lex->emit_dent;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = ZV_TOKEN_INDENT;
        --lex->emit_dent;
    } else if (had_physical_newline) {
        lex->tok_kind = ZV_TOKEN_NEWLINE;
        // Skip the line break and any blank or comment-only lines after it,
        // then measure the indentation of the next real line.
        skip_whitespace(lex, false);
        size_t num_spaces = lex->column - 1;
        if (num_spaces > ZV_LEXER_MAX_INDENT) {
            // Indentation is stored in 16 bits: deeper is refused, not wrapped.
            lex->tok_kind = ZV_TOKEN_INVALID;
        } else if (num_spaces == indent_top(lex)) {
        } else if (num_spaces > indent_top(lex)) {
            indent_push(lex, num_spaces);
            lex->emit_dent += 1;
        } else {
            while (num_spaces < indent_top(lex)) {
                indent_pop(lex);
                lex->emit_dent -= 1;
            }
            if (num_spaces != indent_top(lex)) {
                // Reported at the offending line itself, not at the end of
                // the line before it.
                lex->tok_kind = ZV_TOKEN_DEDENT_MISMATCH;
                lex->tok_line = lex->line;
                lex->tok_column = lex->column;
            }
        }
    } else if (is_end(lex)) {
        lex->tok_kind = ZV_TOKEN_END;
    } else if (is_string_or_bytes(lex)) {
        lex_string_token(lex);
    } else if (is_head_of_identifier(lex)) {
        lex_name_token(lex);
    } else if (is_digit(lex) || (is_char(lex, '.') && is_following_digit(lex))) {
        lex_number_token(lex);
    } else {
        lex_operator_token(lex);
    }
}

namespace {

// Jump callback of zv_lexer_new: frees the half-made lexer (and closes its
// reader) when reading the first token raises.
void lexer_new_cleanup(void *ctx) {
    nlr_jump_callback_node_call_function_1_t *node = (nlr_jump_callback_node_call_function_1_t *)ctx;
    zv_lexer_free((zv_lexer_t *)node->arg);
}

}  // namespace

zv_lexer_t *zv_lexer_new(qstr src_name, zv_reader_t reader) {
    zv_lexer_t *lex = m_new_obj_maybe(zv_lexer_t);
    if (lex == nullptr) {
        // The reader belongs to the lexer from here on, even when there is none.
        reader.close(reader.data);
        m_malloc_fail(sizeof(zv_lexer_t));
    }
    memset(lex, 0, sizeof(*lex));
    lex->source_name = src_name;
    lex->reader = reader;

    // From here any failure frees the lexer, which closes the reader.
    nlr_jump_callback_node_call_function_1_t ctx;
    ctx.func = nullptr;
    ctx.arg = lex;
    nlr_push_jump_callback(&ctx.callback, lexer_new_cleanup);

    lex->line = 1;
    lex->column = (size_t)-2;  // the three priming reads leave chr0 at column 1
    lex->alloc_indent_level = ZV_LEXER_INDENT_LEVEL_INIT;
    lex->indent_level = m_new(uint16_t, lex->alloc_indent_level);
    lex->num_indent_level = 1;
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, ZV_LEXER_VSTR_INIT);
    vstr_init(&lex->inject_chrs, 0);
    vstr_init(&lex->fstring_args, 0);

    next_char(lex);
    next_char(lex);
    next_char(lex);

    // A UTF-8 byte-order mark that some editors put in front of a file is
    // not part of the program.
    if (lex->chr0 == 0xef && lex->chr1 == 0xbb && lex->chr2 == 0xbf) {
        next_char(lex);
        next_char(lex);
        next_char(lex);
        lex->column = 1;
    }

    zv_lexer_to_next(lex);

    // Source that starts indented is rejected by the parser ("unexpected indent").
    if (lex->tok_kind != ZV_TOKEN_NEWLINE && lex->tok_column != 1) {
        lex->tok_kind = ZV_TOKEN_INDENT;
    }

    nlr_pop_jump_callback(false);
    return lex;
}

zv_lexer_t *zv_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    zv_reader_t reader;
    zv_reader_new_mem(&reader, (const byte *)str, len, free_len);
    return zv_lexer_new(src_name, reader);
}

zv_lexer_t *zv_lexer_new_from_file(qstr filename) {
    zv_reader_t reader;
    zv_reader_new_file(&reader, filename);
    return zv_lexer_new(filename, reader);
}

void zv_lexer_free(zv_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    if (lex->reader.close != nullptr) {
        lex->reader.close(lex->reader.data);
        lex->reader.close = nullptr;
    }
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->inject_chrs);
    vstr_clear(&lex->fstring_args);
    m_del(uint16_t, lex->indent_level, lex->alloc_indent_level);
    m_del_obj(zv_lexer_t, lex);
}
