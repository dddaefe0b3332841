// Integer and decimal text parsing.
#include "py/parsenum.h"

#include <cmath>

#include "py/formatfloat.h"
#include "py/lexer.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Digit value of c, or 36 for anything that is not a digit of any base.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return (unsigned)(c - '0');
    }
    if (c >= 'a' && c <= 'z') {
        return (unsigned)(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'Z') {
        return (unsigned)(c - 'A' + 10);
    }
    return 36;
}

// A number error: SyntaxError located at the lexer's token for literals,
// ValueError otherwise.
const zv_obj_type_t *number_error_type(struct _zv_lexer_t *lex) {
    return lex != nullptr ? &zv_type_SyntaxError : &zv_type_ValueError;
}

ZV_NORETURN void raise_number_error(zv_obj_t exc, struct _zv_lexer_t *lex) {
    if (lex != nullptr) {
        zv_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, ZV_QSTRnull);
    }
    nlr_raise(exc);
}

}  // namespace

size_t zv_parse_num_base(const char *str, size_t len, int *base) {
    if (len >= 2 && str[0] == '0') {
        const char c = (char)(str[1] | 0x20);
        const int prefix_base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (prefix_base != 0 && (*base == 0 || *base == prefix_base)) {
            *base = prefix_base;
            return 2;
        }
    }
    if (*base == 0) {
        *base = 10;
    }
    return 0;
}

zv_obj_t zv_parse_num_integer(const char *str, size_t len, int base, struct _zv_lexer_t *lex) {
    const int base_given = base;
    if (base != 0 && (base < 2 || base > 36)) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q must be %d-%d"), ZV_QSTR_base, 2, 36);
    }
    const char *p = str;
    const char *top = str + len;
    while (p < top && is_ascii_space(*p)) {
        ++p;
    }
    bool neg = false;
    if (p < top && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    const size_t prefix = zv_parse_num_base(p, (size_t)(top - p), &base);
    p += prefix;
    // A 0x/0o/0b prefix may be followed by '_' before the first digit.
    if (prefix != 0 && p < top && *p == '_') {
        ++p;
    }
    const char *digits = p;
    // Base 0 without a prefix: a leading zero allows only zeros.
    const bool only_zeros = base_given == 0 && prefix == 0 && p < top && *p == '0';
    int64_t value = 0;
    bool overflow = false;
    size_t ndigits = 0;
    while (p < top) {
        char c = *p;
        if (c == '_') {
            // Only between two digits.
            if (ndigits == 0 || p + 1 >= top || digit_value(p[1]) >= (unsigned)base) {
                break;
            }
            ++p;
            continue;
        }
        const unsigned d = digit_value(c);
        if (d >= (unsigned)base) {
            break;
        }
        if (only_zeros && d != 0) {
            goto bad;
        }
        if (!overflow) {
            value = value * base + d;
            if (value > ((int64_t)1 << 30)) {
                overflow = true;
            }
        }
        ++ndigits;
        ++p;
    }
    if (ndigits == 0) {
        goto bad;
    }
    {
        const char *end = p;
        while (p < top && is_ascii_space(*p)) {
            ++p;
        }
        if (p != top) {
            goto bad;
        }
        if (!overflow) {
            const int64_t v = neg ? -value : value;
            if (ZV_SMALL_INT_FITS(v)) {
                return ZV_OBJ_NEW_SMALL_INT((zv_int_t)v);
            }
        }
        const char *s = digits;
        return zv_obj_new_int_from_str_len(&s, (size_t)(end - digits), neg, (unsigned)base);
    }
bad:
    raise_number_error(zv_obj_new_exception_msg_varg(number_error_type(lex),
                                                     ZV_MSG("invalid syntax for integer with base %d"), base_given),
                       lex);
}

namespace {

// Reads an unsigned real number at p: inf, infinity, nan (any case) or decimal
// digits. Returns the end of what was read, or null when nothing numeric is there.
const char *read_real(const char *p, const char *top, zv_float_t *out) {
    auto word_at = [&](const char *w) -> size_t {
        const size_t n = strlen(w);
        if ((size_t)(top - p) < n) {
            return 0;
        }
        for (size_t i = 0; i < n; ++i) {
            if ((char)(p[i] | 0x20) != w[i]) {
                return 0;
            }
        }
        return n;
    };
    size_t n;
    if ((n = word_at("infinity")) != 0 || (n = word_at("inf")) != 0) {
        *out = (zv_float_t)INFINITY;
        return p + n;
    }
    if ((n = word_at("nan")) != 0) {
        *out = (zv_float_t)NAN;
        return p + n;
    }
    // At least one digit, before or after the point.
    const char *q = p;
    while (q < top && (*q == '_' || (*q >= '0' && *q <= '9'))) {
        ++q;
    }
    bool has_digit = q > p && !(q == p + 1 && *p == '_');
    if (!has_digit && q < top && *q == '.' && q + 1 < top && q[1] >= '0' && q[1] <= '9') {
        has_digit = true;
    }
    if (!has_digit || *p == '_') {
        return nullptr;
    }
    return zv_parse_float_internal(p, (size_t)(top - p), out);
}

}  // namespace

zv_obj_t zv_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex,
                              struct _zv_lexer_t *lex) {
    const char *p = str;
    const char *top = str + len;
    zv_float_t real = 0, imag = 0;
    bool is_imag = false;
    while (p < top && is_ascii_space(*p)) {
        ++p;
    }
    bool neg = false;
    if (p < top && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    zv_float_t f;
    p = read_real(p, top, &f);
    if (p == nullptr) {
        goto bad;
    }
    if (neg) {
        f = -f;
    }
    if (allow_imag && p < top && (*p | 0x20) == 'j') {
        ++p;
        is_imag = true;
        imag = f;
    } else {
        real = f;
        if (force_complex && p < top && (*p == '+' || *p == '-')) {
            // The "a+bj" form.
            const bool ineg = *p == '-';
            ++p;
            zv_float_t g;
            p = read_real(p, top, &g);
            if (p == nullptr || p >= top || (*p | 0x20) != 'j') {
                goto bad;
            }
            ++p;
            imag = ineg ? -g : g;
            is_imag = true;
        }
    }
    while (p < top && is_ascii_space(*p)) {
        ++p;
    }
    if (p != top) {
        goto bad;
    }
    if (is_imag || force_complex) {
        return zv_obj_new_complex(real, imag);
    }
    return zv_obj_new_float(real);
bad:
    raise_number_error(zv_obj_new_exception_msg(number_error_type(lex), ZV_MSG("invalid syntax for number")), lex);
}
