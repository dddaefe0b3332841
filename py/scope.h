// Scopes and identifiers of the compiler.
//
// One scope per code unit (module, class body, function, lambda, comprehension),
// allocated on the heap for the length of one compilation and kept in a list in
// which outer scopes always come before the scopes nested in them. Each scope
// holds its identifiers in an array whose order fixes the local numbering; the
// array may move when it grows, so pointers into it are only valid until the
// next addition to the same scope.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/parse.h"
#include "py/qstr.h"

enum scope_kind_t : uint8_t {
    SCOPE_MODULE = 0,
    SCOPE_CLASS = 1,
    SCOPE_LAMBDA = 2, // kinds from here on are function-like
    SCOPE_LIST_COMP = 3,
    SCOPE_DICT_COMP = 4,
    SCOPE_SET_COMP = 5,
    SCOPE_GEN_EXPR = 6,
    SCOPE_FUNCTION = 7,
};

inline constexpr bool scope_kind_is_function_like(uint8_t kind) {
    return kind >= SCOPE_LAMBDA;
}

enum id_info_kind_t : uint8_t {
    ID_INFO_KIND_UNDECIDED = 0,
    ID_INFO_KIND_GLOBAL_IMPLICIT = 1,          // read here, never bound here
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED = 2, // bound at module or class level
    ID_INFO_KIND_GLOBAL_EXPLICIT = 3,          // declared global (or implicit global in a function)
    ID_INFO_KIND_LOCAL = 4,
    ID_INFO_KIND_CELL = 5, // a local that inner scopes close over
    ID_INFO_KIND_FREE = 6, // a variable of an enclosing function, through a cell
};

enum : uint8_t {
    ID_FLAG_IS_PARAM = 0x01,
    ID_FLAG_IS_STAR_PARAM = 0x02,
    ID_FLAG_IS_DBL_STAR_PARAM = 0x04,
};

struct id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
};

// Scope flags: ZV_SCOPE_FLAG_* of py/bc.h (the five bits that reach the
// bytecode signature).

// Code generators a decorator can select. Only bytecode exists.
enum : uint16_t {
    ZV_EMIT_OPT_NONE = 0,
    ZV_EMIT_OPT_BYTECODE = 1,
};

struct scope_t {
    scope_kind_t kind;
    scope_t *parent;
    scope_t *next;
    zv_parse_node_t pn;
    zv_raw_code_t *raw_code;
    qstr simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
};

scope_t *scope_new(scope_kind_t kind, zv_parse_node_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);

// Finds qst, or adds it with the given kind (added ones are returned with
// *added set when added is not null).
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind, bool *added = nullptr);
id_info_t *scope_find(scope_t *scope, qstr qst);
// The module scope's entry for qst, or null.
id_info_t *scope_find_global(scope_t *scope, qstr qst);
// Resolves an implicit global of scope against the enclosing function scopes,
// making it free (and the binding scope's entry a cell) when one binds it.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);
