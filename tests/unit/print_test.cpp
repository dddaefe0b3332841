// Formatted printing: padding with grouping patterns, integer objects with
// prefixes and precision, zv_printf conversions and compressed formats.
#include <string>

#include "py/msg.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/print.h"
#include "tests/unit/zv_fixture.h"

namespace {

// Runs the print calls against an in-memory sink and compares the exact text and the returned byte
// count, then puts the growable buffer through edits and a refused growth. A test makes a Capture
// and hands over the address of its print member; the printer calls strn back with pieces of
// output, which collect in out. fmt wraps that path for format strings and returns the text. The
// print member holds the address of its own Capture, so a copy would still write into the original
// object.
struct Capture {
    std::string out;
    size_t writes = 0;
    zv_print_t print{this, &Capture::strn};
    static void strn(void *data, const char *s, size_t len) {
        Capture *c = (Capture *)data;
        c->out.append(s, len);
        c->writes++;
    }
};

class PrintTest : public ZvFixture {};

// The result can be wider than asked when grouping is on. "1,234" at width 8 needs three fill
// characters, which would give ",001,234", so one more zero goes in front and nine characters come
// out. Centring five spare columns puts two on the left and three on the right, and a fill of 0
// pads with spaces.
TEST_F(PrintTest, Padding) {
    struct {
        const char *text;
        unsigned flags;
        char fill;
        int width;
        std::string expected;
    } cases[] = {
        {"1,234", ZV_PF_FLAG_SEP(','), '0', 8, "0,001,234"},  // never starts with a separator
        {"1,234", ZV_PF_FLAG_SEP(','), '0', 10, "00,001,234"},
        {"1,234", ZV_PF_FLAG_SEP(','), '0', 11, "000,001,234"},
        {"1_000", ZV_PF_FLAG_SEP('_'), '0', 8, "0001_000"},
        {"1_000", ZV_PF_FLAG_SEP('_'), '0', 10, "0_00001_000"},
        {"1_000", ZV_PF_FLAG_SEP('_'), '0', 21, "0_0000_0000_00001_000"},
        {"ab", ZV_PF_FLAG_CENTER_ADJUST, ' ', 7, "  ab   "},
        {"ab", ZV_PF_FLAG_LEFT_ADJUST, ' ', 5, "ab   "},
        {"ab", 0, '*', 5, "***ab"},
        {"ab", 0, 0, 4, "  ab"},
        {"42", 0, '0', 20, "00000000000000000042"},
        {"abc", 0, ' ', 2, "abc"},
        {"", 0, '-', 3, "---"},
        {"x", 0, ' ', 40, std::string(39, ' ') + "x"},
    };
    for (auto &c : cases) {
        Capture cap;
        int n = zv_print_strn(&cap.print, c.text, strlen(c.text), c.flags, c.fill, c.width);
        EXPECT_EQ(cap.out, c.expected) << c.text << " width " << c.width;
        // The count is compared with the bytes produced, not with the width, since grouped or
        // overlong text can exceed the width.
        EXPECT_EQ(n, (int)cap.out.size());
    }
    // Space padding is written in chunks, not character by character.
    Capture cap;
    zv_print_strn(&cap.print, "x", 1, 0, ' ', 40);
    // One call per character would make 40 writes here.
    EXPECT_LE(cap.writes, 4u);
}

TEST_F(PrintTest, IntegerObjects) {
    const unsigned P = ZV_PF_FLAG_SHOW_PREFIX;
    // Puts the fill between the sign or prefix and the digits. Width covers all of them: -255 at
    // width 10 is one sign, two prefix characters, five zeros and two digits.
    const unsigned AFTER = ZV_PF_FLAG_PAD_AFTER_SIGN;
    struct {
        zv_obj_t value;
        unsigned base;
        // Sets the letter case of the prefix as well as of the digits, so 'A' gives 0XFF.
        int base_char;
        unsigned flags;
        char fill;
        int width;
        // Minimum number of digits, applied before the width: 5 with precision 3 becomes 005, then
        // three spaces fill width 6.
        int prec;
        const char *expected;
    } cases[] = {
        {ZV_OBJ_NEW_SMALL_INT(255), 16, 'a', P | AFTER, '0', 10, 0, "0x000000ff"},
        {ZV_OBJ_NEW_SMALL_INT(255), 16, 'a', P, ' ', 10, 0, "      0xff"},
        {ZV_OBJ_NEW_SMALL_INT(255), 16, 'A', P, ' ', 0, 0, "0XFF"},
        {ZV_OBJ_NEW_SMALL_INT(255), 8, 'a', P, ' ', 0, 0, "0377"},
        {ZV_OBJ_NEW_SMALL_INT(255), 8, 'a', P | ZV_PF_FLAG_SHOW_OCTAL_LETTER, ' ', 0, 0, "0o377"},
        {ZV_OBJ_NEW_SMALL_INT(5), 2, 'a', P, ' ', 0, 0, "0b101"},
        {ZV_OBJ_NEW_SMALL_INT(-255), 16, 'a', P | AFTER, '0', 10, 0, "-0x00000ff"},
        {ZV_OBJ_NEW_SMALL_INT(-255), 16, 'a', P, ' ', 8, 0, "   -0xff"},
        {ZV_OBJ_NEW_SMALL_INT(7), 10, 'a', ZV_PF_FLAG_SHOW_SIGN, ' ', 4, 0, "  +7"},
        {ZV_OBJ_NEW_SMALL_INT(7), 10, 'a', ZV_PF_FLAG_SPACE_SIGN | AFTER, '0', 4, 0, " 007"},
        {ZV_OBJ_NEW_SMALL_INT(5), 10, 'a', 0, ' ', 6, 3, "   005"},
        {ZV_OBJ_NEW_SMALL_INT(-5), 10, 'a', ZV_PF_FLAG_LEFT_ADJUST, ' ', 6, 3, "-005  "},
        {ZV_OBJ_NEW_SMALL_INT(1234567), 10, 'a', ZV_PF_FLAG_SEP(','), ' ', 0, 0, "1,234,567"},
        {ZV_CONST_TRUE, 10, 'a', 0, ' ', 0, 0, "1"},
        {ZV_OBJ_NEW_SMALL_INT(0), 16, 'a', P, ' ', 0, 0, "0x0"},
    };
    for (auto &c : cases) {
        Capture cap;
        int n = zv_print_zv_int(&cap.print, c.value, c.base, c.base_char, c.flags, c.fill, c.width, c.prec);
        EXPECT_EQ(cap.out, c.expected) << c.expected;
        EXPECT_EQ(n, (int)cap.out.size()) << c.expected;
    }
}

TEST_F(PrintTest, LargeIntegersUseAHeapBufferWhenLong) {
    Capture cap;
    zv_print_zv_int(&cap.print, zv_obj_new_int_from_ull(18446744073709551615ull), 10, 'a', 0, ' ', 24, 0);
    EXPECT_EQ(cap.out, "    18446744073709551615");
    Capture neg;
    // The sign comes before the prefix and the digits are those of the magnitude, not a two's
    // complement pattern.
    zv_print_zv_int(&neg.print, zv_obj_new_int_from_ll(-(1ll << 40)), 16, 'a', ZV_PF_FLAG_SHOW_PREFIX, ' ', 0, 0);
    EXPECT_EQ(neg.out, "-0x10000000000");
}

// Arguments pass through C varargs, so each must already have the type its conversion reads; qstr
// values and null strings are cast at the call for this reason.
std::string fmt(const char *f, ...) {
    Capture cap;
    va_list ap;
    va_start(ap, f);
    int n = zv_vprintf(&cap.print, f, ap);
    va_end(ap);
    EXPECT_EQ(n, (int)cap.out.size()) << f;
    return cap.out;
}

TEST_F(PrintTest, PrintfConversions) {
    EXPECT_EQ(fmt("%05d", -42), "-0042");
    EXPECT_EQ(fmt("%5d", -42), "  -42");
    EXPECT_EQ(fmt("%-5d|", -42), "-42  |");
    EXPECT_EQ(fmt("%+d", 7), "+7");
    EXPECT_EQ(fmt("% d", 7), " 7");
    EXPECT_EQ(fmt("%d", 0), "0");
    // The magnitude, 2147483648, does not fit in a signed 32-bit int, so negating the value as an
    // int could not produce these digits.
    EXPECT_EQ(fmt("%d", (int)0x80000000), "-2147483648");
    EXPECT_EQ(fmt("%ld|%lu|%lx", -3, 3u, 0xabu), "-3|3|ab");
    EXPECT_EQ(fmt("%x %X", 255, 255), "ff FF");
    EXPECT_EQ(fmt("%08x", 0xbeefu), "0000beef");
    EXPECT_EQ(fmt("%u", -1), "4294967295");
    EXPECT_EQ(fmt("%.3s", "abcdef"), "abc");
    EXPECT_EQ(fmt("%.*s|", 2, "abcdef"), "ab|");
    // A negative precision counts as zero here, whereas standard C printf would ignore it and
    // print the whole string.
    EXPECT_EQ(fmt("%.*s|", -4, "abcdef"), "|");
    EXPECT_EQ(fmt("%6s|%-6s|", "ab", "cd"), "    ab|cd    |");
    EXPECT_EQ(fmt("%s", (const char *)nullptr), "(null)");
    // Precision also cuts the "(null)" substitute, here to nothing.
    EXPECT_EQ(fmt("[%.0s]", (const char *)nullptr), "[]");
    // Prints a truth value as a word, not binary digits.
    EXPECT_EQ(fmt("%b %b", 0, 5), "false true");
    EXPECT_EQ(fmt("%c%3c", 'A', 'B'), "A  B");
    EXPECT_EQ(fmt("100%%"), "100%");
    // A lone percent sign at the end of the format is dropped.
    EXPECT_EQ(fmt("end%"), "end");
    EXPECT_EQ(fmt("%q/%.3q/%-8q|", (qstr)ZV_QSTR_append, (qstr)ZV_QSTR_append, (qstr)ZV_QSTR_pop), "append/app/pop     |");
    EXPECT_EQ(fmt("%p", (void *)0x1234abcd), "0x1234abcd");
    // Only the digits turn upper case; the prefix keeps its small x.
    EXPECT_EQ(fmt("%P", (void *)0xabc), "0xABC");
}

TEST_F(PrintTest, CompressedFormatsAndMessages) {
    Capture cap;
    int n = zv_cprintf(&cap.print, ZV_MSG("%q out of range"), (qstr)ZV_QSTR_index);
    EXPECT_EQ(cap.out, "index out of range");
    EXPECT_EQ(n, (int)cap.out.size());
    EXPECT_EQ(fmt("<%S>", ZV_MSG("maximum recursion depth exceeded")), "<maximum recursion depth exceeded>");
    // Precision counts characters of the readable message, so 7 leaves just the first word.
    EXPECT_EQ(fmt("<%.7S>", ZV_MSG("maximum recursion depth exceeded")), "<maximum>");
}

TEST_F(PrintTest, Floats) {
    EXPECT_EQ(fmt("%.2f", 1.5), "1.50");
    EXPECT_EQ(fmt("%08.3f", -1.5), "-001.500");
    EXPECT_EQ(fmt("%+.1f", 2.0), "+2.0");
    Capture cap;
    zv_print_float(&cap.print, 2.0f, 'g', ZV_PF_FLAG_ALWAYS_DECIMAL, ' ', 0, -1);
    EXPECT_EQ(cap.out, "2.0");
    Capture pct;
    // The value is not scaled by 100, and the percent sign counts towards the width: three spaces
    // plus five characters make 8.
    zv_print_float(&pct.print, 12.5f, 'f', ZV_PF_FLAG_ADD_PERCENT, ' ', 8, 1);
    EXPECT_EQ(pct.out, "   12.5%");
    Capture inf;
    // The always-decimal flag adds ".0" to 2 but must leave infinity alone.
    zv_print_float(&inf.print, __builtin_inff(), 'g', ZV_PF_FLAG_ALWAYS_DECIMAL, ' ', 0, -1);
    EXPECT_EQ(inf.out, "inf");
}

// The growable buffer behind string building and buffer sinks.
class VstrTest : public ZvFixture {};

// Copies by length, so the buffer needs no terminator and later edits cannot change the result.
std::string str(const vstr_t &v) {
    return std::string(v.buf, v.len);
}

TEST_F(VstrTest, GrowthEditsAndSink) {
    vstr_t v;
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u);  // 0 becomes 1
    vstr_add_str(&v, "hello");
    // Here 0 + 5 rounds down to 0, plus 24.
    EXPECT_EQ(v.alloc, 24u);  // (len + n) rounded down to 8, plus 24
    vstr_add_char(&v, 0x20AC);  // three UTF-8 bytes
    vstr_add_char(&v, 0x1F600);  // four
    EXPECT_EQ(str(v), "hello\xE2\x82\xAC\xF0\x9F\x98\x80");
    // Removes both multibyte characters, 3 + 4 bytes, leaving "hello".
    vstr_cut_tail_bytes(&v, 7);
    // Opens a two-byte gap at offset 5, which the memcpy must fill before the text is read.
    vstr_ins_blank_bytes(&v, 100, 2);  // position clamped to the end
    memcpy(v.buf + 5, "!!", 2);
    vstr_ins_byte(&v, 0, '<');
    EXPECT_EQ(str(v), "<hello!!");
    vstr_cut_out_bytes(&v, 1, 2);
    EXPECT_EQ(str(v), "<llo!!");
    vstr_cut_out_bytes(&v, 4, 100);  // truncates at the position
    EXPECT_EQ(str(v), "<llo");
    vstr_cut_out_bytes(&v, 9, 1);  // beyond the end: nothing
    vstr_cut_head_bytes(&v, 1);
    vstr_cut_tail_bytes(&v, 10);  // clamped at empty
    EXPECT_EQ(v.len, 0u);
    vstr_printf(&v, "%d-%s", 42, "x");
    EXPECT_STREQ(vstr_null_terminated_str(&v), "42-x");
    // A large addition keeps everything.
    std::string big(1000, 'q');
    vstr_add_strn(&v, big.data(), big.size());
    EXPECT_EQ(str(v), "42-x" + big);
    vstr_clear(&v);
}

TEST_F(VstrTest, FixedBufferRefusesToGrow) {
    char storage[4];
    vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(storage), storage);
    // Exactly fills the storage, so the next byte is the first that needs growth.
    vstr_add_strn(&v, "abcd", 4);
    EXPECT_EQ(v.buf, storage);
    nlr_buf_t nlr;
    zv_obj_t exc = ZV_WORD_NULL;
    if (nlr_push(&nlr) == 0) {
        // Expected to raise. If it returned instead, exc would stay ZV_WORD_NULL and the assertion
        // below would fail.
        vstr_add_byte(&v, 'e');
        nlr_pop();
    } else {
        exc = ZV_OBJ_FROM_PTR(nlr.ret_val);
    }
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_RuntimeError);
    // The refused byte must leave the existing contents untouched.
    EXPECT_EQ(std::string(storage, 4), "abcd");
}

}  // namespace
