// Exception objects, their tracebacks and the built-in exception types.
//
// An exception is a zv_obj_exception_t: its type, the tuple of constructor
// arguments, a traceback, the explicit cause and the implicit context. Every
// built-in exception type shares one constructor, printer and attribute
// handler; they differ only in name and base.
//
// Invariants:
// - `args` is never null (the shared empty tuple when there are none) and
//   `traceback` is never null after construction (the shared empty traceback
//   until the first entry is added).
// - A traceback's data is a run of (file qstr, line, block qstr) triples,
//   innermost frame first; `len` and `alloc` count words and stay below 2^16.
// - Building an exception, its message or a traceback entry never raises for
//   lack of memory: the interpreter's emergency objects, the empty tuple and
//   dropped entries take over.
// - `marked` is set only while the exception is being printed.
#pragma once

#include <cstdarg>

#include "py/obj.h"
#include "py/objtuple.h"

typedef struct _zv_obj_traceback_t {
    zv_obj_base_t base;
    uint16_t alloc;  // words of data
    uint16_t len;    // words in use, a multiple of 3
    zv_obj_t *data;
} zv_obj_traceback_t;

typedef struct _zv_obj_exception_t {
    zv_obj_base_t base;
    zv_obj_tuple_t *args;
    zv_obj_traceback_t *traceback;
    // Exception instances (possibly of user subclasses, so kept as words to
    // preserve identity), or the null word when there is none.
    zv_obj_t cause;
    zv_obj_t context;
    bool suppress_context;
    bool marked;
} zv_obj_exception_t;

// The shared traceback with no entries (read-only).
extern const zv_obj_traceback_t zv_const_empty_traceback_obj;
extern const zv_obj_type_t zv_type_traceback;

// ---- The built-in exception types -------------------------------------------

extern const zv_obj_type_t zv_type_BaseException;
extern const zv_obj_type_t zv_type_Exception;
extern const zv_obj_type_t zv_type_GeneratorExit;
extern const zv_obj_type_t zv_type_KeyboardInterrupt;
extern const zv_obj_type_t zv_type_ReloadException;
extern const zv_obj_type_t zv_type_SystemExit;
extern const zv_obj_type_t zv_type_ArithmeticError;
extern const zv_obj_type_t zv_type_AssertionError;
extern const zv_obj_type_t zv_type_AttributeError;
extern const zv_obj_type_t zv_type_EOFError;
extern const zv_obj_type_t zv_type_ImportError;
extern const zv_obj_type_t zv_type_LookupError;
extern const zv_obj_type_t zv_type_MemoryError;
extern const zv_obj_type_t zv_type_NameError;
extern const zv_obj_type_t zv_type_OSError;
extern const zv_obj_type_t zv_type_RuntimeError;
extern const zv_obj_type_t zv_type_StopAsyncIteration;
extern const zv_obj_type_t zv_type_StopIteration;
extern const zv_obj_type_t zv_type_SyntaxError;
extern const zv_obj_type_t zv_type_TypeError;
extern const zv_obj_type_t zv_type_ValueError;
extern const zv_obj_type_t zv_type_Warning;
extern const zv_obj_type_t zv_type_OverflowError;
extern const zv_obj_type_t zv_type_ZeroDivisionError;
extern const zv_obj_type_t zv_type_IndexError;
extern const zv_obj_type_t zv_type_KeyError;
extern const zv_obj_type_t zv_type_ConnectionError;
extern const zv_obj_type_t zv_type_TimeoutError;
extern const zv_obj_type_t zv_type_BrokenPipeError;
extern const zv_obj_type_t zv_type_NotImplementedError;
extern const zv_obj_type_t zv_type_IndentationError;
extern const zv_obj_type_t zv_type_UnicodeError;
extern const zv_obj_type_t zv_type_FutureWarning;

// ---- Slots shared by every exception type -------------------------------------

zv_obj_t zv_obj_exception_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args);
void zv_obj_exception_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind);
void zv_obj_exception_attr(zv_obj_t self, qstr attr, zv_obj_t *dest);

// ---- Construction (never raises for lack of memory) ---------------------------

zv_obj_t zv_obj_new_exception(const zv_obj_type_t *exc_type);
zv_obj_t zv_obj_new_exception_args(const zv_obj_type_t *exc_type, size_t n_args, const zv_obj_t *args);
// msg null: no arguments.
zv_obj_t zv_obj_new_exception_msg(const zv_obj_type_t *exc_type, zv_rom_error_text_t msg);
zv_obj_t zv_obj_new_exception_msg_varg(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, ...);
zv_obj_t zv_obj_new_exception_msg_vlist(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, va_list args);
// Sets up preallocated storage as an exception with no arguments and an empty
// traceback (the interrupt exceptions, the emergency exception).
void zv_obj_exception_initialize0(zv_obj_exception_t *exc, const zv_obj_type_t *exc_type);

// ---- Queries -------------------------------------------------------------------

// The type's constructor is the exception constructor.
bool zv_obj_is_native_exception_instance(zv_obj_t o);
// A type object with the exception constructor, or a subclass of BaseException.
bool zv_obj_is_exception_type(zv_obj_t o);
// A native exception, or a user-subclass instance whose native part exists.
bool zv_obj_is_exception_instance(zv_obj_t o);
// o itself, or the native part of a user-subclass instance.
zv_obj_exception_t *zv_obj_exception_get_native(zv_obj_t o);
// o (or o's type for an instance) is a subclass of exc_type.
bool zv_obj_exception_match(zv_obj_t o, const zv_obj_type_t *exc_type);
// The first argument, or None.
zv_obj_t zv_obj_exception_get_value(zv_obj_t o);

// ---- Tracebacks ------------------------------------------------------------------

// Appends a (file, line, block) triple; block 0 means none. Entries that cannot
// be stored (no memory, or the 16-bit counters would overflow) are dropped.
void zv_obj_exception_add_traceback(zv_obj_t o, qstr file, size_t line, qstr block);
// n words of values, in triples, innermost first.
void zv_obj_exception_get_traceback(zv_obj_t o, size_t *n, zv_obj_t **values);
// Empty traceback, no cause or context, both flags false.
void zv_obj_exception_clear_traceback(zv_obj_t o);

// ---- Printing --------------------------------------------------------------------

// The traceback text of an exception (chained exceptions first). limit 0: all
// entries; limit > 0: the outermost `limit`; limit < 0: the innermost |limit|,
// innermost first. Works with the heap exhausted.
void zv_obj_print_exception_with_limit(const zv_print_t *print, zv_obj_t exc, zv_int_t limit);
void zv_obj_print_exception(const zv_print_t *print, zv_obj_t exc);

// The error text of an error number: a fixed sentence for the common numbers,
// else its symbolic name, else null. buf (at least ZV_ERRNO_TEXT_BUF_SIZE
// bytes) receives an expanded sentence.
#define ZV_ERRNO_TEXT_BUF_SIZE (32)
const char *zv_common_errno_to_str(zv_obj_t errno_val, char *buf, size_t len);

// ---- Warnings filter -------------------------------------------------------------

// The current action of the warnings filter (ZV_STATE_THREAD(warnings_action)).
// Only DEFAULT to ALWAYS are ever set.
typedef enum {
    WARNINGS_DEFAULT = 0,
    WARNINGS_ERROR = 1,
    WARNINGS_IGNORE = 2,
    WARNINGS_ALWAYS = 3,
    WARNINGS_MODULE = 4,
    WARNINGS_ONCE = 5,
} warnings_action_t;

// The traceback and warnings modules (registered in the built-in module table).
extern const zv_obj_module_t zv_module_traceback;
extern const zv_obj_module_t zv_module_warnings;
