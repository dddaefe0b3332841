// Bytecode functions (call and argument binding) and the native function types.
#include "py/objfun.h"

#include "py/bc.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/runtime.h"

// ---- Native functions ------------------------------------------------------------

static zv_obj_t fun_builtin_0_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)args;
    // The count check must come before the call, since the C function is called through a pointer
    // of fixed arity. The handlers for one, two and three arguments follow the same pattern and
    // index args only after the check.
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 0, false));
    return ((const zv_obj_fun_builtin_fixed_t *)ZV_OBJ_TO_PTR(self_in))->fun._0();
}

static zv_obj_t fun_builtin_1_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(1, 1, false));
    return ((const zv_obj_fun_builtin_fixed_t *)ZV_OBJ_TO_PTR(self_in))->fun._1(args[0]);
}

static zv_obj_t fun_builtin_2_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(2, 2, false));
    return ((const zv_obj_fun_builtin_fixed_t *)ZV_OBJ_TO_PTR(self_in))->fun._2(args[0], args[1]);
}

static zv_obj_t fun_builtin_3_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(3, 3, false));
    return ((const zv_obj_fun_builtin_fixed_t *)ZV_OBJ_TO_PTR(self_in))->fun._3(args[0], args[1], args[2]);
}

// Calls a native function whose accepted argument counts are packed in self->sig. The same
// signature says which member of the fun union-like field is valid: kw when keywords are taken,
// var otherwise.
static zv_obj_t fun_builtin_var_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_fun_builtin_var_t *self = (const zv_obj_fun_builtin_var_t *)ZV_OBJ_TO_PTR(self_in);
    zv_arg_check_num_sig(n_args, n_kw, self->sig);
    if (ZV_OBJ_FUN_SIG_TAKES_KW(self->sig)) {
        zv_map_t kw_args;
        // The keyword pairs lie directly behind the positional arguments. kw_args is a local of
        // this frame, so the callee must not keep a pointer to it after returning.
        zv_map_elem_t *elems = zv_kw_map_wrap(&kw_args, n_kw, args + n_args);
        zv_obj_t ret = self->fun.kw(n_args, args, &kw_args);
        zv_kw_map_unwrap(elems);
        return ret;
    }
    return self->fun.var(n_args, args);
}

static void fun_builtin_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_printf(print, "<function>");
    (void)self_in;
}

// Shared by the five native function types, which also share a name and a printer and differ in
// their call slot.
#define ZV_FUN_BUILTIN_FLAGS (ZV_TYPE_FLAG_METHOD_LIKE | ZV_TYPE_FLAG_NATIVE_FUNCTION)

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_builtin_0, ZV_QSTR_function, ZV_FUN_BUILTIN_FLAGS, call, fun_builtin_0_call,
                         print, fun_builtin_print);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_builtin_1, ZV_QSTR_function, ZV_FUN_BUILTIN_FLAGS, call, fun_builtin_1_call,
                         print, fun_builtin_print);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_builtin_2, ZV_QSTR_function, ZV_FUN_BUILTIN_FLAGS, call, fun_builtin_2_call,
                         print, fun_builtin_print);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_builtin_3, ZV_QSTR_function, ZV_FUN_BUILTIN_FLAGS, call, fun_builtin_3_call,
                         print, fun_builtin_print);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_builtin_var, ZV_QSTR_function, ZV_FUN_BUILTIN_FLAGS, call,
                         fun_builtin_var_call, print, fun_builtin_print);

// ---- Bytecode functions ------------------------------------------------------------

qstr zv_obj_fun_bc_get_name(const zv_obj_fun_bc_t *fun) {
    // The name index opens the code info, right after the size header.
    zv_bc_signature_t sig;
    // The prelude can only be read front to back: each decoder returns the position where the next
    // part starts.
    const byte *ip = zv_bc_decode_signature(fun->bytecode, &sig);
    size_t n_info, n_cell;
    ip = zv_bc_decode_size_header(ip, &n_info, &n_cell);
    // Bytecode stores an index into the module's name table, not the qstr itself, so the
    // function's context is needed to resolve it.
    return fun->context->constants.qstr_table[zv_decode_uint_value(ip)];
}

// def_args is null or points to two words: a tuple of positional defaults and a dict of
// keyword-only defaults, either of which may be the null word. They are flattened into extra_args,
// positional defaults first. For def f(a, b=1, c=2, *, k=3) that gives 1, 2, {k: 3}, so n_def_args
// is 2 and n_extra_args is 3. The binding code relies on this order.
zv_obj_t zv_obj_new_fun_bc(const zv_obj_t *def_args, const byte *code, const zv_module_context_t *context,
                           zv_raw_code_t *const *child_table) {
    size_t n_def_args = 0;
    size_t n_extra_args = 0;
    zv_obj_t def_pos = ZV_WORD_NULL, def_kw = ZV_WORD_NULL;
    if (def_args != nullptr) {
        def_pos = def_args[0];
        def_kw = def_args[1];
        if (def_pos != ZV_WORD_NULL) {
            n_def_args = ((const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(def_pos))->len;
            n_extra_args = n_def_args;
        }
        if (def_kw != ZV_WORD_NULL) {
            n_extra_args += 1;
        }
    }
    zv_obj_fun_bc_t *o = zv_obj_malloc_var(zv_obj_fun_bc_t, zv_obj_t, n_extra_args, &zv_type_fun_bc);
    // The context, child table and bytecode are stored as pointers, not copied, so they must stay
    // valid for as long as the function object is in use.
    o->context = context;
    o->child_table = child_table;
    o->bytecode = code;
    if (n_def_args > 0) {
        memcpy(o->extra_args, ((const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(def_pos))->items, n_def_args * sizeof(zv_obj_t));
    }
    if (def_kw != ZV_WORD_NULL) {
        o->extra_args[n_def_args] = def_kw;
    }
    return ZV_OBJ_FROM_PTR(o);
}

// Makes a function with the same code and defaults that resolves its names and globals through
// another context. The number of trailing words is worked out from the code's signature, which
// must agree with what zv_obj_new_fun_bc stored: two positional defaults plus DEFKWARGS give 3
// words.
zv_obj_t zv_obj_fun_bc_copy_with_context(zv_obj_t fun_in, const zv_module_context_t *context) {
    const zv_obj_fun_bc_t *fun = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(fun_in);
    zv_bc_signature_t sig;
    zv_bc_decode_signature(fun->bytecode, &sig);
    size_t n_extra = sig.n_def_pos_args + ((sig.scope_flags & ZV_SCOPE_FLAG_DEFKWARGS) ? 1 : 0);
    size_t n_bytes = sizeof(zv_obj_fun_bc_t) + n_extra * sizeof(zv_obj_t);
    zv_obj_fun_bc_t *o = (zv_obj_fun_bc_t *)zv_obj_malloc_helper(n_bytes, fun->base.type);
    // Copies the header and the defaults in one go; the context must be replaced afterwards or the
    // copy would overwrite it.
    memcpy((void *)o, (const void *)fun, n_bytes);
    o->context = context;
    return ZV_OBJ_FROM_PTR(o);
}

// The caller chooses what expected means: the full number of positional parameters when too many
// were given, the number without defaults when too few were.
ZV_NORETURN static void raise_takes_positional(size_t expected, size_t given) {
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function takes %d positional arguments but %d were given"),
                      (int)expected, (int)given);
}

// What binding needs from a code unit's prelude. The parameter names (only
// read for keyword arguments) start right after the unit's name index, so
// the line table need not be located.
struct fun_bc_binding_t {
    zv_bc_signature_t sig;
    size_t n_cell;
    const byte *name_index;  // the unit's name index, then the parameter names
    // One byte per captured local, holding its slot number.
    const byte *cells;
    const byte *opcodes;
};

// Splits the prelude without copying it; the pointers in b refer into the bytecode. After the
// signature and size header come n_info bytes of code info, n_cell bytes of cell slots, then the
// opcodes. With n_info 12 and n_cell 2, cells is name_index + 12 and opcodes is name_index + 14.
static inline void fun_bc_decode_binding(const byte *code, fun_bc_binding_t *b) {
    const byte *ip = zv_bc_decode_signature(code, &b->sig);
    size_t n_info;
    ip = zv_bc_decode_size_header(ip, &n_info, &b->n_cell);
    b->name_index = ip;
    b->cells = ip + n_info;
    b->opcodes = b->cells + b->n_cell;
}

// Locals captured by inner functions become cells from the start.
static inline void fun_bc_make_cells(zv_obj_t *fastn, const fun_bc_binding_t *b) {
    // Slots count downwards from the last state word, so slot 2 is fastn[-2]. This must run after
    // the arguments are stored, because the cell takes over the slot's current value; a local
    // without a value yet gets a cell holding the null word.
    for (size_t i = 0; i < b->n_cell; i++) {
        size_t slot = b->cells[i];
        fastn[-(ptrdiff_t)slot] = zv_obj_new_cell(fastn[-(ptrdiff_t)slot]);
    }
}

static void fun_bc_bind_general(zv_code_state_t *code_state, const fun_bc_binding_t *binding, size_t n_args,
                                size_t n_kw, const zv_obj_t *args);

// Binds the arguments of the usual call: exactly the positional parameters,
// given positionally, with no starred or keyword parameters. Only the slots
// above the arguments need clearing.
static inline bool fun_bc_bind_exact(zv_code_state_t *code_state, const fun_bc_binding_t *binding, size_t n_args,
                                     size_t n_kw, const zv_obj_t *args) {
    const zv_bc_signature_t &sig = binding->sig;
    // Refusal happens before anything is written, so the general binder can take over the same
    // record. A function with positional defaults still qualifies when the call supplies every
    // positional parameter.
    if (n_kw != 0 || n_args != sig.n_pos_args || sig.n_kwonly_args != 0 ||
        (sig.scope_flags & (ZV_SCOPE_FLAG_VARARGS | ZV_SCOPE_FLAG_VARKEYWORDS | ZV_SCOPE_FLAG_DEFKWARGS)) != 0) {
        return false;
    }
    const size_t n_state = code_state->n_state;
    // sp points at the last pushed value, so an empty stack is one word below state[0].
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    // Arguments fill the top n_args words in reverse. With n_state 8 and two arguments, state[0]
    // to state[5] are cleared and the arguments go to state[7] and state[6].
    memset(code_state->state, 0, (n_state - n_args) * sizeof(zv_obj_t));
    zv_obj_t *fastn = &code_state->state[n_state - 1];
    for (size_t i = 0; i < n_args; i++) {
        fastn[-(ptrdiff_t)i] = args[i];
    }
    fun_bc_make_cells(fastn, binding);
    code_state->ip = binding->opcodes;
    return true;
}

// Prepares a record that the caller has allocated. fun_bc and n_state must be set beforehand,
// since the binders read them; old_globals is not touched here.
void zv_setup_code_state(zv_code_state_t *code_state, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    fun_bc_binding_t binding;
    fun_bc_decode_binding(code_state->fun_bc->bytecode, &binding);
    if (!fun_bc_bind_exact(code_state, &binding, n_args, n_kw, args)) {
        fun_bc_bind_general(code_state, &binding, n_args, n_kw, args);
    }
}

// Handles every call shape the exact binder refuses. The steps depend on their order: clear the
// slots, create the ** dict, store positional arguments, match keywords, fill defaults, report
// what is missing, and finally make cells. A slot holding the null word means "not given yet"
// throughout.
static void fun_bc_bind_general(zv_code_state_t *code_state, const fun_bc_binding_t *binding, size_t n_args,
                                size_t n_kw, const zv_obj_t *args) {
    zv_obj_fun_bc_t *self = code_state->fun_bc;
    const size_t n_state = code_state->n_state;
    const size_t n_pos_args = binding->sig.n_pos_args;
    const size_t n_kwonly_args = binding->sig.n_kwonly_args;
    const size_t n_def_pos_args = binding->sig.n_def_pos_args;
    const uint8_t scope_flags = binding->sig.scope_flags;
    const bool has_varargs = scope_flags & ZV_SCOPE_FLAG_VARARGS;
    const bool has_varkw = scope_flags & ZV_SCOPE_FLAG_VARKEYWORDS;
    const bool has_defkw = scope_flags & ZV_SCOPE_FLAG_DEFKWARGS;

    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    // The whole state is cleared, unlike in the exact binder, because the tests for unset
    // parameters below read slots that no argument may have reached.
    memset(code_state->state, 0, n_state * sizeof(zv_obj_t));
    zv_obj_t *fastn = &code_state->state[n_state - 1];
    // The unit's own name index comes first and is skipped, leaving the parameter names in slot
    // order.
    const byte *const arg_names_start = zv_decode_uint_skip(binding->name_index);

    zv_obj_t dict = ZV_WORD_NULL;
    if (has_varkw) {
        dict = zv_obj_new_dict(n_kw);
        // Slot order is positional, keyword-only, the * tuple, then the ** dict. For def f(a, b,
        // *r, k, **d) the slots are a 0, b 1, k 2, r 3 and d 4.
        fastn[-(ptrdiff_t)(n_pos_args + n_kwonly_args + (has_varargs ? 1 : 0))] = dict;
    }

    size_t n_copy = n_args;
    if (n_args > n_pos_args) {
        if (!has_varargs) {
            raise_takes_positional(n_pos_args, n_args);
        }
        // Surplus positional arguments go into the * tuple: f(1, 2, 3) for def f(a, *r) stores (2,
        // 3) in slot 1 and leaves n_copy at 1.
        fastn[-(ptrdiff_t)(n_pos_args + n_kwonly_args)] = zv_obj_new_tuple(n_args - n_pos_args, args + n_pos_args);
        n_copy = n_pos_args;
    } else {
        if (has_varargs) {
            fastn[-(ptrdiff_t)(n_pos_args + n_kwonly_args)] = ZV_CONST_EMPTY_TUPLE;
        }
        // Without keywords or keyword defaults the positional defaults can be filled in at once.
        // For def f(a, b=1, c=2) called as f(9), one argument is required; slot 1 takes
        // extra_args[0] and slot 2 takes extra_args[1]. Otherwise this waits, since a keyword may
        // still supply the parameter.
        if (n_kw == 0 && !has_defkw) {
            if (n_args < n_pos_args - n_def_pos_args) {
                raise_takes_positional(n_pos_args - n_def_pos_args, n_args);
            }
            for (size_t i = n_args; i < n_pos_args; i++) {
                fastn[-(ptrdiff_t)i] = self->extra_args[i - (n_pos_args - n_def_pos_args)];
            }
        }
    }
    // Must precede keyword matching, which recognises a doubly supplied parameter by its slot
    // being filled already.
    for (size_t i = 0; i < n_copy; i++) {
        fastn[-(ptrdiff_t)i] = args[i];
    }

    // Also entered without keywords when there are keyword-only defaults, because those are looked
    // up in the dict near the end of this block.
    if (n_kw > 0 || has_defkw) {
        const zv_obj_t *kwargs = args + n_args;
        const uint16_t *qstr_table = self->context->constants.qstr_table;
        for (size_t i = 0; i < n_kw; i++) {
            zv_obj_t name = kwargs[2 * i];
            // The name indexes have variable length and cannot be addressed by position, so each
            // keyword scans the list from its start.
            const byte *arg_names = arg_names_start;
            bool found = false;
            for (size_t j = 0; j < n_pos_args + n_kwonly_args; j++) {
                zv_obj_t arg_name = ZV_OBJ_NEW_QSTR(qstr_table[zv_decode_uint(&arg_names)]);
                if (arg_name == name) {
                    // Catches both f(1, a=2), where the position already filled a, and the same
                    // keyword given twice.
                    if (fastn[-(ptrdiff_t)j] != ZV_WORD_NULL) {
                        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function got multiple values for argument '%q'"),
                                          ZV_OBJ_QSTR_VALUE(name));
                    }
                    fastn[-(ptrdiff_t)j] = kwargs[2 * i + 1];
                    found = true;
                    break;
                }
            }
            if (found) {
                continue;
            }
            // Without a ** parameter there is nowhere to put an unmatched name. The message takes
            // a qstr, so a name that is not one is replaced by ZV_QSTR_.
            if (dict == ZV_WORD_NULL) {
                zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unexpected keyword argument '%q'"),
                                  zv_obj_is_qstr(name) ? ZV_OBJ_QSTR_VALUE(name) : (qstr)ZV_QSTR_);
            }
            // A newly added entry has the null word as its value; any other value means this extra
            // name was already supplied in the same call.
            zv_map_elem_t *elem = zv_map_lookup(zv_obj_dict_get_map(dict), name, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            if (elem->value != ZV_WORD_NULL) {
                zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function got multiple values for argument '%q'"),
                                  zv_obj_is_qstr(name) ? ZV_OBJ_QSTR_VALUE(name) : (qstr)ZV_QSTR_);
            }
            elem->value = kwargs[2 * i + 1];
        }

        // Positional defaults for parameters still unset.
        for (size_t j = 0; j < n_def_pos_args; j++) {
            // Defaults belong to the last positional parameters: with three parameters and two
            // defaults, j = 0 maps to slot 1 and j = 1 to slot 2.
            size_t slot = n_pos_args - n_def_pos_args + j;
            if (fastn[-(ptrdiff_t)slot] == ZV_WORD_NULL) {
                fastn[-(ptrdiff_t)slot] = self->extra_args[j];
            }
        }
        // Every positional parameter without a default must be set.
        for (size_t j = n_pos_args - n_def_pos_args; j-- > 0;) {
            // The loop runs downwards, so when several parameters are missing the one with the
            // highest slot is reported.
            if (fastn[-(ptrdiff_t)j] == ZV_WORD_NULL) {
                zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function missing required positional argument #%d"),
                                  (int)j);
            }
        }
        // Keyword-only parameters: given, defaulted, or missing.
        if (n_kwonly_args > 0) {
            // The dict of keyword-only defaults sits right behind the positional defaults, as laid
            // out by zv_obj_new_fun_bc.
            zv_obj_t kw_defaults = has_defkw ? self->extra_args[n_def_pos_args] : ZV_WORD_NULL;
            const byte *arg_names = arg_names_start;
            // Steps over the positional names to reach the first keyword-only one.
            for (size_t j = 0; j < n_pos_args; j++) {
                arg_names = zv_decode_uint_skip(arg_names);
            }
            for (size_t j = n_pos_args; j < n_pos_args + n_kwonly_args; j++) {
                // Decoding advances arg_names, so it has to happen before the early continue;
                // otherwise the names would fall out of step with the slots.
                qstr arg_name = qstr_table[zv_decode_uint(&arg_names)];
                if (fastn[-(ptrdiff_t)j] != ZV_WORD_NULL) {
                    continue;
                }
                zv_map_elem_t *elem = kw_defaults == ZV_WORD_NULL
                    ? nullptr
                    : zv_map_lookup(zv_obj_dict_get_map(kw_defaults), ZV_OBJ_NEW_QSTR(arg_name), ZV_MAP_LOOKUP);
                // No default dict, or no entry in it for this name, means the parameter was
                // required.
                if (elem == nullptr) {
                    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function missing required keyword argument '%q'"),
                                      arg_name);
                }
                fastn[-(ptrdiff_t)j] = elem->value;
            }
        }
    } else if (n_kwonly_args > 0) {
        // With neither keywords nor keyword defaults, a keyword-only parameter cannot have
        // received a value, so no search is needed.
        zv_raise_TypeError(ZV_MSG("function missing keyword-only argument"));
    }

    // Comes last so that the cells wrap the final values, defaults included.
    fun_bc_make_cells(fastn, binding);
    code_state->ip = binding->opcodes;
}

// zv_cstack_check and the Python-stack block of an activation, inline: every
// call passes here. Running out of either takes the out-of-line functions,
// which raise.
static inline void fun_bc_cstack_check(void) {
    // The C stack is taken to grow downwards, so the distance from stack_top to this frame is the
    // amount in use. Reaching the limit exactly already takes the slow path.
    const char *here = (const char *)__builtin_frame_address(0);
    if (ZV_UNLIKELY((size_t)(ZV_STATE_THREAD(stack_top) - here) >= ZV_STATE_THREAD(stack_limit))) {
        zv_cstack_check();
    }
}

// Takes the next block by advancing pystack_cur. Blocks must be released in reverse order of
// allocation, as zv_obj_fun_bc_call does by resetting the pointer to its own record.
static inline void *fun_bc_pystack_alloc(size_t n_bytes) {
    // Rounding the size up keeps the next block aligned as well.
    n_bytes = ZV_ALIGN_UP(n_bytes, (size_t)ZV_PYSTACK_ALIGN);
    byte *cur = (byte *)ZV_STATE_THREAD(pystack_cur);
    // Compares against the space left instead of computing cur + n_bytes, which could point past
    // the end of the stack.
    if (ZV_LIKELY(n_bytes <= (size_t)((byte *)ZV_STATE_THREAD(pystack_end) - cur))) {
        ZV_STATE_THREAD(pystack_cur) = cur + n_bytes;
        return cur;
    }
    return zv_pystack_alloc(n_bytes);
}

// Runs one activation: check the C stack, decode the prelude, take a record from the Python stack,
// bind the arguments, switch globals, execute, then undo these in turn. The record holds both the
// locals and the value stack, so its size follows from n_state and the exception stack depth in
// the signature.
zv_obj_t zv_obj_fun_bc_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    fun_bc_cstack_check();
    zv_obj_fun_bc_t *self = (zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    fun_bc_binding_t binding;
    fun_bc_decode_binding(self->bytecode, &binding);
    const size_t n_state = binding.sig.n_state;

    zv_code_state_t *code_state =
        (zv_code_state_t *)fun_bc_pystack_alloc(zv_code_state_size(n_state, binding.sig.n_exc_stack));
    // Both fields must be set before binding: the binders locate the slots through n_state, and
    // the general one reads defaults and names through fun_bc.
    code_state->fun_bc = self;
    code_state->n_state = (uint16_t)n_state;
    if (!fun_bc_bind_exact(code_state, &binding, n_args, n_kw, args)) {
        fun_bc_bind_general(code_state, &binding, n_args, n_kw, args);
    }

    // Globals are switched after binding, so an argument error is raised with the caller's globals
    // still in place.
    code_state->old_globals = zv_globals_get();
    zv_globals_set(self->context->module.globals);
    // Code without exception handlers needs no protected region of its own.
    zv_vm_return_kind_t kind = binding.sig.n_exc_stack == 0 ? zv_execute_bytecode_unprotected(code_state, nullptr)
                                                            : zv_execute_bytecode(code_state, ZV_WORD_NULL);
    // Normal and exception returns both pass here, so the caller's globals are back before the
    // exception is raised again below.
    zv_globals_set(code_state->old_globals);

    zv_obj_t result;
    if (kind == ZV_VM_RETURN_NORMAL) {
        // A normal return leaves its value on top of the value stack; an exception return leaves
        // the exception in state[0]. Either must be read before the record is released.
        result = *code_state->sp;
    } else {
        zv_check(kind == ZV_VM_RETURN_EXCEPTION);
        result = code_state->state[0];
    }
    // The record is the newest block on the Python stack (zv_pystack_free, inline).
    zv_assert((byte *)code_state < (byte *)ZV_STATE_THREAD(pystack_cur));
    ZV_STATE_THREAD(pystack_cur) = (byte *)code_state;
    // Raised only after the record is released, since nlr_raise does not come back to this
    // function.
    if (kind != ZV_VM_RETURN_NORMAL) {
        nlr_raise(result);
    }
    return result;
}

static void fun_bc_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_fun_bc_t *self = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    zv_printf(print, "<function %q at %p>", zv_obj_fun_bc_get_name(self), (void *)self);
}

// A null word in dest[0] asks for a load, answered by writing dest[0]; for other names it stays
// null. __globals__ hands out the module's own dict, not a copy, so changes to it are seen by the
// function.
static void fun_bc_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;  // no stores
    }
    const zv_obj_fun_bc_t *self = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(self_in);
    if (attr == ZV_QSTR___name__) {
        dest[0] = ZV_OBJ_NEW_QSTR(zv_obj_fun_bc_get_name(self));
    } else if (attr == ZV_QSTR___globals__) {
        dest[0] = ZV_OBJ_FROM_PTR(self->context->module.globals);
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_fun_bc, ZV_QSTR_function, ZV_TYPE_FLAG_METHOD_LIKE, call, zv_obj_fun_bc_call, print,
                         fun_bc_print, attr, fun_bc_attr);

// ---- Cells -----------------------------------------------------------------------

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_cell, ZV_QSTR_, ZV_TYPE_FLAG_NONE);

// obj may be the null word, which fun_bc_make_cells passes for a captured local that has no value
// yet.
zv_obj_t zv_obj_new_cell(zv_obj_t obj) {
    zv_obj_cell_t *o = zv_obj_malloc(zv_obj_cell_t, &zv_type_cell);
    o->obj = obj;
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Closures --------------------------------------------------------------------

static zv_obj_t closure_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_closure_t *self = (const zv_obj_closure_t *)ZV_OBJ_TO_PTR(self_in);
    // Each keyword takes two words, name and value. One closed value, two positional arguments and
    // one keyword make 1 + 2 + 2 = 5, which still fits the stack buffer; larger calls use the
    // heap.
    size_t n_total = self->n_closed + n_args + 2 * n_kw;
    if (n_total <= 5) {
        zv_obj_t buf[5];
        memcpy(buf, self->closed, self->n_closed * sizeof(zv_obj_t));
        if (n_args + n_kw != 0) {  // args may be null when there are none
            memcpy(buf + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(zv_obj_t));
        }
        // The closed values become the leading positional arguments, so the positional count grows
        // by n_closed while the keyword pairs stay at the end.
        return zv_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, buf);
    }
    zv_obj_t *buf = m_new(zv_obj_t, n_total);
    memcpy(buf, self->closed, self->n_closed * sizeof(zv_obj_t));
    if (n_args + n_kw != 0) {
        memcpy(buf + self->n_closed, args, (n_args + 2 * n_kw) * sizeof(zv_obj_t));
    }
    // The result is held in a local so that the buffer can be freed before returning.
    zv_obj_t res = zv_call_function_n_kw(self->fun, self->n_closed + n_args, n_kw, buf);
    m_del(zv_obj_t, buf, n_total);
    return res;
}

static void closure_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    const zv_obj_closure_t *self = (const zv_obj_closure_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_print_helper(print, self->fun, kind);
}

// Loads are forwarded to the wrapped function, so a closure's __name__ is that of its function.
// Stores are left unhandled.
static void closure_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    const zv_obj_closure_t *self = (const zv_obj_closure_t *)ZV_OBJ_TO_PTR(self_in);
    if (dest[0] == ZV_WORD_NULL) {
        zv_load_method_maybe(self->fun, attr, dest);
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_closure, ZV_QSTR_closure, ZV_TYPE_FLAG_METHOD_LIKE, call, closure_call, print,
                         closure_print, attr, closure_attr);

// Copies the n_closed words into the object, so the caller's array need not outlive this call.
// Where a word refers to a cell, the cell itself stays shared.
zv_obj_t zv_obj_new_closure(zv_obj_t fun, size_t n_closed, const zv_obj_t *closed) {
    zv_obj_closure_t *o = zv_obj_malloc_var(zv_obj_closure_t, zv_obj_t, n_closed, &zv_type_closure);
    o->fun = fun;
    o->n_closed = n_closed;
    memcpy(o->closed, closed, n_closed * sizeof(zv_obj_t));
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Bound methods ------------------------------------------------------------

static zv_obj_t bound_meth_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_bound_meth_t *self = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(self_in);
    // The bound object is passed separately from args, so no combined argument array has to be
    // built here.
    return zv_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

static void bound_meth_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_bound_meth_t *self = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(self_in);
    zv_printf(print, "<bound_method %p ", (void *)self);
    zv_obj_print_helper(print, self->self, PRINT_REPR);
    zv_print_str(print, ".");
    zv_obj_print_helper(print, self->meth, PRINT_REPR);
    zv_print_str(print, ">");
}

// Attribute loads go to the underlying method object, not to the bound instance; stores are
// ignored.
static void bound_meth_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;
    }
    const zv_obj_bound_meth_t *self = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(self_in);
    zv_load_method_maybe(self->meth, attr, dest);
}

static zv_obj_t bound_meth_unary_op(zv_unary_op_t op, zv_obj_t self_in) {
    const zv_obj_bound_meth_t *self = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(self_in);
    if (op == ZV_UNARY_OP_HASH) {
        // Mixes the two object words, the same ones the equality test compares, so equal bound
        // methods have equal hashes.
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)(self->meth ^ self->self));
    }
    return ZV_WORD_NULL;
}

// Handles equality between two bound methods and returns the null word for everything else. Both
// parts are compared as words, not by value: methods bound to two distinct but equal lists are
// unequal.
static zv_obj_t bound_meth_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    if (op != ZV_BINARY_OP_EQUAL || !zv_obj_is_type(rhs_in, &zv_type_bound_meth)) {
        return ZV_WORD_NULL;
    }
    const zv_obj_bound_meth_t *lhs = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(lhs_in);
    const zv_obj_bound_meth_t *rhs = (const zv_obj_bound_meth_t *)ZV_OBJ_TO_PTR(rhs_in);
    return zv_obj_new_bool(lhs->meth == rhs->meth && lhs->self == rhs->self);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_bound_meth, ZV_QSTR_bound_method, ZV_TYPE_FLAG_NONE, call, bound_meth_call, print,
                         bound_meth_print, unary_op, bound_meth_unary_op, binary_op, bound_meth_binary_op, attr,
                         bound_meth_attr);

zv_obj_t zv_obj_new_bound_meth(zv_obj_t meth, zv_obj_t self) {
    zv_obj_bound_meth_t *o = zv_obj_malloc(zv_obj_bound_meth_t, &zv_type_bound_meth);
    o->meth = meth;
    o->self = self;
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Checked functions ----------------------------------------------------------

static zv_obj_t checked_fun_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_checked_fun_t *self = (const zv_obj_checked_fun_t *)ZV_OBJ_TO_PTR(self_in);
    if (n_args > 0) {
        // The first argument must have exactly the recorded type; an instance of a subclass is
        // refused too. A call without positional arguments skips the test and is left to the
        // wrapped function's own checks.
        const zv_obj_type_t *arg0_type = zv_obj_get_type(args[0]);
        if (arg0_type != self->type) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q, not %q"), (qstr)ZV_QSTR_self,
                              (qstr)self->type->name, (qstr)arg0_type->name);
        }
    }
    return zv_call_function_n_kw(self->fun, n_args, n_kw, args);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_checked_fun, ZV_QSTR_function, ZV_TYPE_FLAG_METHOD_LIKE, call, checked_fun_call);

// Pairs a function with the type its first argument must have. The type is kept by pointer and
// compared by address at each call, so it must remain valid while the object is in use.
zv_obj_t zv_obj_new_checked_fun(const zv_obj_type_t *type, zv_obj_t fun) {
    zv_obj_checked_fun_t *o = zv_obj_malloc(zv_obj_checked_fun_t, &zv_type_checked_fun);
    o->type = type;
    o->fun = fun;
    return ZV_OBJ_FROM_PTR(o);
}
