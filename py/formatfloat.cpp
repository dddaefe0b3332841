// Decimal scaling, decimal reading and the round-trip float formatter.
#include "py/formatfloat.h"

#include <cmath>

namespace {

// The stored precision of a float word: two lowest mantissa bits dropped.
uint32_t stored_bits(zv_float_t f) {
    // Bits 0 and 1 are masked off, so two floats that differ there alone compare equal. The
    // formatter uses this as its round-trip test.
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    return b & ~3u;
}

// The callers pass at most 9, which gives 1000000000; 10^10 would no longer fit 32 bits.
zv_large_float_uint_t pow10_u32(int n) {
    zv_large_float_uint_t r = 1;
    while (n-- > 0) {
        r *= 10;
    }
    return r;
}

}  // namespace

// Computes num * 10^dec_exp. For example, 3 with dec_exp 2 becomes 12 by the exponent field, then
// 12 * 25 = 300.
zv_float_t zv_decimal_exp(int dec_exp, zv_float_t num) {
    // Zero must leave here: for a large exponent powf gives infinity, and 0 * infinity would be
    // NaN.
    if (dec_exp == 0 || num == 0) {
        return num;
    }
    // Scale by 2^dec_exp through the exponent field (ldexpf saturates to
    // infinity or zero instead of wrapping), then by 5^dec_exp.
    zv_float_t r = ldexpf(num, dec_exp);
    // Powers of five up to 5^10 = 9765625 are exact in a 24-bit mantissa, so dividing by them
    // rounds once. Multiplying by 5^-n would start from an already rounded factor.
    if (dec_exp < 0 && dec_exp >= -10) {
        r = r / powf(5.0f, (zv_float_t)-dec_exp);
    } else {
        r = r * powf(5.0f, (zv_float_t)dec_exp);
    }
    return r;
}

// Reads an unsigned decimal number and returns where reading stopped, so the caller can tell
// trailing text by comparing with str + len. With no digits *res is 0. On nullptr *res is left
// unwritten.
const char *zv_parse_float_internal(const char *str, size_t len, zv_float_t *res) {
    const char *p = str;
    const char *top = str + len;
    constexpr zv_large_float_uint_t kMantissaFits = 429496727u;  // one more digit always fits 32 bits
    zv_large_float_uint_t mantissa = 0;
    int extra_exp = 0;
    int int_zeros = 0;   // trailing zeros of the integer part not yet applied
    int frac_zeros = 0;  // zeros of the fraction not yet applied
    bool in_frac = false;
    auto take_int_digit = [&](unsigned d) {
        if (mantissa <= kMantissaFits) {
            mantissa = mantissa * 10 + d;
        } else {
            // The mantissa is full: the digit's value is dropped, but its place still counts, so
            // the exponent grows. Extra fraction digits can be ignored outright.
            ++extra_exp;
        }
    };
    auto take_frac_digit = [&](unsigned d) {
        if (mantissa <= kMantissaFits) {
            mantissa = mantissa * 10 + d;
            --extra_exp;
        }
    };
    for (; p < top; ++p) {
        const char c = *p;
        if (c == '_') {
            continue;
        }
        if (c >= '0' && c <= '9') {
            const unsigned d = (unsigned)(c - '0');
            if (!in_frac) {
                // Zeros are held back until a nonzero digit follows, so they don't use up mantissa
                // room. "1000" gives mantissa 1 and int_zeros 3; "1.500" gives 15 with extra_exp
                // -1, and its last two zeros vanish.
                if (d == 0) {
                    ++int_zeros;
                } else {
                    for (; int_zeros > 0; --int_zeros) {
                        take_int_digit(0);
                    }
                    take_int_digit(d);
                }
            } else if (d == 0) {
                ++frac_zeros;
            } else {
                // Integer zeros still pending must go in before any fraction digit. "100.5"
                // becomes 100, then 1005 with extra_exp -1.
                for (; int_zeros > 0; --int_zeros) {
                    take_int_digit(0);
                }
                for (; frac_zeros > 0; --frac_zeros) {
                    take_frac_digit(0);
                }
                take_frac_digit(d);
            }
            continue;
        }
        if (c == '.' && !in_frac) {
            in_frac = true;
            continue;
        }
        break;
    }
    int exp_val = 0;
    if (p < top && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exp_neg = false;
        if (p < top && (*p == '+' || *p == '-')) {
            exp_neg = *p == '-';
            ++p;
        }
        if (p >= top) {
            return nullptr;  // a dangling exponent marker
        }
        for (; p < top; ++p) {
            const char c = *p;
            if (c == '_') {
                continue;
            }
            if (c < '0' || c > '9') {
                break;
            }
            // The largest result is 107374180 * 10 + 9 = 1073741809, which fits an int. Further
            // digits are skipped, as the value is already far beyond the clamp below.
            if (exp_val <= 107374180) {
                exp_val = exp_val * 10 + (c - '0');
            }
        }
        if (exp_neg) {
            exp_val = -exp_val;
        }
    }
    // Large exponents saturate in the scaling; keep the sum in range.
    long total = (long)exp_val + extra_exp + int_zeros;
    if (total > 1000) {
        total = 1000;
    } else if (total < -1000) {
        total = -1000;
    }
    *res = zv_decimal_exp((int)total, (zv_float_t)mantissa);
    return p;
}

// Writes one candidate at s and returns the length counted from buf, so a sign or prefix already
// written is included. mantissa_cap is 10^num_digits. A dec of 255 means the point is already in
// the text.
int zv_format_mantissa(zv_large_float_uint_t mantissa, zv_large_float_uint_t mantissa_cap, char *buf, char *s,
                       int num_digits, int max_exp_zeros, int trailing_zeros, int dec, int e, unsigned fmt_flags) {
    const unsigned mode = fmt_flags & 7u;
    const bool lower = (fmt_flags & ZV_FMT_FLOAT_LOWER) != 0;
    // 1. Rounding carried into a new digit.
    if (mantissa >= mantissa_cap) {
        // With 3 digits, 9.999 rounds to 1000. Fixed text gains an integer digit and the point
        // moves right ("10.00"); the other forms keep the digit count and raise the exponent.
        if (mode == ZV_FMT_FLOAT_FIXED) {
            ++dec;
            ++num_digits;
        } else {
            mantissa /= 10;
            ++e;
        }
    }
    // 2. The general form writes small exponents as fixed text.
    if (mode == ZV_FMT_FLOAT_GENERAL && e != 0) {
        if (e >= -4 && e < 0) {
            int dropped = 0;
            // Up to -e trailing zeros make way for the prefix. For 0.005 with 6 digits, 500000 and
            // e = -3 become 500, written as "0.00500" and stripped to "0.005" in step 5.
            while (dropped < -e && num_digits > 1 && mantissa % 10 == 0) {
                mantissa /= 10;
                --num_digits;
                ++dropped;
            }
            *s++ = '0';
            *s++ = '.';
            for (int i = 0; i < -e - 1; ++i) {
                *s++ = '0';
            }
            dec = 255;
            e = 0;
        } else if (e > 0 && e < max_exp_zeros) {
            // The point moves behind digit e. If there are too few digits, zeros fill the integer
            // part: 1e12 with 9 digits gets 4 more, 13 in all.
            dec += e;
            e = 0;
            const int total = num_digits + trailing_zeros;
            if (dec + 1 > total) {
                trailing_zeros += dec + 1 - total;
            }
        }
    }
    bool point_written = dec == 255;
    // 3. The digits, with the point after digit dec.
    char digits[12];
    // Filling from the right gives a short mantissa leading zeros: 5 in three digits is "005",
    // which fixed text shows as "0.05".
    for (int i = num_digits - 1; i >= 0; --i) {
        digits[i] = (char)('0' + mantissa % 10);
        mantissa /= 10;
    }
    const int total_digits = num_digits + trailing_zeros;
    for (int i = 0; i < total_digits; ++i) {
        if (dec != 255 && i == dec + 1) {
            *s++ = '.';
            point_written = true;
        }
        *s++ = i < num_digits ? digits[i] : '0';
    }
    // 5. The general form drops trailing zeros of a fraction.
    if (mode == ZV_FMT_FLOAT_GENERAL && point_written) {
        while (s > buf && s[-1] == '0') {
            --s;
        }
        if (s > buf && s[-1] == '.') {
            --s;
        }
    }
    // 6. The exponent.
    if (mode != ZV_FMT_FLOAT_FIXED && (e != 0 || mode == ZV_FMT_FLOAT_EXP)) {
        *s++ = lower ? 'e' : 'E';
        *s++ = e < 0 ? '-' : '+';
        int ae = e < 0 ? -e : e;
        if (ae > 99) {
            *s++ = (char)('0' + ae / 100);
            ae %= 100;
        }
        *s++ = (char)('0' + ae / 10);
        *s++ = (char)('0' + ae % 10);
    }
    *s = '\0';
    return (int)(s - buf);
}

// Tries digit strings of growing length, reads each back with zv_parse_float_internal, and stops
// at the first that gives the same stored float. If none does within the requested digits, the
// closest one tried is kept.
int zv_format_float(zv_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    zv_assert(buf_size > 18);
    char *s = buf;
    // Negative zero keeps its minus sign; the sign bit of a NaN is ignored.
    if (std::signbit(f) && !std::isnan(f)) {
        *s++ = '-';
        f = -f;
    } else if (sign != 0) {
        *s++ = sign;
    }
    const int size = (int)buf_size - (int)(s - buf);
    const bool lower = fmt >= 'a';
    if (std::isinf(f) || std::isnan(f)) {
        const char *text = std::isinf(f) ? (lower ? "inf" : "INF") : (lower ? "nan" : "NAN");
        // Four bytes include the terminator, which the returned length leaves out.
        memcpy(s, text, 4);
        return (int)(s - buf) + 3;
    }
    const char lc = (char)(fmt | 0x20);
    unsigned mode = lc == 'f' ? ZV_FMT_FLOAT_FIXED : lc == 'g' ? ZV_FMT_FLOAT_GENERAL : ZV_FMT_FLOAT_EXP;
    int max_exp_zeros;
    if (prec < 0) {
        prec = 6;
        max_exp_zeros = size - 3 < 6 ? size - 3 : 6;
    } else if (prec == 99) {
        prec = 9;
        max_exp_zeros = 16;
    } else {
        max_exp_zeros = size - 3 < prec ? size - 3 : prec;
    }

    // Decimal exponent: e = floor(log10 f).
    int e = 0;
    if (f != 0) {
        uint32_t b;
        memcpy(&b, &f, sizeof(b));
        // Truncation towards zero starts the estimate on the near side of the answer, so each loop
        // moves one way. For 1000 it is (int)(9 * 0.30103) = 2, then 3; for 0.005 it is -2, then
        // -3.
        e = (int)(((int)((b >> 23) & 0xFF) - 127) * 0.30103f);
        if (f >= 1) {
            while (f >= zv_decimal_exp(e + 1, 1.0f)) {
                ++e;
            }
        } else {
            while (f < zv_decimal_exp(e, 1.0f)) {
                --e;
            }
        }
    }

    // Digits to produce, the point position and any "0.00" prefix.
    int t;
    int dec = 0;
    int z = 0;
    bool zero_prefix = false;
    if (mode == ZV_FMT_FLOAT_EXP) {
        t = prec + 1;
    } else if (mode == ZV_FMT_FLOAT_GENERAL) {
        t = prec == 0 ? 1 : prec;
    } else {
        // Fixed text that would not fit the buffer falls back to the general form, where a large e
        // becomes an exponent.
        if (e > 0 && size < prec + e + 2) {
            mode = ZV_FMT_FLOAT_GENERAL;
            t = prec + 1;
        } else {
            const int p = prec;
            if (e >= 0) {
                t = e + 1 + p;
                dec = e;
            } else if (p <= 2 || e >= -2) {
                t = p + 1;
                dec = 0;
            } else {
                // Small values get their leading zeros as a prefix, leaving the digits for the
                // value. For 0.00012 with p = 6, z is 2 and t is 4: "0.00" followed by "0120".
                z = (-e < p ? -e : p) - 2;
                t = p - z;
                zero_prefix = true;
                dec = 255;
            }
        }
    }
    int trailing = 0;
    // Nine digits is the most the 32-bit mantissa and its cap can carry; places beyond that are
    // written as zeros.
    if (t > 9) {
        trailing = t - 9;
        t = 9;
    }
    // The reserve covers the point, the terminator and either a carried digit or the exponent.
    const int digit_cap = mode == ZV_FMT_FLOAT_FIXED ? size - 3 : size - 7;
    if (t + trailing > digit_cap) {
        trailing = digit_cap - t;
        if (trailing < 0) {
            t += trailing;
            trailing = 0;
        }
    }
    if (t < 1) {
        t = 1;
    }
    const unsigned fmt_flags = mode | (lower ? ZV_FMT_FLOAT_LOWER : 0u);

    char *digits_start = s;
    if (zero_prefix) {
        *digits_start++ = '0';
        *digits_start++ = '.';
        for (int i = 0; i < z; ++i) {
            *digits_start++ = '0';
        }
    }
    const uint32_t want = stored_bits(f);
    // Candidates with fewer than t digits are padded with zeros to t digits.
    auto layout = [&](zv_large_float_uint_t m, int n) {
        // dec and e are passed by value, so a carry in one candidate does not affect the next.
        return zv_format_mantissa(m, pow10_u32(n), buf, digits_start, n, max_exp_zeros, trailing + (t - n), dec, e,
                                  fmt_flags);
    };
    auto read_back = [&]() {
        zv_float_t r = 0;
        // Reading starts behind the sign because f is already its magnitude. The layout ends in a
        // terminator, which strlen needs.
        zv_parse_float_internal(s, strlen(s), &r);
        return r;
    };

    int len = 0;
    // Six digits often suffice: 0.1 at precision 99 matches as "0.1" at once and never shows the
    // noise of a ninth digit.
    for (int n = t < 6 ? t : 6;; ++n) {
        // a. Scale to n digits.
        int k;
        if (mode == ZV_FMT_FLOAT_FIXED && zero_prefix) {
            k = n + z;
        } else if (mode == ZV_FMT_FLOAT_FIXED && e < 0) {
            k = n - 1;
        } else {
            // k is the power of ten that makes f an n-digit integer: 123.456 with n = 6 and e = 2
            // gives k = 3 and 123456.
            k = n - e - 1;
        }
        int scale = k;
        zv_large_float_uint_t mult = 1;
        // A float cannot hold every integer above 2^24, so long mantissas are scaled to fewer
        // digits and filled with zeros. 1.2345678 with n = 8 gives 123457 * 100; the search below
        // refines the low digits.
        if (!(n <= 6 || k < 2)) {
            if (n == 7 || k == 2) {
                scale = k - 1;
                mult = 10;
            } else {
                scale = k - 2;
                mult = 100;
            }
        }
        zv_large_float_uint_t mantissa = (zv_large_float_uint_t)(zv_decimal_exp(scale, f) + 0.5f) * mult;
        // b. Lay out and read back.
        len = layout(mantissa, n);
        zv_float_t r = read_back();
        if (stored_bits(r) == want) {
            return len;
        }
        // c. Refine towards the value.
        zv_large_float_uint_t best = mantissa;
        zv_float_t best_diff = std::fabs(r - f);
        // The first step is 8, 64 or 512 for 7, 8 or 9 digits and halves down to 1, enough to
        // cover the zeros filled in above.
        zv_large_float_uint_t step = n <= 6 ? 1 : (zv_large_float_uint_t)1 << (3 * n - 18);
        for (int tries = 0; tries < 12; ++tries) {
            if (r < f) {
                mantissa += step;
            } else if (mantissa >= step) {
                // The guard above keeps the unsigned mantissa from wrapping below zero.
                mantissa -= step;
            } else {
                break;
            }
            len = layout(mantissa, n);
            r = read_back();
            if (stored_bits(r) == want) {
                return len;
            }
            const zv_float_t diff = std::fabs(r - f);
            // On a tie a mantissa ending in 0 wins, since the general form can strip that zero.
            if (diff < best_diff || (diff == best_diff && mantissa % 10 == 0 && best % 10 != 0)) {
                best = mantissa;
                best_diff = diff;
            }
            if (step == 1) {
                break;
            }
            step /= 2;
        }
        // d. One more digit, or finish with the best candidate.
        if (n >= t) {
            // The buffer holds the last candidate tried, not necessarily the best. 3.14159 at
            // "%.2f" tries 314, then 315; 314 is closer and must be laid out again.
            if (best != mantissa) {
                len = layout(best, n);
            }
            return len;
        }
    }
}
