// Callable objects: bytecode functions and their activation records, native
// function types, closures, cells, bound methods and checked functions.
//
// Activation record layout (zv_code_state_t, allocated on the Python stack):
// the header, then n_state object words `state`, then the exception stack.
// The value stack grows upward from state[0]; local i lives in
// state[n_state - 1 - i]. sp points at the top entry (state - 1 when empty).
// While the interpreter runs, ip holds the start of the instruction being
// executed, so tracebacks and handlers always see the raising instruction.
#pragma once

#include "py/obj.h"
#include "py/emitglue.h"
#include "py/objmodule.h"
#include "py/runtime.h"



// One entry of the per-activation exception stack. Bit 1 of val_sp marks a
// finally or with block (bit 0 is always clear).
struct zv_exc_stack_t {
    const byte *handler;
    zv_obj_t *val_sp;
    zv_obj_t prev_exc;
};

#define ZV_TAGPTR_PTR(x) ((void *)((uintptr_t)(x) & ~((uintptr_t)3)))
#define ZV_TAGPTR_TAG1(x) ((uintptr_t)(x) & 2)
#define ZV_TAGPTR_MAKE(ptr, tag) ((zv_obj_t *)((uintptr_t)(ptr) | (tag)))

struct zv_obj_fun_bc_t {
    zv_obj_base_t base;
    const zv_module_context_t *context;
    struct zv_raw_code_t *const *child_table;
    const byte *bytecode;
    // positional defaults, then (if there are keyword-only defaults) the dict
    zv_obj_t extra_args[];
};

struct zv_code_state_t {
    zv_obj_fun_bc_t *fun_bc;
    const byte *ip;
    zv_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    zv_obj_dict_t *old_globals;
    zv_obj_t state[];
    // the exception stack follows state[n_state] (see zv_code_state_exc_stack)
};

extern const zv_obj_type_t zv_type_fun_bc;
extern const zv_obj_type_t zv_type_fun_builtin_0;
extern const zv_obj_type_t zv_type_fun_builtin_1;
extern const zv_obj_type_t zv_type_fun_builtin_2;
extern const zv_obj_type_t zv_type_fun_builtin_3;
extern const zv_obj_type_t zv_type_fun_builtin_var;
extern const zv_obj_type_t zv_type_closure;
extern const zv_obj_type_t zv_type_cell;
extern const zv_obj_type_t zv_type_bound_meth;
extern const zv_obj_type_t zv_type_checked_fun;

zv_obj_t zv_obj_new_fun_bc(const zv_obj_t *def_args, const byte *code, const zv_module_context_t *context,
                           struct zv_raw_code_t *const *child_table);
qstr zv_obj_fun_bc_get_name(const zv_obj_fun_bc_t *fun);
// Same code and defaults as fun, but running with another context (used by
// eval/exec of a code object with explicit globals).
zv_obj_t zv_obj_fun_bc_copy_with_context(zv_obj_t fun, const zv_module_context_t *context);

// Binds the arguments into a freshly allocated record whose fun_bc and n_state
// are set. Raises the argument-binding TypeErrors.
void zv_setup_code_state(zv_code_state_t *code_state, size_t n_args, size_t n_kw, const zv_obj_t *args);
// The call slot of bytecode functions (the interpreter calls it directly).
zv_obj_t zv_obj_fun_bc_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args);
zv_vm_return_kind_t zv_execute_bytecode(zv_code_state_t *code_state, zv_obj_t inject_exc);
// For an activation whose code has no exception handlers (E = 0) and that
// has no exception to throw in, with old_globals set and the function's
// globals current: runs it without a protected region (cheaper than
// zv_execute_bytecode). An exception passes straight through; on its way it
// adds the activation's traceback entry and restores old_globals, and for a
// generator (gen) finishes it, makes it idle and replaces StopIteration with
// RuntimeError. Otherwise returns like zv_execute_bytecode (an unknown opcode
// returns with the exception in state[0]).
zv_vm_return_kind_t zv_execute_bytecode_unprotected(zv_code_state_t *code_state, struct zv_obj_gen_instance_t *gen);

// The exception stack starts at the first suitably aligned address after the
// state words (on the host, pointers are wider than object words).
static inline size_t zv_code_state_exc_offset(size_t n_state) {
    return ZV_ALIGN_UP(offsetof(zv_code_state_t, state) + n_state * sizeof(zv_obj_t), alignof(zv_exc_stack_t));
}
static inline size_t zv_code_state_size(size_t n_state, size_t n_exc_stack) {
    return zv_code_state_exc_offset(n_state) + n_exc_stack * sizeof(zv_exc_stack_t);
}
static inline zv_exc_stack_t *zv_code_state_exc_stack(zv_code_state_t *cs) {
    return (zv_exc_stack_t *)((byte *)cs + zv_code_state_exc_offset(cs->n_state));
}

// Source line of the instruction at ip in the code unit of fun.
size_t zv_bc_get_line_of(const zv_obj_fun_bc_t *fun, const byte *ip);

struct zv_obj_cell_t {
    zv_obj_base_t base;
    zv_obj_t obj;
};

zv_obj_t zv_obj_new_cell(zv_obj_t obj);
static inline zv_obj_t zv_obj_cell_get(zv_obj_t self) { return ((zv_obj_cell_t *)ZV_OBJ_TO_PTR(self))->obj; }
static inline void zv_obj_cell_set(zv_obj_t self, zv_obj_t obj) { ((zv_obj_cell_t *)ZV_OBJ_TO_PTR(self))->obj = obj; }

struct zv_obj_closure_t {
    zv_obj_base_t base;
    zv_obj_t fun;
    size_t n_closed;
    zv_obj_t closed[];
};

zv_obj_t zv_obj_new_closure(zv_obj_t fun, size_t n_closed, const zv_obj_t *closed);

struct zv_obj_bound_meth_t {
    zv_obj_base_t base;
    zv_obj_t meth;
    zv_obj_t self;
};

zv_obj_t zv_obj_new_bound_meth(zv_obj_t meth, zv_obj_t self);

struct zv_obj_checked_fun_t {
    zv_obj_base_t base;
    const zv_obj_type_t *type;
    zv_obj_t fun;
};

zv_obj_t zv_obj_new_checked_fun(const zv_obj_type_t *type, zv_obj_t fun);
