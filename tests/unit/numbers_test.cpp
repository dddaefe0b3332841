// Big-integer arithmetic against 128-bit machine arithmetic, and the float
// formatter against its fixed texts and its round-trip promise.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "py/formatfloat.h"
#include "py/mpz.h"
#include "py/objint.h"
#include "zv_fixture.h"

namespace {

using i128 = __int128;

// Builds the value from four 32-bit pieces of its magnitude, highest first, shifting left by 32
// before adding each one. For 2^32 + 5 the pieces are 0, 0, 1, 5. The destination must already be
// initialised.
void mpz_from_i128(mpz_t *z, i128 v) {
    const bool neg = v < 0;
    // Negating v directly would overflow for the lowest i128. Adding 1 first keeps it in range,
    // and the 1 is put back after the change to unsigned: -2^127 gives 2^127 - 1, then 2^127.
    unsigned __int128 m = neg ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    mpz_set_from_int(z, 0);
    mpz_t t;
    mpz_init_zero(&t);
    for (int shift = 96; shift >= 0; shift -= 32) {
        mpz_set_from_ll(&t, (long long)(uint32_t)(m >> shift), false);
        mpz_shl_inpl(z, z, 32);
        mpz_add_inpl(z, z, &t);
    }
    // The pieces carry the magnitude alone, so the sign goes on last.
    if (neg) {
        mpz_neg_inpl(z, z);
    }
    mpz_deinit(&t);
}

std::string i128_str(i128 v) {
    // Zero would leave the digit loop without a single pass and give an empty string.
    if (v == 0) {
        return "0";
    }
    const bool neg = v < 0;
    unsigned __int128 m = neg ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    std::string s;
    while (m != 0) {
        // Division by ten yields the lowest digit first, so each new digit goes in at the front.
        s.insert(s.begin(), (char)('0' + (int)(m % 10)));
        m /= 10;
    }
    return neg ? "-" + s : s;
}

std::string mpz_str(const mpz_t *z, unsigned base = 10, char comma = 0) {
    // The size query comes first so that the writer has room, then the string is cut to the length
    // actually written. Spare bytes would otherwise make equal numbers compare unequal.
    std::string buf(mpz_as_str_size(z, base, nullptr, comma), '\0');
    size_t n = mpz_as_str_inpl(z, base, nullptr, 'a', comma, buf.data());
    buf.resize(n);
    return buf;
}

// C++ division truncates toward zero, so an inexact quotient of operands with unlike signs is one
// too high. For -7 and 2, q is -3 with a remainder of -1, and the step down gives -4. The divisor
// must not be zero.
i128 floor_div(i128 a, i128 b) {
    i128 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

}  // namespace

class NumbersTest : public ZvFixture {};

// Random operands of up to ~60 bits so that products fit 128 bits.
TEST_F(NumbersTest, MpzMatchesMachineArithmetic) {
    std::mt19937_64 rng(12345);
    auto pick = [&]() -> i128 {
        // bits runs from 0 to 61, so the shift below runs from 63 down to 2 and never reaches 64,
        // which would be undefined. Magnitudes stay under 2^62 and products under 2^124. Choosing
        // the width first gives short operands as often as long ones.
        const int bits = (int)(rng() % 62);
        i128 v = (i128)(rng() >> (64 - bits - 1));
        if (rng() & 1) {
            v = -v;
        }
        return v;
    };
    mpz_t a, b, r, q;
    mpz_init_zero(&a);
    mpz_init_zero(&b);
    mpz_init_zero(&r);
    mpz_init_zero(&q);
    for (int i = 0; i < 3000; ++i) {
        const i128 x = pick(), y = pick();
        mpz_from_i128(&a, x);
        mpz_from_i128(&b, y);
        // Checks the loading and printing first, so that a fault there is not taken for one in the
        // arithmetic below.
        ASSERT_EQ(mpz_str(&a), i128_str(x));
        mpz_add_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x + y)) << i128_str(x) << " + " << i128_str(y);
        mpz_sub_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x - y));
        mpz_mul_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x * y));
        // The machine operators work on two's complement, so for negative operands the mpz
        // versions must act as if the sign bit went on without end, for example ~5 = -6.
        mpz_and_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x & y));
        mpz_or_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x | y));
        mpz_xor_inpl(&r, &a, &b);
        ASSERT_EQ(mpz_str(&r), i128_str(x ^ y));
        mpz_not_inpl(&r, &a);
        ASSERT_EQ(mpz_str(&r), i128_str(~x));
        const unsigned sh = (unsigned)(rng() % 40);
        mpz_shl_inpl(&r, &a, sh);
        // Multiplies by a power of two because shifting a negative value left is undefined in
        // older C++ standards. With sh at most 39 the result stays below 2^101.
        ASSERT_EQ(mpz_str(&r), i128_str(x * ((i128)1 << sh)));
        mpz_shr_inpl(&r, &a, sh);
        // The right shift rounds down, not toward zero: -5 >> 1 is -3.
        ASSERT_EQ(mpz_str(&r), i128_str(x >> sh)) << i128_str(x) << " >> " << sh;
        ASSERT_EQ(mpz_cmp(&a, &b) < 0, x < y);
        if (y != 0) {
            mpz_divmod_inpl(&q, &r, &a, &b);
            const i128 fq = floor_div(x, y);
            ASSERT_EQ(mpz_str(&q), i128_str(fq)) << i128_str(x) << " // " << i128_str(y);
            // The remainder that goes with a floored quotient takes the sign of the divisor: -7 -
            // (-4 * 2) = 1.
            ASSERT_EQ(mpz_str(&r), i128_str(x - fq * y)) << i128_str(x) << " % " << i128_str(y);
        }
    }
    mpz_deinit(&a);
    mpz_deinit(&b);
    mpz_deinit(&r);
    mpz_deinit(&q);
}

// Long division over many digits: (a * b + c) // b == a and % b == c.
TEST_F(NumbersTest, MpzLongDivisionIdentity) {
    std::mt19937 rng(7);
    mpz_t a, b, c, p, q, r;
    for (mpz_t *z : {&a, &b, &c, &p, &q, &r}) {
        mpz_init_zero(z);
    }
    for (int i = 0; i < 200; ++i) {
        std::string sa, sb;
        const int la = 1 + (int)(rng() % 200), lb = 2 + (int)(rng() % 80);
        for (int k = 0; k < la; ++k) sa += (char)('0' + rng() % 10);
        // Digits of b run from 1 to 9, so the divisor is never zero and really has lb digits.
        // Digits of a may be 0, so it can have leading zeros.
        for (int k = 0; k < lb; ++k) sb += (char)('1' + rng() % 9);
        mpz_set_from_str(&a, sa.data(), sa.size(), false, 10);
        mpz_set_from_str(&b, sb.data(), sb.size(), false, 10);
        // c = a mod b so that 0 <= c < b
        mpz_divmod_inpl(nullptr, &c, &a, &b);
        mpz_mul_inpl(&p, &a, &b);
        mpz_add_inpl(&p, &p, &c);
        mpz_divmod_inpl(&q, &r, &p, &b);
        // Since c is at least 0 and less than b, the quotient and remainder of a * b + c are
        // unique, so they must come back as exactly a and c.
        ASSERT_EQ(mpz_cmp(&q, &a), 0) << sa << " " << sb;
        ASSERT_EQ(mpz_cmp(&r, &c), 0);
    }
    for (mpz_t *z : {&a, &b, &c, &p, &q, &r}) {
        mpz_deinit(z);
    }
}

TEST_F(NumbersTest, MpzTextBytesAndFloats) {
    mpz_t z;
    mpz_init_zero(&z);
    const char *big = "123456789012345678901234567890";
    // The sign is passed as a flag next to the digits, which are themselves unsigned.
    mpz_set_from_str(&z, big, strlen(big), true, 10);
    EXPECT_EQ(mpz_str(&z), std::string("-") + big);
    EXPECT_EQ(mpz_str(&z, 16), "-18ee90ff6c373e0ee4e3f0ad2");
    mpz_set_from_str(&z, "1_000_000", 9, false, 10);
    EXPECT_EQ(mpz_str(&z, 10, ','), "1,000,000");
    mpz_set_from_ll(&z, 0x1234567, false);
    // Hex digits are grouped in fours from the right, where the decimal text above is grouped in
    // threes.
    EXPECT_EQ(mpz_str(&z, 16, '_'), "123_4567");
    // Two's-complement bytes.
    byte buf[3];
    mpz_set_from_int(&z, -1);
    EXPECT_TRUE(mpz_as_bytes(&z, false, true, 2, buf));
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0xFF);
    mpz_set_from_int(&z, -256);
    // One signed byte reaches down to -128, so -256 is refused. In two bytes it is 0xFF00, and the
    // first flag puts the high byte first.
    EXPECT_FALSE(mpz_as_bytes(&z, true, true, 1, buf));
    EXPECT_TRUE(mpz_as_bytes(&z, true, true, 2, buf));
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[1], 0x00);
    mpz_set_from_int(&z, 255);
    // 255 is above the signed one-byte limit of 127 but fits the same byte once the signed flag is
    // off.
    EXPECT_FALSE(mpz_as_bytes(&z, true, true, 1, buf));
    EXPECT_TRUE(mpz_as_bytes(&z, true, false, 1, buf));
    // Floats: exact values of the stored mantissa; 2^100 + 1 rounds to 2^100.
    mpz_set_from_float(&z, 1e10f);
    // 10^10 is 9765625 * 2^10, and 9765625 fits in a 24-bit mantissa, so the float holds it
    // exactly.
    EXPECT_EQ(mpz_str(&z), "10000000000");
    mpz_set_from_float(&z, -2.5f);
    // The fraction is cut off toward zero: flooring would give -3.
    EXPECT_EQ(mpz_str(&z), "-2");
    mpz_set_from_float(&z, 0.75f);
    EXPECT_EQ(mpz_str(&z), "0");
    mpz_set_from_int(&z, 1);
    mpz_shl_inpl(&z, &z, 100);
    EXPECT_EQ(mpz_as_float(&z), ldexpf(1.0f, 100));
    EXPECT_EQ(mpz_bit_length(&z), 101u);
    // The hash agrees with the value modulo 2^32.
    mpz_set_from_ll(&z, (1LL << 32) + 5, false);
    EXPECT_EQ(mpz_hash(&z), 5);
    mpz_deinit(&z);
}

TEST_F(NumbersTest, SmallIntFloorDivisionAndModulo) {
    struct Case { int n, d, q, m; };
    // The signs of n and d are varied because plain C++ division rounds some of them the other
    // way: 7 // -2 is -4, leaving 7 - 8 = -1. The last case gives 2^30, which still fits an int.
    const Case cases[] = {
        {-7, 2, -4, 1}, {7, -2, -4, -1}, {7, 2, 3, 1}, {-7, -2, 3, -1}, {0, -3, 0, 0}, {-1073741824, -1, 1073741824, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zv_small_int_floor_divide(c.n, c.d), c.q) << c.n << " // " << c.d;
        EXPECT_EQ(zv_small_int_modulo(c.n, c.d), c.m) << c.n << " % " << c.d;
    }
}

// ---- Float text -------------------------------------------------------------------

static std::string fmt(float f, char conv, int prec, char sign = 0) {
    // The formatter is told of 33 bytes, fewer than the buffer has. As the cases below show,
    // precision 99 with 'g' asks for the shortest text, and -1 for the default precision, six
    // digits after the point for 'e' and six significant ones for 'g'.
    char buf[40];
    zv_format_float(f, buf, 33, conv, prec, sign);
    return buf;
}

TEST(FloatFormat, FixedTexts) {
    struct Case { float f; char conv; int prec; const char *want; };
    // Several cases come in pairs on either side of a switch in notation: 1e15 is written out but
    // 1e16 takes an exponent, and with default precision 0.0001 is written out but 0.00001 is not.
    const Case cases[] = {
        {0.1f, 'g', 99, "0.1"},
        {1.0f, 'g', 99, "1"},
        {-0.0f, 'g', 99, "-0"},
        {1e16f, 'g', 99, "1e+16"},
        {1e15f, 'g', 99, "1000000000000000"},
        {1.0f / 3, 'g', 99, "0.3333333"},
        {12345.678f, 'e', -1, "1.234568e+04"},
        {5.0f, 'e', 0, "5e+00"},
        {123456.0f, 'g', -1, "123456"},
        {1234567.0f, 'g', -1, "1.23457e+06"},
        {0.0001f, 'g', -1, "0.0001"},
        {0.00001f, 'g', -1, "1e-05"},
        {100.0f, 'g', -1, "100"},
        {INFINITY, 'F', -1, "INF"},
        {INFINITY, 'g', 99, "inf"},
        {NAN, 'g', 99, "nan"},
        {1e30f, 'f', -1, "1e+30"},
        {1.5f, 'f', 2, "1.50"},
        {0.001234f, 'f', 6, "0.001234"},
        {0.0f, 'f', 2, "0.00"},
        {2.0f, 'g', -1, "2"},
        {1e-10f, 'g', 99, "1e-10"},
        {3.4028235e38f, 'g', 99, "3.402823e+38"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fmt(c.f, c.conv, c.prec), c.want) << c.f << " " << c.conv << " " << c.prec;
    }
    EXPECT_EQ(fmt(2.0f, 'g', 99, '+'), "+2");
}

// The shortest form reads back to the same stored word, for any float.
TEST(FloatFormat, ShortestFormRoundTrips) {
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) {
        uint32_t bits = rng();
        const uint32_t exp = (bits >> 23) & 0xFF;
        if (exp == 0xFF || exp == 0) {
            continue;  // inf/nan and subnormals are not round-trip cases
        }
        // The two lowest mantissa bits are cleared here and again in the value read back, so the
        // text need not preserve them. A result up to three steps larger in magnitude passes,
        // while one step smaller fails.
        bits &= ~3u;
        float f;
        memcpy(&f, &bits, sizeof(f));
        const std::string text = fmt(f, 'g', 99);
        float back = 0;
        const char *s = text.c_str();
        // The sign is taken off before parsing and put back afterwards, so the parser sees digits
        // alone.
        bool neg = *s == '-';
        if (neg) ++s;
        zv_parse_float_internal(s, strlen(s), &back);
        if (neg) back = -back;
        uint32_t got;
        memcpy(&got, &back, sizeof(got));
        ASSERT_EQ(got & ~3u, bits) << text;
        // At most 9 significant digits.
        std::string digits;
        for (const char *p = s; *p != '\0' && *p != 'e'; ++p) {
            if (*p >= '0' && *p <= '9') digits += *p;
        }
        // Leading and trailing zeros merely place the decimal point, so they are not counted:
        // 0.00120 has the two digits 12. The exponent was left out by stopping at 'e'.
        digits.erase(0, digits.find_first_not_of('0'));
        digits.erase(digits.find_last_not_of('0') + 1);
        ASSERT_LE(digits.size(), 9u) << text;
    }
}

TEST(FloatParse, DecimalReader) {
    struct Case { const char *text; float want; bool ok; };
    const Case cases[] = {
        {"1_000.5", 1000.5f, true}, {"1e", 0, false}, {"2.5e3", 2500.0f, true}, {"3e127", INFINITY, true},
        {"123456789012345678901234567890", 1.2345679e29f, true}, {"0.000001", 1e-6f, true}, {"7", 7.0f, true},
    };
    for (const Case &c : cases) {
        float r = -1;
        const char *end = zv_parse_float_internal(c.text, strlen(c.text), &r);
        // A null end marks text that is no number, such as an exponent without digits. The wanted
        // value is not looked at in that case.
        EXPECT_EQ(end != nullptr, c.ok) << c.text;
        if (c.ok) {
            // Allows a few units in the last place, since decimal scaling may round differently
            // from the compiler's literal.
            EXPECT_FLOAT_EQ(r, c.want) << c.text;
        }
    }
}

// Every in-place operation gives the same result when the destination is one
// of its operands as into a separate value, on operands whose lengths straddle
// the digit groupings of the inner loops and that carry across every digit.
TEST_F(NumbersTest, MpzDestinationMayBeAnOperand) {
    std::vector<std::string> texts;
    for (int bits : {15, 16, 17, 48, 63, 64, 65, 129, 300}) {
        for (int form = 0; form < 3; ++form) {
            // 2^bits - 1 (all ones), 2^bits, and a mixed pattern.
            std::string s(bits, '1');
            if (form == 1) {
                s = "1" + std::string(bits, '0');
            } else if (form == 2) {
                // The pattern repeats every 7 bits, so it falls differently on successive groups
                // of 16. Like the other two forms it starts with 1, so no operand is zero and each
                // can serve as a divisor.
                for (int k = 0; k < bits; ++k) s[k] = "1101001"[k % 7];
            }
            texts.push_back(s);
            texts.push_back("-" + s);
        }
    }
    using BinOp = void (*)(mpz_t *, const mpz_t *, const mpz_t *);
    const BinOp ops[] = {mpz_add_inpl, mpz_sub_inpl, mpz_mul_inpl, mpz_and_inpl, mpz_or_inpl, mpz_xor_inpl};
    mpz_t a, b, want, d, q2, r2;
    for (mpz_t *z : {&a, &b, &want, &d, &q2, &r2}) {
        mpz_init_zero(z);
    }
    auto load = [](mpz_t *z, const std::string &t) {
        // neg counts as 0 or 1, so adding it steps over the minus sign and subtracting it shortens
        // the length to match.
        const bool neg = t[0] == '-';
        mpz_set_from_str(z, t.data() + neg, t.size() - neg, neg, 2);
    };
    for (const std::string &ta : texts) {
        for (const std::string &tb : texts) {
            load(&a, ta);
            load(&b, tb);
            for (BinOp op : ops) {
                // The result written to a separate value is the reference for both aliased calls
                // that follow.
                op(&want, &a, &b);
                mpz_set(&d, &a);
                op(&d, &d, &b);  // dest is the left operand
                ASSERT_EQ(mpz_str(&d, 2), mpz_str(&want, 2)) << ta << " " << tb;
                mpz_set(&d, &b);
                op(&d, &a, &d);  // dest is the right operand
                ASSERT_EQ(mpz_str(&d, 2), mpz_str(&want, 2)) << ta << " " << tb;
            }
            // x op x with dest, lhs and rhs all one value.
            mpz_mul_inpl(&want, &a, &a);
            mpz_set(&d, &a);
            mpz_mul_inpl(&d, &d, &d);
            ASSERT_EQ(mpz_str(&d, 2), mpz_str(&want, 2)) << ta;
            // Division with each destination on each operand.
            mpz_divmod_inpl(&q2, &r2, &a, &b);
            // Each pair is quotient, then remainder. The first puts the quotient over the dividend
            // and the remainder over the divisor, and the second swaps them.
            mpz_t *dests[][2] = {{&a, &b}, {&b, &a}};
            for (auto &qr : dests) {
                // The previous round overwrote both operands, so they are loaded afresh for each
                // pair.
                load(&a, ta);
                load(&b, tb);
                mpz_divmod_inpl(qr[0], qr[1], &a, &b);
                ASSERT_EQ(mpz_str(qr[0], 2), mpz_str(&q2, 2)) << ta << " // " << tb;
                ASSERT_EQ(mpz_str(qr[1], 2), mpz_str(&r2, 2)) << ta << " % " << tb;
            }
            load(&a, ta);
            load(&b, tb);
            mpz_divmod_inpl(&a, nullptr, &a, &b);
            ASSERT_EQ(mpz_str(&a, 2), mpz_str(&q2, 2));
            load(&a, ta);
            // Here b needs no reload because the call before wrote to a alone.
            mpz_divmod_inpl(nullptr, &a, &a, &b);
            ASSERT_EQ(mpz_str(&a, 2), mpz_str(&r2, 2));
        }
        // Shifts in place by amounts below, at and above a digit.
        for (size_t n : {1u, 15u, 16u, 17u, 33u, 64u, 100u}) {
            load(&a, ta);
            mpz_shl_inpl(&want, &a, n);
            mpz_shl_inpl(&a, &a, n);
            ASSERT_EQ(mpz_str(&a, 2), mpz_str(&want, 2)) << ta << " << " << n;
            // The shift in place has changed a, so it is loaded again before the right shift.
            load(&a, ta);
            mpz_shr_inpl(&want, &a, n);
            mpz_shr_inpl(&a, &a, n);
            ASSERT_EQ(mpz_str(&a, 2), mpz_str(&want, 2)) << ta << " >> " << n;
        }
        // Powers into the base and into the exponent.
        load(&a, ta);
        // The exponent stays at 5 so that a 300-bit base gives about 1500 bits. b is still 5 after
        // the first two powers, which write elsewhere, so the last call can use it as both
        // exponent and destination.
        mpz_set_from_int(&b, 5);
        mpz_pow_inpl(&want, &a, &b);
        mpz_pow_inpl(&a, &a, &b);
        ASSERT_EQ(mpz_str(&a, 2), mpz_str(&want, 2)) << ta << " ** 5";
        load(&a, ta);
        mpz_pow_inpl(&b, &a, &b);
        ASSERT_EQ(mpz_str(&b, 2), mpz_str(&want, 2)) << ta << " ** 5";
    }
    for (mpz_t *z : {&a, &b, &want, &d, &q2, &r2}) {
        mpz_deinit(z);
    }
}
