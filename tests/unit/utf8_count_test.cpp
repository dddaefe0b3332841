// Word-at-a-time UTF-8 counting (utf8_charlen, utf8_ptr_to_index,
// utf8_is_ascii) against a byte-by-byte reference, for texts whose lengths
// and non-ASCII positions fall on every side of the 8- and 32-byte steps.
#include <gtest/gtest.h>

#include <string>

#include "py/unicode.h"

namespace {

size_t reference_charlen(const std::string &s, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        n += ((unsigned char)s[i] & 0xC0) != 0x80;
    }
    return n;
}

bool reference_ascii(const std::string &s, size_t from, size_t len) {
    for (size_t i = from; i < from + len; ++i) {
        if ((unsigned char)s[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

TEST(Utf8Count, MatchesByteWalk) {
    const char *pieces[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "\x7f", "\xc2\x80"};
    for (unsigned seed = 1; seed < 60; ++seed) {
        std::string s;
        unsigned x = seed;
        while (s.size() < 90) {
            x = x * 1103515245u + 12345u;
            unsigned k = (x >> 16) % 10;
            s += k < 4 ? "q" : pieces[k - 4];
        }
        const uint8_t *p = (const uint8_t *)s.data();
        for (size_t len = 0; len <= s.size(); ++len) {
            ASSERT_EQ(utf8_charlen(p, len), reference_charlen(s, len)) << seed << " " << len;
            ASSERT_EQ(utf8_ptr_to_index(p, p + len), reference_charlen(s, len)) << seed << " " << len;
            for (size_t from : {size_t(0), size_t(3), size_t(8)}) {
                if (from + len <= s.size()) {
                    ASSERT_EQ(utf8_is_ascii(p + from, len), reference_ascii(s, from, len)) << seed << " " << len;
                }
            }
        }
    }
    // One high byte anywhere in a long ASCII run is seen.
    for (size_t pos = 0; pos < 70; ++pos) {
        std::string s(70, 'z');
        s[pos] = '\x80';
        EXPECT_FALSE(utf8_is_ascii((const uint8_t *)s.data(), s.size())) << pos;
        EXPECT_TRUE(utf8_is_ascii((const uint8_t *)s.data(), pos)) << pos;
    }
}

}  // namespace
