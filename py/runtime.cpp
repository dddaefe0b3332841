// The run-time layer (see py/runtime.h): start-up, pending work, the
// machine-stack guard, names, operators, calls, iteration, unpacking,
// attribute access for objects that are not user classes, raising, resuming
// and imports.
#include "py/runtime.h"

#include <zephyr/kernel.h>

#include "py/bc.h"
#include "py/emitglue.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objgenerator.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/pystack.h"

#include "py/compile.h"

// Parts provided by areas that may be absent from a build: the default
// __import__, the stream line iterator.
zv_obj_t zv_builtin___import___default(size_t n_args, const zv_obj_t *args);
zv_obj_t zv_stream_unbuffered_iter(zv_obj_t self_in);

// Depth of finaliser calls and other regions where a pending exception must
// stay pending (it would otherwise be swallowed with the finaliser's errors).
static uint16_t vm_pending_hold_depth;

// ---- Start-up --------------------------------------------------------------------

void zv_init(void) {
    // Interning is set up first because later steps, such as the dict stores and the path list,
    // work with qstr values.
    qstr_init();
    // A word left over from an earlier run would otherwise be raised by the first pending check of
    // the new one.
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
    ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
    vm_pending_hold_depth = 0;

    // Both interrupt exceptions are built here, ahead of need, so that the scheduling functions
    // can publish one from interrupt context by storing its address, with no allocation.
    zv_obj_exception_initialize0(&ZV_STATE_VM(zv_kbd_exception), &zv_type_KeyboardInterrupt);
    zv_obj_exception_initialize0(&ZV_STATE_VM(zv_reload_exception), &zv_type_ReloadException);
    ZV_STATE_THREAD(warnings_action) = WARNINGS_DEFAULT;  // the filter does not survive a restart

    ZV_STATE_VM(zv_optimise_value) = 0;

    zv_obj_dict_init(&ZV_STATE_VM(zv_loaded_modules_dict), 3);
    // The main dictionary lives inside the VM state rather than on the heap. It becomes both
    // locals and globals below, and zv_load_name uses that equality to skip a second lookup in the
    // same map.
    zv_obj_dict_init(&ZV_STATE_VM(dict_main), 1);
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(&ZV_STATE_VM(dict_main)), ZV_OBJ_NEW_QSTR(ZV_QSTR___name__),
                      ZV_OBJ_NEW_QSTR(ZV_QSTR___main__));
    zv_locals_set(&ZV_STATE_VM(dict_main));
    zv_globals_set(&ZV_STATE_VM(dict_main));

    // Null means that no builtin has been overridden. zv_load_global, zv_load_build_class and
    // zv_import_name test for it before they touch the map.
    ZV_STATE_VM(zv_module_builtins_override_dict) = nullptr;

    zv_obj_t empty_str = ZV_OBJ_NEW_QSTR(ZV_QSTR_);
    ZV_STATE_VM(sys_mutable)[ZV_SYS_MUTABLE_PATH] = zv_obj_new_list(1, &empty_str);
    zv_obj_list_t *argv = &ZV_STATE_VM(zv_sys_argv_obj);
    // The argv list is a static object, so its header and fields are filled in by hand. A null
    // items pointer goes with alloc and len of 0.
    argv->base.type = &zv_type_list;
    argv->alloc = 0;
    argv->len = 0;
    argv->items = nullptr;
}

void zv_deinit(void) {
}

// ---- Pending work ----------------------------------------------------------------

void zv_handle_pending(zv_handle_pending_behaviour_t behaviour) {
    if (behaviour == ZV_HANDLE_PENDING_CALLBACKS_ONLY) {
        return;
    }
    // A cheap test without masking interrupts, since this is called often and the word is usually
    // null. The value is read again under the lock before it is used.
    if (ZV_STATE_THREAD(zv_pending_exception) == ZV_WORD_NULL) {
        return;
    }
    if (behaviour == ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS && vm_pending_hold_depth > 0) {
        // Inside a finaliser: leave it for the next check outside.
        return;
    }
    // Reading and clearing must be one step. If an interrupt stored a new exception between the
    // two, the clear would wipe it out and the request would be lost.
    zv_uint_t irq_state = zv_irq_disable();
    zv_obj_t obj = ZV_STATE_THREAD(zv_pending_exception);
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
    // Interrupts are unmasked on every path, before raising or returning.
    zv_irq_restore(irq_state);
    // The word is tested again because the first test ran with interrupts enabled. For a behaviour
    // that doesn't raise, the exception has already been removed from the state and is dropped
    // here.
    if (obj == ZV_WORD_NULL || behaviour != ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        return;
    }
    // The preallocated interrupts are reused: clear what an earlier raise left
    // on them (traceback, cause, context), here on the main thread.
    if (obj == ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception)) ||
        obj == ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_reload_exception))) {
        zv_obj_exception_clear_traceback(obj);
    }
    nlr_raise(obj);
}

void zv_pending_check(void) {
    zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
}

void zv_sched_keyboard_interrupt(void) {
    // Interrupt context: write the pending word only.
    ZV_STATE_THREAD(zv_pending_exception) = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception));
    // The word is written before the wake-up, so a main thread that wakes at once already finds
    // the exception to take.
    zv_event_signal_interrupt();
}

// Uses the same single word as the keyboard interrupt, so the later of two requests replaces the
// earlier one if no check ran in between.
void zv_sched_reload_exception(void) {
    ZV_STATE_THREAD(zv_pending_exception) = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_reload_exception));
    zv_event_signal_interrupt();
}

// Background work runs first, so an exception that it schedules is raised by the check that
// follows and not one round later. May therefore leave by raising.
void zv_event_handle_nowait(void) {
    zv_background_run();
    zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
}

// Makes one pass and returns without sleeping. A caller waiting for a condition has to test it
// again and loop.
void zv_event_wait_indefinite(void) {
    zv_event_handle_nowait();
}

void zv_event_wait_ms(zv_uint_t timeout_ms) {
    (void)timeout_ms;
    zv_event_handle_nowait();
}

// The wake-up of a sleeping main thread belongs to the port.
ZV_WEAK void port_wake_main_task(void);

// Returns the previous interrupt state as a key for zv_irq_restore. Pairs may nest: an inner
// restore puts back the masked state the inner disable found, so interrupts stay off until the
// outermost restore.
zv_uint_t zv_irq_disable(void) {
    return arch_irq_lock();
}

void zv_irq_restore(zv_uint_t state) {
    arch_irq_unlock(state);
}

void zv_event_signal_interrupt(void) {
    // The hook is declared weak, so its address is null when no port defines it. The wake-up is
    // then skipped, and the pending word is still seen at the next check.
    if (port_wake_main_task != nullptr) {
        port_wake_main_task();
    }
}

// ---- Machine-stack guard -----------------------------------------------------------

void zv_stack_ctrl_init(void) {
    // The address of a local stands for the current stack position. Frames already below this
    // point in the call chain aren't counted by zv_stack_usage, so this belongs as near to the
    // start of the thread as possible.
    volatile int stack_dummy;
    ZV_STATE_THREAD(stack_top) = (char *)&stack_dummy;
}

void zv_stack_set_top(void *top) {
    ZV_STATE_THREAD(stack_top) = (char *)top;
}

// The limit is compared with the distance from stack_top in bytes. It has to be smaller than the
// real stack, because code between two checks, and the raising of the recursion error itself,
// still need room.
void zv_stack_set_limit(size_t limit) {
    ZV_STATE_THREAD(stack_limit) = limit;
}

// Assumes a stack that grows towards lower addresses: with the top at 0x2000 and the local at
// 0x1800, usage is 0x800 bytes. The result is unsigned, so a stack_top set below the current
// position gives a huge value and makes the guard trip.
size_t zv_stack_usage(void) {
    volatile int stack_dummy;
    return (size_t)(ZV_STATE_THREAD(stack_top) - (char *)&stack_dummy);
}

// Called on paths that can recurse natively, such as zv_iternext, tuple hashing and the general
// part of zv_binary_op. Reaching the limit exactly already counts as too deep.
void zv_cstack_check(void) {
    if (ZV_UNLIKELY(zv_stack_usage() >= ZV_STATE_THREAD(stack_limit))) {
        zv_raise_recursion_depth();
    }
}

// ---- Names ---------------------------------------------------------------------

zv_obj_t zv_load_name(qstr q) {
    if (zv_locals_get() != zv_globals_get()) {
        zv_map_elem_t *elem = zv_map_lookup_qstr(&zv_locals_get()->map, q, ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return zv_load_global(q);
}

// Search order is the current globals, the builtins override dictionary, then the builtins module
// table. The override comes before the table so that a replaced builtin hides the built-in one. A
// name found in none of them raises NameError.
zv_obj_t zv_load_global(qstr q) {
    zv_map_elem_t *elem = zv_map_lookup_qstr(&zv_globals_get()->map, q, ZV_MAP_LOOKUP);
    if (elem == nullptr) {
        zv_obj_dict_t *override = ZV_STATE_VM(zv_module_builtins_override_dict);
        if (override != nullptr) {
            elem = zv_map_lookup(&override->map, ZV_OBJ_NEW_QSTR(q), ZV_MAP_LOOKUP);
        }
        if (elem == nullptr) {
            elem = zv_map_lookup_qstr(&zv_module_builtins.globals->map, q, ZV_MAP_LOOKUP);
            // An entry of a type this build lacks reads as a null word.
            if (elem == nullptr || elem->value == ZV_WORD_NULL) {
                zv_raise_msg_varg(&zv_type_NameError, ZV_MSG("name '%q' isn't defined"), q);
            }
        }
    }
    return elem->value;
}

// The override dictionary is searched before the built-in function, the same precedence as in
// zv_load_global, but globals aren't consulted.
zv_obj_t zv_load_build_class(void) {
    zv_obj_dict_t *override = ZV_STATE_VM(zv_module_builtins_override_dict);
    if (override != nullptr) {
        zv_map_elem_t *elem =
            zv_map_lookup(&override->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___build_class__), ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            return elem->value;
        }
    }
    return ZV_OBJ_FROM_PTR(&zv_builtin___build_class___obj);
}

void zv_store_name(qstr q, zv_obj_t value) {
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(zv_locals_get()), ZV_OBJ_NEW_QSTR(q), value);
}

void zv_delete_name(qstr q) {
    zv_obj_dict_delete(ZV_OBJ_FROM_PTR(zv_locals_get()), ZV_OBJ_NEW_QSTR(q));
}

void zv_store_global(qstr q, zv_obj_t value) {
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(zv_globals_get()), ZV_OBJ_NEW_QSTR(q), value);
}

void zv_delete_global(qstr q) {
    zv_obj_dict_delete(ZV_OBJ_FROM_PTR(zv_globals_get()), ZV_OBJ_NEW_QSTR(q));
}

// ---- Operator names ------------------------------------------------------------

// The operator names are stored as bytes: they must be static qstrs below 256.
static constexpr qstr operator_method_qstrs[] = {
    ZV_QSTR___abs__, ZV_QSTR___add__, ZV_QSTR___and__, ZV_QSTR___bool__, ZV_QSTR___complex__,
    ZV_QSTR___contains__, ZV_QSTR___divmod__, ZV_QSTR___eq__, ZV_QSTR___float__, ZV_QSTR___floordiv__,
    ZV_QSTR___ge__, ZV_QSTR___gt__, ZV_QSTR___hash__, ZV_QSTR___iadd__, ZV_QSTR___int__, ZV_QSTR___invert__,
    ZV_QSTR___isub__, ZV_QSTR___le__, ZV_QSTR___len__, ZV_QSTR___lshift__, ZV_QSTR___lt__, ZV_QSTR___matmul__,
    ZV_QSTR___mod__, ZV_QSTR___mul__, ZV_QSTR___ne__, ZV_QSTR___neg__, ZV_QSTR___or__, ZV_QSTR___pos__,
    ZV_QSTR___pow__, ZV_QSTR___radd__, ZV_QSTR___rand__, ZV_QSTR___rfloordiv__, ZV_QSTR___rlshift__,
    ZV_QSTR___rmatmul__, ZV_QSTR___rmod__, ZV_QSTR___rmul__, ZV_QSTR___ror__, ZV_QSTR___rpow__,
    ZV_QSTR___rrshift__, ZV_QSTR___rshift__, ZV_QSTR___rsub__, ZV_QSTR___rtruediv__, ZV_QSTR___rxor__,
    ZV_QSTR___sub__, ZV_QSTR___truediv__, ZV_QSTR___xor__,
};
// Evaluated at compile time for the assertion below. The names are stored as single bytes, so a
// qstr of 256 or more would be cut to its low 8 bits and silently name something else; with this
// check the build stops instead.
static constexpr bool all_below_256(const qstr *q, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (q[i] >= 256) {
            return false;
        }
    }
    return true;
}
static_assert(all_below_256(operator_method_qstrs, ZV_ARRAY_SIZE(operator_method_qstrs)));

// Indexed by the unary operator number, so the order must follow that enumeration. A null entry
// means the operator has no special method name. A name added here must also go into
// operator_method_qstrs, or the range check doesn't cover it.
const byte zv_unary_op_method_name[ZV_UNARY_OP_NUM_RUNTIME] = {
    (byte)ZV_QSTR___pos__, (byte)ZV_QSTR___neg__, (byte)ZV_QSTR___invert__, (byte)ZV_QSTRnull,
    (byte)ZV_QSTR___bool__, (byte)ZV_QSTR___len__, (byte)ZV_QSTR___hash__, (byte)ZV_QSTR___abs__,
    (byte)ZV_QSTR___int__, (byte)ZV_QSTR___float__, (byte)ZV_QSTR___complex__, (byte)ZV_QSTRnull,
};

// Indexed by the binary operator number. The in-place, plain and reversed blocks list the
// operators in the same order, from or to power, and the code moves between blocks by adding a
// constant distance. Inserting an operator into one block alone would shift the others onto wrong
// names and wrong operations.
const byte zv_binary_op_method_name[ZV_BINARY_OP_NUM_RUNTIME] = {
    (byte)ZV_QSTR___lt__, (byte)ZV_QSTR___gt__, (byte)ZV_QSTR___eq__, (byte)ZV_QSTR___le__, (byte)ZV_QSTR___ge__,
    (byte)ZV_QSTR___ne__, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull,
    // in-place: only add and subtract have their own special names
    (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull,
    (byte)ZV_QSTR___iadd__, (byte)ZV_QSTR___isub__, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull,
    (byte)ZV_QSTRnull, (byte)ZV_QSTRnull, (byte)ZV_QSTRnull,
    (byte)ZV_QSTR___or__, (byte)ZV_QSTR___xor__, (byte)ZV_QSTR___and__, (byte)ZV_QSTR___lshift__,
    (byte)ZV_QSTR___rshift__, (byte)ZV_QSTR___add__, (byte)ZV_QSTR___sub__, (byte)ZV_QSTR___mul__,
    (byte)ZV_QSTR___matmul__, (byte)ZV_QSTR___floordiv__, (byte)ZV_QSTR___truediv__, (byte)ZV_QSTR___mod__,
    (byte)ZV_QSTR___pow__, (byte)ZV_QSTR___divmod__, (byte)ZV_QSTR___contains__,
    (byte)ZV_QSTR___ror__, (byte)ZV_QSTR___rxor__, (byte)ZV_QSTR___rand__, (byte)ZV_QSTR___rlshift__,
    (byte)ZV_QSTR___rrshift__, (byte)ZV_QSTR___radd__, (byte)ZV_QSTR___rsub__, (byte)ZV_QSTR___rmul__,
    (byte)ZV_QSTR___rmatmul__, (byte)ZV_QSTR___rfloordiv__, (byte)ZV_QSTR___rtruediv__, (byte)ZV_QSTR___rmod__,
    (byte)ZV_QSTR___rpow__,
};

// An operator beyond the run-time range gives the null qstr instead of reading past the table.
static qstr unary_op_name(zv_unary_op_t op) {
    return (size_t)op < ZV_UNARY_OP_NUM_RUNTIME ? (qstr)zv_unary_op_method_name[op] : (qstr)ZV_QSTRnull;
}

static qstr binary_op_name(zv_binary_op_t op) {
    return (size_t)op < ZV_BINARY_OP_NUM_RUNTIME ? (qstr)zv_binary_op_method_name[op] : (qstr)ZV_QSTRnull;
}

// ---- Unary operations ------------------------------------------------------------

zv_obj_t zv_unary_op(zv_unary_op_t op, zv_obj_t arg) {
    if (op == ZV_UNARY_OP_NOT) {
        return zv_obj_new_bool(!zv_obj_is_true(arg));
    }
    if (zv_obj_is_small_int(arg)) {
        zv_int_t v = ZV_OBJ_SMALL_INT_VALUE(arg);
        switch (op) {
            case ZV_UNARY_OP_BOOL:
                return zv_obj_new_bool(v != 0);
            case ZV_UNARY_OP_HASH:
            case ZV_UNARY_OP_POSITIVE:
            case ZV_UNARY_OP_INT_MAYBE:
                return arg;
            case ZV_UNARY_OP_NEGATIVE:
                // The lowest small int has no positive counterpart in the small-int range, so its
                // negation needs an int object. The other values negate within the range.
                return v == ZV_SMALL_INT_MIN ? zv_obj_new_int(-v) : ZV_OBJ_NEW_SMALL_INT(-v);
            case ZV_UNARY_OP_ABS:
                if (v >= 0) {
                    return arg;
                }
                return v == ZV_SMALL_INT_MIN ? zv_obj_new_int(-v) : ZV_OBJ_NEW_SMALL_INT(-v);
            case ZV_UNARY_OP_INVERT:
                // Always fits, because ~v equals -v - 1 and maps the two's complement range onto
                // itself: ~5 is -6, and the lowest value becomes the highest.
                return ZV_OBJ_NEW_SMALL_INT(~v);
            default:
                // Other operations (length, float conversion...) go to the int type.
                break;
        }
    }
    if (op == ZV_UNARY_OP_HASH) {
        if (zv_obj_is_qstr(arg)) {
            return ZV_OBJ_NEW_SMALL_INT(qstr_hash(ZV_OBJ_QSTR_VALUE(arg)));
        }
        if (zv_obj_is_str_or_bytes(arg)) {
            const zv_obj_str_t *s = (const zv_obj_str_t *)ZV_OBJ_TO_PTR(arg);
            // A stored hash of 0 means that none has been computed yet. It is then worked out from
            // the bytes, but not written back to the object here.
            size_t h = s->hash != 0 ? s->hash : qstr_compute_hash(s->data, s->len);
            return ZV_OBJ_NEW_SMALL_INT((zv_int_t)h);
        }
        // Hashing nested tuples recurses through here.
        zv_cstack_check();
    }
    const zv_obj_type_t *type = zv_obj_get_type(arg);
    zv_unary_op_fun_t unary = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(type, unary_op);
    if (unary != nullptr) {
        zv_obj_t result = unary(op, arg);
        if (result != ZV_WORD_NULL) {
            return result;
        }
    } else if (op == ZV_UNARY_OP_HASH) {
        // Identity hash made from the object word, shifted and tagged as a small int. It applies
        // only to types without a unary_op slot; a type whose slot turns the hash request down
        // falls through to the TypeError, which makes its objects unhashable.
        return (zv_obj_t)(((zv_uint_t)arg << 1) | 1u);
    }
    // Defaults for an operation the type didn't answer. Truth falls back to true, so an object
    // without a truth or length test counts as true.
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return ZV_CONST_TRUE;
        case ZV_UNARY_OP_INT_MAYBE:
        case ZV_UNARY_OP_FLOAT_MAYBE:
        case ZV_UNARY_OP_COMPLEX_MAYBE:
        case ZV_UNARY_OP_LEN:
            if (op != ZV_UNARY_OP_LEN) {
                // The "maybe" conversions report failure with a null word instead of raising, so
                // the caller can try another way or choose its own error. Callers must test for
                // it.
                return ZV_WORD_NULL;
            }
            break;
        default:
            break;
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unsupported type for %q: '%s'"), unary_op_name(op),
                      zv_obj_get_type_str(arg));
}

// ---- Binary operations -----------------------------------------------------------

static zv_int_t small_int_floor_div(zv_int_t a, zv_int_t b) {
    zv_int_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        q -= 1;
    }
    return q;
}

// Gives the remainder the sign of the divisor, to match small_int_floor_div. For -7 and 2 the C++
// remainder -1 becomes 1, and -4 * 2 + 1 is -7 again; for 7 and -2 the remainder 1 becomes -1. The
// caller must rule out b == 0.
static zv_int_t small_int_mod(zv_int_t a, zv_int_t b) {
    zv_int_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) {
        r += b;
    }
    return r;
}

// Picks the representation by size: a tagged small int when the value fits, otherwise an int
// object. Arithmetic done in 64 bits passes through here so that no caller tags a value that is
// too wide.
static zv_obj_t new_int_from_i64(int64_t v) {
    if (ZV_SMALL_INT_FITS(v)) {
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)v);
    }
    return zv_obj_new_int_from_ll(v);
}

// Redoes a small-int operation whose result leaves the 32-bit range on int objects.
static zv_obj_t small_int_redo_as_int(zv_binary_op_t op, zv_int_t a, zv_int_t b) {
    return zv_obj_int_binary_op(op, zv_obj_new_int_from_ll(a), ZV_OBJ_NEW_SMALL_INT(b));
}

// Operates on two untagged small ints. A null word means the operator isn't defined for them, and
// zv_binary_op turns that into a TypeError; bad values, such as a zero divisor or a negative shift
// count, raise directly.
zv_obj_t zv_small_int_binary_op(zv_binary_op_t op, zv_int_t a, zv_int_t b) {
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        // Ints are immutable, so an in-place operator is the plain one. Adding the distance
        // between the two blocks maps, for example, in-place add to add.
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case ZV_BINARY_OP_LESS:
            return zv_obj_new_bool(a < b);
        case ZV_BINARY_OP_MORE:
            return zv_obj_new_bool(a > b);
        case ZV_BINARY_OP_LESS_EQUAL:
            return zv_obj_new_bool(a <= b);
        case ZV_BINARY_OP_MORE_EQUAL:
            return zv_obj_new_bool(a >= b);
        case ZV_BINARY_OP_EQUAL:
            return zv_obj_new_bool(a == b);
        case ZV_BINARY_OP_NOT_EQUAL:
            return zv_obj_new_bool(a != b);
        case ZV_BINARY_OP_IS:
            return zv_obj_new_bool(a == b);
        case ZV_BINARY_OP_OR:
            return ZV_OBJ_NEW_SMALL_INT(a | b);
        case ZV_BINARY_OP_XOR:
            return ZV_OBJ_NEW_SMALL_INT(a ^ b);
        case ZV_BINARY_OP_AND:
            return ZV_OBJ_NEW_SMALL_INT(a & b);
        case ZV_BINARY_OP_LSHIFT: {
            if (b < 0) {
                zv_raise_ValueError(ZV_MSG("negative shift count"));
            }
            // The order of the tests matters, since shifting a 32-bit word by 32 or more is
            // undefined in C++. The shift is then undone to see whether bits were lost: 3 << 30
            // becomes a negative word, and shifting it back gives -1 instead of 3, so the
            // operation is redone on int objects. The last test catches results that fit the word
            // but not a small int.
            if (b >= 32 || a != (zv_int_t)((zv_uint_t)a << b) >> b ||
                !ZV_SMALL_INT_FITS((zv_int_t)((zv_uint_t)a << b))) {
                return small_int_redo_as_int(op, a, b);
            }
            return ZV_OBJ_NEW_SMALL_INT((zv_int_t)((zv_uint_t)a << b));
        }
        case ZV_BINARY_OP_RSHIFT:
            if (b < 0) {
                zv_raise_ValueError(ZV_MSG("negative shift count"));
            }
            // The count is capped at 31 to stay within defined shifts. That already moves out
            // every bit but the sign, so 5 >> 40 gives 0 and -5 >> 40 gives -1, as for an
            // unbounded integer.
            return ZV_OBJ_NEW_SMALL_INT(a >> (b > 31 ? 31 : b));
        case ZV_BINARY_OP_ADD:
            return new_int_from_i64((int64_t)a + b);
        case ZV_BINARY_OP_SUBTRACT:
            return new_int_from_i64((int64_t)a - b);
        case ZV_BINARY_OP_MULTIPLY: {
            // Two 32-bit factors can't overflow a 64-bit product, so the range can be tested after
            // multiplying. Products within 32 bits may still be too wide for a small int, and
            // new_int_from_i64 settles that.
            int64_t r = (int64_t)a * b;
            if (r > INT32_MAX || r < INT32_MIN) {
                return small_int_redo_as_int(op, a, b);
            }
            return new_int_from_i64(r);
        }
        case ZV_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                zv_raise_ZeroDivisionError();
            }
            return new_int_from_i64(small_int_floor_div(a, b));
        case ZV_BINARY_OP_MODULO:
            if (b == 0) {
                zv_raise_ZeroDivisionError();
            }
            // The remainder is smaller in magnitude than the divisor, itself a small int, so it
            // can be tagged without a range test.
            return ZV_OBJ_NEW_SMALL_INT(small_int_mod(a, b));
        case ZV_BINARY_OP_DIVMOD: {
            if (b == 0) {
                zv_raise_ZeroDivisionError();
            }
            zv_obj_t items[2] = {new_int_from_i64(small_int_floor_div(a, b)), ZV_OBJ_NEW_SMALL_INT(small_int_mod(a, b))};
            return zv_obj_new_tuple(2, items);
        }
        case ZV_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                zv_raise_ZeroDivisionError();
            }
            return zv_obj_new_float((zv_float_t)a / (zv_float_t)b);
        case ZV_BINARY_OP_POWER: {
            if (b < 0) {
                // A negative exponent gives a fraction in general, so the float code takes over: 2
                // ** -1 is 0.5.
                return zv_obj_float_binary_op(op, (zv_float_t)a, ZV_OBJ_NEW_SMALL_INT(b));
            }
            // Square-and-multiply: each set bit of the exponent multiplies the current square into
            // the result. For 3 ** 5 the result becomes 3, the base goes to 9 and then 81, and 3 *
            // 81 gives 243. Both values are kept within 32 bits, so the next 64-bit product can't
            // overflow. An exponent of 0 skips the loop and gives 1.
            int64_t result = 1, base = a;
            zv_int_t e = b;
            while (e > 0) {
                if (e & 1) {
                    result *= base;
                    if (result > INT32_MAX || result < INT32_MIN) {
                        return small_int_redo_as_int(op, a, b);
                    }
                }
                e >>= 1;
                // Stops before a last squaring that nothing would use. For 50000 ** 1 that square
                // would exceed 32 bits and send an easy case to the slower int objects.
                if (e == 0) {
                    break;
                }
                base *= base;
                if (base > INT32_MAX || base < INT32_MIN) {
                    return small_int_redo_as_int(op, a, b);
                }
            }
            return new_int_from_i64(result);
        }
        default:
            return ZV_WORD_NULL;
    }
}

// Both callers' in-place and plain forms end here. The in-place operator is mapped to the plain
// one first, since most in-place entries in the name table are null and the message would have no
// operator to show.
ZV_NORETURN static void raise_unsupported_binary(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        // In-place forms have no method name of their own here.
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unsupported types for %q: '%q', '%q'"), binary_op_name(op),
                      (qstr)zv_obj_get_type(lhs)->name, (qstr)zv_obj_get_type(rhs)->name);
}

// Asks the type of lhs alone. A missing slot and a slot that declines look the same to the caller,
// a null word, which lets zv_binary_op go on to its next attempt.
static zv_obj_t binary_op_slot(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_binary_op_fun_t fun = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(zv_obj_get_type(lhs), binary_op);
    return fun == nullptr ? ZV_WORD_NULL : fun(op, lhs, rhs);
}

// Tries shortcuts for floats, identity, exception matching and small ints, then dispatches through
// the type slots: the operator as given, the plain form of an in-place operator, the reversed form
// on the right operand, and for containment a walk over the container. The order is part of the
// semantics, because the first attempt that answers wins. If none does, TypeError is raised.
zv_obj_t zv_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    if (zv_obj_is_float(lhs) && zv_obj_is_float(rhs)) {
        // Native loops (sum, sorting keys) reach here with two floats: the
        // float operation's results for the common operations, directly.
        zv_float_t a = zv_obj_float_get(lhs), b = zv_obj_float_get(rhs);
        switch (op) {
            case ZV_BINARY_OP_ADD:
            case ZV_BINARY_OP_INPLACE_ADD:
                return zv_obj_new_float(a + b);
            case ZV_BINARY_OP_SUBTRACT:
            case ZV_BINARY_OP_INPLACE_SUBTRACT:
                return zv_obj_new_float(a - b);
            case ZV_BINARY_OP_MULTIPLY:
            case ZV_BINARY_OP_INPLACE_MULTIPLY:
                return zv_obj_new_float(a * b);
            case ZV_BINARY_OP_LESS:
                return zv_obj_new_bool(a < b);
            case ZV_BINARY_OP_MORE:
                return zv_obj_new_bool(a > b);
            default:
                break;
        }
    }
    if (op == ZV_BINARY_OP_EQUAL || op == ZV_BINARY_OP_NOT_EQUAL) {
        return zv_obj_equal_not_equal(op, lhs, rhs);
    }
    if (op == ZV_BINARY_OP_IS) {
        return zv_obj_new_bool(lhs == rhs);
    }
    if (op == ZV_BINARY_OP_EXCEPTION_MATCH) {
        if (zv_obj_is_exception_type(rhs)) {
            return zv_obj_new_bool(zv_obj_exception_match(lhs, (const zv_obj_type_t *)ZV_OBJ_TO_PTR(rhs)));
        }
        if (zv_obj_is_type(rhs, &zv_type_tuple)) {
            const zv_obj_tuple_t *t = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(rhs);
            // The whole tuple is checked before anything is matched. With (ValueError, 3) the bad
            // second entry therefore raises TypeError even if the exception would have matched the
            // first.
            for (size_t i = 0; i < t->len; i++) {
                if (!zv_obj_is_exception_type(t->items[i])) {
                    raise_unsupported_binary(op, lhs, rhs);
                }
            }
            for (size_t i = 0; i < t->len; i++) {
                if (zv_obj_exception_match(lhs, (const zv_obj_type_t *)ZV_OBJ_TO_PTR(t->items[i]))) {
                    return ZV_CONST_TRUE;
                }
            }
            return ZV_CONST_FALSE;
        }
        raise_unsupported_binary(op, lhs, rhs);
    }
    if (zv_obj_is_small_int(lhs)) {
        if (zv_obj_is_small_int(rhs)) {
            zv_obj_t r = zv_small_int_binary_op(op, ZV_OBJ_SMALL_INT_VALUE(lhs), ZV_OBJ_SMALL_INT_VALUE(rhs));
            // Two small ints have no further type slot to try, so a declined operation raises
            // here.
            if (r == ZV_WORD_NULL) {
                raise_unsupported_binary(op, lhs, rhs);
            }
            return r;
        }
        if (zv_obj_is_float(rhs)) {
            zv_obj_t r = zv_obj_float_binary_op(op, (zv_float_t)ZV_OBJ_SMALL_INT_VALUE(lhs), rhs);
            if (r == ZV_WORD_NULL) {
                raise_unsupported_binary(op, lhs, rhs);
            }
            return r;
        }
        if (zv_obj_is_exact_obj_type(rhs, &zv_type_complex)) {
            zv_obj_t r = zv_obj_complex_binary_op(op, (zv_float_t)ZV_OBJ_SMALL_INT_VALUE(lhs), 0, rhs);
            if (r == ZV_WORD_NULL) {
                raise_unsupported_binary(op, lhs, rhs);
            }
            return r;
        }
    }
    if (zv_obj_is_float(lhs) && (zv_obj_is_float(rhs) || zv_obj_is_small_int(rhs))) {
        // What the float slot would answer, without the slot dispatch; an
        // operation floats lack goes the general way below.
        zv_obj_t r = zv_obj_float_binary_op(op, zv_obj_float_get(lhs), rhs);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    }
    if (op == ZV_BINARY_OP_IN) {
        // In "x in c" the container is on the right, but slots are looked up on the left operand.
        // Swapping the two and changing the operator lets the container answer, and the fallback
        // walk below relies on lhs being the container.
        op = ZV_BINARY_OP_CONTAINS;
        zv_obj_t tmp = lhs;
        lhs = rhs;
        rhs = tmp;
    }
    // Comparing deeply nested containers recurses through here.
    zv_cstack_check();

    zv_obj_t result = binary_op_slot(op, lhs, rhs);
    if (result != ZV_WORD_NULL) {
        return result;
    }
    // A type without an in-place version gets the plain operation, so "a += b" then yields a new
    // object instead of changing a.
    if (op >= ZV_BINARY_OP_INPLACE_OR && op <= ZV_BINARY_OP_INPLACE_POWER) {
        op = (zv_binary_op_t)(op + (ZV_BINARY_OP_OR - ZV_BINARY_OP_INPLACE_OR));
        result = binary_op_slot(op, lhs, rhs);
        if (result != ZV_WORD_NULL) {
            return result;
        }
    }
    if (op >= ZV_BINARY_OP_OR && op <= ZV_BINARY_OP_POWER) {
        // The right operand gets its chance with the operands swapped: for 2 * x, where the left
        // side declines, x is asked for the reversed multiply with 2 as the argument. Operators
        // outside the or-to-power block, such as divmod and comparisons, have no such step here.
        zv_binary_op_t rop = (zv_binary_op_t)(op + (ZV_BINARY_OP_REVERSE_OR - ZV_BINARY_OP_OR));
        result = binary_op_slot(rop, rhs, lhs);
        if (result != ZV_WORD_NULL) {
            return result;
        }
    }
    if (op == ZV_BINARY_OP_CONTAINS) {
        // No containment test: walk the container.
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t iter = zv_getiter(lhs, &iter_buf);
        zv_obj_t next;
        // Stops at the first equal item, so an iterator given as the container is left partly
        // consumed. A container that can't be iterated raises from zv_getiter.
        while ((next = zv_iternext(iter)) != ZV_WORD_STOP) {
            if (zv_obj_equal(next, rhs)) {
                return ZV_CONST_TRUE;
            }
        }
        return ZV_CONST_FALSE;
    }
    raise_unsupported_binary(op, lhs, rhs);
}

// ---- Calls ---------------------------------------------------------------------

zv_obj_t zv_call_function_0(zv_obj_t fun) {
    return zv_call_function_n_kw(fun, 0, 0, nullptr);
}

zv_obj_t zv_call_function_1(zv_obj_t fun, zv_obj_t arg) {
    return zv_call_function_n_kw(fun, 1, 0, &arg);
}

zv_obj_t zv_call_function_2(zv_obj_t fun, zv_obj_t arg1, zv_obj_t arg2) {
    zv_obj_t args[2] = {arg1, arg2};
    return zv_call_function_n_kw(fun, 2, 0, args);
}

// The common entry for calls. args holds n_args positional values followed by n_kw pairs of name
// and value, so n_args + 2 * n_kw words in all. A type without a call slot isn't callable and
// raises TypeError.
zv_obj_t zv_call_function_n_kw(zv_obj_t fun, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    if (zv_obj_is_exact_obj_type(fun, &zv_type_fun_bc)) {
        return zv_obj_fun_bc_call(fun, n_args, n_kw, args);  // the usual callee, without the slot lookup
    }
    const zv_obj_type_t *type = zv_obj_get_type(fun);
    zv_call_fun_t call = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(type, call);
    if (call == nullptr) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object isn't callable"), (qstr)type->name);
    }
    return call(fun, n_args, n_kw, args);
}

// Expects the layout that zv_load_method leaves: args[0] the function, args[1] self or a null
// word, then the arguments. With self the call starts at args[1] and counts one positional more;
// without it, it starts at args[2]. Either way nothing is copied.
zv_obj_t zv_call_method_n_kw(size_t n_args, size_t n_kw, const zv_obj_t *args) {
    int adjust = (args[1] == ZV_WORD_NULL) ? 0 : 1;
    return zv_call_function_n_kw(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

// For a method and self that aren't already next to the arguments. A temporary block on the Python
// stack puts self in front, and the positional count grows by one to match. Keyword arguments take
// two words each, hence n_args + 2 * n_kw.
zv_obj_t zv_call_method_self_n_kw(zv_obj_t meth, zv_obj_t self, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    size_t n_words = n_args + 2 * n_kw;
    zv_obj_t *all = (zv_obj_t *)zv_pystack_alloc((n_words + 1) * sizeof(zv_obj_t));
    all[0] = self;
    if (n_words != 0) {  // args may be null when there are none
        memcpy(all + 1, args, n_words * sizeof(zv_obj_t));
    }
    zv_obj_t res = zv_call_function_n_kw(meth, n_args + 1, n_kw, all);
    zv_pystack_free(all);
    return res;
}

// Grows the starred-call argument array, which is always the newest block on
// the Python stack (so it keeps its address).
static zv_obj_t *starred_args_ensure(zv_obj_t *args, size_t *alloc, size_t needed) {
    if (needed <= *alloc) {
        return args;
    }
    // Doubling keeps repeated one-item appends from an iterator cheap, and a larger need is met
    // exactly: from 4 words, a need of 5 gives 8 and a need of 20 gives 20.
    size_t new_alloc = *alloc * 2;
    if (new_alloc < needed) {
        new_alloc = needed;
    }
    // Releasing the newest block and allocating again extends it in place, so the arguments
    // already collected stay where they are without a copy. This holds only while nothing else is
    // allocated on top of it; the assertion below catches a moved block.
    zv_pystack_free(args);
    zv_obj_t *again = (zv_obj_t *)zv_pystack_alloc(new_alloc * sizeof(zv_obj_t));
    zv_assert(again == args);
    *alloc = new_alloc;
    return again;
}

// Flattens a call with starred arguments into one plain argument array. args holds the function, a
// self word if have_self is set, the positional values, the keyword pairs, and last a small int
// marking the starred positionals. The counts are packed as positional in the low byte and keyword
// in the next, so 0x0201 means one positional and two keyword entries.
zv_obj_t zv_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const zv_obj_t *args) {
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    zv_obj_t fun = args[0];
    const zv_obj_t *pos = args + 1;
    zv_obj_t self = ZV_WORD_NULL;
    if (have_self) {
        self = args[1];
        pos = args + 2;
    }
    // The mask comes right after the keyword pairs. For f(a, *b) it is 2, since bit 0 stands for a
    // and bit 1 for b.
    zv_uint_t star_args = (zv_uint_t)ZV_OBJ_SMALL_INT_VALUE(pos[n_args + 2 * n_kw]);

    // A first estimate, with one extra word for self. A starred value already has one word
    // counted, so a known length adds length - 1: f(*[1, 2, 3], 4) gives 2 + 1 + 2 = 5 words. An
    // iterator of unknown length adds nothing, and starred_args_ensure makes up the difference as
    // items arrive.
    size_t alloc = n_args + 1 + 2 * n_kw;
    for (size_t i = 0; i < n_args; i++) {
        if (star_args & (1u << i)) {
            zv_obj_t len = zv_obj_len_maybe(pos[i]);
            if (len != ZV_WORD_NULL && ZV_OBJ_SMALL_INT_VALUE(len) > 0) {
                alloc += (size_t)ZV_OBJ_SMALL_INT_VALUE(len) - 1;
            }
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        // A null word in place of the name marks a ** argument, whose mapping is the value of the
        // pair. Its own two words are already counted, so only the further entries add to the
        // estimate.
        if (pos[n_args + 2 * i] == ZV_WORD_NULL && zv_obj_is_type(pos[n_args + 2 * i + 1], &zv_type_dict)) {
            size_t len = zv_obj_dict_len(pos[n_args + 2 * i + 1]);
            if (len > 0) {
                alloc += 2 * (len - 1);
            }
        }
    }

    zv_obj_t *out = (zv_obj_t *)zv_pystack_alloc(alloc * sizeof(zv_obj_t));
    size_t n_out = 0;
    // The self word may be present but null, as when the method lookup found a plain function. It
    // must not be passed on as an argument.
    if (self != ZV_WORD_NULL) {
        out[n_out++] = self;
    }
    for (size_t i = 0; i < n_args; i++) {
        zv_obj_t arg = pos[i];
        if (!(star_args & (1u << i))) {
            out = starred_args_ensure(out, &alloc, n_out + 1);
            out[n_out++] = arg;
        } else if (zv_obj_is_type(arg, &zv_type_tuple) || zv_obj_is_type(arg, &zv_type_list)) {
            size_t len;
            zv_obj_t *items;
            // Tuples and lists expose their items as an array, so they are copied in one block
            // without building an iterator.
            zv_obj_get_array(arg, &len, &items);
            out = starred_args_ensure(out, &alloc, n_out + len);
            memcpy(out + n_out, items, len * sizeof(zv_obj_t));
            n_out += len;
        } else {
            zv_obj_iter_buf_t iter_buf;
            zv_obj_t iter = zv_getiter(arg, &iter_buf);
            zv_obj_t item;
            while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
                out = starred_args_ensure(out, &alloc, n_out + 1);
                out[n_out++] = item;
            }
        }
    }
    // Everything collected so far is positional. The keyword pairs follow in the same array but
    // are counted separately, as zv_call_function_n_kw expects.
    size_t n_pos_out = n_out;
    size_t n_kw_out = 0;
    for (size_t i = 0; i < n_kw; i++) {
        zv_obj_t key = pos[n_args + 2 * i];
        zv_obj_t value = pos[n_args + 2 * i + 1];
        if (key != ZV_WORD_NULL) {
            out = starred_args_ensure(out, &alloc, n_out + 2);
            out[n_out++] = key;
            out[n_out++] = value;
            n_kw_out++;
        } else if (zv_obj_is_dict_or_ordereddict(value)) {
            zv_map_t *map = zv_obj_dict_get_map(value);
            // The hash table is walked by slot, not by entry count, so empty slots have to be
            // skipped.
            for (size_t j = 0; j < map->alloc; j++) {
                if (zv_map_slot_is_filled(map, j)) {
                    zv_obj_t k = map->table[j].key;
                    // Keyword names are handed on as qstrs, so a key held as an ordinary string
                    // object is interned first.
                    if (!zv_obj_is_qstr(k)) {
                        size_t klen;
                        const char *kdata = zv_obj_str_get_data(k, &klen);
                        k = ZV_OBJ_NEW_QSTR(qstr_from_strn(kdata, klen));
                    }
                    out = starred_args_ensure(out, &alloc, n_out + 2);
                    out[n_out++] = k;
                    out[n_out++] = map->table[j].value;
                    n_kw_out++;
                }
            }
        } else {
            // Any other mapping is read through its own keys and __getitem__ methods. dest has
            // three words: method, self and the key for each lookup; it can be reused for the
            // second method because keys has already been called.
            zv_obj_t dest[3];
            zv_load_method(value, ZV_QSTR_keys, dest);
            zv_obj_t keys = zv_call_method_n_kw(0, 0, dest);
            zv_obj_iter_buf_t iter_buf;
            zv_obj_t iter = zv_getiter(keys, &iter_buf);
            zv_load_method(value, ZV_QSTR___getitem__, dest);
            zv_obj_t k;
            while ((k = zv_iternext(iter)) != ZV_WORD_STOP) {
                dest[2] = k;
                // The lookup uses the key as the mapping supplied it. Interning comes afterwards
                // and affects only the name passed to the callee.
                zv_obj_t v = zv_call_method_n_kw(1, 0, dest);
                if (!zv_obj_is_qstr(k)) {
                    size_t klen;
                    const char *kdata = zv_obj_str_get_data(k, &klen);
                    k = ZV_OBJ_NEW_QSTR(qstr_from_strn(kdata, klen));
                }
                out = starred_args_ensure(out, &alloc, n_out + 2);
                out[n_out++] = k;
                out[n_out++] = v;
                n_kw_out++;
            }
        }
    }
    zv_obj_t res = zv_call_function_n_kw(fun, n_pos_out, n_kw_out, out);
    zv_pystack_free(out);
    return res;
}

// Calls fun and prints an exception instead of passing it on, for callers that have no one to
// raise to. The raised hold depth makes zv_handle_pending leave a pending exception in place until
// a check after this call. It is a counter, not a flag, because such calls can nest.
void zv_call_function_1_protected(zv_obj_t fun, zv_obj_t arg) {
    // A pending interrupt met inside (a finaliser, typically) stays pending:
    // raised here it would be printed and lost.
    vm_pending_hold_depth++;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_call_function_1(fun, arg);
        nlr_pop();
    } else {
        zv_obj_print_exception(&zv_plat_print, (zv_obj_t)(uintptr_t)nlr.ret_val);
    }
    vm_pending_hold_depth--;
}

// Puts the saved dictionaries back when an exception passes.
struct dicts_restore_t {
    // Links this record into the chain of callbacks run when an exception passes. The record lives
    // in the C++ frame of its user, so it must be taken off the chain before that function
    // returns.
    nlr_jump_callback_node_t node;
    zv_obj_dict_t *globals;
    zv_obj_dict_t *locals;
};

static void dicts_restore(void *ctx) {
    dicts_restore_t *r = (dicts_restore_t *)ctx;
    zv_globals_set(r->globals);
    zv_locals_set(r->locals);
}

// Parses and compiles the source and, when globals is given, runs the result and returns its
// value. With null globals the compiled module function is returned uncalled, for the caller to
// run later. The caller's dictionaries are back in place on return as well as after an exception.
zv_obj_t zv_parse_compile_execute(struct _zv_lexer_t *lex, int input_kind, zv_obj_dict_t *globals,
                                  zv_obj_dict_t *locals) {
    dicts_restore_t restore;
    restore.globals = zv_globals_get();
    restore.locals = zv_locals_get();
    // Registered before either dictionary is changed, so an error at any later step, a syntax
    // error included, restores both.
    nlr_push_jump_callback(&restore.node, dicts_restore);
    if (globals != nullptr) {
        zv_globals_set(globals);
    }
    if (locals != nullptr) {
        zv_locals_set(locals);
    }
    // Copied out before the parser is given the lexer, so that compiling doesn't depend on the
    // lexer's state afterwards.
    qstr source_name = lex->source_name;
    zv_parse_tree_t tree = zv_parse(lex, (zv_parse_input_kind_t)input_kind);
    zv_obj_t module_fun = zv_compile(&tree, source_name, input_kind == ZV_PARSE_SINGLE_INPUT);
    zv_obj_t ret = module_fun;
    if (globals != nullptr) {
        ret = zv_call_function_0(module_fun);
    }
    // The argument true also runs the callback, which is how the dictionaries are restored on the
    // normal path.
    nlr_pop_jump_callback(true);
    return ret;
}

// ---- Iteration -----------------------------------------------------------------

zv_obj_t zv_getiter(zv_obj_t o, zv_obj_iter_buf_t *iter_buf) {
    const zv_obj_type_t *type = zv_obj_get_type(o);
    zv_uint_t kind = type->flags & ZV_TYPE_FLAG_ITER_MASK;
    // Types of these two kinds hold no separate iterator: the object itself is stepped, so
    // iterating it twice continues where the first pass stopped.
    if (kind == ZV_TYPE_ITER_SLOT_NEXT || kind == ZV_TYPE_ITER_SLOT_STREAM) {
        return o;
    }
    if (ZV_OBJ_TYPE_HAS_SLOT(type, iter)) {
        zv_getiter_fun_t getiter;
        // The meaning of the iter slot depends on the kind in the type flags. For a pair it points
        // to a record holding both functions; otherwise the slot is the getiter function itself.
        // Calling it without this test would jump into data.
        if (kind == ZV_TYPE_ITER_SLOT_PAIR) {
            getiter = ((const zv_getiter_iternext_custom_t *)ZV_OBJ_TYPE_GET_SLOT(type, iter))->getiter;
        } else {
            getiter = (zv_getiter_fun_t)ZV_OBJ_TYPE_GET_SLOT(type, iter);
        }
        if (getiter != nullptr) {
            // User classes are passed the null buffer as it is, which saves an allocation.
            if (iter_buf == nullptr && !zv_obj_is_user_class_type(type)) {
                iter_buf = zv_obj_malloc(zv_obj_iter_buf_t, nullptr);
            }
            zv_obj_t iter = getiter(o, iter_buf);
            // A null result means the type found no way to iterate after all, and the __getitem__
            // fallback is tried next.
            if (iter != ZV_WORD_NULL) {
                return iter;
            }
        }
    }
    // Fall back to indexing through __getitem__.
    zv_obj_t dest[2];
    zv_load_method_maybe(o, ZV_QSTR___getitem__, dest);
    if (dest[0] != ZV_WORD_NULL) {
        if (iter_buf == nullptr) {
            iter_buf = zv_obj_malloc(zv_obj_iter_buf_t, nullptr);
        }
        return zv_obj_new_getitem_iter(dest, iter_buf);
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object isn't iterable"), (qstr)type->name);
}

// Gives the native step function for a type, or null if it has none. Null isn't an error by
// itself: the callers then look for a __next__ method.
static zv_iternext_fun_t type_get_iternext(const zv_obj_type_t *type) {
    zv_uint_t kind = type->flags & ZV_TYPE_FLAG_ITER_MASK;
    if (kind == ZV_TYPE_ITER_SLOT_NEXT) {
        return (zv_iternext_fun_t)ZV_OBJ_TYPE_GET_SLOT_OR_NULL(type, iter);
    }
    if (kind == ZV_TYPE_ITER_SLOT_PAIR && ZV_OBJ_TYPE_HAS_SLOT(type, iter)) {
        return ((const zv_getiter_iternext_custom_t *)ZV_OBJ_TYPE_GET_SLOT(type, iter))->iternext;
    }
    if (kind == ZV_TYPE_ITER_SLOT_STREAM) {
        return zv_stream_unbuffered_iter;
    }
    return nullptr;
}

// Native loops over iterators (sum, max, any, deque, ...) may run for very
// long without reaching an interpreter pending-work check: every step takes
// a pending interrupt, as a step of a Python iterator would.
static inline void iternext_take_pending(void) {
    if (ZV_UNLIKELY(ZV_STATE_THREAD(zv_pending_exception) != ZV_WORD_NULL)) {
        zv_pending_check();
    }
}

// Steps an iterator and leaves exceptions alone: a native step function reports the end as the
// stop word, while a __next__ method written in Python may raise StopIteration straight through to
// the caller. Callers must be ready for both; zv_iternext offers the stop word alone.
zv_obj_t zv_iternext_allow_raise(zv_obj_t o) {
    iternext_take_pending();
    const zv_obj_type_t *type = zv_obj_get_type(o);
    zv_iternext_fun_t next = type_get_iternext(type);
    if (next != nullptr) {
        // Cleared before the step so that a value left by an earlier iterator can't be taken for
        // the result of this one when it ends without a value.
        ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
        return next(o);
    }
    zv_obj_t dest[2];
    zv_load_method_maybe(o, ZV_QSTR___next__, dest);
    if (dest[0] != ZV_WORD_NULL) {
        return zv_call_method_n_kw(0, 0, dest);
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object isn't an iterator"), (qstr)type->name);
}

// Steps an iterator and reports its end as the stop word, even when __next__ raises StopIteration.
// Native loops can therefore simply compare the result, while other exceptions pass through them.
zv_obj_t zv_iternext(zv_obj_t o) {
    zv_cstack_check();
    iternext_take_pending();
    const zv_obj_type_t *type = zv_obj_get_type(o);
    if (type == &zv_type_gen_instance) {
        // Native loops over generators (sum, zip, map, ...): the iternext slot, directly.
        ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
        return zv_obj_gen_next(o);
    }
    zv_iternext_fun_t next = type_get_iternext(type);
    if (next != nullptr) {
        ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
        return next(o);
    }
    zv_obj_t dest[2];
    zv_load_method_maybe(o, ZV_QSTR___next__, dest);
    if (dest[0] == ZV_WORD_NULL) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object isn't an iterator"), (qstr)type->name);
    }
    // The exception trap is set up just for this last case, so native iterators don't pay for it.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_obj_t ret = zv_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return ret;
    }
    zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
    if (zv_obj_exception_match(exc, &zv_type_StopIteration)) {
        // The value carried by StopIteration would be lost when the exception is turned into the
        // stop word, so it is kept in the thread state for whoever needs the iterator's result.
        ZV_STATE_THREAD(stop_iteration_arg) = zv_obj_exception_get_value(exc);
        return ZV_WORD_STOP;
    }
    // Any other exception continues to the outer handler unchanged.
    nlr_jump(nlr.ret_val);
}

// ---- Unpacking -----------------------------------------------------------------

ZV_NORETURN static void raise_need_more(size_t got) {
    zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("need more than %d values to unpack"), (int)got);
}

ZV_NORETURN static void raise_too_many(size_t expected) {
    zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("too many values to unpack (expected %d)"), (int)expected);
}

// Writes exactly num items in reverse: "a, b, c = 1, 2, 3" fills items with 3, 2, 1. The first
// value ends at the highest index, which is the top when items is part of an upward-growing stack,
// so the targets can be stored from left to right.
void zv_unpack_sequence(zv_obj_t seq, size_t num, zv_obj_t *items) {
    if (zv_obj_is_type(seq, &zv_type_tuple) || zv_obj_is_type(seq, &zv_type_list)) {
        size_t len;
        zv_obj_t *seq_items;
        zv_obj_get_array(seq, &len, &seq_items);
        // For a tuple or list the length is checked before anything is written, so items is
        // untouched when this raises.
        if (len < num) {
            raise_need_more(len);
        }
        if (len > num) {
            raise_too_many(num);
        }
        for (size_t i = 0; i < num; i++) {
            items[i] = seq_items[num - 1 - i];
        }
        return;
    }
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iter = zv_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num; i++) {
        zv_obj_t item = zv_iternext(iter);
        if (item == ZV_WORD_STOP) {
            raise_need_more(i);
        }
        items[num - 1 - i] = item;
    }
    // One more step is needed to tell an exact match from too many values. An endless iterator
    // thus fails after num + 1 steps instead of hanging.
    if (zv_iternext(iter) != ZV_WORD_STOP) {
        raise_too_many(num);
    }
}

// Unpacks around a starred target. The low byte of num_in counts the targets before the star and
// the next byte those after it. items receives the right values reversed, then the list, then the
// left values reversed: "a, *b, c, d = 1, 2, 3, 4, 5" gives 5, 4, [2, 3], 1.
void zv_unpack_ex(zv_obj_t seq, size_t num_in, zv_obj_t *items) {
    size_t num_left = num_in & 0xff;
    size_t num_right = (num_in >> 8) & 0xff;
    if (zv_obj_is_type(seq, &zv_type_tuple) || zv_obj_is_type(seq, &zv_type_list)) {
        size_t len;
        zv_obj_t *seq_items;
        zv_obj_get_array(seq, &len, &seq_items);
        if (len < num_left + num_right) {
            raise_need_more(len);
        }
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[len - 1 - i];
        }
        // The list gets what is left between both ends: with five items, one left and two right it
        // takes 5 - 1 - 2 = 2, starting after the left ones. It may be empty.
        items[num_right] = zv_obj_new_list(len - num_left - num_right, seq_items + num_left);
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        return;
    }
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iter = zv_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num_left; i++) {
        zv_obj_t item = zv_iternext(iter);
        if (item == ZV_WORD_STOP) {
            raise_need_more(i);
        }
        items[num_right + num_left - i] = item;
    }
    // An iterator doesn't tell where its end is, so everything after the left targets is gathered
    // first and the right targets are cut off the end afterwards.
    zv_obj_t rest = zv_obj_new_list(0, nullptr);
    zv_obj_t item;
    while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
        zv_obj_list_append(rest, item);
    }
    size_t rest_len;
    zv_obj_t *rest_items;
    zv_obj_list_get(rest, &rest_len, &rest_items);
    if (rest_len < num_right) {
        // Counts what the iterator really produced: "a, *b, c" over a single item reports that
        // more than 1 value is needed.
        raise_need_more(num_left + rest_len);
    }
    items[num_right] = rest;
    for (size_t i = 0; i < num_right; i++) {
        items[num_right - 1 - i] = rest_items[rest_len - num_right + i];
    }
    // The list is shortened last, because the right values were read from its tail just above.
    // With 2, 3, 4, 5 gathered and two right targets, 4 and 5 are copied out and 2, 3 remain.
    zv_obj_list_set_len(rest, rest_len - num_right);
}

// ---- Attributes ------------------------------------------------------------------

void zv_convert_member_lookup(zv_obj_t self, const zv_obj_type_t *type, zv_obj_t member, zv_obj_t *dest) {
    if (zv_obj_is_obj(member)) {
        const zv_obj_type_t *m_type = zv_obj_get_type(member);
        if (m_type->flags & ZV_TYPE_FLAG_METHOD_LIKE) {
            // A native function stored in a user class isn't bound: with "f = len" in a class
            // body, calling f on an instance passes the given arguments and not the instance.
            if ((m_type->flags & ZV_TYPE_FLAG_NATIVE_FUNCTION) && zv_obj_is_user_class_type(type)) {
                dest[0] = member;
            } else if (self == ZV_WORD_NULL && (m_type->flags & ZV_TYPE_FLAG_NATIVE_FUNCTION) &&
                       type != &zv_type_object) {
                // Taken from a native type without an instance, the function would receive its
                // first argument unverified. The wrapper carries the type along so that the
                // argument can be checked against it.
                dest[0] = zv_obj_new_checked_fun(type, member);
            } else {
                dest[0] = member;
                dest[1] = self;
            }
            return;
        }
        if (m_type == &zv_type_staticmethod) {
            dest[0] = ((const zv_obj_static_class_method_t *)ZV_OBJ_TO_PTR(member))->fun;
            return;
        }
        if (m_type == &zv_type_classmethod) {
            dest[0] = ((const zv_obj_static_class_method_t *)ZV_OBJ_TO_PTR(member))->fun;
            // A class method is bound to a class: the type searched when there is no self, self
            // when that is already a type, and otherwise the type of the instance.
            if (self == ZV_WORD_NULL) {
                dest[1] = ZV_OBJ_FROM_PTR(type);
            } else if (zv_obj_is_type(self, &zv_type_type)) {
                dest[1] = self;
            } else {
                dest[1] = ZV_OBJ_FROM_PTR(zv_obj_get_type(self));
            }
            return;
        }
        // The getter runs during the lookup, so dest[0] holds the property's value. Without an
        // instance, or for a user class type, the property object itself is returned by the last
        // line.
        if (m_type == &zv_type_property && self != ZV_WORD_NULL && !zv_obj_is_user_class_type(type)) {
            zv_obj_t getter = zv_obj_property_get(member)[0];
            if (getter == ZV_CONST_NONE) {
                zv_raise_AttributeError(ZV_MSG("unreadable attribute"));
            }
            dest[0] = zv_call_function_1(getter, self);
            return;
        }
    }
    dest[0] = member;
}

// Looks up attr and leaves dest as a function and self pair, or both words null when it isn't
// found. Missing attributes don't raise here, but a type's own attribute handler or a property
// getter still may.
void zv_load_method_maybe(zv_obj_t obj, qstr attr, zv_obj_t *dest) {
    dest[0] = ZV_WORD_NULL;
    dest[1] = ZV_WORD_NULL;
    const zv_obj_type_t *type = zv_obj_get_type(obj);
    if (attr == ZV_QSTR___class__) {
        dest[0] = ZV_OBJ_FROM_PTR(type);
        return;
    }
    // Native iterators of this kind have no __next__ entry to find, so the builtin next function
    // bound to the object stands in for it.
    if (attr == ZV_QSTR___next__ && (type->flags & ZV_TYPE_FLAG_ITER_MASK) == ZV_TYPE_ITER_SLOT_NEXT) {
        dest[0] = ZV_OBJ_FROM_PTR(&zv_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    zv_attr_fun_t attr_fun = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(type, attr);
    if (attr_fun != nullptr) {
        attr_fun(obj, attr, dest);
        // The handler normally has the last word, even when it found nothing. The sentinel in
        // dest[1] is its request to go on to the type's locals dictionary, and it has to be
        // replaced by null so that it isn't taken for a self.
        if (dest[1] != ZV_WORD_SENTINEL) {
            return;
        }
        dest[1] = ZV_WORD_NULL;
    }
    if (ZV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        zv_obj_dict_t *locals = ZV_OBJ_TYPE_GET_SLOT(type, locals_dict);
        zv_map_elem_t *elem = zv_map_lookup_qstr(&locals->map, attr, ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            zv_obj_t member = elem->value;
            // A property counts as missing unless the type's flags allow descriptor members;
            // otherwise its getter would be run by the conversion below.
            if (zv_obj_is_type(member, &zv_type_property) && !(type->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS)) {
                return;
            }
            zv_convert_member_lookup(obj, type, member, dest);
        }
    }
}

void zv_load_method(zv_obj_t base, qstr attr, zv_obj_t *dest) {
    zv_load_method_maybe(base, attr, dest);
    if (dest[0] == ZV_WORD_NULL) {
        if (zv_obj_is_type(base, &zv_type_type)) {
            zv_raise_msg_varg(&zv_type_AttributeError, ZV_MSG("type object '%q' has no attribute '%q'"),
                              (qstr)((const zv_obj_type_t *)ZV_OBJ_TO_PTR(base))->name, attr);
        }
        zv_raise_msg_varg(&zv_type_AttributeError, ZV_MSG("'%s' object has no attribute '%q'"),
                          zv_obj_get_type_str(base), attr);
    }
}

// A lookup that turns a raised AttributeError into "not found". With catch_all_exc set, other
// exceptions are swallowed as well; without it they go on to the outer handler.
void zv_load_method_protected(zv_obj_t obj, qstr attr, zv_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_load_method_maybe(obj, attr, dest);
        nlr_pop();
    } else {
        zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
        if (!catch_all_exc && !zv_obj_exception_match(exc, &zv_type_AttributeError)) {
            nlr_jump(nlr.ret_val);
        }
        // The failed lookup may have written one of the words before it raised, so both are
        // cleared.
        dest[0] = ZV_WORD_NULL;
        dest[1] = ZV_WORD_NULL;
    }
}

// Reads an attribute as a value. A pair with a self can't be returned in one word, so it is
// wrapped in a bound method object; that is the allocation callers avoid by using zv_load_method
// when they mean to call.
zv_obj_t zv_load_attr(zv_obj_t base, qstr attr) {
    zv_obj_t dest[2];
    zv_load_method(base, attr, dest);
    if (dest[1] == ZV_WORD_NULL) {
        return dest[0];
    }
    return zv_obj_new_bound_meth(dest[0], dest[1]);
}

void zv_load_super_method(qstr attr, zv_obj_t *dest) {
    zv_obj_super_load_method(attr, dest);
}

// Stores value, or deletes the attribute when value is a null word. What neither the type's
// handler nor a property accepts ends in AttributeError.
void zv_store_attr(zv_obj_t base, qstr attr, zv_obj_t value) {
    const zv_obj_type_t *type = zv_obj_get_type(base);
    zv_attr_fun_t attr_fun = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(type, attr);
    if (attr_fun != nullptr) {
        // The sentinel in dest[0] tells the handler that this is a store or delete and not a load.
        // It reports success by setting dest[0] to null; anything else means that it refused.
        zv_obj_t dest[2] = {ZV_WORD_SENTINEL, value};
        attr_fun(base, attr, dest);
        if (dest[0] == ZV_WORD_NULL) {
            return;
        }
    } else if (ZV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
        zv_obj_dict_t *locals = ZV_OBJ_TYPE_GET_SLOT(type, locals_dict);
        zv_map_elem_t *elem = zv_map_lookup(&locals->map, ZV_OBJ_NEW_QSTR(attr), ZV_MAP_LOOKUP);
        if (elem != nullptr && zv_obj_is_type(elem->value, &zv_type_property)) {
            // The property's functions are ordered getter, setter, deleter. None in the needed
            // place makes the attribute read-only or undeletable, and control reaches the error
            // below.
            const zv_obj_t *proxy = zv_obj_property_get(elem->value);
            if (value != ZV_WORD_NULL && proxy[1] != ZV_CONST_NONE) {
                zv_call_function_2(proxy[1], base, value);
                return;
            }
            if (value == ZV_WORD_NULL && proxy[2] != ZV_CONST_NONE) {
                zv_call_function_1(proxy[2], base);
                return;
            }
        }
    }
    zv_raise_msg_varg(&zv_type_AttributeError, ZV_MSG("can't set attribute '%q'"), attr);
}

// ---- Raising and resuming ------------------------------------------------------

zv_vm_return_kind_t zv_resume(zv_obj_t self_in, zv_obj_t send_value, zv_obj_t throw_value, zv_obj_t *ret_val) {
    // Exactly one of the two must be given. The branches below take a null send_value to mean that
    // there is something to throw.
    zv_assert((send_value != ZV_WORD_NULL) ^ (throw_value != ZV_WORD_NULL));
    const zv_obj_type_t *type = zv_obj_get_type(self_in);
    if (type == &zv_type_gen_instance || type == &zv_type_coro_instance) {
        return zv_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    zv_iternext_fun_t next = type_get_iternext(type);
    // Sending None is the same as asking for the next item, so a native iterator can serve it
    // although it has no send method.
    if (send_value == ZV_CONST_NONE && next != nullptr) {
        ZV_STATE_THREAD(stop_iteration_arg) = ZV_WORD_NULL;
        zv_obj_t ret = next(self_in);
        if (ret != ZV_WORD_STOP) {
            *ret_val = ret;
            return ZV_VM_RETURN_YIELD;
        }
        zv_obj_t arg = ZV_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg == ZV_WORD_NULL ? ZV_CONST_NONE : arg;
        return ZV_VM_RETURN_NORMAL;
    }
    zv_obj_t dest[3];
    if (send_value != ZV_WORD_NULL) {
        if (send_value == ZV_CONST_NONE) {
            zv_load_method_maybe(self_in, ZV_QSTR___next__, dest);
            if (dest[0] != ZV_WORD_NULL) {
                *ret_val = zv_call_method_n_kw(0, 0, dest);
                return ZV_VM_RETURN_YIELD;
            }
        }
        zv_load_method(self_in, ZV_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = zv_call_method_n_kw(1, 0, dest);
        return ZV_VM_RETURN_YIELD;
    }
    // GeneratorExit asks the iterator to shut down, so close is called instead of throw and its
    // result counts as normal completion. An iterator without close falls through, and the
    // exception is handed back to the caller.
    if (zv_obj_exception_match(throw_value, &zv_type_GeneratorExit)) {
        zv_load_method_maybe(self_in, ZV_QSTR_close, dest);
        if (dest[0] != ZV_WORD_NULL) {
            *ret_val = zv_call_method_n_kw(0, 0, dest);
            return ZV_VM_RETURN_NORMAL;
        }
    } else {
        zv_load_method_maybe(self_in, ZV_QSTR_throw, dest);
        if (dest[0] != ZV_WORD_NULL) {
            dest[2] = throw_value;
            *ret_val = zv_call_method_n_kw(1, 0, dest);
            return ZV_VM_RETURN_YIELD;
        }
    }
    // A StopIteration that leaves here as it is could be mistaken for the ordinary end of an
    // iteration, so it is replaced by a RuntimeError.
    if (zv_obj_exception_match(throw_value, &zv_type_StopIteration)) {
        *ret_val = zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("generator raised StopIteration"));
    } else {
        *ret_val = zv_make_raise_obj(throw_value);
    }
    return ZV_VM_RETURN_EXCEPTION;
}

// ---- Imports -------------------------------------------------------------------

zv_obj_t zv_import_name(qstr name, zv_obj_t fromlist, zv_obj_t level) {
    zv_obj_t args[5] = {ZV_OBJ_NEW_QSTR(name), ZV_OBJ_FROM_PTR(zv_globals_get()), ZV_CONST_NONE, fromlist, level};
    zv_obj_dict_t *override = ZV_STATE_VM(zv_module_builtins_override_dict);
    if (override != nullptr) {
        zv_map_elem_t *elem = zv_map_lookup(&override->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___import__), ZV_MAP_LOOKUP);
        if (elem != nullptr) {
            return zv_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    return zv_builtin___import___default(5, args);
}

// Fetches one name from an imported module. An attribute of the module wins; if there is none and
// the module has a __path__, the name is tried as a submodule.
zv_obj_t zv_import_from(zv_obj_t module, qstr name) {
    zv_obj_t dest[2];
    zv_load_method_maybe(module, name, dest);
    if (dest[1] != ZV_WORD_NULL) {
        return zv_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != ZV_WORD_NULL) {
        return dest[0];
    }
    // A package: try the submodule.
    zv_load_method_maybe(module, ZV_QSTR___path__, dest);
    if (dest[0] != ZV_WORD_NULL) {
        zv_obj_t dest_name[2];
        zv_load_method_maybe(module, ZV_QSTR___name__, dest_name);
        if (dest_name[0] != ZV_WORD_NULL) {
            size_t pkg_len;
            const char *pkg = zv_obj_str_get_data(dest_name[0], &pkg_len);
            size_t name_len = qstr_len(name);
            // Room for the package name, a dot and the submodule name, without a terminating zero
            // because the length is passed on: "a" and "b" make the 3 bytes of "a.b".
            size_t len = pkg_len + 1 + name_len;
            char *buf = (char *)zv_pystack_alloc(len);
            memcpy(buf, pkg, pkg_len);
            buf[pkg_len] = '.';
            memcpy(buf + pkg_len + 1, qstr_str(name), name_len);
            // The full name is interned before its buffer is released.
            qstr full = qstr_from_strn(buf, len);
            zv_pystack_free(buf);
            // A true fromlist asks __import__ for the submodule itself and not the top package.
            // Level 0 makes the lookup absolute, since the full name has already been put
            // together.
            return zv_import_name(full, ZV_CONST_TRUE, ZV_OBJ_NEW_SMALL_INT(0));
        }
    }
    zv_raise_msg_varg(&zv_type_ImportError, ZV_MSG("can't import name %q"), name);
}

// Copies the public names of a module into the current locals, replacing those that exist already.
// The choice rests on the leading underscore alone; an __all__ list isn't consulted.
void zv_import_all(zv_obj_t module) {
    zv_obj_t dest[2];
    zv_load_method(module, ZV_QSTR___dict__, dest);
    zv_map_t *map = zv_obj_dict_get_map(dest[0]);
    for (size_t i = 0; i < map->alloc; i++) {
        if (zv_map_slot_is_filled(map, i)) {
            zv_obj_t key = map->table[i].key;
            size_t len;
            const char *name = zv_obj_str_get_data(key, &len);
            // The length is tested first so that an empty key isn't read; such a key is copied
            // like a public name.
            if (len > 0 && name[0] == '_') {
                continue;
            }
            zv_obj_dict_store(ZV_OBJ_FROM_PTR(zv_locals_get()), key, map->table[i].value);
        }
    }
}
