// Multi-precision integer arithmetic on 16-bit digits.
//
// The mpn_* helpers work on bare digit arrays (least significant first) and
// return the normalised length of their result; the mpz_* operations manage
// signs and storage. An mpz_*_inpl operation whose destination shares
// storage with an operand computes into fresh or already large enough storage
// before it touches the destination; a separate destination receives the
// result directly. Either way a raise in the middle (a pending interrupt
// during a long multiplication) leaves the operands intact.
#include "py/mpz.h"

#include <cmath>

#include "py/runtime.h"

namespace {

constexpr size_t kDigBits = MPZ_DIG_SIZE;
constexpr mpz_dbl_dig_t kDigBase = (mpz_dbl_dig_t)1 << kDigBits;
// Multiplications whose right operand has more digits than this give
// background work (and pending interrupts) a turn after every row.
constexpr size_t kYieldRowsFrom = 64;

size_t mpn_norm(const mpz_dig_t *d, size_t len) {
    while (len > 0 && d[len - 1] == 0) {
        --len;
    }
    return len;
}

int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Digits grouped into wider limbs, low digit first: 32-bit limbs of two digits
// and 64-bit limbs of four. The loops below step a wide limb at a time and
// finish the last digits one by one. A 32-bit core gets word arithmetic with
// carries (add/adc), a 64-bit one far fewer iterations; the products of a
// 64-bit limb and a 32-bit one use a 128-bit type where the compiler has one.
static_assert(MPZ_DIG_SIZE == 16, "two digits make a 32-bit limb, four a 64-bit one");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Little-endian: a limb is the digits' own bytes (one unaligned load or store).
template <typename T>
inline T load_digits(const mpz_dig_t *d) {
    T v;
    memcpy(&v, d, sizeof(T));
    return v;
}
template <typename T>
inline void store_digits(mpz_dig_t *d, T v) {
    memcpy(d, &v, sizeof(T));
}
#else
template <typename T>
inline T load_digits(const mpz_dig_t *d) {
    T v = 0;
    for (size_t k = 0; k < sizeof(T) / sizeof(mpz_dig_t); ++k) {
        v |= (T)d[k] << (MPZ_DIG_SIZE * k);
    }
    return v;
}
template <typename T>
inline void store_digits(mpz_dig_t *d, T v) {
    for (size_t k = 0; k < sizeof(T) / sizeof(mpz_dig_t); ++k) {
        d[k] = (mpz_dig_t)(v >> (MPZ_DIG_SIZE * k));
    }
}
#endif
inline uint32_t load_limb(const mpz_dig_t *d) { return load_digits<uint32_t>(d); }
inline void store_limb(mpz_dig_t *d, uint32_t v) { store_digits<uint32_t>(d, v); }
inline uint64_t load_limb64(const mpz_dig_t *d) { return load_digits<uint64_t>(d); }
inline void store_limb64(mpz_dig_t *d, uint64_t v) { store_digits<uint64_t>(d, v); }
#if defined(__SIZEOF_INT128__)
#define MPN_HAVE_WIDE_MUL 1
typedef unsigned __int128 mpn_wide_t;
#endif

// out = a + b, alen >= blen; out has room for alen + 1 digits and may alias a or b.
size_t mpn_add(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    uint64_t carry = 0;
    size_t i = 0;
    for (; i + 4 <= blen; i += 4) {
#if MPN_HAVE_WIDE_MUL
        // The wide sum compiles to add-with-carry.
        const mpn_wide_t s = (mpn_wide_t)load_limb64(a + i) + load_limb64(b + i) + carry;
        carry = (uint64_t)(s >> 64);
        store_limb64(out + i, (uint64_t)s);
#else
        const uint64_t x = load_limb64(a + i);
        uint64_t s = x + load_limb64(b + i);
        const uint64_t c = s < x;
        s += carry;
        carry = c | (s < carry);
        store_limb64(out + i, s);
#endif
    }
    for (; i < blen; ++i) {
        carry += (uint64_t)a[i] + b[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= kDigBits;
    }
    // The rest of a plus the carry; once the carry is gone the digits are a's.
    for (; i < alen && carry != 0; ++i) {
        carry += a[i];
        out[i] = (mpz_dig_t)carry;
        carry >>= kDigBits;
    }
    if (i < alen) {
        if (out != a) {
            memcpy(out + i, a + i, (alen - i) * sizeof(mpz_dig_t));
        }
        return alen;
    }
    if (carry != 0) {
        out[i++] = (mpz_dig_t)carry;
    }
    return i;
}

// out = a - b with |a| >= |b|; out has room for alen digits and may alias a or b.
size_t mpn_sub(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    uint64_t borrow = 0;  // 0 or 1
    size_t i = 0;
    for (; i + 4 <= blen; i += 4) {
#if MPN_HAVE_WIDE_MUL
        // The wide difference compiles to subtract-with-borrow.
        const mpn_wide_t d = (mpn_wide_t)load_limb64(a + i) - load_limb64(b + i) - borrow;
        borrow = (uint64_t)(d >> 64) & 1;
        store_limb64(out + i, (uint64_t)d);
#else
        const uint64_t x = load_limb64(a + i), y = load_limb64(b + i);
        const uint64_t d = x - y;
        const uint64_t c = x < y;
        store_limb64(out + i, d - borrow);
        borrow = c | (d < borrow);
#endif
    }
    for (; i < blen; ++i) {
        const int32_t t = (int32_t)a[i] - (int32_t)b[i] - (int32_t)borrow;
        out[i] = (mpz_dig_t)t;
        borrow = t < 0;
    }
    for (; i < alen && borrow != 0; ++i) {
        borrow = a[i] == 0;
        out[i] = (mpz_dig_t)(a[i] - 1);
    }
    if (i < alen && out != a) {
        memcpy(out + i, a + i, (alen - i) * sizeof(mpz_dig_t));
    }
    return mpn_norm(out, alen);
}

// out[0 .. alen - 1] (+)= a * m + carry for one 32-bit m and carry; returns
// the carry out of the top digit (below 2^32). With accumulate the product
// is added to out, otherwise out is just written. out may equal a when not
// accumulating.
template <bool accumulate>
inline uint64_t mpn_mul_limb(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, uint32_t m, uint64_t carry = 0) {
    size_t i = 0;
#if MPN_HAVE_WIDE_MUL
    // (2^64-1)(2^32-1) + (2^64-1) + (2^32-1) = 2^96 - 1: no overflow.
    for (; i + 4 <= alen; i += 4) {
        mpn_wide_t t = (mpn_wide_t)load_limb64(a + i) * m + carry;
        if (accumulate) {
            t += load_limb64(out + i);
        }
        store_limb64(out + i, (uint64_t)t);
        carry = (uint64_t)(t >> 64);
    }
#endif
    // (2^32-1)^2 + 2 (2^32-1) = 2^64 - 1: no overflow.
    for (; i + 2 <= alen; i += 2) {
        uint64_t t = (uint64_t)load_limb(a + i) * m + carry;
        if (accumulate) {
            t += load_limb(out + i);
        }
        store_limb(out + i, (uint32_t)t);
        carry = t >> 32;
    }
    if (i < alen) {
        uint64_t t = (uint64_t)a[i] * m + carry;
        if (accumulate) {
            t += out[i];
        }
        out[i] = (mpz_dig_t)t;
        carry = t >> kDigBits;
    }
    return carry;
}

// Writes the final carry (up to ndig digits) of a row that ends at digit end
// of an n-digit product; digits at or past n can only receive zero.
inline void mpn_put_carry(mpz_dig_t *out, size_t end, size_t n, uint64_t carry, unsigned ndig = 2) {
    for (unsigned k = 0; k < ndig && end + k < n; ++k) {
        out[end + k] = (mpz_dig_t)(carry >> (kDigBits * k));
    }
}

#if MPN_HAVE_WIDE_MUL
// out[0 .. alen - 1] += a * m for a 64-bit m; returns the carry out of the top
// digit (below 2^64, as the row's value is below B^alen (m + 1)).
inline uint64_t mpn_addmul_limb64(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, uint64_t m) {
    uint64_t carry = 0;
    size_t i = 0;
    // (2^64-1)^2 + 2 (2^64-1) = 2^128 - 1: no overflow.
    for (; i + 4 <= alen; i += 4) {
        const mpn_wide_t t = (mpn_wide_t)load_limb64(a + i) * m + load_limb64(out + i) + carry;
        store_limb64(out + i, (uint64_t)t);
        carry = (uint64_t)(t >> 64);
    }
    mpn_wide_t c = carry;
    for (; i < alen; ++i) {
        c += (mpn_wide_t)a[i] * m + out[i];
        out[i] = (mpz_dig_t)c;
        c >>= kDigBits;
    }
    return (uint64_t)c;
}
#endif

// out = a * b; out holds alen + blen digits and aliases neither operand.
size_t mpn_mul(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen < blen) {
        // The longer operand runs in the inner loop: a long number times a
        // short one is then a few long rows, not many short ones.
        const mpz_dig_t *t = a;
        a = b;
        b = t;
        const size_t tlen = alen;
        alen = blen;
        blen = tlen;
    }
    const size_t n = alen + blen;
    if (blen <= 2) {
        // One row: written straight, no clearing or re-reading.
        const uint32_t m = blen == 2 ? load_limb(b) : b[0];
        mpn_put_carry(out, alen, n, mpn_mul_limb<false>(out, a, alen, m));
        return mpn_norm(out, n);
    }
    memset(out, 0, n * sizeof(mpz_dig_t));
    const bool yield = blen > kYieldRowsFrom || alen > kYieldRowsFrom * 4;
#if MPN_HAVE_WIDE_MUL
    // Schoolbook in rows of one 64-bit limb of b. Row j adds a * b[j .. j + 3]
    // into out[j ..]; the digits above out[j + alen - 1] are still zero when
    // it starts, so its carry is stored, not added.
    for (size_t j = 0; j < blen; j += 4) {
        uint64_t bj = 0;
        for (size_t k = 0; k < 4 && j + k < blen; ++k) {
            bj |= (uint64_t)b[j + k] << (kDigBits * k);
        }
        if (bj != 0) {
            mpn_put_carry(out, j + alen, n, mpn_addmul_limb64(out + j, a, alen, bj), 4);
        }
        if (yield) {
            zv_pending_check();
        }
    }
#else
    // Schoolbook in rows of one 32-bit limb of b: half the rows of digit by
    // digit. Row j adds a * b[j .. j + 1] into out[j ..]; its top two digits
    // are still zero when it starts.
    for (size_t j = 0; j < blen; j += 2) {
        const uint32_t bj = j + 1 < blen ? load_limb(b + j) : b[j];
        if (bj != 0) {
            mpn_put_carry(out, j + alen, n, mpn_mul_limb<true>(out + j, a, alen, bj));
        }
        if (yield) {
            zv_pending_check();
        }
    }
#endif
    return mpn_norm(out, n);
}

// out = a << n; out holds alen + n / 16 + 1 digits and may alias a.
size_t mpn_shl(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n) {
    if (alen == 0) {
        return 0;
    }
    const size_t ds = n / kDigBits;
    const unsigned bs = (unsigned)(n % kDigBits);
    size_t rlen;
    if (bs == 0) {
        memmove(out + ds, a, alen * sizeof(mpz_dig_t));
        rlen = alen + ds;
    } else if (out + ds < a || out >= a + alen) {
        // Destination strictly below the source or apart from it: bottom
        // up (o[i] never lands on a digit still to be read), a loop the
        // compiler can widen.
        mpz_dig_t *o = out + ds;
        uint64_t prev = 0;  // the last limb read
        size_t i = 0;
        for (; i + 4 <= alen; i += 4) {
            const uint64_t x = load_limb64(a + i);
            store_limb64(o + i, x << bs | prev >> (64 - bs));
            prev = x;
        }
        uint32_t prev_dig = (uint32_t)(prev >> 48);
        for (; i < alen; ++i) {
            o[i] = (mpz_dig_t)((uint32_t)a[i] << bs | prev_dig >> (kDigBits - bs));
            prev_dig = a[i];
        }
        o[alen] = (mpz_dig_t)(prev_dig >> (kDigBits - bs));
        rlen = alen + ds + 1;
    } else {
        // Top down, so an aliased source is read before it is overwritten.
        out[alen + ds] = (mpz_dig_t)(a[alen - 1] >> (kDigBits - bs));
        for (size_t i = alen - 1; i > 0; --i) {
            out[i + ds] = (mpz_dig_t)((a[i] << bs) | (a[i - 1] >> (kDigBits - bs)));
        }
        out[ds] = (mpz_dig_t)(a[0] << bs);
        rlen = alen + ds + 1;
    }
    memset(out, 0, ds * sizeof(mpz_dig_t));
    return mpn_norm(out, rlen);
}

// out = a >> n (magnitude); out holds alen digits and may alias a.
size_t mpn_shr(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, size_t n) {
    const size_t ds = n / kDigBits;
    const unsigned bs = (unsigned)(n % kDigBits);
    if (ds >= alen) {
        return 0;
    }
    const size_t rlen = alen - ds;
    if (bs == 0) {
        memmove(out, a + ds, rlen * sizeof(mpz_dig_t));
    } else {
        // Bottom up: each digit is read before (or where) it is written.
        const mpz_dig_t *s = a + ds;
        size_t i = 0;
        for (; i + 5 <= rlen; i += 4) {
            store_limb64(out + i, load_limb64(s + i) >> bs | (uint64_t)s[i + 4] << (64 - bs));
        }
        for (; i + 1 < rlen; ++i) {
            out[i] = (mpz_dig_t)((s[i] >> bs) | (s[i + 1] << (kDigBits - bs)));
        }
        out[rlen - 1] = (mpz_dig_t)(a[alen - 1] >> bs);
    }
    return mpn_norm(out, rlen);
}

// Whether any of the lowest n bits of a is set.
bool mpn_low_bits_set(const mpz_dig_t *a, size_t alen, size_t n) {
    const size_t ds = n / kDigBits;
    const unsigned bs = (unsigned)(n % kDigBits);
    for (size_t i = 0; i < ds && i < alen; ++i) {
        if (a[i] != 0) {
            return true;
        }
    }
    return ds < alen && bs != 0 && (a[ds] & ((1u << bs) - 1)) != 0;
}

enum class BitOp { And, Or, Xor };

// Bitwise operation on infinite two's-complement values. out holds
// max(alen, blen) + 1 digits and may alias a or b.
size_t mpn_bitop(mpz_dig_t *out, const mpz_dig_t *a, size_t alen, bool aneg, const mpz_dig_t *b, size_t blen,
                 bool bneg, BitOp op, bool *rneg) {
    bool neg;
    switch (op) {
        case BitOp::And: neg = aneg && bneg; break;
        case BitOp::Or: neg = aneg || bneg; break;
        default: neg = aneg != bneg; break;
    }
    const size_t n = alen > blen ? alen : blen;
    mpz_dbl_dig_t ca = aneg, cb = bneg, cr = neg;
    for (size_t i = 0; i < n; ++i) {
        mpz_dbl_dig_t da = i < alen ? a[i] : 0;
        mpz_dbl_dig_t db = i < blen ? b[i] : 0;
        if (aneg) {
            da = (~da & MPZ_DIG_MASK) + ca;
            ca = da >> kDigBits;
            da &= MPZ_DIG_MASK;
        }
        if (bneg) {
            db = (~db & MPZ_DIG_MASK) + cb;
            cb = db >> kDigBits;
            db &= MPZ_DIG_MASK;
        }
        mpz_dbl_dig_t r;
        switch (op) {
            case BitOp::And: r = da & db; break;
            case BitOp::Or: r = da | db; break;
            default: r = da ^ db; break;
        }
        if (neg) {
            r = (~r & MPZ_DIG_MASK) + cr;
            cr = r >> kDigBits;
            r &= MPZ_DIG_MASK;
        }
        out[i] = (mpz_dig_t)r;
    }
    size_t len = n;
    if (neg && cr != 0) {
        out[len++] = 1;
    }
    *rneg = neg;
    return mpn_norm(out, len);
}

// Divides u (ulen digits) by the single digit d; quotient into q (may alias u),
// returns the remainder.
mpz_dig_t mpn_divmod_digit(mpz_dig_t *q, const mpz_dig_t *u, size_t ulen, mpz_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = ulen; i-- > 0;) {
        rem = (rem << kDigBits) | u[i];
        q[i] = (mpz_dig_t)(rem / d);
        rem %= d;
    }
    return (mpz_dig_t)rem;
}

// Divides t (tlen digits) in place by the constant D and returns the
// remainder. Acc is the accumulator type: 32 bits steps one digit at a time
// (D below 2^16), 64 bits two digits at a time (D below 2^32). A constant
// divisor compiles to a multiplication.
template <typename Acc, uint32_t D>
uint32_t mpn_divmod_const(mpz_dig_t *t, size_t tlen) {
    constexpr unsigned step = sizeof(Acc) == 8 ? 2 : 1;
    static_assert(step == 1 ? D <= MPZ_DIG_MASK : D <= 0xFFFFFFFFu, "quotients fit a step");
    Acc rem = 0;
    size_t i = tlen;
    if constexpr (step == 2) {
        if ((i & 1) != 0) {
            // The odd top digit on its own (below 2^16; D may be larger).
            --i;
            rem = t[i] % D;
            t[i] = (mpz_dig_t)(t[i] / D);
        }
    }
    while (i >= step) {
        i -= step;
        if constexpr (step == 2) {
            const Acc acc = rem << 32 | load_limb(t + i);
            const Acc q = acc / D;
            rem = acc - q * D;
            store_limb(t + i, (uint32_t)q);
        } else {
            const Acc acc = rem << kDigBits | t[i];
            const Acc q = acc / D;
            rem = acc - q * D;
            t[i] = (mpz_dig_t)q;
        }
    }
    return (uint32_t)rem;
}

// The remainder of u (ulen digits) divided by the single digit d.
mpz_dig_t mpn_mod_digit(const mpz_dig_t *u, size_t ulen, mpz_dig_t d) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = ulen; i-- > 0;) {
        rem = ((rem << kDigBits) | u[i]) % d;
    }
    return (mpz_dig_t)rem;
}

// Signs (-1, 0, 1) of D and D + v for D = u - q v, q < 2^31, in one pass
// from the bottom: the digits of D come from a multiply-subtract chain, and
// those of D + v from a second chain fed by D's digits. Each chain's value is
// its digits plus (borrow or carry out) times B^n with n digits processed;
// both values lie within (-B^n, B^n), so the out bits give the signs. With
// out, D's low out_len digits are stored there too.
struct SubMulSigns {
    int d, plus_v;
};

template <typename L, typename W>
struct SubMulChains {
    static constexpr unsigned kBits = 8 * sizeof(L);
    uint64_t carry = 0;  // of q v, in units of the current position
    L b0 = 0, c2 = 0;
    L nz0 = 0, nz2 = 0;
    L step(L ul, L vl, uint32_t q) {
        const W p = (W)q * vl + carry;
        carry = (uint64_t)(p >> kBits);
        const W d0 = (W)ul - (L)p - b0;
        b0 = (L)(d0 >> kBits) & 1;
        const L d = (L)d0;
        const W d2 = (W)d + vl + c2;
        c2 = (L)(d2 >> kBits);
        nz0 |= d;
        nz2 |= (L)d2;
        return d;
    }
    template <typename O>
    void carry_into(const O &o) {
        // Move to a narrower chain: the out bits keep their meaning.
        carry = o.carry;
        b0 = (L)o.b0;
        c2 = (L)o.c2;
        nz0 = o.nz0 != 0;
        nz2 = o.nz2 != 0;
    }
};

SubMulSigns mpn_sub_mul_signs(const mpz_dig_t *u, size_t ulen, const mpz_dig_t *v, size_t vlen, uint32_t q,
                              mpz_dig_t *out, size_t out_len) {
    const size_t n = (ulen > vlen + 2 ? ulen : vlen + 2);
    const size_t both = ulen < vlen ? ulen : vlen;
    size_t i = 0;
    SubMulChains<mpz_dig_t, uint64_t> tail;
#if MPN_HAVE_WIDE_MUL
    SubMulChains<uint64_t, mpn_wide_t> wide;
    for (; i + 4 <= both; i += 4) {
        const uint64_t d = wide.step(load_limb64(u + i), load_limb64(v + i), q);
        if (out != nullptr && i + 4 <= out_len) {
            store_limb64(out + i, d);
        }
    }
    tail.carry_into(wide);
#else
    SubMulChains<uint32_t, uint64_t> wide;
    for (; i + 2 <= both; i += 2) {
        const uint32_t d = wide.step(load_limb(u + i), load_limb(v + i), q);
        if (out != nullptr && i + 2 <= out_len) {
            store_limb(out + i, d);
        }
    }
    tail.carry_into(wide);
#endif
    for (; i < n; ++i) {
        const mpz_dig_t d = tail.step(i < ulen ? u[i] : 0, i < vlen ? v[i] : 0, q);
        if (out != nullptr && i < out_len) {
            out[i] = d;
        }
    }
    auto sign = [](unsigned negative, unsigned nonzero) { return negative ? -1 : nonzero ? 1 : 0; };
    return SubMulSigns{sign(tail.b0, tail.nz0), sign(tail.b0 == 1 && tail.c2 == 0, tail.nz2)};
}

// Division of magnitudes with a quotient below 2^31 and vlen >= 3, without
// scratch storage. The estimate e = ut / vt from the top digits (u and v cut
// to their digits from vlen - 3 up) is never below the quotient q, as
// ut >= q vt follows from u >= q v, and at most one above it, as vt >= 2^32
// and e < 2^31; the signs of u - e v and u - (e - 1) v, from one pass, settle
// it. Returns false (nothing done) when the quotient may be larger. r, when
// given, gets the remainder (vlen digits) in a second pass.
bool mpn_divmod_small_quotient(const mpz_dig_t *u, size_t ulen, const mpz_dig_t *v, size_t vlen, uint32_t *quo,
                               bool *rem_nonzero, mpz_dig_t *r, size_t *rlen) {
    if (vlen < 3 || ulen > vlen + 1) {
        return false;
    }
    const uint64_t vt = (uint64_t)v[vlen - 1] << 32 | (uint64_t)v[vlen - 2] << 16 | v[vlen - 3];
    uint64_t ut = (uint64_t)u[vlen - 1] << 32 | (uint64_t)u[vlen - 2] << 16 | u[vlen - 3];
    if (ulen > vlen) {
        ut |= (uint64_t)u[vlen] << 48;
    }
    uint32_t q = (uint32_t)(ut / vt);
    if (ut / vt >= ((uint64_t)1 << 31)) {
        return false;
    }
    const SubMulSigns sg = mpn_sub_mul_signs(u, ulen, v, vlen, q, nullptr, 0);
    int rem_sign = sg.d;
    if (sg.d < 0) {
        // One too many: u - (e - 1) v = D + v.
        zv_assert(q != 0 && sg.plus_v >= 0);
        --q;
        rem_sign = sg.plus_v;
    }
    *quo = q;
    *rem_nonzero = rem_sign > 0;
    if (r != nullptr) {
        // 0 <= u - q v < v: its digits from vlen up are zero.
        mpn_sub_mul_signs(u, ulen, v, vlen, q, r, vlen);
        *rlen = mpn_norm(r, vlen);
    }
    return true;
}

// Long division of magnitudes, |u| > |v|, vlen >= 2. q gets ulen - vlen + 1
// digits (not normalised). un (ulen + 1 digits) ends with the remainder
// shifted left by the returned normalisation shift in its low vlen digits; vn
// holds vlen + 1 digits of scratch. q, un and vn alias nothing.
unsigned mpn_divmod_long(const mpz_dig_t *u, size_t ulen, const mpz_dig_t *v, size_t vlen, mpz_dig_t *q,
                         mpz_dig_t *un, mpz_dig_t *vn) {
    // Normalise so the divisor's top digit has its top bit set.
    unsigned s = 0;
    while ((v[vlen - 1] << s & 0x8000u) == 0) {
        ++s;
    }
    if (s == 0) {
        memcpy(un, u, ulen * sizeof(mpz_dig_t));
        un[ulen] = 0;
        vn = const_cast<mpz_dig_t *>(v);  // only read from here on
    } else {
        mpn_shl(un, u, ulen, s);  // writes un[ulen] too
        mpn_shl(vn, v, vlen, s);  // its top bit moves into vn[vlen - 1]
    }
    const mpz_dbl_dig_t vtop = vn[vlen - 1];
    const mpz_dbl_dig_t vnext = vn[vlen - 2];
    for (size_t j = ulen - vlen + 1; j-- > 0;) {
        const mpz_dbl_dig_t num = ((mpz_dbl_dig_t)un[j + vlen] << kDigBits) | un[j + vlen - 1];
        mpz_dbl_dig_t qhat = num / vtop;
        mpz_dbl_dig_t rhat = num % vtop;
        // The estimate never exceeds one digit; refine it with the next divisor digit.
        if (qhat > MPZ_DIG_MASK) {
            qhat = MPZ_DIG_MASK;
            rhat = num - qhat * vtop;
        }
        while (rhat < kDigBase && qhat * vnext > ((rhat << kDigBits) | un[j + vlen - 2])) {
            --qhat;
            rhat += vtop;
        }
        // Subtract qhat * vn from the window un[j .. j + vlen], a limb at a time.
        mpz_dig_t *w = un + j;
        uint64_t carry = 0;
        int64_t borrow = 0;
        size_t i = 0;
#if MPN_HAVE_WIDE_MUL
        {
            // qhat < 2^16: the product of a 64-bit limb plus carry stays below 2^80.
            uint64_t b64 = 0;  // 0 or 1
            for (; i + 4 <= vlen; i += 4) {
                const mpn_wide_t p = (mpn_wide_t)qhat * load_limb64(vn + i) + carry;
                carry = (uint64_t)(p >> 64);
                const uint64_t x = load_limb64(w + i), y = (uint64_t)p;
                const uint64_t d = x - y;
                const uint64_t c = x < y;
                store_limb64(w + i, d - b64);
                b64 = c | (d < b64);
            }
            borrow = -(int64_t)b64;
        }
#endif
        for (; i + 2 <= vlen; i += 2) {
            const uint64_t p = (uint64_t)qhat * load_limb(vn + i) + carry;
            carry = p >> 32;
            borrow += (int64_t)load_limb(w + i) - (int64_t)(uint32_t)p;
            store_limb(w + i, (uint32_t)borrow);
            borrow >>= 32;
        }
        if (i < vlen) {
            const uint64_t p = (uint64_t)qhat * vn[i] + carry;
            carry = p >> kDigBits;
            borrow += (int64_t)w[i] - (int64_t)(p & MPZ_DIG_MASK);
            w[i] = (mpz_dig_t)borrow;
            borrow >>= kDigBits;
        }
        borrow += (int64_t)w[vlen] - (int64_t)carry;
        w[vlen] = (mpz_dig_t)borrow;
        // While the window went negative, add the divisor back.
        while (borrow < 0) {
            --qhat;
            mpz_dbl_dig_t c = 0;
            for (size_t k = 0; k < vlen; ++k) {
                c += (mpz_dbl_dig_t)w[k] + vn[k];
                w[k] = (mpz_dig_t)c;
                c >>= kDigBits;
            }
            borrow += (int64_t)c;
            w[vlen] = (mpz_dig_t)(w[vlen] + c);
        }
        q[j] = (mpz_dig_t)qhat;
    }
    return s;
}

// Exact power of the base that fits one digit, and its exponent.
void mpn_base_chunk(unsigned base, mpz_dig_t *chunk, unsigned *ndigits) {
    mpz_dbl_dig_t c = base;
    unsigned k = 1;
    while (c * base <= MPZ_DIG_MASK) {
        c *= base;
        ++k;
    }
    *chunk = (mpz_dig_t)c;
    *ndigits = k;
}

}  // namespace

// ---- Storage -------------------------------------------------------------------

// Digit storage holds no object words: the collector need not scan it (and
// digits that happen to look like heap addresses keep nothing alive).
static inline mpz_dig_t *new_digits(size_t n) {
    return static_cast<mpz_dig_t *>(m_malloc_without_collect(n * sizeof(mpz_dig_t)));
}

static void mpz_grow_dig(mpz_t *z, size_t need) {
    if (need < 2) {
        need = 2;
    }
    zv_check(!z->fixed_dig);  // fixed storage is sized by its owner
    if (z->dig == nullptr) {
        z->dig = new_digits(need);
    } else {
        z->dig = m_renew(mpz_dig_t, z->dig, z->alloc, need);
    }
    z->alloc = need;
}

// Storage for at least need digits (at least 2), keeping the value.
static inline void mpz_need_dig(mpz_t *z, size_t need) {
    if (z->dig == nullptr || z->alloc < need || z->alloc < 2) {
        mpz_grow_dig(z, need);
    }
}

// Storage for need digits whose present contents do not matter (the
// destination of a result that aliases no operand): never copies.
static void mpz_need_dig_discard(mpz_t *z, size_t need) {
    if (need < 2) {
        need = 2;
    }
    if (z->dig == nullptr || z->alloc < need) {
        zv_check(!z->fixed_dig);
        if (z->dig != nullptr) {
            m_del(mpz_dig_t, z->dig, z->alloc);
            z->dig = nullptr;
            z->alloc = 0;
        }
        z->dig = new_digits(need);
        z->alloc = need;
    }
}

// Whether dest shares storage with z (is it, or a view of its digits).
static inline bool mpz_shares_dig(const mpz_t *dest, const mpz_t *z) {
    return dest == z || (dest->dig != nullptr && dest->dig == z->dig);
}

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, zv_int_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t alloc, zv_int_t val) {
    if (alloc >= MPZ_NUM_DIG_FOR_INT) {
        mpz_init_fixed_from_word(z, dig, val);
        z->alloc = alloc;
        return;
    }
    z->fixed_dig = 1;
    z->alloc = alloc;
    z->dig = dig;
    z->neg = 0;
    z->len = 0;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z != nullptr && !z->fixed_dig && z->dig != nullptr) {
        m_del(mpz_dig_t, z->dig, z->alloc);
        z->dig = nullptr;
        z->alloc = 0;
    }
}

mpz_t *mpz_clone(const mpz_t *src) {
    mpz_t *z = m_new_obj(mpz_t);
    mpz_init_zero(z);
    mpz_set(z, src);
    return z;
}

void mpz_free(mpz_t *z) {
    if (z != nullptr) {
        mpz_deinit(z);
        m_del_obj(mpz_t, z);
    }
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    dest->neg = src->neg;
    dest->len = src->len;
    if (src->len != 0) {
        memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
}

void mpz_set_from_int(mpz_t *z, zv_int_t val) {
    mpz_set_from_ll(z, val, true);
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    unsigned long long mag;
    if (is_signed && val < 0) {
        mag = 0ull - (unsigned long long)val;
        z->neg = 1;
    } else {
        mag = (unsigned long long)val;
        z->neg = 0;
    }
    size_t n = 0;
    for (unsigned long long t = mag; t != 0; t >>= kDigBits) {
        ++n;
    }
    mpz_need_dig(z, n);
    z->len = n;
    for (size_t i = 0; i < n; ++i) {
        z->dig[i] = (mpz_dig_t)mag;
        mag >>= kDigBits;
    }
    if (n == 0) {
        z->neg = 0;
    }
}

void mpz_set_from_float(mpz_t *z, zv_float_t src) {
    uint32_t b;
    memcpy(&b, &src, sizeof(b));
    const bool neg = (b >> 31) != 0;
    const int e = (int)((b >> 23) & 0xFF) - 127;
    if (e < 0) {
        z->len = 0;
        z->neg = 0;
        return;
    }
    const uint32_t mant = (b & 0x7FFFFFu) | 0x800000u;
    if (e == 0) {
        mpz_set_from_int(z, neg ? -1 : 1);
        return;
    }
    if (e <= 23) {
        mpz_set_from_ll(z, (long long)(mant >> (23 - e)), false);
    } else {
        mpz_set_from_ll(z, (long long)mant, false);
        mpz_shl_inpl(z, z, (size_t)(e - 23));
    }
    z->neg = neg && z->len != 0;
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned base) {
    zv_check(base >= 2 && base <= 36);
    // Digits count at most log2(36) < 6 bits each: size the storage once.
    size_t ndig_text = 0;
    size_t consumed = 0;
    for (; consumed < len; ++consumed) {
        const char c = str[consumed];
        unsigned d;
        if (c == '_') {
            continue;
        } else if (c >= '0' && c <= '9') {
            d = (unsigned)(c - '0');
        } else if (c >= 'a' && c <= 'z') {
            d = (unsigned)(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'Z') {
            d = (unsigned)(c - 'A' + 10);
        } else {
            break;
        }
        if (d >= base) {
            break;
        }
        ++ndig_text;
    }
    unsigned bits_per_char = 1;
    while ((1u << bits_per_char) < base) {
        ++bits_per_char;
    }
    mpz_need_dig(z, ndig_text * bits_per_char / kDigBits + 2);
    z->len = 0;
    // Accumulate as many characters as a 32-bit multiplier holds per pass
    // (nine decimal ones).
    unsigned chunk_chars = 1;
    for (uint64_t p = base; p * base <= 0xFFFFFFFFu; p *= base) {
        ++chunk_chars;
    }
    uint64_t acc = 0, acc_mul = 1;
    unsigned acc_n = 0;
    // A long digit string costs a pass over the digits per chunk: pending
    // interrupts get a turn now and then (z is a fresh destination, so a
    // raise leaves nothing half-changed that anyone sees).
    unsigned flushes = 0;
    auto flush = [&]() {
        if (z->len > kYieldRowsFrom && (++flushes & 63) == 0) {
            zv_pending_check();
        }
        // z = z * acc_mul + acc; the carry (below 2^32) becomes the new top.
        // z stays below the value of all the text, which its storage holds.
        const uint64_t carry = mpn_mul_limb<false>(z->dig, z->dig, z->len, (uint32_t)acc_mul, acc);
        if (carry != 0) {
            z->dig[z->len++] = (mpz_dig_t)carry;
            if ((carry >> kDigBits) != 0) {
                z->dig[z->len++] = (mpz_dig_t)(carry >> kDigBits);
            }
        }
        acc = 0;
        acc_mul = 1;
        acc_n = 0;
    };
    for (size_t i = 0; i < consumed; ++i) {
        const char c = str[i];
        if (c == '_') {
            continue;
        }
        unsigned d = (c <= '9') ? (unsigned)(c - '0') : (c >= 'a') ? (unsigned)(c - 'a' + 10) : (unsigned)(c - 'A' + 10);
        acc = acc * base + d;
        acc_mul *= base;
        if (++acc_n == chunk_chars) {
            flush();
        }
    }
    if (acc_n != 0) {
        flush();
    }
    z->len = mpn_norm(z->dig, z->len);
    z->neg = neg && z->len != 0;
    return consumed;
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const byte *buf) {
    mpz_need_dig(z, (len + 1) / 2);
    size_t n = 0;
    for (size_t i = 0; i < len; i += 2) {
        // Byte k (little-endian numbering) is buf[k] or buf[len - 1 - k].
        auto at = [&](size_t k) -> mpz_dig_t { return big_endian ? buf[len - 1 - k] : buf[k]; };
        mpz_dig_t d = at(i);
        if (i + 1 < len) {
            d = (mpz_dig_t)(d | (at(i + 1) << 8));
        }
        z->dig[n++] = d;
    }
    z->len = mpn_norm(z->dig, n);
    z->neg = 0;
}

int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->neg != rhs->neg) {
        return lhs->neg ? -1 : 1;
    }
    const int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    return lhs->neg ? -c : c;
}

// ---- In-place operations --------------------------------------------------------------

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    if (dest->len != 0) {
        dest->neg = !dest->neg;
    }
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    // ~x = -(x + 1)
    static const mpz_dig_t one = 1;
    const bool neg = z->neg;
    mpz_need_dig(dest, z->len + 1);
    if (z->len == 0) {
        dest->dig[0] = 1;
        dest->len = 1;
    } else if (!neg) {
        dest->len = mpn_add(dest->dig, z->dig, z->len, &one, 1);
    } else {
        dest->len = mpn_sub(dest->dig, z->dig, z->len, &one, 1);
    }
    dest->neg = !neg && dest->len != 0;
}

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    if (lhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    const size_t need = lhs->len + rhs / kDigBits + 1;
    if (dest != lhs) {
        mpz_need_dig(dest, need);
        dest->len = mpn_shl(dest->dig, lhs->dig, lhs->len, rhs);
    } else {
        mpz_need_dig(dest, need);
        dest->len = mpn_shl(dest->dig, dest->dig, dest->len, rhs);
    }
    dest->neg = lhs->neg;
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    const bool neg = lhs->neg;
    const bool round_up = neg && mpn_low_bits_set(lhs->dig, lhs->len, rhs);
    mpz_need_dig(dest, lhs->len + 1);
    dest->len = mpn_shr(dest->dig, lhs->dig, lhs->len, rhs);
    if (round_up) {
        // Floor for negative values: the magnitude grows by one.
        static const mpz_dig_t one = 1;
        if (dest->len == 0) {
            dest->dig[0] = 1;
            dest->len = 1;
        } else {
            dest->len = mpn_add(dest->dig, dest->dig, dest->len, &one, 1);
        }
    }
    dest->neg = neg && dest->len != 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
    }
    // |lhs| >= |rhs| from here on.
    const bool lneg = lhs->neg, rneg = rhs->neg;
    mpz_need_dig(dest, lhs->len + 1);
    if (lneg == rneg) {
        dest->len = mpn_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        dest->len = mpn_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    }
    dest->neg = lneg && dest->len != 0;
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    // lhs - rhs = lhs + (-rhs), with rhs's sign flipped on a view.
    mpz_t neg_rhs = *rhs;
    neg_rhs.fixed_dig = 1;
    if (neg_rhs.len != 0) {
        neg_rhs.neg = !neg_rhs.neg;
    }
    if (dest == rhs) {
        // The view shares dest's digits; mpz_add_inpl only grows dest by
        // reallocation after reading, so copy the sign handling through a clone.
        mpz_t tmp;
        mpz_init_zero(&tmp);
        mpz_set(&tmp, &neg_rhs);
        tmp.neg = neg_rhs.neg;
        mpz_add_inpl(dest, lhs, &tmp);
        mpz_deinit(&tmp);
    } else {
        mpz_add_inpl(dest, lhs, &neg_rhs);
    }
}

static void mpz_bitop_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, BitOp op) {
    const size_t n = (lhs->len > rhs->len ? lhs->len : rhs->len) + 1;
    if (dest == lhs || dest == rhs) {
        // Growing dest may move the digits an operand points at: compute into
        // storage of the right size first.
        mpz_t tmp;
        mpz_init_zero(&tmp);
        mpz_need_dig(&tmp, n);
        bool neg;
        tmp.len = mpn_bitop(tmp.dig, lhs->dig, lhs->len, lhs->neg, rhs->dig, rhs->len, rhs->neg, op, &neg);
        tmp.neg = neg && tmp.len != 0;
        mpz_set(dest, &tmp);
        mpz_deinit(&tmp);
        return;
    }
    mpz_need_dig(dest, n);
    bool neg;
    dest->len = mpn_bitop(dest->dig, lhs->dig, lhs->len, lhs->neg, rhs->dig, rhs->len, rhs->neg, op, &neg);
    dest->neg = neg && dest->len != 0;
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop_inpl(dest, lhs, rhs, BitOp::And); }
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop_inpl(dest, lhs, rhs, BitOp::Or); }
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { mpz_bitop_inpl(dest, lhs, rhs, BitOp::Xor); }

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    const bool neg = lhs->neg != rhs->neg;
    const size_t n = lhs->len + rhs->len;
    if (!mpz_shares_dig(dest, lhs) && !mpz_shares_dig(dest, rhs) && (!dest->fixed_dig || dest->alloc >= n)) {
        // A separate destination takes the product straight into its storage.
        mpz_need_dig_discard(dest, n);
        dest->len = mpn_mul(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
        dest->neg = neg;
        return;
    }
    // The product never aliases an operand: build it in fresh storage and
    // hand that storage to dest.
    mpz_dig_t *out = new_digits(n);
    const size_t len = mpn_mul(out, lhs->dig, lhs->len, rhs->dig, rhs->len);
    if (dest->fixed_dig) {
        zv_check(dest->alloc >= len);
        memcpy(dest->dig, out, len * sizeof(mpz_dig_t));
        m_del(mpz_dig_t, out, n);
    } else {
        if (dest->dig != nullptr) {
            m_del(mpz_dig_t, dest->dig, dest->alloc);
        }
        dest->dig = out;
        dest->alloc = n;
    }
    dest->len = len;
    dest->neg = neg;
}

void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (rhs->len == 0) {
        mpz_set_from_int(dest, 1);
        return;
    }
    if (lhs->len == 0) {
        mpz_set_from_int(dest, 0);
        return;
    }
    // Square-and-multiply from the lowest exponent bit. Each product goes into
    // the spare value, which then swaps with the factor it replaces, so the
    // three buffers are reused instead of one allocation per step.
    mpz_t base, result, spare;
    mpz_init_zero(&base);
    mpz_init_from_int(&result, 1);
    mpz_init_zero(&spare);
    mpz_set(&base, lhs);
    const size_t exp_bits = mpz_bit_length(rhs);
    for (size_t bit = 0; bit < exp_bits; ++bit) {
        if (rhs->dig[bit / kDigBits] >> (bit % kDigBits) & 1) {
            mpz_mul_inpl(&spare, &result, &base);
            const mpz_t t = result;
            result = spare;
            spare = t;
        }
        if (bit + 1 < exp_bits) {
            mpz_mul_inpl(&spare, &base, &base);
            const mpz_t t = base;
            base = spare;
            spare = t;
        }
    }
    mpz_deinit(&base);
    mpz_deinit(&spare);
    if (!dest->fixed_dig) {
        // Hand the result's storage over (the operands are no longer read,
        // so dest may be either of them).
        mpz_deinit(dest);
        *dest = result;
        return;
    }
    mpz_set(dest, &result);
    mpz_deinit(&result);
}

void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    zv_check(rhs->len != 0);
    zv_assert(dest_quo == nullptr || dest_quo != dest_rem);
    const size_t ulen = lhs->len, vlen = rhs->len;
    const size_t qcap = ulen >= vlen ? ulen - vlen + 2 : 2;
    auto unusable = [&](const mpz_t *d, size_t cap) {
        return d != nullptr && (mpz_shares_dig(d, lhs) || mpz_shares_dig(d, rhs) || (d->fixed_dig && d->alloc < cap));
    };
    if (unusable(dest_quo, qcap) || unusable(dest_rem, vlen)) {
        // A destination that is an operand (or fixed storage sized for the
        // result only): divide into temporaries first.
        mpz_t quo, rem;
        mpz_init_zero(&quo);
        mpz_init_zero(&rem);
        mpz_divmod_inpl(&quo, &rem, lhs, rhs);
        if (dest_quo != nullptr) {
            mpz_set(dest_quo, &quo);
        }
        if (dest_rem != nullptr) {
            mpz_set(dest_rem, &rem);
        }
        mpz_deinit(&quo);
        mpz_deinit(&rem);
        return;
    }
    // From here no destination overlaps an operand: results go straight into
    // their storage (quotient room for one extra digit, for the floor step).
    const bool lneg = lhs->neg, rneg = rhs->neg;
    if (dest_quo != nullptr) {
        mpz_need_dig_discard(dest_quo, qcap);
    }
    if (dest_rem != nullptr) {
        mpz_need_dig_discard(dest_rem, vlen);
    }
    mpz_dig_t *q = dest_quo != nullptr ? dest_quo->dig : nullptr;
    mpz_dig_t *r = dest_rem != nullptr ? dest_rem->dig : nullptr;
    size_t qlen = 0, rlen = 0;
    bool rem_nonzero;
    const int c = mpn_cmp(lhs->dig, ulen, rhs->dig, vlen);
    if (c < 0) {
        rlen = ulen;
        if (r != nullptr) {
            memcpy(r, lhs->dig, ulen * sizeof(mpz_dig_t));
        }
        rem_nonzero = ulen != 0;
    } else if (c == 0) {
        if (q != nullptr) {
            q[0] = 1;
            qlen = 1;
        }
        rem_nonzero = false;
    } else if (vlen == 1) {
        mpz_dig_t d;
        if (q != nullptr) {
            d = mpn_divmod_digit(q, lhs->dig, ulen, rhs->dig[0]);
            qlen = mpn_norm(q, ulen);
        } else {
            d = mpn_mod_digit(lhs->dig, ulen, rhs->dig[0]);
        }
        if (r != nullptr) {
            r[0] = d;
            rlen = d != 0;
        }
        rem_nonzero = d != 0;
    } else if (uint32_t qs; mpn_divmod_small_quotient(lhs->dig, ulen, rhs->dig, vlen, &qs, &rem_nonzero, r, &rlen)) {
        // A quotient of one or two digits (such as one digit of a number
        // being converted, or a ratio of nearly equal values).
        if (q != nullptr) {
            store_limb(q, qs);
            qlen = mpn_norm(q, 2);
        }
    } else {
        // Scratch: the shifted dividend (ulen + 1), the shifted divisor
        // (vlen + 1) and, for a quotient nobody wants, its digits.
        const size_t qdig = ulen - vlen + 1;
        const size_t work_len = ulen + 1 + vlen + 1 + (q == nullptr ? qdig : 0);
        mpz_dig_t small_work[48];
        mpz_dig_t *work = work_len <= 48 ? small_work : new_digits(work_len);
        mpz_dig_t *un = work, *vn = work + ulen + 1;
        mpz_dig_t *qd = q != nullptr ? q : vn + vlen + 1;
        const unsigned s = mpn_divmod_long(lhs->dig, ulen, rhs->dig, vlen, qd, un, vn);
        qlen = q != nullptr ? mpn_norm(q, qdig) : 0;
        rem_nonzero = mpn_norm(un, vlen) != 0;
        if (r != nullptr) {
            rlen = mpn_shr(r, un, vlen, s);
        }
        if (work != small_work) {
            m_del(mpz_dig_t, work, work_len);
        }
    }
    // Truncated magnitudes so far: quotient |l| / |r|, remainder |l| % |r|.
    bool qneg = false;
    if (lneg != rneg) {
        if (rem_nonzero) {
            // Floor: quotient one further from zero, remainder |r| - rem.
            if (q != nullptr) {
                static const mpz_dig_t one = 1;
                if (qlen == 0) {
                    q[0] = 1;
                    qlen = 1;
                } else {
                    qlen = mpn_add(q, q, qlen, &one, 1);
                }
            }
            if (r != nullptr) {
                rlen = mpn_sub(r, rhs->dig, vlen, r, rlen);
            }
        }
        qneg = qlen != 0;
    }
    if (dest_quo != nullptr) {
        dest_quo->len = qlen;
        dest_quo->neg = qneg;
    }
    if (dest_rem != nullptr) {
        dest_rem->len = rlen;
        dest_rem->neg = rneg && rlen != 0;
    }
}

// ---- Conversions ------------------------------------------------------------------

mpz_dig_t mpz_mod_digit(const mpz_t *z, mpz_dig_t d) {
    zv_check(d != 0);
    if ((d & (d - 1)) == 0) {
        return z->len == 0 ? 0 : (mpz_dig_t)(z->dig[0] & (d - 1));  // a power of two: the low bits
    }
    return mpn_mod_digit(z->dig, z->len, d);
}

zv_int_t mpz_hash(const mpz_t *z) {
    zv_uint_t v = 0;
    for (size_t i = z->len < 2 ? z->len : 2; i-- > 0;) {
        v = (v << kDigBits) | z->dig[i];
    }
    if (z->neg) {
        v = 0u - v;
    }
    return (zv_int_t)v;
}

bool mpz_as_int_checked(const mpz_t *z, zv_int_t *value) {
    if (z->len > 2) {
        return false;
    }
    zv_uint_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = (v << kDigBits) | z->dig[i];
    }
    if (v >= 0x80000000u) {
        return false;
    }
    *value = z->neg ? -(zv_int_t)v : (zv_int_t)v;
    return true;
}

zv_uint_t mpz_as_uint_truncated(const mpz_t *z) {
    zv_uint_t v = 0;
    for (size_t i = z->len < 2 ? z->len : 2; i-- > 0;) {
        v = (v << kDigBits) | z->dig[i];
    }
    return z->neg ? 0u - v : v;
}

bool mpz_as_bytes(const mpz_t *z, bool big_endian, bool as_signed, size_t len, byte *buf) {
    const bool neg = z->neg;
    const byte fill = neg ? 0xFF : 0x00;
    // Stream the two's-complement bytes, least significant first.
    mpz_dbl_dig_t carry = neg ? 1 : 0;
    const size_t mag_bytes = z->len * 2;
    const size_t total = (len > mag_bytes ? len : mag_bytes) + 1;
    byte last = fill;
    bool ok = true;
    for (size_t k = 0; k < total; ++k) {
        const size_t di = k / 2;
        byte b = di < z->len ? (byte)(z->dig[di] >> ((k & 1) * 8)) : 0;
        if (neg) {
            const mpz_dbl_dig_t t = (mpz_dbl_dig_t)(byte)~b + carry;
            b = (byte)t;
            carry = t >> 8;
        }
        if (k < len) {
            buf[big_endian ? len - 1 - k : k] = b;
            last = b;
        } else if (b != fill) {
            ok = false;
        }
    }
    if (as_signed && len > 0 && ((last & 0x80) != 0) != neg) {
        ok = false;
    }
    if (len == 0 && z->len != 0) {
        ok = false;
    }
    return ok;
}

zv_float_t mpz_as_float(const mpz_t *z) {
    zv_float_t v = 0;
    for (size_t i = z->len; i-- > 0;) {
        v = v * (zv_float_t)kDigBase + (zv_float_t)z->dig[i];
    }
    return z->neg ? -v : v;
}

size_t mpz_bit_length(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    const mpz_dig_t top = z->dig[z->len - 1];
    return (z->len - 1) * kDigBits + (size_t)(32 - __builtin_clz((unsigned)top));
}

size_t mpz_as_str_size(const mpz_t *z, unsigned base, const char *prefix, char comma) {
    unsigned log2b = 0;
    while ((2u << log2b) <= base) {
        ++log2b;
    }
    size_t nd = z->len * kDigBits / log2b + 1;
    if (comma) {
        nd += nd / (base == 10 ? 3 : 4);
    }
    return nd + (prefix != nullptr ? strlen(prefix) : 0) + 3;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned base, const char *prefix, char base_char, char comma, char *str) {
    zv_check(base >= 2 && base <= 36);
    char *s = str;
    const unsigned group = base == 10 ? 3 : 4;
    if (z->len == 0) {
        *s++ = '0';
    } else if ((base & (base - 1)) == 0) {
        // A power-of-two base: each character is a fixed group of bits, read
        // straight from the digits (linear in the length).
        const unsigned bits = (unsigned)__builtin_ctz(base);
        const size_t nbits = mpz_bit_length(z);
        for (size_t pos = 0, emitted = 0; pos < nbits; pos += bits, ++emitted) {
            const size_t di = pos / kDigBits;
            const unsigned bi = (unsigned)(pos % kDigBits);
            uint32_t w = z->dig[di];
            if (di + 1 < z->len) {
                w |= (uint32_t)z->dig[di + 1] << kDigBits;
            }
            const unsigned d = (w >> bi) & (base - 1);
            if (comma && emitted != 0 && emitted % group == 0) {
                *s++ = comma;
            }
            *s++ = (char)(d < 10 ? '0' + d : base_char + d - 10);
        }
    } else {
        // Repeated division of a copy by the largest power of the base that
        // fits a division step, emitting that many characters per step.
        mpz_dig_t small_buf[8];
        mpz_dig_t *t = z->len <= 8 ? small_buf : new_digits(z->len);
        memcpy(t, z->dig, z->len * sizeof(mpz_dig_t));
        size_t tlen = z->len;
        size_t emitted = 0;
        mpz_dig_t chunk_dig;
        unsigned chunk_chars;
        mpn_base_chunk(base, &chunk_dig, &chunk_chars);
#if UINTPTR_MAX > 0xFFFFFFFFu
        // With 64-bit division, decimal text goes nine characters per step
        // (two digits at a time divided by 10^9).
        if (base == 10) {
            chunk_chars = 9;
        }
#endif
        // A long number costs a pass over its digits per step: pending
        // interrupts get a turn now and then (the copy and the text are the
        // caller's scratch, so a raise leaves nothing half-changed in use).
        unsigned passes = 0;
        while (tlen != 0) {
            if (tlen > kYieldRowsFrom && (++passes & 63) == 0) {
                zv_pending_check();
            }
            uint32_t r;
            if (base != 10) {
                r = mpn_divmod_digit(t, t, tlen, chunk_dig);
            } else {
#if UINTPTR_MAX > 0xFFFFFFFFu
                r = mpn_divmod_const<uint64_t, 1000000000u>(t, tlen);
#else
                r = mpn_divmod_const<uint32_t, 10000u>(t, tlen);
#endif
            }
            tlen = mpn_norm(t, tlen);
            for (unsigned k = 0; k < chunk_chars; ++k) {
                if (tlen == 0 && r == 0) {
                    break;  // no leading zeros after the top chunk
                }
                if (comma && emitted != 0 && emitted % group == 0) {
                    *s++ = comma;
                }
                const unsigned d = r % base;
                r /= base;
                *s++ = (char)(d < 10 ? '0' + d : base_char + d - 10);
                ++emitted;
            }
        }
        if (t != small_buf) {
            m_del(mpz_dig_t, t, z->len);
        }
    }
    if (prefix != nullptr) {
        for (size_t i = strlen(prefix); i-- > 0;) {
            *s++ = prefix[i];
        }
    }
    if (z->neg) {
        *s++ = '-';
    }
    const size_t len = (size_t)(s - str);
    for (size_t i = 0, j = len; i + 1 < j; ++i, --j) {
        const char c = str[i];
        str[i] = str[j - 1];
        str[j - 1] = c;
    }
    str[len] = '\0';
    return len;
}
