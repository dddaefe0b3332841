// Lexer: token kinds, token text, positions, indentation, strings, f-string
// rewriting and the failure paths (error tokens, exceptions, reader release).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "ports/zephyr-tw/supervisor/hostfs.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/qstr.h"
#include "tests/unit/zv_fixture.h"

namespace {

struct Tok {
    zv_token_kind_t kind;
    std::string text;
    size_t line;
    size_t column;
};

// All tokens up to and including END (capped, so a lexer that never ends
// fails the test instead of hanging it).
std::vector<Tok> lex_all(const std::string &src) {
    std::vector<Tok> out;
    zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, src.data(), src.size(), 0);
    for (int guard = 0; guard < 10000; ++guard) {
        out.push_back({lex->tok_kind, std::string(lex->vstr.buf, lex->vstr.len), lex->tok_line, lex->tok_column});
        if (lex->tok_kind == ZV_TOKEN_END) {
            break;
        }
        zv_lexer_to_next(lex);
    }
    zv_lexer_free(lex);
    return out;
}

std::vector<zv_token_kind_t> kinds(const std::string &src) {
    std::vector<zv_token_kind_t> k;
    for (const Tok &t : lex_all(src)) {
        k.push_back(t.kind);
    }
    return k;
}

// Shorter spellings for the tables.
constexpr zv_token_kind_t END = ZV_TOKEN_END, NL = ZV_TOKEN_NEWLINE, IND = ZV_TOKEN_INDENT,
                          DED = ZV_TOKEN_DEDENT, NAME = ZV_TOKEN_NAME, INT = ZV_TOKEN_INTEGER,
                          FLT = ZV_TOKEN_FLOAT_OR_IMAG, STR = ZV_TOKEN_STRING, BYT = ZV_TOKEN_BYTES,
                          LP = ZV_TOKEN_DEL_PAREN_OPEN, RP = ZV_TOKEN_DEL_PAREN_CLOSE,
                          COMMA = ZV_TOKEN_DEL_COMMA, DOT = ZV_TOKEN_DEL_PERIOD, COLON = ZV_TOKEN_DEL_COLON,
                          EQ = ZV_TOKEN_DEL_EQUAL, INVALID = ZV_TOKEN_INVALID;

class LexerTest : public ZvFixture {};

struct KindCase {
    const char *name;
    std::string src;
    std::vector<zv_token_kind_t> expected;
};

TEST_F(LexerTest, TokenKindSequences) {
    const KindCase cases[] = {
        {"empty source", "", {END}},
        {"final line break supplied", "x", {NAME, NL, END}},
        {"blank and comment lines vanish", "x\n\n   # c\n\ny\n", {NAME, NL, NAME, NL, END}},
        {"indented comment before statement", "  # c\nx\n", {NL, NAME, NL, END}},
        {"indent and dedent", "if x:\n    a\nb\n",
         {ZV_TOKEN_KW_IF, NAME, COLON, NL, IND, NAME, NL, DED, NAME, NL, END}},
        {"tab equals eight spaces", "if x:\n\ta\n        b\n",
         {ZV_TOKEN_KW_IF, NAME, COLON, NL, IND, NAME, NL, NAME, NL, DED, END}},
        {"dedent mismatch", "if x:\n    a\n  b\n",
         {ZV_TOKEN_KW_IF, NAME, COLON, NL, IND, NAME, ZV_TOKEN_DEDENT_MISMATCH, DED, NAME, NL, END}},
        {"open blocks close at end", "if a:\n if b:\n  c",
         {ZV_TOKEN_KW_IF, NAME, COLON, NL, IND, ZV_TOKEN_KW_IF, NAME, COLON, NL, IND, NAME, NL, DED, DED, END}},
        {"indented first line", "  x = 1", {IND, EQ, INT, NL, END}},
        {"line breaks inside brackets", "f(1,\n      2)", {NAME, LP, INT, COMMA, INT, RP, NL, END}},
        {"backslash continuation", "a = \\\n  1\n", {NAME, EQ, INT, NL, END}},
        {"augmented shift", "a <<= 1", {NAME, ZV_TOKEN_DEL_DBL_LESS_EQUAL, INT, NL, END}},
        {"separate less-thans", "a < < 1", {NAME, ZV_TOKEN_OP_LESS, ZV_TOKEN_OP_LESS, INT, NL, END}},
        {"lone bang", "!", {INVALID, NL, END}},
        {"not equal", "a != b", {NAME, ZV_TOKEN_OP_NOT_EQUAL, NAME, NL, END}},
        {"arrow", "->", {ZV_TOKEN_DEL_MINUS_MORE, NL, END}},
        {"walrus and colon", ":= :", {ZV_TOKEN_OP_ASSIGN, COLON, NL, END}},
        {"power family", "** **= * *=",
         {ZV_TOKEN_OP_DBL_STAR, ZV_TOKEN_DEL_DBL_STAR_EQUAL, ZV_TOKEN_OP_STAR, ZV_TOKEN_DEL_STAR_EQUAL, NL, END}},
        {"slash family", "/ /= // //=",
         {ZV_TOKEN_OP_SLASH, ZV_TOKEN_DEL_SLASH_EQUAL, ZV_TOKEN_OP_DBL_SLASH, ZV_TOKEN_DEL_DBL_SLASH_EQUAL, NL, END}},
        {"shift family", ">> >>= >= >",
         {ZV_TOKEN_OP_DBL_MORE, ZV_TOKEN_DEL_DBL_MORE_EQUAL, ZV_TOKEN_OP_MORE_EQUAL, ZV_TOKEN_OP_MORE, NL, END}},
        {"equal family", "= == -= - ~ @ @=",
         {EQ, ZV_TOKEN_OP_DBL_EQUAL, ZV_TOKEN_DEL_MINUS_EQUAL, ZV_TOKEN_OP_MINUS, ZV_TOKEN_OP_TILDE, ZV_TOKEN_OP_AT,
          ZV_TOKEN_DEL_AT_EQUAL, NL, END}},
        {"period and ellipsis", "a.b ... ..",
         {NAME, DOT, NAME, ZV_TOKEN_ELLIPSIS, DOT, DOT, NL, END}},
        {"adjacent strings join", "'abc' \"def\"", {STR, NL, END}},
        {"string then bytes", "'a' b'b'", {STR, BYT, NL, END}},
        {"unterminated string", "'abc\nx\n", {ZV_TOKEN_LONELY_STRING_OPEN, NL, NAME, NL, END}},
        {"short hex escape", "'\\x4'", {INVALID, NL, END}},
        {"octal escape too big for bytes", "b'\\777'", {INVALID, NL, END}},
        {"upper-case prefix is a name", "R'x'", {NAME, STR, NL, END}},
        {"NUL outside a string", std::string("x\0", 2), {NAME, INVALID, NL, END}},
        {"invalid UTF-8 in a string", "'\xff'", {INVALID, NL, END}},
        {"invalid UTF-8 in a name", "a\xc3", {INVALID, NL, END}},
        {"byte-order mark skipped", "\xef\xbb\xbfx = 1", {NAME, EQ, INT, NL, END}},
        {"byte-order mark only at the start", "x\n\xef\xbb\xbfy", {NAME, NL, NAME, NL, END}},
        {"UTF-8 name", "\xc3\xa9t\xc3\xa9 = 1", {NAME, EQ, INT, NL, END}},
        {"__debug__ is True", "__debug__", {ZV_TOKEN_KW_TRUE, NL, END}},
        {"keywords and near misses", "None Non yield lambda nonlocal not_", {
            ZV_TOKEN_KW_NONE, NAME, ZV_TOKEN_KW_YIELD, ZV_TOKEN_KW_LAMBDA, ZV_TOKEN_KW_NONLOCAL, NAME, NL, END}},
        {"f-string empty field", "f'{}'", {ZV_TOKEN_MALFORMED_FSTRING, NL, END}},
        {"f-string blank field", "f'{ }'", {ZV_TOKEN_MALFORMED_FSTRING, NL, END}},
        {"f-string equals only", "f'{=}'", {ZV_TOKEN_MALFORMED_FSTRING, NL, END}},
        {"indentation beyond 16 bits", "if x:\n" + std::string(70000, ' ') + "y\n",
         {ZV_TOKEN_KW_IF, NAME, COLON, INVALID, NAME, NL, END}},
        {"f-string unterminated field", "f'{x", {ZV_TOKEN_LONELY_STRING_OPEN, END}},
    };
    for (const KindCase &c : cases) {
        EXPECT_EQ(kinds(c.src), c.expected) << c.name;
    }
}

TEST_F(LexerTest, LineEndingsAreEquivalent) {
    std::vector<zv_token_kind_t> lf = kinds("if a:\n  b\n\nc\n");
    EXPECT_EQ(kinds("if a:\r\n  b\r\n\r\nc\r\n"), lf);
    EXPECT_EQ(kinds("if a:\r  b\r\rc\r"), lf);
    // Only the one LF after a CR is dropped: CR LF LF is two line breaks.
    std::vector<Tok> t = lex_all("'''a\r\n\nb'''");
    ASSERT_EQ(t[0].kind, STR);
    EXPECT_EQ(t[0].text, "a\n\nb");
}

struct TextCase {
    std::string src;
    zv_token_kind_t kind;
    std::string text;
};

TEST_F(LexerTest, TokenText) {
    const TextCase cases[] = {
        {"1_000", INT, "1000"},
        {"0x1e5", INT, "0x1e5"},
        {"0B1_0", INT, "0B10"},
        {"1e5", FLT, "1e5"},
        {"1E+5", FLT, "1e+5"},
        {"2j", FLT, "2j"},
        {".5", FLT, ".5"},
        {"1.5e-3", FLT, "1.5e-3"},
        {"'abc' \"def\"", STR, "abcdef"},
        {"'a' r'\\n' u'b'", STR, "a\\nb"},
        {"b'\\u0041'", BYT, "\\u0041"},
        {"'\\u0041\\U00000042\\x43'", STR, "ABC"},
        {"'\\777'", STR, "\xc7\xbf"},
        {"'\\1010'", STR, "A0"},
        {"b'\\x00\\377'", BYT, std::string("\x00\xff", 2)},
        {"'\\a\\b\\f\\n\\r\\t\\v'", STR, "\a\b\f\n\r\t\v"},
        {"'\\q\\\\\\'\\\"'", STR, "\\q\\'\""},
        {"'a\\\nb'", STR, "ab"},
        {"r'\\''", STR, "\\'"},
        {"rb'\\x'", BYT, "\\x"},
        {"'''a\nb'''", STR, "a\nb"},
        {"\"\"\"x\"\"y\"\"\"", STR, "x\"\"y"},
        {"f'{{}}'", STR, "{{}}"},
        {"f'{x=}'", STR, "x={}"},
        {"f'a{x}b{y!r:>4}'", STR, "a{}b{!r:>4}"},
        {"'{a}' f'{b}'", STR, "{a}{}"},
    };
    for (const TextCase &c : cases) {
        std::vector<Tok> t = lex_all(c.src);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t[0].kind, c.kind) << c.src;
        EXPECT_EQ(t[0].text, c.text) << c.src;
    }
}

TEST_F(LexerTest, NulInStringReadsAsOne) {
    std::vector<Tok> t = lex_all(std::string("'a\0b'", 5));
    ASSERT_EQ(t[0].kind, STR);
    EXPECT_EQ(t[0].text, "a\x01" "b");
}

// The rewritten form of an f-string, as text: each token's kind, with the
// text of names and strings.
std::string rewritten(const std::string &src) {
    std::string out;
    for (const Tok &t : lex_all(src)) {
        if (t.kind == ZV_TOKEN_NEWLINE || t.kind == ZV_TOKEN_END) {
            continue;
        }
        if (!out.empty()) {
            out += ' ';
        }
        switch (t.kind) {
            case STR: out += "S'" + t.text + "'"; break;
            case NAME: out += t.text; break;
            case LP: out += "("; break;
            case RP: out += ")"; break;
            case COMMA: out += ","; break;
            case DOT: out += "."; break;
            default: out += "#" + std::to_string(t.kind); break;
        }
    }
    return out;
}

TEST_F(LexerTest, FStringRewriting) {
    EXPECT_EQ(rewritten("f'{x}'"), "S'{}' . format ( ( x ) , )");
    EXPECT_EQ(rewritten("f'{{}}'"), "S'{{}}' . format ( )");
    EXPECT_EQ(rewritten("f'{x=}'"), "S'x={}' . format ( ( x ) , )");
    EXPECT_EQ(rewritten("f'a{x}b{y!r:>4}'"), "S'a{}b{!r:>4}' . format ( ( x ) , ( y ) , )");
    // Nested format fields take their arguments in order.
    EXPECT_EQ(rewritten("f'{x:{w}}'"), "S'{:{}}' . format ( ( x ) , ( w ) , )");
    // Brackets inside the expression hide ':' and '}'.
    EXPECT_EQ(rewritten("f'{d[1:2]}'"), "S'{}' . format ( ( d #86 #9 #91 #9 #87 ) , )");
    // An f-string inside a field's expression.
    EXPECT_EQ(rewritten("f'{f\"{x}\"}'"), "S'{}' . format ( ( S'{}' . format ( ( x ) , ) ) , )");
    // The injected call comes before the rest of the line.
    EXPECT_EQ(rewritten("f'{x}' + y"), "S'{}' . format ( ( x ) , ) #63 y");
}

TEST_F(LexerTest, Positions) {
    std::vector<Tok> t = lex_all("a = 1\n\tb\nif x:\n  y\n");
    // a at 1:1, '=' at 1:3; the tab moves b to column 9.
    EXPECT_EQ(t[0].line, 1u);
    EXPECT_EQ(t[0].column, 1u);
    EXPECT_EQ(t[1].column, 3u);
    bool saw_b = false;
    for (const Tok &k : t) {
        if (k.kind == NAME && k.text == "b") {
            saw_b = true;
            EXPECT_EQ(k.line, 2u);
            EXPECT_EQ(k.column, 9u);
        }
        if (k.kind == NAME && k.text == "y") {
            EXPECT_EQ(k.line, 4u);
            EXPECT_EQ(k.column, 3u);
        }
    }
    EXPECT_TRUE(saw_b);
}

// Line of the first NAME token with the given text.
size_t line_of(const std::string &src, const std::string &name) {
    for (const Tok &t : lex_all(src)) {
        if (t.kind == NAME && t.text == name) {
            return t.line;
        }
    }
    return 0;
}

TEST_F(LexerTest, LinesStayRightAfterFStrings) {
    EXPECT_EQ(line_of("s = f'{a}'\nz\n", "z"), 2u);
    // Line breaks inside a field's expression are counted once.
    EXPECT_EQ(line_of("s = f'''{a +\nb}'''\nz\n", "z"), 3u);
    EXPECT_EQ(line_of("s = f'''{a +\nb} {c\n}'''\nz\n", "z"), 4u);
    EXPECT_EQ(line_of("s = (f'{a}'\n, f'''{b\n}''')\nz\n", "z"), 4u);
}

TEST_F(LexerTest, UnicodeNameEscapeRaises) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, "x = '\\N{DASH}'", 14, 0);
        zv_lexer_to_next(lex);
        zv_lexer_to_next(lex);
        nlr_pop();
        zv_lexer_free(lex);
        FAIL() << "no exception";
    } else {
        zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
        EXPECT_TRUE(zv_obj_is_type(exc, &zv_type_NotImplementedError));
    }
}

// A reader that counts its bytes and its close calls.
struct CountingReader {
    const char *src;
    size_t pos;
    size_t len;
    int closes;
};

zv_reader_byte_t counting_readbyte(void *data) {
    CountingReader *r = (CountingReader *)data;
    return r->pos < r->len ? (byte)r->src[r->pos++] : ZV_READER_EOF;
}

void counting_close(void *data) {
    ((CountingReader *)data)->closes++;
}

TEST_F(LexerTest, ReaderClosedOnceOnFreeAndWhenTheFirstTokenRaises) {
    CountingReader ok = {"x = 1\n", 0, 6, 0};
    zv_reader_t reader = {&ok, counting_readbyte, counting_close};
    zv_lexer_t *lex = zv_lexer_new(ZV_QSTR__lt_stdin_gt_, reader);
    EXPECT_EQ(ok.closes, 0);
    zv_lexer_free(lex);
    EXPECT_EQ(ok.closes, 1);

    // The first token raises: the lexer frees itself and closes the reader.
    CountingReader bad = {"'\\N{X}'\n", 0, 8, 0};
    reader = {&bad, counting_readbyte, counting_close};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_lexer_new(ZV_QSTR__lt_stdin_gt_, reader);
        nlr_pop();
        FAIL() << "no exception";
    }
    EXPECT_EQ(bad.closes, 1);
}

TEST_F(LexerTest, MemoryReaderFreesOnlyABufferItOwns) {
    const char text[] = "x = 1\n";
    const size_t n = sizeof(text) - 1;
    char *owned = (char *)m_malloc(n);
    char *shared = (char *)m_malloc(n);
    memcpy(owned, text, n);
    memcpy(shared, text, n);
    zv_lexer_free(zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, owned, n, n));
    zv_lexer_free(zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, shared, n, 0));
    zv_lexer_free(zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, text, n, ZV_READER_FREE_LEN_ROM));
    EXPECT_EQ(gc_nbytes(owned), 0u);
    EXPECT_GE(gc_nbytes(shared), n);
    m_free(shared);
}

// A stream class whose read() fails on a chosen call, for the file reader.
const char stream_class_src[] =
    "class Stream:\n"
    "    def __init__(self, data, fail_at):\n"
    "        self.data = data\n"
    "        self.pos = 0\n"
    "        self.calls = 0\n"
    "        self.fail_at = fail_at\n"
    "        self.closed = 0\n"
    "    def read(self, n):\n"
    "        self.calls += 1\n"
    "        if self.calls == self.fail_at:\n"
    "            raise OSError(5)\n"
    "        r = self.data[self.pos:self.pos + n]\n"
    "        self.pos += n\n"
    "        return r\n"
    "    def close(self):\n"
    "        self.closed += 1\n";

class FileReaderTest : public ZvFixture {
protected:
    zv_obj_t stream_class = ZV_WORD_NULL;

    void SetUp() override {
        ZvFixture::SetUp();
        zv_obj_t globals = zv_obj_new_dict(0);
        zv_obj_t exc = zv_catch([&] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_string_gt_, stream_class_src,
                sizeof(stream_class_src) - 1, 0);
            zv_obj_dict_t *g = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(globals);
            zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, g, g);
            stream_class = zv_obj_dict_get(globals, ZV_OBJ_NEW_QSTR(qstr_from_str("Stream")));
        });
        ASSERT_EQ(exc, ZV_WORD_NULL);
    }

    zv_obj_t new_stream(const std::string &data, int fail_at) {
        zv_obj_t args[2] = {zv_obj_new_bytes((const byte *)data.data(), data.size()), ZV_OBJ_NEW_SMALL_INT(fail_at)};
        return zv_call_function_n_kw(stream_class, 2, 0, args);
    }

    static zv_int_t attr_int(zv_obj_t o, const char *name) {
        return ZV_OBJ_SMALL_INT_VALUE(zv_load_attr(o, qstr_from_str(name)));
    }
};

TEST_F(FileReaderTest, ReadsTheWholeStreamAndClosesItOnce) {
    std::string src;
    for (int i = 0; i < 20; ++i) {
        src += "x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    zv_obj_t stream = new_stream(src, 0);
    std::string names;
    zv_obj_t exc = zv_catch([&] {
        zv_reader_t reader;
        zv_reader_new_stream(&reader, stream);
        zv_lexer_t *lex = zv_lexer_new(ZV_QSTR__lt_stdin_gt_, reader);
        while (lex->tok_kind != ZV_TOKEN_END) {
            if (lex->tok_kind == ZV_TOKEN_NAME) {
                names.append(lex->vstr.buf, lex->vstr.len);
            }
            zv_lexer_to_next(lex);
        }
        zv_lexer_free(lex);
    });
    ASSERT_EQ(exc, ZV_WORD_NULL);
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        expected += "x" + std::to_string(i);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(attr_int(stream, "closed"), 1);
    // 25-byte fills: the short last fill ends the input without another read.
    EXPECT_EQ(attr_int(stream, "calls"), (zv_int_t)(src.size() / ZV_READER_VFS_DEFAULT_BUF + 1));
}

TEST_F(FileReaderTest, AReadErrorIsAnOSErrorNotTheEndOfTheFile) {
    // 200 bytes of valid statements: a truncated read would still parse.
    std::string src;
    for (int i = 0; i < 20; ++i) {
        src += "y = 12345\n";
    }
    for (int fail_at : {1, 2, 4}) {
        zv_obj_t stream = new_stream(src, fail_at);
        zv_obj_t exc = zv_catch([&] {
            zv_reader_t reader;
            zv_reader_new_stream(&reader, stream);
            zv_lexer_t *lex = zv_lexer_new(ZV_QSTR__lt_stdin_gt_, reader);
            zv_parse_tree_t tree = zv_parse(lex, ZV_PARSE_FILE_INPUT);
            zv_parse_tree_clear(&tree);
        });
        ASSERT_NE(exc, ZV_WORD_NULL) << fail_at;
        EXPECT_TRUE(zv_obj_is_type(exc, &zv_type_OSError)) << fail_at;
        EXPECT_EQ(attr_int(stream, "closed"), 1) << fail_at;
    }
}

// A source file in a host folder standing for the drive.
class SourceFileTest : public ZvFixture {
protected:
    std::string dir;

    void SetUp() override {
        ZvFixture::SetUp();
        char tmpl[] = "/tmp/lexer_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        port_hostfs_set_root(dir.c_str());
    }

    void TearDown() override {
        port_hostfs_set_root(nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        (void)!system(cmd.c_str());
        ZvFixture::TearDown();
    }

    void write_file(const std::string &name, const std::string &text) {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

TEST_F(SourceFileTest, ParsesAFileAcrossManyRefills) {
    std::string src;
    for (int i = 0; i < 50; ++i) {
        src += "v" + std::to_string(i) + " = " + std::to_string(i) + "\r\n";
    }
    write_file("m.py", src + "last = 'end'");
    size_t n_stmts = 0;
    qstr source_name = ZV_QSTRnull;
    zv_obj_t exc = zv_catch([&] {
        zv_lexer_t *lex = zv_lexer_new_from_file(qstr_from_str("m.py"));
        source_name = lex->source_name;
        zv_parse_tree_t tree = zv_parse(lex, ZV_PARSE_FILE_INPUT);
        zv_parse_node_t *stmts;
        n_stmts = zv_parse_node_extract_list(&tree.root, RULE_file_input_2, &stmts);
        zv_parse_tree_clear(&tree);
    });
    ASSERT_EQ(exc, ZV_WORD_NULL);
    EXPECT_EQ(n_stmts, 51u);
    EXPECT_STREQ(qstr_str(source_name), "m.py");
}

TEST_F(SourceFileTest, MissingFileRaisesOSError) {
    zv_obj_t exc = zv_catch([&] { zv_lexer_new_from_file(qstr_from_str("nope.py")); });
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_TRUE(zv_obj_is_type(exc, &zv_type_OSError));
}

TEST_F(LexerTest, PathologicalInputNeverHangs) {
    // Deep brackets, a long name, long strings and runs of odd bytes lex to
    // an END without crashing.
    std::string deep(5000, '(');
    EXPECT_EQ(lex_all(deep).back().kind, END);
    std::string long_str = "'" + std::string(100000, 'a') + "'";
    std::vector<Tok> t = lex_all(long_str);
    EXPECT_EQ(t[0].kind, STR);
    EXPECT_EQ(t[0].text.size(), 100000u);
    std::string junk;
    for (int i = 0; i < 256; ++i) {
        junk += (char)i;
    }
    EXPECT_EQ(lex_all(junk + junk).back().kind, END);
    EXPECT_EQ(lex_all("f'{" + std::string(3000, '{')).back().kind, END);
    std::string many_dedents;
    for (int i = 0; i < 100; ++i) {
        many_dedents += std::string(i, ' ') + "if x:\n";
    }
    many_dedents += std::string(100, ' ') + "y\n";
    std::vector<Tok> d = lex_all(many_dedents);
    size_t n_indent = 0, n_dedent = 0;
    for (const Tok &k : d) {
        n_indent += k.kind == IND;
        n_dedent += k.kind == DED;
    }
    EXPECT_EQ(n_indent, 100u);
    EXPECT_EQ(n_dedent, 100u);
}

}  // namespace
