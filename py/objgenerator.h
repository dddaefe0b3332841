// Generators and coroutines: a generator function's call binds the arguments
// into an activation record kept in a heap instance; each resumption runs the
// interpreter on that record.
//
// Invariants: pend_exc is None while idle, null while running, any other
// object when an exception is scheduled; a finished generator has a null ip.
// The value stack is empty exactly until the first resumption.
#pragma once

#include "py/objfun.h"

struct zv_obj_gen_instance_t {
    zv_obj_base_t base;
    zv_obj_t pend_exc;
    zv_code_state_t code_state;  // state words and exception stack follow
};

extern const zv_obj_type_t zv_type_gen_wrap;
extern const zv_obj_type_t zv_type_coro_wrap;
extern const zv_obj_type_t zv_type_gen_instance;
extern const zv_obj_type_t zv_type_coro_instance;

zv_vm_return_kind_t zv_obj_gen_resume(zv_obj_t self_in, zv_obj_t send_value, zv_obj_t throw_value,
                                      zv_obj_t *ret_val);
// The next item (iteration: None sent), or the stop word with
// stop_iteration_arg set to the return value; raises what escapes.
zv_obj_t zv_obj_gen_next(zv_obj_t self_in);
