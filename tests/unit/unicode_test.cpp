// UTF-8 helpers: validation, decoding, walking and encoding.
#include <gtest/gtest.h>

#include <string>

#include "py/unicode.h"

namespace {

// Runs the UTF-8 and character-class helpers over fixed inputs and compares them with expected
// results. The same bytes are tested against both encodings, and code points are encoded into a
// buffer that is then measured, decoded and stepped over. The byte pointer made here points into
// the string's own storage, so the string must outlive it.
const byte *b(const std::string &s) { return reinterpret_cast<const byte *>(s.c_str()); }

struct CheckCase {
    const char *name;
    std::string text;
    bool utf8_ok;
    bool ascii_ok;
};

TEST(Utf8Check, AcceptsWholeSequencesOnly) {
    // Two of the texts are split into adjacent literals because a hex escape takes in every hex
    // digit after it: an "a" directly after \xc3 would become part of the escape.
    const CheckCase cases[] = {
        {"empty", "", true, true},
        {"ascii", "hello", true, true},
        {"two-byte", "h\xc3\xa9llo", true, false},
        {"three-byte", "\xe2\x82\xac", true, false},
        {"four-byte", "\xf0\x9f\x98\x80", true, false},
        {"overlong accepted", "\xc0\x80", true, false},
        {"surrogate accepted", "\xed\xa0\x80", true, false},
        {"lead F7 accepted", "\xf7\xbf\xbf\xbf", true, false},
        {"lead F8 refused", "\xf8\x80\x80\x80\x80", false, false},
        {"stray continuation", "a\x80", false, false},
        {"cut at end", "a\xf0\x9f\x98", false, false},
        {"lone lead at end", "\xc3", false, false},
        {"lead then ascii", "\xc3" "a", false, false},
        {"three-byte missing last", "\xe2\x82" "a", false, false},
        {"nul is text", std::string("a\0b", 3), true, true},
    };
    for (const auto &c : cases) {
        // The length is passed separately, so the embedded NUL counts as text and all three bytes
        // of "a\0b" are checked.
        EXPECT_EQ(unicode_encoding_check(ZV_ENCODING_UTF8, b(c.text), c.text.size()), c.utf8_ok) << c.name;
        EXPECT_EQ(unicode_encoding_check(ZV_ENCODING_ASCII, b(c.text), c.text.size()), c.ascii_ok) << c.name;
    }
}

TEST(Utf8, DecodeEncodeRoundTrip) {
    // The values sit on both sides of each length change, such as 0x7F (one byte) and 0x80 (two).
    // 0x1FFFFF fills all 21 payload bits of a four-byte sequence, beyond Unicode's last code
    // point, 0x10FFFF.
    const unichar points[] = {0, 0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF,
                              0x1FFFFF};
    for (unichar c : points) {
        byte buf[5] = {0, 0, 0, 0, 0};
        size_t n = utf8_encode(c, buf);
        EXPECT_EQ(n, c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u) << c;
        EXPECT_EQ(utf8_seq_len(buf[0]), n) << c;
        EXPECT_EQ(utf8_get_char(buf), c) << c;
        EXPECT_EQ(utf8_next_char(buf), buf + n) << c;
        if (c != 0) {
            EXPECT_TRUE(unicode_encoding_check(ZV_ENCODING_UTF8, buf, n)) << c;
        }
    }
}

TEST(Utf8, CountingAndPrefixes) {
    std::string s = "h\xc3\xa9l\xe2\x82\xac\xf0\x9f\x98\x80!";  // h é l € 😀 !
    const byte *p = b(s);
    EXPECT_EQ(utf8_charlen(p, s.size()), 6u);
    EXPECT_EQ(utf8_ptr_to_index(p, p + 3), 2u);   // after "hé"
    EXPECT_EQ(utf8_ptr_to_index(p, p + 2), 2u);   // inside é counts it as started
    struct {
        size_t n;
        size_t bytes;
    } prefixes[] = {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 7}, {5, 11}, {6, 12}, {99, 12}};
    // Four characters take 1 + 2 + 1 + 3 = 7 bytes. Asking for 99 stops at the text's 12 bytes.
    for (const auto &c : prefixes) {
        EXPECT_EQ(utf8_prefix_bytes(p, s.size(), c.n), c.bytes) << c.n;
    }
}

TEST(CharClasses, AsciiOnly) {
    EXPECT_TRUE(unichar_isspace('\v'));
    EXPECT_TRUE(unichar_isspace(' '));
    // Python's own str.isspace accepts both 0xA0 and 0x1C, but this helper refuses them.
    EXPECT_FALSE(unichar_isspace(0xA0));
    EXPECT_FALSE(unichar_isspace(0x1C));
    EXPECT_TRUE(unichar_isalpha('z'));
    EXPECT_FALSE(unichar_isalpha(0xE9));
    EXPECT_FALSE(unichar_isdigit(0x660));  // Arabic-Indic zero is no digit here
    EXPECT_EQ(unichar_tolower('Q'), unichar('q'));
    EXPECT_EQ(unichar_tolower(0xC9), unichar(0xC9));
    EXPECT_EQ(unichar_toupper('['), unichar('['));
    EXPECT_EQ(unichar_xdigit_value('F'), 15);
    EXPECT_EQ(unichar_xdigit_value('a'), 10);
    EXPECT_TRUE(unichar_isident('_'));
}

}  // namespace
