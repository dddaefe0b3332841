// The bytecode interpreter: runs one activation of a code unit until it
// returns, yields or lets an exception escape.
//
// Structure: zv_execute_bytecode owns the protected region; vm_run holds the
// dispatch loop with ip and sp in locals. Everything an exception handler
// needs is in memory before anything can raise: the record's ip (start of the
// current instruction, written once per instruction), the exception-stack
// depth (written whenever it changes) and, for the two instructions whose
// handling needs it (FOR_ITER, YIELD_FROM), the record's sp. After a jump the
// loop is re-entered from the record, so no local is relied on across the
// non-local return.
//
// For loops over exact lists, tuples and ranges keep their position directly
// in the four iterator slots (first slot a small-int tag, which no iterator
// object or null can be), so they never allocate. Other iterables use an
// iterator built in the slots when it fits, else a heap iterator in slot 1.
#include "py/bc.h"
#include "py/emitglue.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// Tags of the iterator slots of the allocation-free loops.
enum : zv_int_t {
    VM_ITER_LIST = 1,
    VM_ITER_TUPLE = 2,
    VM_ITER_RANGE = 3,
};

static inline zv_obj_t vm_raw_word(zv_int_t v) { return (zv_obj_t)(zv_uint_t)v; }
static inline zv_int_t vm_raw_int(zv_obj_t w) { return (zv_int_t)w; }

size_t zv_bc_get_line_of(const zv_obj_fun_bc_t *fun, const byte *ip) {
    zv_bc_prelude_t prelude;
    zv_bc_prelude_decode(fun->bytecode, &prelude);
    size_t offset = (ip >= prelude.opcodes) ? (size_t)(ip - prelude.opcodes) : 0;
    return zv_bc_get_source_line(prelude.line_info, prelude.line_info_top, offset);
}

// The exception being handled: the prev_exc of the innermost entry that has one.
static zv_obj_t vm_handled_exception(zv_exc_stack_t *exc_stack, zv_exc_stack_t *exc_sp) {
    for (; exc_sp >= exc_stack; --exc_sp) {
        if (exc_sp->prev_exc != ZV_WORD_NULL) {
            return exc_sp->prev_exc;
        }
    }
    return ZV_WORD_NULL;
}

// Chains exc to the exception being handled unless exc already carries a
// context from where it was raised (or is that exception itself).
static void vm_chain_if_unset(zv_obj_t exc, zv_obj_t handled) {
    if (handled == ZV_WORD_NULL || handled == exc || !zv_obj_is_exception_instance(exc) ||
        !zv_obj_is_exception_instance(handled)) {
        return;
    }
    zv_obj_exception_t *native = zv_obj_exception_get_native(exc);
    if (native->context == ZV_WORD_NULL && native != zv_obj_exception_get_native(handled)) {
        native->context = handled;
    }
}

// Chaining at a raise statement: the handled exception becomes the context.
static void vm_chain_on_raise(zv_obj_t exc, zv_obj_t handled) {
    if (handled != ZV_WORD_NULL && handled != exc) {
        zv_store_attr(exc, ZV_QSTR___context__, handled);
    }
}

// Both operands float or small int, at least one of them float.
static inline bool vm_float_operands(zv_obj_t lhs, zv_obj_t rhs) {
    return (zv_obj_is_float(lhs) && (zv_obj_is_float(rhs) || zv_obj_is_small_int(rhs))) ||
           (zv_obj_is_small_int(lhs) && zv_obj_is_float(rhs));
}

static inline zv_float_t vm_float_value(zv_obj_t o) {
    return zv_obj_is_small_int(o) ? (zv_float_t)ZV_OBJ_SMALL_INT_VALUE(o) : zv_obj_float_get(o);
}

// Calls fun. Bytecode functions, the usual callee, skip the slot lookup;
// fixed-arity natives given exactly their arguments (what their call slot
// checks) are called directly.
static inline zv_obj_t vm_call(zv_obj_t fun, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    if (zv_obj_is_obj(fun)) {
        const zv_obj_type_t *type = ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(fun))->type;
        if (type == &zv_type_fun_bc) {
            return zv_obj_fun_bc_call(fun, n_args, n_kw, args);
        }
        if (n_kw == 0) {
            const zv_obj_fun_builtin_fixed_t *native = (const zv_obj_fun_builtin_fixed_t *)ZV_OBJ_TO_PTR(fun);
            if (type == &zv_type_fun_builtin_1 && n_args == 1) {
                return native->fun._1(args[0]);
            }
            if (type == &zv_type_fun_builtin_2 && n_args == 2) {
                return native->fun._2(args[0], args[1]);
            }
        }
    }
    return zv_call_function_n_kw(fun, n_args, n_kw, args);
}

// The supervisor's queue head and the port's own hook, both absent in builds
// without them. Background work is due exactly when the hook exists or the
// queue is not empty, so the check costs one load when nothing is queued.
struct background_callback;
ZV_WEAK extern struct background_callback *callback_head;
ZV_WEAK void port_background_task(void);

static inline void vm_background_run(void) {
    if (port_background_task != nullptr || (&callback_head != nullptr && callback_head != nullptr)) {
        zv_background_run();
    }
}

// Truth of the words that answer it themselves (bools, None, small ints);
// anything else asks the object.
static inline bool vm_is_true(zv_obj_t v) {
    if (v == ZV_CONST_TRUE) {
        return true;
    }
    if (v == ZV_CONST_FALSE || v == ZV_CONST_NONE) {
        return false;
    }
    if (zv_obj_is_small_int(v)) {
        return v != ZV_OBJ_NEW_SMALL_INT(0);
    }
    return zv_obj_is_true(v);
}

static inline bool vm_pending_work(void) {
    return ZV_STATE_THREAD(zv_pending_exception) != ZV_WORD_NULL;
}

// Builds the for-loop slots for iterable at sp[0] (four words sp[0..3]).
static void vm_get_iter_stack(zv_obj_t *slots) {
    zv_obj_t obj = slots[0];
    if (zv_obj_is_obj(obj)) {
        const zv_obj_type_t *type = ((zv_obj_base_t *)ZV_OBJ_TO_PTR(obj))->type;
        if (type == &zv_type_list || type == &zv_type_tuple) {
            slots[0] = ZV_OBJ_NEW_SMALL_INT(type == &zv_type_list ? VM_ITER_LIST : VM_ITER_TUPLE);
            slots[1] = obj;
            slots[2] = 0;  // next index (raw)
            slots[3] = ZV_WORD_NULL;
            return;
        }
        if (type == &zv_type_range) {
            const zv_obj_range_t *r = (const zv_obj_range_t *)ZV_OBJ_TO_PTR(obj);
            int64_t n = zv_range_length(r->start, r->stop, r->step);
            slots[0] = ZV_OBJ_NEW_SMALL_INT(VM_ITER_RANGE);
            slots[1] = vm_raw_word(r->start);
            slots[2] = (zv_obj_t)(uint32_t)(n > 0 ? (n > 0xFFFFFFFF ? 0xFFFFFFFF : n) : 0);  // items left
            slots[3] = vm_raw_word(r->step);
            return;
        }
    }
    if constexpr (ZV_OBJ_ITER_BUF_NSLOTS <= 4) {
        zv_obj_t iter = zv_getiter(obj, (zv_obj_iter_buf_t *)(void *)slots);
        if (iter != ZV_OBJ_FROM_PTR(slots)) {
            slots[0] = ZV_WORD_NULL;
            slots[1] = iter;
        }
    } else {
        zv_obj_t iter = zv_getiter(obj, nullptr);
        slots[0] = ZV_WORD_NULL;
        slots[1] = iter;
    }
}

// The next item of a generator, as its iternext slot gives it (after the
// pending check of every iterator step), without the slot dispatch. Never
// raises StopIteration: a generator that does is turned into RuntimeError.
static inline zv_obj_t vm_generator_next(zv_obj_t gen) {
    if (ZV_UNLIKELY(ZV_STATE_THREAD(zv_pending_exception) != ZV_WORD_NULL)) {
        zv_pending_check();
    }
    ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
    return zv_obj_gen_next(gen);
}

static inline bool vm_is_generator(zv_obj_t o) {
    if (!zv_obj_is_obj(o)) {
        return false;
    }
    const zv_obj_type_t *type = ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(o))->type;
    return type == &zv_type_gen_instance || type == &zv_type_coro_instance;
}

// Whether a step of the for-loop slots may end the loop by raising
// StopIteration: any iterator but the allocation-free loops and generators
// (an iterator's __next__, or a native one passing on what a call raised).
static inline bool vm_for_iter_may_raise_stop(const zv_obj_t *slots) {
    zv_obj_t tag = slots[0];
    if (zv_obj_is_small_int(tag)) {
        return false;
    }
    return !vm_is_generator(tag == ZV_WORD_NULL ? slots[1] : ZV_OBJ_FROM_PTR(slots));
}

// One step of the for-loop slots; the stop word when exhausted. May raise.
static inline zv_obj_t vm_for_iter_step(zv_obj_t *slots) {
    zv_obj_t tag = slots[0];
    if (zv_obj_is_small_int(tag)) {
        switch (ZV_OBJ_SMALL_INT_VALUE(tag)) {
            case VM_ITER_LIST: {
                // Re-read length and items each step: the body may resize the list.
                const zv_obj_list_t *list = (const zv_obj_list_t *)ZV_OBJ_TO_PTR(slots[1]);
                size_t i = slots[2];
                if (i >= list->len) {
                    return ZV_WORD_STOP;
                }
                slots[2] = (zv_obj_t)(i + 1);
                return list->items[i];
            }
            case VM_ITER_TUPLE: {
                const zv_obj_tuple_t *tuple = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(slots[1]);
                size_t i = slots[2];
                if (i >= tuple->len) {
                    return ZV_WORD_STOP;
                }
                slots[2] = (zv_obj_t)(i + 1);
                return tuple->items[i];
            }
            default: {
                if (slots[2] == 0) {
                    return ZV_WORD_STOP;
                }
                slots[2] -= 1;
                zv_int_t cur = vm_raw_int(slots[1]);
                // The next value is only used while items are left, so the
                // wrap-around after the last one is harmless.
                slots[1] = (zv_obj_t)((zv_uint_t)cur + (zv_uint_t)vm_raw_int(slots[3]));
                if (ZV_SMALL_INT_FITS(cur)) {
                    return ZV_OBJ_NEW_SMALL_INT(cur);
                }
                return zv_obj_new_int(cur);
            }
        }
    }
    zv_obj_t iter = tag == ZV_WORD_NULL ? slots[1] : ZV_OBJ_FROM_PTR(slots);
    if (vm_is_generator(iter)) {
        return vm_generator_next(iter);
    }
    return zv_iternext_allow_raise(iter);
}

// vm_run's own return: the activation has reached an instruction whose
// handling needs its protected region (ip and sp saved at the instruction).
static constexpr zv_vm_return_kind_t VM_RETURN_NEEDS_REGION = (zv_vm_return_kind_t)3;

// The dispatch loop. Returns how the activation ended; exceptions leave it
// through the non-local return, to zv_execute_bytecode's region or (when
// unprotected) past the activation. Unprotected, it stops with
// VM_RETURN_NEEDS_REGION before a step that may end in StopIteration (for
// loops over other iterators, delegation to other iterables) so that the
// rest of the activation runs in a region.
#if defined(__x86_64__)
// On the simulator host, handler entry points on 16-byte boundaries keep the
// dispatch jumps equally fast whatever the sizes of the handlers before them
// (about 2 KB of padding); on the board, flash is worth more than that.
#define VM_RUN_ALIGN_HANDLERS __attribute__((optimize("align-labels=16")))
#else
#define VM_RUN_ALIGN_HANDLERS
#endif
VM_RUN_ALIGN_HANDLERS ZV_NOINLINE static zv_vm_return_kind_t vm_run(zv_code_state_t *code_state,
                                                                    volatile zv_obj_t *inject_exc, bool unprotected) {
    static const void *const entry_table[256] = {
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x00
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x04
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x08
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x0C
        &&entry_LOAD_CONST_STRING, &&entry_LOAD_NAME, &&entry_LOAD_GLOBAL, &&entry_LOAD_ATTR,  // 0x10
        &&entry_LOAD_METHOD, &&entry_LOAD_SUPER_METHOD, &&entry_STORE_NAME, &&entry_STORE_GLOBAL,  // 0x14
        &&entry_STORE_ATTR, &&entry_DELETE_NAME, &&entry_DELETE_GLOBAL, &&entry_IMPORT_NAME,  // 0x18
        &&entry_IMPORT_FROM, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x1C
        &&entry_MAKE_CLOSURE, &&entry_MAKE_CLOSURE_DEFARGS, &&entry_LOAD_CONST_SMALL_INT, &&entry_LOAD_CONST_OBJ,  // 0x20
        &&entry_LOAD_FAST_N, &&entry_LOAD_DEREF, &&entry_STORE_FAST_N, &&entry_STORE_DEREF,  // 0x24
        &&entry_DELETE_FAST, &&entry_DELETE_DEREF, &&entry_BUILD_TUPLE, &&entry_BUILD_LIST,  // 0x28
        &&entry_BUILD_MAP, &&entry_BUILD_SET, &&entry_BUILD_SLICE, &&entry_STORE_COMP,  // 0x2C
        &&entry_UNPACK_SEQUENCE, &&entry_UNPACK_EX, &&entry_MAKE_FUNCTION, &&entry_MAKE_FUNCTION_DEFARGS,  // 0x30
        &&entry_CALL_FUNCTION, &&entry_CALL_FUNCTION_VAR_KW, &&entry_CALL_METHOD, &&entry_CALL_METHOD_VAR_KW,  // 0x34
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x38
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x3C
        &&entry_UNWIND_JUMP, &&entry_unknown, &&entry_JUMP, &&entry_POP_JUMP_IF_TRUE,  // 0x40
        &&entry_POP_JUMP_IF_FALSE, &&entry_JUMP_IF_TRUE_OR_POP, &&entry_JUMP_IF_FALSE_OR_POP, &&entry_SETUP_WITH,  // 0x44
        &&entry_SETUP_EXCEPT, &&entry_SETUP_FINALLY, &&entry_POP_EXCEPT_JUMP, &&entry_FOR_ITER,  // 0x48
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x4C
        &&entry_LOAD_CONST_FALSE, &&entry_LOAD_CONST_NONE, &&entry_LOAD_CONST_TRUE, &&entry_LOAD_NULL,  // 0x50
        &&entry_LOAD_BUILD_CLASS, &&entry_LOAD_SUBSCR, &&entry_STORE_SUBSCR, &&entry_DUP_TOP,  // 0x54
        &&entry_DUP_TOP_TWO, &&entry_POP_TOP, &&entry_ROT_TWO, &&entry_ROT_THREE,  // 0x58
        &&entry_WITH_CLEANUP, &&entry_END_FINALLY, &&entry_GET_ITER, &&entry_GET_ITER_STACK,  // 0x5C
        &&entry_unknown, &&entry_unknown, &&entry_STORE_MAP, &&entry_RETURN_VALUE,  // 0x60
        &&entry_RAISE_LAST, &&entry_RAISE_OBJ, &&entry_RAISE_FROM, &&entry_YIELD_VALUE,  // 0x64
        &&entry_YIELD_FROM, &&entry_IMPORT_STAR, &&entry_unknown, &&entry_unknown,  // 0x68
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0x6C
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x70
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x74
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x78
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x7C
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x80
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x84
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x88
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x8C
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x90
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x94
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x98
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0x9C
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0xA0
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0xA4
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0xA8
        &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI, &&entry_LOAD_CONST_SMALL_INT_MULTI,  // 0xAC
        &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI,  // 0xB0
        &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI,  // 0xB4
        &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI,  // 0xB8
        &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI, &&entry_LOAD_FAST_MULTI,  // 0xBC
        &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI,  // 0xC0
        &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI,  // 0xC4
        &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI,  // 0xC8
        &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI, &&entry_STORE_FAST_MULTI,  // 0xCC
        &&entry_UNARY_OP_MULTI, &&entry_UNARY_OP_MULTI, &&entry_UNARY_OP_MULTI, &&entry_UNARY_OP_MULTI,  // 0xD0
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_BINARY_OP_MULTI,  // 0xD4
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xD8
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xDC
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xE0
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xE4
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xE8
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xEC
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xF0
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI,  // 0xF4
        &&entry_BINARY_OP_MULTI, &&entry_BINARY_OP_MULTI, &&entry_unknown, &&entry_unknown,  // 0xF8
        &&entry_unknown, &&entry_unknown, &&entry_unknown, &&entry_unknown,  // 0xFC

    };

    zv_obj_fun_bc_t *const fun = code_state->fun_bc;
    const zv_module_context_t *const context = fun->context;
    const uint16_t *const qstr_table = context->constants.qstr_table;
    zv_obj_t *const fastn = &code_state->state[code_state->n_state - 1];
    zv_exc_stack_t *const exc_stack = zv_code_state_exc_stack(code_state);
    zv_exc_stack_t *exc_sp = exc_stack + code_state->exc_sp_idx - 1;
    const byte *ip = code_state->ip;
    zv_obj_t *sp = code_state->sp;
    uint8_t opcode;
    uint8_t unwind_count = 0;

#define EXC_SYNC() (code_state->exc_sp_idx = (uint16_t)(exc_sp - exc_stack + 1))
#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(v) (*sp = (v))
#define DECODE_UINT(var) zv_uint_t var = zv_decode_uint(&ip)
#define DECODE_QSTR(var) qstr var = qstr_table[zv_decode_uint(&ip)]
#define DECODE_SJUMP(var) int32_t var##_off = zv_bc_decode_jump(&ip, true); const byte *var = ip + var##_off
#define DECODE_UJUMP(var) int32_t var##_off = zv_bc_decode_jump(&ip, false); const byte *var = ip + var##_off
#define DISPATCH()                            \
    do {                                      \
        code_state->ip = ip;                  \
        opcode = *ip++;                       \
        goto *entry_table[opcode];            \
    } while (0)
    // After jumps and method calls: background work, then a pending exception
    // (raised with the record's ip still at this instruction).
#define DISPATCH_WITH_PENDING_CHECK()      \
    do {                                   \
        vm_background_run();               \
        if (ZV_UNLIKELY(vm_pending_work())) { \
            zv_pending_check();            \
        }                                  \
        DISPATCH();                        \
    } while (0)

    if (*inject_exc != ZV_WORD_NULL && *ip != ZV_BC_YIELD_FROM) {
        zv_obj_t exc = *inject_exc;
        *inject_exc = ZV_WORD_NULL;
        nlr_raise(zv_make_raise_obj(exc));
    }

    DISPATCH();

entry_LOAD_CONST_FALSE:
    PUSH(ZV_CONST_FALSE);
    DISPATCH();
entry_LOAD_CONST_NONE:
    PUSH(ZV_CONST_NONE);
    DISPATCH();
entry_LOAD_CONST_TRUE:
    PUSH(ZV_CONST_TRUE);
    DISPATCH();
entry_LOAD_CONST_SMALL_INT: {
    zv_int_t v = zv_decode_sint(&ip);
    PUSH(ZV_OBJ_NEW_SMALL_INT(v));
    DISPATCH();
}
entry_LOAD_CONST_SMALL_INT_MULTI:
    PUSH(ZV_OBJ_NEW_SMALL_INT((zv_int_t)opcode - 0x80));
    DISPATCH();
entry_LOAD_CONST_STRING: {
    DECODE_QSTR(qst);
    PUSH(ZV_OBJ_NEW_QSTR(qst));
    DISPATCH();
}
entry_LOAD_CONST_OBJ: {
    DECODE_UINT(idx);
    PUSH(context->constants.obj_table[idx]);
    DISPATCH();
}
entry_LOAD_NULL:
    PUSH(ZV_WORD_NULL);
    DISPATCH();
entry_LOAD_FAST_N: {
    DECODE_UINT(n);
    zv_obj_t v = fastn[-(ptrdiff_t)n];
    if (ZV_UNLIKELY(v == ZV_WORD_NULL)) {
        goto local_name_error;
    }
    PUSH(v);
    DISPATCH();
}
entry_LOAD_FAST_MULTI: {
    zv_obj_t v = fastn[-(ptrdiff_t)(opcode - ZV_BC_LOAD_FAST_MULTI)];
    if (ZV_UNLIKELY(v == ZV_WORD_NULL)) {
        goto local_name_error;
    }
    PUSH(v);
    DISPATCH();
}
entry_LOAD_DEREF: {
    DECODE_UINT(n);
    zv_obj_t v = zv_obj_cell_get(fastn[-(ptrdiff_t)n]);
    if (ZV_UNLIKELY(v == ZV_WORD_NULL)) {
        goto local_name_error;
    }
    PUSH(v);
    DISPATCH();
}
entry_LOAD_NAME: {
    DECODE_QSTR(qst);
    PUSH(zv_load_name(qst));
    DISPATCH();
}
entry_LOAD_GLOBAL: {
    DECODE_QSTR(qst);
    PUSH(zv_load_global(qst));
    DISPATCH();
}
entry_LOAD_ATTR: {
    DECODE_QSTR(qst);
    zv_obj_t top = TOP();
    if (zv_obj_is_obj(top) && zv_obj_is_user_class_type(zv_obj_get_type(top))) {
        // Instance members first: one probe of the member map.
        zv_obj_instance_t *inst = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(top);
        zv_map_elem_t *elem = zv_map_lookup_qstr(&inst->members, qst, ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            SET_TOP(elem->value);
            DISPATCH();
        }
        // Then the class, without probing the member map again. __class__
        // and __next__ are answered before the attr slot: left to the
        // general path.
        if (qst != ZV_QSTR___class__ && qst != ZV_QSTR___next__) {
            zv_obj_t dest[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
            zv_obj_instance_load_attr_from_class(inst, qst, dest);
            if (dest[0] != ZV_WORD_NULL) {
                SET_TOP(dest[1] == ZV_WORD_NULL ? dest[0] : zv_obj_new_bound_meth(dest[0], dest[1]));
                DISPATCH();
            }
        }
    }
    SET_TOP(zv_load_attr(top, qst));
    DISPATCH();
}
entry_LOAD_METHOD: {
    DECODE_QSTR(qst);
    zv_obj_t top = TOP();
    if (zv_obj_is_obj(top) && zv_obj_is_user_class_type(zv_obj_get_type(top)) && qst != ZV_QSTR___class__ &&
        qst != ZV_QSTR___next__) {
        // What the instance attr slot would do, without the calls leading
        // to it (kept out of line: a smaller loop runs faster). Not found:
        // the general path raises the error.
        zv_obj_t dest[2];
        if (zv_obj_instance_load_method(top, qst, dest)) {
            sp[0] = dest[0];
            sp[1] = dest[1];
            sp += 1;
            DISPATCH();
        }
    }
    zv_load_method(top, qst, sp);
    sp += 1;
    DISPATCH();
}
entry_LOAD_SUPER_METHOD: {
    DECODE_QSTR(qst);
    sp -= 1;
    zv_load_super_method(qst, sp - 1);
    DISPATCH();
}
entry_LOAD_BUILD_CLASS:
    PUSH(zv_load_build_class());
    DISPATCH();
entry_LOAD_SUBSCR: {
    zv_obj_t index = POP();
    zv_obj_t base = TOP();
    if (zv_obj_is_small_int(index) && zv_obj_is_obj(base)) {
        // list[int] and tuple[int] in range: read the item directly.
        const zv_obj_type_t *type = ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(base))->type;
        zv_int_t i = ZV_OBJ_SMALL_INT_VALUE(index);
        if (type == &zv_type_list) {
            const zv_obj_list_t *list = (const zv_obj_list_t *)ZV_OBJ_TO_PTR(base);
            if (i < 0) {
                i += (zv_int_t)list->len;
            }
            if (i >= 0 && (size_t)i < list->len) {
                SET_TOP(list->items[i]);
                DISPATCH();
            }
        } else if (type == &zv_type_tuple) {
            const zv_obj_tuple_t *tuple = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(base);
            if (i < 0) {
                i += (zv_int_t)tuple->len;
            }
            if (i >= 0 && (size_t)i < tuple->len) {
                SET_TOP(tuple->items[i]);
                DISPATCH();
            }
        }
    }
    if (zv_obj_is_exact_obj_type(base, &zv_type_dict)) {
        SET_TOP(zv_obj_dict_get(base, index));  // what the dict's subscript slot does
        DISPATCH();
    }
    SET_TOP(zv_obj_subscr(base, index, ZV_WORD_SENTINEL));
    DISPATCH();
}
entry_STORE_FAST_N: {
    DECODE_UINT(n);
    fastn[-(ptrdiff_t)n] = POP();
    DISPATCH();
}
entry_STORE_FAST_MULTI:
    fastn[-(ptrdiff_t)(opcode - ZV_BC_STORE_FAST_MULTI)] = POP();
    DISPATCH();
entry_STORE_DEREF: {
    DECODE_UINT(n);
    zv_obj_cell_set(fastn[-(ptrdiff_t)n], POP());
    DISPATCH();
}
entry_STORE_NAME: {
    DECODE_QSTR(qst);
    zv_store_name(qst, TOP());
    sp -= 1;
    DISPATCH();
}
entry_STORE_GLOBAL: {
    DECODE_QSTR(qst);
    zv_store_global(qst, TOP());
    sp -= 1;
    DISPATCH();
}
entry_STORE_ATTR: {
    DECODE_QSTR(qst);
    zv_obj_t base = sp[0];
    // A null value is a deletion: general path.
    if (zv_obj_is_obj(base) && sp[-1] != ZV_WORD_NULL) {
        const zv_obj_type_t *type = zv_obj_get_type(base);
        if (zv_obj_is_user_class_type(type) && !(type->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS)) {
            // No descriptor or __setattr__ can intervene: write the member map.
            zv_obj_instance_t *inst = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(base);
            zv_map_lookup_qstr(&inst->members, qst, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = sp[-1];
            sp -= 2;
            DISPATCH();
        }
    }
    zv_store_attr(base, qst, sp[-1]);
    sp -= 2;
    DISPATCH();
}
entry_STORE_SUBSCR: {
    // (value, base, index): list[int] = value in range stores directly. A
    // null value is a deletion.
    zv_obj_t index = sp[0], base = sp[-1], value = sp[-2];
    if (zv_obj_is_small_int(index) && value != ZV_WORD_NULL && zv_obj_is_exact_obj_type(base, &zv_type_list)) {
        zv_obj_list_t *list = (zv_obj_list_t *)ZV_OBJ_TO_PTR(base);
        zv_int_t i = ZV_OBJ_SMALL_INT_VALUE(index);
        if (i < 0) {
            i += (zv_int_t)list->len;
        }
        if (i >= 0 && (size_t)i < list->len) {
            list->items[i] = value;
            sp -= 3;
            DISPATCH();
        }
    }
    if (value != ZV_WORD_NULL && zv_obj_is_exact_obj_type(base, &zv_type_dict)) {
        zv_obj_dict_store(base, index, value);  // what the dict's subscript slot does
        sp -= 3;
        DISPATCH();
    }
    zv_obj_subscr(base, index, value);
    sp -= 3;
    DISPATCH();
}
entry_DELETE_FAST: {
    DECODE_UINT(n);
    if (fastn[-(ptrdiff_t)n] == ZV_WORD_NULL) {
        goto local_name_error;
    }
    fastn[-(ptrdiff_t)n] = ZV_WORD_NULL;
    DISPATCH();
}
entry_DELETE_DEREF: {
    DECODE_UINT(n);
    zv_obj_t cell = fastn[-(ptrdiff_t)n];
    if (zv_obj_cell_get(cell) == ZV_WORD_NULL) {
        goto local_name_error;
    }
    zv_obj_cell_set(cell, ZV_WORD_NULL);
    DISPATCH();
}
entry_DELETE_NAME: {
    DECODE_QSTR(qst);
    zv_delete_name(qst);
    DISPATCH();
}
entry_DELETE_GLOBAL: {
    DECODE_QSTR(qst);
    zv_delete_global(qst);
    DISPATCH();
}
entry_DUP_TOP: {
    zv_obj_t v = TOP();
    PUSH(v);
    DISPATCH();
}
entry_DUP_TOP_TWO:
    sp += 2;
    sp[0] = sp[-2];
    sp[-1] = sp[-3];
    DISPATCH();
entry_POP_TOP:
    sp -= 1;
    DISPATCH();
entry_ROT_TWO: {
    zv_obj_t top = sp[0];
    sp[0] = sp[-1];
    sp[-1] = top;
    DISPATCH();
}
entry_ROT_THREE: {
    zv_obj_t top = sp[0];
    sp[0] = sp[-1];
    sp[-1] = sp[-2];
    sp[-2] = top;
    DISPATCH();
}
entry_JUMP: {
    DECODE_SJUMP(dest);
    ip = dest;
    DISPATCH_WITH_PENDING_CHECK();
}
entry_POP_JUMP_IF_TRUE: {
    DECODE_SJUMP(dest);
    zv_obj_t v = POP();
    if (vm_is_true(v)) {
        ip = dest;
    }
    DISPATCH_WITH_PENDING_CHECK();
}
entry_POP_JUMP_IF_FALSE: {
    DECODE_SJUMP(dest);
    zv_obj_t v = POP();
    if (!vm_is_true(v)) {
        ip = dest;
    }
    DISPATCH_WITH_PENDING_CHECK();
}
entry_JUMP_IF_TRUE_OR_POP: {
    DECODE_UJUMP(dest);
    if (vm_is_true(TOP())) {
        ip = dest;
    } else {
        sp -= 1;
    }
    DISPATCH_WITH_PENDING_CHECK();
}
entry_JUMP_IF_FALSE_OR_POP: {
    DECODE_UJUMP(dest);
    if (!vm_is_true(TOP())) {
        ip = dest;
    } else {
        sp -= 1;
    }
    DISPATCH_WITH_PENDING_CHECK();
}
entry_SETUP_WITH: {
    DECODE_UJUMP(handler);
    zv_obj_t obj = TOP();
    zv_load_method(obj, ZV_QSTR___exit__, sp);
    zv_load_method(obj, ZV_QSTR___enter__, sp + 2);
    zv_obj_t result = zv_call_method_n_kw(0, 0, sp + 2);
    sp += 1;  // at the self word
    ++exc_sp;
    exc_sp->handler = handler;
    exc_sp->val_sp = ZV_TAGPTR_MAKE(sp, 2);
    exc_sp->prev_exc = ZV_WORD_NULL;
    EXC_SYNC();
    PUSH(result);
    DISPATCH();
}
entry_SETUP_EXCEPT: {
    DECODE_UJUMP(handler);
    ++exc_sp;
    exc_sp->handler = handler;
    exc_sp->val_sp = sp;
    exc_sp->prev_exc = ZV_WORD_NULL;
    EXC_SYNC();
    DISPATCH();
}
entry_SETUP_FINALLY: {
    DECODE_UJUMP(handler);
    ++exc_sp;
    exc_sp->handler = handler;
    exc_sp->val_sp = ZV_TAGPTR_MAKE(sp, 2);
    exc_sp->prev_exc = ZV_WORD_NULL;
    EXC_SYNC();
    DISPATCH();
}
entry_WITH_CLEANUP: {
    // (__exit__, self, X) with X None, an unwind marker over its data word,
    // or the exception. Two spare words above the top are reserved for this.
    zv_obj_t x = TOP();
    if (x == ZV_CONST_NONE) {
        sp[1] = ZV_CONST_NONE;
        sp[2] = ZV_CONST_NONE;
        zv_call_method_n_kw(3, 0, sp - 2);
        sp -= 2;
        SET_TOP(ZV_CONST_NONE);
    } else if (zv_obj_is_small_int(x)) {
        zv_obj_t data = sp[-1];
        sp[-1] = ZV_CONST_NONE;
        sp[0] = ZV_CONST_NONE;
        sp[1] = ZV_CONST_NONE;
        zv_call_method_n_kw(3, 0, sp - 3);
        sp[-3] = data;
        sp[-2] = x;
        sp -= 2;
    } else {
        zv_check(zv_obj_is_exception_instance(x));
        sp[0] = ZV_OBJ_FROM_PTR(zv_obj_get_type(x));
        sp[1] = x;
        sp[2] = ZV_CONST_NONE;
        zv_obj_t ret = zv_call_method_n_kw(3, 0, sp - 2);
        sp -= 2;
        SET_TOP(zv_obj_is_true(ret) ? ZV_CONST_NONE : x);
    }
    DISPATCH();
}
entry_END_FINALLY: {
    zv_check(exc_sp >= exc_stack);
    --exc_sp;
    EXC_SYNC();
    zv_obj_t top = TOP();
    if (top == ZV_CONST_NONE) {
        sp -= 1;
        DISPATCH();
    }
    if (zv_obj_is_small_int(top)) {
        sp -= 1;
        zv_int_t marker = ZV_OBJ_SMALL_INT_VALUE(top);
        if (marker < 0) {
            goto return_unwind;
        }
        unwind_count = (uint8_t)marker;
        goto unwind_jump;
    }
    zv_check(zv_obj_is_exception_instance(top));
    nlr_raise(top);
}
entry_POP_EXCEPT_JUMP: {
    DECODE_UJUMP(dest);
    zv_check(exc_sp >= exc_stack);
    --exc_sp;
    EXC_SYNC();
    ip = dest;
    DISPATCH_WITH_PENDING_CHECK();
}
entry_UNWIND_JUMP: {
    DECODE_SJUMP(dest);
    unwind_count = *ip++;
    PUSH(ZV_OBJ_NEW_SMALL_INT(dest - fun->bytecode));
    goto unwind_jump;
}
entry_GET_ITER:
    SET_TOP(zv_getiter(TOP(), nullptr));
    DISPATCH();
entry_GET_ITER_STACK:
    vm_get_iter_stack(sp);
    sp += 3;
    DISPATCH();
entry_FOR_ITER: {
    DECODE_UJUMP(exit);
    code_state->sp = sp;
    if (unprotected && vm_for_iter_may_raise_stop(sp - 3)) {
        return VM_RETURN_NEEDS_REGION;  // record ip is at this instruction
    }
    zv_obj_t value = vm_for_iter_step(sp - 3);
    if (value == ZV_WORD_STOP) {
        sp -= 4;
        ip = exit;
    } else {
        PUSH(value);
    }
    DISPATCH();
}
entry_BUILD_TUPLE: {
    DECODE_UINT(n);
    sp -= n;
    sp[1] = zv_obj_new_tuple(n, sp + 1);
    sp += 1;
    DISPATCH();
}
entry_BUILD_LIST: {
    DECODE_UINT(n);
    sp -= n;
    sp[1] = zv_obj_new_list(n, sp + 1);
    sp += 1;
    DISPATCH();
}
entry_BUILD_SET: {
    DECODE_UINT(n);
    sp -= n;
    sp[1] = zv_obj_new_set(n, sp + 1);
    sp += 1;
    DISPATCH();
}
entry_BUILD_MAP: {
    DECODE_UINT(n);
    PUSH(zv_obj_new_dict(n));
    DISPATCH();
}
entry_STORE_MAP:
    sp -= 2;
    zv_obj_dict_store(sp[0], sp[2], sp[1]);
    DISPATCH();
entry_BUILD_SLICE: {
    DECODE_UINT(n);
    zv_obj_t step = ZV_CONST_NONE;
    if (n == 3) {
        step = POP();
    }
    if ((*ip == ZV_BC_LOAD_SUBSCR || *ip == ZV_BC_STORE_SUBSCR) &&
        (zv_obj_is_qstr(sp[-2]) ||
         (zv_obj_is_obj(sp[-2]) && (zv_obj_get_type(sp[-2])->flags & ZV_TYPE_FLAG_STACK_SLICE_OK)))) {
        // The slice lives only for the subscription: build it in this frame.
        zv_obj_slice_t slice = {{&zv_type_slice}, sp[-1], sp[0], step};
        zv_obj_t slice_obj = ZV_OBJ_FROM_PTR(&slice);
        sp -= 2;
        if (*ip++ == ZV_BC_LOAD_SUBSCR) {
            SET_TOP(zv_obj_subscr(TOP(), slice_obj, ZV_WORD_SENTINEL));
        } else {
            zv_obj_subscr(sp[0], slice_obj, sp[-1]);
            sp -= 2;
        }
        DISPATCH();
    }
    zv_obj_t stop = POP();
    SET_TOP(zv_obj_new_slice(TOP(), stop, step));
    DISPATCH();
}
entry_STORE_COMP: {
    DECODE_UINT(arg);
    zv_obj_t coll = sp[-(ptrdiff_t)(arg >> 2)];
    switch (arg & 3) {
        case 0:
            zv_obj_list_append(coll, sp[0]);
            sp -= 1;
            break;
        case 1:
            zv_obj_dict_store(coll, sp[0], sp[-1]);
            sp -= 2;
            break;
        default:
            zv_obj_set_store(coll, sp[0]);
            sp -= 1;
            break;
    }
    DISPATCH();
}
entry_UNPACK_SEQUENCE: {
    DECODE_UINT(n);
    zv_obj_t seq = sp[0];
    if (zv_obj_is_obj(seq)) {
        // An exact tuple or list of the right length: its items, last one
        // lowest. Other cases (and the errors) take the general path.
        const zv_obj_type_t *type = ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(seq))->type;
        const zv_obj_t *items = nullptr;
        size_t len = 0;
        if (type == &zv_type_tuple) {
            const zv_obj_tuple_t *tuple = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(seq);
            items = tuple->items;
            len = tuple->len;
        } else if (type == &zv_type_list) {
            const zv_obj_list_t *list = (const zv_obj_list_t *)ZV_OBJ_TO_PTR(seq);
            items = list->items;
            len = list->len;
        }
        if (items != nullptr && len == n) {
            for (size_t i = 0; i < n; i++) {
                sp[i] = items[n - 1 - i];
            }
            sp += (ptrdiff_t)n - 1;
            DISPATCH();
        }
    }
    zv_unpack_sequence(seq, n, sp);
    sp += (ptrdiff_t)n - 1;
    DISPATCH();
}
entry_UNPACK_EX: {
    DECODE_UINT(n);
    zv_unpack_ex(sp[0], n, sp);
    sp += (n & 0xff) + ((n >> 8) & 0xff);
    DISPATCH();
}
entry_MAKE_FUNCTION: {
    DECODE_UINT(idx);
    PUSH(zv_make_function_from_proto_fun(fun->child_table[idx], context, nullptr));
    DISPATCH();
}
entry_MAKE_FUNCTION_DEFARGS: {
    DECODE_UINT(idx);
    sp -= 1;
    SET_TOP(zv_make_function_from_proto_fun(fun->child_table[idx], context, sp));
    DISPATCH();
}
entry_MAKE_CLOSURE: {
    DECODE_UINT(idx);
    size_t n_closed = *ip++;
    sp -= (ptrdiff_t)n_closed - 1;
    SET_TOP(zv_make_closure_from_proto_fun(fun->child_table[idx], context, n_closed, sp));
    DISPATCH();
}
entry_MAKE_CLOSURE_DEFARGS: {
    DECODE_UINT(idx);
    size_t n_closed = *ip++;
    sp -= (ptrdiff_t)n_closed + 1;
    SET_TOP(zv_make_closure_from_proto_fun(fun->child_table[idx], context, 0x100 | n_closed, sp));
    DISPATCH();
}
entry_CALL_FUNCTION: {
    DECODE_UINT(arg);
    size_t n_pos = arg & 0xff, n_kw = (arg >> 8) & 0xff;
    sp -= n_pos + 2 * n_kw;
    SET_TOP(vm_call(*sp, n_pos, n_kw, sp + 1));
    DISPATCH();
}
entry_CALL_FUNCTION_VAR_KW: {
    DECODE_UINT(arg);
    size_t n_pos = arg & 0xff, n_kw = (arg >> 8) & 0xff;
    sp -= n_pos + 2 * n_kw + 1;
    SET_TOP(zv_call_method_n_kw_var(false, arg, sp));
    DISPATCH();
}
entry_CALL_METHOD: {
    DECODE_UINT(arg);
    size_t n_pos = arg & 0xff, n_kw = (arg >> 8) & 0xff;
    sp -= n_pos + 2 * n_kw + 1;
    // (method, self or null, arguments...): self becomes the first argument.
    size_t adjust = sp[1] == ZV_WORD_NULL ? 0 : 1;
    SET_TOP(vm_call(sp[0], n_pos + adjust, n_kw, sp + 2 - adjust));
    DISPATCH_WITH_PENDING_CHECK();
}
entry_CALL_METHOD_VAR_KW: {
    DECODE_UINT(arg);
    size_t n_pos = arg & 0xff, n_kw = (arg >> 8) & 0xff;
    sp -= n_pos + 2 * n_kw + 2;
    SET_TOP(zv_call_method_n_kw_var(true, arg, sp));
    DISPATCH();
}
entry_RETURN_VALUE:
    goto return_unwind;
entry_RAISE_LAST: {
    zv_obj_t exc = vm_handled_exception(exc_stack, exc_sp);
    if (exc == ZV_WORD_NULL) {
        exc = zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("no active exception to reraise"));
    }
    nlr_raise(exc);
}
entry_RAISE_OBJ: {
    zv_obj_t exc = zv_make_raise_obj(TOP());
    vm_chain_on_raise(exc, vm_handled_exception(exc_stack, exc_sp));
    nlr_raise(exc);
}
entry_RAISE_FROM: {
    zv_obj_t cause = sp[0];
    zv_obj_t exc = zv_make_raise_obj(sp[-1]);
    vm_chain_on_raise(exc, vm_handled_exception(exc_stack, exc_sp));
    zv_store_attr(exc, ZV_QSTR___cause__, cause);
    nlr_raise(exc);
}
entry_YIELD_VALUE:
    code_state->ip = ip;
    code_state->sp = sp;
    EXC_SYNC();
    return ZV_VM_RETURN_YIELD;
entry_YIELD_FROM: {
    if (unprotected && !vm_is_generator(sp[-1])) {
        code_state->sp = sp;
        return VM_RETURN_NEEDS_REGION;  // record ip is at this instruction
    }
    zv_obj_t send_value = POP();
    zv_obj_t throw_value = ZV_WORD_NULL;
    zv_obj_t injected = *inject_exc;
    if (injected != ZV_WORD_NULL) {
        *inject_exc = ZV_WORD_NULL;
        send_value = ZV_WORD_NULL;
        throw_value = injected;
    }
    code_state->sp = sp;
    zv_obj_t ret_value;
    zv_vm_return_kind_t kind = zv_resume(TOP(), send_value, throw_value, &ret_value);
    if (kind == ZV_VM_RETURN_YIELD) {
        // Resume here again: the same instruction re-runs with the sent value.
        PUSH(ret_value);
        code_state->ip = ip - 1;
        code_state->sp = sp;
        EXC_SYNC();
        return ZV_VM_RETURN_YIELD;
    }
    if (kind == ZV_VM_RETURN_NORMAL) {
        if (throw_value != ZV_WORD_NULL && zv_obj_exception_match(throw_value, &zv_type_GeneratorExit)) {
            nlr_raise(zv_make_raise_obj(throw_value));
        }
        SET_TOP(ret_value);
        DISPATCH();
    }
    nlr_raise(ret_value);
}
entry_IMPORT_NAME: {
    DECODE_QSTR(qst);
    zv_obj_t fromlist = POP();
    SET_TOP(zv_import_name(qst, fromlist, TOP()));
    DISPATCH();
}
entry_IMPORT_FROM: {
    DECODE_QSTR(qst);
    zv_obj_t v = zv_import_from(TOP(), qst);
    PUSH(v);
    DISPATCH();
}
entry_IMPORT_STAR:
    zv_import_all(TOP());
    sp -= 1;
    DISPATCH();
entry_UNARY_OP_MULTI: {
    zv_obj_t v = TOP();
    zv_unary_op_t op = (zv_unary_op_t)(opcode - ZV_BC_UNARY_OP_MULTI);
    if (op == ZV_UNARY_OP_NOT) {
        SET_TOP(zv_obj_new_bool(!vm_is_true(v)));
    } else if (op == ZV_UNARY_OP_NEGATIVE && zv_obj_is_small_int(v) && v != ZV_OBJ_NEW_SMALL_INT(ZV_SMALL_INT_MIN)) {
        SET_TOP(ZV_OBJ_NEW_SMALL_INT(-ZV_OBJ_SMALL_INT_VALUE(v)));
    } else {
        SET_TOP(zv_unary_op(op, v));
    }
    DISPATCH();
}
entry_BINARY_OP_MULTI: {
    zv_binary_op_t op = (zv_binary_op_t)(opcode - ZV_BC_BINARY_OP_MULTI);
    zv_obj_t rhs = POP();
    zv_obj_t lhs = TOP();
    if (zv_obj_is_small_int(lhs) && zv_obj_is_small_int(rhs)) {
        zv_int_t a = ZV_OBJ_SMALL_INT_VALUE(lhs), b = ZV_OBJ_SMALL_INT_VALUE(rhs), r;
        switch (op) {
            case ZV_BINARY_OP_LESS:
                SET_TOP(zv_obj_new_bool(a < b));
                DISPATCH();
            case ZV_BINARY_OP_MORE:
                SET_TOP(zv_obj_new_bool(a > b));
                DISPATCH();
            case ZV_BINARY_OP_LESS_EQUAL:
                SET_TOP(zv_obj_new_bool(a <= b));
                DISPATCH();
            case ZV_BINARY_OP_MORE_EQUAL:
                SET_TOP(zv_obj_new_bool(a >= b));
                DISPATCH();
            case ZV_BINARY_OP_EQUAL:
                SET_TOP(zv_obj_new_bool(a == b));
                DISPATCH();
            case ZV_BINARY_OP_NOT_EQUAL:
                SET_TOP(zv_obj_new_bool(a != b));
                DISPATCH();
            case ZV_BINARY_OP_ADD:
            case ZV_BINARY_OP_INPLACE_ADD:
                if (!__builtin_add_overflow(a, b, &r) && ZV_SMALL_INT_FITS(r)) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(r));
                    DISPATCH();
                }
                break;
            case ZV_BINARY_OP_SUBTRACT:
            case ZV_BINARY_OP_INPLACE_SUBTRACT:
                if (!__builtin_sub_overflow(a, b, &r) && ZV_SMALL_INT_FITS(r)) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(r));
                    DISPATCH();
                }
                break;
            case ZV_BINARY_OP_MULTIPLY:
            case ZV_BINARY_OP_INPLACE_MULTIPLY:
                if (!__builtin_mul_overflow(a, b, &r) && ZV_SMALL_INT_FITS(r)) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(r));
                    DISPATCH();
                }
                break;
            case ZV_BINARY_OP_AND:
            case ZV_BINARY_OP_INPLACE_AND:
                SET_TOP((zv_obj_t)(lhs & rhs));
                DISPATCH();
            case ZV_BINARY_OP_OR:
            case ZV_BINARY_OP_INPLACE_OR:
                SET_TOP((zv_obj_t)(lhs | rhs));
                DISPATCH();
            case ZV_BINARY_OP_XOR:
            case ZV_BINARY_OP_INPLACE_XOR:
                SET_TOP((zv_obj_t)((lhs ^ rhs) | 1u));
                DISPATCH();
            case ZV_BINARY_OP_MODULO:
            case ZV_BINARY_OP_INPLACE_MODULO:
                // Non-negative operands: truncation and floor agree.
                if (a >= 0 && b > 0) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(a % b));
                    DISPATCH();
                }
                break;
            case ZV_BINARY_OP_FLOOR_DIVIDE:
            case ZV_BINARY_OP_INPLACE_FLOOR_DIVIDE:
                if (a >= 0 && b > 0) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(a / b));
                    DISPATCH();
                }
                break;
            case ZV_BINARY_OP_RSHIFT:
            case ZV_BINARY_OP_INPLACE_RSHIFT:
                if (b >= 0) {
                    SET_TOP(ZV_OBJ_NEW_SMALL_INT(a >> (b > 31 ? 31 : b)));
                    DISPATCH();
                }
                break;
            default:
                break;
        }
        zv_obj_t res = zv_small_int_binary_op(op, a, b);
        if (res != ZV_WORD_NULL) {
            SET_TOP(res);
            DISPATCH();
        }
        // No meaning for two ints (a @ b): the general path raises TypeError.
    } else if (vm_float_operands(lhs, rhs)) {
        // Float with float or small int: the float operation's own results,
        // without the dispatch. Equality (identity rules), division by zero
        // and the rarer operations go the general way.
        zv_float_t a = vm_float_value(lhs), b = vm_float_value(rhs);
        switch (op) {
            case ZV_BINARY_OP_LESS:
                SET_TOP(zv_obj_new_bool(a < b));
                DISPATCH();
            case ZV_BINARY_OP_MORE:
                SET_TOP(zv_obj_new_bool(a > b));
                DISPATCH();
            case ZV_BINARY_OP_LESS_EQUAL:
                SET_TOP(zv_obj_new_bool(a <= b));
                DISPATCH();
            case ZV_BINARY_OP_MORE_EQUAL:
                SET_TOP(zv_obj_new_bool(a >= b));
                DISPATCH();
            case ZV_BINARY_OP_ADD:
            case ZV_BINARY_OP_INPLACE_ADD:
                SET_TOP(zv_obj_new_float(a + b));
                DISPATCH();
            case ZV_BINARY_OP_SUBTRACT:
            case ZV_BINARY_OP_INPLACE_SUBTRACT:
                SET_TOP(zv_obj_new_float(a - b));
                DISPATCH();
            case ZV_BINARY_OP_MULTIPLY:
            case ZV_BINARY_OP_INPLACE_MULTIPLY:
                SET_TOP(zv_obj_new_float(a * b));
                DISPATCH();
            case ZV_BINARY_OP_TRUE_DIVIDE:
            case ZV_BINARY_OP_INPLACE_TRUE_DIVIDE:
                if (b != 0) {
                    SET_TOP(zv_obj_new_float(a / b));
                    DISPATCH();
                }
                break;
            default:
                break;
        }
    } else if (op == ZV_BINARY_OP_IS) {
        SET_TOP(zv_obj_new_bool(lhs == rhs));
        DISPATCH();
    } else if ((op == ZV_BINARY_OP_EQUAL || op == ZV_BINARY_OP_NOT_EQUAL) && zv_obj_is_qstr(lhs) &&
               zv_obj_is_qstr(rhs)) {
        // Interned texts are unique: equal exactly when the words are.
        SET_TOP(zv_obj_new_bool((lhs == rhs) == (op == ZV_BINARY_OP_EQUAL)));
        DISPATCH();
    }
    SET_TOP(zv_binary_op(op, lhs, rhs));
    DISPATCH();
}

entry_unknown:
    // Not through the handlers: the activation ends with this exception.
    code_state->state[0] = zv_obj_new_exception_msg(&zv_type_NotImplementedError, ZV_MSG("opcode"));
    return ZV_VM_RETURN_EXCEPTION;

local_name_error:
    zv_raise_msg(&zv_type_NameError, ZV_MSG("local variable referenced before assignment"));

    // ---- break/continue out of exception blocks ------------------------------
    // The destination (as an offset into the code unit) is on top; unwind_count
    // holds the blocks left to leave plus the for-loop flag.
unwind_jump:
    while ((unwind_count & 0x7f) > 0) {
        unwind_count -= 1;
        zv_check(exc_sp >= exc_stack);
        zv_obj_t dest = TOP();
        zv_obj_t *base = (zv_obj_t *)ZV_TAGPTR_PTR(exc_sp->val_sp);
        bool is_finally = ZV_TAGPTR_TAG1(exc_sp->val_sp);
        // A handler at the current instruction is already running (the jump is
        // the first statement of a finally body): only handlers strictly after
        // it have not started.
        if (is_finally && exc_sp->handler > code_state->ip) {
            sp = base;
            PUSH(dest);
            PUSH(ZV_OBJ_NEW_SMALL_INT(unwind_count));
            ip = exc_sp->handler;
            DISPATCH();
        }
        // A running finally body, or an except block: drop its saved state and
        // the entry.
        sp = base;
        PUSH(dest);
        --exc_sp;
        EXC_SYNC();
    }
    {
        zv_obj_t dest = POP();
        if (unwind_count & ZV_BC_UNWIND_FOR_FLAG) {
            sp -= 4;
        }
        ip = fun->bytecode + ZV_OBJ_SMALL_INT_VALUE(dest);
        DISPATCH_WITH_PENDING_CHECK();
    }

    // ---- return through exception blocks ----------------------------------------
return_unwind:
    while (exc_sp >= exc_stack) {
        zv_obj_t ret = TOP();
        if (ZV_TAGPTR_TAG1(exc_sp->val_sp) && exc_sp->handler > code_state->ip) {
            sp = (zv_obj_t *)ZV_TAGPTR_PTR(exc_sp->val_sp);
            PUSH(ret);
            PUSH(ZV_OBJ_NEW_SMALL_INT(-1));
            ip = exc_sp->handler;
            DISPATCH();
        }
        --exc_sp;
        EXC_SYNC();
    }
    code_state->sp = sp;
    return ZV_VM_RETURN_NORMAL;

#undef EXC_SYNC
#undef PUSH
#undef POP
#undef TOP
#undef SET_TOP
#undef DECODE_UINT
#undef DECODE_QSTR
#undef DECODE_SJUMP
#undef DECODE_UJUMP
#undef DISPATCH
#undef DISPATCH_WITH_PENDING_CHECK
}

// The traceback entry of an activation an exception passes through (not
// for a re-raise, whose entry is already there).
static void vm_add_traceback(const zv_obj_fun_bc_t *fun, const byte *ip, zv_obj_t exc) {
    if (*ip != ZV_BC_END_FINALLY && *ip != ZV_BC_RAISE_LAST) {
        qstr file = fun->context->constants.qstr_table[0];
        zv_obj_exception_add_traceback(exc, file, zv_bc_get_line_of(fun, ip), zv_obj_fun_bc_get_name(fun));
    }
}

// Unwinding past an unprotected activation: what its region's handler
// would have done for an activation with no handlers (the traceback entry),
// plus the caller's restore of the globals; for a generator also what its
// resumption does with an escaping exception (finished, idle, and
// StopIteration replaced by RuntimeError).
struct vm_unwind_node_t {
    nlr_jump_callback_node_t callback;  // first: the callback gets its address
    zv_code_state_t *code_state;
    zv_obj_gen_instance_t *gen;  // null for a function
};

static void vm_unwind_activation(void *ctx) {
    const vm_unwind_node_t *node = (const vm_unwind_node_t *)ctx;
    zv_code_state_t *code_state = node->code_state;
    // Callbacks run before the jump, while its target is still the innermost
    // region, whose ret_val is what the catcher will receive.
    nlr_buf_t *target = ZV_STATE_THREAD(nlr_top);
    // A jump without an exception (a host abandoning the whole run) still
    // finishes a generator on its way out.
    zv_obj_t exc = (zv_obj_t)(uintptr_t)target->ret_val;
    if (exc != ZV_WORD_NULL) {
        vm_add_traceback(code_state->fun_bc, code_state->ip, exc);
    }
    zv_globals_set(code_state->old_globals);
    if (node->gen != nullptr) {
        code_state->ip = nullptr;
        node->gen->pend_exc = ZV_CONST_NONE;
        if (exc != ZV_WORD_NULL && zv_obj_exception_match(exc, &zv_type_StopIteration)) {
            zv_obj_t replaced =
                zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("generator raised StopIteration"));
            target->ret_val = (void *)(uintptr_t)replaced;
        }
    }
}

zv_vm_return_kind_t zv_execute_bytecode_unprotected(zv_code_state_t *code_state, zv_obj_gen_instance_t *gen) {
    zv_assert(code_state->exc_sp_idx == 0);
    static volatile zv_obj_t no_inject = ZV_WORD_NULL;
    // Linked and unlinked as nlr_push_jump_callback/nlr_pop_jump_callback(false)
    // do, inline: this is on every call.
    vm_unwind_node_t node;
    node.code_state = code_state;
    node.gen = gen;
    node.callback.fun = vm_unwind_activation;
    node.callback.prev = ZV_STATE_THREAD(nlr_jump_callback_top);
    ZV_STATE_THREAD(nlr_jump_callback_top) = &node.callback;
    zv_vm_return_kind_t kind = vm_run(code_state, &no_inject, true);
    if (kind == VM_RETURN_NEEDS_REGION) {
        // The rest runs in a region, whose handler also does what the node
        // would; nothing escapes it, so the node is never run.
        kind = zv_execute_bytecode(code_state, ZV_WORD_NULL);
    } else if (kind == ZV_VM_RETURN_NORMAL) {
        vm_background_run();
    }
    zv_assert(ZV_STATE_THREAD(nlr_jump_callback_top) == &node.callback);
    ZV_STATE_THREAD(nlr_jump_callback_top) = node.callback.prev;
    return kind;
}

zv_vm_return_kind_t zv_execute_bytecode(zv_code_state_t *code_state, zv_obj_t inject_exc_in) {
    volatile zv_obj_t inject_exc = inject_exc_in;
    for (;;) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            zv_vm_return_kind_t kind = vm_run(code_state, &inject_exc, false);
            nlr_pop();
            if (kind == ZV_VM_RETURN_NORMAL) {
                vm_background_run();
            }
            return kind;
        }

        // An exception arrived. Only the record is trusted from here on.
        zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
        const byte *ip = code_state->ip;
        zv_exc_stack_t *exc_stack = zv_code_state_exc_stack(code_state);
        zv_exc_stack_t *exc_sp = exc_stack + code_state->exc_sp_idx - 1;
        zv_obj_fun_bc_t *fun = code_state->fun_bc;

        if (*ip == ZV_BC_FOR_ITER && zv_obj_exception_match(exc, &zv_type_StopIteration)) {
            // The loop's iterator ended by raising: leave the loop.
            const byte *p = ip + 1;
            int32_t off = zv_bc_decode_jump(&p, false);
            code_state->ip = p + off;
            code_state->sp -= 4;
            continue;
        }
        if (*ip == ZV_BC_YIELD_FROM && zv_obj_exception_match(exc, &zv_type_StopIteration)) {
            // The delegated-to iterator finished: its value is the result.
            *code_state->sp = zv_obj_exception_get_value(exc);
            code_state->ip = ip + 1;
            continue;
        }

        vm_add_traceback(fun, ip, exc);

        // What is being handled is decided before running handlers are dropped,
        // so an error inside an except body is chained to that except's exception.
        zv_obj_t handled = vm_handled_exception(exc_stack, exc_sp);
        while (exc_sp >= exc_stack && exc_sp->handler <= ip) {
            --exc_sp;
        }
        vm_chain_if_unset(exc, handled);
        code_state->exc_sp_idx = (uint16_t)(exc_sp - exc_stack + 1);

        if (exc_sp < exc_stack) {
            code_state->state[0] = exc;
            return ZV_VM_RETURN_EXCEPTION;
        }

        zv_obj_t *sp = (zv_obj_t *)ZV_TAGPTR_PTR(exc_sp->val_sp);
        exc_sp->prev_exc = exc;
        *++sp = exc;
        code_state->sp = sp;
        code_state->ip = exc_sp->handler;
    }
}
