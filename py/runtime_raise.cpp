// The raising helpers: build an exception and jump to the innermost protected
// region. Building never fails for lack of memory (see py/objexcept.h), so
// every helper raises something even with the heap exhausted.
#include <cstdarg>

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"

// Builds or selects an exception object and throws it with nlr_raise, so control never comes back
// to the caller. The helpers form layers: thin wrappers that fix the exception type pass a message
// to zv_raise_msg or a single argument to zv_raise_type_arg, while the formatting ones build the
// object from a va_list first. This function is the exception to that pattern, because it returns
// an object for its caller to raise and turns an unsuitable value into a TypeError instance.
zv_obj_t zv_make_raise_obj(zv_obj_t o) {
    if (zv_obj_is_exception_type(o)) {
        o = zv_call_function_0(o);
    }
    // This is tested after the call above as well, because calling an exception type may hand back
    // something that is not an exception instance.
    if (zv_obj_is_exception_instance(o)) {
        return o;
    }
    return zv_obj_new_exception_msg(&zv_type_TypeError, ZV_MSG("exceptions must derive from BaseException"));
}

void zv_raise_msg(const zv_obj_type_t *exc_type, zv_rom_error_text_t msg) {
    nlr_raise(zv_obj_new_exception_msg(exc_type, msg));
}

void zv_raise_msg_vlist(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, va_list args) {
    nlr_raise(zv_obj_new_exception_msg_vlist(exc_type, fmt, args));
}

void zv_raise_msg_varg(const zv_obj_type_t *exc_type, zv_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The exception is built before the jump so that va_end can run; nlr_raise does not return,
    // and anything placed after it would be skipped.
    zv_obj_t exc = zv_obj_new_exception_msg_vlist(exc_type, fmt, ap);
    va_end(ap);
    nlr_raise(exc);
}

// A null msg gives an exception without arguments, and the first nlr_raise leaves the function, so
// the formatted path sees only real strings. The text goes through "%s" so that a percent sign in
// it is not taken as a format directive.
void zv_raise_msg_str(const zv_obj_type_t *exc_type, const char *msg) {
    if (msg == nullptr) {
        nlr_raise(zv_obj_new_exception(exc_type));
    }
    zv_raise_msg_varg(exc_type, ZV_MSG("%s"), msg);
}

void zv_raise_type_arg(const zv_obj_type_t *exc_type, zv_obj_t arg) {
    nlr_raise(zv_obj_new_exception_args(exc_type, 1, &arg));
}

void zv_raise_ValueError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_ValueError, msg); }
void zv_raise_TypeError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_TypeError, msg); }
void zv_raise_AttributeError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_AttributeError, msg); }
void zv_raise_RuntimeError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_RuntimeError, msg); }
void zv_raise_IndexError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_IndexError, msg); }
void zv_raise_NotImplementedError(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_NotImplementedError, msg); }
void zv_raise_OSError_msg(zv_rom_error_text_t msg) { zv_raise_msg(&zv_type_OSError, msg); }

// A variadic function cannot pass its "..." on to another one, so each of these collects its own
// va_list. The name is pasted twice: ValueError yields zv_raise_ValueError_varg, raising
// zv_type_ValueError.
#define ZV_DEFINE_RAISE_VARG(name)                                                   \
    void zv_raise_##name##_varg(zv_rom_error_text_t fmt, ...) {                      \
        va_list ap;                                                                  \
        va_start(ap, fmt);                                                           \
        zv_obj_t exc = zv_obj_new_exception_msg_vlist(&zv_type_##name, fmt, ap);     \
        va_end(ap);                                                                  \
        nlr_raise(exc);                                                              \
    }

ZV_DEFINE_RAISE_VARG(ValueError)
ZV_DEFINE_RAISE_VARG(TypeError)
ZV_DEFINE_RAISE_VARG(RuntimeError)
ZV_DEFINE_RAISE_VARG(IndexError)
ZV_DEFINE_RAISE_VARG(NotImplementedError)

void zv_raise_OSError(int errno_) {
    zv_raise_type_arg(&zv_type_OSError, ZV_OBJ_NEW_SMALL_INT(errno_));
}

void zv_raise_OSError_errno_str(int errno_, zv_obj_t str) {
    const zv_obj_t args[2] = {ZV_OBJ_NEW_SMALL_INT(errno_), str};
    nlr_raise(zv_obj_new_exception_args(&zv_type_OSError, 2, args));
}

void zv_raise_StopIteration(zv_obj_t arg) {
    // The null word means no value at all, which differs from None: None is passed on and becomes
    // the exception's one argument.
    if (arg == ZV_WORD_NULL) {
        nlr_raise(zv_obj_new_exception(&zv_type_StopIteration));
    }
    zv_raise_type_arg(&zv_type_StopIteration, arg);
}

void zv_raise_ZeroDivisionError(void) {
    zv_raise_msg(&zv_type_ZeroDivisionError, ZV_MSG("division by zero"));
}

void zv_raise_TypeError_int_conversion(zv_obj_t arg) {
    zv_raise_TypeError_varg(ZV_MSG("can't convert %s to int"), zv_obj_get_type_str(arg));
}

void zv_raise_recursion_depth(void) {
    zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("maximum recursion depth exceeded"));
}
