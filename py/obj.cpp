// Generic object helpers: type, printing, truth, equality, conversions,
// lengths, subscription, buffers, protocols.
#include "py/obj.h"

#include "ports/zephyr-tw/supervisor/port.h"
#include "py/msg.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/state.h"

// The interpreter state.
zv_state_ctx_t zv_state_ctx;

const zv_obj_type_t *const zv_obj_immediate_types[4] = {
    &zv_type_str,
    &zv_type_NoneType,
    &zv_type_str,
    &zv_type_bool,
};

void zv_internal_error(const char *file, int line, const char *what) {
    // Plain text straight to the port: nothing here may allocate or raise.
    static const char head[] = "internal error: ";
    port_stderr_write(head, sizeof(head) - 1);
    port_stderr_write(what, strlen(what));
    port_stderr_write(" at ", 4);
    port_stderr_write(file, strlen(file));
    char num[12];
    char *p = num + sizeof(num);
    *--p = '\n';
    unsigned v = line < 0 ? 0 : (unsigned)line;
    do {
        *--p = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    *--p = ':';
    port_stderr_write(p, (size_t)(num + sizeof(num) - p));
    __builtin_trap();
}

qstr zv_obj_get_type_qstr(zv_obj_t o) {
    return zv_obj_get_type(o)->name;
}

const char *zv_obj_get_type_str(zv_obj_t o) {
    return qstr_str(zv_obj_get_type(o)->name);
}

// ---- Printing ---------------------------------------------------------------------------

void zv_obj_print_helper(const zv_print_t *print, zv_obj_t o, zv_print_kind_t kind) {
    zv_cstack_check();
    zv_background_run();
    zv_obj_t pending = ZV_STATE_THREAD(zv_pending_exception);
    if (pending != ZV_WORD_NULL && zv_obj_get_type(pending) == &zv_type_KeyboardInterrupt) {
        // Stop a long print promptly; the interrupt is raised at the next check.
        return;
    }
    if (o == ZV_WORD_NULL) {
        zv_print_str(print, "(nil)");
        return;
    }
    const zv_obj_type_t *type = zv_obj_get_type(o);
    if ((kind & ~PRINT_EXC_SUBCLASS) == PRINT_JSON && !(type->flags & ZV_TYPE_FLAG_JSON_PRINTABLE)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't convert %q to %q"), (qstr)type->name, (qstr)ZV_QSTR_json);
    }
    if (ZV_OBJ_TYPE_HAS_SLOT(type, print)) {
        ZV_OBJ_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        zv_printf(print, "<%q>", (qstr)type->name);
    }
}


void zv_obj_print(zv_obj_t o, zv_print_kind_t kind) {
    const zv_print_t *out = &zv_sys_stdout_print;
    zv_obj_print_helper(out, o, kind);
}

// ---- Truth and equality --------------------------------------------------------------------

bool zv_obj_is_true(zv_obj_t o) {
    if (o == ZV_CONST_FALSE || o == ZV_CONST_NONE) {
        return false;
    }
    if (o == ZV_CONST_TRUE) {
        return true;
    }
    if (zv_obj_is_small_int(o)) {
        return ZV_OBJ_SMALL_INT_VALUE(o) != 0;
    }
    const zv_obj_type_t *type = zv_obj_get_type(o);
    if (ZV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        zv_obj_t result = ZV_OBJ_TYPE_GET_SLOT(type, unary_op)(ZV_UNARY_OP_BOOL, o);
        if (result != ZV_WORD_NULL) {
            return result == ZV_CONST_TRUE;
        }
    }
    zv_obj_t len = zv_obj_len_maybe(o);
    if (len != ZV_WORD_NULL) {
        return len != ZV_OBJ_NEW_SMALL_INT(0);
    }
    return true;
}

bool zv_obj_is_callable(zv_obj_t o) {
    const zv_obj_type_t *type = zv_obj_get_type(o);
    if (!ZV_OBJ_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    if (type->flags & ZV_TYPE_FLAG_USER_CLASS) {
        // Instances of user classes are callable only through __call__.
        return zv_obj_instance_is_callable(o);
    }
    return true;
}

static inline bool is_string(zv_obj_t o) {
    return zv_obj_is_str(o);
}

// Asks type t for (left op right); null when the type passes.
static zv_obj_t ask_type(const zv_obj_type_t *t, zv_binary_op_t op, zv_obj_t left, zv_obj_t right) {
    if (!ZV_OBJ_TYPE_HAS_SLOT(t, binary_op)) {
        return ZV_WORD_NULL;
    }
    if (!(t->flags & ZV_TYPE_FLAG_EQ_ACROSS_TYPES) && t != zv_obj_get_type(right)) {
        return ZV_WORD_NULL;
    }
    zv_binary_op_fun_t binary_op = ZV_OBJ_TYPE_GET_SLOT(t, binary_op);
    if (op == ZV_BINARY_OP_NOT_EQUAL && (t->flags & ZV_TYPE_FLAG_OWN_NE)) {
        zv_obj_t r = binary_op(ZV_BINARY_OP_NOT_EQUAL, left, right);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    }
    zv_obj_t r = binary_op(ZV_BINARY_OP_EQUAL, left, right);
    if (r == ZV_WORD_NULL || op == ZV_BINARY_OP_EQUAL) {
        return r;
    }
    return zv_obj_is_true(r) ? ZV_CONST_FALSE : ZV_CONST_TRUE;
}

zv_obj_t zv_obj_equal_not_equal(zv_binary_op_t op, zv_obj_t o1, zv_obj_t o2) {
    const zv_obj_t local_true = op == ZV_BINARY_OP_NOT_EQUAL ? ZV_CONST_FALSE : ZV_CONST_TRUE;
    const zv_obj_t local_false = op == ZV_BINARY_OP_NOT_EQUAL ? ZV_CONST_TRUE : ZV_CONST_FALSE;

    if (o1 == o2) {
        if (zv_obj_is_small_int(o1) || !(zv_obj_get_type(o1)->flags & ZV_TYPE_FLAG_EQ_NOT_BY_IDENTITY)) {
            return local_true;
        }
    }
    if (is_string(o1)) {
        if (is_string(o2)) {
            return zv_obj_str_equal(o1, o2) ? local_true : local_false;
        }
        zv_obj_t r = ask_type(zv_obj_get_type(o2), op, o2, o1);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    } else if (zv_obj_is_small_int(o1)) {
        if (zv_obj_is_small_int(o2)) {
            return local_false;
        }
        zv_obj_t r = ask_type(zv_obj_get_type(o2), op, o2, o1);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    } else {
        zv_obj_t r = ask_type(zv_obj_get_type(o1), op, o1, o2);
        if (r != ZV_WORD_NULL) {
            return r;
        }
        r = ask_type(zv_obj_get_type(o2), op, o2, o1);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    }
    return o1 == o2 ? local_true : local_false;
}

bool zv_obj_equal(zv_obj_t o1, zv_obj_t o2) {
    zv_obj_t r = zv_obj_equal_not_equal(ZV_BINARY_OP_EQUAL, o1, o2);
    if (r == ZV_CONST_TRUE) {
        return true;
    }
    if (r == ZV_CONST_FALSE) {
        return false;
    }
    return zv_obj_is_true(r);
}

// ---- Numeric conversions ------------------------------------------------------------------------

// Value of a bool, small int or int object; false for anything else.
static bool int_value(zv_obj_t o, zv_int_t *value) {
    if (o == ZV_CONST_FALSE) {
        *value = 0;
    } else if (o == ZV_CONST_TRUE) {
        *value = 1;
    } else if (zv_obj_is_small_int(o)) {
        *value = ZV_OBJ_SMALL_INT_VALUE(o);
    } else if (zv_obj_is_exact_obj_type(o, &zv_type_int)) {
        *value = zv_obj_int_get_checked(o);
    } else {
        return false;
    }
    return true;
}

static zv_obj_t ask_unary(zv_obj_t o, zv_unary_op_t op) {
    const zv_obj_type_t *type = zv_obj_get_type(o);
    if (!ZV_OBJ_TYPE_HAS_SLOT(type, unary_op)) {
        return ZV_WORD_NULL;
    }
    return ZV_OBJ_TYPE_GET_SLOT(type, unary_op)(op, o);
}

bool zv_obj_get_int_maybe(zv_obj_t o, zv_int_t *value) {
    if (int_value(o, value)) {
        return true;
    }
    zv_obj_t r = ask_unary(o, ZV_UNARY_OP_INT_MAYBE);
    return r != ZV_WORD_NULL && int_value(r, value);
}

zv_int_t zv_obj_get_int(zv_obj_t o) {
    zv_int_t v;
    if (!zv_obj_get_int_maybe(o, &v)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't convert %s to int"), zv_obj_get_type_str(o));
    }
    return v;
}

zv_int_t zv_obj_get_int_truncated(zv_obj_t o) {
    if (zv_obj_is_small_int(o)) {
        return ZV_OBJ_SMALL_INT_VALUE(o);
    }
    if (zv_obj_is_exact_obj_type(o, &zv_type_int)) {
        return zv_obj_int_get_truncated(o);
    }
    return zv_obj_get_int(o);
}

bool zv_obj_get_float_maybe(zv_obj_t o, zv_float_t *value) {
    if (o == ZV_CONST_FALSE) {
        *value = 0;
    } else if (o == ZV_CONST_TRUE) {
        *value = 1;
    } else if (zv_obj_is_small_int(o)) {
        *value = (zv_float_t)ZV_OBJ_SMALL_INT_VALUE(o);
    } else if (zv_obj_is_float(o)) {
        *value = zv_obj_float_get(o);
    } else if (zv_obj_is_exact_obj_type(o, &zv_type_int)) {
        *value = zv_obj_int_as_float(o);
    } else {
        zv_obj_t r = ask_unary(o, ZV_UNARY_OP_FLOAT_MAYBE);
        if (r == ZV_WORD_NULL || !zv_obj_is_float(r)) {
            return false;
        }
        *value = zv_obj_float_get(r);
    }
    return true;
}

zv_float_t zv_obj_get_float(zv_obj_t o) {
    zv_float_t v;
    if (!zv_obj_get_float_maybe(o, &v)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't convert %s to float"), zv_obj_get_type_str(o));
    }
    return v;
}

bool zv_obj_get_complex_maybe(zv_obj_t o, zv_float_t *real, zv_float_t *imag) {
    if (zv_obj_get_float_maybe(o, real)) {
        *imag = 0;
        return true;
    }
    if (zv_obj_is_exact_obj_type(o, &zv_type_complex)) {
        zv_obj_complex_get(o, real, imag);
        return true;
    }
    zv_obj_t r = ask_unary(o, ZV_UNARY_OP_COMPLEX_MAYBE);
    if (r != ZV_WORD_NULL && zv_obj_is_exact_obj_type(r, &zv_type_complex)) {
        zv_obj_complex_get(r, real, imag);
        return true;
    }
    return false;
}

void zv_obj_get_complex(zv_obj_t o, zv_float_t *real, zv_float_t *imag) {
    if (!zv_obj_get_complex_maybe(o, real, imag)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't convert %s to complex"), zv_obj_get_type_str(o));
    }
}

// ---- Sequences ------------------------------------------------------------------------------------

void zv_obj_get_array(zv_obj_t o, size_t *len, zv_obj_t **items) {
    if (zv_obj_is_obj(o)) {
        const zv_obj_type_t *type = zv_obj_get_type(o);
        // Tuple-like: any type iterating with the tuple getter (tuples and
        // tuple-based records).
        if (ZV_OBJ_TYPE_HAS_SLOT(type, iter) &&
            ZV_OBJ_TYPE_GET_SLOT(type, iter) == ZV_OBJ_TYPE_GET_SLOT_OR_NULL(&zv_type_tuple, iter)) {
            zv_obj_tuple_t *t = (zv_obj_tuple_t *)ZV_OBJ_TO_PTR(o);
            *len = t->len;
            *items = t->items;
            return;
        }
        if (type == &zv_type_list) {
            zv_obj_list_t *l = (zv_obj_list_t *)ZV_OBJ_TO_PTR(o);
            *len = l->len;
            *items = l->items;
            return;
        }
    }
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("object '%s' isn't a tuple or list"), zv_obj_get_type_str(o));
}

void zv_obj_get_array_fixed_n(zv_obj_t o, size_t len, zv_obj_t **items) {
    size_t seq_len;
    zv_obj_get_array(o, &seq_len, items);
    if (seq_len != len) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("requested length %d but object has length %d"), (int)len,
                          (int)seq_len);
    }
}

size_t zv_get_index(const zv_obj_type_t *type, size_t len, zv_obj_t index, bool is_slice) {
    intmax_t i;
    if (zv_obj_is_small_int(index)) {
        i = ZV_OBJ_SMALL_INT_VALUE(index);
    } else if (is_slice && zv_obj_is_exact_obj_type(index, &zv_type_int)) {
        // A slice bound beyond the machine word clamps instead of raising.
        i = zv_obj_int_sign(index) < 0 ? INTMAX_MIN / 2 : INTMAX_MAX / 2;
    } else {
        zv_int_t v;
        if (!zv_obj_get_int_maybe(index, &v)) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q indices must be integers, not %s"), (qstr)type->name,
                              zv_obj_get_type_str(index));
        }
        i = v;
    }
    if (i < 0) {
        i += (intmax_t)len;
    }
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if (i > (intmax_t)len) {
            i = (intmax_t)len;
        }
    } else if (i < 0 || i >= (intmax_t)len) {
        zv_raise_msg_varg(&zv_type_IndexError, ZV_MSG("%q out of range"), (qstr)ZV_QSTR_index);
    }
    return (size_t)i;
}

zv_obj_t zv_obj_id(zv_obj_t o) {
    // The raw word for immediates, the address for objects; addresses above
    // the small-int range come out as int objects.
    return zv_obj_new_int_from_uint(o);
}

zv_obj_t zv_obj_len_maybe(zv_obj_t o) {
    if (zv_obj_is_exact_obj_type(o, &zv_type_bytes)) {
        return ZV_OBJ_NEW_SMALL_INT(((const zv_obj_str_t *)ZV_OBJ_TO_PTR(o))->len);
    }
    return ask_unary(o, ZV_UNARY_OP_LEN);
}

zv_obj_t zv_obj_len(zv_obj_t o) {
    zv_obj_t len = zv_obj_len_maybe(o);
    if (len == ZV_WORD_NULL) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("object of type '%s' has no len()"), zv_obj_get_type_str(o));
    }
    return len;
}

zv_obj_t zv_obj_subscr(zv_obj_t base, zv_obj_t index, zv_obj_t value) {
    const zv_obj_type_t *type = zv_obj_get_type(base);
    if (ZV_OBJ_TYPE_HAS_SLOT(type, subscr)) {
        zv_obj_t r = ZV_OBJ_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (r != ZV_WORD_NULL) {
            return r;
        }
    }
    if (value == ZV_WORD_SENTINEL) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%s' object isn't subscriptable"), zv_obj_get_type_str(base));
    } else if (value == ZV_WORD_NULL) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%s' object doesn't support item deletion"),
                          zv_obj_get_type_str(base));
    } else {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%s' object doesn't support item assignment"),
                          zv_obj_get_type_str(base));
    }
}

// The iterator built by zv_obj_generic_subscript_getiter, in the three words
// of an iterator buffer after its type: next-step function, object, position.
static_assert(offsetof(zv_obj_iter_buf_t, buf) == offsetof(zv_obj_polymorph_iter_t, iternext));

static zv_obj_t generic_subscript_iternext(zv_obj_t self_in) {
    zv_obj_iter_buf_t *it = (zv_obj_iter_buf_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t obj = (zv_obj_t)it->buf[1];
    size_t pos = it->buf[2];
    const zv_obj_type_t *type = zv_obj_get_type(obj);
    // The length is read on every step, so a shrinking sequence ends early.
    zv_obj_t len = ZV_OBJ_TYPE_HAS_SLOT(type, unary_op) ? ZV_OBJ_TYPE_GET_SLOT(type, unary_op)(ZV_UNARY_OP_LEN, obj)
                                                         : ZV_WORD_NULL;
    if (!zv_obj_is_small_int(len) || (zv_int_t)pos >= ZV_OBJ_SMALL_INT_VALUE(len)) {
        return ZV_WORD_STOP;
    }
    zv_obj_t item = ZV_OBJ_TYPE_GET_SLOT(type, subscr)(obj, ZV_OBJ_NEW_SMALL_INT(pos), ZV_WORD_SENTINEL);
    it->buf[2] = pos + 1;
    return item;
}

zv_obj_t zv_obj_generic_subscript_getiter(zv_obj_t obj, zv_obj_iter_buf_t *iter_buf) {
    if (iter_buf == nullptr) {
        iter_buf = m_new_obj(zv_obj_iter_buf_t);
    }
    iter_buf->base.type = &zv_type_polymorph_iter;
    iter_buf->buf[0] = (uintptr_t)(zv_fun_1_t)generic_subscript_iternext;
    iter_buf->buf[1] = obj;
    iter_buf->buf[2] = 0;
    return ZV_OBJ_FROM_PTR(iter_buf);
}

// ---- Buffers and protocols -------------------------------------------------------------------------------

bool zv_get_buffer(zv_obj_t obj, zv_buffer_info_t *bufinfo, zv_uint_t flags) {
    const zv_obj_type_t *type = zv_obj_get_type(obj);
    if (ZV_OBJ_TYPE_HAS_SLOT(type, buffer) &&
        ZV_OBJ_TYPE_GET_SLOT(type, buffer)(obj, bufinfo, flags & ZV_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & ZV_BUFFER_RAISE_IF_UNSUPPORTED) {
        zv_raise_msg(&zv_type_TypeError, ZV_MSG("object with buffer protocol required"));
    }
    return false;
}

void zv_get_buffer_raise(zv_obj_t obj, zv_buffer_info_t *bufinfo, zv_uint_t flags) {
    zv_get_buffer(obj, bufinfo, flags | ZV_BUFFER_RAISE_IF_UNSUPPORTED);
}

const void *zv_proto_get(uint16_t name, zv_obj_t obj) {
    const zv_obj_type_t *type = zv_obj_get_type(obj);
    if (!ZV_OBJ_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const void *proto = ZV_OBJ_TYPE_GET_SLOT(type, protocol);
    if (*(const uint16_t *)proto != name) {
        return nullptr;
    }
    return proto;
}

const void *zv_proto_get_or_throw(uint16_t name, zv_obj_t obj) {
    const void *proto = zv_proto_get(name, obj);
    if (proto == nullptr) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object does not support '%q'"),
                          (qstr)zv_obj_get_type(obj)->name, (qstr)name);
    }
    return proto;
}

zv_obj_t zv_identity(zv_obj_t self) {
    return self;
}
ZV_DEFINE_CONST_FUN_OBJ_1(zv_identity_obj, zv_identity);
