// Tuples.
#include <cstring>

#include "py/objtuple.h"
#include "py/objlist.h"
#include "py/objseq.h"
#include "py/objslice.h"
#include "py/msg.h"
#include "py/runtime.h"

// The one empty tuple: every empty result is this object.
const zv_obj_tuple_t zv_const_empty_tuple_obj = { { &zv_type_tuple }, 0 };

// An unchecked cast: the caller must know that o is tuple-like, either because it is a slot's own
// self or through is_tuple_like.
static inline zv_obj_tuple_t *tuple_ptr(zv_obj_t o) {
    return static_cast<zv_obj_tuple_t *>(ZV_OBJ_TO_PTR(o));
}

// Compares the iter slot, not the type, so record types that reuse the tuple getter pass as well.
// An instance of a user class derived from tuple fails, because such classes have an iter slot of
// their own; its native tuple has to be fetched first.
static inline bool is_tuple_like(zv_obj_t o) {
    if (!zv_obj_is_obj(o)) {
        return false;
    }
    const zv_obj_type_t *t = zv_obj_get_type(o);
    return ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, iter) == reinterpret_cast<const void *>(zv_obj_tuple_getiter);
}

// Copies n words from items. If items is null, the caller must fill the storage before handing the
// tuple on, as concatenation and repetition below do. A caller that means to write into the result
// has to deal with n == 0 first, since it gets the shared constant then.
zv_obj_t zv_obj_new_tuple(size_t n, const zv_obj_t *items) {
    if (n == 0) {
        return ZV_CONST_EMPTY_TUPLE;
    }
    zv_obj_tuple_t *o = zv_obj_malloc_var(zv_obj_tuple_t, zv_obj_t, n, &zv_type_tuple);
    o->len = n;
    if (items != nullptr) {
        memcpy(o->items, items, n * sizeof(zv_obj_t));
    }
    return ZV_OBJ_FROM_PTR(o);
}

void zv_obj_tuple_get(zv_obj_t self, size_t *len, zv_obj_t **items) {
    zv_assert(is_tuple_like(self));
    zv_obj_tuple_t *o = tuple_ptr(self);
    *len = o->len;
    *items = o->items;
}

void zv_obj_tuple_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    const zv_obj_tuple_t *o = tuple_ptr(self);
    const char *sep = ", ";
    // For JSON, print must point at a zv_print_ext_t, as the separator is read from there.
    if (kind == PRINT_JSON) {
        // JSON has no tuple: it prints as an array.
        sep = reinterpret_cast<const zv_print_ext_t *>(print)->item_separator;
        zv_print_str(print, "[");
    } else {
        zv_print_str(print, "(");
        // Items appear in repr form even under str(), so ('a',) keeps the quotes around a.
        kind = PRINT_REPR;
    }
    for (size_t i = 0; i < o->len; ++i) {
        if (i > 0) {
            zv_print_str(print, sep);
        }
        zv_obj_print_helper(print, o->items[i], kind);
    }
    if (kind == PRINT_JSON) {
        zv_print_str(print, "]");
    } else {
        // The comma in (5,) tells a one-item tuple from a value in parentheses.
        if (o->len == 1) {
            zv_print_str(print, ",");
        }
        zv_print_str(print, ")");
    }
}

// An exact tuple is returned as it is, since it can't change. A list is copied straight from its
// array, and other arguments are iterated.
static zv_obj_t tuple_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return ZV_CONST_EMPTY_TUPLE;
    }
    zv_obj_t arg = args[0];
    if (zv_obj_is_type(arg, &zv_type_tuple)) {
        return arg;
    }
    if (zv_obj_is_type(arg, &zv_type_list)) {
        size_t len;
        zv_obj_t *items;
        zv_obj_list_get(arg, &len, &items);
        return zv_obj_new_tuple(len, items);
    }
    // Collect into a temporary array that doubles as needed, then copy it.
    size_t alloc = 4, len = 0;
    zv_obj_t *items = m_new(zv_obj_t, alloc);
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iterable = zv_getiter(arg, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iterable)) != ZV_WORD_STOP) {
        if (len >= alloc) {
            // Nine items take the array from 4 to 8 to 16 words; the final tuple has exactly 9.
            items = m_renew(zv_obj_t, items, alloc, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    zv_obj_t tuple = zv_obj_new_tuple(len, items);
    m_del(zv_obj_t, items, alloc);
    return tuple;
}

zv_obj_t zv_obj_tuple_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_tuple_t *o = tuple_ptr(self);
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(o->len != 0);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(o->len));
        case ZV_UNARY_OP_HASH: {
            // Seed plus the sum of the items' hashes, in word arithmetic, so the
            // hash ignores item order (deliberately simple).
            zv_uint_t h = static_cast<zv_uint_t>(reinterpret_cast<uintptr_t>(&zv_const_empty_tuple_obj));
            for (size_t i = 0; i < o->len; ++i) {
                h += static_cast<zv_uint_t>(zv_obj_get_int_truncated(zv_unary_op(ZV_UNARY_OP_HASH, o->items[i])));
            }
            // The pair of shifts drops the top bit and copies the next one into its place, so the
            // value fits in one bit less than a word, as a small int needs.
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(h << 1) >> 1);
        }
        default:
            return ZV_WORD_NULL;
    }
}

// ZV_WORD_NULL says that the operands don't support the operation. The results of + and * are
// plain tuples even when lhs is a record type.
zv_obj_t zv_obj_tuple_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_obj_tuple_t *o = tuple_ptr(lhs);
    // For a containment test rhs is the item sought, so an instance of a tuple subclass must be
    // compared as itself and not unwrapped.
    if (op != ZV_BINARY_OP_CONTAINS && !is_tuple_like(rhs)) {
        // An instance of a tuple subclass takes part through its native tuple.
        zv_obj_t native = zv_seq_as_native(rhs, &zv_type_tuple);
        if (native != ZV_WORD_NULL) {
            rhs = native;
        }
    }
    switch (op) {
        case ZV_BINARY_OP_ADD:
        case ZV_BINARY_OP_INPLACE_ADD: {
            if (!is_tuple_like(rhs)) {
                return ZV_WORD_NULL;
            }
            zv_obj_tuple_t *p = tuple_ptr(rhs);
            size_t n = o->len + p->len;
            // Leaves before the copies below could be aimed at the shared constant.
            if (n == 0) {
                return ZV_CONST_EMPTY_TUPLE;
            }
            zv_obj_t res = zv_obj_new_tuple(n, nullptr);
            zv_obj_tuple_t *r = tuple_ptr(res);
            // (1, 2) + (3,) copies two words to index 0 and one to index 2.
            memcpy(r->items, o->items, o->len * sizeof(zv_obj_t));
            memcpy(r->items + o->len, p->items, p->len * sizeof(zv_obj_t));
            return res;
        }
        case ZV_BINARY_OP_MULTIPLY:
        case ZV_BINARY_OP_INPLACE_MULTIPLY: {
            zv_int_t times;
            if (!zv_obj_get_int_maybe(rhs, &times)) {
                return ZV_WORD_NULL;
            }
            // Catches negative counts before the cast to size_t would make them huge: (1, 2) * -1
            // is ().
            if (times <= 0 || o->len == 0) {
                return ZV_CONST_EMPTY_TUPLE;
            }
            size_t n = zv_seq_multiply_len(o->len, static_cast<size_t>(times));
            zv_obj_t res = zv_obj_new_tuple(n, nullptr);
            zv_seq_multiply(o->items, sizeof(zv_obj_t), o->len, static_cast<size_t>(times), tuple_ptr(res)->items);
            return res;
        }
        case ZV_BINARY_OP_EQUAL:
        case ZV_BINARY_OP_LESS:
        case ZV_BINARY_OP_LESS_EQUAL:
        case ZV_BINARY_OP_MORE:
        case ZV_BINARY_OP_MORE_EQUAL: {
            // A rhs that is no tuple gives "unsupported", not False; what that means is left to
            // the caller.
            if (!is_tuple_like(rhs)) {
                return ZV_WORD_NULL;
            }
            zv_obj_tuple_t *p = tuple_ptr(rhs);
            return zv_obj_new_bool(zv_seq_cmp_objs(op, o->items, o->len, p->items, p->len));
        }
        case ZV_BINARY_OP_CONTAINS:
            for (size_t i = 0; i < o->len; ++i) {
                if (zv_obj_equal(o->items[i], rhs)) {
                    return ZV_CONST_TRUE;
                }
            }
            return ZV_CONST_FALSE;
        default:
            return ZV_WORD_NULL;
    }
}

zv_obj_t zv_obj_tuple_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    if (value != ZV_WORD_SENTINEL) {
        // Tuples support neither item assignment nor deletion.
        return ZV_WORD_NULL;
    }
    zv_obj_tuple_t *o = tuple_ptr(self);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        zv_bound_slice_t bound;
        if (!zv_seq_get_fast_slice_indexes(o->len, index, &bound)) {
            zv_raise_msg(&zv_type_NotImplementedError, ZV_MSG("only slices with step=1 (aka None) are supported"));
        }
        // A slice of a record type is a plain tuple too, and an empty range gives the shared empty
        // tuple.
        return zv_obj_new_tuple(static_cast<size_t>(bound.stop - bound.start), o->items + bound.start);
    }
    size_t i = zv_get_index(zv_obj_get_type(self), o->len, index, false);
    return o->items[i];
}

// Iterator over a tuple-like object; fits in a caller's iterator buffer.
struct zv_obj_tuple_it_t {
    zv_obj_base_t base;
    zv_obj_t tuple;
    // Index of the next item. It stays at the length once the end is reached, so further calls
    // keep returning ZV_WORD_STOP.
    zv_uint_t cur;
};
static_assert(sizeof(zv_obj_tuple_it_t) <= sizeof(zv_obj_iter_buf_t), "tuple iterator must fit an iterator buffer");

static zv_obj_t tuple_it_iternext(zv_obj_t self_in) {
    zv_obj_tuple_it_t *self = static_cast<zv_obj_tuple_it_t *>(ZV_OBJ_TO_PTR(self_in));
    zv_obj_tuple_t *t = tuple_ptr(self->tuple);
    if (self->cur < t->len) {
        return t->items[self->cur++];
    }
    return ZV_WORD_STOP;
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_tuple_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, tuple_it_iternext
    );

// This address also marks a tuple-like type: is_tuple_like compares iter slots with it, so a
// record type that wraps it in a getter of its own loses direct item access.
zv_obj_t zv_obj_tuple_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    // The heap fallback allocates a whole iterator buffer, so the code below is the same for both
    // cases.
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_tuple_it_t *it = reinterpret_cast<zv_obj_tuple_it_t *>(iter_buf);
    it->base.type = &zv_type_tuple_it;
    it->tuple = self;
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

static zv_obj_t tuple_count(zv_obj_t self, zv_obj_t value) {
    zv_obj_tuple_t *o = tuple_ptr(self);
    return zv_seq_count_obj(o->items, o->len, value);
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_obj_tuple_count_obj, tuple_count);

// args[0] is the tuple and args[1] the value sought, with optional start and stop after them. The
// limits 2 and 4 in the definition below count the tuple itself.
static zv_obj_t tuple_index(size_t n_args, const zv_obj_t *args) {
    zv_obj_tuple_t *o = tuple_ptr(args[0]);
    return zv_seq_index_obj(o->items, o->len, n_args, args);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_obj_tuple_index_obj, 2, 4, tuple_index);

static const zv_rom_map_elem_t tuple_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_count), ZV_ROM_PTR(&zv_obj_tuple_count_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_index), ZV_ROM_PTR(&zv_obj_tuple_index_obj) },
};
static ZV_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_tuple,
    ZV_QSTR_tuple,
    // Subscription keeps no reference to a slice it is given.
    ZV_TYPE_FLAG_JSON_PRINTABLE | ZV_TYPE_FLAG_STACK_SLICE_OK,
    make_new, tuple_make_new,
    print, zv_obj_tuple_print,
    unary_op, zv_obj_tuple_unary_op,
    binary_op, zv_obj_tuple_binary_op,
    subscr, zv_obj_tuple_subscr,
    iter, zv_obj_tuple_getiter,
    locals_dict, &tuple_locals_dict
    );
