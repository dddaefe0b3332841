// The parser: tokens to a simplified parse tree.
//
// The grammar (py/grammar.h) is a set of read-only tables interpreted by one
// loop with two explicit stacks, so nesting depth is bounded by heap memory,
// never by the machine stack. While building, the parser already collapses
// single-child nodes, drops parentheses, folds constant arithmetic, turns
// constant tuples into one object, substitutes const() names and drops bare
// constant expression statements.
//
// A parse node is one word. Its low bits say what it is:
//   word == 0          null node (an absent optional part)
//   ...xxx1            small integer, value = word >> 1 (signed, 31 bits)
//   ...0010            identifier, qstr = word >> 4
//   ...0110            string, qstr = word >> 4
//   ...1010            token, token kind = word >> 4
//   ...xx00, not 0     pointer to a zv_parse_node_struct_t
// A structure node with rule id RULE_const_object has one child that is not
// a parse node but an object word (big int, float, complex, long string,
// bytes, folded tuple).
//
// Structure nodes live in chunks owned by the tree and are released all at
// once by zv_parse_tree_clear; objects in constant-object nodes are ordinary
// heap objects that the compiler copies into its output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/lexer.h"
#include "py/misc.h"
#include "py/obj.h"
#include "py/qstr.h"

// Rule ids: the order of the entries in py/grammar.h.
enum zv_parse_rule_id_t : uint8_t {
#define DEF_RULE(rule, act, ...) RULE_##rule,
#define DEF_RULE_NC(rule, act) RULE_##rule,
#include "py/grammar.h"
#undef DEF_RULE
#undef DEF_RULE_NC
    RULE_number_of,
};
static_assert(RULE_const_object == 58, "rule numbering is shared with the compiler");
static_assert(RULE_number_of == 176, "rule numbering is shared with the compiler");

typedef uintptr_t zv_parse_node_t;

// String literals up to this many bytes are always interned.
#define ZV_PARSE_SHORT_STRING_MAX (10)
// Operator tokens of shift, arith and term map to binary operations by
// subtracting this from the token kind (<< -> shift left, + -> add, ...).
#define ZV_PARSE_TOKEN_TO_BINARY_OP (36)

// Leaf kinds (the low four bits; a small integer only needs bit 0).
#define ZV_PARSE_NODE_NULL (0)
#define ZV_PARSE_NODE_SMALL_INT (0x1)
#define ZV_PARSE_NODE_ID (0x02)
#define ZV_PARSE_NODE_STRING (0x06)
#define ZV_PARSE_NODE_TOKEN (0x0a)

typedef struct _zv_parse_node_struct_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;  // rule id in bits 0-7, child count in bits 8-31
    zv_parse_node_t nodes[];
} zv_parse_node_struct_t;

#define ZV_PARSE_NODE_IS_NULL(pn) ((pn) == ZV_PARSE_NODE_NULL)
#define ZV_PARSE_NODE_IS_LEAF(pn) ((pn) & 3)
#define ZV_PARSE_NODE_IS_STRUCT(pn) ((pn) != ZV_PARSE_NODE_NULL && ((pn) & 3) == 0)
#define ZV_PARSE_NODE_IS_STRUCT_KIND(pn, k) \
    (ZV_PARSE_NODE_IS_STRUCT(pn) && ZV_PARSE_NODE_STRUCT_KIND((zv_parse_node_struct_t *)(pn)) == (k))
#define ZV_PARSE_NODE_IS_SMALL_INT(pn) (((pn) & 0x1) == ZV_PARSE_NODE_SMALL_INT)
#define ZV_PARSE_NODE_IS_ID(pn) (((pn) & 0x0f) == ZV_PARSE_NODE_ID)
#define ZV_PARSE_NODE_IS_STRING(pn) (((pn) & 0x0f) == ZV_PARSE_NODE_STRING)
#define ZV_PARSE_NODE_IS_TOKEN(pn) (((pn) & 0x0f) == ZV_PARSE_NODE_TOKEN)
#define ZV_PARSE_NODE_IS_TOKEN_KIND(pn, k) ((pn) == (ZV_PARSE_NODE_TOKEN | ((zv_parse_node_t)(k) << 4)))

#define ZV_PARSE_NODE_LEAF_KIND(pn) ((pn) & 0x0f)
#define ZV_PARSE_NODE_LEAF_ARG(pn) (((uintptr_t)(pn)) >> 4)
#define ZV_PARSE_NODE_LEAF_SMALL_INT(pn) ((zv_int_t)(((intptr_t)(pn)) >> 1))
#define ZV_PARSE_NODE_STRUCT_KIND(pns) ((pns)->kind_num_nodes & 0xff)
#define ZV_PARSE_NODE_STRUCT_NUM_NODES(pns) ((pns)->kind_num_nodes >> 8)

static inline zv_parse_node_t zv_parse_node_new_small_int(zv_int_t val) {
    return (zv_parse_node_t)(((intptr_t)val << 1) | ZV_PARSE_NODE_SMALL_INT);
}
static inline zv_parse_node_t zv_parse_node_new_leaf(size_t kind, uintptr_t arg) {
    return (zv_parse_node_t)(kind | (arg << 4));
}

// The object word held by a constant-object node.
static inline zv_obj_t zv_parse_node_const_object(const zv_parse_node_struct_t *pns) {
    return (zv_obj_t)pns->nodes[0];
}

// If pn is a structure node of rule pn_kind: its children. If pn is null: 0.
// Otherwise pn itself as a one-element list.
size_t zv_parse_node_extract_list(zv_parse_node_t *pn, size_t pn_kind, zv_parse_node_t **nodes);

// Constants: small ints, string leaves, the tokens ... False None True,
// constant-object nodes, and atom_paren with a null child (the empty tuple).
bool zv_parse_node_is_const(zv_parse_node_t pn);
bool zv_parse_node_is_const_false(zv_parse_node_t pn);
bool zv_parse_node_is_const_true(zv_parse_node_t pn);
// True for a small int, or a constant object that is an int or a float.
bool zv_parse_node_get_number_maybe(zv_parse_node_t pn, zv_obj_t *o);
// The object of a constant node (see zv_parse_node_is_const).
zv_obj_t zv_parse_node_convert_to_obj(zv_parse_node_t pn);

// A storage chunk for structure nodes. While it is the parser's current chunk
// the middle word counts the bytes used; once retired into the tree it links
// to the next (older) chunk.
typedef struct _zv_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        struct _zv_parse_chunk_t *next;
    } union_;
    byte data[];
} zv_parse_chunk_t;

typedef struct _zv_parse_tree_t {
    zv_parse_node_t root;
    zv_parse_chunk_t *chunk;
} zv_parse_tree_t;

typedef enum _zv_parse_input_kind_t {
    ZV_PARSE_SINGLE_INPUT = 0,
    ZV_PARSE_FILE_INPUT = 1,
    ZV_PARSE_EVAL_INPUT = 2,
} zv_parse_input_kind_t;

// Parses the whole source. Takes ownership of lex and frees it on return and
// on every exception. Raises SyntaxError / IndentationError (with one
// traceback entry: source name, line of the current token) or MemoryError.
zv_parse_tree_t zv_parse(zv_lexer_t *lex, zv_parse_input_kind_t input_kind);
void zv_parse_tree_clear(zv_parse_tree_t *tree);
