// str and bytes through the native interface: creation and interning,
// content sharing, indexing, methods, str.format and % formatting.
//
// Results are compared as their repr text; an exception is rendered as
// "TypeName: message".
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "zv_fixture.h"

namespace {

// Drives the str and bytes objects through the interpreter's native calls and compares each
// outcome with a literal, mostly its repr text. Most checks hand a lambda to run, which turns a
// raise into text as well, so results and errors can share one expected column. The one-letter
// helpers build operands, and call looks a method up and invokes it. The tables hold C strings,
// numbers or functions that make objects, so the operands themselves are created inside run's
// protected region. Where sharing matters, object words or data pointers are compared directly
// instead of text.
class StrTest : public ZvFixture {};

// Prints into a growable buffer that starts at 16 bytes. The kind selects the form, so one object
// can be shown as repr, str, JSON or exception text.
std::string text_of(zv_obj_t o, zv_print_kind_t kind) {
    vstr_t vstr;
    zv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    zv_obj_print_helper(&print, o, kind);
    // The length is passed explicitly, so a NUL in the output would be kept. The copy must be made
    // before vstr_clear releases the buffer.
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

// Runs fn under a protected region; the repr of its result or the exception.
template <typename F>
std::string run(F fn) {
    nlr_buf_t nlr;
    zv_obj_t result = ZV_WORD_NULL;
    // nlr_push returns 0 on the first pass. A raise inside fn jumps back here with a non-zero
    // result and leaves the exception object in nlr.ret_val.
    if (nlr_push(&nlr) == 0) {
        result = fn();
        // nlr lives in this stack frame, so it must be unlinked before the function returns. On
        // the raise path the jump has already unlinked it, which is why nothing is popped below.
        nlr_pop();
        return text_of(result, PRINT_REPR);
    }
    zv_obj_t exc = ZV_OBJ_FROM_PTR(nlr.ret_val);
    // An exception without message text still prints its colon and space, hence expectations such
    // as "UnicodeError: ".
    return text_of(exc, PRINT_EXC);
}

// strlen stops at the first NUL, so text with an embedded NUL can't be made this way. The result
// is an interned word or a heap object, depending on what is interned already.
zv_obj_t S(const char *s) { return zv_obj_new_str(s, strlen(s)); }
// Takes a std::string so that a caller can give an explicit length and include NUL bytes.
zv_obj_t B(const std::string &s) { return zv_obj_new_bytes(reinterpret_cast<const byte *>(s.data()), s.size()); }
zv_obj_t I(zv_int_t v) { return ZV_OBJ_NEW_SMALL_INT(v); }
zv_obj_t T(std::initializer_list<zv_obj_t> items) { return zv_obj_new_tuple(items.size(), items.begin()); }

// Positional arguments only. zv_load_method fills the first two slots with the method and its
// self, and the arguments follow from slot 2, so the eight slots allow at most six arguments.
zv_obj_t call(zv_obj_t self, qstr name, std::initializer_list<zv_obj_t> args) {
    zv_obj_t buf[8];
    zv_load_method(self, name, buf);
    size_t n = 0;
    for (zv_obj_t a : args) {
        // Two arguments land in buf[2] and buf[3] and leave n at 2, the count passed on below
        // without the method and self slots.
        buf[2 + n++] = a;
    }
    return zv_call_method_n_kw(n, 0, buf);
}

// ---- creation, interning and sharing ------------------------------------------

TEST_F(StrTest, CreationReturnsTheInternedWordWhenOneExists) {
    // Compares object words, not text: for a text that is already interned, creation must return
    // the qstr word itself.
    EXPECT_EQ(S("append"), ZV_OBJ_NEW_QSTR(ZV_QSTR_append));
    EXPECT_EQ(S(""), ZV_OBJ_NEW_QSTR(ZV_QSTR_));
    // Nothing may intern this text earlier, or S would return a word and the heap assertions below
    // would fail.
    zv_obj_t heap = S("no such interned text 123");
    ASSERT_TRUE(zv_obj_is_obj(heap));
    EXPECT_TRUE(zv_obj_is_str(heap));
    // Interning it later makes later creations return the word, and the heap
    // copy still equals it and hashes alike.
    zv_obj_t word = zv_obj_str_intern(heap);
    EXPECT_TRUE(zv_obj_is_qstr(word));
    EXPECT_EQ(S("no such interned text 123"), word);
    EXPECT_TRUE(zv_obj_str_equal(heap, word));
    // A dict may hold one form of the text and be asked for the other, so two objects that compare
    // equal must also hash alike.
    EXPECT_EQ(zv_obj_str_get_hash(heap), zv_obj_str_get_hash(word));
    // Same length and different only in the last character, so comparing lengths or a prefix would
    // not be enough.
    EXPECT_FALSE(zv_obj_str_equal(heap, S("no such interned text 124")));

    vstr_t vstr;
    vstr_init(&vstr, 32);
    vstr_add_str(&vstr, "append");
    // Building through a vstr must end in the same interned word as building from a C string.
    EXPECT_EQ(zv_obj_new_str_from_vstr(&vstr), ZV_OBJ_NEW_QSTR(ZV_QSTR_append));
}

TEST_F(StrTest, InvalidUtf8NeverBecomesAStr) {
    // The accepted counterpart of the cases below: c3 a9 is a complete two-byte sequence, and repr
    // prints it raw.
    EXPECT_EQ(run([] { return S("ok \xc3\xa9"); }), "'ok \xc3\xa9'");
    // c3 opens a two-byte sequence, so alone it is cut short.
    EXPECT_EQ(run([] { return zv_obj_new_str("\xc3", 1); }), "UnicodeError: ");
    // 80 is a continuation byte, and the 'a' before it opens no sequence.
    EXPECT_EQ(run([] { return zv_obj_new_str("a\x80", 2); }), "UnicodeError: ");
    EXPECT_EQ(run([] {
                  vstr_t v;
                  vstr_init(&v, 4);
                  // f0 announces four bytes and only three follow in all, so the vstr route has to
                  // run the same check.
                  vstr_add_strn(&v, "\xf0\x9f\x98", 3);
                  return zv_obj_new_str_from_vstr(&v);
              }),
              "UnicodeError: ");
    // decode checks; a cut sequence from bytes is refused.
    EXPECT_EQ(run([] { return call(B("\xe2\x82"), ZV_QSTR_decode, {}); }), "UnicodeError: ");
}

TEST_F(StrTest, VstrBufferIsTakenOverAndTerminated) {
    vstr_t vstr;
    vstr_init(&vstr, 64);
    vstr_add_str(&vstr, "taken over text");
    // Saved first because the new object takes the buffer over; for the same reason the vstr is
    // not cleared afterwards. The text must not be interned already, or the result would be a word
    // with storage of its own.
    const char *buf = vstr.buf;
    zv_obj_t o = zv_obj_new_str_from_vstr(&vstr);
    size_t len;
    const char *data = zv_obj_str_get_data(o, &len);
    EXPECT_EQ(len, 15u);
    // The terminator sits at data[15], just past the counted length, so the data can also be read
    // as a C string.
    EXPECT_EQ(data[len], '\0');
    EXPECT_EQ(data, buf);  // shrunk in place, not copied
}

TEST_F(StrTest, EncodeAndDecodeShareContent) {
    zv_obj_t s = S("shared content \xc3\xa9");
    zv_obj_t b = call(s, ZV_QSTR_encode, {});
    size_t sl, bl;
    // Compares pointers, not bytes. One buffer can serve both objects because str text is held as
    // UTF-8 already and neither type can be changed afterwards.
    EXPECT_EQ(zv_obj_str_get_data(s, &sl), zv_obj_str_get_data(b, &bl));
    EXPECT_EQ(sl, bl);
    zv_obj_t back = call(b, ZV_QSTR_decode, {});
    // The way back must end at the same buffer too, even though decode has to check the bytes
    // before it accepts them.
    EXPECT_EQ(zv_obj_str_get_data(back, &sl), zv_obj_str_get_data(b, &bl));
    EXPECT_TRUE(zv_obj_str_equal(back, s));
}

TEST_F(StrTest, AccessorsRefuseOtherTypes) {
    EXPECT_EQ(run([] {
                  zv_obj_str_get_str(I(1));
                  // Reached only when nothing was raised; run would then give 'None' and the
                  // comparison would fail.
                  return ZV_CONST_NONE;
              }),
              "TypeError: can't convert 'int' object to str implicitly");
    // The checked form insists on the str type: the bytes object is refused although its content
    // would make a valid name.
    EXPECT_EQ(run([] { return zv_obj_str_intern_checked(B("x")); }),
              "TypeError: can't convert 'bytes' object to str implicitly");
    EXPECT_EQ(run([] { return zv_obj_str_intern_checked(S("x")); }), "'x'");
}

// ---- indexing ---------------------------------------------------------------------

TEST_F(StrTest, CodePointIndexing) {
    // "héllo€" : h é l l o €
    const char *text = "h\xc3\xa9llo\xe2\x82\xac";
    // The text is 6 code points in 9 bytes: h takes 1, é takes 2, l l o take 3 and € takes 3.
    // Valid indices run from -6 to 5, so 6 and -7 are the first ones outside. Index -5 means 6 - 5
    // = 1, the é.
    struct {
        zv_int_t index;
        const char *expect;
    } cases[] = {
        {0, "'h'"}, {1, "'\xc3\xa9'"}, {5, "'\xe2\x82\xac'"}, {-1, "'\xe2\x82\xac'"}, {-5, "'\xc3\xa9'"},
        {-6, "'h'"}, {6, "IndexError: string index out of range"}, {-7, "IndexError: string index out of range"},
    };
    for (const auto &c : cases) {
        // ZV_WORD_SENTINEL in the value position asks for a load rather than a store or a delete.
        EXPECT_EQ(run([&] { return zv_obj_subscr(S(text), I(c.index), ZV_WORD_SENTINEL); }), c.expect) << c.index;
    }
    // Slice bounds clamp to the ends reached.
    size_t len = strlen(text);
    const byte *d = reinterpret_cast<const byte *>(text);
    // The final true marks a slice bound, which clamps instead of raising: 100 gives the end
    // pointer d + 9, one past the last byte.
    EXPECT_EQ(str_index_to_ptr(&zv_type_str, d, len, I(100), true), d + len);
    EXPECT_EQ(str_index_to_ptr(&zv_type_str, d, len, I(-100), true), d);
    // Index 2 skips h (1 byte) and é (2 bytes), so the pointer is 3 bytes in, at the first l.
    EXPECT_EQ(str_index_to_ptr(&zv_type_str, d, len, I(2), true), d + 3);
    EXPECT_EQ(run([&] { return zv_obj_subscr(S(text), S("x"), ZV_WORD_SENTINEL); }),
              "TypeError: string indices must be integers, not str");
}

// ---- methods ----------------------------------------------------------------------

TEST_F(StrTest, MendedCodePointHandling) {
    // strip matches whole code points: 'è' must not strip part of 'é'.
    EXPECT_EQ(run([] { return call(S("\xc3\xa9" "a"), ZV_QSTR_strip, {S("\xc3\xa8")}); }), "'\xc3\xa9" "a'");
    // Whole sequences go from both ends, so 5 bytes shrink to the single byte of 'a'.
    EXPECT_EQ(run([] { return call(S("\xc3\xa9" "a\xc3\xa9"), ZV_QSTR_strip, {S("\xc3\xa9")}); }), "'a'");
    EXPECT_EQ(run([] { return call(S("\xe2\x82\xac" "b"), ZV_QSTR_lstrip, {S("\xe2\x82\xac")}); }), "'b'");
    // hex separators must be ASCII (a str result must stay valid text).
    EXPECT_EQ(run([] { return call(B("ab"), ZV_QSTR_hex, {S("\xc3\xa9")}); }), "ValueError: sep must be ASCII.");
    // The separator goes between bytes only: 0x61 and 0x62 give two digit pairs and one colon.
    EXPECT_EQ(run([] { return call(B("ab"), ZV_QSTR_hex, {S(":")}); }), "'61:62'");
    // Precisions count code points.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, S("%.1s|"), S("\xc3\xa9" "x")); }), "'\xc3\xa9|'");
    // Two code points are 3 + 2 = 5 bytes here. Counting bytes instead would cut the euro sign
    // apart and leave invalid text.
    EXPECT_EQ(run([] { return call(S("{:.2}|"), ZV_QSTR_format, {S("\xe2\x82\xac\xc3\xa9z")}); }),
              "'\xe2\x82\xac\xc3\xa9|'");
    // %c range-checks an int.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, S("%c"), I(0x110000)); }),
              "OverflowError: char not in range(0x110000)");
    // In a str template %c makes a code point, so 0x20AC comes out as the three bytes e2 82 ac.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, S("%c"), I(0x20AC)); }), "'\xe2\x82\xac'");
    // In a bytes template %c makes one byte, so 256 is the first value refused.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, B("%c"), I(256)); }),
              "OverflowError: %c arg not in range(256)");
    // An unsupported non-ASCII conversion character is reported whole.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, S("%\xc3\xa9"), I(1)); }),
              "ValueError: unsupported format character '\xc3\xa9' (0xe9) at index 1");
}

// Compares object words. The text has to be a heap string: with an interned one, an equal result
// would be the same word anyway and the test would show nothing.
TEST_F(StrTest, UnchangedResultsAreTheObjectItself) {
    zv_obj_t s = S("unchanged heap text");
    EXPECT_EQ(call(s, ZV_QSTR_strip, {}), s);
    EXPECT_EQ(call(s, ZV_QSTR_replace, {S("zz"), S("y")}), s);
    // 'u' does occur, but a count of 0 permits no replacement, so this reaches the unchanged
    // result another way than the absent 'zz' above.
    EXPECT_EQ(call(s, ZV_QSTR_replace, {S("u"), S("y"), I(0)}), s);
    // The text has 19 characters, more than the width of 3, so there is no padding to add.
    EXPECT_EQ(call(s, ZV_QSTR_center, {I(3)}), s);
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_ADD, s, S("")), s);
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_ADD, S(""), s), s);
}

// One call on a str receiver and the text run should give for it. The fields are plain C data, so
// building the table creates no objects.
struct MethodCase {
    const char *self;
    qstr name;
    std::vector<const char *> args;  // str arguments; "#n" is the int n
    const char *expect;
};

// "#-1" becomes atoi("-1") = -1. An empty string has only its terminator at a[0] and so goes to S.
// A str argument that starts with '#' can't be written in the table.
zv_obj_t arg_of(const char *a) { return a[0] == '#' ? I(atoi(a + 1)) : S(a); }

TEST_F(StrTest, MethodTable) {
    // Positions count code points: the second "llo" of "héllo héllo" is at 8, though at byte 10.
    // An empty needle matches at every boundary, so count gives 3 for two é, and a limit of 2
    // turns "ab" into "-a-b"; a start beyond the end still gives -1. center puts the odd space on
    // the right: "abc" in 6 has 3 to spare, 1 left and 2 right. Case and class tests cover ASCII
    // only, so É stays as it is in lower.
    const MethodCase cases[] = {
        {"h\xc3\xa9llo h\xc3\xa9llo", ZV_QSTR_find, {"llo"}, "2"},
        {"h\xc3\xa9llo h\xc3\xa9llo", ZV_QSTR_rfind, {"llo"}, "8"},
        {"h\xc3\xa9llo", ZV_QSTR_find, {"l", "#3", "#4"}, "3"},
        {"abc", ZV_QSTR_find, {"", "#5"}, "-1"},
        {"abc", ZV_QSTR_rfind, {""}, "3"},
        {"abc", ZV_QSTR_index, {"z"}, "ValueError: substring not found"},
        {"aaaa", ZV_QSTR_count, {"aa"}, "2"},
        {"\xc3\xa9\xc3\xa9", ZV_QSTR_count, {""}, "3"},
        {"a,b,,c", ZV_QSTR_split, {","}, "['a', 'b', '', 'c']"},
        {"  a  b ", ZV_QSTR_split, {}, "['a', 'b']"},
        {"a  b  c  ", ZV_QSTR_split, {"#-1"}, "TypeError: can't convert 'int' object to str implicitly"},
        {"abc", ZV_QSTR_split, {""}, "ValueError: empty separator"},
        {"a,b,c", ZV_QSTR_rsplit, {",", "#1"}, "['a,b', 'c']"},
        {",a,", ZV_QSTR_rsplit, {",", "#5"}, "['', 'a', '']"},
        {"a\nb\r\nc\rd\n", ZV_QSTR_splitlines, {}, "['a', 'b', 'c', 'd']"},
        {"a=b=c", ZV_QSTR_rpartition, {"="}, "('a=b', '=', 'c')"},
        {"abc", ZV_QSTR_partition, {"="}, "('abc', '', '')"},
        {"", ZV_QSTR_replace, {"", "x"}, "'x'"},
        {"ab", ZV_QSTR_replace, {"", "-"}, "'-a-b-'"},
        {"ab", ZV_QSTR_replace, {"", "-", "#2"}, "'-a-b'"},
        {"\xc3\xa9\xc3\xa9", ZV_QSTR_replace, {"", "."}, "'.\xc3\xa9.\xc3\xa9.'"},
        {"aaa", ZV_QSTR_replace, {"a", "", "#2"}, "'a'"},
        {"abc", ZV_QSTR_center, {"#6"}, "' abc  '"},
        {"ab", ZV_QSTR_center, {"#5"}, "' ab  '"},
        {"\xc3\xa9", ZV_QSTR_center, {"#3"}, "' \xc3\xa9 '"},
        {"Hello \xc3\x89", ZV_QSTR_lower, {}, "'hello \xc3\x89'"},
        {"\xc3\xa9", ZV_QSTR_isalpha, {}, "False"},
        {"ABC1", ZV_QSTR_isupper, {}, "True"},
        {"123", ZV_QSTR_isupper, {}, "False"},
        {"", ZV_QSTR_isspace, {}, "False"},
        {"abc", ZV_QSTR_startswith, {"b", "#1"}, "True"},
        {"abc", ZV_QSTR_endswith, {"b", "#0", "#2"}, "True"},
        {"-", ZV_QSTR_join, {"xyz"}, "'x-y-z'"},
    };
    for (const auto &c : cases) {
        std::string got = run([&] {
            // Room for four arguments, so a row may not list more.
            zv_obj_t args[4];
            size_t n = 0;
            for (const char *a : c.args) {
                args[n++] = arg_of(a);
            }
            // The steps of call are repeated here because call takes an initializer_list, whose
            // length is fixed in the source, while the rows differ in length at run time.
            zv_obj_t buf[8];
            zv_load_method(S(c.self), c.name, buf);
            for (size_t i = 0; i < n; ++i) {
                buf[2 + i] = args[i];
            }
            return zv_call_method_n_kw(n, 0, buf);
        });
        EXPECT_EQ(got, c.expect) << c.self << "." << qstr_str(c.name);
    }
}

TEST_F(StrTest, SplitLimitsAndRsplitWithoutSeparator) {
    // One split makes two parts. The run of spaces after 'a' is consumed whole, but the remainder
    // keeps its inner and trailing spaces.
    EXPECT_EQ(run([] { return call(S("a  b  c  "), ZV_QSTR_split, {ZV_CONST_NONE, I(1)}); }), "['a', 'b  c  ']");
    // Splitting on whitespace from the right with a limit is refused outright. Without a limit, as
    // in the next check, the direction makes no difference and the result is that of split.
    EXPECT_EQ(run([] { return call(S("a b c"), ZV_QSTR_rsplit, {ZV_CONST_NONE, I(1)}); }),
              "NotImplementedError: rsplit(None,n)");
    EXPECT_EQ(run([] { return call(S("a b"), ZV_QSTR_rsplit, {ZV_CONST_NONE}); }), "['a', 'b']");
    // The bad item comes second, so join has to look at more than the first one.
    EXPECT_EQ(run([] { return call(S("x"), ZV_QSTR_join, {T({S("a"), I(1)})}); }),
              "TypeError: join expects a list of str/bytes objects consistent with self object");
    EXPECT_EQ(run([] { return call(S("abc"), ZV_QSTR_find, {B("a")}); }),
              "TypeError: can't convert 'bytes' object to str implicitly");
    EXPECT_EQ(run([] { return call(B("abc"), ZV_QSTR_find, {S("a")}); }),
              "TypeError: can't convert 'str' object to bytes implicitly");
    // A bytes receiver also takes an int as a single byte: 99 is 'c', found at index 2. The next
    // check shows that 256 is refused rather than wrapped.
    EXPECT_EQ(run([] { return call(B("abc"), ZV_QSTR_find, {I(99)}); }), "2");
    EXPECT_EQ(run([] { return call(B("abc"), ZV_QSTR_find, {I(256)}); }), "ValueError: bytes value out of range");
}

TEST_F(StrTest, OperatorsAcrossKinds) {
    struct {
        zv_binary_op_t op;
        // Lambdas without captures convert to plain function pointers, so the operands are made
        // when run calls them and not when the table is built.
        zv_obj_t (*lhs)();
        zv_obj_t (*rhs)();
        const char *expect;
    } cases[] = {
        {ZV_BINARY_OP_ADD, [] { return B("a"); }, [] { return S("b"); }, "b'ab'"},
        {ZV_BINARY_OP_CONTAINS, [] { return B("a"); }, [] { return S("a"); }, "True"},
        {ZV_BINARY_OP_CONTAINS, [] { return S("a"); }, [] { return B("a"); },
         "TypeError: can't convert 'bytes' object to str implicitly"},
        {ZV_BINARY_OP_MULTIPLY, [] { return S("ab"); }, [] { return I(-1); }, "''"},
        {ZV_BINARY_OP_MULTIPLY, [] { return B("ab"); }, [] { return I(3); }, "b'ababab'"},
        {ZV_BINARY_OP_MULTIPLY, [] { return S("ab"); }, [] { return I(0x3FFFFFFF); },
         "OverflowError: small int overflow"},
        {ZV_BINARY_OP_LESS, [] { return S("\xc3\xa9"); }, [] { return S("z"); }, "False"},
        {ZV_BINARY_OP_LESS, [] { return S("ab"); }, [] { return S("abc"); }, "True"},
        {ZV_BINARY_OP_EQUAL, [] { return B("a"); }, [] { return S("a"); }, "False"},
    };
    // A bytes left operand accepts str for + and containment, while str refuses bytes; equality
    // between the two is False and does not raise. A negative repeat count gives an empty string,
    // and 2 * 0x3FFFFFFF bytes overflows. Ordering follows the bytes: é begins with c3, above the
    // 7a of z, and a prefix sorts before the longer text.
    for (const auto &c : cases) {
        EXPECT_EQ(run([&] { return zv_binary_op(c.op, c.lhs(), c.rhs()); }), c.expect) << c.expect;
    }
}

// ---- repr ---------------------------------------------------------------------------

TEST_F(StrTest, ReprQuotesAndEscapes) {
    // Single quotes are the default; double quotes are used when the text has a single quote and
    // no double one, and with both the single quote is escaped. Unprintable code points are
    // escaped by size: U+00A0 takes two hex digits, U+2028 four and U+1FFFF eight. Printable ones
    // such as U+1F600 stay raw.
    struct {
        const char *text;
        const char *expect;
    } cases[] = {
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"both ' and \"", "'both \\' and \"'"},
        {"\\\t\n\r\x01\x7f", "'\\\\\\t\\n\\r\\x01\\x7f'"},
        {"\xc2\xa0\xc2\xad\xc2\xa1", "'\\xa0\\xad\xc2\xa1'"},            // nbsp, soft hyphen, then a plain char
        {"\xe2\x80\xa8\xe2\x80\x8b\xef\xbf\xbf", "'\\u2028\\u200b\\uffff'"},
        {"\xf0\x9f\xbf\xbf\xf0\x9f\x98\x80", "'\\U0001ffff\xf0\x9f\x98\x80'"},
        {"\xe3\x80\x80", "'\xe3\x80\x80'"},  // U+3000 prints raw
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run([&] { return S(c.text); }), c.expect) << c.text;
    }
    // The explicit length of 5 is needed because the literal starts with a NUL. Unlike str, bytes
    // show 0x80 and 0xff as escapes, having no code points to print.
    EXPECT_EQ(run([] { return B(std::string("\x00\x7f\x80\xff'", 5)); }), "b\"\\x00\\x7f\\x80\\xff'\"");
    // JSON requires double quotes and has no two-digit hex escape, so 0x01 becomes the four-digit
    // form.
    EXPECT_EQ(text_of(S("a\"b\\\n\x01"), PRINT_JSON), "\"a\\\"b\\\\\\n\\u0001\"");
    // bytes have no plain text form, so even PRINT_STR keeps the prefix and quotes.
    EXPECT_EQ(text_of(B("ab"), PRINT_STR), "b'ab'");
}

// ---- formatting -------------------------------------------------------------------------

struct FormatCase {
    const char *templ;
    // Functions that make the arguments, called inside run just before the template is applied.
    // FormatTable and PercentTable share this type.
    std::vector<zv_obj_t (*)()> args;
    const char *expect;
};

zv_obj_t a_int_1() { return I(1); }
zv_obj_t a_int_m3() { return I(-3); }
zv_obj_t a_int_255() { return I(255); }
zv_obj_t a_int_1234() { return I(1234); }
zv_obj_t a_int_3() { return I(3); }
zv_obj_t a_str_a() { return S("a"); }
zv_obj_t a_str_ab() { return S("ab"); }
zv_obj_t a_float_pi() { return zv_obj_new_float(3.14159f); }
zv_obj_t a_float_2() { return zv_obj_new_float(2.0f); }
zv_obj_t a_bool_t() { return ZV_CONST_TRUE; }

TEST_F(StrTest, FormatTable) {
    // A nested {} takes the next automatic argument: "{:>{}}" uses 'a', then 3, giving two spaces
    // and a. A leading 0 pads an int after its sign (-0003) but a str on its right (ab000). With
    // grouping, width 8 yields the nine characters 0,001,234, since eight would start with a
    // comma. !r applies before the width, so the three characters of the repr get two spaces.
    // Doubled braces print one brace, so "{{}}{{{}}}" with 1 gives {}{1}.
    const FormatCase cases[] = {
        {"{:>{}}", {a_str_a, a_int_3}, "'  a'"},
        {"{}{0}", {a_int_1}, "ValueError: can't switch from automatic field numbering to manual field specification"},
        {"{0}{}", {a_int_1}, "ValueError: can't switch from manual field specification to automatic field numbering"},
        {"{}{}", {a_int_1}, "IndexError: tuple index out of range"},
        {"{:=5}", {a_str_a}, "ValueError: '=' alignment not allowed in string format specifier"},
        {"{:05}", {a_int_m3}, "'-0003'"},
        {"{:05}", {a_str_ab}, "'ab000'"},
        {"{:#x}|{:X}|{:#o}|{:b}", {a_int_255, a_int_255, a_int_255, a_int_3}, "'0xff|FF|0o377|11'"},
        {"{:08,}", {a_int_1234}, "'0,001,234'"},
        {"{:^7}|", {a_str_ab}, "'  ab   |'"},
        {"{:.2f}|{:5}|{:.3}", {a_float_pi, a_float_2, a_float_2}, "'3.14|    2|2'"},
        {"{:d}|{}", {a_bool_t, a_bool_t}, "'1|True'"},
        {"{!r:>5}", {a_str_a}, "\"  'a'\""},
        {"{:+s}", {a_str_a}, "ValueError: sign not allowed in string format specifier"},
        {"{:+c}", {a_int_255}, "ValueError: sign not allowed with integer format specifier 'c'"},
        {"{:s}", {a_int_1}, "ValueError: unknown format code 's' for object of type 'int'"},
        {"{:d}", {a_str_a}, "ValueError: unknown format code 'd' for object of type 'str'"},
        {"{:q}", {a_int_1}, "ValueError: invalid format specifier"},
        {"{!x}", {a_int_1}, "ValueError: bad conversion specifier"},
        {"{0.x}", {a_int_1}, "NotImplementedError: attributes not supported"},
        {"{", {}, "ValueError: unmatched '{' in format"},
        {"}", {}, "ValueError: unmatched '}' in format"},
        {"{!r x}", {a_int_1}, "ValueError: expected ':' after format specifier"},
        {"{{}}{{{}}}", {a_int_1}, "'{}{1}'"},
    };
    for (const auto &c : cases) {
        std::string got = run([&] {
            zv_obj_t args[8];
            // Slot 0 holds the template, as self would be for a method, so n starts at 1 and
            // counts it. Seven slots remain for arguments.
            args[0] = S(c.templ);
            size_t n = 1;
            for (auto f : c.args) {
                args[n++] = f();
            }
            return zv_obj_str_format(n, args, nullptr);
        });
        EXPECT_EQ(got, c.expect) << c.templ;
    }
}

TEST_F(StrTest, FormatKeywords) {
    EXPECT_EQ(run([] {
                  zv_map_t kw;
                  zv_map_init(&kw, 2);
                  // The lookup adds the key and returns its map element, whose value is then
                  // filled in directly.
                  zv_map_lookup(&kw, ZV_OBJ_NEW_QSTR(ZV_QSTR_key), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = I(7);
                  zv_obj_t t = S("<{key}>");
                  return zv_obj_str_format(1, &t, &kw);
              }),
              "'<7>'");
    std::string missing = run([] {
        zv_obj_t t = S("{nokey}");
        // A null keyword map has to act like an empty one: the name is reported as missing.
        return zv_obj_str_format(1, &t, nullptr);
    });
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // message is otherwise checked just for the name, so its exact wording is left open.
    EXPECT_EQ(missing.rfind("KeyError: ", 0), 0u) << missing;
    EXPECT_NE(missing.find("nokey"), std::string::npos) << missing;
}

TEST_F(StrTest, PercentTable) {
    // A star takes its number from the arguments: "%*d" with 3 and 1 gives a width of 3, and
    // "%.*s" with 1 and 'ab' keeps one character. Both a shortage and a surplus of arguments
    // raise. "%d" cuts the float 3.14159 to 3, and "%%" consumes no argument. Error positions
    // count from 0, so in "%y" the y is at index 1.
    const FormatCase cases[] = {
        {"%5.2f|%-3d|%x", {a_float_pi, a_int_1, a_int_255}, "' 3.14|1  |ff'"},
        {"%d %d", {a_int_1}, "TypeError: format string needs more arguments"},
        {"%d", {a_int_1, a_int_1}, "TypeError: format string didn't convert all arguments"},
        {"%05d|%+d|% d|%#o|%#X", {a_int_m3, a_int_3, a_int_3, a_int_255, a_int_255}, "'-0003|+3| 3|0o377|0XFF'"},
        {"%*d|%.*s|", {a_int_3, a_int_1, a_int_1, a_str_ab}, "'  1|a|'"},
        {"%s %r %c", {a_str_a, a_str_a, a_str_a}, "\"a 'a' a\""},
        {"%c", {a_str_ab}, "TypeError: %c needs int or char"},
        {"%", {}, "ValueError: incomplete format"},
        {"%5", {a_int_1}, "ValueError: incomplete format"},
        {"%(a)s", {a_int_1}, "TypeError: format needs a dict"},
        {"%y", {a_int_1}, "ValueError: unsupported format character 'y' (0x79) at index 1"},
        {"%d%%", {a_float_pi}, "'3%'"},
    };
    for (const auto &c : cases) {
        std::string got = run([&] {
            zv_obj_t args[8];
            size_t n = 0;
            for (auto f : c.args) {
                args[n++] = f();
            }
            // The arguments always go in as a tuple here, empty for the row that has none. Other
            // checks pass a lone object, which counts as the single argument.
            return zv_binary_op(ZV_BINARY_OP_MODULO, S(c.templ), zv_obj_new_tuple(n, args));
        });
        EXPECT_EQ(got, c.expect) << c.templ;
    }
    // A bytes template keeps bytes arguments raw; a str template shows their repr.
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, B("%s"), B("ab")); }), "b'ab'");
    EXPECT_EQ(run([] { return zv_binary_op(ZV_BINARY_OP_MODULO, S("%s"), B("ab")); }), "\"b'ab'\"");
}

TEST_F(StrTest, BytesHexAndFromhex) {
    EXPECT_EQ(run([] { return call(B(std::string("\x01\xab", 2)), ZV_QSTR_hex, {}); }), "'01ab'");
    // The separator may be bytes as well as str, yet the result is a str either way.
    EXPECT_EQ(run([] { return call(B("abc"), ZV_QSTR_hex, {B("-")}); }), "'61-62-63'");
    // fromhex is looked up on the type object itself, so no bytes instance is needed. The space
    // between the digit pairs is skipped.
    EXPECT_EQ(run([] { return call(ZV_OBJ_FROM_PTR(&zv_type_bytes), ZV_QSTR_fromhex, {S("01 02")}); }),
              "b'\\x01\\x02'");
    // Three digits leave the last pair incomplete.
    EXPECT_EQ(run([] { return call(ZV_OBJ_FROM_PTR(&zv_type_bytes), ZV_QSTR_fromhex, {S("012")}); }),
              "ValueError: non-hex digit");
    // A space may stand between pairs but not inside one.
    EXPECT_EQ(run([] { return call(ZV_OBJ_FROM_PTR(&zv_type_bytes), ZV_QSTR_fromhex, {S("0 1")}); }),
              "ValueError: non-hex digit");
}

TEST_F(StrTest, Constructors) {
    // Calls the type's make_new slot directly with args.size() positional and no keyword
    // arguments.
    auto make = [](const zv_obj_type_t *t, std::initializer_list<zv_obj_t> args) {
        return ZV_OBJ_TYPE_GET_SLOT(t, make_new)(t, args.size(), 0, args.begin());
    };
    // A lone int is a length, giving that many zero bytes; ints inside a tuple, as two checks
    // below, are byte values.
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {I(3)}); }), "b'\\x00\\x00\\x00'");
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {I(-1)}); }), "ValueError: ");
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {T({I(1), I(256)})}); }), "ValueError: bytes value out of range");
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {S("x")}); }), "TypeError: string argument without an encoding");
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {I(1), S("utf-8")}); }), "TypeError: wrong number of arguments");
    // The text is valid UTF-8, so the error shows that the ascii encoding is really applied.
    EXPECT_EQ(run([&] { return make(&zv_type_bytes, {S("\xc3\xa9"), S("ascii")}); }), "UnicodeError: ");
    EXPECT_EQ(run([&] { return make(&zv_type_str, {B("\xff"), S("utf-8")}); }), "UnicodeError: ");
    // The name is rejected even though these two bytes are plain ASCII.
    EXPECT_EQ(run([&] { return make(&zv_type_str, {B("ab"), S("latin-1")}); }), "LookupError: unknown encoding: latin-1");
    EXPECT_EQ(run([&] { return make(&zv_type_str, {I(12)}); }), "'12'");
    EXPECT_EQ(run([&] { return make(&zv_type_str, {}); }), "''");
    EXPECT_EQ(run([] {
                  // Keyword arguments are passed as key and value pairs after the positional ones,
                  // so none positional and one keyword take two words.
                  zv_obj_t kw[2] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_key), I(1)};
                  return ZV_OBJ_TYPE_GET_SLOT(&zv_type_str, make_new)(&zv_type_str, 0, 1, kw);
              }),
              "NotImplementedError: keyword argument(s) not implemented - use normal args instead");
}

}  // namespace
