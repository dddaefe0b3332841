// Exception objects: construction that survives an exhausted heap, the shared
// slots of every exception type, tracebacks and traceback printing.
#include "py/objexcept.h"

#include <cstring>

#include <zephyr/kernel.h>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/translate.h"

// Symbolic name of an error number (errno module table), or the null qstr.
qstr zv_errno_to_str(zv_obj_t errno_val);

// ---- Tracebacks --------------------------------------------------------------

static void traceback_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    zv_cprintf(print, ZV_MSG("<%q object at %p>"), (qstr)ZV_QSTR_traceback, ZV_OBJ_TO_PTR(self));
}

// The print slot is the only one given here: Python code gets no constructor for this type through
// it, and entries are read from C++ through zv_obj_exception_get_traceback.
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_traceback, ZV_QSTR_traceback, ZV_TYPE_FLAG_NONE, print, traceback_print);

// One shared constant stands for "no traceback yet". It is recognised by its address, and since it
// is const it must not be written to: zv_obj_exception_add_traceback swaps in a real object before
// storing anything.
const zv_obj_traceback_t zv_const_empty_traceback_obj = {{&zv_type_traceback}, 0, 0, nullptr};

// The cast only lets the constant fit the non-const traceback field. Code that takes a traceback
// pointer from an exception has to compare it with this one before modifying what it points to.
static inline zv_obj_traceback_t *empty_traceback() {
    return const_cast<zv_obj_traceback_t *>(&zv_const_empty_traceback_obj);
}

// ---- The exception types ----------------------------------------------------------

// The qstr is spelled out at each use so that the interned-string scan sees it.
#define ZV_DEFINE_EXCEPTION(name, name_qstr, base_name)                                             \
    ZV_DEFINE_CONST_OBJ_TYPE(zv_type_##name, name_qstr, ZV_TYPE_FLAG_NONE, make_new,                 \
                             zv_obj_exception_make_new, print, zv_obj_exception_print, attr,        \
                             zv_obj_exception_attr, parent, &zv_type_##base_name)

// The root has no parent slot, which is what ends the walk in type_derives. Every other type below
// reaches it through its parent chain.
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_BaseException, ZV_QSTR_BaseException, ZV_TYPE_FLAG_NONE, make_new,
                         zv_obj_exception_make_new, print, zv_obj_exception_print, attr, zv_obj_exception_attr);

ZV_DEFINE_EXCEPTION(Exception, ZV_QSTR_Exception, BaseException);
// This type and the next three hang directly off BaseException, so a handler that matches
// Exception does not catch them. Moving one under Exception would let ordinary handlers swallow
// it.
ZV_DEFINE_EXCEPTION(GeneratorExit, ZV_QSTR_GeneratorExit, BaseException);
ZV_DEFINE_EXCEPTION(KeyboardInterrupt, ZV_QSTR_KeyboardInterrupt, BaseException);
ZV_DEFINE_EXCEPTION(ReloadException, ZV_QSTR_ReloadException, BaseException);
ZV_DEFINE_EXCEPTION(SystemExit, ZV_QSTR_SystemExit, BaseException);
ZV_DEFINE_EXCEPTION(ArithmeticError, ZV_QSTR_ArithmeticError, Exception);
ZV_DEFINE_EXCEPTION(AssertionError, ZV_QSTR_AssertionError, Exception);
ZV_DEFINE_EXCEPTION(AttributeError, ZV_QSTR_AttributeError, Exception);
ZV_DEFINE_EXCEPTION(EOFError, ZV_QSTR_EOFError, Exception);
ZV_DEFINE_EXCEPTION(ImportError, ZV_QSTR_ImportError, Exception);
ZV_DEFINE_EXCEPTION(LookupError, ZV_QSTR_LookupError, Exception);
ZV_DEFINE_EXCEPTION(MemoryError, ZV_QSTR_MemoryError, Exception);
ZV_DEFINE_EXCEPTION(NameError, ZV_QSTR_NameError, Exception);
ZV_DEFINE_EXCEPTION(OSError, ZV_QSTR_OSError, Exception);
ZV_DEFINE_EXCEPTION(RuntimeError, ZV_QSTR_RuntimeError, Exception);
ZV_DEFINE_EXCEPTION(StopAsyncIteration, ZV_QSTR_StopAsyncIteration, Exception);
ZV_DEFINE_EXCEPTION(StopIteration, ZV_QSTR_StopIteration, Exception);
ZV_DEFINE_EXCEPTION(SyntaxError, ZV_QSTR_SyntaxError, Exception);
ZV_DEFINE_EXCEPTION(TypeError, ZV_QSTR_TypeError, Exception);
ZV_DEFINE_EXCEPTION(ValueError, ZV_QSTR_ValueError, Exception);
ZV_DEFINE_EXCEPTION(Warning, ZV_QSTR_Warning, Exception);
ZV_DEFINE_EXCEPTION(OverflowError, ZV_QSTR_OverflowError, ArithmeticError);
ZV_DEFINE_EXCEPTION(ZeroDivisionError, ZV_QSTR_ZeroDivisionError, ArithmeticError);
ZV_DEFINE_EXCEPTION(IndexError, ZV_QSTR_IndexError, LookupError);
ZV_DEFINE_EXCEPTION(KeyError, ZV_QSTR_KeyError, LookupError);
ZV_DEFINE_EXCEPTION(ConnectionError, ZV_QSTR_ConnectionError, OSError);
ZV_DEFINE_EXCEPTION(TimeoutError, ZV_QSTR_TimeoutError, OSError);
// The deepest chain here runs BrokenPipeError, ConnectionError, OSError, Exception, BaseException.
// Because of it, errno, strerror and the filename attributes also work on this type, as
// zv_obj_exception_attr tests for them with type_derives.
ZV_DEFINE_EXCEPTION(BrokenPipeError, ZV_QSTR_BrokenPipeError, ConnectionError);
ZV_DEFINE_EXCEPTION(NotImplementedError, ZV_QSTR_NotImplementedError, RuntimeError);
ZV_DEFINE_EXCEPTION(IndentationError, ZV_QSTR_IndentationError, SyntaxError);
ZV_DEFINE_EXCEPTION(UnicodeError, ZV_QSTR_UnicodeError, ValueError);
ZV_DEFINE_EXCEPTION(FutureWarning, ZV_QSTR_FutureWarning, Warning);

// ---- Small helpers -------------------------------------------------------------------

static inline bool type_is_native_exception(const zv_obj_type_t *t) {
    // The types defined above share this constructor, so one slot comparison identifies them
    // without walking parents. A type given another make_new would fail the test, and
    // exception_alloc would then assert on it.
    return ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, make_new) == zv_obj_exception_make_new;
}

// Whether type t is base or derives from it through any of its bases (a user
// class may have a tuple of bases).
static bool type_derives(const zv_obj_type_t *t, const zv_obj_type_t *base) {
    for (;;) {
        if (t == base) {
            return true;
        }
        // A parent slot holds nothing, a single type, or a tuple of types. The loop follows single
        // parents without using stack; only a tuple leads to recursion, one call for each base
        // until one matches.
        const void *parent = ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, parent);
        if (parent == nullptr) {
            return false;
        }
        // Types and tuples are both objects that begin with a base header, so the header's type
        // field can be read before it is known which of the two this is.
        const zv_obj_base_t *p = (const zv_obj_base_t *)parent;
        if (p->type != &zv_type_tuple) {
            t = (const zv_obj_type_t *)parent;
            continue;
        }
        // The bases are searched depth first, left to right. The answer is a plain yes or no, so
        // the order affects only the time taken, and a base reached twice does no harm.
        const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)parent;
        for (size_t i = 0; i < bases->len; ++i) {
            if (type_derives((const zv_obj_type_t *)ZV_OBJ_TO_PTR(bases->items[i]), base)) {
                return true;
            }
        }
        return false;
    }
}

static inline zv_obj_exception_t *native_of(zv_obj_t o) {
    return zv_obj_exception_get_native(o);
}

// Heap allocation that never raises and is not attempted where the heap may
// not be used: no heap, locked during a collection, or interrupt context.
static bool heap_usable() {
    return gc_alloc_possible() && !gc_is_locked() && !k_is_in_isr();
}

// Null means either that the heap may not be used now or that it is full. Callers handle both
// alike, by falling back to a static object or dropping the data.
static void *alloc_maybe(size_t n) {
    if (!heap_usable()) {
        return nullptr;
    }
    return m_malloc_maybe(n);
}

// A new exception object, or the emergency one when none can be allocated.
static zv_obj_exception_t *exception_alloc(const zv_obj_type_t *exc_type) {
    zv_assert(type_is_native_exception(exc_type));
    zv_obj_exception_t *o = (zv_obj_exception_t *)alloc_maybe(sizeof(zv_obj_exception_t));
    if (o == nullptr) {
        // There is one such object per VM state, so raising again while no memory can be had
        // reuses it and overwrites the earlier exception. Code that holds on to an exception
        // across such a moment may see it change.
        o = &ZV_STATE_VM(zv_emergency_exception_obj);
    }
    // Every field is set here because the emergency object still carries the values of its last
    // use, and fresh heap memory is not assumed to be cleared.
    zv_obj_exception_initialize0(o, exc_type);
    return o;
}

// A tuple of the given items, or the empty tuple when it cannot be allocated.
static zv_obj_tuple_t *args_tuple_maybe(size_t n, const zv_obj_t *items) {
    if (n == 0) {
        // The empty tuple is a shared constant, so the args field of an exception must be replaced
        // as a whole and never written through.
        return const_cast<zv_obj_tuple_t *>(&zv_const_empty_tuple_obj);
    }
    zv_obj_tuple_t *t = (zv_obj_tuple_t *)alloc_maybe(sizeof(zv_obj_tuple_t) + n * sizeof(zv_obj_t));
    // Losing the arguments is preferred to failing: the caller still gets an exception of the
    // right type, only with empty args.
    if (t == nullptr) {
        return const_cast<zv_obj_tuple_t *>(&zv_const_empty_tuple_obj);
    }
    t->base.type = &zv_type_tuple;
    t->len = n;
    // The items are copied, so the caller's array may live on the stack, as it does for the
    // message functions that pass the address of a local.
    memcpy(t->items, items, n * sizeof(zv_obj_t));
    return t;
}

// ---- Construction ---------------------------------------------------------------------

void zv_obj_exception_initialize0(zv_obj_exception_t *exc, const zv_obj_type_t *exc_type) {
    exc->base.type = exc_type;
    // After this call args and traceback are never null, and readers use args->len without a test.
    // Cause and context do use null, for "none", which Python code sees as None.
    exc->args = const_cast<zv_obj_tuple_t *>(&zv_const_empty_tuple_obj);
    exc->traceback = empty_traceback();
    exc->cause = ZV_WORD_NULL;
    exc->context = ZV_WORD_NULL;
    exc->suppress_context = false;
    exc->marked = false;
}

// Any number of positional arguments is accepted, none included, and keywords are refused. The
// arguments are not interpreted here: errno, value and the like are picked out of args by position
// when they are read.
zv_obj_t zv_obj_exception_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, ZV_OBJ_FUN_ARGS_MAX, false));
    return zv_obj_new_exception_args(type, n_args, args);
}

zv_obj_t zv_obj_new_exception(const zv_obj_type_t *exc_type) {
    return ZV_OBJ_FROM_PTR(exception_alloc(exc_type));
}

zv_obj_t zv_obj_new_exception_args(const zv_obj_type_t *exc_type, size_t n_args, const zv_obj_t *args) {
    // The exception comes before its tuple, so when memory is short the object itself gets the
    // first chance at what is left.
    zv_obj_exception_t *o = exception_alloc(exc_type);
    o->args = args_tuple_maybe(n_args, args);
    return ZV_OBJ_FROM_PTR(o);
}

// The message text as a string object, sized exactly; null when the heap
// cannot give one. A text that is already interned gives its interned word,
// so message strings keep the rule that interned text has one spelling.
static zv_obj_t message_string(const byte *data, size_t len, byte *owned, size_t owned_alloc) {
    // The lookup only finds words that already exist and adds none, so error messages do not fill
    // the intern table.
    qstr q = qstr_find_strn((const char *)data, len);
    if (q != 0) {
        if (owned != nullptr) {
            m_free(owned);
        }
        return ZV_OBJ_NEW_QSTR(q);
    }
    zv_obj_str_t *s = (zv_obj_str_t *)alloc_maybe(sizeof(zv_obj_str_t));
    if (s == nullptr) {
        return ZV_WORD_NULL;
    }
    // One extra byte is kept for the NUL. With a text of 20 bytes in a buffer of 32, 20 + 1 is
    // below 32, so the block is cut to 21 bytes; a buffer of exactly 21 is left alone.
    if (owned != nullptr && owned_alloc > len + 1) {
        // Give back the slack left by growth; never moves.
        byte *shrunk = (byte *)m_realloc_maybe(owned, len + 1, false);
        // A failed shrink is harmless: the old buffer is still valid and is simply kept at its
        // larger size.
        if (shrunk != nullptr) {
            owned = shrunk;
        }
    }
    s->base.type = &zv_type_str;
    s->len = len;
    s->data = owned != nullptr ? owned : (const byte *)"";
    // The hash has to be computed from the final text, since the object is filled in by hand and
    // not by a string constructor.
    s->hash = qstr_compute_hash(s->data, len);
    return ZV_OBJ_FROM_PTR(s);
}

zv_obj_t zv_obj_new_exception_msg(const zv_obj_type_t *exc_type, zv_rom_error_text_t msg) {
    if (msg == nullptr) {
        return zv_obj_new_exception(exc_type);
    }
    // The text is used as is (no format conversions), expanded straight into
    // the string's buffer.
    zv_obj_exception_t *o = exception_alloc(exc_type);
    // This length includes the terminating NUL, so the same value sizes the buffer, while n - 1 is
    // passed on as the text length.
    const size_t n = decompress_length(msg);
    byte *buf = (byte *)alloc_maybe(n);
    zv_obj_t str;
    if (buf != nullptr) {
        decompress(msg, (char *)buf);
        str = message_string(buf, n - 1, buf, n);
    } else {
        str = message_string((const byte *)"", 0, nullptr, 0);
    }
    // Without a string object the exception keeps the empty args it was created with, so it is
    // still complete and can be raised.
    if (str != ZV_WORD_NULL) {
        o->args = args_tuple_maybe(1, &str);
    }
    return ZV_OBJ_FROM_PTR(o);
}

zv_obj_t zv_obj_new_exception_msg_varg(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    zv_obj_t o = zv_obj_new_exception_msg_vlist(exc_type, fmt, ap);
    va_end(ap);
    return o;
}

namespace {

// Growable message buffer behind the exception-message print sink.
// Invariant: len < alloc whenever data is non-null (room for the NUL).
struct exc_msg_buf_t {
    // Null here means the first allocation failed; the sink then discards all output, and the
    // formatting code needs no error path of its own.
    byte *data;
    size_t len;
    size_t alloc;
};

// Appends a formatted piece, growing the buffer by the piece plus 16 when it
// does not fit. When growing fails the piece is cut to what still fits.
void exc_add_strn(void *data, const char *str, size_t len) {
    exc_msg_buf_t *b = (exc_msg_buf_t *)data;
    if (b->data == nullptr) {
        return;
    }
    // The extra 1 keeps room for the NUL. With alloc 16, len 10 and a piece of 8, 10 + 8 + 1 = 19
    // exceeds 16, so the buffer grows to 16 + 8 + 16 = 40.
    if (b->len + len + 1 > b->alloc) {
        size_t new_alloc = b->alloc + len + 16;
        byte *p = (byte *)m_realloc_maybe(b->data, new_alloc, true);
        if (p != nullptr) {
            b->data = p;
            b->alloc = new_alloc;
        } else {
            // In the same example a failed growth cuts the piece to 16 - 10 - 1 = 5 bytes. The
            // length becomes 15 and the last byte stays free for the NUL. Later pieces are still
            // offered and may grow the buffer if memory has become free.
            len = b->alloc - b->len - 1;
        }
    }
    memcpy(b->data + b->len, str, len);
    b->len += len;
}

}  // namespace

zv_obj_t zv_obj_new_exception_msg_vlist(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, va_list args) {
    zv_assert(fmt != nullptr);
    zv_obj_exception_t *o = exception_alloc(exc_type);
    // When the heap is off limits, as in an interrupt, the formatting is skipped altogether and
    // the exception goes out with its type but no message.
    if (!heap_usable()) {
        return ZV_OBJ_FROM_PTR(o);
    }
    exc_msg_buf_t b;
    // The expanded format's length, rounded up to the whole heap blocks that
    // the allocation takes anyway: short substitutions then need no growth.
    b.alloc = ZV_ALIGN_UP(decompress_length(fmt), (size_t)ZV_GC_BYTES_PER_BLOCK);
    b.len = 0;
    b.data = (byte *)alloc_maybe(b.alloc);
    if (b.data != nullptr) {
        zv_print_t print = {&b, exc_add_strn};
        va_list ap;
        // Formatting consumes an argument list, so it works on a copy. The caller's list stays as
        // it was, and the caller remains the one to end it.
        va_copy(ap, args);
        zv_vcprintf(&print, fmt, ap);
        va_end(ap);
        // The sink stores no terminator itself. This write is in bounds because the buffer keeps
        // len below alloc even after a failed growth.
        b.data[b.len] = 0;
    }
    zv_obj_t str = b.data != nullptr ? message_string(b.data, b.len, b.data, b.alloc)
                                     : message_string((const byte *)"", 0, nullptr, 0);
    if (str != ZV_WORD_NULL) {
        o->args = args_tuple_maybe(1, &str);
    }
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Queries --------------------------------------------------------------------------------

bool zv_obj_is_native_exception_instance(zv_obj_t o) {
    // The tests run from left to right: immediate values, null and the sentinel are ruled out
    // before the type is fetched. That lets callers pass in slots that may hold a placeholder.
    return zv_obj_is_obj(o) && o != ZV_WORD_NULL && o != ZV_WORD_SENTINEL &&
           type_is_native_exception(zv_obj_get_type(o));
}

bool zv_obj_is_exception_type(zv_obj_t o) {
    if (!zv_obj_is_obj(o) || o == ZV_WORD_NULL || !zv_obj_is_type(o, &zv_type_type)) {
        return false;
    }
    const zv_obj_type_t *t = (const zv_obj_type_t *)ZV_OBJ_TO_PTR(o);
    if (type_is_native_exception(t)) {
        // Built-in exception types are answered from the slot alone; only other types, such as
        // user classes, need the walk up to BaseException.
        return true;
    }
    return type_derives(t, &zv_type_BaseException);
}

// The native part of a user-subclass instance, or null when o is not one or
// its native part was never created.
static zv_obj_exception_t *user_instance_native(zv_obj_t o) {
    if (!zv_obj_is_obj(o) || o == ZV_WORD_NULL || o == ZV_WORD_SENTINEL) {
        return nullptr;
    }
    const zv_obj_type_t *t = zv_obj_get_type(o);
    if (!zv_obj_is_user_class_type(t) ||
        !type_derives(t, &zv_type_BaseException)) {
        return nullptr;
    }
    // An instance of a user class keeps its built-in part in subobj[0]. The args, traceback and
    // chaining fields live in that part and not in the instance itself.
    zv_obj_t sub = ((const zv_obj_instance_t *)ZV_OBJ_TO_PTR(o))->subobj[0];
    if (!zv_obj_is_native_exception_instance(sub)) {
        return nullptr;  // still the placeholder: base __init__ not called yet
    }
    return (zv_obj_exception_t *)ZV_OBJ_TO_PTR(sub);
}

bool zv_obj_is_exception_instance(zv_obj_t o) {
    return zv_obj_is_native_exception_instance(o) || user_instance_native(o) != nullptr;
}

// Callers must already know that o is an exception. For anything else, including a user instance
// whose base __init__ has not run, the assertion fails, so test with zv_obj_is_exception_instance
// first.
zv_obj_exception_t *zv_obj_exception_get_native(zv_obj_t o) {
    if (zv_obj_is_native_exception_instance(o)) {
        return (zv_obj_exception_t *)ZV_OBJ_TO_PTR(o);
    }
    zv_obj_exception_t *n = user_instance_native(o);
    zv_assert(n != nullptr);
    return n;
}

bool zv_obj_exception_match(zv_obj_t o, const zv_obj_type_t *exc_type) {
    // Both an instance and a class are accepted; an instance is replaced by its type. An
    // IndexError instance matched against LookupError is true, since LookupError is its parent.
    if (!zv_obj_is_type(o, &zv_type_type)) {
        o = ZV_OBJ_FROM_PTR(zv_obj_get_type(o));
    }
    const zv_obj_type_t *t = (const zv_obj_type_t *)ZV_OBJ_TO_PTR(o);
    return type_derives(t, exc_type);
}

zv_obj_t zv_obj_exception_get_value(zv_obj_t o) {
    zv_obj_exception_t *e = native_of(o);
    // This is the first argument whatever the exception type is: StopIteration(5) gives 5, and
    // StopIteration() gives None.
    return e->args->len == 0 ? ZV_CONST_NONE : e->args->items[0];
}

// ---- Error texts -----------------------------------------------------------------------------

const char *zv_common_errno_to_str(zv_obj_t errno_val, char *buf, size_t len) {
    zv_rom_error_text_t msg = nullptr;
    if (zv_obj_is_small_int(errno_val)) {
        switch (ZV_OBJ_SMALL_INT_VALUE(errno_val)) {
            case 1: msg = ZV_MSG("Operation not permitted"); break;
            case 2: msg = ZV_MSG("No such file/directory"); break;
            case 5: msg = ZV_MSG("Input/output error"); break;
            case 13: msg = ZV_MSG("Permission denied"); break;
            case 17: msg = ZV_MSG("File exists"); break;
            case 19: msg = ZV_MSG("No such device"); break;
            case 22: msg = ZV_MSG("Invalid argument"); break;
            case 28: msg = ZV_MSG("No space left on device"); break;
            case 30: msg = ZV_MSG("Read-only filesystem"); break;
            default: break;
        }
    }
    // The required length counts the NUL, so a text that exactly fills the buffer is accepted. One
    // that does not fit is not cut; the symbolic name is tried in its place.
    if (msg != nullptr && decompress_length(msg) <= len) {
        return decompress(msg, buf);
    }
    if (!zv_obj_is_small_int(errno_val)) {
        return nullptr;
    }
    qstr name = zv_errno_to_str(errno_val);
    return name == 0 ? nullptr : qstr_str(name);
}

// ---- Printing the exception itself ------------------------------------------------------

void zv_obj_exception_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    zv_obj_exception_t *e = native_of(self);
    // With the subclass bit the class machinery has already written the name.
    const bool name_written = (kind & PRINT_EXC_SUBCLASS) != 0;
    // The subclass bit must be removed before the comparisons below, which test kind for equality
    // and would otherwise match none of the plain kinds.
    kind = (zv_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    if (!name_written && (kind == PRINT_REPR || kind == PRINT_EXC)) {
        zv_printf(print, "%q", (qstr)e->base.type->name);
    }
    if (kind == PRINT_REPR) {
        // The tuple's own repr supplies the parentheses and commas that follow the type name.
        zv_obj_print_helper(print, ZV_OBJ_FROM_PTR(e->args), PRINT_REPR);
        return;
    }
    if (kind == PRINT_EXC) {
        zv_print_str(print, ": ");
    }
    const size_t n = e->args->len;
    if (n == 0) {
        return;
    }
    // Only OSError itself is printed this way, not types derived from it. At least one argument
    // exists here, since the empty case has returned. OSError(2) prints "[Errno 2] No such
    // file/directory", and a second argument follows after a colon.
    if (e->base.type == &zv_type_OSError && n <= 2) {
        char buf[ZV_ERRNO_TEXT_BUF_SIZE];
        const char *text = zv_common_errno_to_str(e->args->items[0], buf, sizeof(buf));
        if (text != nullptr) {
            zv_printf(print, "[Errno %d] %s", (int)ZV_OBJ_SMALL_INT_VALUE(e->args->items[0]), text);
            if (n == 2) {
                zv_print_str(print, ": ");
                zv_obj_print_helper(print, e->args->items[1], PRINT_STR);
            }
            return;
        }
    }
    // A single argument is printed as plain text, so ValueError("bad") shows bad without quotes;
    // several are shown as a tuple.
    if (n == 1) {
        zv_obj_print_helper(print, e->args->items[0], PRINT_STR);
    } else {
        zv_obj_print_helper(print, ZV_OBJ_FROM_PTR(e->args), PRINT_REPR);
    }
}

// ---- Attributes ---------------------------------------------------------------------------

static inline zv_obj_t none_if_null(zv_obj_t o) { return o == ZV_WORD_NULL ? ZV_CONST_NONE : o; }

static zv_obj_t arg_or_none(const zv_obj_exception_t *e, size_t i) {
    return i < e->args->len ? e->args->items[i] : ZV_CONST_NONE;
}

// It does not return, which is why the store code below can use its local value without a branch
// for the failed case.
ZV_NORETURN static void raise_field_type_error(qstr attr, qstr want, zv_obj_t value) {
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q or %q, not %q"), attr, want,
                      (qstr)ZV_QSTR_None, zv_obj_get_type_qstr(value));
}

void zv_obj_exception_attr(zv_obj_t self, qstr attr, zv_obj_t *dest) {
    zv_obj_exception_t *e = native_of(self);
    // On entry dest[0] tells the operations apart: null asks for a load; the sentinel asks for a
    // store if dest[1] holds a value, or a delete if dest[1] is null. Setting dest[0] to null
    // reports a store as done, and leaving dest untouched reports the request as not handled.
    if (dest[0] != ZV_WORD_NULL) {
        if (dest[0] != ZV_WORD_SENTINEL || dest[1] == ZV_WORD_NULL) {
            return;  // delete is not supported
        }
        const zv_obj_t value = dest[1];
        switch (attr) {
            case ZV_QSTR___cause__:
            case ZV_QSTR___context__: {
                zv_obj_t stored;
                if (value == ZV_CONST_NONE) {
                    stored = ZV_WORD_NULL;
                } else if (zv_obj_is_exception_instance(value)) {
                    stored = value;
                } else {
                    raise_field_type_error(attr, ZV_QSTR_BaseException, value);
                }
                if (attr == ZV_QSTR___cause__) {
                    e->cause = stored;
                    // Assigning any cause, None included, hides the context. That is how "raise X
                    // from None" prints without the earlier exception.
                    e->suppress_context = true;
                } else {
                    e->context = stored;
                }
                break;
            }
            case ZV_QSTR___suppress_context__:
                e->suppress_context = zv_obj_is_true(value);
                break;
            case ZV_QSTR___traceback__:
                if (value == ZV_CONST_NONE) {
                    e->traceback = empty_traceback();
                } else if (zv_obj_is_type(value, &zv_type_traceback)) {
                    // The traceback object is shared, not copied. While two exceptions point to
                    // the same one, an entry added through either shows up in both.
                    e->traceback = (zv_obj_traceback_t *)ZV_OBJ_TO_PTR(value);
                } else {
                    raise_field_type_error(attr, ZV_QSTR_traceback, value);
                }
                break;
            default:
                return;
        }
        dest[0] = ZV_WORD_NULL;
        return;
    }
    switch (attr) {
        case ZV_QSTR_args:
            dest[0] = ZV_OBJ_FROM_PTR(e->args);
            return;
        case ZV_QSTR___cause__:
            dest[0] = none_if_null(e->cause);
            return;
        case ZV_QSTR___context__:
            dest[0] = none_if_null(e->context);
            return;
        case ZV_QSTR___traceback__:
            // The shared empty constant is internal and is reported as None, so Python code never
            // gets hold of it.
            dest[0] = e->traceback == empty_traceback() || e->traceback == nullptr ? ZV_CONST_NONE
                                                                                    : ZV_OBJ_FROM_PTR(e->traceback);
            return;
        case ZV_QSTR___suppress_context__:
            dest[0] = zv_obj_new_bool(e->suppress_context);
            return;
        case ZV_QSTR_value:
            // For another exception type dest stays null, so the attribute counts as absent there
            // and does not read as None.
            if (e->base.type == &zv_type_StopIteration) {
                dest[0] = arg_or_none(e, 0);
            }
            return;
        default:
            break;
    }
    if (!type_derives(e->base.type, &zv_type_OSError)) {
        return;
    }
    switch (attr) {
        case ZV_QSTR_errno:
            dest[0] = arg_or_none(e, 0);
            return;
        case ZV_QSTR_strerror:
            // A second argument wins over the built-in text. OSError(2, "gone") gives "gone",
            // while OSError(2) looks the number up and gives None if nothing is known for it.
            if (e->args->len >= 2) {
                dest[0] = e->args->items[1];
            } else if (e->args->len == 1) {
                char buf[ZV_ERRNO_TEXT_BUF_SIZE];
                const char *text = zv_common_errno_to_str(e->args->items[0], buf, sizeof(buf));
                dest[0] = text == nullptr ? ZV_CONST_NONE : zv_obj_new_str(text, strlen(text));
            } else {
                dest[0] = ZV_CONST_NONE;
            }
            return;
        case ZV_QSTR_filename:
            // The names are taken by position: index 2 here and index 4 for filename2, with None
            // when args is shorter. Index 3 is skipped.
            dest[0] = arg_or_none(e, 2);
            return;
        case ZV_QSTR_filename2:
            dest[0] = arg_or_none(e, 4);
            return;
        default:
            return;
    }
}

// ---- Tracebacks ------------------------------------------------------------------------------

// Triples are 3 words; the 16-bit counters must never wrap.
static constexpr size_t kTracebackMaxWords = 0xFFFF - 0xFFFF % 3;

void zv_obj_exception_add_traceback(zv_obj_t o, qstr file, size_t line, qstr block) {
    zv_obj_exception_t *e = native_of(o);
    zv_obj_traceback_t *tb = e->traceback;
    // The shared constant cannot hold entries, so the first call gives the exception a traceback
    // of its own.
    if (tb == nullptr || tb == empty_traceback()) {
        tb = (zv_obj_traceback_t *)alloc_maybe(sizeof(zv_obj_traceback_t));
        if (tb == nullptr) {
            // Like the emergency exception, this object is reused, and the lines below drop
            // whatever entries it held before.
            tb = &ZV_STATE_VM(zv_emergency_traceback_obj);
        }
        tb->base.type = &zv_type_traceback;
        tb->alloc = 0;
        tb->len = 0;
        tb->data = nullptr;
        e->traceback = tb;
    }
    // The data can be missing even on an existing traceback, when an earlier allocation failed.
    // Each call tries again, so entries can start late but the ones stored stay in order.
    if (tb->data == nullptr) {
        tb->data = (zv_obj_t *)alloc_maybe(3 * sizeof(zv_obj_t));
        if (tb->data == nullptr) {
            return;
        }
        tb->alloc = 3;
        // Space grows by one triple at a time. With len 3 and alloc 3, 3 + 2 >= 3 asks for growth
        // to 6; with len 3 and alloc 6, 5 >= 6 is false and the entry fits.
        tb->len = 0;
    } else if ((size_t)tb->len + 2 >= tb->alloc) {
        // Once the limit is reached further entries are dropped silently. Calls come innermost
        // frame first, so the outermost frames are the ones lost.
        if ((size_t)tb->alloc + 3 > kTracebackMaxWords) {
            return;
        }
        // The reallocation does not pass through alloc_maybe, so the check for a usable heap has
        // to be made here.
        if (!heap_usable()) {
            return;
        }
        zv_obj_t *grown = (zv_obj_t *)m_realloc_maybe(tb->data, ((size_t)tb->alloc + 3) * sizeof(zv_obj_t), true);
        // The old block and its entries stay valid when growth fails; only the new entry is lost.
        if (grown == nullptr) {
            return;
        }
        tb->data = grown;
        tb->alloc += 3;
    }
    zv_obj_t *t = &tb->data[tb->len];
    // The three words are raw values, not Python objects: two qstrs with a line number between
    // them. A block of 0 means there is no name to print.
    t[0] = (zv_obj_t)file;
    t[1] = (zv_obj_t)line;
    t[2] = (zv_obj_t)block;
    tb->len += 3;
}

// The count is in words, three per entry, and the array still belongs to the traceback. Adding an
// entry may move it, so fetch the pointer again after any such call.
void zv_obj_exception_get_traceback(zv_obj_t o, size_t *n, zv_obj_t **values) {
    zv_obj_exception_t *e = native_of(o);
    if (e->traceback == nullptr || e->traceback->data == nullptr) {
        *n = 0;
        *values = nullptr;
        return;
    }
    *n = e->traceback->len;
    *values = e->traceback->data;
}

// Despite its name it also drops the chaining fields and the mark, leaving only the type and args.
void zv_obj_exception_clear_traceback(zv_obj_t o) {
    zv_obj_exception_t *e = native_of(o);
    e->traceback = empty_traceback();
    e->cause = ZV_WORD_NULL;
    e->context = ZV_WORD_NULL;
    e->suppress_context = false;
    e->marked = false;
}

// ---- Printing with traceback -----------------------------------------------------------------

// Whether the machine stack has room for another level of printing.
// A limit of 0 means the guard has not been set up, so nothing is known.
static bool stack_has_room() {
    const size_t limit = ZV_STATE_THREAD(stack_limit);
    return limit == 0 || zv_stack_usage() < limit;
}

// The exception chained to e for printing, and which joining text goes with it.
static zv_obj_t chained_exception(zv_obj_t exc, const zv_obj_exception_t *e, bool *is_context) {
    // These native fields are the answer for built-in exceptions; for a user subclass they are
    // replaced by what attribute lookup finds.
    zv_obj_t context = e->context;
    zv_obj_t cause = e->cause;
    bool suppress = e->suppress_context;
    if (!zv_obj_is_native_exception_instance(exc)) {
        // Stores into a user-subclass instance land in its member map, so read
        // the fields the way Python code would, without letting a lookup error
        // escape. A cause stored there suppresses the context, as assigning
        // __cause__ does for the native fields.
        zv_obj_t dest[2];
        zv_load_method_protected(exc, ZV_QSTR___context__, dest, true);
        context = dest[0] == ZV_CONST_NONE ? ZV_WORD_NULL : dest[0];
        zv_load_method_protected(exc, ZV_QSTR___cause__, dest, true);
        cause = dest[0] == ZV_CONST_NONE ? ZV_WORD_NULL : dest[0];
        zv_load_method_protected(exc, ZV_QSTR___suppress_context__, dest, true);
        suppress = (dest[0] == ZV_CONST_TRUE) || (cause != ZV_WORD_NULL && cause != e->cause);
    }
    // The context takes precedence unless it is suppressed. With no context, or a suppressed one,
    // the cause is returned, which may be null when nothing is chained.
    if (!suppress && context != ZV_WORD_NULL) {
        *is_context = true;
        return context;
    }
    *is_context = false;
    return cause;
}

static void print_traceback_entries(const zv_print_t *print, const zv_obj_t *values, size_t n, zv_int_t limit) {
    const size_t count = n / 3;
    if (count == 0) {
        return;
    }
    zv_cprintf(print, ZV_MSG("Traceback (most recent call last):\r\n"));
    // Triples are stored innermost first (index 0). limit 0 prints all of
    // them outermost first; limit > 0 the `limit` outermost, outermost first;
    // limit < 0 the |limit| innermost, innermost first.
    size_t first, last;  // inclusive index range
    bool innermost_first = false;
    if (limit == 0) {
        first = 0;
        last = count - 1;
    } else if (limit > 0) {
        // With 5 entries and a limit of 2, first is 3 and last is 4, and entry 4 is printed before
        // entry 3. A limit above the count is cut to the count.
        const size_t m = (size_t)limit < count ? (size_t)limit : count;
        first = count - m;
        last = count - 1;
    } else {
        // Widening before the negation keeps the most negative 32-bit limit from overflowing. With
        // 5 entries and a limit of -2, the range is 0 to 1, printed in that order.
        const size_t want = (size_t)(-(int64_t)limit);
        first = 0;
        last = (want < count ? want : count) - 1;
        innermost_first = true;
    }
    // The subtraction cannot wrap: count is at least 1 here, and each branch above picks at least
    // one entry.
    for (size_t k = 0; k <= last - first; ++k) {
        const size_t i = innermost_first ? first + k : last - k;
        const zv_obj_t *t = &values[i * 3];
        zv_cprintf(print, ZV_MSG("  File \"%q\", line %d"), (qstr)t[0], (int)t[1]);
        if (t[2] != 0) {
            zv_cprintf(print, ZV_MSG(", in %q\r\n"), (qstr)t[2]);
        } else {
            zv_print_str(print, "\n");
        }
    }
}

static void print_exception_chain(const zv_print_t *print, zv_obj_t exc, zv_int_t limit);

static void print_exception_body(const zv_print_t *print, zv_obj_t exc, zv_obj_exception_t *e, zv_int_t limit) {
    bool is_context;
    zv_obj_t chained = chained_exception(exc, e, &is_context);
    // A user class may store any object as its cause or context, so the type is checked before
    // native_of, which would assert. A marked exception is already being printed further up the
    // call chain and is skipped.
    if (chained != ZV_WORD_NULL && zv_obj_is_exception_instance(chained) && !native_of(chained)->marked) {
        // The chained exception goes first, with its own chain before it, so the oldest is at the
        // top and the one being reported ends the output.
        print_exception_chain(print, chained, limit);
        zv_print_str(print, "\n");
        if (is_context) {
            zv_cprintf(print, ZV_MSG("During handling of the above exception, another exception occurred:"));
        } else {
            zv_cprintf(print, ZV_MSG("The above exception was the direct cause of the following exception:"));
        }
        zv_print_str(print, "\n\n");
    }
    size_t n;
    zv_obj_t *values;
    // The array is fetched only after the chain has been printed, because that may have run Python
    // code and a pointer taken earlier could be out of date.
    zv_obj_exception_get_traceback(exc, &n, &values);
    print_traceback_entries(print, values, n, limit);
    zv_obj_print_helper(print, exc, PRINT_EXC);
    zv_print_str(print, "\n");
}

// Prints exc with everything chained to it, exc marked for the duration so
// that a chain leading back to it ends there. The mark is removed on every
// exit, including an exception raised while printing (which then goes on).
ZV_NOINLINE static void print_exception_marked(const zv_print_t *print, zv_obj_t exc, zv_obj_exception_t *e,
                                               zv_int_t limit) {
    // The mark sits on the native part, so a loop is also detected when it passes through
    // instances of user classes.
    e->marked = true;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        print_exception_body(print, exc, e, limit);
        nlr_pop();
        e->marked = false;
    } else {
        // A mark left behind would make later printing skip this exception wherever it is chained,
        // so it is cleared before the error is passed on.
        e->marked = false;
        nlr_jump(nlr.ret_val);
    }
}

static void print_exception_chain(const zv_print_t *print, zv_obj_t exc, zv_int_t limit) {
    zv_obj_exception_t *e = native_of(exc);
    if (!stack_has_room()) {
        // When the stack runs low, this exception is reduced to its type and message, without its
        // traceback or anything chained to it. A very long chain thus loses its oldest part but
        // cannot exhaust the stack.
        zv_obj_print_helper(print, exc, PRINT_EXC);
        zv_print_str(print, "\n");
        return;
    }
    print_exception_marked(print, exc, e, limit);
}

void zv_obj_print_exception_with_limit(const zv_print_t *print, zv_obj_t exc, zv_int_t limit) {
    // Any object is accepted: one that is not an exception is printed by itself, since it has no
    // traceback or chain to follow.
    if (!zv_obj_is_exception_instance(exc)) {
        zv_obj_print_helper(print, exc, PRINT_EXC);
        zv_print_str(print, "\n");
        return;
    }
    print_exception_chain(print, exc, limit);
}

void zv_obj_print_exception(const zv_print_t *print, zv_obj_t exc) {
    zv_obj_print_exception_with_limit(print, exc, 0);
}
