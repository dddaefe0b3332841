// The run-time layer: everything the interpreter loop and native code call to
// do Python things (names, operators, calls, iteration, unpacking, attribute
// access, raising, imports), the interpreter start-up, the machine-stack guard
// and the handling of pending exceptions.
//
// Invariants:
// - Every operation here either returns a valid object word or raises through
//   the non-local return; only the _maybe forms report "not found" by a null word.
// - The current globals and locals dictionaries (ZV_STATE_THREAD(dict_globals),
//   ZV_STATE_THREAD(dict_locals)) are never null while code runs.
// - Keyboard interrupts and the reload exception are only ever raised from
//   zv_handle_pending, on the main thread, never from interrupt context.
#pragma once

#include "py/obj.h"
#include "py/state.h"
#include "py/objexcept.h"

struct _zv_lexer_t;

// How one activation of the interpreter ended.
typedef enum {
    ZV_VM_RETURN_NORMAL = 0,     // returned; the value is at *sp
    ZV_VM_RETURN_YIELD = 1,      // yielded; the value is at *sp, ip/sp/exc_sp_idx saved
    ZV_VM_RETURN_EXCEPTION = 2,  // an exception escaped; it is in state[0]
} zv_vm_return_kind_t;

// ---- Start-up --------------------------------------------------------------

void zv_init(void);
void zv_deinit(void);

// ---- Pending work ----------------------------------------------------------

typedef enum {
    ZV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 0,
    ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    ZV_HANDLE_PENDING_CALLBACKS_ONLY = 2,
} zv_handle_pending_behaviour_t;

// Takes and clears the pending exception (interrupts masked while it is read and
// cleared, and unmasked again on every path) and raises it, or drops it with the
// clearing behaviour. While a finaliser runs (zv_call_function_1_protected),
// pending exceptions are left pending for the next check outside it.
void zv_handle_pending(zv_handle_pending_behaviour_t behaviour);
// Safe from interrupt context: only writes the pending word and wakes waiters.
void zv_sched_keyboard_interrupt(void);
// Makes the preallocated reload exception pending (auto-reload).
void zv_sched_reload_exception(void);
void zv_event_handle_nowait(void);
void zv_event_wait_indefinite(void);
void zv_event_wait_ms(zv_uint_t timeout_ms);
// Interrupt masking around the pending word, and the wake-up of a sleeping wait.
zv_uint_t zv_irq_disable(void);
void zv_irq_restore(zv_uint_t state);
void zv_event_signal_interrupt(void);

// The supervisor's background-callback queue; absent in builds without one.
ZV_WEAK void background_callback_run_all(void);
static inline void zv_background_run(void) {
    if (background_callback_run_all != nullptr) {
        background_callback_run_all();
    }
}

// Raises a pending exception if there is one (the background queue has run
// just before). The interpreter calls this at its pending-work checks.
void zv_pending_check(void);

// ---- Machine-stack guard ---------------------------------------------------

void zv_stack_ctrl_init(void);
void zv_stack_set_top(void *top);
void zv_stack_set_limit(size_t limit);
size_t zv_stack_usage(void);
// Raises RuntimeError "maximum recursion depth exceeded" when the machine stack
// used since stack_top reaches stack_limit.
void zv_cstack_check(void);
static inline void zv_stack_check(void) { zv_cstack_check(); }

// ---- Current dictionaries --------------------------------------------------

static inline zv_obj_dict_t *zv_locals_get(void) { return ZV_STATE_THREAD(dict_locals); }
static inline void zv_locals_set(zv_obj_dict_t *d) { ZV_STATE_THREAD(dict_locals) = d; }
static inline zv_obj_dict_t *zv_globals_get(void) { return ZV_STATE_THREAD(dict_globals); }
static inline void zv_globals_set(zv_obj_dict_t *d) { ZV_STATE_THREAD(dict_globals) = d; }

// ---- Names -----------------------------------------------------------------

zv_obj_t zv_load_name(qstr q);
zv_obj_t zv_load_global(qstr q);
zv_obj_t zv_load_build_class(void);
void zv_store_name(qstr q, zv_obj_t value);
void zv_store_global(qstr q, zv_obj_t value);
void zv_delete_name(qstr q);
void zv_delete_global(qstr q);

// ---- Operators -------------------------------------------------------------

extern const byte zv_unary_op_method_name[];
extern const byte zv_binary_op_method_name[];

zv_obj_t zv_unary_op(zv_unary_op_t op, zv_obj_t arg);
zv_obj_t zv_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs);
// Small-int by small-int arithmetic; null when the operation is not one of the
// small-int operations (the caller then goes the generic way). Allocates only
// when the result leaves the small-int range.
zv_obj_t zv_small_int_binary_op(zv_binary_op_t op, zv_int_t lhs, zv_int_t rhs);

// ---- Calls -----------------------------------------------------------------

zv_obj_t zv_call_function_0(zv_obj_t fun);
zv_obj_t zv_call_function_1(zv_obj_t fun, zv_obj_t arg);
zv_obj_t zv_call_function_2(zv_obj_t fun, zv_obj_t arg1, zv_obj_t arg2);
zv_obj_t zv_call_function_n_kw(zv_obj_t fun, size_t n_args, size_t n_kw, const zv_obj_t *args);
// args = (callable, self-or-null, arguments...).
zv_obj_t zv_call_method_n_kw(size_t n_args, size_t n_kw, const zv_obj_t *args);
zv_obj_t zv_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const zv_obj_t *args);
zv_obj_t zv_call_method_self_n_kw(zv_obj_t meth, zv_obj_t self, size_t n_args, size_t n_kw, const zv_obj_t *args);
// Calls fun(arg); an escaping exception is printed with its traceback to the
// console and swallowed. Pending exceptions are not raised inside the call.
void zv_call_function_1_protected(zv_obj_t fun, zv_obj_t arg);
// Parses, compiles and (when globals is given) runs a source. Restores the
// current dictionaries on every exit.
zv_obj_t zv_parse_compile_execute(struct _zv_lexer_t *lex, int input_kind, zv_obj_dict_t *globals,
                                  zv_obj_dict_t *locals);

// ---- Argument checking -----------------------------------------------------

// Wraps n_kw (name, value) pairs in a read-only, ordered map. Returns the
// element block to hand to zv_kw_map_unwrap once the map is no longer used
// (null when the pairs were wrapped in place).
zv_map_elem_t *zv_kw_map_wrap(zv_map_t *map, size_t n_kw, const zv_obj_t *pairs);
void zv_kw_map_unwrap(zv_map_elem_t *elems);

static inline void zv_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max,
                                    bool takes_kw) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw));
}

zv_int_t zv_arg_validate_int_min(zv_int_t i, zv_int_t min, qstr arg_name);
zv_int_t zv_arg_validate_int_range(zv_int_t i, zv_int_t min, zv_int_t max, qstr arg_name);
size_t zv_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name);
size_t zv_arg_validate_length_min(size_t length, size_t min, qstr arg_name);
size_t zv_arg_validate_length_max(size_t length, size_t max, qstr arg_name);
size_t zv_arg_validate_length(size_t length, size_t required_length, qstr arg_name);
zv_int_t zv_arg_validate_index_range(zv_int_t index, zv_int_t min, zv_int_t max, qstr arg_name);
zv_obj_t zv_arg_validate_type(zv_obj_t obj, const zv_obj_type_t *type, qstr arg_name);
zv_obj_t zv_arg_validate_type_or_none(zv_obj_t obj, const zv_obj_type_t *type, qstr arg_name);
zv_int_t zv_arg_validate_type_int(zv_obj_t obj, qstr arg_name);
ZV_NORETURN void zv_arg_error_invalid(qstr arg_name);
ZV_NORETURN void zv_arg_error_unimpl_kw(void);

// Built-in functions the run-time layer refers to directly.
ZV_DECLARE_CONST_FUN_OBJ_VAR(zv_builtin___build_class___obj);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_builtin_next_obj);

// The __getitem__ iterator, built in iter_buf (method and self in method_and_self).
zv_obj_t zv_obj_new_getitem_iter(zv_obj_t *method_and_self, zv_obj_iter_buf_t *iter_buf);

// ---- Iteration and unpacking -----------------------------------------------

zv_obj_t zv_getiter(zv_obj_t o, zv_obj_iter_buf_t *iter_buf);
zv_obj_t zv_iternext_allow_raise(zv_obj_t o);
zv_obj_t zv_iternext(zv_obj_t o);
void zv_unpack_sequence(zv_obj_t seq, size_t num, zv_obj_t *items);
void zv_unpack_ex(zv_obj_t seq, size_t num, zv_obj_t *items);

// ---- Attributes ------------------------------------------------------------

zv_obj_t zv_load_attr(zv_obj_t base, qstr attr);
void zv_load_method(zv_obj_t base, qstr attr, zv_obj_t *dest);
void zv_load_method_maybe(zv_obj_t base, qstr attr, zv_obj_t *dest);
void zv_load_method_protected(zv_obj_t obj, qstr attr, zv_obj_t *dest, bool catch_all_exc);
void zv_load_super_method(qstr attr, zv_obj_t *dest);
void zv_store_attr(zv_obj_t base, qstr attr, zv_obj_t val);
void zv_convert_member_lookup(zv_obj_t self, const zv_obj_type_t *type, zv_obj_t member, zv_obj_t *dest);

// ---- Raising and generators ------------------------------------------------

zv_obj_t zv_make_raise_obj(zv_obj_t o);
zv_vm_return_kind_t zv_resume(zv_obj_t self_in, zv_obj_t send_value, zv_obj_t throw_value, zv_obj_t *ret_val);

// ---- Imports ---------------------------------------------------------------

zv_obj_t zv_import_name(qstr name, zv_obj_t fromlist, zv_obj_t level);
zv_obj_t zv_import_from(zv_obj_t module, qstr name);
void zv_import_all(zv_obj_t module);

// ==== Raise helpers (exceptions area) =========================================
// BEGIN raise helpers
// Each builds the exception (never failing for lack of memory, see
// py/objexcept.h) and raises it. Messages are compressed texts, ZV_MSG("...").
#include "py/msg.h"
ZV_NORETURN void zv_raise_msg(const zv_obj_type_t *exc_type, zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_msg_varg(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_msg_vlist(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, va_list args);
ZV_NORETURN void zv_raise_msg_str(const zv_obj_type_t *exc_type, const char *msg);
ZV_NORETURN void zv_raise_type_arg(const zv_obj_type_t *exc_type, zv_obj_t arg);
ZV_NORETURN void zv_raise_ValueError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_TypeError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_AttributeError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_RuntimeError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_IndexError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_NotImplementedError(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_ValueError_varg(zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_TypeError_varg(zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_RuntimeError_varg(zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_IndexError_varg(zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_NotImplementedError_varg(zv_rom_error_text_t fmt, ...);
ZV_NORETURN void zv_raise_OSError(int errno_);
ZV_NORETURN void zv_raise_OSError_msg(zv_rom_error_text_t msg);
ZV_NORETURN void zv_raise_OSError_errno_str(int errno_, zv_obj_t str);
ZV_NORETURN void zv_raise_StopIteration(zv_obj_t arg);
ZV_NORETURN void zv_raise_ZeroDivisionError(void);
ZV_NORETURN void zv_raise_TypeError_int_conversion(zv_obj_t arg);
ZV_NORETURN void zv_raise_recursion_depth(void);
// END raise helpers
