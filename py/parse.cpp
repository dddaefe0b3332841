// The table-driven parser: see py/parse.h.
#include "py/parse.h"

#include "py/msg.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

// The errno module, folded into constants at parse time (errno.ENOENT -> 2).
// Weak so that a build without it simply folds nothing.
extern const zv_obj_module_t zv_module_errno;

// fold_op_chain turns an operator token into a binary operation by subtracting
// ZV_PARSE_TOKEN_TO_BINARY_OP, so both enums must list these operators in the same order. The
// asserts pin four of them; a reordering that slipped through would fold to the wrong operation.
static_assert(ZV_TOKEN_OP_DBL_LESS - ZV_PARSE_TOKEN_TO_BINARY_OP == ZV_BINARY_OP_LSHIFT);
static_assert(ZV_TOKEN_OP_PLUS - ZV_PARSE_TOKEN_TO_BINARY_OP == ZV_BINARY_OP_ADD);
static_assert(ZV_TOKEN_OP_DBL_SLASH - ZV_PARSE_TOKEN_TO_BINARY_OP == ZV_BINARY_OP_FLOOR_DIVIDE);
static_assert(ZV_TOKEN_OP_PERCENT - ZV_PARSE_TOKEN_TO_BINARY_OP == ZV_BINARY_OP_MODULO);

namespace {

// ---- Grammar tables -------------------------------------------------------

constexpr uint8_t RULE_ACT_ARG_MASK = 0x0f;
// An action byte holds three things: the low four bits are the argument count (for a list, the
// list form), bits 4 and 5 are the kind, and the top two bits are flags that only the AND case of
// the parse loop reads.
constexpr uint8_t RULE_ACT_KIND_MASK = 0x30;
constexpr uint8_t RULE_ACT_ALLOW_IDENT = 0x40;  // pass-through
constexpr uint8_t RULE_ACT_ADD_BLANK = 0x80;    // blank slot
constexpr uint8_t RULE_ACT_OR = 0x10;
constexpr uint8_t RULE_ACT_AND = 0x20;
constexpr uint8_t RULE_ACT_LIST = 0x30;

// Each argument is one 16-bit word: the top four bits tell token, rule or optional rule apart, and
// the low twelve hold the token kind or rule id.
constexpr uint16_t RULE_ARG_KIND_MASK = 0xf000;
constexpr uint16_t RULE_ARG_ARG_MASK = 0x0fff;
constexpr uint16_t RULE_ARG_TOK = 0x1000;
constexpr uint16_t RULE_ARG_RULE = 0x2000;
constexpr uint16_t RULE_ARG_OPT_RULE = 0x3000;

// Shorthand for the grammar rows, needed only while the two tables below are expanded. Names as
// common as list, rule and tok would clash with later code, so they are undefined straight after.
#define or_(n) (RULE_ACT_OR | (n))
#define and_(n) (RULE_ACT_AND | (n))
#define and_ident(n) (RULE_ACT_AND | (n) | RULE_ACT_ALLOW_IDENT)
#define and_blank(n) (RULE_ACT_AND | (n) | RULE_ACT_ADD_BLANK)
// The number in a list action selects a form and is not a count: 1 is items with separators, 2 is
// plain repetition, 3 is form 1 with a trailing separator allowed. The parse loop relies on form 2
// being the only even one.
#define one_or_more (RULE_ACT_LIST | 2)
#define list (RULE_ACT_LIST | 1)
#define list_with_end (RULE_ACT_LIST | 3)
#define nc (0)
#define tok(t) (RULE_ARG_TOK | (t))
#define rule(r) (RULE_ARG_RULE | RULE_##r)
#define opt_rule(r) (RULE_ARG_OPT_RULE | RULE_##r)

// Indexed by rule id, so the rows must come out in the same order as the RULE_ enum. Both DEF_RULE
// and DEF_RULE_NC contribute a byte here.
constexpr uint8_t rule_act_table[] = {
#define DEF_RULE(rule, act, ...) (uint8_t)(act),
#define DEF_RULE_NC(rule, act) (uint8_t)(act),
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_NC
};

// The arguments of all rules laid end to end with no separators. Where one rule stops and the next
// begins follows only from the counts that rule_num_args gives, and DEF_RULE_NC rows add nothing.
constexpr uint16_t rule_arg_combined_table[] = {
#define DEF_RULE(rule, act, ...) __VA_ARGS__,
#define DEF_RULE_NC(rule, act)
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_NC
};

#undef or_
#undef and_
#undef and_ident
#undef and_blank
#undef one_or_more
#undef list
#undef list_with_end
#undef nc
#undef tok
#undef rule
#undef opt_rule

static_assert(ZV_ARRAY_SIZE(rule_act_table) == RULE_number_of);
// Pins the total so that a grammar edit is noticed here. Offsets up to 451 need nine bits, which
// is why the one-byte offset table below needs its extra 256.
static_assert(ZV_ARRAY_SIZE(rule_arg_combined_table) == 452);

// Counts the table words a rule occupies, which for lists differs from the number in the action
// byte: forms 1 and 3 store an item and a separator (two words), form 2 stores just the item (one
// word).
constexpr size_t rule_num_args(uint8_t act) {
    switch (act & RULE_ACT_KIND_MASK) {
        case RULE_ACT_OR:
        case RULE_ACT_AND:
            return act & RULE_ACT_ARG_MASK;
        case RULE_ACT_LIST:
            return (act & RULE_ACT_ARG_MASK) == 2 ? 1 : 2;
        default:
            return 0;
    }
}

struct rule_arg_offsets_t {
    uint8_t v[RULE_number_of];
};

// Offsets of each rule's first argument; ids >= 100 add 256.
constexpr rule_arg_offsets_t make_rule_arg_offsets() {
    rule_arg_offsets_t t{};
    size_t off = 0;
    for (size_t r = 0; r < RULE_number_of; ++r) {
        // Only the low eight bits are kept. An offset of 300 is stored as 44, and rule_arg_offset
        // gives 44 | 256 = 300 back for a rule id of 100 or more.
        t.v[r] = (uint8_t)(off & 0xff);
        off += rule_num_args(rule_act_table[r]);
    }
    return t;
}
constexpr rule_arg_offsets_t rule_arg_offset_table = make_rule_arg_offsets();

constexpr size_t rule_arg_offset(size_t r) {
    return rule_arg_offset_table.v[r] | (r >= 100 ? 0x100 : 0);
}

// Repeats the running sum and compares it with what rule_arg_offset rebuilds. It fails when the
// sum first reaches 256 at a rule other than 100, in which case the 100 in rule_arg_offset has to
// move too, or when the counts do not add up to the table size.
constexpr bool rule_arg_offsets_are_exact() {
    size_t off = 0;
    for (size_t r = 0; r < RULE_number_of; ++r) {
        if (rule_arg_offset(r) != off) {
            return false;
        }
        off += rule_num_args(rule_act_table[r]);
    }
    return off == ZV_ARRAY_SIZE(rule_arg_combined_table);
}
static_assert(rule_arg_offsets_are_exact(), "one-byte offsets with +256 from rule 100 must cover the table");

inline const uint16_t *get_rule_arg(size_t r) { return &rule_arg_combined_table[rule_arg_offset(r)]; }

// ---- Parser state -----------------------------------------------------------

struct rule_stack_t {
    // The line keeps 24 bits and the rule id 8, so there can be no more than 256 rules. arg_i is
    // the next argument to look at when the rule is resumed; in a list it goes on counting past
    // the table arguments, hence the full word.
    uint32_t src_line : 24;
    uint32_t rule_id : 8;
    uint32_t arg_i;
};
static_assert(sizeof(rule_stack_t) == 8, "two words on the target, one on the host");

// The state of one parse. The rule stack holds rules waiting to be resumed, the result stack holds
// finished nodes waiting for a parent, and consts maps names declared with const() to their values
// for the rest of the parse.
struct parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    zv_parse_node_t *result_stack;

    zv_lexer_t *lexer;
    zv_parse_tree_t tree;
    // The chunk being filled, not yet linked into tree. While it is current its union holds used;
    // once retired the same storage holds next, so used must not be read after that.
    zv_parse_chunk_t *cur_chunk;
    zv_map_t consts;
    zv_parse_input_kind_t input_kind;
};

// Both sizes count entries, not bytes, and are first attempts: alloc_stack_maybe may settle for
// less.
constexpr size_t RULE_STACK_INIT = 64;
constexpr size_t RESULT_STACK_INIT = 32;
// Stacks grow by at least 16 entries, and by half their size once they are
// large, so deep nesting costs linear rather than quadratic copying.
constexpr size_t RULE_STACK_GROW = 16;
constexpr size_t RESULT_STACK_GROW = 16;

// Returns the number of entries to add, not the new size. With a minimum of 16, a stack of 64
// grows by 32 to 96 and then by 48 to 144, while one that had to start at 8 grows by 16 to 24.
constexpr size_t stack_growth(size_t alloc, size_t min_grow) {
    return alloc / 2 > min_grow ? alloc / 2 : min_grow;
}
// Data area of a new chunk, and the preferred in-place growth step.
constexpr size_t CHUNK_MIN_DATA = 128;
constexpr size_t CHUNK_GROW_DATA = 256;

constexpr size_t struct_node_size(size_t num_nodes) {
    return sizeof(zv_parse_node_struct_t) + num_nodes * sizeof(zv_parse_node_t);
}
// Every constant-object node has this one size, which lets parser_free_parse_node_struct take it
// back by plain subtraction.
constexpr size_t CONST_OBJECT_NODE_SIZE = struct_node_size(1);

// Tries to grow the current chunk in place by extra data bytes.
bool chunk_grow_in_place(zv_parse_chunk_t *chunk, size_t extra) {
    // Nodes are reached through raw pointers into the chunk, so the block must stay where it is.
    // The result is only tested for null, and alloc changes only after success, so a failed
    // attempt leaves the chunk usable as it was.
    void *p = m_renew_maybe(byte, chunk, sizeof(zv_parse_chunk_t) + chunk->alloc,
        sizeof(zv_parse_chunk_t) + chunk->alloc + extra, false);
    if (p == nullptr) {
        return false;
    }
    chunk->alloc += extra;
    return true;
}

// Carves num_bytes from the current chunk. A full chunk grows in place, by a
// larger step when the heap allows (one resize per several nodes, not one per
// node), else by just the node; when it cannot grow it is shrunk to what it
// uses, retired into the tree and a new chunk is started.
void *parser_alloc(parser_t *parser, size_t num_bytes) {
    // Rounding keeps used a multiple of the node size, so the next node carved from the chunk
    // starts aligned.
    num_bytes = ZV_ALIGN_UP(num_bytes, sizeof(zv_parse_node_t));
    zv_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        // need is only the shortfall. With 120 of 128 bytes used and 24 wanted it is 16; the first
        // try adds 256 bytes, the second just those 16.
        size_t need = chunk->union_.used + num_bytes - chunk->alloc;
        size_t step = need > CHUNK_GROW_DATA ? need : CHUNK_GROW_DATA;
        if (!chunk_grow_in_place(chunk, step) && !chunk_grow_in_place(chunk, need)) {
            (void)m_renew_maybe(byte, chunk, sizeof(zv_parse_chunk_t) + chunk->alloc,
                sizeof(zv_parse_chunk_t) + chunk->union_.used, false);
            // The order matters: used is copied to alloc before next overwrites it in the union.
            // zv_parse_tree_clear later computes the size of the block to free from alloc, so it
            // must match the shrunk size.
            chunk->alloc = chunk->union_.used;
            chunk->union_.next = parser->tree.chunk;
            parser->tree.chunk = chunk;
            parser->cur_chunk = nullptr;
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        // A node larger than the minimum gets a chunk of exactly its own size, so the carving
        // below always fits.
        size_t alloc = num_bytes > CHUNK_MIN_DATA ? num_bytes : CHUNK_MIN_DATA;
        chunk = (zv_parse_chunk_t *)m_new(byte, sizeof(zv_parse_chunk_t) + alloc);
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    byte *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

// Gives the storage of a dead constant-object node back to the current chunk
// (only the newest nodes can be dead storage at the end of the chunk).
void parser_free_parse_node_struct(parser_t *parser, zv_parse_node_struct_t *pns) {
    // The range test passes over nodes in a retired chunk. For the others one node size is cut
    // from the end whichever node was given, so a caller must have read the object out first and
    // must know that the last bytes in use are dead.
    zv_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && (byte *)pns >= chunk->data && (byte *)pns < chunk->data + chunk->union_.used) {
        chunk->union_.used -= CONST_OBJECT_NODE_SIZE;
    }
}

// Growing may move the array, so no pointer to a stack entry may be kept across a push.
void push_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        size_t grow = stack_growth(parser->rule_stack_alloc, RULE_STACK_GROW);
        parser->rule_stack = m_renew(rule_stack_t, parser->rule_stack, parser->rule_stack_alloc,
            parser->rule_stack_alloc + grow);
        parser->rule_stack_alloc += grow;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = (uint32_t)src_line;
    rs->rule_id = (uint32_t)rule_id;
    rs->arg_i = (uint32_t)arg_i;
}

// Starts the sub-rule at its first argument with the line of the current token. Whether it was
// optional is not recorded on the stack; the parent finds out by looking at arg[i - 1] when it is
// resumed.
void push_rule_from_arg(parser_t *parser, size_t arg) {
    zv_assert((arg & RULE_ARG_KIND_MASK) == RULE_ARG_RULE || (arg & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE);
    push_rule(parser, parser->lexer->tok_line, arg & RULE_ARG_ARG_MASK, 0);
}

// The entry is gone after this, so a rule that wants to be resumed has to be pushed again before
// its sub-rule. The stack must not be empty, which the parse loop tests on each round.
void pop_rule(parser_t *parser, size_t *rule_id, size_t *arg_i, size_t *src_line) {
    parser->rule_stack_top -= 1;
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top];
    *rule_id = rs->rule_id;
    *arg_i = rs->arg_i;
    *src_line = rs->src_line;
}

// The running rule has already been popped, so n = 0 is the nearest rule still waiting for its
// result, n = 1 the one that waits for that, and so on outwards.
inline size_t peek_rule(parser_t *parser, size_t n) {
    zv_assert(parser->rule_stack_top > n);
    return parser->rule_stack[parser->rule_stack_top - 1 - n].rule_id;
}

zv_parse_node_t pop_result(parser_t *parser) {
    zv_assert(parser->result_stack_top > 0);
    return parser->result_stack[--parser->result_stack_top];
}

// Counts from the top, so the first of n results is at n - 1 and the last at 0. The folding
// functions use it to inspect operands without removing them, which lets them give up with the
// stack intact.
inline zv_parse_node_t peek_result(parser_t *parser, size_t pos) {
    zv_assert(parser->result_stack_top > pos);
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}

// May move the result stack. Pointers into it, such as ops in fold_logical_constants and
// value_slot in handle_const_assignment, are valid only until the next push.
void push_result_node(parser_t *parser, zv_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        size_t grow = stack_growth(parser->result_stack_alloc, RESULT_STACK_GROW);
        parser->result_stack = m_renew(zv_parse_node_t, parser->result_stack, parser->result_stack_alloc,
            parser->result_stack_alloc + grow);
        parser->result_stack_alloc += grow;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

zv_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, zv_obj_t obj) {
    zv_parse_node_struct_t *pn = (zv_parse_node_struct_t *)parser_alloc(parser, CONST_OBJECT_NODE_SIZE);
    pn->source_line = (uint32_t)src_line;
    // The low eight bits hold the rule id and the child count starts at bit 8, so this marks a
    // constant object with one child. That child slot carries the object word itself, not a node.
    pn->kind_num_nodes = RULE_const_object | (1 << 8);
    pn->nodes[0] = (zv_parse_node_t)obj;
    return (zv_parse_node_t)pn;
}

// A small-int leaf when the value fits, else a constant-object node.
zv_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, zv_obj_t obj) {
    if (zv_obj_is_small_int(obj)) {
        return zv_parse_node_new_small_int(ZV_OBJ_SMALL_INT_VALUE(obj));
    }
    return make_node_const_object(parser, src_line, obj);
}

void push_result_token(parser_t *parser, size_t rule_id) {
    zv_lexer_t *lex = parser->lexer;
    zv_parse_node_t pn;
    switch (lex->tok_kind) {
        case ZV_TOKEN_NAME: {
            qstr id = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
            pn = zv_parse_node_new_leaf(ZV_PARSE_NODE_ID, id);
            // Names declared with const() are replaced only where they stand as an atom. In x.FOO
            // the name after the dot belongs to another rule and stays an identifier even if FOO
            // is a constant.
            if (rule_id == RULE_atom) {
                zv_map_elem_t *elem = zv_map_lookup(&parser->consts, ZV_OBJ_NEW_QSTR(id), ZV_MAP_LOOKUP);
                if (elem != nullptr) {
                    pn = make_node_const_object_optimised(parser, lex->tok_line, elem->value);
                }
            }
            break;
        }
        case ZV_TOKEN_INTEGER: {
            zv_obj_t o = zv_parse_num_integer(lex->vstr.buf, lex->vstr.len, 0, lex);
            pn = make_node_const_object_optimised(parser, lex->tok_line, o);
            break;
        }
        case ZV_TOKEN_FLOAT_OR_IMAG: {
            zv_obj_t o = zv_parse_num_decimal(lex->vstr.buf, lex->vstr.len, true, false, lex);
            // Floats have no leaf form and always take a node. The value may also be complex, from
            // an imaginary literal, which zv_parse_node_get_number_maybe refuses, so arithmetic on
            // it is left unfolded.
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        case ZV_TOKEN_STRING: {
            qstr qst = ZV_QSTRnull;
            // Short strings are interned at once. Longer ones use an interned copy only if there
            // already is one and otherwise become a string object, so long text does not fill the
            // intern table.
            if (lex->vstr.len <= ZV_PARSE_SHORT_STRING_MAX) {
                qst = qstr_from_strn(lex->vstr.buf, lex->vstr.len);
            } else {
                qst = qstr_find_strn(lex->vstr.buf, lex->vstr.len);
            }
            if (qst != ZV_QSTRnull) {
                pn = zv_parse_node_new_leaf(ZV_PARSE_NODE_STRING, qst);
            } else {
                zv_obj_t o = zv_obj_new_str(lex->vstr.buf, lex->vstr.len);
                pn = make_node_const_object(parser, lex->tok_line, o);
            }
            break;
        }
        case ZV_TOKEN_BYTES: {
            zv_obj_t o = zv_obj_new_bytes((const byte *)lex->vstr.buf, lex->vstr.len);
            pn = make_node_const_object(parser, lex->tok_line, o);
            break;
        }
        default:
            // Operators and keywords such as True or None end up here as token leaves;
            // fold_op_chain and fold_factor read the operator back from the leaf argument.
            pn = zv_parse_node_new_leaf(ZV_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    push_result_node(parser, pn);
}

// ---- Folding helpers --------------------------------------------------------

// Largest integer result, in bits, that ** and << may fold to. Bigger
// results are left to run time, where the program can be interrupted,
// instead of being computed uninterruptibly while parsing (3 ** 10**7).
constexpr zv_int_t FOLD_MAX_INT_BITS = 4096;

constexpr zv_int_t small_int_bit_length(zv_int_t v) {
    // Negating as unsigned is defined even for the most negative value, whose magnitude does not
    // fit the signed type. For -5 the magnitude is 5, giving 3 bits; 0 gives 0.
    zv_uint_t m = v < 0 ? (zv_uint_t)0 - (zv_uint_t)v : (zv_uint_t)v;
    zv_int_t n = 0;
    while (m != 0) {
        ++n;
        m >>= 1;
    }
    return n;
}

// False when folding op on these integers could make a huge result.
bool fold_result_is_bounded(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    if (op != ZV_BINARY_OP_POWER && op != ZV_BINARY_OP_LSHIFT) {
        return true;
    }
    if (!zv_obj_is_int(lhs) || !zv_obj_is_int(rhs)) {
        return true;  // float results are bounded by their format
    }
    if (!zv_obj_is_small_int(rhs)) {
        return false;
    }
    zv_int_t r = ZV_OBJ_SMALL_INT_VALUE(rhs);
    if (op == ZV_BINARY_OP_LSHIFT) {
        // Only the count is compared: 1 << 4096 folds and 1 << 4097 does not. Negative counts pass
        // and are left to zv_binary_op, whose errors fold_binary catches.
        return r <= FOLD_MAX_INT_BITS;
    }
    // An exponent of 0 or 1 cannot make the base longer, and a negative one does not give a large
    // integer.
    if (r <= 1) {
        return true;
    }
    if (!zv_obj_is_small_int(lhs)) {
        return false;
    }
    // A base of b bits raised to r needs at most b * r bits. For 3 (2 bits) the limit is 4096 / 2
    // = 2048, so 3 ** 2048 folds and 3 ** 2049 does not. Bases 0, 1 and -1 have at most one bit
    // and never grow.
    zv_int_t bits = small_int_bit_length(ZV_OBJ_SMALL_INT_VALUE(lhs));
    return bits <= 1 || r <= FOLD_MAX_INT_BITS / bits;
}

// Runs a binary or unary operation, reporting failure instead of raising.
// A complex result does not count as folded.
bool fold_binary(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs, zv_obj_t *result) {
    if (!fold_result_is_bounded(op, lhs, rhs)) {
        return false;
    }
    nlr_buf_t nlr;
    // nlr_push returns 0 on the first pass and non-zero when the operation raises. The exception
    // is then dropped and false returned, so 1 // 0 is compiled as an ordinary expression and
    // raises when it runs.
    if (nlr_push(&nlr) == 0) {
        zv_obj_t r = zv_binary_op(op, lhs, rhs);
        // The handler must be popped before every return on this path, since it lives in this
        // stack frame; that is why the complex test comes after it.
        nlr_pop();
        if (zv_obj_is_obj(r) && zv_obj_is_type(r, &zv_type_complex)) {
            return false;
        }
        *result = r;
        return true;
    }
    return false;
}

// Works as fold_binary does, but without a size or complex check: the operand is an integer or
// float and the result is no larger in kind.
bool fold_unary(zv_unary_op_t op, zv_obj_t arg, zv_obj_t *result) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_obj_t r = zv_unary_op(op, arg);
        nlr_pop();
        *result = r;
        return true;
    }
    return false;
}

// Folds operands combined by one fixed operation (| ^ & **). For ** the
// grammar gives exactly two operands.
bool fold_logic_op(parser_t *parser, size_t rule_id, size_t num_args, zv_obj_t *result) {
    zv_binary_op_t op;
    if (rule_id == RULE_expr) {
        op = ZV_BINARY_OP_OR;
    } else if (rule_id == RULE_xor_expr) {
        op = ZV_BINARY_OP_XOR;
    } else if (rule_id == RULE_and_expr) {
        op = ZV_BINARY_OP_AND;
    } else {
        op = ZV_BINARY_OP_POWER;
    }
    zv_obj_t acc;
    // The first operand lies deepest, so the walk down to index 0 goes from left to right: 1 | 2 |
    // 4 gives 1, 3, 7. The operators themselves are not on the stack, as a list rule drops its
    // separator tokens.
    if (!zv_parse_node_get_number_maybe(peek_result(parser, num_args - 1), &acc)) {
        return false;
    }
    for (ptrdiff_t i = (ptrdiff_t)num_args - 2; i >= 0; --i) {
        zv_obj_t arg;
        if (!zv_parse_node_get_number_maybe(peek_result(parser, i), &arg)) {
            return false;
        }
        if (!fold_binary(op, acc, arg, &acc)) {
            return false;
        }
    }
    *result = acc;
    return true;
}

// Folds operand (operator-token operand)* chains of shift, arith and term.
bool fold_op_chain(parser_t *parser, size_t num_args, zv_obj_t *result) {
    zv_obj_t acc;
    // Here the operators are results too, so operands and operators alternate. For 10 - 4 + 1
    // num_args is 5: acc starts as 10 from index 4, the operator at 3 and operand at 2 give 6,
    // those at 1 and 0 give 7. One operand that is not a number stops the whole fold, so 1 + 2 + x
    // stays as written.
    if (!zv_parse_node_get_number_maybe(peek_result(parser, num_args - 1), &acc)) {
        return false;
    }
    for (ptrdiff_t i = (ptrdiff_t)num_args - 2; i >= 1; i -= 2) {
        zv_parse_node_t op_pn = peek_result(parser, i);
        zv_obj_t arg;
        if (!zv_parse_node_get_number_maybe(peek_result(parser, i - 1), &arg)) {
            return false;
        }
        if (!ZV_PARSE_NODE_IS_TOKEN(op_pn)) {
            return false;
        }
        zv_binary_op_t op = (zv_binary_op_t)(ZV_PARSE_NODE_LEAF_ARG(op_pn) - ZV_PARSE_TOKEN_TO_BINARY_OP);
        if (!fold_binary(op, acc, arg, &acc)) {
            return false;
        }
    }
    *result = acc;
    return true;
}

// The operator lies below its operand. Plus and minus take integers and floats; the remaining case
// is ~, so ~5 folds to -6 and ~5.0 is left for run time to reject.
bool fold_factor(parser_t *parser, zv_obj_t *result) {
    zv_parse_node_t op_pn = peek_result(parser, 1);
    zv_obj_t arg;
    if (!ZV_PARSE_NODE_IS_TOKEN(op_pn) || !zv_parse_node_get_number_maybe(peek_result(parser, 0), &arg)) {
        return false;
    }
    size_t tok = ZV_PARSE_NODE_LEAF_ARG(op_pn);
    zv_unary_op_t op;
    if (tok == ZV_TOKEN_OP_PLUS) {
        op = ZV_UNARY_OP_POSITIVE;
    } else if (tok == ZV_TOKEN_OP_MINUS) {
        op = ZV_UNARY_OP_NEGATIVE;
    } else {
        if (!zv_obj_is_int(arg)) {
            return false;  // ~ folds only integers
        }
        op = ZV_UNARY_OP_INVERT;
    }
    return fold_unary(op, arg, result);
}

// errno.NAME with errno a compile-time constant module.
bool fold_constant_attribute(parser_t *parser, zv_obj_t *result) {
    // The match is on the spelling errno alone; no import is looked for. A name that the module
    // lacks, or a value that is not a number, leaves the attribute access as it is.
    zv_parse_node_t pn0 = peek_result(parser, 1);
    zv_parse_node_t pn1 = peek_result(parser, 0);
    if (!ZV_PARSE_NODE_IS_ID(pn0) || !ZV_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_trailer_period)) {
        return false;
    }
    if (ZV_PARSE_NODE_LEAF_ARG(pn0) != ZV_QSTR_errno) {
        return false;
    }
    zv_parse_node_struct_t *pns1 = (zv_parse_node_struct_t *)pn1;
    if (!ZV_PARSE_NODE_IS_ID(pns1->nodes[0])) {
        return false;
    }
    qstr attr = ZV_PARSE_NODE_LEAF_ARG(pns1->nodes[0]);
    zv_map_t *globals = &zv_module_errno.globals->map;
    zv_map_elem_t *elem = zv_map_lookup(globals, ZV_OBJ_NEW_QSTR(attr), ZV_MAP_LOOKUP);
    if (elem == nullptr) {
        return false;
    }
    zv_obj_t value = elem->value;
    if (!zv_obj_is_int(value) && !zv_obj_is_float(value)) {
        return false;
    }
    *result = value;
    return true;
}

// ---- Building nodes -------------------------------------------------------

// Turns the top num_args results into one constant tuple when all are
// constants; their dead constant-object storage goes back to the chunk.
bool build_tuple_from_stack(parser_t *parser, size_t src_line, size_t num_args) {
    // All operands are checked before anything is popped, so on false the caller can still build a
    // plain node from the same results.
    for (size_t i = 0; i < num_args; ++i) {
        if (!zv_parse_node_is_const(peek_result(parser, i))) {
            return false;
        }
    }
    zv_obj_t tuple = zv_obj_new_tuple(num_args, nullptr);
    zv_obj_tuple_t *t = (zv_obj_tuple_t *)ZV_OBJ_TO_PTR(tuple);
    for (size_t i = num_args; i > 0; --i) {
        zv_parse_node_t pn = pop_result(parser);
        // The object has to be read before the node is released, because the tuple's own node,
        // made below, may be placed on that storage. For (1.5, 2.5) two nodes are given back and
        // one is taken again.
        t->items[i - 1] = zv_parse_node_convert_to_obj(pn);
        if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
            parser_free_parse_node_struct(parser, (zv_parse_node_struct_t *)pn);
        }
    }
    push_result_node(parser, make_node_const_object(parser, src_line, tuple));
    return true;
}

// Declared ahead because handle_const_assignment calls it to build a pass_stmt and is itself
// called from it.
void push_result_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t num_args);

// and_test / or_test: drops operands decided by constant truth values.
// Returns true when one operand is left, which then replaces the expression.
bool fold_logical_constants(parser_t *parser, size_t rule_id, size_t *num_args) {
    bool is_or = rule_id == RULE_or_test;
    size_t n = *num_args;
    // The kept operands are packed in place from base upwards; kept never exceeds i, so no unread
    // operand is overwritten. For 0 or x or 5 or y, the 0 is skipped, x and 5 are kept and y is
    // cut off, leaving x or 5.
    size_t base = parser->result_stack_top - n;
    zv_parse_node_t *ops = &parser->result_stack[base];
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        zv_parse_node_t pn = ops[i];
        if (is_or ? zv_parse_node_is_const_true(pn) : zv_parse_node_is_const_false(pn)) {
            // Decides the result: it stays, everything after it goes.
            ops[kept++] = pn;
            break;
        }
        if (i + 1 < n && (is_or ? zv_parse_node_is_const_false(pn) : zv_parse_node_is_const_true(pn))) {
            continue;  // cannot change the result; the last operand always stays
        }
        ops[kept++] = pn;
    }
    parser->result_stack_top = base + kept;
    *num_args = kept;
    // At least one operand is left, since either the deciding one or the last one is stored. With
    // more than one, the caller goes on to build a node with the reduced count.
    return kept == 1;
}

// Raises SyntaxError "not a constant" at line.
ZV_NORETURN void raise_not_a_constant(parser_t *parser, size_t line) {
    zv_obj_t exc = zv_obj_new_exception_msg(&zv_type_SyntaxError, ZV_MSG("not a constant"));
    zv_obj_exception_add_traceback(exc, parser->lexer->source_name, line, ZV_QSTRnull);
    nlr_raise(exc);
}

// X = const(v) and X: T = const(v). Returns true when the statement became
// pass_stmt (a private name) and nothing more is to be built.
bool handle_const_assignment(parser_t *parser, size_t src_line) {
    zv_parse_node_t pn0 = peek_result(parser, 1);
    zv_parse_node_t pn1 = peek_result(parser, 0);
    if (ZV_PARSE_NODE_IS_NULL(pn1) || ZV_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_expr_stmt_augassign)
        || ZV_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_expr_stmt_assign_list) || !ZV_PARSE_NODE_IS_ID(pn0)) {
        return false;
    }
    // Points at the place holding the value, on the result stack or inside the annassign node, so
    // the const() call can be swapped for its argument at the end. Nothing may be pushed while
    // this pointer is in use.
    zv_parse_node_t *value_slot = &parser->result_stack[parser->result_stack_top - 1];
    if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_annassign)) {
        zv_parse_node_struct_t *ann = (zv_parse_node_struct_t *)pn1;
        // A bare X: T has no value to examine.
        if (ZV_PARSE_NODE_IS_NULL(ann->nodes[1])) {
            return false;
        }
        value_slot = &ann->nodes[1];
    }
    zv_parse_node_t value = *value_slot;
    // const(arg): atom_expr_normal(id const, trailer_paren(arg)).
    if (!ZV_PARSE_NODE_IS_STRUCT_KIND(value, RULE_atom_expr_normal)) {
        return false;
    }
    zv_parse_node_struct_t *call = (zv_parse_node_struct_t *)value;
    if (!ZV_PARSE_NODE_IS_ID(call->nodes[0]) || ZV_PARSE_NODE_LEAF_ARG(call->nodes[0]) != ZV_QSTR_const
        || !ZV_PARSE_NODE_IS_STRUCT_KIND(call->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    zv_parse_node_struct_t *paren = (zv_parse_node_struct_t *)call->nodes[1];
    zv_parse_node_t arg = paren->nodes[0];
    // Covers const() without an argument and arguments that did not fold. Names declared earlier
    // are already numbers by now, so after X = const(3) the line Y = const(X + 1) is accepted and
    // records 4.
    if (!zv_parse_node_is_const(arg) || ZV_PARSE_NODE_IS_NULL(arg)) {
        raise_not_a_constant(parser, call->source_line);
    }
    zv_obj_t value_obj = zv_parse_node_convert_to_obj(arg);
    qstr id = ZV_PARSE_NODE_LEAF_ARG(pn0);
    // From here on push_result_token replaces the name wherever it is an atom. The statement is
    // finished before the tokens of the next one are turned into results, so the very next
    // statement already sees the value.
    zv_map_lookup(&parser->consts, ZV_OBJ_NEW_QSTR(id), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value_obj;

    size_t id_len;
    const byte *id_str = qstr_data(id, &id_len);
    // Later uses are folded, so a name starting with an underscore needs no store at run time and
    // does not exist there. One pass_stmt takes the place of the two results, as the parent still
    // expects one.
    if (id_len > 0 && id_str[0] == '_') {
        pop_result(parser);
        pop_result(parser);
        push_result_rule(parser, src_line, RULE_pass_stmt, 0);
        return true;
    }
    *value_slot = arg;
    // A public name keeps its assignment: X = const(3) goes on as X = 3, and false lets
    // push_result_rule build the expr_stmt from the changed operands.
    return false;
}

// Builds the node for rule_id from the top num_args results: the special
// cases (collapsing, folding, constant tuples) first, then a plain node.
void push_result_rule(parser_t *parser, size_t src_line, size_t rule_id, size_t num_args) {
    if (rule_id == RULE_atom_paren) {
        // A null child means (), which stays an atom_paren node and is what zv_parse_node_is_const
        // accepts as the empty tuple. A testlist_comp child keeps its parentheses too; anything
        // else, including an already folded tuple, stands for itself.
        zv_parse_node_t pn = peek_result(parser, 0);
        if (!ZV_PARSE_NODE_IS_NULL(pn) && !ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp)) {
            return;  // the parentheses go; the child stays as the result
        }
    } else if (rule_id == RULE_testlist_comp) {
        zv_assert(num_args == 2);
        zv_parse_node_t pn = peek_result(parser, 0);
        if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3b)) {
            // The 3b node only marks the comma. Without it one result is left, so (a,) becomes a
            // testlist_comp with a single child.
            pop_result(parser);  // a single item followed by a comma
            --num_args;
        } else if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3c)) {
            pop_result(parser);
            // The same node is the first child too: it becomes the result.
            zv_parse_node_struct_t *pns = (zv_parse_node_struct_t *)pn;
            // Clears the kind in the low eight bits and keeps the child count above them. The 3c
            // rule pushed the node twice, once in the place of the first item, so after the pop
            // exactly one copy is left as the result.
            pns->kind_num_nodes = (pns->kind_num_nodes & ~0xffu) | RULE_testlist_comp;
            return;
        }
    } else if (rule_id == RULE_testlist_comp_3c) {
        zv_assert(peek_rule(parser, 0) == RULE_testlist_comp_3b);
        zv_assert(peek_rule(parser, 1) == RULE_testlist_comp);
        // For (a, b, c) the rule itself collected b and c, and a lies right below them as the
        // first result of the pending testlist_comp. Counting it in makes one flat node or tuple
        // of three.
        ++num_args;  // take in the first item, just below
        if (parser->rule_stack_top > 2 && peek_rule(parser, 2) == RULE_atom_paren
            && build_tuple_from_stack(parser, src_line, num_args)) {
            // The constant tuple already is the finished child of atom_paren, so the two rules in
            // between must not be resumed: they would count results that are no longer there.
            // Outside parentheses, as in a list display, this shortcut is not taken.
            parser->rule_stack_top -= 2;
            return;
        }
    } else if (rule_id == RULE_or_test || rule_id == RULE_and_test) {
        // num_args is passed by address because operands may have been dropped; the node built
        // further down must take only those that are left.
        if (fold_logical_constants(parser, rule_id, &num_args)) {
            return;
        }
    } else if (rule_id == RULE_not_test_2) {
        zv_parse_node_t pn = peek_result(parser, 0);
        if (zv_parse_node_is_const_false(pn)) {
            pop_result(parser);
            push_result_node(parser, zv_parse_node_new_leaf(ZV_PARSE_NODE_TOKEN, ZV_TOKEN_KW_TRUE));
            return;
        }
        if (zv_parse_node_is_const_true(pn)) {
            pop_result(parser);
            push_result_node(parser, zv_parse_node_new_leaf(ZV_PARSE_NODE_TOKEN, ZV_TOKEN_KW_FALSE));
            return;
        }
    } else if (rule_id == RULE_expr_stmt) {
        if (handle_const_assignment(parser, src_line)) {
            return;
        }
    }

    // Numeric folding.
    {
        bool folded = false;
        zv_obj_t value = ZV_WORD_NULL;
        switch (rule_id) {
            case RULE_expr:
            case RULE_xor_expr:
            case RULE_and_expr:
            case RULE_power:
                folded = fold_logic_op(parser, rule_id, num_args, &value);
                break;
            case RULE_shift_expr:
            case RULE_arith_expr:
            case RULE_term:
                folded = fold_op_chain(parser, num_args, &value);
                break;
            case RULE_factor_2:
                folded = fold_factor(parser, &value);
                break;
            case RULE_atom_expr_normal:
                folded = fold_constant_attribute(parser, &value);
                break;
            default:
                break;
        }
        if (folded) {
            // The operands go only after the fold has succeeded. Storage of their constant-object
            // nodes is not handed back here, as it is for tuples, and stays in the chunk until the
            // tree is cleared.
            for (size_t i = 0; i < num_args; ++i) {
                pop_result(parser);
            }
            push_result_node(parser, make_node_const_object_optimised(parser, src_line, value));
            return;
        }
    }

    // Constant tuples.
    if ((rule_id == RULE_testlist_comp && parser->rule_stack_top > 0 && peek_rule(parser, 0) == RULE_atom_paren)
        || rule_id == RULE_testlist_star_expr || rule_id == RULE_testlist || rule_id == RULE_subscriptlist) {
        if (build_tuple_from_stack(parser, src_line, num_args)) {
            return;
        }
    }

    zv_parse_node_struct_t *pn = (zv_parse_node_struct_t *)parser_alloc(parser, struct_node_size(num_args));
    pn->source_line = (uint32_t)src_line;
    pn->kind_num_nodes = (uint32_t)((rule_id & 0xff) | (num_args << 8));
    // The results come off last first, so filling from the end restores source order.
    for (size_t i = num_args; i > 0; --i) {
        pn->nodes[i - 1] = pop_result(parser);
    }
    if (rule_id == RULE_testlist_comp_3c) {
        // Stands in for the first item, which the pending rules still count.
        push_result_node(parser, (zv_parse_node_t)pn);
    }
    push_result_node(parser, (zv_parse_node_t)pn);
}

// Raises the syntax error that the current token calls for.
ZV_NORETURN void raise_syntax_error(parser_t *parser) {
    zv_lexer_t *lex = parser->lexer;
    zv_obj_t exc;
    if (lex->tok_kind == ZV_TOKEN_INDENT) {
        exc = zv_obj_new_exception_msg(&zv_type_IndentationError, ZV_MSG("unexpected indent"));
    } else if (lex->tok_kind == ZV_TOKEN_DEDENT_MISMATCH) {
        exc = zv_obj_new_exception_msg(&zv_type_IndentationError,
            ZV_MSG("unindent doesn't match any outer indent level"));
    } else if (lex->tok_kind == ZV_TOKEN_MALFORMED_FSTRING) {
        exc = zv_obj_new_exception_msg(&zv_type_SyntaxError, ZV_MSG("malformed f-string"));
    } else {
        exc = zv_obj_new_exception_msg(&zv_type_SyntaxError, ZV_MSG("invalid syntax"));
    }
    zv_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, ZV_QSTRnull);
    nlr_raise(exc);
}

// Runs both on the normal exit, through nlr_pop_jump_callback(true), and when an exception unwinds
// past zv_parse, so neither path frees the lexer itself.
void free_lexer_callback(void *ctx) {
    nlr_jump_callback_node_call_function_1_t *node = (nlr_jump_callback_node_call_function_1_t *)ctx;
    zv_lexer_free((zv_lexer_t *)node->arg);
}

template <typename T>
T *alloc_stack_maybe(size_t *alloc) {
    // Halves the request until it succeeds: from 64 it tries 32, 16, 8, 4 and 2. The size obtained
    // is written back, since push_rule and push_result_node depend on it to know when to grow.
    // Null is returned only when even two entries fail.
    for (size_t n = *alloc; n >= 2; n /= 2) {
        T *p = m_new_maybe(T, n);
        if (p != nullptr) {
            *alloc = n;
            return p;
        }
    }
    return nullptr;
}

}  // namespace

// ---- Node helpers for the compiler -----------------------------------------

size_t zv_parse_node_extract_list(zv_parse_node_t *pn, size_t pn_kind, zv_parse_node_t **nodes) {
    // Gives the compiler one view of an optional list. List rules build no node for a single item,
    // so a leaf or a node of another kind counts as a list of one, and then the returned array is
    // the caller's own slot pn.
    if (ZV_PARSE_NODE_IS_NULL(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (ZV_PARSE_NODE_IS_LEAF(*pn)) {
        *nodes = pn;
        return 1;
    }
    zv_parse_node_struct_t *pns = (zv_parse_node_struct_t *)(*pn);
    if (ZV_PARSE_NODE_STRUCT_KIND(pns) != pn_kind) {
        *nodes = pn;
        return 1;
    }
    *nodes = pns->nodes;
    return ZV_PARSE_NODE_STRUCT_NUM_NODES(pns);
}

bool zv_parse_node_is_const(zv_parse_node_t pn) {
    if (ZV_PARSE_NODE_IS_SMALL_INT(pn) || ZV_PARSE_NODE_IS_STRING(pn)) {
        return true;
    }
    if (ZV_PARSE_NODE_IS_TOKEN(pn)) {
        size_t k = ZV_PARSE_NODE_LEAF_ARG(pn);
        // These keywords and the ellipsis are the only constant tokens;
        // zv_parse_node_convert_to_obj has to handle exactly this set.
        return k == ZV_TOKEN_ELLIPSIS || k == ZV_TOKEN_KW_FALSE || k == ZV_TOKEN_KW_NONE || k == ZV_TOKEN_KW_TRUE;
    }
    if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
        return true;
    }
    if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_paren)) {
        return ZV_PARSE_NODE_IS_NULL(((zv_parse_node_struct_t *)pn)->nodes[0]);
    }
    return false;
}

// Both truth tests answer false for a node that is not constant, so one is not the negation of the
// other: for a plain name x neither holds.
bool zv_parse_node_is_const_false(zv_parse_node_t pn) {
    return zv_parse_node_is_const(pn) && !zv_obj_is_true(zv_parse_node_convert_to_obj(pn));
}

bool zv_parse_node_is_const_true(zv_parse_node_t pn) {
    return zv_parse_node_is_const(pn) && zv_obj_is_true(zv_parse_node_convert_to_obj(pn));
}

// True and False are token leaves and so do not count as numbers here, which leaves True + 1
// unfolded. Strings, tuples and complex values held in constant objects are refused as well, and o
// is then left unwritten.
bool zv_parse_node_get_number_maybe(zv_parse_node_t pn, zv_obj_t *o) {
    if (ZV_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = ZV_OBJ_NEW_SMALL_INT(ZV_PARSE_NODE_LEAF_SMALL_INT(pn));
        return true;
    }
    if (ZV_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
        zv_obj_t obj = zv_parse_node_const_object((zv_parse_node_struct_t *)pn);
        if (zv_obj_is_int(obj) || zv_obj_is_float(obj)) {
            *o = obj;
            return true;
        }
    }
    return false;
}

// Call it only for nodes that zv_parse_node_is_const accepts. The asserts state that rule for the
// two cases reached by elimination, the ellipsis and the empty parentheses.
zv_obj_t zv_parse_node_convert_to_obj(zv_parse_node_t pn) {
    if (ZV_PARSE_NODE_IS_SMALL_INT(pn)) {
        return ZV_OBJ_NEW_SMALL_INT(ZV_PARSE_NODE_LEAF_SMALL_INT(pn));
    }
    if (ZV_PARSE_NODE_IS_STRING(pn)) {
        return ZV_OBJ_NEW_QSTR(ZV_PARSE_NODE_LEAF_ARG(pn));
    }
    if (ZV_PARSE_NODE_IS_TOKEN(pn)) {
        switch (ZV_PARSE_NODE_LEAF_ARG(pn)) {
            case ZV_TOKEN_KW_FALSE:
                return ZV_CONST_FALSE;
            case ZV_TOKEN_KW_NONE:
                return ZV_CONST_NONE;
            case ZV_TOKEN_KW_TRUE:
                return ZV_CONST_TRUE;
            default:
                zv_assert(ZV_PARSE_NODE_LEAF_ARG(pn) == ZV_TOKEN_ELLIPSIS);
                return ZV_CONST_ELLIPSIS;
        }
    }
    zv_assert(ZV_PARSE_NODE_IS_STRUCT(pn));
    zv_parse_node_struct_t *pns = (zv_parse_node_struct_t *)pn;
    if (ZV_PARSE_NODE_STRUCT_KIND(pns) == RULE_const_object) {
        return zv_parse_node_const_object(pns);
    }
    zv_assert(ZV_PARSE_NODE_STRUCT_KIND(pns) == RULE_atom_paren && ZV_PARSE_NODE_IS_NULL(pns->nodes[0]));
    return ZV_CONST_EMPTY_TUPLE;
}

// ---- The parse ------------------------------------------------------------

zv_parse_tree_t zv_parse(zv_lexer_t *lex, zv_parse_input_kind_t input_kind) {
    // The lexer is freed on every exit, normal or not.
    nlr_jump_callback_node_call_function_1_t free_lexer;
    free_lexer.func = nullptr;
    free_lexer.arg = lex;
    // Registered before the first allocation, so running out of memory while setting up the stacks
    // also frees the lexer.
    nlr_push_jump_callback(&free_lexer.callback, free_lexer_callback);

    parser_t parser;
    // Zeroing gives the states the code tests for: no current chunk, an empty chunk list and empty
    // stacks.
    memset(&parser, 0, sizeof(parser));
    parser.lexer = lex;
    parser.input_kind = input_kind;

    parser.rule_stack_alloc = RULE_STACK_INIT;
    parser.rule_stack = alloc_stack_maybe<rule_stack_t>(&parser.rule_stack_alloc);
    parser.result_stack_alloc = RESULT_STACK_INIT;
    parser.result_stack = alloc_stack_maybe<zv_parse_node_t>(&parser.result_stack_alloc);
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        zv_raise_msg(&zv_type_MemoryError, ZV_MSG("Unable to init parser"));
    }

    zv_map_init(&parser.consts, 0);

    size_t top_level_rule;
    switch (input_kind) {
        case ZV_PARSE_SINGLE_INPUT:
            top_level_rule = RULE_single_input;
            break;
        case ZV_PARSE_EVAL_INPUT:
            top_level_rule = RULE_eval_input;
            break;
        default:
            top_level_rule = RULE_file_input;
            break;
    }
    push_rule(&parser, lex->tok_line, top_level_rule, 0);

    // How a finished rule reports to its parent: false means it succeeded and left its result on
    // the stack, true means it failed without consuming a token or leaving a result. Despite the
    // name the lexer never moves back; a failure after something was matched is a syntax error.
    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t rule_id, i, rule_src_line;
        pop_rule(&parser, &rule_id, &i, &rule_src_line);
        uint8_t act = rule_act_table[rule_id];
        const uint16_t *arg = get_rule_arg(rule_id);
        // For OR and AND rules this is the number of arguments, for list rules the list form.
        size_t n = act & RULE_ACT_ARG_MASK;

        switch (act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR: {
                if (i > 0 && !backtrack) {
                    break;  // a previous alternative succeeded
                }
                backtrack = false;
                bool entered = false;
                for (; i < n; ++i) {
                    uint16_t a = arg[i];
                    if ((a & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if (lex->tok_kind == (a & RULE_ARG_ARG_MASK)) {
                            push_result_token(&parser, rule_id);
                            zv_lexer_to_next(lex);
                            entered = true;
                            break;
                        }
                    } else {
                        // The last alternative is entered without pushing this rule again, since
                        // its outcome is also the outcome of the OR rule. This saves stack and
                        // means that peek_rule does not see the OR rule in that case.
                        if (i + 1 < n) {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, a);
                        entered = true;
                        break;
                    }
                }
                if (!entered) {
                    backtrack = true;  // no alternative matched
                }
                break;
            }

            case RULE_ACT_AND: {
                if (backtrack) {
                    zv_assert(i > 0);
                    if ((arg[i - 1] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                        // An absent optional part leaves a null result, so the children of a node
                        // keep fixed positions whatever the source left out.
                        push_result_node(&parser, ZV_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i == 1) {
                        // backtrack stays set, which passes the failure on to the parent rule.
                        break;  // nothing consumed: the whole rule fails
                    } else {
                        raise_syntax_error(&parser);
                    }
                }
                bool entered = false;
                for (; i < n; ++i) {
                    uint16_t a = arg[i];
                    if ((a & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        size_t tok_kind = a & RULE_ARG_ARG_MASK;
                        if (lex->tok_kind == tok_kind) {
                            // Only a NAME leaves a result; the rule id already implies keywords
                            // and punctuation. The counting loop further down skips the same
                            // tokens and must stay in step with this test.
                            if (tok_kind == ZV_TOKEN_NAME) {
                                push_result_token(&parser, rule_id);
                            }
                            zv_lexer_to_next(lex);
                        } else if (i == 0) {
                            backtrack = true;
                            entered = true;  // failed without consuming anything
                            break;
                        } else {
                            raise_syntax_error(&parser);
                        }
                    } else {
                        // Pushed even after the last argument, because the rule has to come back
                        // once more to collect its results. It goes below its sub-rule, so the
                        // sub-rule runs first.
                        push_rule(&parser, rule_src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, a);
                        entered = true;
                        break;
                    }
                }
                if (entered) {
                    break;
                }

                // All arguments done. Bare constant expression statements
                // produce no code (except at the prompt, which prints them).
                if (input_kind != ZV_PARSE_SINGLE_INPUT && rule_id == RULE_expr_stmt
                    && ZV_PARSE_NODE_IS_NULL(peek_result(&parser, 0))) {
                    // This covers numbers, strings and therefore docstrings, and ... on a line of
                    // its own; identifiers are kept because loading one can raise. A pass_stmt
                    // replaces the two results so that the parent still finds one.
                    zv_parse_node_t p = peek_result(&parser, 1);
                    if ((ZV_PARSE_NODE_IS_LEAF(p) && !ZV_PARSE_NODE_IS_ID(p))
                        || ZV_PARSE_NODE_IS_STRUCT_KIND(p, RULE_const_object)) {
                        pop_result(&parser);
                        pop_result(&parser);
                        push_result_rule(&parser, rule_src_line, RULE_pass_stmt, 0);
                        break;
                    }
                }

                // Count this rule's results: one per rule argument, one per NAME.
                size_t num_results = 0;
                size_t num_not_nil = 0;
                // Walks the arguments from last to first so that num_results is also the peek
                // index of the result belonging to the current argument.
                for (size_t x = n; x > 0;) {
                    --x;
                    uint16_t a = arg[x];
                    if ((a & RULE_ARG_KIND_MASK) == RULE_ARG_TOK && (a & RULE_ARG_ARG_MASK) != ZV_TOKEN_NAME) {
                        continue;
                    }
                    if (!ZV_PARSE_NODE_IS_NULL(peek_result(&parser, num_results))) {
                        ++num_not_nil;
                    }
                    ++num_results;
                }
                // A rule whose optional parts are all absent needs no node of its own: results x
                // and null collapse to x. Long chains of precedence rules around one operand thus
                // vanish from the tree.
                if (num_not_nil == 1 && (act & RULE_ACT_ALLOW_IDENT)) {
                    zv_parse_node_t keep = ZV_PARSE_NODE_NULL;
                    for (size_t x = 0; x < num_results; ++x) {
                        zv_parse_node_t p = pop_result(&parser);
                        if (!ZV_PARSE_NODE_IS_NULL(p)) {
                            keep = p;
                        }
                    }
                    push_result_node(&parser, keep);
                } else {
                    if (act & RULE_ACT_ADD_BLANK) {
                        // The extra null child comes last, so in push_result_rule it is the one at
                        // index 0.
                        push_result_node(&parser, ZV_PARSE_NODE_NULL);
                        ++num_results;
                    }
                    push_result_rule(&parser, rule_src_line, rule_id, num_results);
                }
                break;
            }

            case RULE_ACT_LIST: {
                // n is the list form: 1 separated, 2 repeated, 3 separated with
                // an optional trailing separator.
                bool had_trailing_sep = false;
                bool done = false;
                if (backtrack) {
                    // The sub-rule entered last has failed. i was stored as its index plus one,
                    // which is the form the code after the loop expects.
                    backtrack = false;
                    done = true;
                } else {
                    for (;;) {
                        // In forms 1 and 3 the low bit of n is set, so the index follows the
                        // parity of i: even for items, odd for separators. In form 2 that bit is
                        // clear and argument 0 is used each time.
                        uint16_t a = arg[n & i & 1];
                        if ((a & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                            if (lex->tok_kind == (a & RULE_ARG_ARG_MASK)) {
                                // Separator tokens are dropped here, while a separator that is a
                                // rule leaves its result on the stack. The count of results below
                                // makes the same distinction.
                                if (n == 2 || (i & 1) == 0) {
                                    push_result_token(&parser, rule_id);
                                }
                                zv_lexer_to_next(lex);
                                ++i;
                            } else {
                                ++i;  // the list ends at this argument
                                done = true;
                                break;
                            }
                        } else {
                            push_rule(&parser, rule_src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, a);
                            break;
                        }
                    }
                }
                if (!done) {
                    break;  // a sub-rule was entered
                }
                // i is the index of the failing argument + 1.
                if (i == 1) {
                    backtrack = true;  // nothing matched: the list fails
                    break;
                }
                // An odd i means that an item was missing after a separator. In a, b, the items
                // are at 0 and 2, the commas at 1 and 3, and the failure at 4 gives i = 5.
                if (n != 2 && (i & 1) == 1) {
                    // A separator with no item after it.
                    if (n == 3) {
                        had_trailing_sep = true;
                    } else {
                        raise_syntax_error(&parser);
                    }
                }
                size_t num_results;
                if (n != 2 && (arg[1] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                    // Token separators left no results: a, b fails at index 3, so i = 4 gives 2,
                    // and with a trailing comma i = 5 still gives 2. Where separators are rules, 1
                    // + 2 also ends with i = 4 but has 4 - 1 = 3 results.
                    num_results = i / 2;
                } else {
                    num_results = i - 1;
                }
                if (num_results == 1 && !had_trailing_sep) {
                    // A single item needs no list node.
                } else {
                    // A single item with a trailing separator does get a node, which is what keeps
                    // x, a tuple and x a plain value.
                    push_result_rule(&parser, rule_src_line, rule_id, num_results);
                }
                break;
            }

            default:
                // A rule with no kind bits can label a node but cannot be entered, so arriving
                // here means the grammar tables refer to such a rule.
                zv_internal_error(__FILE__, __LINE__, "bad grammar rule kind");
        }
    }

    // Retire the current chunk into the tree and release the constants.
    if (parser.cur_chunk != nullptr) {
        zv_parse_chunk_t *chunk = parser.cur_chunk;
        (void)m_renew_maybe(byte, chunk, sizeof(zv_parse_chunk_t) + chunk->alloc,
            sizeof(zv_parse_chunk_t) + chunk->union_.used, false);
        // As in parser_alloc, alloc takes the used size before next replaces it. Without this link
        // zv_parse_tree_clear would never reach the last chunk.
        chunk->alloc = chunk->union_.used;
        chunk->union_.next = parser.tree.chunk;
        parser.tree.chunk = chunk;
        parser.cur_chunk = nullptr;
    }
    zv_map_deinit(&parser.consts);

    // Three things must hold: the start rule matched, no input is left over, and exactly one
    // result remains, which is the root.
    if (backtrack || lex->tok_kind != ZV_TOKEN_END || parser.result_stack_top != 1) {
        raise_syntax_error(&parser);
    }
    parser.tree.root = parser.result_stack[0];

    m_del(rule_stack_t, parser.rule_stack, parser.rule_stack_alloc);
    m_del(zv_parse_node_t, parser.result_stack, parser.result_stack_alloc);

    // Frees the lexer.
    nlr_pop_jump_callback(true);
    // The tree is returned by value, but its chunks now belong to the caller, who releases them
    // with zv_parse_tree_clear. The lexer no longer exists at this point.
    return parser.tree;
}

void zv_parse_tree_clear(zv_parse_tree_t *tree) {
    zv_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // next has to be read before the chunk that holds it is freed.
        zv_parse_chunk_t *next = chunk->union_.next;
        m_del(byte, chunk, sizeof(zv_parse_chunk_t) + chunk->alloc);
        chunk = next;
    }
    // Leaves an empty tree, so clearing it a second time does nothing. Node pointers taken from it
    // earlier are invalid from here on.
    tree->chunk = nullptr;
    tree->root = ZV_PARSE_NODE_NULL;
}
