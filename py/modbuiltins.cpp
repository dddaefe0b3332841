// The builtins module: its table, the built-in functions that are not
// methods of a type, the iterator types they return, and compile/eval/exec.
#include <cmath>

#include "py/bc.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/runtime.h"

zv_obj_t zv_builtin___import___default(size_t n_args, const zv_obj_t *args);
extern const zv_obj_fun_builtin_var_t zv_builtin_open_obj;
void zv_module_builtin_names(void (*fn)(void *ctx, qstr name), void *ctx);
// The serial console's writer of compressed texts; absent without a console layer.
ZV_WEAK void serial_write_compressed(zv_rom_error_text_t text);
// The console line editor: 0 for a complete line, else the control code
// (1-5) that ended it; absent from builds without a console layer.
ZV_WEAK int readline(vstr_t *line, const char *prompt);

// Build settings shown by help().
#ifndef ZV_FIRMWARE_VERSION
#define ZV_FIRMWARE_VERSION "10.4.0-alpha.2"
#endif
#ifndef ZV_PRODUCT_WEB_ADDRESS
#define ZV_PRODUCT_WEB_ADDRESS "https://tarnwick.example/"
#endif

// Single place that names the standard output sink. The print, input, help and REPL code obtain it
// here, so pointing them at another sink is a change to this one line.
static const zv_print_t *stdout_print(void) {
    return &zv_sys_stdout_print;
}

// ---- Polymorphic iterators -----------------------------------------------------

static zv_obj_t polymorph_it_iternext(zv_obj_t self_in) {
    // The record carries its own next function, so this one type can serve iterators with
    // different record layouts. The function receives the whole object and casts it back to its
    // own layout.
    const zv_obj_polymorph_iter_t *self = (const zv_obj_polymorph_iter_t *)ZV_OBJ_TO_PTR(self_in);
    return self->iternext(self_in);
}

// The flag marks the iter slot as holding the next function directly. Functions placed in that
// slot in this module return one item per call, or ZV_WORD_STOP when there are no more.
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_polymorph_iter, ZV_QSTR_iterator, ZV_TYPE_ITER_SLOT_NEXT, iter,
                         polymorph_it_iternext);

// ---- The __getitem__ iterator ----------------------------------------------------

struct zv_obj_getitem_iter_t {
    zv_obj_base_t base;
    // Laid out as a ready-made method call: the __getitem__ function, the object it belongs to,
    // then the current index as a small int. The array can therefore be passed to
    // zv_call_method_n_kw as it stands.
    zv_obj_t args[3];
};
// The record is built inside a caller's zv_obj_iter_buf_t, so a field added here must still fit
// that buffer. Otherwise zv_obj_new_getitem_iter would write past the end of it.
static_assert(sizeof(zv_obj_getitem_iter_t) <= sizeof(zv_obj_iter_buf_t));

// Produces obj[0], obj[1] and so on by calling __getitem__ until it raises. There is no length
// check: the exception is what ends the iteration, so the call has to run under an nlr handler.
static zv_obj_t it_iternext(zv_obj_t self_in) {
    zv_obj_getitem_iter_t *self = (zv_obj_getitem_iter_t *)ZV_OBJ_TO_PTR(self_in);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_obj_t value = zv_call_method_n_kw(1, 0, self->args);
        // The index moves on only after the call has succeeded. If __getitem__ raises at index 3,
        // the index stays 3 and a further call asks for item 3 again.
        self->args[2] = ZV_OBJ_NEW_SMALL_INT(ZV_OBJ_SMALL_INT_VALUE(self->args[2]) + 1);
        // The handler lives in this stack frame, so it must be unlinked before the function
        // returns. A later raise would otherwise jump into a dead frame.
        nlr_pop();
        return value;
    }
    zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
    const zv_obj_type_t *t = zv_obj_get_type(exc);
    // The types are compared by exact pointer, so an exception whose type is a subclass of
    // IndexError does not end the loop quietly. It takes the re-raise path below like any other
    // error.
    if (t == &zv_type_StopIteration || t == &zv_type_IndexError) {
        return ZV_WORD_STOP;
    }
    nlr_jump(nlr.ret_val);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_it, ZV_QSTR_iterator, ZV_TYPE_ITER_SLOT_NEXT, iter, it_iternext);

// Builds the iterator in the caller's buffer instead of on the heap, so the result is valid only
// as long as iter_buf is. method_and_self is the two-word pair that a method load fills in.
zv_obj_t zv_obj_new_getitem_iter(zv_obj_t *method_and_self, zv_obj_iter_buf_t *iter_buf) {
    zv_obj_getitem_iter_t *o = (zv_obj_getitem_iter_t *)(void *)iter_buf;
    o->base.type = &zv_type_it;
    o->args[0] = method_and_self[0];
    o->args[1] = method_and_self[1];
    o->args[2] = ZV_OBJ_NEW_SMALL_INT(0);
    return ZV_OBJ_FROM_PTR(o);
}

// ---- enumerate, filter, map, zip, reversed ------------------------------------

struct zv_obj_enumerate_t {
    zv_obj_base_t base;
    zv_obj_t iter;
    // Number handed out with the next item. It starts at the start argument and need not begin at
    // zero.
    zv_int_t cur;
};

static zv_obj_t enumerate_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_iterable, ZV_ARG_REQUIRED | ZV_ARG_OBJ, {.u_obj = ZV_WORD_NULL}},
        {ZV_QSTR_start, ZV_ARG_INT, {.u_int = 0}},
    };
    zv_arg_val_t vals[2];
    zv_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed_args, vals);
    zv_obj_enumerate_t *o = zv_obj_malloc(zv_obj_enumerate_t, type);
    // No stack buffer is offered here, because the inner iterator is stored in a heap object and
    // outlives this call. The filter, map and zip constructors pass nullptr for the same reason.
    o->iter = zv_getiter(vals[0].u_obj, nullptr);
    o->cur = vals[1].u_int;
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t enumerate_iternext(zv_obj_t self_in) {
    zv_obj_enumerate_t *self = (zv_obj_enumerate_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t next = zv_iternext(self->iter);
    if (next == ZV_WORD_STOP) {
        return ZV_WORD_STOP;
    }
    // The counter advances only once an item has been obtained, so hitting the end leaves it
    // unchanged. With start=5 the first two results are (5, a) and (6, b).
    zv_obj_t items[2] = {zv_obj_new_int(self->cur++), next};
    return zv_obj_new_tuple(2, items);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_enumerate, ZV_QSTR_enumerate, ZV_TYPE_ITER_SLOT_NEXT, make_new, enumerate_make_new,
                         iter, enumerate_iternext);

struct zv_obj_filter_t {
    zv_obj_base_t base;
    // Predicate called on each item, or None, in which case the item's own truth value decides.
    zv_obj_t fun;
    zv_obj_t iter;
};

static zv_obj_t filter_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num(n_args, n_kw, 2, 2, false);
    zv_obj_filter_t *o = zv_obj_malloc(zv_obj_filter_t, type);
    o->fun = args[0];
    o->iter = zv_getiter(args[1], nullptr);
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t filter_iternext(zv_obj_t self_in) {
    zv_obj_filter_t *self = (zv_obj_filter_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t next;
    // Loops because one call may have to skip several rejected items before it finds one to
    // return. With None and the items 0, '', 7, the first call consumes all three and returns 7.
    while ((next = zv_iternext(self->iter)) != ZV_WORD_STOP) {
        zv_obj_t val = self->fun == ZV_CONST_NONE ? next : zv_call_function_1(self->fun, next);
        if (zv_obj_is_true(val)) {
            // The original item is returned, not the predicate's result, which serves only as a
            // test.
            return next;
        }
    }
    return ZV_WORD_STOP;
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_filter, ZV_QSTR_filter, ZV_TYPE_ITER_SLOT_NEXT, make_new, filter_make_new, iter,
                         filter_iternext);

struct zv_obj_map_t {
    zv_obj_base_t base;
    // Length of the iters array that follows the fixed fields. It is fixed at construction and
    // also gives the number of arguments passed to fun.
    size_t n_iters;
    zv_obj_t fun;
    zv_obj_t iters[];
};

static zv_obj_t map_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    // At least two arguments are required, so there is at least one iterator. That is why
    // map_iternext needs no test for zero iterators, unlike zip_iternext.
    zv_arg_check_num(n_args, n_kw, 2, ZV_OBJ_FUN_ARGS_MAX, false);
    zv_obj_map_t *o = zv_obj_malloc_var(zv_obj_map_t, zv_obj_t, n_args - 1, type);
    o->n_iters = n_args - 1;
    o->fun = args[0];
    for (size_t i = 0; i < n_args - 1; i++) {
        o->iters[i] = zv_getiter(args[i + 1], nullptr);
    }
    return ZV_OBJ_FROM_PTR(o);
}

// Takes one item from each iterator in order and calls the function with them. The first iterator
// to run out ends the result, and items already taken from earlier iterators in that round are
// dropped.
static zv_obj_t map_iternext(zv_obj_t self_in) {
    zv_obj_map_t *self = (zv_obj_map_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t *items = m_new(zv_obj_t, self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        zv_obj_t next = zv_iternext(self->iters[i]);
        if (next == ZV_WORD_STOP) {
            // The argument array is released by hand on this path, since the end of iteration is
            // an ordinary outcome. After a completed round the array is left to the collector.
            m_del(zv_obj_t, items, self->n_iters);
            return ZV_WORD_STOP;
        }
        items[i] = next;
    }
    return zv_call_function_n_kw(self->fun, self->n_iters, 0, items);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_map, ZV_QSTR_map, ZV_TYPE_ITER_SLOT_NEXT, make_new, map_make_new, iter,
                         map_iternext);

struct zv_obj_zip_t {
    zv_obj_base_t base;
    size_t n_iters;
    zv_obj_t iters[];
};

static zv_obj_t zip_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num(n_args, n_kw, 0, ZV_OBJ_FUN_ARGS_MAX, false);
    zv_obj_zip_t *o = zv_obj_malloc_var(zv_obj_zip_t, zv_obj_t, n_args, type);
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = zv_getiter(args[i], nullptr);
    }
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t zip_iternext(zv_obj_t self_in) {
    zv_obj_zip_t *self = (zv_obj_zip_t *)ZV_OBJ_TO_PTR(self_in);
    // zip() without arguments is allowed and yields nothing. Without this test the loop below
    // would not run and the function would return ZV_WORD_NULL instead of the stop marker.
    if (self->n_iters == 0) {
        return ZV_WORD_STOP;
    }
    // The tuple is created only after the first iterator has produced an item, so when that
    // iterator is already exhausted the final call allocates nothing.
    zv_obj_t tuple = ZV_WORD_NULL;
    for (size_t i = 0; i < self->n_iters; i++) {
        zv_obj_t next = zv_iternext(self->iters[i]);
        if (next == ZV_WORD_STOP) {
            // A partly filled tuple is simply abandoned. For zip(a, b) with a longer than b, the
            // last call has already consumed one extra item from a.
            return ZV_WORD_STOP;
        }
        if (tuple == ZV_WORD_NULL) {
            tuple = zv_obj_new_tuple(self->n_iters, nullptr);
        }
        ((zv_obj_tuple_t *)ZV_OBJ_TO_PTR(tuple))->items[i] = next;
    }
    return tuple;
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_zip, ZV_QSTR_zip, ZV_TYPE_ITER_SLOT_NEXT, make_new, zip_make_new, iter,
                         zip_iternext);

struct zv_obj_reversed_t {
    zv_obj_base_t base;
    zv_obj_t seq;
    // One more than the index of the next item to return, so zero means finished. For a length of
    // 3 it holds 3, 2, 1 before the calls that read items 2, 1 and 0.
    zv_uint_t cur_index;
};

static zv_obj_t reversed_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num(n_args, n_kw, 1, 1, false);
    zv_obj_t dest[2];
    // An object's own __reversed__ takes precedence, and its result is returned as it is. The
    // constructor may therefore return something that is not a zv_obj_reversed_t.
    zv_load_method_maybe(args[0], ZV_QSTR___reversed__, dest);
    if (dest[0] != ZV_WORD_NULL) {
        return zv_call_method_n_kw(0, 0, dest);
    }
    zv_obj_reversed_t *o = zv_obj_malloc(zv_obj_reversed_t, type);
    o->seq = args[0];
    // The length is read once, here. Items appended to the sequence later are not visited, and a
    // sequence that shrinks is still indexed from the old end.
    o->cur_index = (zv_uint_t)zv_obj_get_int(zv_obj_len(args[0]));
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t reversed_iternext(zv_obj_t self_in) {
    zv_obj_reversed_t *self = (zv_obj_reversed_t *)ZV_OBJ_TO_PTR(self_in);
    if (self->cur_index == 0) {
        return ZV_WORD_STOP;
    }
    // The decrement comes before the read, so an exception from the subscript still uses up that
    // position. The sentinel in the value place asks zv_obj_subscr for a read.
    self->cur_index -= 1;
    return zv_obj_subscr(self->seq, ZV_OBJ_NEW_SMALL_INT((zv_int_t)self->cur_index), ZV_WORD_SENTINEL);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_reversed, ZV_QSTR_reversed, ZV_TYPE_ITER_SLOT_NEXT, make_new, reversed_make_new,
                         iter, reversed_iternext);

// ---- Code objects, compile, eval, exec -----------------------------------------

struct zv_obj_code_t {
    zv_obj_base_t base;
    // Callable that runs the compiled text, called without arguments by eval_exec_helper. It is
    // kept uncalled, so one code object can be run several times over different dictionaries.
    zv_obj_t module_fun;
};

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_code, ZV_QSTR_code, ZV_TYPE_FLAG_NONE);

// Turns source text into a code object without running it. Up to six arguments are accepted, but
// only the source, the filename and the mode are read.
static zv_obj_t builtin_compile(size_t n_args, const zv_obj_t *args) {
    (void)n_args;
    size_t len;
    const char *data = zv_obj_str_get_data(args[0], &len);
    qstr filename = qstr_from_str(zv_obj_str_get_str(args[1]));
    qstr mode = zv_obj_str_get_qstr(args[2]);
    int kind;
    // The mode is compared as an interned name, so selecting the grammar is a comparison of
    // numbers and not of text. A mode other than these three raises ValueError before a lexer is
    // created.
    if (mode == ZV_QSTR_eval) {
        kind = ZV_PARSE_EVAL_INPUT;
    } else if (mode == ZV_QSTR_exec) {
        kind = ZV_PARSE_FILE_INPUT;
    } else if (mode == ZV_QSTR_single) {
        kind = ZV_PARSE_SINGLE_INPUT;
    } else {
        zv_raise_ValueError(ZV_MSG("bad compile mode"));
    }
    zv_lexer_t *lex = zv_lexer_new_from_str_len(filename, data, len, 0);
    zv_obj_code_t *code = zv_obj_malloc(zv_obj_code_t, &zv_type_code);
    // No dictionaries are passed, which here yields the module function instead of a result.
    // eval_exec_helper passes real dictionaries to the same call when the text is to run at once.
    code->module_fun = zv_parse_compile_execute(lex, kind, nullptr, nullptr);
    return ZV_OBJ_FROM_PTR(code);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_compile_obj, 3, 6, builtin_compile);

struct eval_restore_t {
    // Must stay the first field: eval_restore casts the pointer it is given straight to
    // eval_restore_t. The record lives on the stack of the function that registers it, so it has
    // to be popped before that function returns.
    nlr_jump_callback_node_t node;
    zv_obj_dict_t *globals;
    zv_obj_dict_t *locals;
};

// Puts back both dictionaries saved in the record. It runs on a normal finish as well as during an
// exception unwind, so code run by exec or a class body cannot leave its caller with the wrong
// namespaces.
static void eval_restore(void *ctx) {
    eval_restore_t *r = (eval_restore_t *)ctx;
    zv_globals_set(r->globals);
    zv_locals_set(r->locals);
}

// Shared body of eval and exec, which differ only in the grammar used for source text. A code
// object keeps the grammar it was compiled with, so input_kind has no effect on it. Both
// dictionary arguments are checked before anything is switched, so a TypeError leaves the current
// namespaces as they were.
static zv_obj_t eval_exec_helper(size_t n_args, const zv_obj_t *args, int input_kind) {
    zv_obj_dict_t *globals = zv_globals_get();
    zv_obj_dict_t *locals = zv_locals_get();
    if (n_args > 1 && args[1] != ZV_CONST_NONE) {
        if (!zv_obj_is_type(args[1], &zv_type_dict)) {
            zv_raise_TypeError(nullptr);
        }
        globals = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(args[1]);
        // Giving only globals makes the same dictionary serve as locals. Passing None for globals
        // with a dictionary for locals keeps the current globals and replaces just the locals.
        locals = globals;
    }
    if (n_args > 2 && args[2] != ZV_CONST_NONE) {
        if (!zv_obj_is_type(args[2], &zv_type_dict)) {
            zv_raise_TypeError(nullptr);
        }
        locals = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(args[2]);
    }

    if (zv_obj_is_type(args[0], &zv_type_code)) {
        zv_obj_t fun = ((zv_obj_code_t *)ZV_OBJ_TO_PTR(args[0]))->module_fun;
        if (zv_obj_is_type(fun, &zv_type_fun_bc)) {
            // Run a copy bound to a context over the chosen globals. Re-pointing
            // the shared context would also move every function an earlier run
            // of this code made to the new dictionary.
            const zv_obj_fun_bc_t *f = (const zv_obj_fun_bc_t *)ZV_OBJ_TO_PTR(fun);
            // When the code is already bound to the chosen globals the function is used directly,
            // and no copy is allocated.
            if (f->context->module.globals != globals) {
                zv_module_context_t *ctx = m_new_obj(zv_module_context_t);
                *ctx = *f->context;
                // The structure copy above carries over the remaining context fields unchanged, so
                // the new context differs only in its globals.
                ctx->module.globals = globals;
                fun = zv_obj_fun_bc_copy_with_context(fun, ctx);
            }
        }
        eval_restore_t restore;
        restore.globals = zv_globals_get();
        restore.locals = zv_locals_get();
        // Registered before the switch below. In the opposite order, an exception between the two
        // steps would leave the caller running with the wrong dictionaries.
        nlr_push_jump_callback(&restore.node, eval_restore);
        zv_globals_set(globals);
        zv_locals_set(locals);
        zv_obj_t ret = zv_call_function_0(fun);
        // Passing true runs eval_restore now, which is how the normal path gets its dictionaries
        // back. On an exception the callback is run by the unwinding instead.
        nlr_pop_jump_callback(true);
        return ret;
    }

    zv_buffer_info_t bufinfo;
    // Source text may come from any object that offers a readable buffer, so bytes and bytearray
    // work as well as str. The length is passed along, so no terminating zero byte is needed.
    zv_get_buffer_raise(args[0], &bufinfo, ZV_BUFFER_READ);
    zv_lexer_t *lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_string_gt_, (const char *)bufinfo.buf, bufinfo.len, 0);
    return zv_parse_compile_execute(lex, input_kind, globals, locals);
}

static zv_obj_t builtin_eval(size_t n_args, const zv_obj_t *args) {
    return eval_exec_helper(n_args, args, ZV_PARSE_EVAL_INPUT);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_eval_obj, 1, 3, builtin_eval);

static zv_obj_t builtin_exec(size_t n_args, const zv_obj_t *args) {
    return eval_exec_helper(n_args, args, ZV_PARSE_FILE_INPUT);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_exec_obj, 1, 3, builtin_exec);

// ---- __build_class__ ---------------------------------------------------------

static zv_obj_t builtin___build_class__(size_t n_args, const zv_obj_t *args) {
    zv_obj_t class_locals = zv_obj_new_dict(0);
    eval_restore_t restore;
    restore.globals = zv_globals_get();
    restore.locals = zv_locals_get();
    nlr_push_jump_callback(&restore.node, eval_restore);
    // Names assigned in the class body land in this fresh dictionary because it is the current
    // locals while the body runs. Globals are not changed, yet both are saved, since eval_restore
    // writes both back.
    zv_locals_set((zv_obj_dict_t *)ZV_OBJ_TO_PTR(class_locals));
    zv_obj_t cell = zv_call_function_0(args[0]);
    // The previous locals are restored before the metaclass is called, so code run by the
    // metaclass does not see the class body's namespace.
    nlr_pop_jump_callback(true);

    zv_obj_t meta;
    if (n_args == 2) {
        meta = ZV_OBJ_FROM_PTR(&zv_type_type);
    } else {
        // The metaclass is the type of the first base, and further bases are not consulted.
        // Without bases it is plain type.
        meta = ZV_OBJ_FROM_PTR(zv_obj_get_type(args[2]));
    }
    zv_obj_t meta_args[3] = {args[1], zv_obj_new_tuple(n_args - 2, args + 2), class_locals};
    zv_obj_t new_class = zv_call_function_n_kw(meta, 3, 0, meta_args);
    // The body returns a cell when its methods refer to their own class, as super() without
    // arguments does. The cell can only be filled now, because the class did not exist while those
    // methods were being created.
    if (cell != ZV_CONST_NONE && zv_obj_is_type(cell, &zv_type_cell)) {
        zv_obj_cell_set(cell, new_class);
    }
    return new_class;
}
ZV_DEFINE_CONST_FUN_OBJ_VAR(zv_builtin___build_class___obj, 2, builtin___build_class__);

static zv_obj_t builtin___import__(size_t n_args, const zv_obj_t *args) {
    return zv_builtin___import___default(n_args, args);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin___import___obj, 1, 5, builtin___import__);

static zv_obj_t builtin___repl_print__(zv_obj_t o) {
    // A None result prints nothing and leaves the previously stored value in place, so statements
    // that return nothing do not wipe out the last useful result.
    if (o != ZV_CONST_NONE) {
        zv_obj_print_helper(stdout_print(), o, PRINT_REPR);
        zv_print_str(stdout_print(), "\n");
        zv_store_attr(ZV_OBJ_FROM_PTR(&zv_module_builtins), ZV_QSTR__, o);
    }
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin___repl_print___obj, builtin___repl_print__);

// ---- Simple functions --------------------------------------------------------

static zv_obj_t builtin_abs(zv_obj_t o) {
    return zv_unary_op(ZV_UNARY_OP_ABS, o);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_abs_obj, builtin_abs);

// Stops at the first false item and leaves the rest of the iterator unread. An empty iterable
// gives True. The stack buffer is enough because the iterator is not used after the return.
static zv_obj_t builtin_all(zv_obj_t o) {
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iter = zv_getiter(o, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
        if (!zv_obj_is_true(item)) {
            return ZV_CONST_FALSE;
        }
    }
    return ZV_CONST_TRUE;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_all_obj, builtin_all);

// Mirror image of builtin_all: it stops at the first true item, and an empty iterable gives False.
static zv_obj_t builtin_any(zv_obj_t o) {
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iter = zv_getiter(o, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
        if (zv_obj_is_true(item)) {
            return ZV_CONST_TRUE;
        }
    }
    return ZV_CONST_FALSE;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_any_obj, builtin_any);

// Renders a number through the language's own string formatting, so prefixes, signs and big
// integers need no extra code here. The format method is needed for binary, because % formatting
// has no binary conversion; hex and octal use the % operator.
static zv_obj_t format_with(qstr fmt, zv_obj_t o, bool use_format_method) {
    if (use_format_method) {
        zv_obj_t dest[3];
        zv_load_method(ZV_OBJ_NEW_QSTR(fmt), ZV_QSTR_format, dest);
        dest[2] = o;
        return zv_call_method_n_kw(1, 0, dest);
    }
    return zv_binary_op(ZV_BINARY_OP_MODULO, ZV_OBJ_NEW_QSTR(fmt), o);
}

static zv_obj_t builtin_bin(zv_obj_t o) {
    return format_with(ZV_QSTR__brace_open__colon__hash_b_brace_close_, o, true);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_bin_obj, builtin_bin);

static zv_obj_t builtin_hex(zv_obj_t o) {
    return format_with(ZV_QSTR__percent__hash_x, o, false);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_hex_obj, builtin_hex);

static zv_obj_t builtin_oct(zv_obj_t o) {
    return format_with(ZV_QSTR__percent__hash_o, o, false);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_oct_obj, builtin_oct);

static zv_obj_t builtin_callable(zv_obj_t o) {
    return zv_obj_new_bool(zv_obj_is_callable(o));
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_callable_obj, builtin_callable);

static zv_obj_t builtin_chr(zv_obj_t o) {
    zv_uint_t c = (zv_uint_t)zv_obj_get_int(o);
    // The conversion to unsigned above makes this one test cover negative input too: -1 becomes
    // 0xFFFFFFFF and is rejected. It also bounds the encoded length, so the four-byte buffer is
    // large enough.
    if (c > 0x10FFFF) {
        zv_raise_ValueError(ZV_MSG("char not in range(0x110000)"));
    }
    byte buf[4];
    size_t len = utf8_encode(c, buf);
    return zv_obj_new_str_via_qstr((const char *)buf, len);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_chr_obj, builtin_chr);

static zv_obj_t builtin_ord(zv_obj_t o) {
    size_t len;
    const char *str = zv_obj_str_get_data(o, &len);
    // Text is measured in code points and other data in bytes. 'é' is two UTF-8 bytes but one code
    // point, so it gives 233; the same two bytes in a bytes object are refused with length 2.
    if (zv_obj_is_str(o)) {
        size_t charlen = utf8_charlen((const byte *)str, len);
        if (charlen == 1) {
            return ZV_OBJ_NEW_SMALL_INT((zv_int_t)utf8_get_char((const byte *)str));
        }
        // Makes the error message report code points for text instead of the byte length.
        len = charlen;
    } else if (len == 1) {
        return ZV_OBJ_NEW_SMALL_INT(((const byte *)str)[0]);
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("ord() expected a character, but string of length %d found"),
                      (int)len);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_ord_obj, builtin_ord);

static zv_obj_t builtin_delattr(zv_obj_t obj, zv_obj_t attr) {
    // Storing ZV_WORD_NULL is the request to delete, so deletion goes through the same path as
    // assignment.
    zv_store_attr(obj, zv_obj_str_get_qstr(attr), ZV_WORD_NULL);
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_builtin_delattr_obj, builtin_delattr);

static zv_obj_t builtin_setattr(zv_obj_t obj, zv_obj_t attr, zv_obj_t value) {
    zv_store_attr(obj, zv_obj_str_get_qstr(attr), value);
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_3(zv_builtin_setattr_obj, builtin_setattr);

static zv_obj_t builtin_getattr(size_t n_args, const zv_obj_t *args) {
    qstr attr = zv_obj_str_get_qstr(args[1]);
    zv_obj_t dest[2];
    if (n_args > 2) {
        // With a default given, a missing attribute has to show up as an empty dest[0] instead of
        // an exception. The two-argument form uses the raising lookup.
        zv_load_method_protected(args[0], attr, dest, false);
        if (dest[0] == ZV_WORD_NULL) {
            return args[2];
        }
    } else {
        zv_load_method(args[0], attr, dest);
    }
    // A filled second word means the lookup found a method together with its self. The pair is
    // packed into one bound object so it can be returned as a value; a plain attribute comes back
    // in dest[0] alone.
    if (dest[1] != ZV_WORD_NULL) {
        return zv_obj_new_bound_meth(dest[0], dest[1]);
    }
    return dest[0];
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_getattr_obj, 2, 3, builtin_getattr);

static zv_obj_t builtin_hasattr(zv_obj_t obj, zv_obj_t attr) {
    zv_obj_t dest[2];
    zv_load_method_protected(obj, zv_obj_str_get_qstr(attr), dest, false);
    return zv_obj_new_bool(dest[0] != ZV_WORD_NULL);
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_builtin_hasattr_obj, builtin_hasattr);

// Tells exceptions that ask the program to stop or reload from ordinary failures. builtin_dir uses
// it to decide what it may swallow while probing attributes.
static bool is_critical_exception(zv_obj_t exc) {
    return zv_obj_exception_match(exc, &zv_type_KeyboardInterrupt) ||
           zv_obj_exception_match(exc, &zv_type_SystemExit) || zv_obj_exception_match(exc, &zv_type_ReloadException);
}

static zv_obj_t builtin_dir(size_t n_args, const zv_obj_t *args) {
    zv_obj_t list = zv_obj_new_list(0, nullptr);
    if (n_args == 0) {
        zv_map_t *map = &zv_locals_get()->map;
        for (size_t i = 0; i < map->alloc; i++) {
            // An ordered map keeps its entries packed at the front, so the used count bounds them.
            // A hashed map has gaps and must be tested slot by slot. The same test appears in
            // builtin_help.
            if (map->is_ordered ? i < map->used : zv_map_slot_is_filled(map, i)) {
                zv_obj_list_append(list, map->table[i].key);
            }
        }
        return list;
    }
    zv_obj_t obj = args[0];
    const qstr_pool_t *pool = ZV_STATE_VM(last_pool);
    // The total is taken once, before the loop. Names interned while the attributes are being
    // probed are not visited.
    size_t n_qstr = pool->total_prev_len + pool->len;
    // Finds attributes by trying interned names one after another on the object. Starting at
    // __dir__ means an object's own __dir__ is seen before anything has been collected; names
    // numbered below it are not tried.
    for (size_t q = ZV_QSTR___dir__; q < n_qstr; q++) {
        zv_obj_t dest[2];
        nlr_buf_t nlr;
        // A lookup can run user code, such as a property or __getattr__, and that may raise. The
        // handler is set up anew for each name, so one failing attribute is left out and the
        // listing goes on.
        if (nlr_push(&nlr) == 0) {
            zv_load_method_protected(obj, (qstr)q, dest, false);
            nlr_pop();
        } else {
            // Interrupts and exit requests are not lookup failures.
            zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
            if (is_critical_exception(exc)) {
                nlr_jump(nlr.ret_val);
            }
            dest[0] = ZV_WORD_NULL;
        }
        if (dest[0] == ZV_WORD_NULL) {
            continue;
        }
        // A bound __dir__ replaces the probing entirely and its result is returned as it is. If
        // the lookup gives no self, the name is listed like any other.
        if (q == ZV_QSTR___dir__ && dest[1] != ZV_WORD_NULL) {
            return zv_call_method_n_kw(0, 0, dest);
        }
        zv_obj_list_append(list, ZV_OBJ_NEW_QSTR(q));
    }
    return list;
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_dir_obj, 0, 1, builtin_dir);

static zv_obj_t builtin_divmod(zv_obj_t a, zv_obj_t b) {
    return zv_binary_op(ZV_BINARY_OP_DIVMOD, a, b);
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_builtin_divmod_obj, builtin_divmod);

static zv_obj_t builtin_globals(void) {
    return ZV_OBJ_FROM_PTR(zv_globals_get());
}
ZV_DEFINE_CONST_FUN_OBJ_0(zv_builtin_globals_obj, builtin_globals);

static zv_obj_t builtin_locals(void) {
    return ZV_OBJ_FROM_PTR(zv_locals_get());
}
ZV_DEFINE_CONST_FUN_OBJ_0(zv_builtin_locals_obj, builtin_locals);

static zv_obj_t builtin_hash(zv_obj_t o) {
    return zv_unary_op(ZV_UNARY_OP_HASH, o);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_hash_obj, builtin_hash);

static zv_obj_t builtin_id(zv_obj_t o) {
    return zv_obj_id(o);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_id_obj, builtin_id);

static zv_obj_t builtin_input(size_t n_args, const zv_obj_t *args) {
    if (n_args == 1) {
        // The prompt is printed here and an empty one is passed to the line editor, so any object
        // can serve as a prompt and it is shown in its str form.
        zv_obj_print_helper(stdout_print(), args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    // Without a line editor there is no input: the same as CTRL-D at once.
    int ret = readline != nullptr ? readline(&line, "") : 4;
    if (ret == 3) {
        nlr_raise(zv_obj_new_exception(&zv_type_KeyboardInterrupt));
    }
    // Code 4 counts as end of input only on an empty line. If text was already typed, that text is
    // returned as the result.
    if (ret == 4 && line.len == 0) {
        nlr_raise(zv_obj_new_exception(&zv_type_EOFError));
    }
    return zv_obj_new_str_from_vstr(&line);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_input_obj, 0, 1, builtin_input);

static zv_obj_t builtin_len(zv_obj_t o) {
    return zv_obj_len(o);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_len_obj, builtin_len);

static zv_obj_t builtin_iter(zv_obj_t o) {
    return zv_getiter(o, nullptr);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_iter_obj, builtin_iter);

static zv_obj_t builtin_next(zv_obj_t o) {
    // The iterator may signal its end by raising or by returning the stop marker. The marker is
    // turned into a StopIteration carrying the value left in the thread state, so a caller sees an
    // exception either way.
    zv_obj_t ret = zv_iternext_allow_raise(o);
    if (ret == ZV_WORD_STOP) {
        zv_raise_StopIteration(ZV_STATE_THREAD(stop_iteration_arg));
    }
    return ret;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_next_obj, builtin_next);

static zv_obj_t builtin_isinstance(zv_obj_t object, zv_obj_t classinfo) {
    // Reduces the instance test to a subclass test on the object's type.
    return zv_obj_new_bool(zv_obj_is_subclass(ZV_OBJ_FROM_PTR(zv_obj_get_type(object)), classinfo));
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_builtin_isinstance_obj, builtin_isinstance);

static zv_obj_t builtin_issubclass(zv_obj_t object, zv_obj_t classinfo) {
    if (!zv_obj_is_type(object, &zv_type_type)) {
        zv_raise_TypeError(ZV_MSG("issubclass() arg 1 must be a class"));
    }
    return zv_obj_new_bool(zv_obj_is_subclass(object, classinfo));
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_builtin_issubclass_obj, builtin_issubclass);
// Common loop for min and max; op decides which key wins. Every comparison is strict, so on a tie
// the earlier item is kept: min('bb', 'a', 'c', key=len) returns 'a', because the equal length of
// 'c' does not replace it.
static zv_obj_t min_max(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs, zv_binary_op_t op) {
    zv_map_elem_t *key_elem = zv_map_lookup(kwargs, ZV_OBJ_NEW_QSTR(ZV_QSTR_key), ZV_MAP_LOOKUP);
    zv_map_elem_t *default_elem;
    zv_obj_t key_fn = key_elem == nullptr ? ZV_WORD_NULL : key_elem->value;
    // key=None means the same as leaving the key out, so both become the null word that the loops
    // test.
    if (key_fn == ZV_CONST_NONE) {
        key_fn = ZV_WORD_NULL;
    }
    zv_obj_t best_key = ZV_WORD_NULL, best_obj = ZV_WORD_NULL;
    if (n_args == 1) {
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t iterable = zv_getiter(args[0], &iter_buf);
        zv_obj_t item;
        while ((item = zv_iternext(iterable)) != ZV_WORD_STOP) {
            zv_obj_t k = key_fn == ZV_WORD_NULL ? item : zv_call_function_1(key_fn, item);
            // A null best_obj means nothing has been seen yet, so the first item is accepted
            // without a comparison. The winning key is kept beside its item, so the key function
            // runs once per item.
            if (best_obj == ZV_WORD_NULL || zv_obj_is_true(zv_binary_op(op, k, best_key))) {
                best_key = k;
                best_obj = item;
            }
        }
        // The default is used only when a single iterable turns out to be empty. It is returned as
        // given, without passing through the key function.
        if (best_obj == ZV_WORD_NULL) {
            default_elem = zv_map_lookup(kwargs, ZV_OBJ_NEW_QSTR(ZV_QSTR_default), ZV_MAP_LOOKUP);
            if (default_elem != nullptr) {
                best_obj = default_elem->value;
            } else {
                zv_raise_ValueError(ZV_MSG("arg is an empty sequence"));
            }
        }
        return best_obj;
    }
    // With several arguments the arguments themselves are compared. There are at least two here,
    // so best_obj is set before the return and a default is not consulted.
    for (size_t i = 0; i < n_args; i++) {
        zv_obj_t k = key_fn == ZV_WORD_NULL ? args[i] : zv_call_function_1(key_fn, args[i]);
        if (best_obj == ZV_WORD_NULL || zv_obj_is_true(zv_binary_op(op, k, best_key))) {
            best_key = k;
            best_obj = args[i];
        }
    }
    return best_obj;
}

static zv_obj_t builtin_max(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs) {
    return min_max(n_args, args, kwargs, ZV_BINARY_OP_MORE);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_builtin_max_obj, 1, builtin_max);

static zv_obj_t builtin_min(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs) {
    return min_max(n_args, args, kwargs, ZV_BINARY_OP_LESS);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_builtin_min_obj, 1, builtin_min);

static zv_obj_t builtin_pow(size_t n_args, const zv_obj_t *args) {
    if (n_args == 3) {
        zv_raise_NotImplementedError(ZV_MSG("3-arg pow() not supported"));
    }
    return zv_binary_op(ZV_BINARY_OP_POWER, args[0], args[1]);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_pow_obj, 2, 3, builtin_pow);

// A sink that writes through a stream object's write method.
static void stream_write_strn(void *data, const char *str, size_t len) {
    zv_obj_t *dest = (zv_obj_t *)data;
    // Only the argument slot is rewritten; the method and its self stay in dest[0] and dest[1]
    // from one write to the next. Each fragment becomes a new string object and a separate write
    // call.
    dest[2] = zv_obj_new_str(str, len);
    zv_call_method_n_kw(1, 0, dest);
}

static zv_obj_t builtin_print(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_sep, ZV_ARG_KW_ONLY | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_QSTR(ZV_QSTR__space_)}},
        {ZV_QSTR_end, ZV_ARG_KW_ONLY | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_QSTR(ZV_QSTR__nl_)}},
        {ZV_QSTR_flush, ZV_ARG_KW_ONLY | ZV_ARG_BOOL, {.u_bool = false}},
        {ZV_QSTR_file, ZV_ARG_KW_ONLY | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
    };
    zv_arg_val_t vals[4];
    // Just the keyword arguments are parsed. The positional ones are the values to print and are
    // handled by the loop below.
    zv_arg_parse_all(0, nullptr, kw_args, 4, allowed_args, vals);
    size_t sep_len, end_len;
    // Separator and end are fetched with their lengths, so they may contain zero bytes, and an
    // empty one leads to no write at all.
    const char *sep = zv_obj_str_get_data(zv_rom_obj_get(vals[ARG_sep].u_rom_obj), &sep_len);
    const char *end = zv_obj_str_get_data(zv_rom_obj_get(vals[ARG_end].u_rom_obj), &end_len);

    zv_print_t stream_print;
    zv_obj_t write_dest[3];
    const zv_print_t *print = stdout_print();
    zv_obj_t file = zv_rom_obj_get(vals[ARG_file].u_rom_obj);
    if (file != ZV_CONST_NONE) {
        // The write method is looked up once, before any output, so an object without one raises
        // before anything is written. write_dest and stream_print stay valid because both live in
        // this frame while the sink is used.
        zv_load_method(file, ZV_QSTR_write, write_dest);
        stream_print.data = write_dest;
        stream_print.print_strn = stream_write_strn;
        print = &stream_print;
    }
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0 && sep_len > 0) {
            print->print_strn(print->data, sep, sep_len);
        }
        zv_obj_print_helper(print, pos_args[i], PRINT_STR);
    }
    if (end_len > 0) {
        print->print_strn(print->data, end, end_len);
    }
    // Flushing applies to an explicit file. An object without a flush method is accepted and the
    // request is ignored for it.
    if (vals[ARG_flush].u_bool && file != ZV_CONST_NONE) {
        zv_obj_t dest[2];
        zv_load_method_maybe(file, ZV_QSTR_flush, dest);
        if (dest[0] != ZV_WORD_NULL) {
            zv_call_method_n_kw(0, 0, dest);
        }
    }
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_builtin_print_obj, 0, builtin_print);

static zv_obj_t builtin_repr(zv_obj_t o) {
    vstr_t vstr;
    zv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    zv_obj_print_helper(&print, o, PRINT_REPR);
    return zv_obj_new_str_from_vstr(&vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_builtin_repr_obj, builtin_repr);

// Round half to even.
static zv_float_t round_half_even(zv_float_t v) {
    zv_float_t r = nearbyintf(v);
    return r;
}

static zv_obj_t builtin_round(size_t n_args, const zv_obj_t *args) {
    // Instances of int and float subclasses round as their native value.
    zv_obj_t o = zv_obj_number_native(args[0]);
    if (zv_obj_is_int(o)) {
        if (n_args == 1 || args[1] == ZV_CONST_NONE) {
            return o;
        }
        zv_int_t digits = zv_obj_get_int(args[1]);
        // An integer has no digits after the point, so a zero or positive count changes nothing.
        if (digits >= 0) {
            return o;
        }
        // Rounds with object arithmetic, so big integers work too. For 27 and -1 digits: m is 10,
        // half is 5, r is 7 and down is 20; r exceeds half, so the result is 30. Floor division
        // and modulo keep r between 0 and m, which makes the same steps work for negative numbers.
        zv_obj_t m = zv_binary_op(ZV_BINARY_OP_POWER, ZV_OBJ_NEW_SMALL_INT(10), ZV_OBJ_NEW_SMALL_INT(-digits));
        zv_obj_t half = zv_binary_op(ZV_BINARY_OP_FLOOR_DIVIDE, m, ZV_OBJ_NEW_SMALL_INT(2));
        zv_obj_t r = zv_binary_op(ZV_BINARY_OP_MODULO, o, m);
        zv_obj_t down = zv_binary_op(ZV_BINARY_OP_SUBTRACT, o, r);
        if (zv_obj_is_true(zv_binary_op(ZV_BINARY_OP_MORE, half, r))) {
            return down;
        }
        // An exact tie goes to the multiple whose quotient is even. For 25 the quotient is 2, so
        // the result is 20; for 35 it is 3, so the code falls through and returns 40.
        if (zv_obj_equal(r, half)) {
            zv_obj_t q = zv_binary_op(ZV_BINARY_OP_FLOOR_DIVIDE, o, m);
            if (!zv_obj_is_true(zv_binary_op(ZV_BINARY_OP_AND, q, ZV_OBJ_NEW_SMALL_INT(1)))) {
                return down;
            }
        }
        return zv_binary_op(ZV_BINARY_OP_ADD, down, m);
    }
    zv_float_t val = zv_obj_get_float(o);
    // Without a digit count, or with None, the result is an int. With a count, even 0, it is a
    // float.
    if (n_args == 1 || args[1] == ZV_CONST_NONE) {
        zv_float_t rounded = round_half_even(val);
        return zv_obj_new_int_from_float(rounded);
    }
    zv_int_t digits = zv_obj_get_int(args[1]);
    if (std::isnan(val) || std::isinf(val)) {
        return zv_obj_new_float(val);
    }
    // Moves the wanted digit next to the point, rounds there and scales back. For 1.25 and 1
    // digit: mult is 10, scaled is 12.5, the tie goes to 12, and the result is 1.2.
    zv_float_t mult = powf(10.0f, (zv_float_t)digits);
    zv_float_t scaled = val * mult;
    if (std::isinf(scaled) || std::isnan(scaled) || std::isinf(mult)) {
        // Scaling overflowed: the value has no digits to round at this position.
        return zv_obj_new_float(val);
    }
    // This test must come before the division below, which would otherwise compute 0/0. For -5.0
    // and -60 digits the scale is zero and the result is -0.0.
    if (mult == 0.0f) {
        // The scale underflowed: rounding to so few digits leaves a signed zero.
        return zv_obj_new_float(std::signbit(val) ? -0.0f : 0.0f);
    }
    zv_float_t rounded = round_half_even(scaled) / mult;
    if (std::isnan(rounded)) {
        rounded = val;
    }
    return zv_obj_new_float(rounded);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_round_obj, 1, 2, builtin_round);

static zv_obj_t builtin_sorted(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs) {
    // A second positional argument is refused here, so key and reverse can arrive only as
    // keywords, which are handed on to the list sort.
    if (n_args > 1) {
        zv_raise_TypeError(ZV_MSG("must use keyword argument for key function"));
    }
    zv_obj_t self = zv_obj_new_list(0, nullptr);
    // The items are copied into a new list and that list is sorted in place, so the argument is
    // not reordered and can be any iterable.
    zv_obj_list_extend(self, args[0]);
    zv_obj_list_sort(1, &self, kwargs);
    return self;
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_builtin_sorted_obj, 1, builtin_sorted);

static zv_obj_t builtin_sum(size_t n_args, const zv_obj_t *args) {
    // The start value is the first left operand, so it decides which addition is used and is
    // itself the result for an empty iterable.
    zv_obj_t value = n_args == 1 ? ZV_OBJ_NEW_SMALL_INT(0) : args[1];
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iterable = zv_getiter(args[0], &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iterable)) != ZV_WORD_STOP) {
        value = zv_binary_op(ZV_BINARY_OP_ADD, value, item);
    }
    return value;
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_sum_obj, 1, 2, builtin_sum);

static void help_collect_name(void *ctx, qstr name) {
    // The list object travels through the void pointer as its raw word, which is why it is cast
    // back here and not dereferenced. It matches the cast in help_modules.
    zv_obj_list_append((zv_obj_t)(uintptr_t)ctx, ZV_OBJ_NEW_QSTR(name));
}

// The built-in module names, sorted, in four columns filled column by column.
static void help_modules(const zv_print_t *print) {
    zv_obj_t list = zv_obj_new_list(0, nullptr);
    zv_module_builtin_names(help_collect_name, (void *)(uintptr_t)list);
    zv_obj_list_sort(1, &list, nullptr);
    size_t len;
    zv_obj_t *items;
    zv_obj_list_get(list, &len, &items);
    const size_t columns = 4, width = 18;
    // Rounds up so that the last column may be short. Ten names give 3 rows: row 0 shows items 0,
    // 3, 6, 9 and row 1 shows items 1, 4, 7.
    size_t rows = (len + columns - 1) / columns;
    for (size_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < columns; c++) {
            size_t i = r + c * rows;
            if (i >= len) {
                break;
            }
            size_t l;
            const char *text = zv_obj_str_get_data(items[i], &l);
            zv_print_strn(print, text, l, 0, ' ', 0);
            // The last name in a row gets no padding. With ten names, item 7 is last in its row
            // because item 10 does not exist.
            bool last_in_row = c + 1 == columns || i + rows >= len;
            if (!last_in_row) {
                // Pads to the next multiple of the column width and leaves at least one space. A
                // 7-letter name gets 11 spaces; one of exactly 18 letters gets 18, so it takes two
                // columns and does not touch its neighbour.
                size_t pad = (l / width + 1) * width - l;
                zv_print_strn(print, "", 0, 0, ' ', (int)pad);
            }
        }
        zv_print_str(print, "\n");
    }
    // The writer is a weak symbol, so its address is null in a build without a console layer. In
    // that case the text goes through the ordinary print sink.
    if (serial_write_compressed != nullptr) {
        serial_write_compressed(ZV_MSG("Plus any modules on the filesystem\r\n"));
    } else {
        zv_cprintf(print, ZV_MSG("Plus any modules on the filesystem\r\n"));
    }
}

static zv_obj_t builtin_help(size_t n_args, const zv_obj_t *args) {
    const zv_print_t *print = stdout_print();
    if (n_args == 0) {
        zv_cprintf(print, ZV_MSG("Welcome to Ferrowyn Tarnwick %s!\r\n\r\n"), ZV_FIRMWARE_VERSION);
        zv_cprintf(print, ZV_MSG("Visit %s for more information.\r\n\r\n"), ZV_PRODUCT_WEB_ADDRESS);
        zv_print_str(print, "To list built-in modules type `help(\"modules\")`.\r\n");
        return ZV_CONST_NONE;
    }
    zv_obj_t obj = args[0];
    // Compares object words, not text, so it matches the interned string 'modules'.
    if (obj == ZV_OBJ_NEW_QSTR(ZV_QSTR_modules)) {
        help_modules(print);
        return ZV_CONST_NONE;
    }
    zv_print_str(print, "object ");
    zv_obj_print_helper(print, obj, PRINT_STR);
    zv_printf(print, " is of type %q\r\n", (qstr)zv_obj_get_type(obj)->name);
    // Chooses which names to list: a module shows its globals, a type its own dictionary, and
    // another object the dictionary of its type. Attributes stored on an instance and names
    // inherited from base types are not listed.
    zv_map_t *map = nullptr;
    if (zv_obj_is_type(obj, &zv_type_module)) {
        map = &zv_obj_module_get_globals(obj)->map;
    } else {
        const zv_obj_type_t *type =
            zv_obj_is_type(obj, &zv_type_type) ? (const zv_obj_type_t *)ZV_OBJ_TO_PTR(obj) : zv_obj_get_type(obj);
        if (ZV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            map = &ZV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
        }
    }
    // A type without a dictionary has nothing to list, so the output ends after the type line.
    if (map == nullptr) {
        return ZV_CONST_NONE;
    }
    for (size_t i = 0; i < map->alloc; i++) {
        if (map->is_ordered ? i < map->used : zv_map_slot_is_filled(map, i)) {
            zv_print_str(print, "  ");
            zv_obj_print_helper(print, map->table[i].key, PRINT_STR);
            zv_print_str(print, " -- ");
            zv_obj_print_helper(print, map->table[i].value, PRINT_STR);
            zv_print_str(print, "\n");
        }
    }
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_builtin_help_obj, 0, 1, builtin_help);

// ---- The module table ----------------------------------------------------------

static const zv_rom_map_elem_t zv_module_builtins_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_builtins)},
    {ZV_ROM_QSTR(ZV_QSTR___build_class__), ZV_ROM_PTR(&zv_builtin___build_class___obj)},
    {ZV_ROM_QSTR(ZV_QSTR___import__), ZV_ROM_PTR(&zv_builtin___import___obj)},
    {ZV_ROM_QSTR(ZV_QSTR___repl_print__), ZV_ROM_PTR(&zv_builtin___repl_print___obj)},

    {ZV_ROM_QSTR(ZV_QSTR_bool), ZV_ROM_PTR(&zv_type_bool)},
    {ZV_ROM_QSTR(ZV_QSTR_bytes), ZV_ROM_PTR(&zv_type_bytes)},
    {ZV_ROM_QSTR(ZV_QSTR_bytearray), ZV_ROM_PTR(&zv_type_bytearray)},
    {ZV_ROM_QSTR(ZV_QSTR_complex), ZV_ROM_PTR(&zv_type_complex)},
    {ZV_ROM_QSTR(ZV_QSTR_dict), ZV_ROM_PTR(&zv_type_dict)},
    {ZV_ROM_QSTR(ZV_QSTR_enumerate), ZV_ROM_PTR(&zv_type_enumerate)},
    {ZV_ROM_QSTR(ZV_QSTR_filter), ZV_ROM_PTR(&zv_type_filter)},
    {ZV_ROM_QSTR(ZV_QSTR_float), ZV_ROM_PTR(&zv_type_float)},
    {ZV_ROM_QSTR(ZV_QSTR_frozenset), ZV_ROM_PTR(&zv_type_frozenset)},
    {ZV_ROM_QSTR(ZV_QSTR_int), ZV_ROM_PTR(&zv_type_int)},
    {ZV_ROM_QSTR(ZV_QSTR_list), ZV_ROM_PTR(&zv_type_list)},
    {ZV_ROM_QSTR(ZV_QSTR_map), ZV_ROM_PTR(&zv_type_map)},
    {ZV_ROM_QSTR(ZV_QSTR_memoryview), ZV_ROM_PTR(&zv_type_memoryview)},
    {ZV_ROM_QSTR(ZV_QSTR_object), ZV_ROM_PTR(&zv_type_object)},
    {ZV_ROM_QSTR(ZV_QSTR_property), ZV_ROM_PTR(&zv_type_property)},
    {ZV_ROM_QSTR(ZV_QSTR_range), ZV_ROM_PTR(&zv_type_range)},
    {ZV_ROM_QSTR(ZV_QSTR_reversed), ZV_ROM_PTR(&zv_type_reversed)},
    {ZV_ROM_QSTR(ZV_QSTR_set), ZV_ROM_PTR(&zv_type_set)},
    {ZV_ROM_QSTR(ZV_QSTR_slice), ZV_ROM_PTR(&zv_type_slice)},
    {ZV_ROM_QSTR(ZV_QSTR_str), ZV_ROM_PTR(&zv_type_str)},
    {ZV_ROM_QSTR(ZV_QSTR_super), ZV_ROM_PTR(&zv_type_super)},
    {ZV_ROM_QSTR(ZV_QSTR_tuple), ZV_ROM_PTR(&zv_type_tuple)},
    {ZV_ROM_QSTR(ZV_QSTR_type), ZV_ROM_PTR(&zv_type_type)},
    {ZV_ROM_QSTR(ZV_QSTR_zip), ZV_ROM_PTR(&zv_type_zip)},
    {ZV_ROM_QSTR(ZV_QSTR_classmethod), ZV_ROM_PTR(&zv_type_classmethod)},
    {ZV_ROM_QSTR(ZV_QSTR_staticmethod), ZV_ROM_PTR(&zv_type_staticmethod)},

    {ZV_ROM_QSTR(ZV_QSTR_Ellipsis), ZV_ROM_PTR(&zv_const_ellipsis_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_NotImplemented), ZV_ROM_PTR(&zv_const_notimplemented_obj)},

    {ZV_ROM_QSTR(ZV_QSTR_abs), ZV_ROM_PTR(&zv_builtin_abs_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_all), ZV_ROM_PTR(&zv_builtin_all_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_any), ZV_ROM_PTR(&zv_builtin_any_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_bin), ZV_ROM_PTR(&zv_builtin_bin_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_callable), ZV_ROM_PTR(&zv_builtin_callable_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_compile), ZV_ROM_PTR(&zv_builtin_compile_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_chr), ZV_ROM_PTR(&zv_builtin_chr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_delattr), ZV_ROM_PTR(&zv_builtin_delattr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_dir), ZV_ROM_PTR(&zv_builtin_dir_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_divmod), ZV_ROM_PTR(&zv_builtin_divmod_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_eval), ZV_ROM_PTR(&zv_builtin_eval_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_exec), ZV_ROM_PTR(&zv_builtin_exec_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_getattr), ZV_ROM_PTR(&zv_builtin_getattr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_setattr), ZV_ROM_PTR(&zv_builtin_setattr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_globals), ZV_ROM_PTR(&zv_builtin_globals_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_hasattr), ZV_ROM_PTR(&zv_builtin_hasattr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_hash), ZV_ROM_PTR(&zv_builtin_hash_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_help), ZV_ROM_PTR(&zv_builtin_help_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_hex), ZV_ROM_PTR(&zv_builtin_hex_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_id), ZV_ROM_PTR(&zv_builtin_id_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_input), ZV_ROM_PTR(&zv_builtin_input_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isinstance), ZV_ROM_PTR(&zv_builtin_isinstance_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_issubclass), ZV_ROM_PTR(&zv_builtin_issubclass_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_iter), ZV_ROM_PTR(&zv_builtin_iter_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_len), ZV_ROM_PTR(&zv_builtin_len_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_locals), ZV_ROM_PTR(&zv_builtin_locals_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_max), ZV_ROM_PTR(&zv_builtin_max_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_min), ZV_ROM_PTR(&zv_builtin_min_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_next), ZV_ROM_PTR(&zv_builtin_next_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_oct), ZV_ROM_PTR(&zv_builtin_oct_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_open), ZV_ROM_PTR(&zv_builtin_open_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_ord), ZV_ROM_PTR(&zv_builtin_ord_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_pow), ZV_ROM_PTR(&zv_builtin_pow_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_print), ZV_ROM_PTR(&zv_builtin_print_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_repr), ZV_ROM_PTR(&zv_builtin_repr_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_round), ZV_ROM_PTR(&zv_builtin_round_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_sorted), ZV_ROM_PTR(&zv_builtin_sorted_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_sum), ZV_ROM_PTR(&zv_builtin_sum_obj)},

    {ZV_ROM_QSTR(ZV_QSTR_BaseException), ZV_ROM_PTR(&zv_type_BaseException)},
    {ZV_ROM_QSTR(ZV_QSTR_Exception), ZV_ROM_PTR(&zv_type_Exception)},
    {ZV_ROM_QSTR(ZV_QSTR_GeneratorExit), ZV_ROM_PTR(&zv_type_GeneratorExit)},
    {ZV_ROM_QSTR(ZV_QSTR_KeyboardInterrupt), ZV_ROM_PTR(&zv_type_KeyboardInterrupt)},
    {ZV_ROM_QSTR(ZV_QSTR_ReloadException), ZV_ROM_PTR(&zv_type_ReloadException)},
    {ZV_ROM_QSTR(ZV_QSTR_SystemExit), ZV_ROM_PTR(&zv_type_SystemExit)},
    {ZV_ROM_QSTR(ZV_QSTR_ArithmeticError), ZV_ROM_PTR(&zv_type_ArithmeticError)},
    {ZV_ROM_QSTR(ZV_QSTR_AssertionError), ZV_ROM_PTR(&zv_type_AssertionError)},
    {ZV_ROM_QSTR(ZV_QSTR_AttributeError), ZV_ROM_PTR(&zv_type_AttributeError)},
    {ZV_ROM_QSTR(ZV_QSTR_EOFError), ZV_ROM_PTR(&zv_type_EOFError)},
    {ZV_ROM_QSTR(ZV_QSTR_ImportError), ZV_ROM_PTR(&zv_type_ImportError)},
    {ZV_ROM_QSTR(ZV_QSTR_LookupError), ZV_ROM_PTR(&zv_type_LookupError)},
    {ZV_ROM_QSTR(ZV_QSTR_MemoryError), ZV_ROM_PTR(&zv_type_MemoryError)},
    {ZV_ROM_QSTR(ZV_QSTR_NameError), ZV_ROM_PTR(&zv_type_NameError)},
    {ZV_ROM_QSTR(ZV_QSTR_OSError), ZV_ROM_PTR(&zv_type_OSError)},
    {ZV_ROM_QSTR(ZV_QSTR_RuntimeError), ZV_ROM_PTR(&zv_type_RuntimeError)},
    {ZV_ROM_QSTR(ZV_QSTR_StopAsyncIteration), ZV_ROM_PTR(&zv_type_StopAsyncIteration)},
    {ZV_ROM_QSTR(ZV_QSTR_StopIteration), ZV_ROM_PTR(&zv_type_StopIteration)},
    {ZV_ROM_QSTR(ZV_QSTR_SyntaxError), ZV_ROM_PTR(&zv_type_SyntaxError)},
    {ZV_ROM_QSTR(ZV_QSTR_TypeError), ZV_ROM_PTR(&zv_type_TypeError)},
    {ZV_ROM_QSTR(ZV_QSTR_ValueError), ZV_ROM_PTR(&zv_type_ValueError)},
    {ZV_ROM_QSTR(ZV_QSTR_Warning), ZV_ROM_PTR(&zv_type_Warning)},
    {ZV_ROM_QSTR(ZV_QSTR_OverflowError), ZV_ROM_PTR(&zv_type_OverflowError)},
    {ZV_ROM_QSTR(ZV_QSTR_ZeroDivisionError), ZV_ROM_PTR(&zv_type_ZeroDivisionError)},
    {ZV_ROM_QSTR(ZV_QSTR_IndexError), ZV_ROM_PTR(&zv_type_IndexError)},
    {ZV_ROM_QSTR(ZV_QSTR_KeyError), ZV_ROM_PTR(&zv_type_KeyError)},
    {ZV_ROM_QSTR(ZV_QSTR_ConnectionError), ZV_ROM_PTR(&zv_type_ConnectionError)},
    {ZV_ROM_QSTR(ZV_QSTR_TimeoutError), ZV_ROM_PTR(&zv_type_TimeoutError)},
    {ZV_ROM_QSTR(ZV_QSTR_BrokenPipeError), ZV_ROM_PTR(&zv_type_BrokenPipeError)},
    {ZV_ROM_QSTR(ZV_QSTR_NotImplementedError), ZV_ROM_PTR(&zv_type_NotImplementedError)},
    {ZV_ROM_QSTR(ZV_QSTR_IndentationError), ZV_ROM_PTR(&zv_type_IndentationError)},
    {ZV_ROM_QSTR(ZV_QSTR_UnicodeError), ZV_ROM_PTR(&zv_type_UnicodeError)},
    {ZV_ROM_QSTR(ZV_QSTR_FutureWarning), ZV_ROM_PTR(&zv_type_FutureWarning)},
};

// Wraps the table above as a constant dictionary. A new built-in therefore needs both its function
// object and a row in that table before programs can reach it by name.
static ZV_DEFINE_CONST_DICT(zv_module_builtins_globals, zv_module_builtins_globals_table);

// The cast is there because the module record takes a plain dictionary pointer while the
// dictionary itself is constant. Code that reaches it through this field must not write to it
// directly.
const zv_obj_module_t zv_module_builtins = {{&zv_type_module}, (zv_obj_dict_t *)&zv_module_builtins_globals};
