// Scope records and identifier classification of the compiler.
#include "py/scope.h"

#include "py/misc.h"

namespace {

// Creates and frees scopes, records the identifiers seen in each, and decides which variables of
// enclosing functions an inner scope captures. Lookups scan a scope's identifier array, and
// additions append to it, growing it when full. Closure resolution walks the parent links outwards
// and rewrites identifier kinds along the way, so those links must be set before it runs. This
// table is indexed by scope_kind_t and must keep that order; the null entries leave the name for
// the creator of the scope to fill in.
constexpr qstr scope_simple_name_table[] = {
    ZV_QSTR__lt_module_gt_,  // SCOPE_MODULE
    ZV_QSTRnull,             // SCOPE_CLASS: the class name
    ZV_QSTR__lt_lambda_gt_,  // SCOPE_LAMBDA
    ZV_QSTR__lt_listcomp_gt_,
    ZV_QSTR__lt_dictcomp_gt_,
    ZV_QSTR__lt_setcomp_gt_,
    ZV_QSTR__lt_genexpr_gt_,
    ZV_QSTRnull, // SCOPE_FUNCTION: the function name
};

constexpr uint16_t ID_INFO_INITIAL_ALLOC = 4;
// Capacity therefore runs 4, 10, 16 and so on.
constexpr uint16_t ID_INFO_GROW_BY = 6;

} // namespace

// The zeroed allocation leaves parent, next, the counts and the flags empty; linking the scope to
// its parent is up to the caller.
scope_t *scope_new(scope_kind_t kind, zv_parse_node_t pn, uint16_t emit_options) {
    scope_t *scope = m_new0(scope_t, 1);
    scope->kind = kind;
    scope->pn = pn;
    scope->raw_code = zv_emit_glue_new_raw_code();
    scope->simple_name = scope_simple_name_table[kind];
    scope->emit_options = emit_options;
    scope->id_info_alloc = ID_INFO_INITIAL_ALLOC;
    scope->id_info = m_new0(id_info_t, ID_INFO_INITIAL_ALLOC);
    return scope;
}

// The array goes first, since its pointer and its allocated size are read from the scope. The raw
// code is not released here.
void scope_free(scope_t *scope) {
    m_del(id_info_t, scope->id_info, scope->id_info_alloc);
    m_del(scope_t, scope, 1);
}

id_info_t *scope_find(scope_t *scope, qstr qst) {
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        if (scope->id_info[i].qst == qst) {
            return &scope->id_info[i];
        }
    }
    return nullptr;
}

id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind, bool *added) {
    id_info_t *id = scope_find(scope, qst);
    if (added) {
        *added = id == nullptr;
    }
    if (id) {
        return id;
    }
    if (scope->id_info_len >= scope->id_info_alloc) {
        scope->id_info = m_renew(id_info_t, scope->id_info, scope->id_info_alloc,
                                 scope->id_info_alloc + ID_INFO_GROW_BY);
        scope->id_info_alloc += ID_INFO_GROW_BY;
    }
    // Memory gained by growing is not known to be zero, so every field of the new entry is set.
    id = &scope->id_info[scope->id_info_len++];
    id->kind = kind;
    id->flags = 0;
    id->local_num = 0;
    id->qst = qst;
    return id;
}

id_info_t *scope_find_global(scope_t *scope, qstr qst) {
    while (scope->parent) {
        scope = scope->parent;
    }
    return scope_find(scope, qst);
}

// A scope without a parent has nothing to capture from. The search stops before the outermost
// scope, so module variables are never closed over. Example: f binds x, g is nested in f, and h in
// g reads x. The entry in h becomes FREE, g gains a FREE entry, and the LOCAL in f becomes CELL,
// which ends the walk.
void scope_check_to_close_over(scope_t *scope, id_info_t *id) {
    if (!scope->parent) {
        return;
    }
    for (scope_t *s = scope->parent; s->parent; s = s->parent) {
        id_info_t *id2 = scope_find(s, id->qst);
        if (!id2) {
            continue;
        }
        if (id2->kind == ID_INFO_KIND_LOCAL || id2->kind == ID_INFO_KIND_CELL || id2->kind == ID_INFO_KIND_FREE) {
            id->kind = ID_INFO_KIND_FREE;
            // Thread the variable through every scope between, up to the one
            // that binds it.
            for (scope_t *t = scope->parent; t->parent; t = t->parent) {
                bool added;
                id_info_t *id3 = scope_find_or_add_id(t, id->qst, ID_INFO_KIND_FREE, &added);
                if (added) {
                    continue;
                }
                if (id3->kind == ID_INFO_KIND_LOCAL) {
                    id3->kind = ID_INFO_KIND_CELL;
                }
                break;
            }
        }
        // A global kind in an enclosing scope ends the search too.
        return;
    }
}
