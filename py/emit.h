// The bytecode emitter, as driven by the compiler.
//
// The compiler runs each scope through four passes (scope analysis, stack
// sizing, code sizing, emitting) and calls one emitter operation per instruction
// family in every pass. The emitter ignores everything in the scope pass, counts
// stack depth and sizes in the sizing passes (writing into a scratch area), and
// writes the code unit in the emitting pass, which repeats until the code no
// longer changes. Labels are small per-scope integers; label positions may only
// move to lower offsets from one pass to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/emitglue.h"
#include "py/map.h"
#include "py/obj.h"
#include "py/qstr.h"
#include "py/scope.h"

enum zv_pass_kind_t : uint8_t {
    ZV_PASS_SCOPE = 1,      // scope analysis
    ZV_PASS_STACK_SIZE = 2, // stack depth, all jumps in their long form
    ZV_PASS_CODE_SIZE = 3,  // sizes with real jump sizes
    ZV_PASS_EMIT = 4,       // write the code
};

// Data shared by all scopes of one compilation.
struct zv_emit_common_t {
    uint8_t pass;
    uint16_t ct_cur_child;     // child counter of the scope being compiled
    zv_raw_code_t **children;  // child table of the scope being compiled
    zv_map_t qstr_map;         // qstr number (small int) -> string index (0 = source file)
    zv_obj_t const_obj_list;   // list of the module's constants, in order of first use
};

void zv_emit_common_init(zv_emit_common_t *common, qstr source_file);
// String index of qst in the module's table (added on first use).
size_t zv_emit_common_use_qstr(zv_emit_common_t *common, qstr qst);
// Constant index of obj (strictly equal constants share one index).
size_t zv_emit_common_use_const_obj(zv_emit_common_t *common, zv_obj_t obj);

struct emit_t;

// Load/store/delete kinds.
enum : int {
    ZV_EMIT_IDOP_LOCAL_FAST = 0,
    ZV_EMIT_IDOP_LOCAL_DEREF = 1,
    ZV_EMIT_IDOP_GLOBAL_NAME = 0,
    ZV_EMIT_IDOP_GLOBAL_GLOBAL = 1,
    ZV_EMIT_ATTR_LOAD = 0,
    ZV_EMIT_ATTR_STORE = 1,
    ZV_EMIT_ATTR_DELETE = 2,
    ZV_EMIT_SUBSCR_LOAD = 0,
    ZV_EMIT_SUBSCR_STORE = 1,
    ZV_EMIT_SUBSCR_DELETE = 2,
    ZV_EMIT_SETUP_BLOCK_WITH = 0,
    ZV_EMIT_SETUP_BLOCK_EXCEPT = 1,
    ZV_EMIT_SETUP_BLOCK_FINALLY = 2,
    ZV_EMIT_BUILD_TUPLE = 0,
    ZV_EMIT_BUILD_LIST = 1,
    ZV_EMIT_BUILD_MAP = 2,
    ZV_EMIT_BUILD_SET = 3,
    ZV_EMIT_BUILD_SLICE = 4,
    ZV_EMIT_STAR_FLAG_SINGLE = 1,
    ZV_EMIT_STAR_FLAG_DOUBLE = 2,
    ZV_EMIT_YIELD_VALUE = 0,
    ZV_EMIT_YIELD_FROM = 1,
    ZV_EMIT_IMPORT_NAME = 0,
    ZV_EMIT_IMPORT_FROM = 1,
    ZV_EMIT_IMPORT_STAR = 2,
};

// Tokens for zv_emit_bc_load_const_tok.
enum zv_emit_const_tok_t : uint8_t {
    ZV_EMIT_CONST_FALSE,
    ZV_EMIT_CONST_NONE,
    ZV_EMIT_CONST_TRUE,
    ZV_EMIT_CONST_ELLIPSIS,
};

emit_t *emit_bc_new(zv_emit_common_t *emit_common);
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels);
void emit_bc_free(emit_t *emit);

void zv_emit_bc_start_pass(emit_t *emit, zv_pass_kind_t pass, scope_t *scope);
// True when the pass is complete; false when the emitting pass must run again.
bool zv_emit_bc_end_pass(emit_t *emit);
bool zv_emit_bc_last_emit_was_return_value(emit_t *emit);
int zv_emit_bc_get_stack_size(emit_t *emit);

void zv_emit_bc_set_source_line(emit_t *emit, size_t line);
void zv_emit_bc_label_assign(emit_t *emit, size_t label);
void zv_emit_bc_adjust_stack_size(emit_t *emit, int delta);
void zv_emit_bc_start_except_handler(emit_t *emit);
void zv_emit_bc_end_except_handler(emit_t *emit);
void zv_emit_bc_for_iter_end(emit_t *emit);

void zv_emit_bc_load_const_tok(emit_t *emit, zv_emit_const_tok_t tok);
void zv_emit_bc_load_const_small_int(emit_t *emit, int32_t v);
void zv_emit_bc_load_const_str(emit_t *emit, qstr qst);
void zv_emit_bc_load_const_obj(emit_t *emit, zv_obj_t obj);
void zv_emit_bc_load_null(emit_t *emit);
void zv_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void zv_emit_bc_load_global(emit_t *emit, qstr qst, int kind);
void zv_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super);
void zv_emit_bc_load_build_class(emit_t *emit);
void zv_emit_bc_subscr(emit_t *emit, int kind);
void zv_emit_bc_attr(emit_t *emit, qstr qst, int kind);
void zv_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void zv_emit_bc_store_global(emit_t *emit, qstr qst, int kind);
void zv_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind);
void zv_emit_bc_delete_global(emit_t *emit, qstr qst, int kind);
void zv_emit_bc_dup_top(emit_t *emit);
void zv_emit_bc_dup_top_two(emit_t *emit);
void zv_emit_bc_pop_top(emit_t *emit);
void zv_emit_bc_rot_two(emit_t *emit);
void zv_emit_bc_rot_three(emit_t *emit);
void zv_emit_bc_jump(emit_t *emit, size_t label);
void zv_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label);
void zv_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label);
// label may carry the for-loop bit (ZV_EMIT_BREAK_FROM_FOR).
void zv_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth);
void zv_emit_bc_setup_block(emit_t *emit, size_t label, int kind);
void zv_emit_bc_with_cleanup(emit_t *emit, size_t label);
void zv_emit_bc_end_finally(emit_t *emit);
void zv_emit_bc_get_iter(emit_t *emit, bool use_stack);
void zv_emit_bc_for_iter(emit_t *emit, size_t label);
void zv_emit_bc_pop_except_jump(emit_t *emit, size_t label);
void zv_emit_bc_unary_op(emit_t *emit, int op);
void zv_emit_bc_binary_op(emit_t *emit, int op);
void zv_emit_bc_build(emit_t *emit, size_t n_args, int kind);
void zv_emit_bc_store_map(emit_t *emit);
void zv_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index);
void zv_emit_bc_unpack_sequence(emit_t *emit, size_t n_args);
void zv_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right);
void zv_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults);
void zv_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults);
void zv_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, int star_flags);
void zv_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, int star_flags);
void zv_emit_bc_return_value(emit_t *emit);
void zv_emit_bc_raise_varargs(emit_t *emit, size_t n_args);
void zv_emit_bc_yield(emit_t *emit, int kind);
void zv_emit_bc_import(emit_t *emit, qstr qst, int kind);

// Bit of a break label: the loop is a for loop with its iterator on the stack.
inline constexpr size_t ZV_EMIT_BREAK_FROM_FOR = 0x8000;
