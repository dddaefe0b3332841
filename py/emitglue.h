// Raw code: a compiled code unit before it becomes a function object, plus the
// module context that the functions of one module share.
//
// A raw code is created together with its scope (kind RESERVED) and filled when
// the last emitting pass of that scope completes (kind BYTECODE). Its code bytes
// and child table are never freed while a function may use them; functions made
// from one raw code share its data. Loaded .zvy files build the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

enum zv_raw_code_kind_t : uint8_t {
    ZV_CODE_UNUSED = 0,
    ZV_CODE_RESERVED = 1,  // created, not yet filled
    ZV_CODE_BYTECODE = 2,
    ZV_CODE_NATIVE_PY = 3, // numbered only; never produced
    ZV_CODE_NATIVE_VIPER = 4,
    ZV_CODE_NATIVE_ASM = 5,
};

struct zv_raw_code_t {
    uint8_t proto_fun_indicator[2]; // always zero
    uint8_t kind;                   // zv_raw_code_kind_t
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const uint8_t *fun_data;        // the code unit (prelude first)
    zv_raw_code_t **children;       // child raw codes, by child index
    size_t fun_data_len;            // bytes of fun_data (0 when unknown)
    size_t n_children;              // entries of children
};

// The constants part of a module context: the module's string table (16-bit
// qstr numbers by string index, entry 0 = source file name) and its constant
// objects. Both live in one heap block.
struct zv_module_constants_t {
    const uint16_t *qstr_table;
    zv_obj_t *obj_table;
    size_t n_qstr;  // entries of qstr_table (for writing compiled files)
    size_t n_obj;   // entries of obj_table
};

// What every bytecode function of a module refers to: the module (its globals
// are the functions' globals) and the module's tables.
struct zv_module_context_t {
    zv_obj_module_t module;
    zv_module_constants_t constants;
};

// A zeroed raw code of kind ZV_CODE_RESERVED.
zv_raw_code_t *zv_emit_glue_new_raw_code(void);

// Makes rc a bytecode raw code. Only the generator (bit 0) and async (bit 4)
// scope flags are kept in the record; the rest live in the code's signature.
void zv_emit_glue_assign_bytecode(zv_raw_code_t *rc, const uint8_t *code, zv_raw_code_t **children,
                                  uint16_t scope_flags, size_t code_len = 0, size_t n_children = 0);

// A function for rc. def_args is null, or points to two words: the positional
// defaults (tuple or null) and the keyword defaults (dict or null).
zv_obj_t zv_make_function_from_proto_fun(const zv_raw_code_t *rc, const zv_module_context_t *context,
                                         const zv_obj_t *def_args);

// A closure: args holds the two default words first when bit 8 of n_closed_over
// is set, then (n_closed_over & 0xFF) cells.
zv_obj_t zv_make_closure_from_proto_fun(const zv_raw_code_t *rc, const zv_module_context_t *context,
                                        size_t n_closed_over, const zv_obj_t *args);
