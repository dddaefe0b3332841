// Compiler and bytecode emitter: small programs against their disassembly,
// byte encodings of the shared format, and compile-time errors with their
// messages and lines.
#include <string>
#include <vector>

#include "tests/unit/zv_fixture.h"

#include "py/bc.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/showbc.h"

namespace {

// ---- format helpers (no heap needed) ------------------------------------------

std::vector<uint8_t> sint_bytes(int32_t v) {
    // A 32-bit value in groups of seven bits needs at most five bytes, so eight are enough.
    uint8_t buf[8];
    size_t n = zv_encode_sint(v, buf);
    return std::vector<uint8_t>(buf, buf + n);
}

// Groups of seven bits are stored highest first, with the top bit set on every byte but the last,
// and bit 6 of the first byte is the sign. 200 is 1 * 128 + 72, hence 0x81 0x48. 64 would fit in
// seven bits, but 0x40 alone would read as -64, so a zero group goes in front; 8192 needs a third
// byte for the same reason.
TEST(BytecodeFormat, SignedVarintsRoundTripAndMatchTheShortestEncoding) {
    struct Case {
        int32_t v;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {48, {0x30}},         {-17, {0x6F}},       {64, {0x80, 0x40}},  {-65, {0xFF, 0x3F}},
        {200, {0x81, 0x48}},  {-200, {0xFE, 0x38}}, {128, {0x81, 0x00}}, {8192, {0x80, 0xC0, 0x00}},
        {1000, {0x87, 0x68}}, {0, {0x00}},          {-1, {0x7F}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sint_bytes(c.v), c.bytes) << c.v;
    }
    // 63 and -64 are the last values that fit in one byte, 8191 the last positive one in two, and
    // -8193 the first negative one that needs three. The decoder must also stop exactly at the end
    // of the bytes, since an instruction stream carries no separators.
    for (int32_t v : {0, 1, -1, 63, -64, 127, -128, 200, -200, 8191, -8193, (1 << 30) - 1, -(1 << 30)}) {
        std::vector<uint8_t> b = sint_bytes(v);
        const uint8_t *p = b.data();
        EXPECT_EQ(zv_decode_sint(&p), v);
        EXPECT_EQ(p, b.data() + b.size()) << v;
    }
}

// Allocator callback for the encoders: env is the vector, which grows by n bytes, and the result
// points at the new ones. A later call may move the storage, so a block has to be filled before
// the next one is requested.
uint8_t *vec_alloc(void *env, size_t n) {
    std::vector<uint8_t> *v = (std::vector<uint8_t> *)env;
    v->resize(v->size() + n);
    return v->data() + v->size() - n;
}

TEST(BytecodeFormat, SignatureAndSizeHeaderRoundTrip) {
    // 3 positional parameters, stack depth 2, nothing else: one byte 0x23.
    std::vector<uint8_t> one;
    // The first number is the state size less one: three parameters plus a stack depth of 2 make
    // five slots, passed as 4. The decoder adds the one back, which is why the checks below expect
    // s.S + 1.
    zv_bc_encode_signature(&one, vec_alloc, 4, 0, 0, 3, 0, 0);
    EXPECT_EQ(one, std::vector<uint8_t>({0x23}));

    struct Sig {
        size_t S, E, F, A, K, D;
    };
    // The all-zero signature checks the smallest form, 15 and 16 lie on either side of a power of
    // two, and the row with 300 sets all six fields to nonzero values, so a bit landing in the
    // wrong field shows up.
    for (const Sig &s : {Sig{0, 0, 0, 0, 0, 0}, Sig{15, 1, 0, 3, 0, 0}, Sig{16, 0, 0, 0, 0, 0}, Sig{300, 5, 0x1F, 40, 7, 3},
                         Sig{1, 0, 0x10, 4, 1, 1}}) {
        std::vector<uint8_t> b;
        zv_bc_encode_signature(&b, vec_alloc, s.S, s.E, s.F, s.A, s.K, s.D);
        zv_bc_signature_t sig;
        EXPECT_EQ(zv_bc_decode_signature(b.data(), &sig), b.data() + b.size());
        EXPECT_EQ(sig.n_state, s.S + 1);
        EXPECT_EQ(sig.n_exc_stack, s.E);
        EXPECT_EQ(sig.scope_flags, s.F);
        EXPECT_EQ(sig.n_pos_args, s.A);
        EXPECT_EQ(sig.n_kwonly_args, s.K);
        EXPECT_EQ(sig.n_def_pos_args, s.D);
        size_t n_state, n_exc;
        // A second decoder extracts just the two sizes from the same bytes; it must agree with the
        // full one above.
        zv_bc_decode_state_size(b.data(), &n_state, &n_exc);
        EXPECT_EQ(n_state, s.S + 1);
        EXPECT_EQ(n_exc, s.E);
    }
    // The four info sizes are crossed with three cell counts because both share one header. 63 and
    // 64 differ in the bits they need, so a mix-up between the two fields would show in one of the
    // pairs.
    for (size_t info : {0u, 63u, 64u, 5000u}) {
        for (size_t cell : {0u, 1u, 3u}) {
            std::vector<uint8_t> b;
            zv_bc_encode_size_header(&b, vec_alloc, info, cell);
            size_t i2, c2;
            EXPECT_EQ(zv_bc_decode_size_header(b.data(), &i2, &c2), b.data() + b.size());
            EXPECT_EQ(i2, info);
            EXPECT_EQ(c2, cell);
        }
    }
}

TEST(BytecodeFormat, JumpOffsetsCountFromTheByteAfterTheOperand) {
    // Unwind jump: offset operand, then the count byte; the offset is taken
    // relative to the count byte's address.
    const uint8_t code[] = {ZV_BC_UNWIND_JUMP, (uint8_t)(64 + 5), 0x81};
    const uint8_t *p = code + 1;
    // The one-byte signed form stores the offset plus 64: 69 - 64 = 5. The pointer stops on the
    // 0x81 count byte, which belongs to the instruction but not to the jump operand.
    int32_t off = zv_bc_decode_jump(&p, true);
    EXPECT_EQ(p, code + 2);
    EXPECT_EQ(off, 5);
    const uint8_t two[] = {0x80 | 0x7F, 0x7F}; // 0x3FFF - 0x4000 = -1
    p = two;
    EXPECT_EQ(zv_bc_decode_jump(&p, true), -1);
    p = two;
    // The same bytes without the bias give 16383 instead of -1, so a caller has to take the
    // signedness from the opcode. p is set back before each read because decoding advances it.
    EXPECT_EQ(zv_bc_decode_jump(&p, false), 0x3FFF);
}

TEST(BytecodeFormat, LineTableLookup) {
    // (b=3, l=1), (b=0, l=100 two-byte), (b=31, l=0), (b=9, l=1)
    const uint8_t table[] = {(1 << 5) | 3, 0x80 | (0 << 4) | 0, 100, 31, (1 << 5) | 9};
    const uint8_t *top = table + sizeof(table);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 0), 1u);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 2), 1u);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 3), 102u);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 33), 102u);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 34), 102u);
    EXPECT_EQ(zv_bc_get_source_line(table, top, 43), 103u);
}

// ---- compiling ------------------------------------------------------------------

void string_sink(void *data, const char *str, size_t len) {
    ((std::string *)data)->append(str, len);
}

// Fixture that compiles source without running it and turns the result into text. A successful
// compile replaces rc_, through which the tests reach nested functions as children, so they read
// one result before compiling the next source. ctx_ supplies the constant and name tables that the
// listings need.
class CompileTest : public ZvFixture {
protected:
    zv_module_context_t ctx_{};
    // Null until a compile succeeds. A failing one leaves the previous pointer in place, so
    // callers check the returned exception before they use it.
    zv_raw_code_t *rc_ = nullptr;

    // Compiles src as a file (or prompt statement, or expression); returns the
    // exception raised, or null.
    zv_obj_t compile(const char *src, bool is_repl = false, bool is_eval = false) {
        // Static locals are visible in the lambda without a capture. They are set again on each
        // call and shared between calls, so compile must not be entered recursively.
        static const char *g_src;
        static zv_module_context_t *g_ctx;
        static zv_raw_code_t **g_rc;
        static bool g_repl;
        static bool g_eval;
        g_eval = is_eval;
        g_src = src;
        g_ctx = &ctx_;
        g_rc = &rc_;
        g_repl = is_repl;
        return zv_catch([] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, g_src, strlen(g_src), 0);
            // Evaluation input is tested first and so wins if both flags are set.
            zv_parse_tree_t tree = zv_parse(lex, g_eval   ? ZV_PARSE_EVAL_INPUT
                                                 : g_repl ? ZV_PARSE_SINGLE_INPUT
                                                          : ZV_PARSE_FILE_INPUT);
            *g_rc = zv_compile_to_raw_code(&tree, ZV_QSTR__lt_stdin_gt_, g_repl, g_ctx);
        });
    }

    // The module's instructions, one per line, without the offsets and the
    // trailing "LOAD_CONST_NONE / RETURN_VALUE" of a module body.
    std::string module_code(const char *src) {
        zv_obj_t exc = compile(src);
        // A compile error becomes part of the returned text. A table-driven test then fails with
        // the message in its output instead of listing a null or outdated rc_.
        if (exc != ZV_WORD_NULL) {
            return "error: " + message(exc);
        }
        return listing(rc_, true);
    }

    // Walks the instructions from the end of the prelude to the end of the function data. Jump
    // targets are printed relative to p.opcodes, which is why expected listings count from 0 at
    // the first instruction. Functions are listed with strip_module_tail false, as their return is
    // part of what is tested.
    std::string listing(const zv_raw_code_t *rc, bool strip_module_tail) {
        zv_bc_prelude_t p;
        zv_bc_prelude_decode(rc->fun_data, &p);
        std::string out;
        const uint8_t *end = rc->fun_data + rc->fun_data_len;
        for (const uint8_t *ip = p.opcodes; ip < end;) {
            std::string line;
            zv_print_t lp = {&line, string_sink};
            // The printer returns the address of the next instruction, which is what moves this
            // loop forward.
            ip = zv_bytecode_print_instr(&lp, p.opcodes, ip, &ctx_.constants);
            out += line;
        }
        if (strip_module_tail) {
            // Drop "<n> LOAD_CONST_NONE\n<n> RETURN_VALUE\n".
            size_t ret = out.rfind(" RETURN_VALUE\n");
            size_t none = out.rfind(" LOAD_CONST_NONE\n");
            // Both names must be present and in this order, otherwise the listing stays whole.
            // From "2 LOAD_CONST_NONE" to the end everything goes; if no newline comes before it,
            // the body was empty and the erase starts at 0.
            if (ret != std::string::npos && none != std::string::npos && none < ret) {
                size_t start = out.rfind('\n', none);
                out.erase(start == std::string::npos ? 0 : start + 1);
            }
        }
        return strip_offsets(out);
    }

    // Removes the number before the first space of each line and joins the lines with "; ", so "4
    // STORE_NAME x" becomes "STORE_NAME x; ". Jump targets come later in the line and stay. The
    // input must end in a newline, because pos advances from one.
    static std::string strip_offsets(const std::string &s) {
        std::string out;
        size_t pos = 0;
        while (pos < s.size()) {
            size_t eol = s.find('\n', pos);
            std::string line = s.substr(pos, eol - pos);
            size_t sp = line.find(' ');
            out += line.substr(sp + 1) + "; ";
            pos = eol + 1;
        }
        return out;
    }

    static std::string message(zv_obj_t exc) {
        zv_obj_t v = zv_obj_exception_get_value(exc);
        // An exception raised without a value yields an empty string; any other value is taken to
        // be a string.
        if (v == ZV_CONST_NONE) {
            return "";
        }
        return zv_obj_str_get_str(v);
    }

    // (line, block name) of the compile error's traceback entry.
    static std::pair<size_t, std::string> error_place(zv_obj_t exc) {
        size_t n;
        zv_obj_t *values;
        zv_obj_exception_get_traceback(exc, &n, &values);
        if (n < 3) {
            return {0, ""};
        }
        qstr block = (qstr)values[n - 1];
        return {(size_t)values[n - 2], block ? qstr_str(block) : ""};
    }

    std::string child_code(size_t i) {
        return listing(rc_->children[i], false);
    }
};

// Compares whole instruction sequences, so evaluation order and stack shuffling are fixed along
// with the result. Swapping two names needs just ROT_TWO, while three go through a tuple. A range
// loop keeps its counter on the stack when the sign of the step is known, because the sign selects
// LESS or MORE; range(0, n, k) has an unknown step and falls back to calling range.
TEST_F(CompileTest, StatementsCompileToTheirInstructionSequences) {
    struct Case {
        const char *src;
        const char *code;
    };
    // Numbers after jumps are byte offsets of their targets. In "x = a if c else b" each name load
    // and each jump takes two bytes: b is loaded at 8 and the store is at 10, the two targets
    // listed. In calls with stars the extra integer has one bit for each starred positional value:
    // f(*a, *b, c) sets bits 0 and 1, giving 3.
    const Case cases[] = {
        {"x = 200", "LOAD_CONST_SMALL_INT 200; STORE_NAME x; "},
        {"x = -200", "LOAD_CONST_SMALL_INT -200; STORE_NAME x; "},
        {"x = 47", "LOAD_CONST_SMALL_INT 47; STORE_NAME x; "},
        {"x += 1", "LOAD_NAME x; LOAD_CONST_SMALL_INT 1; BINARY_OP INPLACE_ADD; STORE_NAME x; "},
        {"a[i] += 1",
         "LOAD_NAME a; LOAD_NAME i; DUP_TOP_TWO; LOAD_SUBSCR; LOAD_CONST_SMALL_INT 1; BINARY_OP INPLACE_ADD; "
         "ROT_THREE; STORE_SUBSCR; "},
        {"a.b //= c", "LOAD_NAME a; DUP_TOP; LOAD_ATTR b; LOAD_NAME c; BINARY_OP INPLACE_FLOOR_DIVIDE; ROT_TWO; "
                      "STORE_ATTR b; "},
        {"a, b = b, a", "LOAD_NAME b; LOAD_NAME a; ROT_TWO; STORE_NAME a; STORE_NAME b; "},
        {"a, b, c = c, b, a",
         "LOAD_NAME c; LOAD_NAME b; LOAD_NAME a; BUILD_TUPLE 3; UNPACK_SEQUENCE 3; STORE_NAME a; STORE_NAME b; "
         "STORE_NAME c; "},
        {"a, *b, c = x", "LOAD_NAME x; UNPACK_EX 1 1; STORE_NAME a; STORE_NAME b; STORE_NAME c; "},
        {"a = b = c", "LOAD_NAME c; DUP_TOP; STORE_NAME a; STORE_NAME b; "},
        {"[] = x", "LOAD_NAME x; UNPACK_SEQUENCE 0; "},
        {"del x.y", "LOAD_NAME x; LOAD_NULL; ROT_TWO; STORE_ATTR y; "},
        {"del a[i]", "LOAD_NAME a; LOAD_NAME i; LOAD_NULL; ROT_THREE; STORE_SUBSCR; "},
        {"del (a, b)", "DELETE_NAME a; DELETE_NAME b; "},
        {"f(*a, *b, c)", "LOAD_NAME f; LOAD_NAME a; LOAD_NAME b; LOAD_NAME c; LOAD_CONST_SMALL_INT 3; "
                         "CALL_FUNCTION_VAR_KW 3 0; POP_TOP; "},
        {"f(**k)", "LOAD_NAME f; LOAD_NULL; LOAD_NAME k; LOAD_CONST_SMALL_INT 0; CALL_FUNCTION_VAR_KW 0 1; POP_TOP; "},
        {"f(a, b=c)", "LOAD_NAME f; LOAD_NAME a; LOAD_CONST_STRING b; LOAD_NAME c; CALL_FUNCTION 1 1; POP_TOP; "},
        {"o.m(1)", "LOAD_NAME o; LOAD_METHOD m; LOAD_CONST_SMALL_INT 1; CALL_METHOD 1 0; POP_TOP; "},
        {"x = a[1:2]", "LOAD_NAME a; LOAD_CONST_SMALL_INT 1; LOAD_CONST_SMALL_INT 2; BUILD_SLICE 2; LOAD_SUBSCR; "
                       "STORE_NAME x; "},
        {"x = a[::3]", "LOAD_NAME a; LOAD_CONST_NONE; LOAD_CONST_NONE; LOAD_CONST_SMALL_INT 3; BUILD_SLICE 3; "
                       "LOAD_SUBSCR; STORE_NAME x; "},
        {"x = a[b::]", "LOAD_NAME a; LOAD_NAME b; LOAD_CONST_NONE; BUILD_SLICE 2; LOAD_SUBSCR; STORE_NAME x; "},
        {"x = a is not b", "LOAD_NAME a; LOAD_NAME b; BINARY_OP IS; UNARY_OP NOT; STORE_NAME x; "},
        {"x = a not in b", "LOAD_NAME a; LOAD_NAME b; BINARY_OP IN; UNARY_OP NOT; STORE_NAME x; "},
        {"x = a or b", "LOAD_NAME a; JUMP_IF_TRUE_OR_POP 6; LOAD_NAME b; STORE_NAME x; "},
        {"x = a < b < c",
         "LOAD_NAME a; LOAD_NAME b; DUP_TOP; ROT_THREE; BINARY_OP LESS; JUMP_IF_FALSE_OR_POP 14; LOAD_NAME c; "
         "BINARY_OP LESS; JUMP 16; ROT_TWO; POP_TOP; STORE_NAME x; "},
        {"x = a if c else b", "LOAD_NAME c; POP_JUMP_IF_FALSE 8; LOAD_NAME a; JUMP 10; LOAD_NAME b; STORE_NAME x; "},
        {"x = {}", "BUILD_MAP 0; STORE_NAME x; "},
        {"x = {a: 1}", "BUILD_MAP 1; LOAD_CONST_SMALL_INT 1; LOAD_NAME a; STORE_MAP; STORE_NAME x; "},
        // Key before value when both can have effects.
        {"x = {f(): g()}", "BUILD_MAP 1; LOAD_NAME f; CALL_FUNCTION 0 0; LOAD_NAME g; CALL_FUNCTION 0 0; ROT_TWO; "
                           "STORE_MAP; STORE_NAME x; "},
        {"x = {a, b}", "LOAD_NAME a; LOAD_NAME b; BUILD_SET 2; STORE_NAME x; "},
        // OrderedDict({...}) fills the new object from the display, in order.
        {"x = OrderedDict({1: 2, 'a': b})", "LOAD_NAME OrderedDict; CALL_FUNCTION 0 0; LOAD_CONST_SMALL_INT 2; "
                                            "LOAD_CONST_SMALL_INT 1; STORE_MAP; LOAD_NAME b; LOAD_CONST_STRING a; "
                                            "STORE_MAP; STORE_NAME x; "},
        {"x = [a, b]", "LOAD_NAME a; LOAD_NAME b; BUILD_LIST 2; STORE_NAME x; "},
        {"x = (a, b)", "LOAD_NAME a; LOAD_NAME b; BUILD_TUPLE 2; STORE_NAME x; "},
        {"x = ()", "BUILD_TUPLE 0; STORE_NAME x; "},
        {"x = (1, 2)", "LOAD_CONST_OBJ (1, 2); STORE_NAME x; "},
        {"x = ...", "LOAD_CONST_OBJ Ellipsis; STORE_NAME x; "},
        {"while 0:\n  a\nelse:\n  b", "LOAD_NAME b; POP_TOP; "},
        {"if 1:\n  a\nelse:\n  b", "LOAD_NAME a; POP_TOP; "},
        {"if x:\n  a\nelif y:\n  b",
         "LOAD_NAME x; POP_JUMP_IF_FALSE 9; LOAD_NAME a; POP_TOP; JUMP 16; LOAD_NAME y; POP_JUMP_IF_FALSE 16; "
         "LOAD_NAME b; POP_TOP; "},
        {"while x:\n  f()", "JUMP 7; LOAD_NAME f; CALL_FUNCTION 0 0; POP_TOP; LOAD_NAME x; POP_JUMP_IF_TRUE 2; "},
        {"for i in range(10):\n  pass",
         "LOAD_CONST_SMALL_INT 0; JUMP 8; DUP_TOP; STORE_NAME i; LOAD_CONST_SMALL_INT 1; BINARY_OP INPLACE_ADD; "
         "DUP_TOP; LOAD_CONST_SMALL_INT 10; BINARY_OP LESS; POP_JUMP_IF_TRUE 3; POP_TOP; "},
        {"for i in range(10, 0, -2):\n  pass",
         "LOAD_CONST_SMALL_INT 10; JUMP 8; DUP_TOP; STORE_NAME i; LOAD_CONST_SMALL_INT -2; BINARY_OP INPLACE_ADD; "
         "DUP_TOP; LOAD_CONST_SMALL_INT 0; BINARY_OP MORE; POP_JUMP_IF_TRUE 3; POP_TOP; "},
        // A start with effects is evaluated before the end.
        {"for i in range(f(), n):\n  pass",
         "LOAD_NAME f; CALL_FUNCTION 0 0; LOAD_NAME n; ROT_TWO; JUMP 14; DUP_TOP; STORE_NAME i; "
         "LOAD_CONST_SMALL_INT 1; BINARY_OP INPLACE_ADD; DUP_TOP_TWO; ROT_TWO; BINARY_OP LESS; "
         "POP_JUMP_IF_TRUE 9; POP_TOP; POP_TOP; "},
        {"for i in range(0, n, k):\n  pass",
         "LOAD_NAME range; LOAD_CONST_SMALL_INT 0; LOAD_NAME n; LOAD_NAME k; CALL_FUNCTION 3 0; GET_ITER_STACK; "
         "FOR_ITER 16; STORE_NAME i; JUMP 10; "},
        {"for x in y:\n  break",
         "LOAD_NAME y; GET_ITER_STACK; FOR_ITER 13; STORE_NAME x; POP_TOP; POP_TOP; POP_TOP; POP_TOP; JUMP 13; "},
        {"for x in y:\n  try:\n    break\n  finally:\n    pass",
         "LOAD_NAME y; GET_ITER_STACK; FOR_ITER 16; STORE_NAME x; SETUP_FINALLY 13; UNWIND_JUMP 16 0x81; "
         "LOAD_CONST_NONE; END_FINALLY; JUMP 3; "},
        {"assert x, 'm'", "LOAD_NAME x; POP_JUMP_IF_TRUE 11; LOAD_GLOBAL AssertionError; LOAD_CONST_STRING m; "
                          "CALL_FUNCTION 1 0; RAISE_OBJ; "},
        {"import a.b.c", "LOAD_CONST_SMALL_INT 0; LOAD_CONST_NONE; IMPORT_NAME a.b.c; STORE_NAME a; "},
        {"import a.b as d", "LOAD_CONST_SMALL_INT 0; LOAD_CONST_NONE; IMPORT_NAME a.b; LOAD_ATTR b; STORE_NAME d; "},
        {"from . import x", "LOAD_CONST_SMALL_INT 1; LOAD_CONST_STRING x; BUILD_TUPLE 1; IMPORT_NAME ; "
                            "IMPORT_FROM x; STORE_NAME x; POP_TOP; "},
        {"from ...m import y as z", "LOAD_CONST_SMALL_INT 3; LOAD_CONST_STRING y; BUILD_TUPLE 1; IMPORT_NAME m; "
                                    "IMPORT_FROM y; STORE_NAME z; POP_TOP; "},
        {"from m import *", "LOAD_CONST_SMALL_INT 0; LOAD_CONST_STRING *; BUILD_TUPLE 1; IMPORT_NAME m; "
                            "IMPORT_STAR; "},
        {"raise", "RAISE_LAST; "},
        {"raise a from b", "LOAD_NAME a; LOAD_NAME b; RAISE_FROM; "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(module_code(c.src), c.code) << c.src;
    }
}

TEST_F(CompileTest, SmallIntOperandBytes) {
    // The three values take different forms. 200 and -65 have an opcode with two operand bytes,
    // while 47 fits in an opcode of its own.
    ASSERT_EQ(compile("x = 200\ny = 47\nz = -65"), ZV_WORD_NULL);
    zv_bc_prelude_t p;
    zv_bc_prelude_decode(rc_->fun_data, &p);
    const uint8_t *ip = p.opcodes;
    EXPECT_EQ(ip[0], ZV_BC_LOAD_CONST_SMALL_INT);
    EXPECT_EQ(ip[1], 0x81);
    EXPECT_EQ(ip[2], 0x48);
    // Skips the opcode and its two operand bytes, then the store, whose length is asked for rather
    // than assumed.
    ip += 3 + zv_bytecode_instr_len(ip + 3); // the store
    // This byte is the entire load of 47: the store follows directly at ip + 1.
    EXPECT_EQ(ip[0], 0xAF);
    ip += 1 + zv_bytecode_instr_len(ip + 1);
    EXPECT_EQ(ip[0], ZV_BC_LOAD_CONST_SMALL_INT);
    EXPECT_EQ(ip[1], 0xFF);
    EXPECT_EQ(ip[2], 0x3F);
}

TEST_F(CompileTest, ScopesNumberLocalsCellsAndFreeVariables) {
    // x is a cell of f and arrives in g as its first positional argument.
    ASSERT_EQ(compile("def f():\n  x = 1\n  def g():\n    return x\n  return g"), ZV_WORD_NULL);
    std::string out;
    zv_print_t print = {&out, string_sink};
    zv_bytecode_print(&print, rc_, &ctx_.constants);
    // State 3 is two locals, x and g, plus a stack depth of 1.
    EXPECT_NE(out.find("code f state 3 exc 0 flags 0x0 args 0 kwonly 0 defaults 0 cells 1\n"), std::string::npos) << out;
    // STORE_DEREF writes through the cell in slot 1, whereas LOAD_FAST on the same slot pushes the
    // cell itself. That is what MAKE_CLOSURE needs: g has to share the variable and not receive a
    // copy of its value.
    EXPECT_NE(out.find("STORE_DEREF 1\n3 LOAD_FAST 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("MAKE_CLOSURE child 0 closed 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("code g state 2 exc 0 flags 0x0 args 1 kwonly 0 defaults 0 cells\n0 LOAD_DEREF 0\n"),
              std::string::npos)
        << out;

    // Three levels: the middle function passes x through as free.
    ASSERT_EQ(compile("def f():\n  x = 1\n  def g():\n    def h():\n      return x\n    return h\n  return g"),
              ZV_WORD_NULL);
    zv_raw_code_t *g = rc_->children[0]->children[0];
    // g receives the cell of x in slot 0 and hands it on with LOAD_FAST, without reading the
    // value. Its own local h takes slot 1.
    EXPECT_EQ(listing(g, false), "LOAD_FAST 0; MAKE_CLOSURE child 0 closed 1; STORE_FAST 1; LOAD_FAST 1; "
                                 "RETURN_VALUE; ");

    // def f(a, *args, b, **kw): a, b, args, kw are slots 0, 1, 2, 3.
    ASSERT_EQ(compile("def f(a, *args, b, **kw):\n  return (a, b, args, kw)"), ZV_WORD_NULL);
    zv_raw_code_t *f = rc_->children[0];
    zv_bc_prelude_t p;
    zv_bc_prelude_decode(f->fun_data, &p);
    EXPECT_EQ(p.sig.n_pos_args, 1u);
    EXPECT_EQ(p.sig.n_kwonly_args, 1u);
    EXPECT_EQ(p.sig.scope_flags, ZV_SCOPE_FLAG_VARARGS | ZV_SCOPE_FLAG_VARKEYWORDS);
    EXPECT_EQ(listing(f, false), "LOAD_FAST 0; LOAD_FAST 1; LOAD_FAST 2; LOAD_FAST 3; BUILD_TUPLE 4; RETURN_VALUE; ");
    // Argument names are stored as indices into the name table, positional ones first and then
    // keyword-only ones. The decoder advances the pointer, so the order of these two checks
    // matters.
    const uint8_t *names = p.arg_names;
    EXPECT_STREQ(qstr_str(ctx_.constants.qstr_table[zv_decode_uint(&names)]), "a");
    EXPECT_STREQ(qstr_str(ctx_.constants.qstr_table[zv_decode_uint(&names)]), "b");

    // Three parameters, stack depth 2, nothing else: the one signature byte 0x23.
    ASSERT_EQ(compile("def f(a, b, c):\n  return a + b"), ZV_WORD_NULL);
    // The signature opens the function data, so its byte is the first one. Three slots and depth 2
    // make five, stored as 4, the same input as in the format test above.
    EXPECT_EQ(rc_->children[0]->fun_data[0], 0x23);

    // A read-only name in a function is a global; at module level a name.
    ASSERT_EQ(compile("def f():\n  return x\nx"), ZV_WORD_NULL);
    // f has no assignment to x, so it skips the local scope and looks up a global. The module body
    // uses LOAD_NAME, and its bare x is evaluated and popped.
    EXPECT_EQ(listing(rc_->children[0], false), "LOAD_GLOBAL x; RETURN_VALUE; ");
    EXPECT_EQ(listing(rc_, true), "MAKE_FUNCTION child 0; STORE_NAME f; LOAD_NAME x; POP_TOP; ");
}

TEST_F(CompileTest, ClassBodiesSuperAndGenerators) {
    ASSERT_EQ(compile("class C:\n  def m(self):\n    return super().m()"), ZV_WORD_NULL);
    zv_raw_code_t *body = rc_->children[0];
    // __class__ is a cell of the body, which returns the cell itself.
    EXPECT_EQ(listing(body, false), "LOAD_NAME __name__; STORE_NAME __module__; LOAD_CONST_STRING C; "
                                    "STORE_NAME __qualname__; LOAD_FAST 0; MAKE_CLOSURE child 0 closed 1; "
                                    "STORE_NAME m; LOAD_FAST 0; RETURN_VALUE; ");
    // The cell of __class__ is slot 0 of the method and self moves to slot 1. Both are pushed for
    // super without being written in the source, and the attribute load and the call are merged
    // into LOAD_SUPER_METHOD and CALL_METHOD.
    EXPECT_EQ(listing(body->children[0], false),
              "LOAD_GLOBAL super; LOAD_DEREF 0; LOAD_FAST 1; LOAD_SUPER_METHOD m; CALL_METHOD 0 0; RETURN_VALUE; ");

    ASSERT_EQ(compile("class D(B, *bases, metaclass=M):\n  pass"), ZV_WORD_NULL);
    // The starred base is positional value 3 (after the body function and the name).
    EXPECT_EQ(listing(rc_, true), "LOAD_BUILD_CLASS; MAKE_FUNCTION child 0; LOAD_CONST_STRING D; LOAD_NAME B; "
                                  "LOAD_NAME bases; LOAD_CONST_STRING metaclass; LOAD_NAME M; "
                                  "LOAD_CONST_SMALL_INT 8; CALL_FUNCTION_VAR_KW 4 1; STORE_NAME D; ");

    ASSERT_EQ(compile("def g():\n  yield 1\ndef h():\n  if 0:\n    yield 1\n  return 2"), ZV_WORD_NULL);
    // The generator property is recorded twice, in the raw code and as a flag in the encoded
    // signature, and both have to be set.
    EXPECT_TRUE(rc_->children[0]->is_generator);
    zv_bc_signature_t sig;
    zv_bc_decode_signature(rc_->children[0]->fun_data, &sig);
    EXPECT_EQ(sig.scope_flags & ZV_SCOPE_FLAG_GENERATOR, ZV_SCOPE_FLAG_GENERATOR);
    // A yield in dead code does not make a generator.
    EXPECT_FALSE(rc_->children[1]->is_generator);
}

TEST_F(CompileTest, ComprehensionsAndAssignmentExpressions) {
    ASSERT_EQ(compile("x = [a for a in b if a]"), ZV_WORD_NULL);
    // A comprehension is a function of its own with one argument: the outermost iterable,
    // evaluated in the enclosing scope before the call.
    EXPECT_EQ(listing(rc_, true), "MAKE_FUNCTION child 0; LOAD_NAME b; CALL_FUNCTION 1 0; STORE_NAME x; ");
    // Slot 0 is the iterable and slot 1 the loop variable. A false condition and the end of the
    // loop body both jump to 4, the FOR_ITER, which leaves for the return at 15 when the iterator
    // is exhausted.
    EXPECT_EQ(listing(rc_->children[0], false),
              "BUILD_LIST 0; LOAD_FAST 0; GET_ITER_STACK; FOR_ITER 15; STORE_FAST 1; LOAD_FAST 1; "
              "POP_JUMP_IF_FALSE 4; LOAD_FAST 1; STORE_COMP 20; JUMP 4; RETURN_VALUE; ");

    ASSERT_EQ(compile("x = {k: v for k, v in d}"), ZV_WORD_NULL);
    // With the iterable in slot 0, k is slot 1 and v slot 2. The value is pushed before the key,
    // the order STORE_MAP also gets when a display holds constants.
    EXPECT_NE(listing(rc_->children[0], false).find("LOAD_FAST 2; LOAD_FAST 1; STORE_COMP 25; "), std::string::npos);

    ASSERT_EQ(compile("g = (a for a in b)"), ZV_WORD_NULL);
    // Unlike the list form, GET_ITER runs in the enclosing code. An object that cannot be iterated
    // therefore raises where the generator expression is written and not at the first next.
    EXPECT_EQ(listing(rc_, true), "MAKE_FUNCTION child 0; LOAD_NAME b; GET_ITER; CALL_FUNCTION 1 0; STORE_NAME g; ");
    EXPECT_TRUE(rc_->children[0]->is_generator);

    // An assignment expression in a comprehension binds in the enclosing
    // function, also when that function does not otherwise know the name.
    ASSERT_EQ(compile("def f():\n  return [y := x for x in range(3)], y"), ZV_WORD_NULL);
    zv_raw_code_t *f = rc_->children[0];
    // y is a cell of f, because both the comprehension and the second element of the returned
    // tuple use it. Inside, DUP_TOP keeps one copy as the list element while the other is stored
    // in the cell.
    EXPECT_NE(listing(f, false).find("MAKE_CLOSURE child 0 closed 1"), std::string::npos) << listing(f, false);
    EXPECT_NE(listing(f->children[0], false).find("DUP_TOP; STORE_DEREF 0; "), std::string::npos);
    // At module level it is a global.
    ASSERT_EQ(compile("z = [y := x for x in r]"), ZV_WORD_NULL);
    EXPECT_NE(listing(rc_->children[0], false).find("DUP_TOP; STORE_GLOBAL y; "), std::string::npos);
}

TEST_F(CompileTest, ExceptionBlocks) {
    ASSERT_EQ(compile("try:\n  f()\nexcept E as e:\n  g()"), ZV_WORD_NULL);
    // The handler starts at 9 and an exception that does not match goes to the END_FINALLY at 33,
    // which raises it again. The handler body sits in a finally block of its own, so e is removed
    // however the body ends. Setting e to None first lets DELETE_NAME succeed even if the body has
    // already deleted it. The None pushed just before offset 25 tells END_FINALLY that nothing was
    // raised.
    EXPECT_EQ(listing(rc_, true),
              "SETUP_EXCEPT 9; LOAD_NAME f; CALL_FUNCTION 0 0; POP_TOP; POP_EXCEPT_JUMP 34; DUP_TOP; LOAD_NAME E; "
              "BINARY_OP EXCEPTION_MATCH; POP_JUMP_IF_FALSE 33; STORE_NAME e; SETUP_FINALLY 25; LOAD_NAME g; "
              "CALL_FUNCTION 0 0; POP_TOP; LOAD_CONST_NONE; LOAD_CONST_NONE; STORE_NAME e; DELETE_NAME e; "
              "END_FINALLY; POP_EXCEPT_JUMP 34; END_FINALLY; ");
    ASSERT_EQ(compile("with a as b, c:\n  f()"), ZV_WORD_NULL);
    // Two managers on one line compile like nested with statements. The inner cleanup is at 17 and
    // the outer at 20, so c is left before a. c has no target, so the value it was entered with is
    // popped.
    EXPECT_EQ(listing(rc_, true),
              "LOAD_NAME a; SETUP_WITH 20; STORE_NAME b; LOAD_NAME c; SETUP_WITH 17; POP_TOP; LOAD_NAME f; "
              "CALL_FUNCTION 0 0; POP_TOP; LOAD_CONST_NONE; WITH_CLEANUP; END_FINALLY; LOAD_CONST_NONE; "
              "WITH_CLEANUP; END_FINALLY; ");
    zv_bc_signature_t sig;
    zv_bc_decode_signature(rc_->fun_data, &sig);
    // Both SETUP_WITH blocks are open at once around the call to f, which gives a depth of 2.
    EXPECT_EQ(sig.n_exc_stack, 2u);
}

// Every construct of the grammar compiles; in the checked build the emitter
// also verifies its stack accounting (never negative, back to 0 at the end).
TEST_F(CompileTest, EveryConstructCompiles) {
    // Names in these sources need not exist, since nothing is executed. Many rows combine
    // features, such as continue, break and return leaving through nested try and with blocks,
    // because that is where the bookkeeping for the stack and for open blocks meets.
    const char *const sources[] = {
        "async def f():\n  async with a as b, c:\n    await b\n  async for x in y:\n    break\n  else:\n    pass\n"
        "  return await z",
        "async def f():\n  async with a:\n    return 1\n  async for (p, q) in y:\n    continue",
        "@d1\n@d2.e(1, k=2)\ndef f(a, b=1, *c, d, e=2, **g) -> int:\n  return a",
        "@zorvel.bytecode\ndef f():\n  pass",
        "@d\nclass C(A, metaclass=M):\n  x: int = 1\n  y: int\n  def m(self):\n    return __class__",
        "g = lambda a, *b, c=lambda: 1, **d: (a, b, c, d)",
        "def f():\n  global a\n  a = 1\n  def g():\n    nonlocal_ = 1\n  x = 0\n  def h():\n    nonlocal x\n"
        "    x += 1\n  del x",
        "try:\n  a\nexcept (A, B) as e:\n  raise\nexcept C:\n  pass\nelse:\n  b\nfinally:\n  c",
        "def f():\n  for i in x:\n    try:\n      with a:\n        try:\n          continue\n        except E as e:\n"
        "          break\n    finally:\n      return i",
        "def f():\n  while x:\n    try:\n      return 1\n    finally:\n      break",
        "import a, b.c as d, e.f\nfrom .g import (h, i as j,)\nfrom .. import k\nfrom ...l.m import n",
        "x = OrderedDict({1: 2, 'a': b})\ny = OrderedDict({})\nz = OrderedDict({1: 2})",
        "if a < b < c and not d or e in f:\n  pass\nelif (g := h) is not None:\n  pass",
        "x = [i for i in a if i if not i for j in i]\ny = {i: j for i, j in a}\nz = {(yield_) for yield_ in a}",
        "def f():\n  yield\n  x = yield 1\n  y = yield from g()\n  return x",
        "x = a[1:2, ::3, 4]\nx[1:] = y\ndel x[::2], a.b, (c, (d, e))\na.b.c += 1\na[b][c] -= 2",
        "for a, *b in c:\n  pass\nfor [d, e] in f:\n  pass\nwith g as (h, i):\n  pass",
        "x = f(a, *b, c, *d, e=1, **g, h=2)\ny = o.m(*a, **k)\nz = f(x for x in y)",
        "class A:\n  def m(self):\n    super().m(1)\n    super().x\n    return lambda: super()",
        "def f():\n  class B:\n    x = y\n    def g(s):\n      return y\n  y = 1\n  return B",
        "def f():\n  x = 1\n  return [[x + y for y in z] for z in w]",
        "def f():\n  return (lambda: (yield))",
        "x = -1 ** 2\ny = ~a + +b - -c\nz = a @ b // c % d ** e << f >> g & h ^ i | j",
        "assert a\nassert b, c\nraise X from Y",
        "while 1:\n  break\nwhile False:\n  pass\nelse:\n  x = 1",
        "for i in range(3, 10):\n  if i:\n    break\n  continue\nelse:\n  pass",
        "for i in range(n, 0, -1):\n  try:\n    break\n  finally:\n    pass",
    };
    for (const char *src : sources) {
        zv_obj_t exc = compile(src);
        // The message is fetched only for a real exception, as message needs an object to read
        // from.
        EXPECT_EQ(exc, ZV_WORD_NULL) << src << "\n" << (exc ? message(exc) : "");
    }
}

TEST_F(CompileTest, PromptStatementsPrintTheirValue) {
    ASSERT_EQ(compile("for i in x:\n  i\n", true), ZV_WORD_NULL);
    // At the prompt an expression statement is wrapped in a call to __repl_print__, inside a loop
    // body as well as at the top level.
    EXPECT_NE(listing(rc_, true).find("STORE_NAME i; LOAD_NAME __repl_print__; LOAD_NAME i; CALL_FUNCTION 1 0; "),
              std::string::npos);
    ASSERT_EQ(compile("1 + x\n", true), ZV_WORD_NULL);
    EXPECT_EQ(listing(rc_, true), "LOAD_NAME __repl_print__; LOAD_CONST_SMALL_INT 1; LOAD_NAME x; BINARY_OP ADD; "
                                  "CALL_FUNCTION 1 0; POP_TOP; ");
    // An expression returns its value.
    ASSERT_EQ(compile("1 + x", false, true), ZV_WORD_NULL);
    // Here the return is the result being tested, so the tail is kept.
    EXPECT_EQ(listing(rc_, false), "LOAD_CONST_SMALL_INT 1; LOAD_NAME x; BINARY_OP ADD; RETURN_VALUE; ");
}

TEST_F(CompileTest, JumpsShrinkToOneByteAndGrowWhenFar) {
    // A forward jump over 127 bytes of body takes its one-byte form; one more
    // byte needs the two-byte form.
    auto body_of = [](int n_calls) {
        std::string s = "if x:\n";
        for (int i = 0; i < n_calls; ++i) {
            s += "  f()\n"; // LOAD_NAME f, CALL_FUNCTION, POP_TOP: 5 bytes
        }
        return s;
    };
    // The bodies are 100 and 150 bytes long. Both exceed 63, the largest forward offset the signed
    // one-byte form can hold, and so take two operand bytes.
    for (int n : {20, 30}) {
        std::string src = body_of(n);
        ASSERT_EQ(compile(src.c_str()), ZV_WORD_NULL);
        zv_bc_prelude_t p;
        zv_bc_prelude_decode(rc_->fun_data, &p);
        const uint8_t *ip = p.opcodes + 2; // after LOAD_NAME x
        ASSERT_EQ(ip[0], ZV_BC_POP_JUMP_IF_FALSE);
        const uint8_t *q = ip + 1;
        int32_t off = zv_bc_decode_jump(&q, true);
        // Measures the target from the operand's start: operand length plus body length. For 20
        // calls that is 2 + 100 bytes, which lands on the instruction after the if body.
        EXPECT_EQ(q + off, ip + 1 + (n * 5 <= 63 - 1 ? 1 : 2) + n * 5);
        EXPECT_EQ(q - (ip + 1), n * 5 + 1 <= 64 ? 1 : 2) << n;
    }
}

TEST_F(CompileTest, CompileErrorsHaveTheirMessageLineAndScope) {
    struct Case {
        const char *src;
        const char *msg;
        size_t line;
        const char *block;
    };
    const Case cases[] = {
        {"def f(a=1, b):\n  pass", "non-default argument follows default argument", 1, "<module>"},
        {"def f(a, a):\n  pass", "argument name reused", 1, "f"},
        {"def f(**a, b):\n  pass", "invalid syntax", 1, "f"},
        {"def f():\n  x = 1\n  global x", "identifier redefined as global", 3, "f"},
        {"def f():\n  x = 1\n  nonlocal x", "identifier redefined as nonlocal", 3, "f"},
        {"def f():\n  nonlocal x", "no binding for nonlocal found", 2, "f"},
        {"nonlocal x", "can't declare nonlocal in outer code", 1, "<module>"},
        {"x = 1\nbreak", "'break'/'continue' outside loop", 2, "<module>"},
        {"continue", "'break'/'continue' outside loop", 1, "<module>"},
        {"return 1", "'return' outside function", 1, "<module>"},
        {"class C:\n  return 1", "'return' outside function", 2, "C"},
        {"yield 1", "'yield' outside function", 1, "<module>"},
        {"async def f():\n  yield from x", "'yield from' inside async function", 2, "f"},
        {"await x", "'await' outside function", 1, "<module>"},
        {"def f():\n  async for x in y:\n    pass", "async for/with outside async function", 2, "f"},
        {"f() = 1", "can't assign to expression", 1, "<module>"},
        {"(a for a in b) = 1", "can't assign to expression", 1, "<module>"},
        {"del f()", "can't delete expression", 1, "<module>"},
        {"a, *b, *c = x", "multiple *x in assignment", 1, "<module>"},
        {"x = [*a]", "*x must be assignment target", 1, "<module>"},
        {"try:\n  pass\nexcept:\n  pass\nexcept E:\n  pass", "default 'except' must be last", 3, "<module>"},
        {"def f():\n  from m import *", "import * not at module level", 2, "f"},
        {"x = {1: 2, a}", "expecting key:value for dict", 1, "<module>"},
        {"x = {a, 1: 2}", "expecting just a value for set", 1, "<module>"},
        {"f(a.b=1)", "LHS of keyword arg must be an id", 1, "<module>"},
        {"f(a=1, b)", "positional arg after keyword arg", 1, "<module>"},
        {"x = 1\n\nf(a=1,\n  b)", "positional arg after keyword arg", 3, "<module>"},
        {"f(**k, b)", "positional arg after **", 1, "<module>"},
        {"f(a=1, *x)", "* arg after kwarg", 1, "<module>"},
        {"f(**k, *x)", "* arg after **", 1, "<module>"},
        {"def f():\n  return super().m()", "super() can't find self", 2, "f"},
        {"@zorvel.native\ndef f():\n  pass", "invalid zorvel decorator", 1, "<module>"},
        // Only the first error counts.
        {"x = 1\nbreak\nreturn 2", "'break'/'continue' outside loop", 2, "<module>"},
    };
    for (const Case &c : cases) {
        zv_obj_t exc = compile(c.src);
        // Stops the test here on an unexpected success, because the checks below read fields of
        // the exception.
        ASSERT_NE(exc, ZV_WORD_NULL) << c.src;
        EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_SyntaxError)) << c.src;
        EXPECT_EQ(message(exc), c.msg) << c.src;
        auto place = error_place(exc);
        EXPECT_EQ(place.first, c.line) << c.src;
        EXPECT_EQ(place.second, c.block) << c.src;
    }
}

TEST_F(CompileTest, ByteSizedOperandsRejectOverflowingCounts) {
    std::string call = "f(";
    std::string unpack;
    std::string star_call = "f(";
    // 300 is above 255, the largest count a byte can hold, both for the arguments of a call and
    // for the targets before a starred one.
    for (int i = 0; i < 300; ++i) {
        call += "0,";
        unpack += "a" + std::to_string(i) + ", ";
    }
    // 31 arguments are far below the byte limit. Here the starred value has number 30, so its mark
    // would be 1 << 30, and the call is refused all the same.
    for (int i = 0; i < 30; ++i) {
        star_call += "0,";
    }
    call += ")";
    unpack += "*r = x";
    star_call += "*a)";
    const std::pair<std::string, const char *> cases[] = {
        {call, "too many args"},
        {unpack, "too many targets in starred assignment"},
        {star_call, "too many args"},
    };
    for (const auto &c : cases) {
        zv_obj_t exc = compile(c.first.c_str());
        ASSERT_NE(exc, ZV_WORD_NULL);
        EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_SyntaxError));
        EXPECT_EQ(message(exc), c.second);
    }
    // Cells: slot numbers and the closure count are bytes.
    auto closure_src = [](int n_vars, bool named_inner) {
        std::string src = "def f():\n";
        std::string sum;
        for (int i = 0; i < n_vars; ++i) {
            src += "  a" + std::to_string(i) + " = 0\n";
            // Builds "a0+a1+a2" for three variables. The inner function has to read every one of
            // them, which makes them all cells of f.
            sum += (i ? "+a" : "a") + std::to_string(i);
        }
        if (named_inner) {
            return src + "  def g():\n    return " + sum + "\n  return g\n";
        }
        return src + "  return lambda: " + sum + "\n";
    };
    // The two limits are reached separately. With 300 variables the slot numbers run out first.
    // With 256 the slots 0 to 255 still fit in a byte but the closure count does not; the lambda
    // is used there because a named g would take a slot too and trip the first limit.
    const std::pair<std::string, const char *> cell_cases[] = {
        {closure_src(300, true), "too many local variables"},
        {closure_src(256, false), "too many closed-over variables"},
    };
    for (const auto &c : cell_cases) {
        zv_obj_t exc = compile(c.first.c_str());
        ASSERT_NE(exc, ZV_WORD_NULL);
        EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_SyntaxError));
        EXPECT_EQ(message(exc), c.second);
    }
    // 255 is the largest closure count in a byte, so this source lies just inside both limits.
    EXPECT_EQ(compile(closure_src(255, false).c_str()), ZV_WORD_NULL);
    // 255 arguments still fit.
    std::string ok = "f(";
    for (int i = 0; i < 255; ++i) {
        ok += "0,";
    }
    ok += ")";
    EXPECT_EQ(compile(ok.c_str()), ZV_WORD_NULL);
}

// Runs src as a module and returns repr(r), or "raised <Type>: <message>".
class RunTest : public CompileTest {
protected:
    // Gives the program an empty dictionary as both globals and locals, so assignments at module
    // level end up where r is looked up and nothing remains from an earlier program.
    std::string run(const char *src) {
        static const char *g_src;
        static zv_obj_t g_globals;
        g_src = src;
        g_globals = zv_obj_new_dict(0);
        // Both dictionaries are saved here and put back after zv_catch returns, whether or not the
        // program raised, so that later code does not run in the program's namespace.
        zv_obj_dict_t *old_globals = zv_globals_get();
        zv_obj_dict_t *old_locals = ZV_STATE_THREAD(dict_locals);
        zv_globals_set((zv_obj_dict_t *)ZV_OBJ_TO_PTR(g_globals));
        zv_locals_set((zv_obj_dict_t *)ZV_OBJ_TO_PTR(g_globals));
        zv_obj_t exc = zv_catch([] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, g_src, strlen(g_src), 0);
            zv_parse_tree_t tree = zv_parse(lex, ZV_PARSE_FILE_INPUT);
            // This goes through zv_compile, which returns a callable, and not through the
            // fixture's compile, so rc_ is unaffected.
            zv_obj_t fun = zv_compile(&tree, ZV_QSTR__lt_stdin_gt_, false);
            zv_call_function_0(fun);
        });
        zv_globals_set(old_globals);
        zv_locals_set(old_locals);
        std::string out;
        zv_print_t print = {&out, string_sink};
        if (exc != ZV_WORD_NULL) {
            out = "raised ";
            out += zv_obj_get_type_str(exc);
            out += ": " + message(exc);
            return out;
        }
        zv_map_elem_t *e = zv_map_lookup(zv_obj_dict_get_map(g_globals), ZV_OBJ_NEW_QSTR(qstr_from_str("r")),
                                         ZV_MAP_LOOKUP);
        // A program that ran but did not assign r gets its own text, distinct from an exception.
        if (!e) {
            return "no r";
        }
        // Printing may run code of the object being printed, so an exception here is caught as
        // well and the partial output is dropped.
        exc = zv_catch([&] { zv_obj_print_helper(&print, e->value, PRINT_REPR); });
        return exc == ZV_WORD_NULL ? out : "print failed";
    }
};

TEST_F(RunTest, CompiledProgramsComputeWhatPythonComputes) {
    struct Case {
        const char *src;
        const char *r;
    };
    // Most programs record their steps in a list, so the order in which blocks run is tested along
    // with the values. The last range example computes 0, 3, 36 and 369 as i takes 0, 3, 6 and 9.
    // -(2 ** 31 - 1) // 7 rounds down to -306783379 and not towards zero. The lambdas with i=i
    // keep 0, 1 and 2, while the closures in mk share one cell and all give 2.
    const Case cases[] = {
        {"r = 200 + 1000 - 8192", "-6992"},
        {"r = []\nfor i in range(3):\n  r.append(i)", "[0, 1, 2]"},
        {"r = []\nfor i in range(10, 0, -3):\n  r.append(i)\nelse:\n  r.append('e')", "[10, 7, 4, 1, 'e']"},
        {"r = []\nfor i in range(5):\n  if i == 3:\n    break\n  r.append(i)\nelse:\n  r.append('e')", "[0, 1, 2]"},
        {"r = []\nit = iter([0, 3])\nfor i in range(next(it), next(it)):\n  r.append(i)", "[0, 1, 2]"},
        {"r = []\nfor x in 'abc':\n  if x == 'b':\n    continue\n  r.append(x)", "['a', 'c']"},
        {"r = []\nfor x in [1, 2, 3]:\n  try:\n    if x == 2:\n      break\n  finally:\n    r.append(x)", "[1, 2]"},
        {"a, b = 1, 2\na, b = b, a\nr = (a, b)", "(2, 1)"},
        {"a, *b, c = [0, 1, 2, 3, 4]\nr = (a, b, c)", "(0, [1, 2, 3], 4)"},
        {"d = {'k': [1]}\nd['k'][0] += 5\nr = d", "{'k': [6]}"},
        {"def f():\n  x = 1\n  def g():\n    return x\n  x = 2\n  return g\nr = f()()", "2"},
        {"def f(a, *args, b, **kw):\n  return (a, args, b, kw)\nr = f(1, 2, 3, b=4, c=5)", "(1, (2, 3), 4, {'c': 5})"},
        {"def f(a, b=2, *, c=3):\n  return a + b + c\nr = (f(1), f(1, c=10), f(1, 1, c=1))", "(6, 13, 3)"},
        {"def f():\n  return [y := x * 2 for x in [0, 1, 2]], y\nr = f()", "([0, 2, 4], 4)"},
        // A sibling scope analysed before the comprehension still sees the binding.
        {"def f():\n  g = lambda: y\n  [y := 5 for _ in [0]]\n  return g()\nr = f()", "5"},
        {"def f():\n  [[(z := i) for i in [j]] for j in [1, 2]]\n  return z\nr = f()", "2"},
        {"r = {k: v for k, v in [(1, 'a')]}", "{1: 'a'}"},
        {"r = len({x % 3 for x in [0, 1, 2, 3, 4, 5]})", "3"},
        {"r = [v for v in (x * x for x in [0, 1, 2, 3] if x)]", "[1, 4, 9]"},
        {"r = [(x, y) for x in [0, 1] for y in [0, 1] if y >= x]", "[(0, 0), (0, 1), (1, 1)]"},
        {"def g():\n  yield 1\n  yield from [2, 3]\nr = [v for v in g()]", "[1, 2, 3]"},
        {"class A:\n  def m(self):\n    return 'A'\nclass B(A):\n  def m(self):\n    return 'B' + super().m()\n"
         "r = B().m()",
         "'BA'"},
        {"try:\n  1 / 0\nexcept ZeroDivisionError as e:\n  r = 'caught'\ntry:\n  e\nexcept NameError:\n  r += ' unbound'",
         "'caught unbound'"},
        {"def f():\n  try:\n    return 1\n  finally:\n    r.append('fin')\nr = []\nr.append(f())", "['fin', 1]"},
        {"r = []\ntry:\n  try:\n    raise ValueError('v')\n  finally:\n    r.append(1)\nexcept ValueError as e:\n"
         "  r.append(str(e))",
         "[1, 'v']"},
        {"class CM:\n  def __enter__(self):\n    return 'in'\n  def __exit__(self, a, b, c):\n    r.append('out')\n"
         "r = []\nwith CM() as x:\n  r.append(x)",
         "['in', 'out']"},
        {"r = []\nclass CM:\n  def __enter__(self):\n    return self\n  def __exit__(self, a, b, c):\n"
         "    r.append('exit')\nfor i in range(3):\n  with CM():\n    if i == 1:\n      break\n    r.append(i)",
         "[0, 'exit', 'exit']"},
        {"x = 5\nr = 1 < x < 10, 1 < x < 3, x if x > 3 else -x, not x, x and 0 or 7", "(True, False, 5, False, 7)"},
        {"r = {'a': 1, 'b': 2}['b'], (1, 2, 3)[1:], 'abcdef'[1:5], 'abc'[:-1]", "(2, (2, 3), 'bcde', 'ab')"},
        {"i = 0\nwhile i < 5:\n  i += 1\nelse:\n  i *= 10\nr = i", "50"},
        {"def f(*a, **k):\n  return a, k\nr = f(*[1, 2], *(3,), **{'x': 4})", "((1, 2, 3), {'x': 4})"},
        {"f = lambda x, y=1: x + y\nr = f(1), f(1, 2)", "(2, 3)"},
        {"def f():\n  global g\n  g = 3\nf()\nr = g", "3"},
        {"def f():\n  x = 0\n  def inc():\n    nonlocal x\n    x += 1\n  inc(); inc()\n  return x\nr = f()", "2"},
        {"r = -(2 ** 31 - 1) // 7, 1 << 40, 200 * 300", "(-306783379, 1099511627776, 60000)"},
        {"def f():\n  pass\nr = f.__name__", "'f'"},
        {"assert 1\ntry:\n  assert 0, 'no'\nexcept AssertionError as e:\n  r = e.args", "('no',)"},
        {"del_me = 1\ndel del_me\ntry:\n  del_me\nexcept NameError:\n  r = 'gone'", "'gone'"},
        {"def f():\n  y = 5\n  class B:\n    x = y\n    def g(s):\n      return y + 1\n  return B\nB = f()\n"
         "r = (B.x, B().g())",
         "(5, 6)"},
        {"fs = [lambda i=i: i for i in range(3)]\nr = [f() for f in fs]", "[0, 1, 2]"},
        {"def mk():\n  fs = []\n  for i in range(3):\n    def g():\n      return i\n    fs.append(g)\n  return fs\n"
         "r = [f() for f in mk()]",
         "[2, 2, 2]"},
        {"def f(*, a, b=2):\n  return a * b\nr = f(a=3), f(b=5, a=1)", "(6, 5)"},
        {"def g():\n  try:\n    yield 1\n    yield 2\n  finally:\n    log.append('fin')\nlog = []\n"
         "r = [v for v in g()] + log",
         "[1, 2, 'fin']"},
        {"def f(x):\n  with CM() as c:\n    return x * 2\nclass CM:\n  def __enter__(self):\n    return self\n"
         "  def __exit__(self, *a):\n    log.append('x')\nlog = []\nr = f(4), log",
         "(8, ['x'])"},
        {"r = []\nfor i in range(4):\n  try:\n    if i % 2:\n      continue\n    r.append(i)\n  finally:\n"
         "    r.append('f')",
         "[0, 'f', 'f', 2, 'f', 'f']"},
        {"def f():\n  try:\n    raise KeyError(1)\n  except KeyError:\n    try:\n      raise ValueError(2)\n"
         "    except ValueError as e:\n      return type(e.__context__).__name__\nr = f()",
         "'KeyError'"},
        {"class A:\n  def __init__(self, v):\n    self.v = v\nclass B(A):\n  def __init__(self):\n"
         "    super().__init__(7)\nr = B().v",
         "7"},
        {"x = 10\ndef f():\n  return [x for _ in range(2)]\nr = f()", "[10, 10]"},
        {"r = [i for i in range(3)]\nr.append(sum(j for j in range(4)))", "[0, 1, 2, 6]"},
        {"r = 0\nfor i in range(0, 10, 3):\n  r = r * 10 + i", "369"},
        {"r = [x for x in range(-3)] + [x for x in range(3, 0)]", "[]"},
        // async with / async for driven by hand: every await here completes
        // without suspending.
        {"def val(v):\n  return v\n  yield\n"
         "class AIt:\n  def __init__(self):\n    self.i = 0\n  def __aiter__(self):\n    return self\n"
         "  def __anext__(self):\n    self.i += 1\n    if self.i > 3:\n      raise StopAsyncIteration\n"
         "    return val(self.i)\n"
         "class ACM:\n  def __aenter__(self):\n    log.append('enter')\n    return val('v')\n"
         "  def __aexit__(self, t, e, tb):\n    log.append(('exit', t))\n    return val(t is KeyError)\n"
         "async def main():\n  async with ACM() as v:\n    log.append(v)\n  async with ACM():\n"
         "    raise KeyError\n  async for x in AIt():\n    if x == 2:\n      continue\n    log.append(x)\n"
         "  else:\n    log.append('else')\n  return 'done'\n"
         "log = []\nc = main()\ntry:\n  c.send(None)\nexcept StopIteration as e:\n  r = (e.value, log)",
         "('done', ['enter', 'v', ('exit', None), 'enter', ('exit', <class 'KeyError'>), 1, 3, 'else'])"},


    };
    for (const Case &c : cases) {
        // An exception in a program shows up as a "raised ..." string that differs from the
        // expected one, so the other programs still run.
        EXPECT_EQ(run(c.src), c.r) << c.src;
    }
}

// Pins the switch from one to two operand bytes from both sides. The lengths are chosen so that
// adding one byte to the code changes the form, which would reveal an error of one in the size
// decision.
TEST_F(CompileTest, JumpEncodingBoundaries) {
    // (source, offset of the jump opcode, its operand length, offset from the
    // byte after the operand to the target)
    struct Case {
        std::string src;
        size_t at;
        size_t operand_len;
        int32_t offset;
    };
    // A loop body of 62 bytes gives the backward jump the offset -64 (one
    // byte); 63 bytes give -65, which takes the two-byte form (stored from
    // the end of its two operand bytes: -66).
    std::string back62 = "while True:\n";
    for (int i = 0; i < 11; ++i) {
        back62 += "  f()\n"; // 5 bytes each
    }
    // back63 is built from the 55 bytes that both share and must come before the next line, which
    // extends back62 itself. A lone x is one byte shorter than x = y: a load and a pop against two
    // instructions of two bytes.
    std::string back63 = back62 + "  x = y\n  x = y\n"; // 55 + 4 + 4
    back62 += "  x = y\n  x\n";                        // 55 + 4 + 3
    auto fwd = [](int n_zeros) {
        // The jump skips the load of f, one byte for each zero and the call, n + 4 bytes in all.
        // 123 zeros give 127, the last offset that fits in one unsigned byte operand, and 124 give
        // 128.
        std::string s = "x = a or f(";
        for (int i = 0; i < n_zeros; ++i) {
            s += "0,";
        }
        return s + ")";
    };
    auto lst = [](int n) {
        std::string s = "x = a or [";
        for (int i = 0; i < n; ++i) {
            s += "0,";
        }
        return s + "]";
    };
    // A forward jump over exactly 127 bytes takes one byte, over 128 two.
    const Case cases[] = {
        {back62, 62, 1, -64},
        {back63, 63, 2, -66},
        {fwd(122), 2, 1, 126},
        {fwd(123), 2, 1, 127},
        {fwd(124), 2, 2, 128},
        {lst(1000), 2, 2, 1000 + 3}, // 1000 constants and BUILD_LIST with a 2-byte count
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile(c.src.c_str()), ZV_WORD_NULL) << c.src;
        zv_bc_prelude_t p;
        zv_bc_prelude_decode(rc_->fun_data, &p);
        const uint8_t *ip = p.opcodes + c.at;
        ASSERT_TRUE(zv_bc_opcode_is_jump(ip[0])) << c.src;
        const uint8_t *q = ip + 1;
        // The loop jump can go backwards and is signed, while the jump of "or" just goes forwards
        // and is unsigned. Reading one as the other would give a different offset, so the opcode
        // decides.
        int32_t off = zv_bc_decode_jump(&q, zv_bc_opcode_is_signed_jump(ip[0]));
        EXPECT_EQ((size_t)(q - ip - 1), c.operand_len) << c.src;
        EXPECT_EQ(off, c.offset) << c.src;
    }
}

TEST_F(CompileTest, LineTableEntries) {
    auto call_with = [](int n_zeros) {
        std::string s = "f(";
        for (int i = 0; i < n_zeros; ++i) {
            s += "0,";
        }
        return s + ")";
    };
    struct Case {
        std::string src;
        std::vector<uint8_t> table;
    };
    // A one-byte entry holds up to 3 lines and 31 bytes: 0x63 is 3 lines after 3 bytes, and 0x60
    // adds 3 more lines with no bytes. The two-byte form has the top bit set, three high bits of
    // the line count, four bits of byte count and then the low eight line bits. 0xF3 0xFF is thus
    // 2047 lines after 3 bytes, and 0xB0 0xB9 adds 953.
    const Case cases[] = {
        // x = 1 is 3 bytes; 7 lines within 15 bytes: a two-byte entry.
        {"x = 1" + std::string(7, '\n') + "y = 2", {0x83, 0x07}},
        {"x = 1" + std::string(6, '\n') + "y = 2", {0x63, 0x60}}, // at most 6 lines: one-byte entries
        {"x = 1" + std::string(100, '\n') + "y = 2", {0x83, 100}},
        {"x = 1" + std::string(3000, '\n') + "y = 2", {0xF3, 0xFF, 0xB0, 0xB9}}, // 2047 + 953 lines
        // 40 bytes and one line: 31 bytes with no line, then 9 bytes with it.
        {call_with(35) + "\nx = 2", {0x1F, 0x29}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(compile(c.src.c_str()), ZV_WORD_NULL);
        zv_bc_prelude_t p;
        zv_bc_prelude_decode(rc_->fun_data, &p);
        // Compares the entire table, so an extra entry for the last line would fail too. The
        // source is cut to 20 characters in the failure text because some rows hold thousands of
        // newlines.
        EXPECT_EQ(std::vector<uint8_t>(p.line_info, p.line_info_top), c.table) << c.src.substr(0, 20);
    }
}

TEST_F(RunTest, TracebacksReportTheSourceLine) {
    struct Case {
        std::string src;
        size_t line;
    };
    // The rows cover short and long line steps, a function and a loop. In the loop the division
    // fails in the third pass, when i is 2, so the line must still be right after two backward
    // jumps. Its number is 3 plus the 40 added newlines.
    const Case cases[] = {
        {"x = 1\n\n\ny = 1 // 0", 4},
        {"x = 1" + std::string(100, '\n') + "y = 1 // 0", 101},
        {"def f(a):\n  b = a\n\n\n\n\n\n\n\n  return b // 0\nf(1)", 10},
        {"for i in range(3):\n  x = i\n" + std::string(40, '\n') + "  y = 1 // (2 - i)", 43},
    };
    for (const Case &c : cases) {
        static const char *g_src;
        // The pointer refers to the string in cases, which outlives the run of the program.
        g_src = c.src.c_str();
        zv_obj_t g = zv_obj_new_dict(0);
        zv_obj_dict_t *old = zv_globals_get();
        zv_globals_set((zv_obj_dict_t *)ZV_OBJ_TO_PTR(g));
        zv_locals_set((zv_obj_dict_t *)ZV_OBJ_TO_PTR(g));
        zv_obj_t exc = zv_catch([] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, g_src, strlen(g_src), 0);
            zv_parse_tree_t tree = zv_parse(lex, ZV_PARSE_FILE_INPUT);
            zv_call_function_0(zv_compile(&tree, ZV_QSTR__lt_stdin_gt_, false));
        });
        zv_globals_set(old);
        zv_locals_set(old);
        ASSERT_NE(exc, ZV_WORD_NULL) << c.src;
        size_t n;
        zv_obj_t *values;
        zv_obj_exception_get_traceback(exc, &n, &values);
        // One entry takes three values, so this guards the read of values[1] below.
        ASSERT_GE(n, 3u);
        EXPECT_EQ((size_t)values[1], c.line) << c.src; // innermost entry first
    }
}

class DeepCompileTest : public CompileTest {
protected:
    // Room for sources with thousands of statements or brackets, so that the limit reached is the
    // one under test and not the memory.
    size_t heap_bytes() const override { return 32 * 1024 * 1024; }
};

TEST_F(DeepCompileTest, JumpsBeyondFifteenBitsRaise) {
    auto body = [](const char *head, int n_calls) {
        std::string s = head;
        for (int i = 0; i < n_calls; ++i) {
            s += "  f()\n"; // 5 bytes each
        }
        return s;
    };
    // Forward past the signed range, and backward past it (the offset would
    // go negative in its two bytes).
    for (const char *head : {"if x:\n", "while True:\n"}) {
        // 3400 calls make 17000 bytes, beyond the two-byte signed range of -16384 to 16383; the
        // 3200 calls below make 16000 and fit. The same counts serve both heads because the range
        // is nearly symmetrical.
        std::string src = body(head, 3400);
        zv_obj_t exc = compile(src.c_str());
        ASSERT_NE(exc, ZV_WORD_NULL) << head;
        // This limit is reported as a RuntimeError, unlike the SyntaxError expected for too many
        // arguments or closed-over variables.
        EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_RuntimeError)) << head;
        EXPECT_EQ(message(exc), "bytecode overflow") << head;
        // Just inside the range it compiles.
        src = body(head, 3200);
        EXPECT_EQ(compile(src.c_str()), ZV_WORD_NULL) << head;
    }
}

TEST_F(DeepCompileTest, DeepNestingRaisesInsteadOfOverflowingTheStack) {
    // A board-sized machine stack: the compiler's recursion must stop at it.
    zv_stack_set_limit(40 * 1024);
    // 5000 nested lists are valid source, so the expected failure comes from recursion depth
    // alone.
    std::string src = "x = " + std::string(5000, '[') + std::string(5000, ']');
    zv_obj_t exc = compile(src.c_str());
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_RuntimeError));
    EXPECT_EQ(message(exc), "maximum recursion depth exceeded");
    // Moderate nesting still compiles.
    std::string ok = "x = " + std::string(100, '[') + std::string(100, ']');
    // Runs under the same 40 KiB limit and directly after the failure, so it also shows that the
    // compiler is still usable once the exception has been caught.
    EXPECT_EQ(compile(ok.c_str()), ZV_WORD_NULL);
}

} // namespace
