// Generators and coroutines (see py/objgenerator.h).
#include "py/objgenerator.h"

#include "py/bc.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// ---- Generator functions ------------------------------------------------------

static zv_obj_t gen_wrap_call_common(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args,
                                     const zv_obj_type_t *instance_type) {
    // Calling a generator function runs none of its body. It builds an instance that carries its
    // own activation record, and the first resume starts the code. The size comes from the
    // bytecode: the n_state object words plus the exception stack entries that follow them, in one
    // allocation with the instance header.
    zv_obj_fun_bc_t *fun = (zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    size_t n_state, n_exc_stack;
    zv_bc_decode_state_size(fun->bytecode, &n_state, &n_exc_stack);
    zv_obj_gen_instance_t *o = (zv_obj_gen_instance_t *)zv_obj_malloc_helper(
        offsetof(zv_obj_gen_instance_t, code_state) + zv_code_state_size(n_state, n_exc_stack),
        instance_type);
    // None means idle. The same field is null while the body runs and holds an exception object
    // when one is waiting for the next resume.
    o->pend_exc = ZV_CONST_NONE;
    // fun_bc and n_state must be set before zv_setup_code_state, which relies on both. Binding
    // happens here, so a wrong argument count raises TypeError at the call and not at the first
    // next().
    o->code_state.fun_bc = fun;
    o->code_state.n_state = (uint16_t)n_state;
    zv_setup_code_state(&o->code_state, n_args, n_kw, args);
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t gen_wrap_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    return gen_wrap_call_common(self_in, n_args, n_kw, args, &zv_type_gen_instance);
}

// Differs from gen_wrap_call only in the instance type, which decides the printed name and whether
// __await__ exists.
static zv_obj_t coro_wrap_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    return gen_wrap_call_common(self_in, n_args, n_kw, args, &zv_type_coro_instance);
}

static void gen_wrap_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_fun_bc_t *self = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    zv_printf(print, "<function %q at %p>", zv_obj_fun_bc_get_name(self), (void *)self);
}

static void gen_wrap_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    // Only a load arrives with dest[0] null; other requests return with dest untouched. A load of
    // an unknown name leaves dest[0] null.
    if (dest[0] != ZV_WORD_NULL) {
        return;
    }
    const zv_obj_fun_bc_t *self = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    if (attr == ZV_QSTR___name__) {
        dest[0] = ZV_OBJ_NEW_QSTR(zv_obj_fun_bc_get_name(self));
    } else if (attr == ZV_QSTR___globals__) {
        dest[0] = ZV_OBJ_FROM_PTR(self->context->module.globals);
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_gen_wrap, ZV_QSTR_generator, ZV_TYPE_FLAG_METHOD_LIKE, call, gen_wrap_call, print,
                         gen_wrap_print, attr, gen_wrap_attr);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_coro_wrap, ZV_QSTR_coroutine, ZV_TYPE_FLAG_METHOD_LIKE, call, coro_wrap_call,
                         print, gen_wrap_print, attr, gen_wrap_attr);

// ---- Resuming -----------------------------------------------------------------

zv_vm_return_kind_t zv_obj_gen_resume(zv_obj_t self_in, zv_obj_t send_value, zv_obj_t throw_value,
                                      zv_obj_t *ret_val) {
    // Checked before any field changes, so a raise here leaves the generator as it was.
    zv_cstack_check();
    zv_obj_gen_instance_t *self = (zv_obj_gen_instance_t *)ZV_OBJ_TO_PTR(self_in);
    zv_code_state_t *cs = &self->code_state;
    // A null ip marks a finished generator. Resuming it again gives a normal return of None, which
    // is why close() can be called repeatedly.
    if (cs->ip == nullptr) {
        *ret_val = ZV_CONST_NONE;
        return ZV_VM_RETURN_NORMAL;
    }
    // Null means the body is on the call stack right now, for example when it calls next() on
    // itself. Its record is in use and can't be entered twice.
    if (self->pend_exc == ZV_WORD_NULL) {
        zv_raise_ValueError(ZV_MSG("generator already executing"));
    }
    // Before the first run the value stack is empty and sp is state - 1. After a yield, sp points
    // at the slot of the yielded value, which is where the sent value goes.
    bool started = cs->sp >= &cs->state[0];
    if (!started) {
        if (send_value != ZV_WORD_NULL && send_value != ZV_CONST_NONE) {
            zv_raise_TypeError(ZV_MSG("can't send non-None value to a just-started generator"));
        }
    } else {
        // Only a started generator has a suspended yield to receive the value.
        *cs->sp = send_value;
    }
    zv_obj_t pend_exc = self->pend_exc;
    // An exception stored by pend_throw wins over both the sent value and an exception passed in
    // by the caller.
    if (pend_exc != ZV_CONST_NONE) {
        throw_value = pend_exc;
    }
    // From here until the run ends, next, send, throw, close and pend_throw on this generator
    // raise ValueError.
    self->pend_exc = ZV_WORD_NULL;
    // The body needs the globals of its defining module, not the caller's. The caller's are saved
    // afresh on each resume, since each may come from a different module.
    cs->old_globals = zv_globals_get();
    zv_globals_set(cs->fun_bc->context->module.globals);

    zv_vm_return_kind_t kind = zv_execute_bytecode(cs, throw_value);

    // An exception from the body comes back as a return kind, so these two lines run for all
    // outcomes.
    zv_globals_set(cs->old_globals);
    self->pend_exc = ZV_CONST_NONE;

    switch (kind) {
        // The yielded value is on top of the stack. Its slot is kept for the next sent value and
        // set to None, so the record stops referring to the yielded object.
        case ZV_VM_RETURN_YIELD:
            *ret_val = *cs->sp;
            *cs->sp = ZV_CONST_NONE;
            break;
        case ZV_VM_RETURN_NORMAL:
            cs->ip = nullptr;
            *ret_val = *cs->sp;
            break;
        default: {
            cs->ip = nullptr;
            // An escaped exception is left in state[0], not at sp. A StopIteration is replaced
            // because the caller would take it for the normal end of iteration.
            zv_obj_t exc = cs->state[0];
            if (zv_obj_exception_match(exc, &zv_type_StopIteration)) {
                exc = zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("generator raised StopIteration"));
            }
            *ret_val = exc;
            break;
        }
    }
    return kind;
}

// Resumes and turns the outcome into a result or an exception; a return gives
// the stop word (iteration) or raises StopIteration (send/throw).
static zv_obj_t gen_resume_and_raise(zv_obj_t self_in, zv_obj_t send_value, zv_obj_t throw_value,
                                     bool raise_stop_iteration) {
    zv_obj_t ret;
    switch (zv_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case ZV_VM_RETURN_NORMAL:
        default:
            // With "return 5" in the body, send() raises StopIteration(5), while iteration returns
            // the stop word and leaves 5 in stop_iteration_arg. A None result becomes null,
            // meaning no value.
            if (raise_stop_iteration) {
                zv_raise_StopIteration(ret == ZV_CONST_NONE ? ZV_WORD_NULL : ret);
            }
            // Written for None as well, so a value from an earlier generator can't be mistaken for
            // this one's.
            ZV_STATE_THREAD(stop_iteration_arg) = ret == ZV_CONST_NONE ? ZV_WORD_NULL : ret;
            return ZV_WORD_STOP;
        case ZV_VM_RETURN_YIELD:
            return ret;
        case ZV_VM_RETURN_EXCEPTION:
            nlr_raise(ret);
    }
}

zv_obj_t zv_obj_gen_next(zv_obj_t self_in) {
    zv_obj_gen_instance_t *self = (zv_obj_gen_instance_t *)ZV_OBJ_TO_PTR(self_in);
    zv_code_state_t *cs = &self->code_state;
    size_t n_state, n_exc_stack;
    zv_bc_decode_state_size(cs->fun_bc->bytecode, &n_state, &n_exc_stack);
    if (cs->ip == nullptr || self->pend_exc != ZV_CONST_NONE || n_exc_stack != 0) {
        // Finished, running, an exception to throw in, or handlers in the code.
        return gen_resume_and_raise(self_in, ZV_CONST_NONE, ZV_WORD_NULL, false);
    }
    // zv_obj_gen_resume with None sent, for code without handlers: run
    // without a protected region; an escaping exception finishes the
    // generator on its way out (see zv_execute_bytecode_unprotected).
    zv_cstack_check();
    // A just-started generator has no slot yet: sp is state - 1, and a write there would land in
    // the record's header.
    if (cs->sp >= &cs->state[0]) {
        *cs->sp = ZV_CONST_NONE;
    }
    self->pend_exc = ZV_WORD_NULL;
    // Must be set before the run, because an escaping exception restores the globals from
    // old_globals and skips the lines after the call.
    cs->old_globals = zv_globals_get();
    zv_globals_set(cs->fun_bc->context->module.globals);
    zv_vm_return_kind_t kind = zv_execute_bytecode_unprotected(cs, self);
    zv_globals_set(cs->old_globals);
    self->pend_exc = ZV_CONST_NONE;
    zv_obj_t ret = *cs->sp;
    switch (kind) {
        case ZV_VM_RETURN_YIELD:
            *cs->sp = ZV_CONST_NONE;
            return ret;
        case ZV_VM_RETURN_NORMAL:
            cs->ip = nullptr;
            ZV_STATE_THREAD(stop_iteration_arg) = ret == ZV_CONST_NONE ? ZV_WORD_NULL : ret;
            return ZV_WORD_STOP;
        // Reached when the exception is returned instead of passing through, as for an unknown
        // opcode. It finishes the generator just as zv_obj_gen_resume does.
        default: {
            cs->ip = nullptr;
            zv_obj_t exc = cs->state[0];
            if (zv_obj_exception_match(exc, &zv_type_StopIteration)) {
                exc = zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("generator raised StopIteration"));
            }
            nlr_raise(exc);
        }
    }
}

static zv_obj_t gen_instance_iternext(zv_obj_t self_in) {
    return zv_obj_gen_next(self_in);
}

static zv_obj_t gen_instance_send(zv_obj_t self_in, zv_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, ZV_WORD_NULL, true);
}
static ZV_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

static zv_obj_t gen_instance_throw(size_t n_args, const zv_obj_t *args) {
    zv_obj_t exc = args[1];
    // Accepts throw(exc) or throw(type, value, traceback). A value other than None replaces the
    // type, and a fourth argument is ignored.
    if (n_args > 2 && args[2] != ZV_CONST_NONE) {
        exc = args[2];
    }
    // The null send value means nothing is sent, so a just-started generator accepts the throw.
    return gen_resume_and_raise(args[0], ZV_WORD_NULL, exc, true);
}
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

static zv_obj_t gen_instance_close(zv_obj_t self_in) {
    // A fresh GeneratorExit each time: a shared instance would collect heap
    // traceback data that nothing else keeps alive, and would be mutated
    // under any user code that still holds it.
    zv_obj_t exit_exc = zv_obj_new_exception(&zv_type_GeneratorExit);
    zv_obj_t ret;
    switch (zv_obj_gen_resume(self_in, ZV_WORD_NULL, exit_exc, &ret)) {
        // The body caught the exception and yielded again. It stays suspended and can still be
        // resumed.
        case ZV_VM_RETURN_YIELD:
            zv_raise_RuntimeError(ZV_MSG("generator ignored GeneratorExit"));
        case ZV_VM_RETURN_EXCEPTION:
            // GeneratorExit leaving the body is the expected end of a close; other exceptions go
            // on to the caller.
            if (zv_obj_exception_match(ret, &zv_type_GeneratorExit)) {
                return ZV_CONST_NONE;
            }
            nlr_raise(ret);
        default:
            return ZV_CONST_NONE;
    }
}
static ZV_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

static zv_obj_t gen_instance_pend_throw(zv_obj_t self_in, zv_obj_t exc) {
    zv_obj_gen_instance_t *self = (zv_obj_gen_instance_t *)ZV_OBJ_TO_PTR(self_in);
    if (self->pend_exc == ZV_WORD_NULL) {
        zv_raise_ValueError(ZV_MSG("generator already executing"));
    }
    // Nothing runs here; the exception is raised in the body at the next resume. After
    // pend_throw(a), pend_throw(b) returns a and only b is raised. Passing None cancels a waiting
    // exception.
    zv_obj_t prev = self->pend_exc;
    self->pend_exc = exc;
    return prev;
}
static ZV_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

static void gen_instance_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_gen_instance_t *self = (zv_obj_gen_instance_t *)ZV_OBJ_TO_PTR(self_in);
    const char *what = self->base.type == &zv_type_coro_instance ? "coroutine" : "generator";
    zv_printf(print, "<%s object '%q' at %p>", what, zv_obj_fun_bc_get_name(self->code_state.fun_bc), (void *)self);
}

static const zv_rom_map_elem_t gen_instance_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_close), ZV_ROM_PTR(&gen_instance_close_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_send), ZV_ROM_PTR(&gen_instance_send_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_throw), ZV_ROM_PTR(&gen_instance_throw_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_pend_throw), ZV_ROM_PTR(&gen_instance_pend_throw_obj)},
};
static ZV_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_gen_instance, ZV_QSTR_generator, ZV_TYPE_ITER_SLOT_NEXT, print, gen_instance_print,
                         iter, gen_instance_iternext, locals_dict, &gen_instance_locals_dict);

// The generator methods plus __await__, which returns the coroutine itself, so awaiting it drives
// the same instance.
static const zv_rom_map_elem_t coro_instance_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_close), ZV_ROM_PTR(&gen_instance_close_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_send), ZV_ROM_PTR(&gen_instance_send_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_throw), ZV_ROM_PTR(&gen_instance_throw_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_pend_throw), ZV_ROM_PTR(&gen_instance_pend_throw_obj)},
    {ZV_ROM_QSTR(ZV_QSTR___await__), ZV_ROM_PTR(&zv_identity_obj)},
};
static ZV_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_coro_instance, ZV_QSTR_coroutine, ZV_TYPE_ITER_SLOT_NEXT, print,
                         gen_instance_print, iter, gen_instance_iternext, locals_dict, &coro_instance_locals_dict);
