// Parser: tree shapes after simplification and folding, const(), constant
// statements, error classes/messages/lines, and deep or broken input.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/qstr.h"
#include "tests/unit/zv_fixture.h"

// Feeds source text to the lexer and parser and compares the outcome as a string. ParseTest::parse
// catches exceptions and returns either the tree written out by print_node or the exception text
// from describe_exception, so one table format serves both results. Trees too deep for the
// recursive printer are measured by chain_depth, which walks them in a loop. Both helpers clear a
// tree after use, and nothing may read its nodes after that. Random and broken input goes through
// the same path and has to end in one of the two strings.
ZV_WEAK extern const zv_obj_module_t zv_module_errno;

namespace {

// print_node indexes this array with a node's rule number, so the names must come in the same
// order as the RULE_ values. Both macros are defined so that each kind of grammar entry yields a
// name.
const char *const rule_names[] = {
#define DEF_RULE(rule, act, ...) #rule,
#define DEF_RULE_NC(rule, act) #rule,
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_NC
};

// Output callback for zv_print_t, with data as the target string. It appends by length, so the
// text may contain NUL bytes, and the characters go to a std::string, outside the heap under test.
void append_strn(void *data, const char *str, size_t len) {
    ((std::string *)data)->append(str, len);
}

std::string obj_repr(zv_obj_t o) {
    std::string s;
    zv_print_t print = {&s, append_strn};
    zv_obj_print_helper(&print, o, PRINT_REPR);
    return s;
}

// The tree as text: rule(child, ...), identifiers bare, strings quoted,
// small ints in decimal, tokens as #kind (keyword constants by name),
// constant objects as c:repr, null as _.
void print_node(std::string &out, zv_parse_node_t pn) {
    // The leaf kinds are tested first, because the else branch treats what remains as a pointer to
    // a structure node.
    if (ZV_PARSE_NODE_IS_NULL(pn)) {
        out += "_";
    } else if (ZV_PARSE_NODE_IS_SMALL_INT(pn)) {
        out += std::to_string(ZV_PARSE_NODE_LEAF_SMALL_INT(pn));
    } else if (ZV_PARSE_NODE_IS_ID(pn)) {
        out += qstr_str(ZV_PARSE_NODE_LEAF_ARG(pn));
    } else if (ZV_PARSE_NODE_IS_STRING(pn)) {
        out += "'" + std::string(qstr_str(ZV_PARSE_NODE_LEAF_ARG(pn))) + "'";
    } else if (ZV_PARSE_NODE_IS_TOKEN(pn)) {
        // Tokens print as their number, so adding or reordering token kinds changes the expected
        // strings: in term(1, #68, 0) the #68 is the division sign.
        size_t k = ZV_PARSE_NODE_LEAF_ARG(pn);
        switch (k) {
            case ZV_TOKEN_KW_TRUE: out += "True"; break;
            case ZV_TOKEN_KW_FALSE: out += "False"; break;
            case ZV_TOKEN_KW_NONE: out += "None"; break;
            case ZV_TOKEN_ELLIPSIS: out += "..."; break;
            default: out += "#" + std::to_string(k); break;
        }
    } else {
        zv_parse_node_struct_t *pns = (zv_parse_node_struct_t *)pn;
        size_t kind = ZV_PARSE_NODE_STRUCT_KIND(pns);
        // A constant node carries an object instead of child nodes, so it has to be handled before
        // the loop reads nodes as a list.
        if (kind == RULE_const_object) {
            out += "c:" + obj_repr(zv_parse_node_const_object(pns));
            return;
        }
        out += rule_names[kind];
        out += "(";
        for (size_t i = 0; i < ZV_PARSE_NODE_STRUCT_NUM_NODES(pns); ++i) {
            if (i > 0) {
                out += ", ";
            }
            // The recursion goes as deep as the tree on the machine stack, so tests with deep
            // trees use chain_depth instead.
            print_node(out, pns->nodes[i]);
        }
        out += ")";
    }
}

class ParseTest : public ZvFixture {
protected:
    // Deep-nesting cases need room for the parser's stacks.
    size_t heap_bytes() const override { return 704 * 1024; }

    // The tree of src, or "Type: message @line" for an exception.
    std::string parse(const std::string &src, zv_parse_input_kind_t kind = ZV_PARSE_FILE_INPUT) {
        // Starts zeroed and is filled inside the lambda. After an exception nothing was assigned
        // to it, so that path returns without clearing it.
        zv_parse_tree_t tree = {};
        // The text is passed with its length, which lets a test put NUL bytes into the source.
        const char *data = src.data();
        size_t len = src.size();
        zv_obj_t exc = zv_catch([&] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, data, len, 0);
            tree = zv_parse(lex, kind);
        });
        if (exc != ZV_WORD_NULL) {
            return describe_exception(exc);
        }
        std::string out;
        zv_parse_node_t root = tree.root;
        // The root of an eval parse may be a wrapper around the expression; removing it lets the
        // table give just the expression, such as 7 for 1 + 2 * 3.
        if (kind == ZV_PARSE_EVAL_INPUT && ZV_PARSE_NODE_IS_STRUCT_KIND(root, RULE_eval_input)) {
            // eval_input(expression, eval_input_2()): show the expression.
            zv_parse_node_struct_t *pns = (zv_parse_node_struct_t *)root;
            // The second child stands for what follows the expression and must be the empty rule,
            // or dropping it would hide part of the tree.
            EXPECT_TRUE(ZV_PARSE_NODE_IS_STRUCT_KIND(pns->nodes[1], RULE_eval_input_2));
            root = pns->nodes[0];
        }
        print_node(out, root);
        // Cleared after printing, because print_node still reads the nodes.
        zv_parse_tree_clear(&tree);
        return out;
    }

    // Follows first children while they are structure nodes of rule_id;
    // the number of such nodes (an iterative walk, for deep trees).
    size_t chain_depth(const std::string &src, size_t rule_id, zv_parse_input_kind_t kind, size_t child = 0) {
        zv_parse_tree_t tree = {};
        const char *data = src.data();
        size_t len = src.size();
        zv_obj_t exc = zv_catch([&] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, data, len, 0);
            tree = zv_parse(lex, kind);
        });
        // An unexpected exception is reported here with its text; the 0 returned then fails the
        // caller's comparison as well.
        if (exc != ZV_WORD_NULL) {
            ADD_FAILURE() << describe_exception(exc);
            return 0;
        }
        zv_parse_node_t pn = tree.root;
        if (kind == ZV_PARSE_EVAL_INPUT && ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_eval_input)) {
            pn = ((zv_parse_node_struct_t *)pn)->nodes[0];
        }
        size_t depth = 0;
        // Follows the child at index child, which is the first by default. Callers pass 1 where
        // the nested part comes second: the operand of factor_2, after its operator, and the body
        // of if_stmt, after its condition.
        while (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, rule_id)) {
            ++depth;
            pn = ((zv_parse_node_struct_t *)pn)->nodes[child];
        }
        zv_parse_tree_clear(&tree);
        return depth;
    }

    std::string eval(const std::string &src) { return parse(src, ZV_PARSE_EVAL_INPUT); }

    // Builds the text that the error tables expect, such as "SyntaxError: invalid syntax @2".
    static std::string describe_exception(zv_obj_t exc) {
        const zv_obj_type_t *type = (const zv_obj_type_t *)((zv_obj_base_t *)ZV_OBJ_TO_PTR(exc))->type;
        std::string s = qstr_str(type->name);
        std::string msg;
        zv_print_t print = {&msg, append_strn};
        zv_obj_print_helper(&print, exc, PRINT_STR);
        s += ": " + msg;
        size_t n;
        zv_obj_t *values;
        zv_obj_exception_get_traceback(exc, &n, &values);
        // A traceback entry has three values, with the line number second and stored as a plain
        // number, not as an object. An exception without an entry gets no suffix, as with
        // "RuntimeError: name too long".
        if (n >= 3) {
            s += " @" + std::to_string(values[1]);
        }
        return s;
    }
};

// One row of input and expected text. In the error tables the tree field holds the exception text
// instead.
struct TreeCase {
    std::string src;
    zv_parse_input_kind_t kind;
    std::string tree;
};

constexpr zv_parse_input_kind_t EVAL = ZV_PARSE_EVAL_INPUT;
// The trailing underscore keeps the name apart from FILE of the C library.
constexpr zv_parse_input_kind_t FILE_ = ZV_PARSE_FILE_INPUT;
constexpr zv_parse_input_kind_t SINGLE = ZV_PARSE_SINGLE_INPUT;

// Constant expressions fold by precedence: in 7 // 2 - 1 << 2 | 1 the steps are 3, 2, 8 and 9.
// Folding stops where the result is an error, is too big or is not supported: 1 / 0 stays a term
// node, so the error comes at run time. Tuples of constants become one constant object, while
// lists keep their nodes because each evaluation must make a new list.
TEST_F(ParseTest, TreeShapes) {
    // A constant operand can settle a boolean chain: x or True or y drops y but keeps x, which
    // still has to be evaluated. const() replaces later uses of the name by its value; for X the
    // assignment stays, while for _X, with its leading underscore, it becomes a pass statement. In
    // the 2 ** 40 row the last line X turns into a constant and is then dropped like other
    // constant statements.
    const TreeCase cases[] = {
        // Parentheses and tuples.
        {"(x)", EVAL, "x"},
        {"()", EVAL, "atom_paren(_)"},
        {"(1, 2)", EVAL, "c:(1, 2)"},
        {"(1,)", EVAL, "c:(1,)"},
        {"((1, 2), 'a', None, ...)", EVAL, "c:((1, 2), 'a', None, Ellipsis)"},
        {"(a, b)", EVAL, "atom_paren(testlist_comp(a, b))"},
        {"(a,)", EVAL, "atom_paren(testlist_comp(a))"},
        {"(1, a)", EVAL, "atom_paren(testlist_comp(1, a))"},
        {"(x for x in y)", EVAL, "atom_paren(testlist_comp(x, comp_for(x, y, _, _)))"},
        {"x = 1, 2", FILE_, "expr_stmt(x, c:(1, 2))"},
        {"a[1, 2]", EVAL, "atom_expr_normal(a, trailer_bracket(c:(1, 2)))"},
        {"[1, 2]", EVAL, "atom_bracket(testlist_comp(1, 2))"},
        {"[1]", EVAL, "atom_bracket(1)"},
        {"{1: 2}", EVAL, "atom_brace(dictorsetmaker_item(1, 2))"},
        // Folding.
        {"1 + 2 * 3", EVAL, "7"},
        {"2 ** 100", EVAL, "c:1267650600228229401496703205376"},
        {"1 / 0", EVAL, "term(1, #68, 0)"},
        // Huge integer results are left to run time.
        {"3 ** 10 ** 7", EVAL, "power(3, 10000000)"},
        {"1 << 100000", EVAL, "shift_expr(1, #61, 100000)"},
        {"10 ** 1000 > 0", EVAL, "comparison(c:1" + std::string(1000, '0') + ", #53, 0)"},
        {"1 ** 100000 + (-1) ** 100001", EVAL, "0"},
        {"1 + 2j", EVAL, "arith_expr(1, #63, c:2j)"},
        {"~1.5", EVAL, "factor_2(#51, c:1.5)"},
        {"~5", EVAL, "-6"},
        {"-(1)", EVAL, "-1"},
        {"7 // 2 - 1 << 2 | 1", EVAL, "9"},
        {"6 & 3 ^ 1", EVAL, "3"},
        {"1 + x", EVAL, "arith_expr(1, #63, x)"},
        {"x or True or y", EVAL, "or_test(x, True)"},
        {"False or y", EVAL, "y"},
        {"x and 0 and y", EVAL, "and_test(x, 0)"},
        {"1 and y", EVAL, "y"},
        {"not 0", EVAL, "True"},
        {"not 'a'", EVAL, "False"},
        {"not x", EVAL, "not_test_2(x)"},
        // Comparisons and other lists keep their operators.
        {"a < b < c", EVAL, "comparison(a, #52, b, #52, c)"},
        {"a is not b", EVAL, "comparison(a, comp_op_is(comp_op_is_not()), b)"},
        {"a not in b", EVAL, "comparison(a, comp_op_not_in(), b)"},
        // Strings.
        {"'short'", EVAL, "'short'"},
        {"'abcdefghijklmnop'", EVAL, "c:'abcdefghijklmnop'"},
        {"b'ab'", EVAL, "c:b'ab'"},
        {"'a' 'b'", EVAL, "'ab'"},
        // Scope slots and definitions.
        {"lambda: 0", EVAL, "lambdef(_, 0, _)"},
        {"def f(a): return a", FILE_, "funcdef(f, a, _, return_stmt(a), _)"},
        {"class C(B): pass", FILE_, "classdef(C, B, pass_stmt(), _)"},
        {"f(a=1, *b, **c)", EVAL,
         "atom_expr_normal(f, trailer_paren(arglist(argument(a, 1), arglist_star(b), arglist_dbl_star(c))))"},
        {"[i for i in y if i]", EVAL, "atom_bracket(testlist_comp(i, comp_for(i, y, comp_if(i, _), _)))"},
        {"a[1:2]", EVAL, "atom_expr_normal(a, trailer_bracket(subscript_2(1, subscript_3(2))))"},
        {"import a.b as c", FILE_, "import_name(dotted_as_name(dotted_name(a, b), c))"},
        {"from . import x", FILE_, "import_from(#92, import_as_name(x, _))"},
        {"from m import *", FILE_, "import_from(m, #65)"},
        {"x += 1", FILE_, "expr_stmt(x, expr_stmt_augassign(#76, 1))"},
        {"a = b = 1", FILE_, "expr_stmt(a, expr_stmt_assign_list(b, 1))"},
        {"x: int = 5", FILE_, "expr_stmt(x, annassign(int, 5))"},
        {"if (n := 10): pass", FILE_, "if_stmt(namedexpr_test(n, 10), pass_stmt(), _, _)"},
        // Constant statements are dropped except at the prompt.
        {"'doc'\n1\nx\n", FILE_, "file_input_2(pass_stmt(), pass_stmt(), expr_stmt(x, _))"},
        {"1\n", SINGLE, "expr_stmt(1, _)"},
        {"\n", SINGLE, "#5"},
        {"", FILE_, "file_input(_)"},
        {"1", EVAL, "1"},
        {"x\n", EVAL, "x"},
        // const().
        {"X = const(1)\nprint(X)\n", FILE_,
         "file_input_2(expr_stmt(X, 1), expr_stmt(atom_expr_normal(print, trailer_paren(1)), _))"},
        {"_X = const(1 + 1)\nprint(_X)\n", FILE_,
         "file_input_2(pass_stmt(), expr_stmt(atom_expr_normal(print, trailer_paren(2)), _))"},
        {"X: int = const(2 ** 40)\nX\n", FILE_,
         "file_input_2(expr_stmt(X, annassign(int, c:1099511627776)), pass_stmt())"},
        {"X = const(1)\ny = X + 1\n", FILE_, "file_input_2(expr_stmt(X, 1), expr_stmt(y, 2))"},
    };
    for (const TreeCase &c : cases) {
        EXPECT_EQ(parse(c.src, c.kind), c.tree) << c.src;
    }
}

TEST_F(ParseTest, Errors) {
    const TreeCase cases[] = {
        {"if x\n", FILE_, "SyntaxError: invalid syntax @1"},
        {"  x = 1", FILE_, "IndentationError: unexpected indent @1"},
        {"x = 1\n  y = 2\n", FILE_, "IndentationError: unexpected indent @2"},
        {"if x:\n    a\n  b\n", FILE_, "IndentationError: unindent doesn't match any outer indent level @3"},
        {"x = 1\ny = = 2\n", FILE_, "SyntaxError: invalid syntax @2"},
        {"x = f'{}'", FILE_, "SyntaxError: malformed f-string @1"},
        {"x = 'abc", FILE_, "SyntaxError: invalid syntax @1"},
        {"x = '\\x4'", FILE_, "SyntaxError: invalid syntax @1"},
        {"X = const([1])", FILE_, "SyntaxError: not a constant @1"},
        {"\n\nX = const(y)", FILE_, "SyntaxError: not a constant @3"},
        {"a b", FILE_, "SyntaxError: invalid syntax @1"},
        {"1 +", EVAL, "SyntaxError: invalid syntax @1"},
        {"def f(:\n", FILE_, "SyntaxError: invalid syntax @1"},
        {"import a.", FILE_, "SyntaxError: invalid syntax @1"},
        {"x = 1 $", FILE_, "SyntaxError: invalid syntax @1"},
        {"x = (\n", FILE_, "SyntaxError: invalid syntax @2"},
        {"if x:\npass\n", FILE_, "SyntaxError: invalid syntax @2"},
        {"match x:\n case 1: pass\n", FILE_, "SyntaxError: invalid syntax @1"},
        {" 1", EVAL, "IndentationError: unexpected indent @1"},
        {"1; 2", EVAL, "SyntaxError: invalid syntax @1"},
    };
    for (const TreeCase &c : cases) {
        // Calls the same parse as the tree tests, so input that is wrongly accepted shows its tree
        // in the failure message.
        EXPECT_EQ(parse(c.src, c.kind), c.tree) << c.src;
    }
}

TEST_F(ParseTest, ErrorLinesAfterMultiLineFStrings) {
    EXPECT_EQ(parse("s = f'''{a +\nb}'''\nx = = 1\n"), "SyntaxError: invalid syntax @3");
}

// Runs a program with a wide range of statements and expressions through one parse, without
// pinning the exact tree.
TEST_F(ParseTest, WholeGrammarSmoke) {
    const char *src =
        "import a.b as c, d\n"
        "from . import x\n"
        "from ..m import (y, z as w,)\n"
        "from m import *\n"
        "@dec\n"
        "@dec.x(1)\n"
        "def f(a, b=1, *args, c, d=2, **kw) -> int:\n"
        "    global g\n"
        "    x: int = 5\n"
        "    y += 1; y -= 1\n"
        "    a, *b = c\n"
        "    del a[0], b.c\n"
        "    assert x, 'm'\n"
        "    if a: pass\n"
        "    elif b: pass\n"
        "    else: pass\n"
        "    while x:\n"
        "        break\n"
        "    else:\n"
        "        x = a if b else c\n"
        "    for i in range(3): continue\n"
        "    try:\n"
        "        pass\n"
        "    except E as e:\n"
        "        raise X from e\n"
        "    except:\n"
        "        raise\n"
        "    else: pass\n"
        "    finally: pass\n"
        "    with a as b, c: pass\n"
        "    def g():\n"
        "        nonlocal x\n"
        "        yield from x\n"
        "        y = yield\n"
        "    return lambda x, *y, **z: x\n"
        "class C(B, metaclass=M):\n"
        "    async def m(self):\n"
        "        await x\n"
        "        async for a in b: pass\n"
        "        async with c: pass\n"
        "    z = [i for i in y if i] + [*a] + list({k: v for k, v in z}) + list({1, 2})\n"
        "    s = a[1:2, ::3, ...] @ b ** -c // d % e\n"
        "    t = f(*a, **k) if not a in b and a is not c or d != e else f'{x!r:>{w}}'\n"
        "    while (n := n - 1) > 0: print(n, end='')\n";
    std::string tree = parse(src);
    // Several statements give a file_input_2 root. An exception text would start with its type
    // name instead, fail this check and be printed in full.
    EXPECT_EQ(tree.rfind("file_input_2(", 0), 0u) << tree;
}

// Division and remainder round down and shifts keep the sign, as in Python: -31 // 6 is -6, so -6
// - 61 - 63 gives -130. Power binds tighter than a leading minus, so -2 ** 2 is -4, and it groups
// to the right, so 2 ** 3 ** 2 is 2 ** 9 = 512.
TEST_F(ParseTest, IntegerFoldingMatchesReferencePython) {
    // Mixed precedence and signs; expected values computed with CPython 3.11.
    const std::pair<const char *, const char *> cases[] = {
        {"-28 + 55 // 1", "27"},
        {"~5 // 2 | 45", "-3"},
        {"-2 // 1 ^ 65 >> 3", "-10"},
        {"~2 ^ 30 | 95 ** 2", "-29"},
        {"-31 // 6 - 61 - 63", "-130"},
        {"22 ** 8", "c:54875873536"},
        {"-20 ^ 49 << 19", "-25690132"},
        {"-0 & 44 + 76", "0"},
        {"27 << 21 << 38 & 65", "0"},
        {"-4 % 8", "4"},
        {"~6 % 8", "1"},
        {"-33 << 1 & 36", "36"},
        {"~4 * 48 >> 35", "-1"},
        {"-34 >> 14 * 1", "-1"},
        {"2 % 5 + 9 >> 34", "0"},
        {"11 * 79 | 70 ** 10", "c:2824752490000000869"},
        {"40 ** 12 | 41", "c:16777216000000000041"},
        {"~3 & 72 >> 3", "8"},
        {"2 ** 3 ** 2", "512"},
        {"-2 ** 2", "-4"},
        {"(-2) ** 2", "4"},
        {"2 ** -1", "c:0.5"},
        {"7 / 2", "c:3.5"},
        {"1 - 2 - 3", "-4"},
        {"100 // 7 // 2", "7"},
        {"1073741823 + 1", "c:1073741824"},
        {"-1073741824 - 1", "c:-1073741825"},
    };
    for (const auto &c : cases) {
        // Results in the small int range print as bare numbers, others as c: objects. The last two
        // rows step just over the two ends: 1073741823 + 1 and -1073741824 - 1.
        EXPECT_EQ(eval(c.first), c.second) << c.first;
    }
}

TEST_F(ParseTest, DeepNestingUsesTheHeapNotTheMachineStack) {
    // Parentheses around a single expression leave no node, so a thousand levels shrink to the
    // leaf 7 and the recursive printer is enough.
    std::string deep = std::string(1000, '(') + "7" + std::string(1000, ')');
    EXPECT_EQ(eval(deep), "7");
    std::string brackets = std::string(1500, '[') + std::string(1500, ']');
    // Each bracket pair keeps its own node, and the innermost one has a null child, which ends the
    // walk at 1500.
    EXPECT_EQ(chain_depth(brackets, RULE_atom_bracket, EVAL), 1500u);
    std::string negs;
    for (int i = 0; i < 2000; ++i) {
        negs += "-(";
    }
    negs += "x" + std::string(2000, ')');
    // The operand x is a name, so nothing folds and all 2000 factor_2 nodes remain to be counted.
    EXPECT_EQ(chain_depth(negs, RULE_factor_2, EVAL, 1), 2000u);
    std::string nots;
    // The count is odd on purpose: one not turns 0 into True, a second gives False, so 2001 of
    // them end at True. An even count would give False.
    for (int i = 0; i < 2001; ++i) {
        nots += "not ";
    }
    EXPECT_EQ(eval(nots + "0"), "True");
    std::string ifs;
    for (int i = 0; i < 300; ++i) {
        // Line i is indented by i spaces, so each if opens a block one column deeper and the pass
        // at 300 spaces is the body of the last one.
        ifs += std::string(i, ' ') + "if x:\n";
    }
    ifs += std::string(300, ' ') + "pass\n";
    EXPECT_EQ(chain_depth(ifs, RULE_if_stmt, FILE_, 1), 300u);
}

TEST_F(ParseTest, PathologicalInputRaisesCleanly) {
    // Each of these must end in a Python exception or a tree, never a crash.
    std::string junk;
    // Starts at 1 because the NUL byte has a case of its own below.
    for (int i = 1; i < 256; ++i) {
        junk += (char)i;
    }
    std::string r = parse(junk);
    EXPECT_EQ(r.rfind("SyntaxError", 0), 0u) << r;
    // The length 7 is given explicitly, as the string constructor would otherwise stop at the NUL.
    // A NUL inside the source is an invalid character, not the end of input.
    EXPECT_EQ(parse(std::string("x = 1\0\n", 7)), "SyntaxError: invalid syntax @1");
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the string
    // literal is malformed.
    EXPECT_EQ(parse("x = '\xc3\x28'"), "SyntaxError: invalid syntax @1");
    // The unclosed brackets sit inside an f-string field, so this also checks deep nesting on the
    // path that parses replacement fields.
    EXPECT_EQ(parse("f'{" + std::string(2000, '[') + "}'").rfind("SyntaxError", 0), 0u);
    EXPECT_EQ(parse("f'{x!'").rfind("SyntaxError", 0), 0u);
    EXPECT_EQ(parse("f'{x'").rfind("SyntaxError", 0), 0u);
    // The 300-character name is refused with a RuntimeError, not a SyntaxError, and the text has
    // no line number.
    EXPECT_EQ(parse(std::string(300, 'a') + " = 1"), "RuntimeError: name too long");
    // A huge literal that cannot fit the heap is a MemoryError.
    std::string big = "x = '" + std::string(1024 * 1024, 'a') + "'";
    // The literal needs 1024 KiB, while heap_bytes gives the fixture 704 KiB. The source text
    // itself is a std::string and takes nothing from that heap.
    EXPECT_EQ(parse(big).rfind("MemoryError", 0), 0u);
}

TEST_F(ParseTest, MutatedSourcesEndInATreeOrAnException) {
    // Random edits of a program that uses most of the grammar: every result
    // must be a tree or a Python exception, in all three input kinds.
    const std::string base =
        "import a.b as c\nfrom ..m import (y, z as w,)\n@dec.x(1)\n"
        "def f(a, b=1, *args, c, **kw) -> int:\n    x: int = 5\n    y += 1; del a[0]\n"
        "    if a: pass\n    elif b: pass\n    else:\n        while x: break\n"
        "    try:\n        pass\n    except E as e:\n        raise X from e\n    finally: pass\n"
        "    with a as b: return lambda x, *y: (yield x)\n"
        "class C(B):\n    async def m(self):\n        await x\n"
        "z = [i for i in y if i] + {k: v for k, v in z} + (1, 2, (3,)) + 2 ** 10 - ~5\n"
        "s = a[1:2, ::3, ...] @ b ** -c // d % e\nt = f'{x!r:>{w}}' 'abc' r'\\n'\n"
        "X = const(3)\nprint(X, 1 if not a in b and a is not c or d != e else 0)\n";
    const char alphabet[] = "()[]{}:=,.'\"\\\n\t #fbr!@*+-<>0123456789xe_";
    // A fixed seed makes the 1500 variants the same on each run; a failure prints the source it
    // came from.
    std::mt19937 rng(20270104);
    for (int iter = 0; iter < 1500; ++iter) {
        std::string src = base;
        // The start value is computed once, so each variant gets one to four edits, applied one
        // after another to the same text.
        for (int m = 1 + rng() % 4; m > 0; --m) {
            // The + 1 allows a position just past the end, for appending, and keeps the divisor
            // above zero once an edit has emptied the text. Erasing and overwriting need a real
            // character, hence their extra checks.
            size_t pos = rng() % (src.size() + 1);
            switch (rng() % 4) {
                case 0: if (pos < src.size()) src.erase(pos, 1 + rng() % 5); break;
                // The array ends with the NUL of its literal; the - 1 leaves it out of the choice.
                case 1: src.insert(pos, 1, alphabet[rng() % (sizeof(alphabet) - 1)]); break;
                // Any byte value can appear here, including NUL and bytes that are not valid
                // UTF-8.
                case 2: if (pos < src.size()) src[pos] = (char)(rng() % 256); break;
                default: src.resize(pos); break;
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            std::string r = parse(src, (zv_parse_input_kind_t)kind);
            // Even a null tree prints as "_", so both outcomes give some text. The main point is
            // that each of the 4500 parses returns at all.
            ASSERT_FALSE(r.empty()) << src;
        }
    }
}

TEST_F(ParseTest, NumbersFromThePrefix) {
    // The four bases give 16 + 8 + 2 + 10 = 36; the underscore in 1_0 is a digit separator.
    EXPECT_EQ(eval("0x10 + 0o10 + 0b10 + 1_0"), "36");
    EXPECT_EQ(eval("2 ** 31"), "c:2147483648");
    // Twenty hex digits are 80 bits, so the value is 2^80 - 1 and has to be built as a big int
    // while reading the number.
    EXPECT_EQ(eval("0x" + std::string(20, 'f')), "c:1208925819614629174706175");
    EXPECT_EQ(eval("1e3"), "c:1000.0");
    EXPECT_EQ(eval("1.5j"), "c:1.5j");
    EXPECT_EQ(eval("0x").rfind("SyntaxError", 0), 0u);
    EXPECT_EQ(eval("1.2.3").rfind("SyntaxError", 0), 0u);
}

TEST_F(ParseTest, ErrnoAttributesFold) {
    // The module is declared weak, so a build without it still links and the address is null. The
    // check must come first, as the folding below depends on the module being there.
    if (&zv_module_errno == nullptr) {
        GTEST_SKIP() << "no errno module in this build";
    }
    EXPECT_EQ(eval("errno.ENOENT"), "2");
    // A name that the module does not have is no error for the parser: the attribute access stays
    // in the tree and is left to run time.
    EXPECT_EQ(eval("errno.nosuchname"), "atom_expr_normal(errno, trailer_period(nosuchname))");
}

TEST_F(ParseTest, ListHelpers) {
    zv_parse_node_t null_pn = ZV_PARSE_NODE_NULL;
    zv_parse_node_t *nodes;
    // A null node counts as an empty list, so callers can loop over the result without a special
    // case.
    EXPECT_EQ(zv_parse_node_extract_list(&null_pn, RULE_testlist, &nodes), 0u);
    zv_parse_node_t leaf = zv_parse_node_new_small_int(-5);
    EXPECT_EQ(zv_parse_node_extract_list(&leaf, RULE_testlist, &nodes), 1u);
    // A node of another kind is a list of one, and nodes then points at the caller's own variable,
    // which has to outlive its use.
    EXPECT_EQ(nodes, &leaf);
    EXPECT_EQ(ZV_PARSE_NODE_LEAF_SMALL_INT(leaf), -5);
    // Truth follows the value, so -5 counts as true and 0 as false.
    EXPECT_TRUE(zv_parse_node_is_const_true(leaf));
    EXPECT_TRUE(zv_parse_node_is_const_false(zv_parse_node_new_small_int(0)));
    // A name has no value yet at this stage, so it is not a constant.
    EXPECT_FALSE(zv_parse_node_is_const(zv_parse_node_new_leaf(ZV_PARSE_NODE_ID, ZV_QSTR_x)));
    zv_obj_t o;
    // A string leaf is a constant but not a number, so the helper reports false instead of
    // raising.
    EXPECT_FALSE(zv_parse_node_get_number_maybe(zv_parse_node_new_leaf(ZV_PARSE_NODE_STRING, ZV_QSTR_x), &o));
}

}  // namespace
