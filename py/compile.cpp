// The compiler: scope analysis, local numbering and code generation for every
// statement and expression of the grammar.
#include "py/compile.h"

#include <cstring>

#include "py/emit.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/scope.h"

namespace {

// A word that is either a leaf, with its value packed inside, or the address of a pns_t. pn_struct
// is a bare cast, so test with pn_is_struct or pn_is_struct_kind first, unless the grammar fixes
// the shape of that child.
typedef zv_parse_node_t pn_t;
typedef zv_parse_node_struct_t pns_t;

// Zero cannot stand for "no loop": next_label restarts at 0 in each pass, so 0 is the number of a
// real label.
constexpr uint16_t NO_LOOP_LABEL = 0xFFFF;

// Kinds of assignment target handling.
enum assign_kind_t {
    // The value to store is on top of the stack; the container and index of the target, if it has
    // them, are evaluated after it.
    ASSIGN_STORE,
    // Loads the present value of an augmented target and leaves the container, and for a subscript
    // the index too, below it for the store that follows.
    ASSIGN_AUG_LOAD,
    // Finishes what ASSIGN_AUG_LOAD began: the container and index are still on the stack under
    // the result, so they are not evaluated a second time and side effects in a target such as
    // f()[0] += 1 happen once.
    ASSIGN_AUG_STORE,
};

// State shared by the whole compilation of one tree. The same tree-walking functions run in each
// pass: under ZV_PASS_SCOPE they fill the name tables and create nested scopes, and in the later
// passes they read those tables and drive the emitter. Apart from explicit checks on pass, a walk
// must do the same things in the same order each time, or labels, child scopes and stack depths
// get out of step. Errors are recorded here and raised at the very end, so code may go on running
// for a while after one.
struct compiler_t {
    uint8_t is_repl;
    uint8_t pass;
    // Used by two separate walks over a parameter list: compile_scope_param for the names and
    // compile_funcdef_lambdef_param for the defaults. Once it is set, the plain parameters that
    // follow are keyword-only.
    uint8_t have_star;

    zv_obj_t compile_error; // first error found, or null
    // Stays 0 when the error was reported at a leaf, which has no line of its own;
    // zv_compile_to_raw_code then falls back on the scope being compiled.
    size_t compile_error_line;

    size_t next_label;

    // Counts of keyword-only and positional defaults for the definition whose parameter list is
    // being walked. compile_funcdef_lambdef saves and restores both, since a default may itself
    // hold a lambda with defaults.
    uint16_t num_dict_params;
    uint16_t num_default_params;

    uint16_t break_label;    // NO_LOOP_LABEL outside loops; may carry ZV_EMIT_BREAK_FROM_FOR
    uint16_t continue_label;
    // Number of exception blocks open at this point of the code. It must be back at 0 when a scope
    // ends without error, which compile_scope asserts.
    uint16_t cur_except_level;
    // The value cur_except_level had when the innermost loop began. The difference between the two
    // is the number of blocks a break or continue has to leave.
    uint16_t break_continue_except_level;

    // The list order matters: a scope is appended while its parent is being analysed, so a parent
    // stands before its children and the passes can simply walk forward.
    scope_t *scope_head;
    scope_t *scope_tail; // last of the list, where new scopes go
    scope_t *scope_cur;

    emit_t *emit;
    // Held for the whole compilation rather than per scope: the strings and constants of the
    // scopes gather in its tables, which are copied into the module context at the end.
    zv_emit_common_t emit_common;

    size_t scope_n_children; // child count of the scope being compiled
};

// ---- parse-node helpers -------------------------------------------------------

inline bool pn_is_struct(pn_t pn) {
    return ZV_PARSE_NODE_IS_STRUCT(pn);
}

inline bool pn_is_struct_kind(pn_t pn, unsigned kind) {
    return ZV_PARSE_NODE_IS_STRUCT_KIND(pn, kind);
}

inline pns_t *pn_struct(pn_t pn) {
    return (pns_t *)pn;
}

inline unsigned pns_kind(const pns_t *pns) {
    return ZV_PARSE_NODE_STRUCT_KIND(pns);
}

inline size_t pns_num(const pns_t *pns) {
    return ZV_PARSE_NODE_STRUCT_NUM_NODES(pns);
}

// The null test lets callers pass an optional child directly: a missing one is simply not a name.
inline bool pn_is_id(pn_t pn) {
    return pn != ZV_PARSE_NODE_NULL && ZV_PARSE_NODE_IS_ID(pn);
}

inline qstr pn_id(pn_t pn) {
    return (qstr)ZV_PARSE_NODE_LEAF_ARG(pn);
}

inline bool pn_is_token(pn_t pn, unsigned tok) {
    return ZV_PARSE_NODE_IS_TOKEN_KIND(pn, tok);
}

inline bool pn_is_small_int(pn_t pn) {
    return pn != ZV_PARSE_NODE_NULL && ZV_PARSE_NODE_IS_SMALL_INT(pn);
}

// The callers count on a missing node giving no items and on a lone node that is not of the list
// kind giving one item, so range(5) and range(1, 5) are read by the same loop. The node is passed
// by address and the result may refer to that variable, so keep it alive while the items are in
// use.
size_t pn_extract_list(pn_t *pn, unsigned kind, pn_t **nodes) {
    return zv_parse_node_extract_list(pn, kind, nodes);
}

// A range test, so the comprehension kinds must stay next to each other in the enum, from
// SCOPE_LIST_COMP to SCOPE_GEN_EXPR. A kind inserted between them would count as a comprehension.
inline bool scope_is_comprehension(const scope_t *s) {
    return s->kind >= SCOPE_LIST_COMP && s->kind <= SCOPE_GEN_EXPR;
}

// ---- errors -------------------------------------------------------------------

void compile_syntax_error(compiler_t *comp, pn_t pn, zv_rom_error_text_t msg) {
    // The first error wins. This function returns normally, so callers that walk on may report
    // follow-up errors that only result from the first.
    if (comp->compile_error != ZV_WORD_NULL) {
        return;
    }
    // The exception is only created here. Raising it now would skip the release of the scopes and
    // the emitter, so that waits until zv_compile_to_raw_code has cleaned up.
    comp->compile_error = zv_obj_new_exception_msg(&zv_type_SyntaxError, msg);
    // Leaves carry no line number; passing the enclosing struct node where one is at hand gives
    // the user a more exact line.
    if (pn_is_struct(pn)) {
        comp->compile_error_line = pn_struct(pn)->source_line;
    }
}

inline bool have_error(const compiler_t *comp) {
    return comp->compile_error != ZV_WORD_NULL;
}

// ---- labels and blocks ----------------------------------------------------------

inline size_t comp_next_label(compiler_t *comp) {
    // Label numbers must come out the same in each pass of a scope. The emitter's label table is
    // sized from the counts seen in the scope pass, so no path may take a label in a later pass
    // that it did not take in the first one.
    return comp->next_label++;
}

inline emit_t *E(compiler_t *comp) {
    return comp->emit;
}

// Also keeps the high-water mark from which the frame's exception stack is sized. A try inside a
// with goes to level 1 and then 2, so exc_stack_size becomes 2 and stays there after both blocks
// are closed. Each call needs a matching compile_decrease_except_level on the same path.
void compile_increase_except_level(compiler_t *comp) {
    comp->cur_except_level += 1;
    if (comp->cur_except_level > comp->scope_cur->exc_stack_size) {
        comp->scope_cur->exc_stack_size = comp->cur_except_level;
    }
}

void compile_decrease_except_level(compiler_t *comp) {
    zv_assert(comp->cur_except_level > 0);
    comp->cur_except_level -= 1;
}

// What start_loop replaced. Each loop's compile function holds one in its own frame, so nested
// loops form a stack without any allocation.
struct loop_save_t {
    uint16_t break_label;
    uint16_t continue_label;
    uint16_t except_level;
};

// Makes this loop the one that break and continue refer to. Call it while the exception level is
// still that of the loop statement itself, because the level is recorded here and blocks opened
// later are counted from it.
loop_save_t start_loop(compiler_t *comp, size_t break_label, size_t continue_label) {
    loop_save_t save = {comp->break_label, comp->continue_label, comp->break_continue_except_level};
    // The label shares these 16 bits with the ZV_EMIT_BREAK_FROM_FOR flag, so label numbers have
    // to stay below the flag's bit.
    comp->break_label = (uint16_t)break_label;
    comp->continue_label = (uint16_t)continue_label;
    comp->break_continue_except_level = comp->cur_except_level;
    return save;
}

// Has to run before the loop's else block is compiled: a break in that block belongs to the loop
// outside.
void end_loop(compiler_t *comp, const loop_save_t &save) {
    comp->break_label = save.break_label;
    comp->continue_label = save.continue_label;
    comp->break_continue_except_level = save.except_level;
}

// ---- scopes ---------------------------------------------------------------------

scope_t *scope_new_and_link(compiler_t *comp, scope_kind_t kind, pn_t pn, uint16_t emit_options) {
    // The parent is the scope being compiled at this moment, which is null for the module.
    // Appending at the tail, while the scope pass is walking the same list, is what makes that
    // loop reach scopes found on the way, to any depth of nesting.
    scope_t *scope = scope_new(kind, pn, emit_options);
    scope->parent = comp->scope_cur;
    scope->next = nullptr;
    if (comp->scope_head == nullptr) {
        comp->scope_head = scope;
    } else {
        comp->scope_tail->next = scope;
    }
    comp->scope_tail = scope;
    return scope;
}

// ---- names ----------------------------------------------------------------------

void compile_load_id(compiler_t *comp, qstr qst) {
    scope_t *scope = comp->scope_cur;
    // A read decides nothing yet: the name is noted as an implicit global and a later binding in
    // the same scope can still turn it into a local. In "print(x); x = 1" inside a function both
    // uses of x therefore end up local.
    if (comp->pass == ZV_PASS_SCOPE) {
        scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
        return;
    }
    id_info_t *id = scope_find(scope, qst);
    // A name with no entry is treated like an implicit global, so the lookup happens by name at
    // run time.
    int kind = id ? (int)id->kind : (int)ID_INFO_KIND_GLOBAL_IMPLICIT;
    switch (kind) {
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            zv_emit_bc_load_global(E(comp), qst, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            zv_emit_bc_load_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_FAST);
            break;
        // CELL is a variable of this scope that a nested one uses, FREE is one that comes from
        // outside. In both cases the local slot holds a cell object and the value is reached
        // through it.
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE:
            zv_emit_bc_load_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_DEREF);
            break;
        default:
            // Implicit globals of module and class bodies look in the locals first.
            zv_emit_bc_load_global(E(comp), qst,
                                   scope_kind_is_function_like(scope->kind) ? ZV_EMIT_IDOP_GLOBAL_GLOBAL
                                                                            : ZV_EMIT_IDOP_GLOBAL_NAME);
            break;
    }
}

// Scope-pass part of every binding.
void compile_declare_binding(compiler_t *comp, qstr qst) {
    // Only an undecided name changes. One already made global by a global statement, or FREE by a
    // nonlocal statement, keeps its kind, so the assignment goes to the outer variable. In module
    // and class bodies the name is marked as assigned, which keeps it out of the search for
    // enclosing bindings that zv_compile_to_raw_code runs on names still implicit.
    scope_t *scope = comp->scope_cur;
    id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_GLOBAL_IMPLICIT);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        id->kind = scope_kind_is_function_like(scope->kind) ? ID_INFO_KIND_LOCAL : ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED;
    }
}

void compile_store_id(compiler_t *comp, qstr qst) {
    scope_t *scope = comp->scope_cur;
    if (comp->pass == ZV_PASS_SCOPE) {
        compile_declare_binding(comp, qst);
        return;
    }
    id_info_t *id = scope_find(scope, qst);
    int kind = id ? (int)id->kind : (int)ID_INFO_KIND_GLOBAL_IMPLICIT;
    switch (kind) {
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            zv_emit_bc_store_global(E(comp), qst, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            zv_emit_bc_store_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_FAST);
            break;
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE:
            zv_emit_bc_store_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_DEREF);
            break;
        default:
            zv_emit_bc_store_global(E(comp), qst,
                                    scope_kind_is_function_like(scope->kind) ? ZV_EMIT_IDOP_GLOBAL_GLOBAL
                                                                             : ZV_EMIT_IDOP_GLOBAL_NAME);
            break;
    }
}

void compile_delete_id(compiler_t *comp, qstr qst) {
    scope_t *scope = comp->scope_cur;
    if (comp->pass == ZV_PASS_SCOPE) {
        // Deleting counts as binding: a function that only contains "del x" treats x as its own
        // local.
        compile_declare_binding(comp, qst);
        return;
    }
    id_info_t *id = scope_find(scope, qst);
    int kind = id ? (int)id->kind : (int)ID_INFO_KIND_GLOBAL_IMPLICIT;
    switch (kind) {
        case ID_INFO_KIND_GLOBAL_EXPLICIT:
            zv_emit_bc_delete_global(E(comp), qst, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
            break;
        case ID_INFO_KIND_LOCAL:
            zv_emit_bc_delete_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_FAST);
            break;
        case ID_INFO_KIND_CELL:
        case ID_INFO_KIND_FREE:
            zv_emit_bc_delete_local(E(comp), qst, id->local_num, ZV_EMIT_IDOP_LOCAL_DEREF);
            break;
        default:
            zv_emit_bc_delete_global(E(comp), qst,
                                     scope_kind_is_function_like(scope->kind) ? ZV_EMIT_IDOP_GLOBAL_GLOBAL
                                                                              : ZV_EMIT_IDOP_GLOBAL_NAME);
            break;
    }
}

void compile_declare_global(compiler_t *comp, pn_t pn, qstr qst) {
    id_info_t *id = scope_find(comp->scope_cur, qst);
    // A name that was already read, assigned or declared as a parameter in this scope has some
    // other kind by now, so the global statement must come before the first use. Repeating the
    // statement is accepted, since the kind is then already GLOBAL_EXPLICIT.
    if (id && id->kind != ID_INFO_KIND_UNDECIDED && id->kind != ID_INFO_KIND_GLOBAL_EXPLICIT) {
        compile_syntax_error(comp, pn, ZV_MSG("identifier redefined as global"));
        return;
    }
    id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_EXPLICIT);
    id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    id = scope_find_global(comp->scope_cur, qst);
    if (id) {
        id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
    }
}

void compile_declare_nonlocal(compiler_t *comp, pn_t pn, qstr qst) {
    bool added;
    // An existing entry is acceptable only if an earlier nonlocal, or a lookup that ended the same
    // way, already made it FREE. Any earlier use in this scope left another kind and is refused.
    id_info_t *id = scope_find_or_add_id(comp->scope_cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, &added);
    if (!added) {
        if (id->kind != ID_INFO_KIND_FREE) {
            compile_syntax_error(comp, pn, ZV_MSG("identifier redefined as nonlocal"));
        }
        return;
    }
    // Looks for the name in the enclosing scopes and makes it FREE when a binding is found. These
    // scopes have been analysed completely by now, because parents come first in the list, so an
    // unchanged kind means that there is no such binding.
    scope_check_to_close_over(comp->scope_cur, id);
    if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
        compile_syntax_error(comp, pn, ZV_MSG("no binding for nonlocal found"));
    }
}

// ---- forward declarations ---------------------------------------------------------

void compile_node(compiler_t *comp, pn_t pn);
void c_assign(compiler_t *comp, pn_t pn, assign_kind_t kind);
void c_if_cond(compiler_t *comp, pn_t pn, bool jump_if, size_t label);
void compile_trailer_paren_helper(compiler_t *comp, pn_t pn_arglist, bool is_method_call, size_t n_positional_extra);
void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind);
void compile_atom_expr_trailers(compiler_t *comp, pn_t pn_atom, size_t n_trailers, pn_t *trailers);

// Walks the children in source order. What is left on the stack depends on them: statements leave
// nothing, expressions one value each, and callers that build a tuple or list rely on the latter.
void compile_generic_all_nodes(compiler_t *comp, pns_t *pns) {
    size_t n = pns_num(pns);
    for (size_t i = 0; i < n; ++i) {
        compile_node(comp, pns->nodes[i]);
        if (have_error(comp)) {
            return;
        }
    }
}

void compile_generic_tuple(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
    zv_emit_bc_build(E(comp), pns_num(pns), ZV_EMIT_BUILD_TUPLE);
}

// Loads the cells a new scope closes over and makes the function or closure.
void close_over_variables_etc(compiler_t *comp, pn_t pn, scope_t *this_scope, size_t n_pos_defaults,
                              size_t n_kw_defaults) {
    // Runs in each pass of the enclosing scope, so it may only set values that come out the same
    // each time.
    if (n_kw_defaults) {
        this_scope->scope_flags |= ZV_SCOPE_FLAG_DEFKWARGS;
    }
    this_scope->num_def_pos_args = (uint16_t)n_pos_defaults;

    size_t nfree = 0;
    // Pushes one cell for each variable of the enclosing scope that is free in the new one. The
    // two nested loops must run in the same order as those in scope_compute_things, which number
    // the free variables. With a (cell), b (plain local) and c (free) here, and a nested scope
    // using c and a, the cells go out as a, c and arrive there in slots 0 and 1.
    scope_t *cur = comp->scope_cur;
    // A module's variables live in its dictionary and are looked up by name, so it has no cells to
    // hand on.
    if (cur->kind != SCOPE_MODULE) {
        for (size_t i = 0; i < cur->id_info_len; ++i) {
            const id_info_t *id = &cur->id_info[i];
            if (id->kind != ID_INFO_KIND_CELL && id->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < this_scope->id_info_len; ++j) {
                const id_info_t *id2 = &this_scope->id_info[j];
                if (id2->kind == ID_INFO_KIND_FREE && id2->qst == id->qst) {
                    // The cell object itself, not its content.
                    zv_emit_bc_load_local(E(comp), id->qst, id->local_num, ZV_EMIT_IDOP_LOCAL_FAST);
                    ++nfree;
                }
            }
        }
    }
    if (nfree > 255) {
        // The closure count is a byte operand.
        compile_syntax_error(comp, pn, ZV_MSG("too many closed-over variables"));
        return;
    }
    // When there are defaults, two words lie below the cells: the tuple of positional defaults or
    // null, then the dictionary of keyword-only defaults or null. compile_funcdef_lambdef has
    // already put both there.
    if (nfree > 0) {
        zv_emit_bc_make_closure(E(comp), this_scope, nfree, n_pos_defaults, n_kw_defaults);
    } else {
        zv_emit_bc_make_function(E(comp), this_scope, n_pos_defaults, n_kw_defaults);
    }
}

// One parameter, compiled in the enclosing scope: its default value.
void compile_funcdef_lambdef_param(compiler_t *comp, pn_t pn) {
    pn_t pn_name = ZV_PARSE_NODE_NULL;
    pn_t pn_equal = ZV_PARSE_NODE_NULL;
    if (pn_is_struct_kind(pn, RULE_typedargslist_star) || pn_is_struct_kind(pn, RULE_varargslist_star)) {
        comp->have_star = true;
        return;
    }
    if (pn_is_struct_kind(pn, RULE_typedargslist_dbl_star) || pn_is_struct_kind(pn, RULE_varargslist_dbl_star)) {
        return;
    }
    if (pn_is_id(pn)) {
        pn_name = pn;
    } else if (pn_is_struct_kind(pn, RULE_typedargslist_name)) {
        // A parameter in a def has an annotation between its name and its default, so the default
        // is child 2; in a lambda it is child 1. The annotation itself produces no code here.
        pn_name = pn_struct(pn)->nodes[0];
        pn_equal = pn_struct(pn)->nodes[2];
    } else if (pn_is_struct_kind(pn, RULE_varargslist_name)) {
        pn_name = pn_struct(pn)->nodes[0];
        pn_equal = pn_struct(pn)->nodes[1];
    } else {
        return;
    }
    if (pn_equal == ZV_PARSE_NODE_NULL) {
        // "def f(a=1, b)" is refused, but "def f(*, a=1, b)" is fine, since keyword-only
        // parameters are matched by name and may mix.
        if (!comp->have_star && comp->num_default_params > 0) {
            compile_syntax_error(comp, pn, ZV_MSG("non-default argument follows default argument"));
        }
        return;
    }
    // The value just stays on the stack. It is packed into a tuple either by the first
    // keyword-only default or after the last parameter.
    if (!comp->have_star) {
        comp->num_default_params += 1;
        compile_node(comp, pn_equal);
        return;
    }
    // A keyword-only default: the first one packs the positional defaults
    // and starts the dictionary.
    if (comp->num_dict_params == 0) {
        if (comp->num_default_params > 0) {
            zv_emit_bc_build(E(comp), comp->num_default_params, ZV_EMIT_BUILD_TUPLE);
        } else {
            zv_emit_bc_load_null(E(comp));
        }
        zv_emit_bc_build(E(comp), 0, ZV_EMIT_BUILD_MAP);
    }
    // The store takes the key from the top and the value from below it, so the value goes first.
    // For "def f(a=1, *, b=2)" the sequence is: 1, build a 1-tuple, build a map, 2, 'b', store.
    compile_node(comp, pn_equal);
    zv_emit_bc_load_const_str(E(comp), pn_id(pn_name));
    zv_emit_bc_store_map(E(comp));
    comp->num_dict_params += 1;
}

// Compiles the defaults and makes the function for a funcdef or lambdef node;
// the scope lives in the node's blank slot at blank_index.
void compile_funcdef_lambdef(compiler_t *comp, pns_t *pns, pn_t pn_params, unsigned pn_list_kind, size_t blank_index,
                             scope_kind_t kind, uint16_t emit_options) {
    // The scope is created once and parked in a spare child of the parse node, where the later
    // passes of the enclosing scope find it again. Visiting the same definition twice during the
    // scope pass would link a second scope and overwrite the first in the slot.
    if (comp->pass == ZV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, kind, (pn_t)pns, emit_options);
        if (kind == SCOPE_FUNCTION) {
            s->simple_name = pn_id(pns->nodes[0]);
        }
        pns->nodes[blank_index] = (pn_t)s;
    }
    scope_t *s = (scope_t *)pns->nodes[blank_index];

    // A default expression can contain another definition, as in "def f(a=lambda b=1: b)", and
    // that resets these counters. Without the save the outer count would be lost half way through
    // its list.
    uint16_t old_dict = comp->num_dict_params;
    uint16_t old_default = comp->num_default_params;
    uint8_t old_have_star = comp->have_star;
    comp->num_dict_params = 0;
    comp->num_default_params = 0;
    comp->have_star = false;

    pn_t *params;
    size_t n = pn_extract_list(&pn_params, pn_list_kind, &params);
    for (size_t i = 0; i < n && !have_error(comp); ++i) {
        compile_funcdef_lambdef_param(comp, params[i]);
    }
    if (!have_error(comp)) {
        // Positional defaults alone: a null fills the place of the dictionary, so the make
        // instruction finds its two words whenever there are any defaults.
        if (comp->num_default_params > 0 && comp->num_dict_params == 0) {
            zv_emit_bc_build(E(comp), comp->num_default_params, ZV_EMIT_BUILD_TUPLE);
            zv_emit_bc_load_null(E(comp));
        }
        close_over_variables_etc(comp, (pn_t)pns, s, comp->num_default_params, comp->num_dict_params);
    }

    comp->num_dict_params = old_dict;
    comp->num_default_params = old_default;
    comp->have_star = old_have_star;
}

// Returns the name without storing it, so that decorators can be applied to the function first.
// The scope is kept in child 4 of the node, which the async callers also read.
qstr compile_funcdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    compile_funcdef_lambdef(comp, pns, pns->nodes[1], RULE_typedargslist, 4, SCOPE_FUNCTION, emit_options);
    return pn_id(pns->nodes[0]);
}

// A class statement is a call: "class A(B, k=1)" becomes the build-class function applied to the
// body function, 'A', B and k=1. The body and the name are already on the stack when the argument
// list is compiled, which is why 2 is passed as the number of extra positional values.
qstr compile_classdef_helper(compiler_t *comp, pns_t *pns, uint16_t emit_options) {
    if (comp->pass == ZV_PASS_SCOPE) {
        scope_t *s = scope_new_and_link(comp, SCOPE_CLASS, (pn_t)pns, emit_options);
        s->simple_name = pn_id(pns->nodes[0]);
        pns->nodes[3] = (pn_t)s;
    }
    scope_t *s = (scope_t *)pns->nodes[3];
    zv_emit_bc_load_build_class(E(comp));
    close_over_variables_etc(comp, (pn_t)pns, s, 0, 0);
    zv_emit_bc_load_const_str(E(comp), pn_id(pns->nodes[0]));
    pn_t pn_args = pns->nodes[1];
    if (pn_is_struct_kind(pn_args, RULE_classdef_2)) {
        pn_args = ZV_PARSE_NODE_NULL; // empty parentheses
    }
    compile_trailer_paren_helper(comp, pn_args, false, 2);
    return pn_id(pns->nodes[0]);
}

// ---- statements -------------------------------------------------------------------

void compile_funcdef(compiler_t *comp, pns_t *pns) {
    qstr name = compile_funcdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

void compile_classdef(compiler_t *comp, pns_t *pns) {
    qstr name = compile_classdef_helper(comp, pns, comp->scope_cur->emit_options);
    compile_store_id(comp, name);
}

// Each ordinary decorator is evaluated in source order and left on the stack below the function.
// For "@a @b def f" the stack becomes a, b, f; the first call gives b(f), the second a(b(f)), and
// only that result is bound to f.
void compile_decorated(compiler_t *comp, pns_t *pns) {
    pn_t *decs;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_decorators, &decs);
    // Starts from the options of the enclosing scope; a built-in decorator changes them for this
    // one definition only.
    uint16_t emit_options = comp->scope_cur->emit_options;
    size_t n_ordinary = 0;
    for (size_t i = 0; i < n; ++i) {
        pns_t *dec = pn_struct(decs[i]);
        pn_t *names;
        size_t n_names = pn_extract_list(&dec->nodes[0], RULE_dotted_name, &names);
        if (pn_id(names[0]) == ZV_QSTR_zorvel) {
            // A built-in decorator: selects the code generator, emits nothing.
            if (n_names == 2 && pn_id(names[1]) == ZV_QSTR_bytecode && dec->nodes[1] == ZV_PARSE_NODE_NULL) {
                emit_options = ZV_EMIT_OPT_BYTECODE;
            } else {
                compile_syntax_error(comp, decs[i], ZV_MSG("invalid zorvel decorator"));
                return;
            }
            continue;
        }
        ++n_ordinary;
        compile_load_id(comp, pn_id(names[0]));
        for (size_t j = 1; j < n_names; ++j) {
            zv_emit_bc_attr(E(comp), pn_id(names[j]), ZV_EMIT_ATTR_LOAD);
        }
        if (dec->nodes[1] != ZV_PARSE_NODE_NULL) {
            compile_trailer_paren_helper(comp, pn_struct(dec->nodes[1])->nodes[0], false, 0);
        }
        if (have_error(comp)) {
            return;
        }
    }

    pns_t *body = pn_struct(pns->nodes[1]);
    qstr name;
    if (pns_kind(body) == RULE_funcdef) {
        name = compile_funcdef_helper(comp, body, emit_options);
    } else if (pns_kind(body) == RULE_classdef) {
        name = compile_classdef_helper(comp, body, emit_options);
    } else {
        // async_funcdef
        pns_t *fd = pn_struct(body->nodes[0]);
        // The body is compiled as a scope of its own after the enclosing one has been walked, so
        // flags set now are in place when compile_async_stmt checks them inside it.
        name = compile_funcdef_helper(comp, fd, emit_options);
        ((scope_t *)fd->nodes[4])->scope_flags |= ZV_SCOPE_FLAG_GENERATOR | ZV_SCOPE_FLAG_ASYNC;
    }
    // One call per decorator that left a value on the stack. Built-in decorators were not counted
    // because they pushed nothing.
    for (size_t i = 0; i < n_ordinary; ++i) {
        zv_emit_bc_call_function(E(comp), 1, 0, 0);
    }
    compile_store_id(comp, name);
}

void c_del_stmt(compiler_t *comp, pn_t pn) {
    zv_cstack_check(); // nested tuples recurse
    if (pn_is_id(pn)) {
        compile_delete_id(comp, pn_id(pn));
        return;
    }
    if (pn_is_struct_kind(pn, RULE_atom_expr_normal)) {
        pns_t *pns = pn_struct(pn);
        pn_t *trailers;
        size_t n = pn_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
        // Everything but the last trailer is an ordinary load; the last decides what is deleted.
        // "del a.b[0]" loads a, then its attribute b, then 0, and deletes that item. A call as the
        // last trailer has nothing to delete.
        compile_atom_expr_trailers(comp, pns->nodes[0], n - 1, trailers);
        pn_t last = trailers[n - 1];
        if (pn_is_struct_kind(last, RULE_trailer_bracket)) {
            compile_node(comp, pn_struct(last)->nodes[0]);
            zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_DELETE);
        } else if (pn_is_struct_kind(last, RULE_trailer_period)) {
            zv_emit_bc_attr(E(comp), pn_id(pn_struct(last)->nodes[0]), ZV_EMIT_ATTR_DELETE);
        } else {
            compile_syntax_error(comp, pn, ZV_MSG("can't delete expression"));
        }
        return;
    }
    if (pn_is_struct_kind(pn, RULE_atom_paren)) {
        pn_t inner = pn_struct(pn)->nodes[0];
        if (inner == ZV_PARSE_NODE_NULL) {
            return; // del ()
        }
        if (pn_is_struct_kind(inner, RULE_testlist_comp)) {
            pns_t *tl = pn_struct(inner);
            // An element followed by a comp_for is a generator expression in parentheses, not a
            // tuple of targets.
            if (pns_num(tl) == 2 && pn_is_struct_kind(tl->nodes[1], RULE_comp_for)) {
                compile_syntax_error(comp, pn, ZV_MSG("can't delete expression"));
                return;
            }
            for (size_t i = 0; i < pns_num(tl) && !have_error(comp); ++i) {
                c_del_stmt(comp, tl->nodes[i]);
            }
            return;
        }
    }
    compile_syntax_error(comp, pn, ZV_MSG("can't delete expression"));
}

void compile_del_stmt(compiler_t *comp, pns_t *pns) {
    pn_t *items;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_exprlist, &items);
    for (size_t i = 0; i < n && !have_error(comp); ++i) {
        c_del_stmt(comp, items[i]);
    }
}

// The unwind count is the number of blocks opened since the loop began. In a loop that started at
// level 1, a break inside a further try is at level 2 and leaves one block, whose finally code
// then runs before the jump lands.
void compile_break_continue(compiler_t *comp, pns_t *pns, uint16_t label) {
    if (label == NO_LOOP_LABEL) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("'break'/'continue' outside loop"));
        return;
    }
    zv_emit_bc_unwind_jump(E(comp), label, comp->cur_except_level - comp->break_continue_except_level);
}

void compile_break_stmt(compiler_t *comp, pns_t *pns) {
    compile_break_continue(comp, pns, comp->break_label);
}

void compile_continue_stmt(compiler_t *comp, pns_t *pns) {
    compile_break_continue(comp, pns, comp->continue_label);
}

void compile_return_stmt(compiler_t *comp, pns_t *pns) {
    // A body of kind SCOPE_FUNCTION is the one place where return is accepted; module and class
    // bodies also run as code objects but end in their own way in compile_scope.
    if (comp->scope_cur->kind != SCOPE_FUNCTION) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("'return' outside function"));
        return;
    }
    if (pns->nodes[0] == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    } else {
        compile_node(comp, pns->nodes[0]);
    }
    zv_emit_bc_return_value(E(comp));
}

void compile_yield_stmt(compiler_t *comp, pns_t *pns) {
    // The yield expression leaves the value sent in by the caller; as a statement nobody uses it,
    // so it is dropped to keep the stack level.
    compile_node(comp, pns->nodes[0]);
    zv_emit_bc_pop_top(E(comp));
}

void compile_raise_stmt(compiler_t *comp, pns_t *pns) {
    pn_t arg = pns->nodes[0];
    if (arg == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_raise_varargs(E(comp), 0);
    } else if (pn_is_struct_kind(arg, RULE_raise_stmt_arg)) {
        // "raise A from B" pushes A and then B, and the operand tells the instruction how many
        // values to take.
        compile_node(comp, pn_struct(arg)->nodes[0]);
        compile_node(comp, pn_struct(arg)->nodes[1]);
        zv_emit_bc_raise_varargs(E(comp), 2);
    } else {
        compile_node(comp, arg);
        zv_emit_bc_raise_varargs(E(comp), 1);
    }
}

// The qstr of a dotted name ("a.b.c"), joined in a temporary buffer.
qstr compile_dotted_name(pn_t pn) {
    if (pn_is_id(pn)) {
        return pn_id(pn);
    }
    pns_t *pns = pn_struct(pn);
    size_t n = pns_num(pns);
    // Starts with the dots between the parts: for "a.bc" there is 1 dot, and adding 1 and 2 gives
    // a length of 4.
    size_t len = n - 1;
    for (size_t i = 0; i < n; ++i) {
        len += qstr_len(pn_id(pns->nodes[i]));
    }
    char *buf = (char *)zv_local_alloc(len + 1);
    char *p = buf;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            *p++ = '.';
        }
        size_t l;
        const byte *s = qstr_data(pn_id(pns->nodes[i]), &l);
        memcpy(p, s, l);
        p += l;
    }
    qstr q = qstr_from_strn(buf, len);
    zv_local_free(buf);
    return q;
}

void compile_import_name(compiler_t *comp, pns_t *pns) {
    pn_t *items;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_dotted_as_names, &items);
    for (size_t i = 0; i < n; ++i) {
        pn_t pn = items[i];
        pn_t pn_as = ZV_PARSE_NODE_NULL;
        if (pn_is_struct_kind(pn, RULE_dotted_as_name)) {
            pn_as = pn_struct(pn)->nodes[1];
            pn = pn_struct(pn)->nodes[0];
        }
        // The import takes two operands, the relative level and the list of wanted names. A plain
        // import is absolute and wants no names, hence 0 and None.
        zv_emit_bc_load_const_small_int(E(comp), 0);
        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
        zv_emit_bc_import(E(comp), compile_dotted_name(pn), ZV_EMIT_IMPORT_NAME);
        if (pn_as == ZV_PARSE_NODE_NULL) {
            // Binds the top-level package.
            compile_store_id(comp, pn_is_id(pn) ? pn_id(pn) : pn_id(pn_struct(pn)->nodes[0]));
        } else {
            // Importing "a.b.c" without a name list yields the package a, so the parts after the
            // first are fetched as attributes until c is on the stack and can be bound to the
            // given name.
            if (pn_is_struct(pn)) {
                pns_t *dn = pn_struct(pn);
                for (size_t j = 1; j < pns_num(dn); ++j) {
                    zv_emit_bc_attr(E(comp), pn_id(dn->nodes[j]), ZV_EMIT_ATTR_LOAD);
                }
            }
            compile_store_id(comp, pn_id(pn_as));
        }
    }
}

size_t count_import_level(pn_t pn) {
    pn_t *dots;
    size_t n = pn_extract_list(&pn, RULE_one_or_more_period_or_ellipsis, &dots);
    size_t level = 0;
    for (size_t i = 0; i < n; ++i) {
        // The lexer reads three dots as one ellipsis token, so "from .... import x" arrives as an
        // ellipsis and a period and counts as level 4.
        level += pn_is_token(dots[i], ZV_TOKEN_ELLIPSIS) ? 3 : 1;
    }
    return level;
}

void compile_import_from(compiler_t *comp, pns_t *pns) {
    // The module part comes in three shapes: dots with an optional name after them, a name alone,
    // or dots alone. In the last one the module name keeps its initial value and the level says
    // where to look.
    pn_t pn_mod = pns->nodes[0];
    size_t level = 0;
    qstr mod = ZV_QSTR_;
    if (pn_is_struct_kind(pn_mod, RULE_import_from_2b)) {
        level = count_import_level(pn_struct(pn_mod)->nodes[0]);
        if (pn_struct(pn_mod)->nodes[1] != ZV_PARSE_NODE_NULL) {
            mod = compile_dotted_name(pn_struct(pn_mod)->nodes[1]);
        }
    } else if (pn_is_id(pn_mod) || pn_is_struct_kind(pn_mod, RULE_dotted_name)) {
        mod = compile_dotted_name(pn_mod);
    } else {
        level = count_import_level(pn_mod);
    }

    pn_t pn_names = pns->nodes[1];
    if (pn_is_token(pn_names, ZV_TOKEN_OP_STAR)) {
        // The names a star import binds are unknown until it runs, so a function could not give
        // them local slots.
        if (comp->scope_cur->kind != SCOPE_MODULE) {
            compile_syntax_error(comp, (pn_t)pns, ZV_MSG("import * not at module level"));
            return;
        }
        zv_emit_bc_load_const_small_int(E(comp), (int32_t)level);
        zv_emit_bc_load_const_str(E(comp), ZV_QSTR__star_);
        zv_emit_bc_build(E(comp), 1, ZV_EMIT_BUILD_TUPLE);
        zv_emit_bc_import(E(comp), mod, ZV_EMIT_IMPORT_NAME);
        zv_emit_bc_import(E(comp), ZV_QSTRnull, ZV_EMIT_IMPORT_STAR);
        return;
    }
    pn_t *names;
    size_t n = pn_extract_list(&pn_names, RULE_import_as_names, &names);
    // Pushes the level and a tuple of the wanted names. The imported module then stays on the
    // stack while each name is fetched from it and stored; the final pop removes the module.
    zv_emit_bc_load_const_small_int(E(comp), (int32_t)level);
    for (size_t i = 0; i < n; ++i) {
        zv_emit_bc_load_const_str(E(comp), pn_id(pn_struct(names[i])->nodes[0]));
    }
    zv_emit_bc_build(E(comp), n, ZV_EMIT_BUILD_TUPLE);
    zv_emit_bc_import(E(comp), mod, ZV_EMIT_IMPORT_NAME);
    for (size_t i = 0; i < n; ++i) {
        pns_t *item = pn_struct(names[i]);
        qstr name = pn_id(item->nodes[0]);
        zv_emit_bc_import(E(comp), name, ZV_EMIT_IMPORT_FROM);
        compile_store_id(comp, item->nodes[1] == ZV_PARSE_NODE_NULL ? name : pn_id(item->nodes[1]));
    }
    zv_emit_bc_pop_top(E(comp));
}

void compile_global_stmt(compiler_t *comp, pns_t *pns) {
    // The declaration lives on in the name table, which the later passes read, so there is nothing
    // to do or to emit in them.
    if (comp->pass != ZV_PASS_SCOPE) {
        return;
    }
    pn_t *names;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_name_list, &names);
    for (size_t i = 0; i < n; ++i) {
        compile_declare_global(comp, (pn_t)pns, pn_id(names[i]));
    }
}

void compile_nonlocal_stmt(compiler_t *comp, pns_t *pns) {
    if (comp->pass != ZV_PASS_SCOPE) {
        return;
    }
    if (comp->scope_cur->kind == SCOPE_MODULE) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("can't declare nonlocal in outer code"));
        return;
    }
    pn_t *names;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_name_list, &names);
    for (size_t i = 0; i < n; ++i) {
        compile_declare_nonlocal(comp, (pn_t)pns, pn_id(names[i]));
    }
}

// The condition jumps over the raise when it holds. Without a message the exception class itself
// is raised; with one, the class is called with the message first.
void compile_assert_stmt(compiler_t *comp, pns_t *pns) {
    size_t l_end = comp_next_label(comp);
    c_if_cond(comp, pns->nodes[0], true, l_end);
    zv_emit_bc_load_global(E(comp), ZV_QSTR_AssertionError, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
    if (pns->nodes[1] != ZV_PARSE_NODE_NULL) {
        compile_node(comp, pns->nodes[1]);
        zv_emit_bc_call_function(E(comp), 1, 0, 0);
    }
    zv_emit_bc_raise_varargs(E(comp), 1);
    zv_emit_bc_label_assign(E(comp), l_end);
}

// Each condition jumps to its own failure label, which is placed before the next branch; a branch
// that ran jumps to l_end. The blocks leave nothing on the stack, so the paths meet at the same
// depth.
void compile_if_stmt(compiler_t *comp, pns_t *pns) {
    size_t l_end = comp_next_label(comp);
    pn_t *elifs;
    size_t n_elif = pn_extract_list(&pns->nodes[2], RULE_if_stmt_elif_list, &elifs);

    // The if and each elif: (condition, block).
    for (size_t i = 0; i <= n_elif; ++i) {
        pn_t cond = i == 0 ? pns->nodes[0] : pn_struct(elifs[i - 1])->nodes[0];
        pn_t body = i == 0 ? pns->nodes[1] : pn_struct(elifs[i - 1])->nodes[1];
        // The block is skipped in the scope pass as well, so definitions in it get no scope and
        // take no labels, and the later passes agree with that.
        if (zv_parse_node_is_const_false(cond)) {
            continue; // dead block
        }
        if (zv_parse_node_is_const_true(cond)) {
            // Later branches are dead.
            compile_node(comp, body);
            // Still needed although nothing follows: earlier branches may already have emitted
            // jumps to this label.
            zv_emit_bc_label_assign(E(comp), l_end);
            return;
        }
        size_t l_fail = comp_next_label(comp);
        c_if_cond(comp, cond, false, l_fail);
        compile_node(comp, body);
        if (have_error(comp)) {
            return;
        }
        // The last branch without an else falls through, since its failure label and the end label
        // are the same place.
        if (i < n_elif || pns->nodes[3] != ZV_PARSE_NODE_NULL) {
            zv_emit_bc_jump(E(comp), l_end);
        }
        zv_emit_bc_label_assign(E(comp), l_fail);
    }
    compile_node(comp, pns->nodes[3]);
    zv_emit_bc_label_assign(E(comp), l_end);
}

// The condition is tested at the bottom, so a turn of the loop costs one jump. Entry jumps
// straight to the test, which is also where continue goes. The break label comes after the else
// block, because a break must skip it.
void compile_while_stmt(compiler_t *comp, pns_t *pns) {
    size_t l_break = comp_next_label(comp);
    size_t l_continue = comp_next_label(comp);
    loop_save_t save = start_loop(comp, l_break, l_continue);
    pn_t cond = pns->nodes[0];
    // With a condition that is constantly false only the else block remains. With a constantly
    // true one the entry jump is left out and c_if_cond turns the test into a plain jump back.
    if (!zv_parse_node_is_const_false(cond)) {
        size_t l_top = comp_next_label(comp);
        if (!zv_parse_node_is_const_true(cond)) {
            zv_emit_bc_jump(E(comp), l_continue);
        }
        zv_emit_bc_label_assign(E(comp), l_top);
        compile_node(comp, pns->nodes[1]);
        zv_emit_bc_label_assign(E(comp), l_continue);
        c_if_cond(comp, cond, true, l_top);
    }
    end_loop(comp, save);
    compile_node(comp, pns->nodes[2]);
    zv_emit_bc_label_assign(E(comp), l_break);
}

// True for a leaf or constant-object node: evaluating it has no effects.
bool pn_is_effect_free(pn_t pn) {
    return zv_parse_node_is_const(pn);
}

// for NAME in range(start, end, step) with a literal step: a counter on the stack.
void compile_for_stmt_optimised_range(compiler_t *comp, pns_t *pns, pn_t pn_var, pn_t pn_start, pn_t pn_end,
                                      pn_t pn_step) {
    size_t l_break = comp_next_label(comp);
    size_t l_continue = comp_next_label(comp);
    loop_save_t save = start_loop(comp, l_break, l_continue);
    size_t l_top = comp_next_label(comp);
    size_t l_entry = comp_next_label(comp);

    // A literal end can be pushed afresh for each test. Any other end is evaluated once and kept
    // on the stack, since evaluating it again could have effects or give another value.
    bool end_on_stack = !pn_is_small_int(pn_end);
    if (end_on_stack) {
        // Start is evaluated before end, as the language requires; the end
        // goes below the counter.
        if (pn_is_effect_free(pn_start)) {
            // A constant start has no visible order, so pushing the end first gives the wanted
            // layout without a swap.
            compile_node(comp, pn_end);
            compile_node(comp, pn_start);
        } else {
            compile_node(comp, pn_start);
            compile_node(comp, pn_end);
            zv_emit_bc_rot_two(E(comp));
        }
    } else {
        compile_node(comp, pn_start);
    }
    zv_emit_bc_jump(E(comp), l_entry);

    zv_emit_bc_label_assign(E(comp), l_top);
    // The loop variable receives a copy. "for i in range(3): i = 10" still runs three times,
    // because the counter on the stack is not touched by the body.
    zv_emit_bc_dup_top(E(comp));
    c_assign(comp, pn_var, ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);

    zv_emit_bc_label_assign(E(comp), l_continue);
    // The continue label stands before the step, not before the test; otherwise a continue would
    // repeat the same counter value without end.
    compile_node(comp, pn_step);
    zv_emit_bc_binary_op(E(comp), ZV_BINARY_OP_INPLACE_ADD);

    zv_emit_bc_label_assign(E(comp), l_entry);
    if (end_on_stack) {
        // Turns (end, counter) into (end, counter, counter, end). The comparison uses up the upper
        // two words and leaves the original pair for the next turn.
        zv_emit_bc_dup_top_two(E(comp));
        zv_emit_bc_rot_two(E(comp));
    } else {
        zv_emit_bc_dup_top(E(comp));
        compile_node(comp, pn_end);
    }
    // The step is a literal other than 0, as compile_for_stmt has checked, so the direction is
    // known now. range(5, 0, -2) tests 5 > 0, 3 > 0 and 1 > 0, and ends at -1 > 0.
    bool step_positive = ZV_PARSE_NODE_LEAF_SMALL_INT(pn_step) > 0;
    zv_emit_bc_binary_op(E(comp), step_positive ? ZV_BINARY_OP_LESS : ZV_BINARY_OP_MORE);
    zv_emit_bc_pop_jump_if(E(comp), true, l_top);

    end_loop(comp, save);

    int n_pop = end_on_stack ? 2 : 1;
    // Both exits still have the counter, and perhaps the end, on the stack. They are popped before
    // the else block runs, so a break or continue in it that belongs to an outer loop finds the
    // stack at that loop's depth. The emitter's depth count follows the code as written, so the
    // words are added back for the break path, which arrives with them.
    if (pns->nodes[3] != ZV_PARSE_NODE_NULL) {
        size_t l_end = comp_next_label(comp);
        for (int i = 0; i < n_pop; ++i) {
            zv_emit_bc_pop_top(E(comp));
        }
        compile_node(comp, pns->nodes[3]);
        zv_emit_bc_jump(E(comp), l_end);
        zv_emit_bc_adjust_stack_size(E(comp), n_pop);
        zv_emit_bc_label_assign(E(comp), l_break);
        for (int i = 0; i < n_pop; ++i) {
            zv_emit_bc_pop_top(E(comp));
        }
        zv_emit_bc_label_assign(E(comp), l_end);
    } else {
        zv_emit_bc_label_assign(E(comp), l_break);
        for (int i = 0; i < n_pop; ++i) {
            zv_emit_bc_pop_top(E(comp));
        }
    }
}

void compile_for_stmt(compiler_t *comp, pns_t *pns) {
    // for NAME in range(...) with plain arguments and a literal step.
    if (pn_is_id(pns->nodes[0]) && pn_is_struct_kind(pns->nodes[1], RULE_atom_expr_normal)) {
        pns_t *call = pn_struct(pns->nodes[1]);
        if (pn_is_id(call->nodes[0]) && pn_id(call->nodes[0]) == ZV_QSTR_range &&
            pn_is_struct_kind(call->nodes[1], RULE_trailer_paren)) {
            pn_t pn_args = pn_struct(call->nodes[1])->nodes[0];
            pn_t *args;
            size_t n = pn_extract_list(&pn_args, RULE_arglist, &args);
            bool plain = n >= 1 && n <= 3;
            // A star argument, a keyword argument or a generator expression hides the real number
            // or order of the values, so such calls take the general path.
            for (size_t i = 0; i < n && plain; ++i) {
                if (pn_is_struct_kind(args[i], RULE_arglist_star) || pn_is_struct_kind(args[i], RULE_arglist_dbl_star) ||
                    pn_is_struct_kind(args[i], RULE_argument)) {
                    plain = false;
                }
            }
            if (plain) {
                pn_t pn_start = zv_parse_node_new_small_int(0);
                pn_t pn_end = args[0];
                pn_t pn_step = zv_parse_node_new_small_int(1);
                if (n >= 2) {
                    pn_start = args[0];
                    pn_end = args[1];
                }
                if (n == 3) {
                    pn_step = args[2];
                }
                // A step of 0 or one that is not a literal goes to the general loop, where the
                // range call itself deals with it at run time.
                if (pn_is_small_int(pn_step) && ZV_PARSE_NODE_LEAF_SMALL_INT(pn_step) != 0) {
                    compile_for_stmt_optimised_range(comp, pns, pns->nodes[0], pn_start, pn_end, pn_step);
                    return;
                }
            }
        }
    }

    size_t l_break = comp_next_label(comp);
    size_t l_continue = comp_next_label(comp);
    // The break label lies beyond the code that ends the iteration, so a break has to remove the
    // iterator from the stack itself; the flag carried in the label tells the unwind jump to do
    // so. A continue keeps the iterator and needs no flag.
    loop_save_t save = start_loop(comp, l_break | ZV_EMIT_BREAK_FROM_FOR, l_continue);
    size_t l_pop = comp_next_label(comp);

    compile_node(comp, pns->nodes[1]);
    // The true argument asks for the iterator to be kept in slots directly on the stack, the same
    // 4-slot form that the comprehension code uses.
    zv_emit_bc_get_iter(E(comp), true);
    zv_emit_bc_label_assign(E(comp), l_continue);
    zv_emit_bc_for_iter(E(comp), l_pop);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    compile_node(comp, pns->nodes[2]);
    zv_emit_bc_jump(E(comp), l_continue);
    end_loop(comp, save);

    // Reached when the iterator is exhausted. Only this path runs the else block; a break lands
    // after it.
    zv_emit_bc_label_assign(E(comp), l_pop);
    zv_emit_bc_for_iter_end(E(comp));
    compile_node(comp, pns->nodes[3]);
    zv_emit_bc_label_assign(E(comp), l_break);
}

// The handlers follow the body, one after the other, with the exception on top of the stack. The
// first match runs and leaves for l_end; if none matches, the closing END_FINALLY raises the
// exception again. The exception level stays raised through the handlers, so a return or break
// from inside one also leaves this block.
void compile_try_except(compiler_t *comp, pn_t pn_body, size_t n_except, pn_t *excepts, pn_t pn_else) {
    size_t l_handler = comp_next_label(comp);
    size_t l_else = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);

    zv_emit_bc_setup_block(E(comp), l_handler, ZV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_increase_except_level(comp);
    compile_node(comp, pn_body);
    // The block is closed before the jump, so the else part is outside it and an exception raised
    // there is not caught by these clauses.
    zv_emit_bc_pop_except_jump(E(comp), l_else);

    zv_emit_bc_label_assign(E(comp), l_handler);
    zv_emit_bc_start_except_handler(E(comp));
    for (size_t i = 0; i < n_except && !have_error(comp); ++i) {
        pns_t *pns_except = pn_struct(excepts[i]);
        pn_t pn_type = pns_except->nodes[0];
        qstr as_name = ZV_QSTRnull;
        // A bare except matches everything, so a clause after it could not be reached.
        if (pn_type == ZV_PARSE_NODE_NULL) {
            if (i + 1 != n_except) {
                compile_syntax_error(comp, excepts[i], ZV_MSG("default 'except' must be last"));
                return;
            }
        } else if (pn_is_struct_kind(pn_type, RULE_try_stmt_as_name)) {
            as_name = pn_id(pn_struct(pn_type)->nodes[1]);
            pn_type = pn_struct(pn_type)->nodes[0];
        }
        size_t l_next = comp_next_label(comp);
        if (pn_type != ZV_PARSE_NODE_NULL) {
            // The match uses up one copy; the other remains for the binding, or for the next
            // clause if this one does not match.
            zv_emit_bc_dup_top(E(comp));
            compile_node(comp, pn_type);
            zv_emit_bc_binary_op(E(comp), ZV_BINARY_OP_EXCEPTION_MATCH);
            zv_emit_bc_pop_jump_if(E(comp), false, l_next);
        }
        size_t l_cleanup = 0;
        if (as_name != ZV_QSTRnull) {
            compile_store_id(comp, as_name);
            l_cleanup = comp_next_label(comp);
            // The clause body runs inside a small finally block of its own, so that the name is
            // cleared when the body ends normally and also when it raises, returns or jumps out.
            zv_emit_bc_setup_block(E(comp), l_cleanup, ZV_EMIT_SETUP_BLOCK_FINALLY);
            compile_increase_except_level(comp);
        } else {
            zv_emit_bc_pop_top(E(comp));
        }
        compile_node(comp, pns_except->nodes[1]);
        if (as_name != ZV_QSTRnull) {
            // The name is unbound after the clause, also when it raised.
            zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            zv_emit_bc_label_assign(E(comp), l_cleanup);
            // Storing None first makes the delete succeed even if the body has already deleted the
            // name itself.
            zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            compile_store_id(comp, as_name);
            compile_delete_id(comp, as_name);
            zv_emit_bc_end_finally(E(comp));
            compile_decrease_except_level(comp);
        }
        // Leaves the handler and skips both the remaining clauses and the else part.
        zv_emit_bc_pop_except_jump(E(comp), l_end);
        zv_emit_bc_label_assign(E(comp), l_next);
        // The next clause starts with the exception on the stack again.
        zv_emit_bc_adjust_stack_size(E(comp), 1);
    }
    zv_emit_bc_end_finally(E(comp)); // no clause matched: re-raise
    compile_decrease_except_level(comp);
    zv_emit_bc_end_except_handler(E(comp));

    zv_emit_bc_label_assign(E(comp), l_else);
    compile_node(comp, pn_else);
    zv_emit_bc_label_assign(E(comp), l_end);
}

// With except clauses present, the whole try/except/else statement is nested inside the finally
// block. An exception raised in a handler or in the else part therefore still passes through the
// finally body.
void compile_try_finally(compiler_t *comp, pn_t pn_body, size_t n_except, pn_t *excepts, pn_t pn_else,
                         pn_t pn_finally) {
    size_t l_finally = comp_next_label(comp);
    zv_emit_bc_setup_block(E(comp), l_finally, ZV_EMIT_SETUP_BLOCK_FINALLY);
    compile_increase_except_level(comp);
    if (n_except == 0) {
        compile_node(comp, pn_body);
    } else {
        compile_try_except(comp, pn_body, n_except, excepts, pn_else);
    }
    // On normal completion None is pushed where a raised exception would be, and control falls
    // into the finally body. END_FINALLY looks at that word: None means go on, anything else means
    // resume the raise, jump or return.
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_label_assign(E(comp), l_finally);
    // The finally body may run above an unwind marker pair.
    zv_emit_bc_adjust_stack_size(E(comp), 3);
    compile_node(comp, pn_finally);
    zv_emit_bc_adjust_stack_size(E(comp), -3);
    zv_emit_bc_end_finally(E(comp));
    compile_decrease_except_level(comp);
}

// The node after the body takes one of several shapes: a finally alone, the except clauses with an
// else or finally part, or only the except clauses.
void compile_try_stmt(compiler_t *comp, pns_t *pns) {
    pn_t pn2 = pns->nodes[1];
    if (pn_is_struct_kind(pn2, RULE_try_stmt_finally)) {
        compile_try_finally(comp, pns->nodes[0], 0, nullptr, ZV_PARSE_NODE_NULL, pn_struct(pn2)->nodes[0]);
        return;
    }
    if (pn_is_struct_kind(pn2, RULE_try_stmt_except_and_more)) {
        pns_t *more = pn_struct(pn2);
        pn_t *excepts;
        size_t n = pn_extract_list(&more->nodes[0], RULE_try_stmt_except_list, &excepts);
        if (more->nodes[2] == ZV_PARSE_NODE_NULL) {
            compile_try_except(comp, pns->nodes[0], n, excepts, more->nodes[1]);
        } else {
            compile_try_finally(comp, pns->nodes[0], n, excepts, more->nodes[1], pn_struct(more->nodes[2])->nodes[0]);
        }
        return;
    }
    pn_t *excepts;
    size_t n = pn_extract_list(&pns->nodes[1], RULE_try_stmt_except_list, &excepts);
    compile_try_except(comp, pns->nodes[0], n, excepts, ZV_PARSE_NODE_NULL);
}

// "with a, b: body" is compiled as two nested statements, so b is left before a and a's manager
// also sees exceptions raised by b.
void compile_with_stmt_helper(compiler_t *comp, size_t n, pn_t *items, pn_t body) {
    zv_cstack_check(); // one level per item
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    size_t l_end = comp_next_label(comp);
    pn_t item = items[0];
    if (pn_is_struct_kind(item, RULE_with_item)) {
        compile_node(comp, pn_struct(item)->nodes[0]);
        // The manager expression is evaluated before the block opens, so an error in it involves
        // no exit call. The value returned on entry is then on the stack, to be assigned or
        // dropped.
        zv_emit_bc_setup_block(E(comp), l_end, ZV_EMIT_SETUP_BLOCK_WITH);
        c_assign(comp, pn_struct(item)->nodes[1], ASSIGN_STORE);
    } else {
        compile_node(comp, item);
        zv_emit_bc_setup_block(E(comp), l_end, ZV_EMIT_SETUP_BLOCK_WITH);
        zv_emit_bc_pop_top(E(comp));
    }
    compile_increase_except_level(comp);
    compile_with_stmt_helper(comp, n - 1, items + 1, body);
    // The end label is passed on rather than placed here; it is the same label that the setup
    // named as the handler. The END_FINALLY after it resumes whatever exception, jump or return
    // was under way.
    zv_emit_bc_with_cleanup(E(comp), l_end);
    zv_emit_bc_end_finally(E(comp));
    compile_decrease_except_level(comp);
}

void compile_with_stmt(compiler_t *comp, pns_t *pns) {
    pn_t *items;
    size_t n = pn_extract_list(&pns->nodes[0], RULE_with_stmt_list, &items);
    compile_with_stmt_helper(comp, n, items, pns->nodes[1]);
}

// Replaces the object on top of the stack by the result of delegating to it. The None is the first
// value sent into the iterator.
void compile_yield_from(compiler_t *comp) {
    zv_emit_bc_get_iter(E(comp), false);
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_yield(E(comp), ZV_EMIT_YIELD_FROM);
}

void compile_await_object_method(compiler_t *comp, qstr method) {
    zv_emit_bc_load_method(E(comp), method, false);
    zv_emit_bc_call_method(E(comp), 0, 0, 0);
    compile_yield_from(comp);
}

// The async iterator stays on the stack for the whole loop. Each turn fetches the next item inside
// an exception block of its own that looks for StopAsyncIteration, and the body is placed after
// that block, so the same exception raised by the body is not mistaken for the end of the loop.
void compile_async_for_stmt(compiler_t *comp, pns_t *pns) {
    size_t l_break = comp_next_label(comp);
    size_t l_continue = comp_next_label(comp);
    size_t l_exc = comp_next_label(comp);
    size_t l_reraise = comp_next_label(comp);
    size_t l_body = comp_next_label(comp);
    size_t l_else = comp_next_label(comp);

    compile_node(comp, pns->nodes[1]);
    zv_emit_bc_load_method(E(comp), ZV_QSTR___aiter__, false);
    zv_emit_bc_call_method(E(comp), 0, 0, 0);

    // Recorded before the per-item block opens, because the body runs with that block closed
    // again. A break from the body then has no block of this loop to leave.
    loop_save_t save = start_loop(comp, l_break, l_continue);
    zv_emit_bc_label_assign(E(comp), l_continue);
    zv_emit_bc_setup_block(E(comp), l_exc, ZV_EMIT_SETUP_BLOCK_EXCEPT);
    compile_increase_except_level(comp);
    // The method call uses up its object, so it works on a copy and the iterator remains for the
    // next turn.
    zv_emit_bc_dup_top(E(comp));
    compile_await_object_method(comp, ZV_QSTR___anext__);
    c_assign(comp, pns->nodes[0], ASSIGN_STORE);
    zv_emit_bc_pop_except_jump(E(comp), l_body);

    zv_emit_bc_label_assign(E(comp), l_exc);
    zv_emit_bc_start_except_handler(E(comp));
    zv_emit_bc_dup_top(E(comp));
    zv_emit_bc_load_global(E(comp), ZV_QSTR_StopAsyncIteration, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
    zv_emit_bc_binary_op(E(comp), ZV_BINARY_OP_EXCEPTION_MATCH);
    zv_emit_bc_pop_jump_if(E(comp), false, l_reraise);
    // The iterator is exhausted: the exception is dropped, the block is closed and the else part
    // runs.
    zv_emit_bc_pop_top(E(comp));
    zv_emit_bc_pop_except_jump(E(comp), l_else);
    zv_emit_bc_label_assign(E(comp), l_reraise);
    // This path still has the exception on the stack, while the depth count has just followed the
    // path that dropped it.
    zv_emit_bc_adjust_stack_size(E(comp), 1);
    zv_emit_bc_end_finally(E(comp));
    compile_decrease_except_level(comp);
    zv_emit_bc_end_except_handler(E(comp));

    zv_emit_bc_label_assign(E(comp), l_body);
    compile_node(comp, pns->nodes[2]);
    zv_emit_bc_jump(E(comp), l_continue);
    end_loop(comp, save);

    zv_emit_bc_label_assign(E(comp), l_else);
    compile_node(comp, pns->nodes[3]);
    // A break arrives here with the iterator still on the stack, just like the normal exit, so a
    // single pop serves both and the break label carries no flag.
    zv_emit_bc_label_assign(E(comp), l_break);
    zv_emit_bc_pop_top(E(comp)); // the async iterator
}

// The hidden local that holds the manager of the async with entered at
// exception level `level`: its name cannot be written in source, so no code
// can see or rebind it.
qstr async_with_manager_name(size_t level) {
    // Room for "<aw", at most 8 digits and ">", 12 characters in all. The digits come out lowest
    // first and are copied back in reverse: level 12 gives '2', '1' and then "<aw12>".
    char buf[16];
    size_t len = 0;
    buf[len++] = '<';
    buf[len++] = 'a';
    buf[len++] = 'w';
    char digits[8];
    size_t n_digits = 0;
    do {
        digits[n_digits++] = (char)('0' + level % 10);
        level /= 10;
    } while (level != 0 && n_digits < sizeof(digits));
    while (n_digits != 0) {
        buf[len++] = digits[--n_digits];
    }
    buf[len++] = '>';
    return qstr_from_strn(buf, len);
}

// async with: the manager is kept in a hidden local, not on the stack, so
// the finally handler never has to move the words it was entered with (an
// exception, or a jump or return marker pair). Which of the two it got is
// told by matching against BaseException; whatever that name is bound to,
// a wrong answer only changes which __aexit__ arguments are passed, never
// the shape of the stack: an exception taken for a marker is re-raised by
// the END_FINALLY, and a marker never matches an exception class.
void compile_async_with_stmt_helper(compiler_t *comp, size_t n, pn_t *items, pn_t body) {
    zv_cstack_check(); // one level per item
    if (n == 0) {
        compile_node(comp, body);
        return;
    }
    size_t l_finally = comp_next_label(comp);
    size_t l_aexit_no_exc = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);
    // Nested async with statements are open at different exception levels and so get different
    // names; statements that follow one another reuse the same one. The name must be taken before
    // the level is raised below.
    const qstr manager = async_with_manager_name(comp->cur_except_level);

    pn_t item = items[0];
    pn_t pn_target = ZV_PARSE_NODE_NULL;
    if (pn_is_struct_kind(item, RULE_with_item)) {
        pn_target = pn_struct(item)->nodes[1];
        item = pn_struct(item)->nodes[0];
    }
    compile_node(comp, item);
    // One copy goes into the hidden local for the exit call, the other is used up by the call of
    // __aenter__.
    zv_emit_bc_dup_top(E(comp));
    compile_store_id(comp, manager);
    compile_await_object_method(comp, ZV_QSTR___aenter__);
    if (pn_target != ZV_PARSE_NODE_NULL) {
        c_assign(comp, pn_target, ASSIGN_STORE);
    } else {
        zv_emit_bc_pop_top(E(comp));
    }
    // The block opens only after __aenter__ has been awaited, so an exception from entering does
    // not lead to a call of __aexit__.
    zv_emit_bc_setup_block(E(comp), l_finally, ZV_EMIT_SETUP_BLOCK_FINALLY);
    compile_increase_except_level(comp);
    compile_async_with_stmt_helper(comp, n - 1, items + 1, body);

    // Normal exit: None, then __aexit__(None, None, None).
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_jump(E(comp), l_aexit_no_exc);

    // The handler: one word (an exception) or a marker pair on top.
    zv_emit_bc_label_assign(E(comp), l_finally);
    zv_emit_bc_dup_top(E(comp));
    zv_emit_bc_load_global(E(comp), ZV_QSTR_BaseException, ZV_EMIT_IDOP_GLOBAL_GLOBAL);
    zv_emit_bc_binary_op(E(comp), ZV_BINARY_OP_EXCEPTION_MATCH);
    zv_emit_bc_pop_jump_if(E(comp), false, l_aexit_no_exc);

    // An exception e: (e) -> (e, __aexit__, manager, type(e), e, None).
    zv_emit_bc_dup_top(E(comp));
    compile_load_id(comp, manager);
    zv_emit_bc_load_method(E(comp), ZV_QSTR___aexit__, false);
    // ROT_THREE moves the top word below the next two. With f for the method and m for the
    // manager, (e, f, m) becomes (m, e, f) and then (f, m, e), which puts the exception where the
    // first arguments go.
    zv_emit_bc_rot_three(E(comp));
    zv_emit_bc_rot_three(E(comp));
    zv_emit_bc_dup_top(E(comp));
    zv_emit_bc_attr(E(comp), ZV_QSTR___class__, ZV_EMIT_ATTR_LOAD);
    zv_emit_bc_rot_two(E(comp));
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_call_method(E(comp), 3, 0, 0);
    compile_yield_from(comp);
    zv_emit_bc_pop_jump_if(E(comp), false, l_end); // false result: the exception continues
    // A true result suppresses the exception: it is replaced by None, so the END_FINALLY just
    // continues.
    zv_emit_bc_pop_top(E(comp));
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_jump(E(comp), l_end);

    // None or a marker pair (two words) on top, left as they are for the
    // END_FINALLY: __aexit__(None, None, None).
    zv_emit_bc_label_assign(E(comp), l_aexit_no_exc);
    zv_emit_bc_adjust_stack_size(E(comp), 1);
    compile_load_id(comp, manager);
    zv_emit_bc_load_method(E(comp), ZV_QSTR___aexit__, false);
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_dup_top(E(comp));
    zv_emit_bc_dup_top(E(comp));
    zv_emit_bc_call_method(E(comp), 3, 0, 0);
    compile_yield_from(comp);
    zv_emit_bc_pop_top(E(comp));
    // Takes back the extra word that was allowed for the marker pair, so the count again matches
    // the single word of the other paths that meet at l_end.
    zv_emit_bc_adjust_stack_size(E(comp), -1);

    zv_emit_bc_label_assign(E(comp), l_end);
    zv_emit_bc_end_finally(E(comp));
    compile_decrease_except_level(comp);
}

void compile_async_stmt(compiler_t *comp, pns_t *pns) {
    pn_t pn = pns->nodes[0];
    if (pn_is_struct_kind(pn, RULE_funcdef)) {
        pns_t *fd = pn_struct(pn);
        // The scope is made by this call, so the flags can be set right after it, well before the
        // body itself is analysed.
        qstr name = compile_funcdef_helper(comp, fd, comp->scope_cur->emit_options);
        ((scope_t *)fd->nodes[4])->scope_flags |= ZV_SCOPE_FLAG_GENERATOR | ZV_SCOPE_FLAG_ASYNC;
        compile_store_id(comp, name);
        return;
    }
    // The flags were set when the enclosing definition was compiled, which is earlier than the
    // pass over its body, so they can be checked already in the scope pass.
    scope_t *s = comp->scope_cur;
    if (!scope_kind_is_function_like(s->kind) ||
        !(s->scope_flags & (ZV_SCOPE_FLAG_GENERATOR | ZV_SCOPE_FLAG_ASYNC))) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("async for/with outside async function"));
        return;
    }
    if (pn_is_struct_kind(pn, RULE_for_stmt)) {
        compile_async_for_stmt(comp, pn_struct(pn));
    } else {
        pns_t *w = pn_struct(pn);
        pn_t *items;
        size_t n = pn_extract_list(&w->nodes[0], RULE_with_stmt_list, &items);
        compile_async_with_stmt_helper(comp, n, items, w->nodes[1]);
    }
}

// ---- assignment -------------------------------------------------------------------

void c_assign_tuple(compiler_t *comp, pn_t pn, size_t n, pn_t *items) {
    // SIZE_MAX means no starred target. It cannot equal an index below, so the store loop needs no
    // separate case for it.
    size_t star_index = SIZE_MAX;
    for (size_t i = 0; i < n; ++i) {
        if (pn_is_struct_kind(items[i], RULE_star_expr)) {
            if (star_index != SIZE_MAX) {
                compile_syntax_error(comp, items[i], ZV_MSG("multiple *x in assignment"));
                return;
            }
            star_index = i;
        }
    }
    if (star_index != SIZE_MAX) {
        // For "a, *b, c" the star is at index 1, giving 1 target on the left and 1 on the right;
        // the middle values go into a list for b.
        size_t n_left = star_index;
        size_t n_right = n - star_index - 1;
        if (n_left > 255 || n_right > 255) {
            // The counts share one operand, a byte each.
            compile_syntax_error(comp, pn, ZV_MSG("too many targets in starred assignment"));
            return;
        }
        zv_emit_bc_unpack_ex(E(comp), n_left, n_right);
    } else {
        zv_emit_bc_unpack_sequence(E(comp), n);
    }
    // The unpack instructions leave the value of the first target on top, so the targets are
    // stored from left to right.
    for (size_t i = 0; i < n && !have_error(comp); ++i) {
        if (i == star_index) {
            c_assign(comp, pn_struct(items[i])->nodes[0], ASSIGN_STORE);
        } else {
            c_assign(comp, items[i], ASSIGN_STORE);
        }
    }
}

// Handles targets ending in an index or an attribute. The trailers before the last are loaded as
// an ordinary expression, and the last one becomes the store. A target ending in a call is
// refused.
void c_assign_atom_expr(compiler_t *comp, pns_t *pns, assign_kind_t kind) {
    pn_t *trailers;
    size_t n = pn_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    pn_t last = trailers[n - 1];
    bool is_bracket = pn_is_struct_kind(last, RULE_trailer_bracket);
    bool is_period = pn_is_struct_kind(last, RULE_trailer_period);
    if (!is_bracket && !is_period) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("can't assign to expression"));
        return;
    }
    // For the second half of an augmented assignment the container is already on the stack from
    // ASSIGN_AUG_LOAD.
    if (kind != ASSIGN_AUG_STORE) {
        compile_atom_expr_trailers(comp, pns->nodes[0], n - 1, trailers);
    }
    if (is_bracket) {
        if (kind == ASSIGN_AUG_STORE) {
            // The store wants the value below the container and the index. In "a[i] += 1" the
            // stack is (a, i, result) here and the rotation makes it (result, a, i).
            zv_emit_bc_rot_three(E(comp));
            zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_STORE);
        } else {
            compile_node(comp, pn_struct(last)->nodes[0]);
            if (kind == ASSIGN_AUG_LOAD) {
                // Copies container and index, so that one pair is used up by the load and the
                // other waits for the store.
                zv_emit_bc_dup_top_two(E(comp));
                zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_LOAD);
            } else {
                zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_STORE);
            }
        }
    } else {
        qstr attr = pn_id(pn_struct(last)->nodes[0]);
        if (kind == ASSIGN_AUG_LOAD) {
            zv_emit_bc_dup_top(E(comp));
            zv_emit_bc_attr(E(comp), attr, ZV_EMIT_ATTR_LOAD);
        } else {
            if (kind == ASSIGN_AUG_STORE) {
                // Same idea with one operand: (object, result) becomes (result, object).
                zv_emit_bc_rot_two(E(comp));
            }
            zv_emit_bc_attr(E(comp), attr, ZV_EMIT_ATTR_STORE);
        }
    }
}

// Stores the value on top of the stack into a target of any shape, except for ASSIGN_AUG_LOAD,
// which loads it. Tuple and list targets recurse through c_assign_tuple, so "(a, (b, c)) = x"
// unpacks twice.
void c_assign(compiler_t *comp, pn_t pn, assign_kind_t kind) {
    zv_cstack_check(); // nested target lists recurse
    if (pn_is_id(pn)) {
        if (kind == ASSIGN_AUG_LOAD) {
            compile_load_id(comp, pn_id(pn));
        } else {
            compile_store_id(comp, pn_id(pn));
        }
        return;
    }
    if (!pn_is_struct(pn)) {
        compile_syntax_error(comp, pn, ZV_MSG("can't assign to expression"));
        return;
    }
    pns_t *pns = pn_struct(pn);
    unsigned k = pns_kind(pns);
    if (k == RULE_atom_expr_normal) {
        c_assign_atom_expr(comp, pns, kind);
        return;
    }
    // An augmented assignment can change a name, an attribute or an item; a tuple or list of
    // targets has no single value to load.
    if (kind != ASSIGN_STORE) {
        compile_syntax_error(comp, pn, ZV_MSG("can't assign to expression"));
        return;
    }
    if (k == RULE_testlist_star_expr || k == RULE_exprlist) {
        c_assign_tuple(comp, pn, pns_num(pns), pns->nodes);
        return;
    }
    if (k == RULE_atom_paren || k == RULE_atom_bracket) {
        pn_t inner = pns->nodes[0];
        // "() = x" and "[] = x" are legal and unpack into nothing, so the value is still checked
        // to be empty when it runs.
        if (inner == ZV_PARSE_NODE_NULL) {
            c_assign_tuple(comp, pn, 0, nullptr);
            return;
        }
        if (pn_is_struct_kind(inner, RULE_testlist_comp)) {
            pns_t *tl = pn_struct(inner);
            // The second child marks a generator expression or list comprehension, which has no
            // place to store into.
            if (pns_num(tl) == 2 && pn_is_struct_kind(tl->nodes[1], RULE_comp_for)) {
                compile_syntax_error(comp, pn, ZV_MSG("can't assign to expression"));
                return;
            }
            c_assign_tuple(comp, pn, pns_num(tl), tl->nodes);
            return;
        }
        if (k == RULE_atom_bracket) {
            // [x] = ...: a one-element list target.
            c_assign_tuple(comp, pn, 1, &pns->nodes[0]);
            return;
        }
    }
    compile_syntax_error(comp, pn, ZV_MSG("can't assign to expression"));
}

// Covers an expression on its own and each form of assignment. Which it is can be told from the
// second child: missing, an annotation, an augmented operator, a chain of targets, or otherwise
// the assigned value itself.
void compile_expr_stmt(compiler_t *comp, pns_t *pns) {
    pn_t lhs = pns->nodes[0];
    pn_t rhs = pns->nodes[1];
    if (rhs == ZV_PARSE_NODE_NULL) {
        // At the interactive prompt the value of a statement typed at module level is handed to
        // the print hook. Inside functions the usual rule applies and the value is dropped.
        if (comp->is_repl && comp->scope_cur->kind == SCOPE_MODULE) {
            compile_load_id(comp, ZV_QSTR___repl_print__);
            compile_node(comp, lhs);
            zv_emit_bc_call_function(E(comp), 1, 0, 0);
            zv_emit_bc_pop_top(E(comp));
        } else if (pn_is_id(lhs) || !zv_parse_node_is_const(lhs)) {
            // A lone name is still loaded, because an unknown name has to raise an error. Other
            // constants, such as a docstring, have no effect and produce no code.
            compile_node(comp, lhs);
            zv_emit_bc_pop_top(E(comp));
        }
        return;
    }
    if (pn_is_struct_kind(rhs, RULE_annassign)) {
        pn_t value = pn_struct(rhs)->nodes[1];
        if (value == ZV_PARSE_NODE_NULL) {
            // No code; inside a function a plain name becomes a local.
            if (comp->pass == ZV_PASS_SCOPE && pn_is_id(lhs) && scope_kind_is_function_like(comp->scope_cur->kind)) {
                compile_declare_binding(comp, pn_id(lhs));
            }
            return;
        }
        // The annotation is not evaluated; what remains is an ordinary assignment.
        compile_node(comp, value);
        c_assign(comp, lhs, ASSIGN_STORE);
        return;
    }
    if (pn_is_struct_kind(rhs, RULE_expr_stmt_augassign)) {
        pns_t *aug = pn_struct(rhs);
        // The order is fixed by the language: the old value is loaded first, then the right side
        // is evaluated, then the result is stored.
        c_assign(comp, lhs, ASSIGN_AUG_LOAD);
        compile_node(comp, aug->nodes[1]);
        unsigned tok = (unsigned)ZV_PARSE_NODE_LEAF_ARG(aug->nodes[0]);
        // The augmented tokens and the in-place operations must be listed in the same order,
        // starting at ZV_TOKEN_DEL_PIPE_EQUAL and ZV_BINARY_OP_INPLACE_OR, for this subtraction to
        // pick the right one.
        zv_emit_bc_binary_op(E(comp), (int)(ZV_BINARY_OP_INPLACE_OR + (tok - ZV_TOKEN_DEL_PIPE_EQUAL)));
        c_assign(comp, lhs, ASSIGN_AUG_STORE);
        return;
    }
    if (pn_is_struct_kind(rhs, RULE_expr_stmt_assign_list)) {
        pns_t *list = pn_struct(rhs);
        size_t n = pns_num(list);
        // In "a = b = c" the left side is a and the list holds b and c, so the last entry is the
        // value. It is evaluated once, copied for each target but the last, and stored into a and
        // then b.
        compile_node(comp, list->nodes[n - 1]);
        for (size_t i = 0; i < n && !have_error(comp); ++i) {
            if (i + 1 < n) {
                zv_emit_bc_dup_top(E(comp));
            }
            c_assign(comp, i == 0 ? lhs : list->nodes[i - 1], ASSIGN_STORE);
        }
        return;
    }
    // Plain assignment; a, b = c, d swaps through the stack without a tuple.
    if (pn_is_struct_kind(lhs, RULE_testlist_star_expr) && pn_is_struct_kind(rhs, RULE_testlist_star_expr) &&
        pns_num(pn_struct(lhs)) == 2 && pns_num(pn_struct(rhs)) == 2 &&
        !pn_is_struct_kind(pn_struct(lhs)->nodes[0], RULE_star_expr) &&
        !pn_is_struct_kind(pn_struct(lhs)->nodes[1], RULE_star_expr)) {
        pns_t *l = pn_struct(lhs);
        pns_t *r = pn_struct(rhs);
        compile_node(comp, r->nodes[0]);
        compile_node(comp, r->nodes[1]);
        // After the swap c is on top of d, so the left target is stored first. Both values were
        // loaded before any store, which is what makes "a, b = b, a" work.
        zv_emit_bc_rot_two(E(comp));
        c_assign(comp, l->nodes[0], ASSIGN_STORE);
        c_assign(comp, l->nodes[1], ASSIGN_STORE);
        return;
    }
    compile_node(comp, rhs);
    c_assign(comp, lhs, ASSIGN_STORE);
}

// ---- expressions --------------------------------------------------------------------

void compile_namedexpr_helper(compiler_t *comp, pn_t pn_name, pn_t pn_value) {
    // The target of := has to be a plain name; attributes and items are not allowed.
    if (!pn_is_id(pn_name)) {
        compile_syntax_error(comp, pn_name, ZV_MSG("can't assign to expression"));
        return;
    }
    qstr qst = pn_id(pn_name);
    compile_node(comp, pn_value);
    // The expression has a value of its own, so one copy stays on the stack after the store.
    zv_emit_bc_dup_top(E(comp));

    scope_t *cur = comp->scope_cur;
    if (comp->pass == ZV_PASS_SCOPE && scope_is_comprehension(cur)) {
        // The name binds in the nearest enclosing scope that is not a
        // comprehension.
        scope_t *target = cur->parent;
        // Ends at the latest at the module, which is not a comprehension, so the parent pointer
        // does not run out.
        while (scope_is_comprehension(target)) {
            target = target->parent;
        }
        id_info_t *id_target = scope_find(target, qst);
        // Module variables and those declared global are reached by name, so the comprehension
        // only needs to mark the name as global too.
        if (target->kind == SCOPE_MODULE || (id_target && id_target->kind == ID_INFO_KIND_GLOBAL_EXPLICIT)) {
            id_info_t *id = scope_find_or_add_id(cur, qst, ID_INFO_KIND_GLOBAL_EXPLICIT);
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        } else {
            if (scope_kind_is_function_like(target->kind) &&
                (!id_target || id_target->kind == ID_INFO_KIND_GLOBAL_IMPLICIT)) {
                // Its code is generated later, after all scope passes, so it
                // can still become a local there.
                scope_find_or_add_id(target, qst, ID_INFO_KIND_LOCAL)->kind = ID_INFO_KIND_LOCAL;
            }
            // The name is put in as undecided and then looked up in the enclosing scopes, which
            // turns it into FREE. If it is still undecided after that, there is no variable it
            // could refer to. A name only read so far in the comprehension goes through the same
            // steps.
            bool added;
            id_info_t *id = scope_find_or_add_id(cur, qst, ID_INFO_KIND_GLOBAL_IMPLICIT, &added);
            if (added || id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                id->kind = ID_INFO_KIND_GLOBAL_IMPLICIT;
                scope_check_to_close_over(cur, id);
                if (id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                    compile_syntax_error(comp, pn_name, ZV_MSG("no binding for nonlocal found"));
                    return;
                }
            } else if (id->kind != ID_INFO_KIND_FREE) {
                // The name is already a variable of the comprehension itself, as in "[x := 1 for x
                // in y]".
                compile_syntax_error(comp, pn_name, ZV_MSG("identifier redefined as nonlocal"));
                return;
            }
        }
    }
    // By now the table says where the name lives, so the ordinary store does the right thing in
    // each pass.
    compile_store_id(comp, qst);
}

void compile_namedexpr(compiler_t *comp, pns_t *pns) {
    compile_namedexpr_helper(comp, pns->nodes[0], pns->nodes[1]);
}

// For "a if c else b" the node holds a, then a child with c and b. The condition is compiled first
// although it is written second.
void compile_test_if_expr(compiler_t *comp, pns_t *pns) {
    pns_t *pns_else = pn_struct(pns->nodes[1]);
    size_t l_fail = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);
    c_if_cond(comp, pns_else->nodes[0], false, l_fail);
    compile_node(comp, pns->nodes[0]);
    zv_emit_bc_jump(E(comp), l_end);
    zv_emit_bc_label_assign(E(comp), l_fail);
    // The jump above left with the first result on the stack; the code here starts without it and
    // pushes its own, so both paths meet with one value.
    zv_emit_bc_adjust_stack_size(E(comp), -1);
    compile_node(comp, pns_else->nodes[1]);
    zv_emit_bc_label_assign(E(comp), l_end);
}

void compile_lambdef(compiler_t *comp, pns_t *pns) {
    compile_funcdef_lambdef(comp, pns, pns->nodes[0], RULE_varargslist, 2, SCOPE_LAMBDA, comp->scope_cur->emit_options);
}

// An operand that decides stays on the stack as the result, otherwise it is popped and the next
// one is evaluated. "a or b" thus gives a itself when a is true, not True. cond is the truth value
// that ends the evaluation.
void compile_or_and_test(compiler_t *comp, pns_t *pns, bool cond) {
    size_t l_end = comp_next_label(comp);
    size_t n = pns_num(pns);
    for (size_t i = 0; i < n; ++i) {
        compile_node(comp, pns->nodes[i]);
        if (i + 1 < n) {
            zv_emit_bc_jump_if_or_pop(E(comp), cond, l_end);
        }
    }
    zv_emit_bc_label_assign(E(comp), l_end);
}

void compile_or_test(compiler_t *comp, pns_t *pns) {
    compile_or_and_test(comp, pns, true);
}

void compile_and_test(compiler_t *comp, pns_t *pns) {
    compile_or_and_test(comp, pns, false);
}

void compile_not_test_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    zv_emit_bc_unary_op(E(comp), ZV_UNARY_OP_NOT);
}

int comparison_op(pn_t pn_op) {
    if (ZV_PARSE_NODE_IS_TOKEN(pn_op)) {
        unsigned tok = (unsigned)ZV_PARSE_NODE_LEAF_ARG(pn_op);
        if (tok == ZV_TOKEN_KW_IN) {
            return ZV_BINARY_OP_IN;
        }
        // The comparison tokens and operations are laid out in the same order from "less" on; "in"
        // is a keyword token outside that run and was handled above.
        return ZV_BINARY_OP_LESS + (int)(tok - ZV_TOKEN_OP_LESS);
    }
    if (pn_is_struct_kind(pn_op, RULE_comp_op_not_in)) {
        return ZV_BINARY_OP_NOT_IN;
    }
    // comp_op_is: a child means "is not".
    return pn_struct(pn_op)->nodes[0] == ZV_PARSE_NODE_NULL ? ZV_BINARY_OP_IS : ZV_BINARY_OP_IS_NOT;
}

// Operands and operators alternate, so a single comparison has 3 children and "a < b < c" has 5.
// In a chain the shared operand is evaluated once: the stack goes from (a, b) to (b, a, b), and
// the comparison leaves (b, result). If the result is true it is popped and b is compared with c.
void compile_comparison(compiler_t *comp, pns_t *pns) {
    size_t n = pns_num(pns);
    compile_node(comp, pns->nodes[0]);
    bool multi = n > 3;
    size_t l_fail = multi ? comp_next_label(comp) : 0;
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        bool last = i + 2 >= n;
        if (!last) {
            zv_emit_bc_dup_top(E(comp));
            zv_emit_bc_rot_three(E(comp));
        }
        zv_emit_bc_binary_op(E(comp), comparison_op(pns->nodes[i]));
        if (!last) {
            zv_emit_bc_jump_if_or_pop(E(comp), false, l_fail);
        }
    }
    if (multi) {
        size_t l_end = comp_next_label(comp);
        zv_emit_bc_jump(E(comp), l_end);
        // A comparison failed early and the shared operand is still below the false result; the
        // swap and pop drop it, so both ways out leave exactly the result.
        zv_emit_bc_label_assign(E(comp), l_fail);
        zv_emit_bc_adjust_stack_size(E(comp), 1);
        zv_emit_bc_rot_two(E(comp));
        zv_emit_bc_pop_top(E(comp));
        zv_emit_bc_label_assign(E(comp), l_end);
    }
}

// Starred assignment targets are opened by c_assign_tuple and starred call arguments have a rule
// of their own, so a star that gets here stands in a place where it has no meaning.
void compile_star_expr(compiler_t *comp, pns_t *pns) {
    compile_syntax_error(comp, (pn_t)pns, ZV_MSG("*x must be assignment target"));
}

void compile_binary_op_list(compiler_t *comp, pns_t *pns, int op) {
    compile_node(comp, pns->nodes[0]);
    // Combining as it goes makes the operators group to the left: a | b | c is (a | b) | c.
    for (size_t i = 1; i < pns_num(pns); ++i) {
        compile_node(comp, pns->nodes[i]);
        zv_emit_bc_binary_op(E(comp), op);
    }
}

void compile_expr(compiler_t *comp, pns_t *pns) {
    compile_binary_op_list(comp, pns, ZV_BINARY_OP_OR);
}

void compile_xor_expr(compiler_t *comp, pns_t *pns) {
    compile_binary_op_list(comp, pns, ZV_BINARY_OP_XOR);
}

void compile_and_expr(compiler_t *comp, pns_t *pns) {
    compile_binary_op_list(comp, pns, ZV_BINARY_OP_AND);
}

// Serves shifts, sums and products alike. Operands and operator tokens alternate, and each result
// becomes the left operand of the next step, so a - b + c is (a - b) + c.
void compile_term(compiler_t *comp, pns_t *pns) {
    size_t n = pns_num(pns);
    compile_node(comp, pns->nodes[0]);
    for (size_t i = 1; i + 1 < n; i += 2) {
        compile_node(comp, pns->nodes[i + 1]);
        unsigned tok = (unsigned)ZV_PARSE_NODE_LEAF_ARG(pns->nodes[i]);
        // Operator tokens are laid out in the order of the binary operations.
        zv_emit_bc_binary_op(E(comp), (int)(ZV_BINARY_OP_OR + (tok - ZV_TOKEN_OP_PIPE)));
    }
}

void compile_factor_2(compiler_t *comp, pns_t *pns) {
    // The operand comes second in the node, after the operator token. Any operator other than plus
    // or minus is the bitwise inversion.
    compile_node(comp, pns->nodes[1]);
    unsigned tok = (unsigned)ZV_PARSE_NODE_LEAF_ARG(pns->nodes[0]);
    int op = tok == ZV_TOKEN_OP_PLUS ? ZV_UNARY_OP_POSITIVE
           : tok == ZV_TOKEN_OP_MINUS ? ZV_UNARY_OP_NEGATIVE
                                      : ZV_UNARY_OP_INVERT;
    zv_emit_bc_unary_op(E(comp), op);
}

void compile_power(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_node(comp, pns->nodes[1]);
    zv_emit_bc_binary_op(E(comp), ZV_BINARY_OP_POWER);
}

// A dict item: key and value leave the value below the key. The key is
// evaluated first unless one side is a constant (then the order is invisible).
void compile_dict_item(compiler_t *comp, pns_t *item) {
    pn_t key = item->nodes[0];
    pn_t value = item->nodes[1];
    if (pn_is_effect_free(key) || pn_is_effect_free(value) || (pn_is_id(key) && pn_is_id(value))) {
        compile_node(comp, value);
        compile_node(comp, key);
    } else {
        compile_node(comp, key);
        compile_node(comp, value);
        zv_emit_bc_rot_two(E(comp));
    }
}

// super() without arguments in a function: super(__class__, first parameter).
// Returns the number of trailers consumed, or 0 when the form does not apply.
size_t compile_super_call(compiler_t *comp, size_t n_trailers, pn_t *trailers) {
    scope_t *scope = comp->scope_cur;
    // Applies only directly inside a function and only to a call with empty parentheses. Otherwise
    // 0 is returned before anything is emitted, and the caller compiles an ordinary call.
    if (scope->kind != SCOPE_FUNCTION || !pn_is_struct_kind(trailers[0], RULE_trailer_paren) ||
        pn_struct(trailers[0])->nodes[0] != ZV_PARSE_NODE_NULL) {
        return 0;
    }
    const id_info_t *self = nullptr;
    // Parameters are entered into the table before the body is walked, so the first entry with the
    // flag is the first parameter.
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].flags & ID_FLAG_IS_PARAM) {
            self = &scope->id_info[i];
            break;
        }
    }
    if (!self) {
        compile_syntax_error(comp, trailers[0], ZV_MSG("super() can't find self"));
        // Returning 1 keeps the caller from compiling the atom as well; its loop stops at the
        // recorded error.
        return 1;
    }
    // Copied out because loading the other names can add entries to the table, after which the
    // pointer may no longer be valid.
    qstr self_qst = self->qst;
    compile_load_id(comp, ZV_QSTR_super);
    // In a method this name is found in the class body, where compile_scope declares it, and so
    // becomes a closure variable that refers to the class.
    compile_load_id(comp, ZV_QSTR___class__);
    compile_load_id(comp, self_qst);
    // "super().f(x)" is three trailers: the empty call, the attribute and the second call. They
    // are merged into one method load from the two operands, so no super object has to be made.
    if (n_trailers >= 3 && pn_is_struct_kind(trailers[1], RULE_trailer_period) &&
        pn_is_struct_kind(trailers[2], RULE_trailer_paren)) {
        zv_emit_bc_load_method(E(comp), pn_id(pn_struct(trailers[1])->nodes[0]), true);
        compile_trailer_paren_helper(comp, pn_struct(trailers[2])->nodes[0], true, 0);
        return 3;
    }
    zv_emit_bc_call_function(E(comp), 2, 0, 0);
    return 1;
}

// OrderedDict({...}): the call without arguments, filled from the display in
// order. Returns true when the form applied.
bool compile_ordered_dict_call(compiler_t *comp, pn_t pn_atom, pn_t trailer) {
    if (!pn_is_struct_kind(trailer, RULE_trailer_paren)) {
        return false;
    }
    pn_t arg = pn_struct(trailer)->nodes[0];
    if (!pn_is_struct_kind(arg, RULE_atom_brace)) {
        return false;
    }
    pn_t inner = pn_struct(arg)->nodes[0];
    pn_t *items;
    if (pn_is_struct_kind(inner, RULE_dictorsetmaker_item)) {
        items = &pn_struct(arg)->nodes[0];
    } else if (pn_is_struct_kind(inner, RULE_dictorsetmaker) &&
               pn_is_struct_kind(pn_struct(inner)->nodes[0], RULE_dictorsetmaker_item) &&
               pn_is_struct_kind(pn_struct(inner)->nodes[1], RULE_dictorsetmaker_list)) {
        // A null marks the form with several items, which are taken from the node after the call
        // has been emitted.
        items = nullptr;
    } else {
        return false;
    }
    // The shape checks come before the first emit. Returning false after emitting something would
    // make the caller compile the atom a second time on top of it.
    compile_node(comp, pn_atom);
    zv_emit_bc_call_function(E(comp), 0, 0, 0);
    if (items) {
        compile_dict_item(comp, pn_struct(items[0]));
        zv_emit_bc_store_map(E(comp));
        return true;
    }
    pns_t *dsm = pn_struct(inner);
    compile_dict_item(comp, pn_struct(dsm->nodes[0]));
    zv_emit_bc_store_map(E(comp));
    pn_t *rest;
    size_t n_rest = pn_extract_list(&pn_struct(dsm->nodes[1])->nodes[0], RULE_dictorsetmaker_list2, &rest);
    for (size_t i = 0; i < n_rest && !have_error(comp); ++i) {
        if (!pn_is_struct_kind(rest[i], RULE_dictorsetmaker_item)) {
            compile_syntax_error(comp, rest[i], ZV_MSG("expecting key:value for dict"));
            return true;
        }
        compile_dict_item(comp, pn_struct(rest[i]));
        zv_emit_bc_store_map(E(comp));
    }
    return true;
}

void compile_trailer(compiler_t *comp, pn_t pn) {
    pns_t *pns = pn_struct(pn);
    switch (pns_kind(pns)) {
        case RULE_trailer_paren:
            compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
            break;
        case RULE_trailer_bracket:
            compile_node(comp, pns->nodes[0]);
            zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_LOAD);
            break;
        default:
            zv_emit_bc_attr(E(comp), pn_id(pns->nodes[0]), ZV_EMIT_ATTR_LOAD);
            break;
    }
}

// The atom and its first n_trailers trailers, as an expression.
void compile_atom_expr_trailers(compiler_t *comp, pn_t pn_atom, size_t n_trailers, pn_t *trailers) {
    size_t i = 0;
    // The special forms are recognised only by a plain name with something after it; "super" on
    // its own is loaded like any other name.
    if (n_trailers > 0 && pn_is_id(pn_atom)) {
        qstr name = pn_id(pn_atom);
        if (name == ZV_QSTR_super) {
            i = compile_super_call(comp, n_trailers, trailers);
        } else if (name == ZV_QSTR_OrderedDict && compile_ordered_dict_call(comp, pn_atom, trailers[0])) {
            i = 1;
        }
    }
    // Nothing was consumed, so the atom itself still has to be loaded. In the other case its
    // value, with the trailers counted in i applied, is already on the stack.
    if (i == 0) {
        compile_node(comp, pn_atom);
    }
    while (i < n_trailers && !have_error(comp)) {
        // An attribute followed by a call is compiled as a method call, which avoids creating a
        // bound method just to call it. "a.b(1).c" loads a, then the method b, calls it with 1 and
        // loads the attribute c from the result.
        if (i + 1 < n_trailers && pn_is_struct_kind(trailers[i], RULE_trailer_period) &&
            pn_is_struct_kind(trailers[i + 1], RULE_trailer_paren)) {
            zv_emit_bc_load_method(E(comp), pn_id(pn_struct(trailers[i])->nodes[0]), false);
            compile_trailer_paren_helper(comp, pn_struct(trailers[i + 1])->nodes[0], true, 0);
            i += 2;
        } else {
            compile_trailer(comp, trailers[i]);
            i += 1;
        }
    }
}

void compile_atom_expr_normal(compiler_t *comp, pns_t *pns) {
    pn_t *trailers;
    size_t n = pn_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_atom_expr_trailers(comp, pns->nodes[0], n, trailers);
}

// Evaluates the operand with its trailers, calls its __await__ method and delegates to the
// iterator that returns. The None is the first value sent in.
void compile_atom_expr_await(compiler_t *comp, pns_t *pns) {
    scope_t *s = comp->scope_cur;
    if (s->kind != SCOPE_FUNCTION && s->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("'await' outside function"));
        return;
    }
    pn_t *trailers;
    size_t n = pn_extract_list(&pns->nodes[1], RULE_atom_expr_trailers, &trailers);
    compile_atom_expr_trailers(comp, pns->nodes[0], n, trailers);
    zv_emit_bc_load_method(E(comp), ZV_QSTR___await__, false);
    zv_emit_bc_call_method(E(comp), 0, 0, 0);
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    zv_emit_bc_yield(E(comp), ZV_EMIT_YIELD_FROM);
}

// Compiles the arguments and the call. The function, or the two words of a method load, must
// already be on the stack; n_positional_extra counts positional values the caller has pushed after
// it. Positional values come first on the stack, then keyword pairs, then the star mask if there
// is one, and the checks below enforce that order on the source.
void compile_trailer_paren_helper(compiler_t *comp, pn_t pn_arglist, bool is_method_call, size_t n_positional_extra) {
    pn_t *args;
    size_t n_args = pn_extract_list(&pn_arglist, RULE_arglist, &args);
    size_t n_positional = n_positional_extra;
    size_t n_keyword = 0;
    int star_flags = 0;
    uint32_t star_args = 0;
    for (size_t i = 0; i < n_args; ++i) {
        pn_t arg = args[i];
        // Errors are reported at the argument, or at the list for a bare name.
        pn_t pn_err = pn_is_struct(arg) ? arg : pn_arglist;
        if (pn_is_struct_kind(arg, RULE_arglist_star)) {
            if (star_flags & ZV_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn_err, ZV_MSG("* arg after **"));
                return;
            }
            if (n_keyword > 0) {
                compile_syntax_error(comp, pn_err, ZV_MSG("* arg after kwarg"));
                return;
            }
            // The bit index is the value's position among the positional
            // values on the stack (class definitions have 2 before theirs).
            if (n_positional >= 30) {
                compile_syntax_error(comp, pn_err, ZV_MSG("too many args"));
                return;
            }
            star_flags |= ZV_EMIT_STAR_FLAG_SINGLE;
            // For f(a, *b) the star value is at position 1, so the mask is 2. For "class
            // C(*bases)" the body and the name take positions 0 and 1, so bases sets bit 2 and the
            // mask is 4. Positions end at 29, which keeps the mask a positive 32-bit number.
            star_args |= (uint32_t)1 << n_positional;
            compile_node(comp, pn_struct(arg)->nodes[0]);
            ++n_positional;
        } else if (pn_is_struct_kind(arg, RULE_arglist_dbl_star)) {
            star_flags |= ZV_EMIT_STAR_FLAG_DOUBLE;
            // The mapping takes the place of a keyword pair, with a null where the name would be,
            // and is counted as one pair.
            zv_emit_bc_load_null(E(comp));
            compile_node(comp, pn_struct(arg)->nodes[0]);
            ++n_keyword;
        } else if (pn_is_struct_kind(arg, RULE_argument) &&
                   !pn_is_struct_kind(pn_struct(arg)->nodes[1], RULE_comp_for) &&
                   !pn_is_struct_kind(pn_struct(arg)->nodes[1], RULE_argument_3)) {
            // name=value
            pns_t *kw = pn_struct(arg);
            // The grammar lets any expression stand before the equals sign, so "f(a.b=1)" gets
            // this far and is refused here.
            if (!pn_is_id(kw->nodes[0])) {
                compile_syntax_error(comp, pn_err, ZV_MSG("LHS of keyword arg must be an id"));
                return;
            }
            zv_emit_bc_load_const_str(E(comp), pn_id(kw->nodes[0]));
            compile_node(comp, kw->nodes[1]);
            ++n_keyword;
        } else {
            if (star_flags & ZV_EMIT_STAR_FLAG_DOUBLE) {
                compile_syntax_error(comp, pn_err, ZV_MSG("positional arg after **"));
                return;
            }
            if (n_keyword > 0) {
                compile_syntax_error(comp, pn_err, ZV_MSG("positional arg after keyword arg"));
                return;
            }
            // Two forms share this rule without being keyword arguments: a bare generator
            // expression, f(x for x in y), and an assignment expression, f(a := 1). Both count as
            // positional.
            if (pn_is_struct_kind(arg, RULE_argument)) {
                pns_t *pa = pn_struct(arg);
                if (pn_is_struct_kind(pa->nodes[1], RULE_comp_for)) {
                    compile_comprehension(comp, pa, SCOPE_GEN_EXPR);
                } else {
                    compile_namedexpr_helper(comp, pa->nodes[0], pn_struct(pa->nodes[1])->nodes[0]);
                }
            } else {
                compile_node(comp, arg);
            }
            ++n_positional;
        }
        if (have_error(comp)) {
            return;
        }
    }
    if (n_positional > 255 || n_keyword > 255) {
        // Both counts share one operand, a byte each.
        compile_syntax_error(comp, pn_arglist, ZV_MSG("too many args"));
        return;
    }
    if (star_flags) {
        // The mask goes on top of the arguments, and only when the call has a star argument, which
        // the flags in the call instruction announce.
        zv_emit_bc_load_const_small_int(E(comp), (int32_t)star_args);
    }
    if (is_method_call) {
        zv_emit_bc_call_method(E(comp), n_positional, n_keyword, star_flags);
    } else {
        zv_emit_bc_call_function(E(comp), n_positional, n_keyword, star_flags);
    }
}

void compile_trailer_paren(compiler_t *comp, pns_t *pns) {
    compile_trailer_paren_helper(comp, pns->nodes[0], false, 0);
}

void compile_trailer_bracket(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    zv_emit_bc_subscr(E(comp), ZV_EMIT_SUBSCR_LOAD);
}

void compile_trailer_period(compiler_t *comp, pns_t *pns) {
    zv_emit_bc_attr(E(comp), pn_id(pns->nodes[0]), ZV_EMIT_ATTR_LOAD);
}

// The slice after the start value: from a subscript_3 node.
void compile_subscript_3_helper(compiler_t *comp, pns_t *pns) {
    // The start value is already on the stack. Each branch adds the stop, and the step if one is
    // written, and builds the slice from 2 or 3 values; a missing stop becomes None.
    pn_t pn = pns->nodes[0];
    if (pn == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE); // x[a:]
        zv_emit_bc_build(E(comp), 2, ZV_EMIT_BUILD_SLICE);
    } else if (pn_is_struct_kind(pn, RULE_subscript_3c)) {
        // x[a::c]
        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
        pn_t step = pn_struct(pn)->nodes[0];
        if (step == ZV_PARSE_NODE_NULL) {
            zv_emit_bc_build(E(comp), 2, ZV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            zv_emit_bc_build(E(comp), 3, ZV_EMIT_BUILD_SLICE);
        }
    } else if (pn_is_struct_kind(pn, RULE_subscript_3d)) {
        // x[a:b:c]
        compile_node(comp, pn_struct(pn)->nodes[0]);
        // The step sits one level deeper, in the node for the second colon. That node has no child
        // for x[a:b:], which is then the same as x[a:b].
        pn_t step = pn_struct(pn_struct(pn)->nodes[1])->nodes[0];
        if (step == ZV_PARSE_NODE_NULL) {
            zv_emit_bc_build(E(comp), 2, ZV_EMIT_BUILD_SLICE);
        } else {
            compile_node(comp, step);
            zv_emit_bc_build(E(comp), 3, ZV_EMIT_BUILD_SLICE);
        }
    } else {
        compile_node(comp, pn); // x[a:b]
        zv_emit_bc_build(E(comp), 2, ZV_EMIT_BUILD_SLICE);
    }
}

void compile_subscript_2(compiler_t *comp, pns_t *pns) {
    compile_node(comp, pns->nodes[0]);
    compile_subscript_3_helper(comp, pn_struct(pns->nodes[1]));
}

void compile_subscript_3(compiler_t *comp, pns_t *pns) {
    // The form without a start, such as x[:b]: None takes its place and the rest is shared with
    // the other form.
    zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
    compile_subscript_3_helper(comp, pns);
}

// A comprehension is an element and a comp_for. Checking for exactly two children with the second
// of that kind tells it from a display of two ordinary elements.
bool is_comprehension_node(pn_t pn) {
    return pn_is_struct(pn) && pns_num(pn_struct(pn)) == 2 && pn_is_struct_kind(pn_struct(pn)->nodes[1], RULE_comp_for);
}

void compile_atom_paren(compiler_t *comp, pns_t *pns) {
    pn_t inner = pns->nodes[0];
    if (inner == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_build(E(comp), 0, ZV_EMIT_BUILD_TUPLE);
        return;
    }
    // A testlist_comp: a generator expression or a tuple.
    pns_t *tl = pn_struct(inner);
    if (is_comprehension_node(inner)) {
        compile_comprehension(comp, tl, SCOPE_GEN_EXPR);
        return;
    }
    compile_generic_tuple(comp, tl);
}

void compile_atom_bracket(compiler_t *comp, pns_t *pns) {
    pn_t inner = pns->nodes[0];
    if (inner == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_build(E(comp), 0, ZV_EMIT_BUILD_LIST);
        return;
    }
    if (pn_is_struct_kind(inner, RULE_testlist_comp)) {
        pns_t *tl = pn_struct(inner);
        if (is_comprehension_node(inner)) {
            compile_comprehension(comp, tl, SCOPE_LIST_COMP);
            return;
        }
        // The elements pile up on the stack in source order and the build instruction takes them
        // all at once.
        compile_generic_all_nodes(comp, tl);
        zv_emit_bc_build(E(comp), pns_num(tl), ZV_EMIT_BUILD_LIST);
        return;
    }
    // A display with one element and no comma, [x], has that element directly as its child.
    compile_node(comp, inner);
    zv_emit_bc_build(E(comp), 1, ZV_EMIT_BUILD_LIST);
}

void compile_atom_brace(compiler_t *comp, pns_t *pns) {
    pn_t inner = pns->nodes[0];
    if (inner == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_build(E(comp), 0, ZV_EMIT_BUILD_MAP);
        return;
    }
    if (pn_is_struct_kind(inner, RULE_dictorsetmaker_item)) {
        zv_emit_bc_build(E(comp), 1, ZV_EMIT_BUILD_MAP);
        compile_dict_item(comp, pn_struct(inner));
        zv_emit_bc_store_map(E(comp));
        return;
    }
    if (!pn_is_struct_kind(inner, RULE_dictorsetmaker)) {
        compile_node(comp, inner);
        zv_emit_bc_build(E(comp), 1, ZV_EMIT_BUILD_SET);
        return;
    }
    pns_t *dsm = pn_struct(inner);
    // The first item settles whether this is a dictionary or a set; a later item of the other form
    // is an error.
    bool is_dict = pn_is_struct_kind(dsm->nodes[0], RULE_dictorsetmaker_item);
    if (pn_is_struct_kind(dsm->nodes[1], RULE_comp_for)) {
        compile_comprehension(comp, dsm, is_dict ? SCOPE_DICT_COMP : SCOPE_SET_COMP);
        return;
    }
    // Items: the first, then the list after the comma.
    pn_t *rest;
    size_t n_rest = pn_extract_list(&pn_struct(dsm->nodes[1])->nodes[0], RULE_dictorsetmaker_list2, &rest);
    size_t n = 1 + n_rest;
    if (is_dict) {
        // A dictionary is created first, with its final item count, and filled one store at a
        // time, so the stack stays shallow. A set works the other way round: all its elements are
        // pushed and the set is built at the end.
        zv_emit_bc_build(E(comp), n, ZV_EMIT_BUILD_MAP);
    }
    for (size_t i = 0; i < n && !have_error(comp); ++i) {
        pn_t item = i == 0 ? dsm->nodes[0] : rest[i - 1];
        bool item_is_kv = pn_is_struct_kind(item, RULE_dictorsetmaker_item);
        if (is_dict) {
            if (!item_is_kv) {
                compile_syntax_error(comp, item, ZV_MSG("expecting key:value for dict"));
                return;
            }
            compile_dict_item(comp, pn_struct(item));
            zv_emit_bc_store_map(E(comp));
        } else {
            if (item_is_kv) {
                compile_syntax_error(comp, item, ZV_MSG("expecting just a value for set"));
                return;
            }
            compile_node(comp, item);
        }
    }
    if (!is_dict) {
        zv_emit_bc_build(E(comp), n, ZV_EMIT_BUILD_SET);
    }
}

void compile_dictorsetmaker_item(compiler_t *comp, pns_t *pns) {
    // Only meaningful inside a brace display.
    compile_syntax_error(comp, (pn_t)pns, ZV_MSG("invalid syntax"));
}

void compile_yield_expr(compiler_t *comp, pns_t *pns) {
    scope_t *s = comp->scope_cur;
    // Comprehensions have scopes of their own with other kinds, so a yield inside one is refused
    // as well.
    if (s->kind != SCOPE_FUNCTION && s->kind != SCOPE_LAMBDA) {
        compile_syntax_error(comp, (pn_t)pns, ZV_MSG("'yield' outside function"));
        return;
    }
    pn_t arg = pns->nodes[0];
    if (arg == ZV_PARSE_NODE_NULL) {
        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
        zv_emit_bc_yield(E(comp), ZV_EMIT_YIELD_VALUE);
    } else if (pn_is_struct_kind(arg, RULE_yield_arg_from)) {
        if (s->scope_flags & ZV_SCOPE_FLAG_ASYNC) {
            compile_syntax_error(comp, (pn_t)pns, ZV_MSG("'yield from' inside async function"));
            return;
        }
        compile_node(comp, pn_struct(arg)->nodes[0]);
        compile_yield_from(comp);
    } else {
        compile_node(comp, arg);
        zv_emit_bc_yield(E(comp), ZV_EMIT_YIELD_VALUE);
    }
}

// Scope pass of a function: assignment expressions inside a comprehension
// bind in the function, so declare their names now, before the function's
// other nested scopes are analysed. Nested comprehensions count; lambdas
// bind their own. Runs before any blank slot in the subtree holds a scope.
void declare_comprehension_walrus_targets(compiler_t *comp, pn_t pn) {
    // The walk recurses once per level of the tree, so deeply nested source is caught here before
    // it can use up the machine stack.
    zv_cstack_check();
    if (!pn_is_struct(pn)) {
        return;
    }
    pns_t *pns = pn_struct(pn);
    unsigned kind = pns_kind(pns);
    // A constant object's children are not parse nodes and must not be walked, and a lambda keeps
    // its assignment expressions to itself.
    if (kind == RULE_const_object || kind == RULE_lambdef || kind == RULE_lambdef_nocond) {
        return;
    }
    if (kind == RULE_namedexpr_test && pn_is_id(pns->nodes[0])) {
        // Goes through the usual binding rule, so a name declared global or nonlocal in the
        // function keeps that meaning.
        compile_declare_binding(comp, pn_id(pns->nodes[0]));
    } else if (kind == RULE_argument && pn_is_struct_kind(pns->nodes[1], RULE_argument_3) && pn_is_id(pns->nodes[0])) {
        compile_declare_binding(comp, pn_id(pns->nodes[0]));
    }
    // Goes through each child without knowing the rule, blank slots included. A scope pointer in
    // one of them would be taken for a parse node.
    for (size_t i = 0; i < pns_num(pns); ++i) {
        declare_comprehension_walrus_targets(comp, pns->nodes[i]);
    }
}

// A comprehension in the enclosing scope: make its function and call it with
// the iterable of the outermost for.
void compile_comprehension(compiler_t *comp, pns_t *pns, scope_kind_t kind) {
    pns_t *pns_comp_for = pn_struct(pns->nodes[1]);
    if (comp->pass == ZV_PASS_SCOPE) {
        // Only the outermost comprehension in a function starts the walk; it descends into the
        // nested ones, so these need not repeat it.
        if (scope_kind_is_function_like(comp->scope_cur->kind) && !scope_is_comprehension(comp->scope_cur)) {
            declare_comprehension_walrus_targets(comp, (pn_t)pns);
        }
        scope_t *s = scope_new_and_link(comp, kind, (pn_t)pns, comp->scope_cur->emit_options);
        pns_comp_for->nodes[3] = (pn_t)s;
    }
    scope_t *s = (scope_t *)pns_comp_for->nodes[3];
    close_over_variables_etc(comp, (pn_t)pns, s, 0, 0);
    // The first iterable is evaluated out here, before the new function runs, so in "[x for x in
    // x]" the last x is the variable of the enclosing scope.
    compile_node(comp, pns_comp_for->nodes[1]);
    if (kind == SCOPE_GEN_EXPR) {
        // A generator body does not start until the first item is asked for. Taking the iterator
        // now makes an object that cannot be iterated fail where the expression stands; the other
        // kinds do this at the start of their own code.
        zv_emit_bc_get_iter(E(comp), false);
    }
    zv_emit_bc_call_function(E(comp), 1, 0, 0);
}

void compile_generic_all(compiler_t *comp, pns_t *pns) {
    compile_generic_all_nodes(comp, pns);
}

typedef void (*compile_function_t)(compiler_t *, pns_t *);

// By rule id, for the rules that reach compile_node on their own.
constexpr compile_function_t compile_function[RULE_const_object] = {
    compile_generic_all,        // file_input
    compile_generic_all,        // file_input_2
    compile_decorated,          // decorated
    compile_funcdef,            // funcdef
    compile_generic_all,        // simple_stmt_2
    compile_expr_stmt,          // expr_stmt
    compile_generic_tuple,      // testlist_star_expr
    compile_del_stmt,           // del_stmt
    compile_generic_all,        // pass_stmt
    compile_break_stmt,         // break_stmt
    compile_continue_stmt,      // continue_stmt
    compile_return_stmt,        // return_stmt
    compile_yield_stmt,         // yield_stmt
    compile_raise_stmt,         // raise_stmt
    compile_import_name,        // import_name
    compile_import_from,        // import_from
    compile_global_stmt,        // global_stmt
    compile_nonlocal_stmt,      // nonlocal_stmt
    compile_assert_stmt,        // assert_stmt
    compile_async_stmt,         // async_stmt
    compile_if_stmt,            // if_stmt
    compile_while_stmt,         // while_stmt
    compile_for_stmt,           // for_stmt
    compile_try_stmt,           // try_stmt
    compile_with_stmt,          // with_stmt
    compile_generic_all,        // suite_block_stmts
    compile_namedexpr,          // namedexpr_test
    compile_test_if_expr,       // test_if_expr
    compile_lambdef,            // lambdef
    compile_lambdef,            // lambdef_nocond
    compile_or_test,            // or_test
    compile_and_test,           // and_test
    compile_not_test_2,         // not_test_2
    compile_comparison,         // comparison
    compile_star_expr,          // star_expr
    compile_expr,               // expr
    compile_xor_expr,           // xor_expr
    compile_and_expr,           // and_expr
    compile_term,               // shift_expr
    compile_term,               // arith_expr
    compile_term,               // term
    compile_factor_2,           // factor_2
    compile_power,              // power
    compile_atom_expr_await,    // atom_expr_await
    compile_atom_expr_normal,   // atom_expr_normal
    compile_atom_paren,         // atom_paren
    compile_atom_bracket,       // atom_bracket
    compile_atom_brace,         // atom_brace
    compile_trailer_paren,      // trailer_paren
    compile_trailer_bracket,    // trailer_bracket
    compile_trailer_period,     // trailer_period
    compile_generic_tuple,      // subscriptlist
    compile_subscript_2,        // subscript_2
    compile_subscript_3,        // subscript_3
    compile_generic_tuple,      // testlist
    compile_dictorsetmaker_item, // dictorsetmaker_item
    compile_classdef,           // classdef
    compile_yield_expr,         // yield_expr
};

// Pins four points of the table to the rule numbers. Two entries swapped between these points
// would still compile, so when a rule is added or moved, compare the names beside the entries with
// the order of the rules.
static_assert(RULE_yield_expr == 57 && RULE_classdef == 56 && RULE_testlist == 54 && RULE_funcdef == 3,
              "dispatch table follows the rule numbering");

// The central step of each walk: sends a node to the emitter or to the handler of its rule. A
// missing node emits nothing, which is why callers can pass an optional else block or loop tail
// without a check.
void compile_node(compiler_t *comp, pn_t pn) {
    // Deeply nested source must raise, not overflow the machine stack.
    zv_cstack_check();
    if (pn == ZV_PARSE_NODE_NULL) {
        return;
    }
    if (ZV_PARSE_NODE_IS_SMALL_INT(pn)) {
        zv_emit_bc_load_const_small_int(E(comp), ZV_PARSE_NODE_LEAF_SMALL_INT(pn));
        return;
    }
    if (ZV_PARSE_NODE_IS_LEAF(pn)) {
        uintptr_t arg = ZV_PARSE_NODE_LEAF_ARG(pn);
        switch (ZV_PARSE_NODE_LEAF_KIND(pn)) {
            case ZV_PARSE_NODE_ID:
                compile_load_id(comp, (qstr)arg);
                break;
            case ZV_PARSE_NODE_STRING:
                zv_emit_bc_load_const_str(E(comp), (qstr)arg);
                break;
            default:
                // Tokens.
                switch (arg) {
                    case ZV_TOKEN_KW_FALSE:
                        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_FALSE);
                        break;
                    case ZV_TOKEN_KW_NONE:
                        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
                        break;
                    case ZV_TOKEN_KW_TRUE:
                        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_TRUE);
                        break;
                    case ZV_TOKEN_ELLIPSIS:
                        zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_ELLIPSIS);
                        break;
                    default:
                        break; // NEWLINE: nothing
                }
                break;
        }
        return;
    }
    pns_t *pns = pn_struct(pn);
    // Set before the handler runs, so the instructions it emits are attributed to this line in
    // tracebacks.
    zv_emit_bc_set_source_line(E(comp), pns->source_line);
    unsigned kind = pns_kind(pns);
    if (kind == RULE_const_object) {
        zv_emit_bc_load_const_obj(E(comp), zv_parse_node_const_object(pns));
    } else if (kind < RULE_const_object) {
        // Rules numbered below RULE_const_object have a handler in the table; those above it are
        // parts of other constructs and have no meaning by themselves.
        compile_function[kind](comp, pns);
    } else {
        compile_syntax_error(comp, pn, ZV_MSG("invalid syntax"));
    }
}

// ---- conditions -----------------------------------------------------------------------

void c_if_cond(compiler_t *comp, pn_t pn, bool jump_if, size_t label) {
    // Jumps to the label when the truth of the condition equals jump_if, and falls through
    // otherwise; either way nothing is left on the stack. And, or and not are turned into jumps,
    // so no intermediate True or False is produced. A constant becomes a plain jump or nothing.
    zv_cstack_check();
    if (zv_parse_node_is_const_false(pn)) {
        if (!jump_if) {
            zv_emit_bc_jump(E(comp), label);
        }
        return;
    }
    if (zv_parse_node_is_const_true(pn)) {
        if (jump_if) {
            zv_emit_bc_jump(E(comp), label);
        }
        return;
    }
    if (pn_is_struct(pn)) {
        pns_t *pns = pn_struct(pn);
        unsigned kind = pns_kind(pns);
        size_t n = pns_num(pns);
        if (kind == RULE_or_test || kind == RULE_and_test) {
            // or with jump_if true (and with false): any operand decides.
            bool any_decides = (kind == RULE_or_test) == jump_if;
            // For "if a and b" the caller passes jump_if false, and either operand being false is
            // enough to go to the label. For "if a or b" with the same jump_if, a true a skips
            // ahead to l_skip, into the block, and only b can jump to the label.
            if (any_decides) {
                for (size_t i = 0; i < n; ++i) {
                    c_if_cond(comp, pns->nodes[i], jump_if, label);
                }
            } else {
                size_t l_skip = comp_next_label(comp);
                for (size_t i = 0; i + 1 < n; ++i) {
                    c_if_cond(comp, pns->nodes[i], !jump_if, l_skip);
                }
                c_if_cond(comp, pns->nodes[n - 1], jump_if, label);
                zv_emit_bc_label_assign(E(comp), l_skip);
            }
            return;
        }
        if (kind == RULE_not_test_2) {
            // A negation costs no instruction: the operand is tested for the opposite value.
            c_if_cond(comp, pns->nodes[0], !jump_if, label);
            return;
        }
    }
    compile_node(comp, pn);
    zv_emit_bc_pop_jump_if(E(comp), jump_if, label);
}

// ---- scopes ------------------------------------------------------------------------------

// Scope pass of one parameter of a def or lambda.
void compile_scope_param(compiler_t *comp, pn_t pn, unsigned pn_name, unsigned pn_star, unsigned pn_dbl_star) {
    scope_t *scope = comp->scope_cur;
    // Nothing may follow the ** parameter.
    if (scope->scope_flags & ZV_SCOPE_FLAG_VARKEYWORDS) {
        compile_syntax_error(comp, pn, ZV_MSG("invalid syntax"));
        return;
    }
    qstr qst = ZV_QSTRnull;
    uint8_t flags = ID_FLAG_IS_PARAM;
    bool counts = false;
    if (pn_is_id(pn)) {
        qst = pn_id(pn);
        counts = true;
    } else if (pn_is_struct_kind(pn, pn_name)) {
        qst = pn_id(pn_struct(pn)->nodes[0]);
        counts = true;
    } else if (pn_is_struct_kind(pn, pn_star)) {
        if (comp->have_star) {
            compile_syntax_error(comp, pn, ZV_MSG("invalid syntax"));
            return;
        }
        // Set for a bare star too, which has no name of its own and just makes the rest
        // keyword-only.
        comp->have_star = true;
        pn_t pn_var = pn_struct(pn)->nodes[0];
        if (pn_var != ZV_PARSE_NODE_NULL) {
            scope->scope_flags |= ZV_SCOPE_FLAG_VARARGS;
            // The name after the star is either a plain id or, with an annotation, a node whose
            // first child is the id.
            qst = pn_is_id(pn_var) ? pn_id(pn_var) : pn_id(pn_struct(pn_var)->nodes[0]);
            flags |= ID_FLAG_IS_STAR_PARAM;
        }
    } else if (pn_is_struct_kind(pn, pn_dbl_star)) {
        scope->scope_flags |= ZV_SCOPE_FLAG_VARKEYWORDS;
        qst = pn_id(pn_struct(pn)->nodes[0]);
        flags |= ID_FLAG_IS_DBL_STAR_PARAM;
    } else {
        return;
    }
    if (counts) {
        // Neither *name nor **name counts here. "def f(a, b=1, *c, d)" ends with 2 positional
        // parameters and 1 keyword-only.
        if (comp->have_star) {
            scope->num_kwonly_args += 1;
        } else {
            scope->num_pos_args += 1;
        }
    }
    if (qst != ZV_QSTRnull) {
        bool added;
        id_info_t *id = scope_find_or_add_id(scope, qst, ID_INFO_KIND_LOCAL, &added);
        // The table holds nothing but earlier parameters at this point, so an entry that exists
        // means the name was used twice.
        if (!added) {
            compile_syntax_error(comp, pn, ZV_MSG("argument name reused"));
            return;
        }
        id->kind = ID_INFO_KIND_LOCAL;
        id->flags = flags;
    }
}

void compile_scope_params(compiler_t *comp, pn_t pn_params, bool is_lambda) {
    // No save is needed here, unlike in compile_funcdef_lambdef: the parameters are the first
    // thing looked at in a scope and no expression is compiled in between.
    comp->have_star = false;
    unsigned list_kind = is_lambda ? RULE_varargslist : RULE_typedargslist;
    pn_t *params;
    size_t n = pn_extract_list(&pn_params, list_kind, &params);
    for (size_t i = 0; i < n && !have_error(comp); ++i) {
        if (is_lambda) {
            compile_scope_param(comp, params[i], RULE_varargslist_name, RULE_varargslist_star, RULE_varargslist_dbl_star);
        } else {
            compile_scope_param(comp, params[i], RULE_typedargslist_name, RULE_typedargslist_star,
                                RULE_typedargslist_dbl_star);
        }
    }
}

// The loops of a comprehension's own code, from one comp_for down.
void compile_scope_comp_iter(compiler_t *comp, pns_t *pns_comp_for, pn_t pn_inner_expr, size_t for_depth) {
    // Compiles one for loop and all that is nested in it. For "[e for a in x if c for b in y]" the
    // outer loop stores a, a false c jumps back to its top, and then y is iterated by a recursive
    // call, in which the element e is compiled.
    zv_cstack_check();
    size_t l_top = comp_next_label(comp);
    size_t l_end = comp_next_label(comp);
    zv_emit_bc_label_assign(E(comp), l_top);
    zv_emit_bc_for_iter(E(comp), l_end);
    c_assign(comp, pns_comp_for->nodes[0], ASSIGN_STORE);
    pn_t pn_iter = pns_comp_for->nodes[2];

    for (;;) {
        if (pn_iter == ZV_PARSE_NODE_NULL) {
            // Innermost level: the element.
            scope_t *scope = comp->scope_cur;
            if (scope->kind == SCOPE_GEN_EXPR) {
                compile_node(comp, pn_inner_expr);
                zv_emit_bc_yield(E(comp), ZV_EMIT_YIELD_VALUE);
                zv_emit_bc_pop_top(E(comp));
            } else {
                if (scope->kind == SCOPE_DICT_COMP) {
                    compile_dict_item(comp, pn_struct(pn_inner_expr));
                } else {
                    compile_node(comp, pn_inner_expr);
                }
                // The distance from the top of the stack down to the collection being filled: four
                // iterator slots for each open loop and one for the element. It is 5 in the
                // outermost loop and 9 in a loop nested once.
                zv_emit_bc_store_comp(E(comp), scope->kind, 4 * for_depth + 5);
            }
            break;
        }
        if (pn_is_struct_kind(pn_iter, RULE_comp_if)) {
            pns_t *pns_if = pn_struct(pn_iter);
            // A condition that fails goes on to the next item of the loop it belongs to, which is
            // the one whose top label is known here.
            c_if_cond(comp, pns_if->nodes[0], false, l_top);
            pn_iter = pns_if->nodes[1];
            continue;
        }
        // A nested for.
        pns_t *pns_for = pn_struct(pn_iter);
        compile_node(comp, pns_for->nodes[1]);
        zv_emit_bc_get_iter(E(comp), true);
        compile_scope_comp_iter(comp, pns_for, pn_inner_expr, for_depth + 1);
        break;
    }
    zv_emit_bc_jump(E(comp), l_top);
    zv_emit_bc_label_assign(E(comp), l_end);
    zv_emit_bc_for_iter_end(E(comp));
}

// Runs one pass over one scope. The result matters to the last pass only: false asks for that pass
// to be repeated, true means finished, or given up because of an error.
bool compile_scope(compiler_t *comp, scope_t *scope, zv_pass_kind_t pass) {
    comp->pass = pass;
    comp->scope_cur = scope;
    // Labels and child numbers start again from 0, so that the same construct gets the same number
    // in each pass.
    comp->next_label = 0;
    comp->emit_common.pass = pass;
    comp->emit_common.ct_cur_child = 0;
    // The sizes are measured as high-water marks, so they are cleared once and only grow
    // afterwards.
    if (pass == ZV_PASS_SCOPE) {
        scope->stack_size = 0;
        scope->exc_stack_size = 0;
    } else if (pass == ZV_PASS_CODE_SIZE) {
        // The stack-size pass has just counted the nested scopes, so the table can be allocated
        // with its exact size. It is made once, here, and the repeated final passes fill the same
        // entries again.
        comp->emit_common.children =
            comp->scope_n_children ? m_new0(zv_raw_code_t *, comp->scope_n_children) : nullptr;
    }
    zv_emit_bc_start_pass(E(comp), pass, scope);

    pn_t pn = scope->pn;
    switch (scope->kind) {
        case SCOPE_MODULE:
            // An expression given for evaluation leaves its value on the stack as the result; any
            // other module body returns None.
            if (pn_is_struct_kind(pn, RULE_eval_input)) {
                compile_node(comp, pn_struct(pn)->nodes[0]);
            } else {
                compile_node(comp, pn);
                zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            }
            zv_emit_bc_return_value(E(comp));
            break;
        case SCOPE_CLASS: {
            pns_t *pns = pn_struct(pn);
            if (pass == ZV_PASS_SCOPE) {
                // Declared before the body is walked, so a method that mentions __class__ or calls
                // super() without arguments finds a variable to close over. If one does, the entry
                // turns into a cell.
                scope_find_or_add_id(scope, ZV_QSTR___class__, ID_INFO_KIND_LOCAL)->kind = ID_INFO_KIND_LOCAL;
            }
            // A class body begins by recording where it was defined: the module's __name__ becomes
            // __module__, and the class name becomes __qualname__.
            compile_load_id(comp, ZV_QSTR___name__);
            compile_store_id(comp, ZV_QSTR___module__);
            zv_emit_bc_load_const_str(E(comp), pn_id(pns->nodes[0]));
            compile_store_id(comp, ZV_QSTR___qualname__);
            compile_node(comp, pns->nodes[2]);
            // The body returns the cell itself, so that the class, which does not exist yet, can
            // be put into it once it has been created. If no method needs the cell, None is
            // returned instead.
            id_info_t *id = scope_find(scope, ZV_QSTR___class__);
            if (id && id->kind == ID_INFO_KIND_CELL) {
                zv_emit_bc_load_local(E(comp), ZV_QSTR___class__, id->local_num, ZV_EMIT_IDOP_LOCAL_FAST);
            } else {
                zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            }
            zv_emit_bc_return_value(E(comp));
            break;
        }
        case SCOPE_LAMBDA: {
            pns_t *pns = pn_struct(pn);
            if (pass == ZV_PASS_SCOPE) {
                compile_scope_params(comp, pns->nodes[0], true);
            }
            compile_node(comp, pns->nodes[1]);
            // A lambda that yields is a generator: the value of its expression is not a result, so
            // it is dropped and the generator ends with None.
            if (scope->scope_flags & ZV_SCOPE_FLAG_GENERATOR) {
                zv_emit_bc_pop_top(E(comp));
                zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            }
            zv_emit_bc_return_value(E(comp));
            break;
        }
        case SCOPE_FUNCTION: {
            pns_t *pns = pn_struct(pn);
            if (pass == ZV_PASS_SCOPE) {
                compile_scope_params(comp, pns->nodes[1], false);
            }
            compile_node(comp, pns->nodes[3]);
            // A function may run off its end and then returns None. The extra code is left out
            // when the last instruction already returns.
            if (!zv_emit_bc_last_emit_was_return_value(E(comp))) {
                zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
                zv_emit_bc_return_value(E(comp));
            }
            break;
        }
        default: {
            // Comprehensions: (element, comp_for).
            pns_t *pns = pn_struct(pn);
            pns_t *pns_comp_for = pn_struct(pns->nodes[1]);
            if (pass == ZV_PASS_SCOPE) {
                // The iterable of the outermost for arrives as the single parameter, which
                // compile_comprehension passes in its call.
                id_info_t *id = scope_find_or_add_id(scope, ZV_QSTR_, ID_INFO_KIND_LOCAL);
                id->kind = ID_INFO_KIND_LOCAL;
                id->flags = ID_FLAG_IS_PARAM;
                scope->num_pos_args = 1;
            }
            if (scope->kind == SCOPE_GEN_EXPR) {
                // The argument is already an iterator: the 4-slot form with a
                // null first word.
                zv_emit_bc_load_null(E(comp));
                compile_load_id(comp, ZV_QSTR_);
                zv_emit_bc_load_null(E(comp));
                zv_emit_bc_load_null(E(comp));
            } else {
                zv_emit_bc_build(E(comp), 0,
                                 scope->kind == SCOPE_LIST_COMP   ? ZV_EMIT_BUILD_LIST
                                 : scope->kind == SCOPE_DICT_COMP ? ZV_EMIT_BUILD_MAP
                                                                  : ZV_EMIT_BUILD_SET);
                compile_load_id(comp, ZV_QSTR_);
                zv_emit_bc_get_iter(E(comp), true);
            }
            compile_scope_comp_iter(comp, pns_comp_for, pns->nodes[0], 0);
            if (scope->kind == SCOPE_GEN_EXPR) {
                zv_emit_bc_load_const_tok(E(comp), ZV_EMIT_CONST_NONE);
            }
            // When the loops have ended, their iterators are gone and the collection is on top of
            // the stack; a generator expression has just pushed None in its place.
            zv_emit_bc_return_value(E(comp));
            break;
        }
    }
    if (have_error(comp)) {
        // The pass was abandoned part way: nothing of it is kept.
        return true;
    }
    // Fails if a statement opened an exception block without closing it. After an error the level
    // may be left raised, so the check comes after the early return.
    zv_assert(comp->cur_except_level == 0);
    if (pass == ZV_PASS_STACK_SIZE) {
        comp->scope_n_children = comp->emit_common.ct_cur_child;
    }
    return zv_emit_bc_end_pass(E(comp));
}

// Local numbering, after every scope has been analysed.
void scope_compute_things(compiler_t *comp, scope_t *scope) {
    // *name comes after the keyword-only parameters.
    if (scope->scope_flags & ZV_SCOPE_FLAG_VARARGS) {
        // Swaps *name with the last plain parameter behind it. For "def f(a, *b, c, d)" the
        // entries a, *b, c, d become a, d, c, *b, so *b takes the slot after the keyword-only
        // ones. Searching from the end stops at the star, so parameters before it are not touched.
        id_info_t *last_kwonly = nullptr;
        for (size_t i = scope->id_info_len; i-- > 0;) {
            id_info_t *id = &scope->id_info[i];
            if (id->flags == ID_FLAG_IS_PARAM && !last_kwonly) {
                last_kwonly = id;
            }
            if (id->flags & ID_FLAG_IS_STAR_PARAM) {
                if (last_kwonly) {
                    id_info_t tmp = *id;
                    *id = *last_kwonly;
                    *last_kwonly = tmp;
                }
                break;
            }
        }
    }

    bool function_like = scope_kind_is_function_like(scope->kind);
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t *id = &scope->id_info[i];
        // Unused, this entry needs no slot. If a method made it a cell, the loop after this one
        // gives it a number.
        if (scope->kind == SCOPE_CLASS && id->qst == ZV_QSTR___class__) {
            continue;
        }
        // The search of the enclosing scopes is over and found nothing, so the name is a global
        // for good.
        if (function_like && id->kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
            id->kind = ID_INFO_KIND_GLOBAL_EXPLICIT;
        }
        // Parameters were entered first and so get the lowest numbers, where the arguments are
        // placed by a call. That holds also for a parameter that became a cell. In "def f(a, b): c
        // = 1" the slots are a 0, b 1, c 2.
        if (id->kind == ID_INFO_KIND_LOCAL || (id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        id_info_t *id = &scope->id_info[i];
        // Cells that are not parameters come after the ordinary locals.
        if (id->kind == ID_INFO_KIND_CELL && !(id->flags & ID_FLAG_IS_PARAM)) {
            id->local_num = scope->num_locals++;
        }
    }

    // Free variables arrive as the first positional arguments.
    if (scope->parent) {
        size_t num_free = 0;
        // The same order of loops as in close_over_variables_etc, so the number given here is the
        // position at which that cell is passed.
        scope_t *parent = scope->parent;
        for (size_t i = 0; i < parent->id_info_len; ++i) {
            const id_info_t *pid = &parent->id_info[i];
            if (pid->kind != ID_INFO_KIND_CELL && pid->kind != ID_INFO_KIND_FREE) {
                continue;
            }
            for (size_t j = 0; j < scope->id_info_len; ++j) {
                id_info_t *id = &scope->id_info[j];
                if (id->kind == ID_INFO_KIND_FREE && id->qst == pid->qst) {
                    id->local_num = (uint16_t)num_free++;
                }
            }
        }
        // Makes room for the cells in front: with 2 free variables the first parameter moves from
        // slot 0 to 2, and the function takes 2 more positional arguments than the source shows.
        if (num_free > 0) {
            for (size_t i = 0; i < scope->id_info_len; ++i) {
                id_info_t *id = &scope->id_info[i];
                if (id->kind != ID_INFO_KIND_FREE) {
                    id->local_num = (uint16_t)(id->local_num + num_free);
                }
            }
            scope->num_pos_args = (uint16_t)(scope->num_pos_args + num_free);
            scope->num_locals = (uint16_t)(scope->num_locals + num_free);
        }
    }

    // The cell list stores slot numbers in one byte each.
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].kind == ID_INFO_KIND_CELL && scope->id_info[i].local_num > 255) {
            compile_syntax_error(comp, scope->pn, ZV_MSG("too many local variables"));
            return;
        }
    }
}

// The node must stay the first member: the callback is registered with the node's address and
// casts it back to this struct.
struct compile_cleanup_t {
    nlr_jump_callback_node_t node;
    zv_parse_tree_t *tree;
};

void compile_cleanup_on_jump(void *ctx) {
    compile_cleanup_t *c = (compile_cleanup_t *)ctx;
    zv_parse_tree_clear(c->tree);
}

} // namespace

// Analyses the scopes, numbers their variables and then generates code scope by scope. The tree is
// used up: it is cleared on return as well as when an exception leaves this function. The tables
// of strings and constants are written only when a context is given and there was no error.
zv_raw_code_t *zv_compile_to_raw_code(zv_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
                                      zv_module_context_t *context) {
    // The tree is cleared however this ends.
    compile_cleanup_t cleanup;
    cleanup.tree = parse_tree;
    // Registered before the first call that can raise, such as an allocation or the stack check in
    // a tree walk.
    nlr_push_jump_callback(&cleanup.node, compile_cleanup_on_jump);

    compiler_t comp_state;
    // Zeroing also leaves the current scope null, which gives the module scope no parent and ends
    // the upward searches there.
    memset(&comp_state, 0, sizeof(comp_state));
    compiler_t *comp = &comp_state;
    comp->is_repl = is_repl;
    // The zeros from the memset would be a valid label, so these need their own marker.
    comp->break_label = NO_LOOP_LABEL;
    comp->continue_label = NO_LOOP_LABEL;
    comp->compile_error = ZV_WORD_NULL;
    zv_emit_common_init(&comp->emit_common, source_file);

    scope_t *module_scope = scope_new_and_link(comp, SCOPE_MODULE, parse_tree->root, ZV_EMIT_OPT_NONE);
    comp->emit = emit_bc_new(&comp->emit_common);

    // Scope analysis: outer scopes first; nested ones are appended as found.
    size_t max_num_labels = 0;
    for (scope_t *s = comp->scope_head; s && !have_error(comp); s = s->next) {
        compile_scope(comp, s, ZV_PASS_SCOPE);
        // A name still undecided after the whole scope has been read is not bound in it. The
        // enclosing scopes stand earlier in the list and are complete, so the search also finds
        // variables assigned after the nested definition in the source.
        for (size_t i = 0; i < s->id_info_len; ++i) {
            if (s->id_info[i].kind == ID_INFO_KIND_GLOBAL_IMPLICIT) {
                scope_check_to_close_over(s, &s->id_info[i]);
            }
        }
        // One emitter serves all scopes, so its label table has to fit the scope with the most
        // labels.
        if (comp->next_label > max_num_labels) {
            max_num_labels = comp->next_label;
        }
    }
    // Has to wait for the loop above to end: a scope analysed late can still turn a plain local of
    // an outer one into a cell, which changes the order of its slots.
    for (scope_t *s = comp->scope_head; s && !have_error(comp); s = s->next) {
        comp->scope_cur = s;
        scope_compute_things(comp, s);
    }
    emit_bc_set_max_num_labels(comp->emit, max_num_labels);

    for (scope_t *s = comp->scope_head; s && !have_error(comp); s = s->next) {
        // The first pass counts stack use and nested scopes, and the next one needs that count for
        // its table of children.
        compile_scope(comp, s, ZV_PASS_STACK_SIZE);
        if (!have_error(comp)) {
            compile_scope(comp, s, ZV_PASS_CODE_SIZE);
        }
        // Repeated until the emitter is satisfied with the result. After an error compile_scope
        // returns true, and the loop also tests for one, so it cannot go on with a scope that was
        // given up.
        while (!have_error(comp) && !compile_scope(comp, s, ZV_PASS_EMIT)) {
        }
    }

    zv_obj_t error = comp->compile_error;
    if (error != ZV_WORD_NULL) {
        // The loops leave scope_cur at the scope in which the error occurred, since they stop
        // right after it; the traceback names that scope.
        scope_t *failing = comp->scope_cur ? comp->scope_cur : module_scope;
        size_t line = comp->compile_error_line;
        if (line == 0) {
            line = pn_is_struct(failing->pn) ? pn_struct(failing->pn)->source_line : 1;
        }
        zv_obj_exception_add_traceback(error, source_file, line, failing->simple_name);
    } else if (context) {
        // The module's tables: strings by index, then the constants.
        zv_map_t *map = &comp->emit_common.qstr_map;
        size_t n_qstr = map->used;
        size_t n_obj;
        zv_obj_t *objs;
        zv_obj_list_get(comp->emit_common.const_obj_list, &n_obj, &objs);
        // Both tables share one block. The 16-bit string entries come first and are padded so that
        // the objects behind them are aligned: with 3 strings and 8-byte objects, 6 bytes become
        // 8. The extra byte keeps the request from being empty when there is nothing to store.
        size_t qstr_bytes = ZV_ALIGN_UP(n_qstr * sizeof(uint16_t), sizeof(zv_obj_t));
        uint8_t *block = (uint8_t *)m_malloc(qstr_bytes + n_obj * sizeof(zv_obj_t) + 1);
        uint16_t *qstr_table = (uint16_t *)block;
        zv_obj_t *obj_table = (zv_obj_t *)(block + qstr_bytes);
        // The map keeps its entries in hash order with gaps, so the whole allocation is searched.
        // The key is the string's number and the value is the index that the bytecode uses for it.
        for (size_t i = 0; i < map->alloc; ++i) {
            if (zv_map_slot_is_filled(map, i)) {
                qstr_table[ZV_OBJ_SMALL_INT_VALUE(map->table[i].value)] =
                    (uint16_t)ZV_OBJ_SMALL_INT_VALUE(map->table[i].key);
            }
        }
        memcpy(obj_table, objs, n_obj * sizeof(zv_obj_t));
        context->constants.qstr_table = qstr_table;
        context->constants.obj_table = obj_table;
        context->constants.n_qstr = n_qstr;
        context->constants.n_obj = n_obj;
    }

    // Taken out before the scopes are freed, because the pointer is stored in one of them.
    zv_raw_code_t *rc = module_scope->raw_code;
    emit_bc_free(comp->emit);
    zv_map_deinit(&comp->emit_common.qstr_map);
    for (scope_t *s = comp->scope_head; s;) {
        scope_t *next = s->next;
        // The next pointer was read beforehand, as the scope is gone after this.
        scope_free(s);
        s = next;
    }
    nlr_pop_jump_callback(true); // clears the tree

    // Raising does not return, so it comes last, when the emitter, the map, the scopes and the
    // tree have been released.
    if (error != ZV_WORD_NULL) {
        nlr_raise(error);
    }
    return rc;
}

// Compiles a module and wraps it in a function that runs it when called. The new context stands
// for the module: it refers to the globals current at the time of compilation and receives the
// tables of strings and constants that the code indexes.
zv_obj_t zv_compile(zv_parse_tree_t *parse_tree, qstr source_file, bool is_repl) {
    zv_module_context_t *context = m_new0(zv_module_context_t, 1);
    context->module.base.type = &zv_type_module;
    context->module.globals = zv_globals_get();
    zv_raw_code_t *rc = zv_compile_to_raw_code(parse_tree, source_file, is_repl, context);
    return zv_make_function_from_proto_fun(rc, context, nullptr);
}
