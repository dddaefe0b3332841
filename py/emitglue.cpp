// Raw code records and their conversion into function objects.
#include "py/emitglue.h"

#include "py/bc.h"

#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objtuple.h"
#include "py/runtime.h"

zv_raw_code_t *zv_emit_glue_new_raw_code(void) {
    zv_raw_code_t *rc = m_new0(zv_raw_code_t, 1);
    rc->kind = ZV_CODE_RESERVED;
    return rc;
}

void zv_emit_glue_assign_bytecode(zv_raw_code_t *rc, const uint8_t *code, zv_raw_code_t **children,
                                  uint16_t scope_flags, size_t code_len, size_t n_children) {
    rc->kind = ZV_CODE_BYTECODE;
    rc->is_generator = (scope_flags & ZV_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & ZV_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = code;
    rc->children = children;
    rc->fun_data_len = code_len;
    rc->n_children = n_children;
}

zv_obj_t zv_make_function_from_proto_fun(const zv_raw_code_t *rc, const zv_module_context_t *context,
                                         const zv_obj_t *def_args) {
    zv_assert(rc->kind == ZV_CODE_BYTECODE);
    if (def_args) {
        zv_assert(def_args[0] == ZV_WORD_NULL || zv_obj_is_type(def_args[0], &zv_type_tuple));
        zv_assert(def_args[1] == ZV_WORD_NULL || zv_obj_is_type(def_args[1], &zv_type_dict));
    }
    // Argument binding reads the defaults by the code's signature: the
    // values given must be exactly what it describes. The compiler always
    // makes them so; a compiled file need not (the loader cannot know a
    // default tuple's length).
    zv_bc_signature_t sig;
    zv_bc_decode_signature(rc->fun_data, &sig);
    const size_t n_def_pos = def_args != nullptr && def_args[0] != ZV_WORD_NULL
                                 ? ((const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(def_args[0]))->len
                                 : 0;
    const bool has_def_kw = def_args != nullptr && def_args[1] != ZV_WORD_NULL;
    if (n_def_pos != sig.n_def_pos_args || has_def_kw != ((sig.scope_flags & ZV_SCOPE_FLAG_DEFKWARGS) != 0)) {
        zv_raise_ValueError(ZV_MSG("incompatible .zvy file"));
    }
    zv_obj_t fun = zv_obj_new_fun_bc(def_args, rc->fun_data, context, rc->children);
    if (rc->is_async) {
        ((zv_obj_base_t *)ZV_OBJ_TO_PTR(fun))->type = &zv_type_coro_wrap;
    } else if (rc->is_generator) {
        ((zv_obj_base_t *)ZV_OBJ_TO_PTR(fun))->type = &zv_type_gen_wrap;
    }
    return fun;
}

zv_obj_t zv_make_closure_from_proto_fun(const zv_raw_code_t *rc, const zv_module_context_t *context,
                                        size_t n_closed_over, const zv_obj_t *args) {
    zv_obj_t fun;
    if (n_closed_over & 0x100) {
        // Two default words come before the cells.
        fun = zv_make_function_from_proto_fun(rc, context, args);
        args += 2;
    } else {
        fun = zv_make_function_from_proto_fun(rc, context, nullptr);
    }
    return zv_obj_new_closure(fun, n_closed_over & 0xFF, args);
}
