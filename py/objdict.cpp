// Dictionaries, OrderedDict, dict views and their iterators.
#include <cstring>

#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/msg.h"
#include "py/runtime.h"

// The empty read-only dictionary: a fixed, ordered map without a table.
const zv_obj_dict_t zv_const_empty_dict_obj = { { &zv_type_dict }, { 1, 1, 1, 0, 0, nullptr } };

static inline zv_obj_dict_t *dict_ptr(zv_obj_t o) {
    return static_cast<zv_obj_dict_t *>(ZV_OBJ_TO_PTR(o));
}

static inline bool slot_is_filled(const zv_map_elem_t *e) {
    return e->key != ZV_WORD_NULL && e->key != ZV_WORD_SENTINEL;
}

// The next live entry at or after *cur, re-reading the table (a callback between
// steps may have grown it and freed the old one); null at the end.
static zv_map_elem_t *dict_next(zv_obj_dict_t *d, size_t *cur) {
    for (size_t i = *cur; i < d->map.alloc; ++i) {
        zv_map_elem_t *e = &d->map.table[i];
        if (slot_is_filled(e)) {
            *cur = i + 1;
            return e;
        }
    }
    *cur = d->map.alloc;
    return nullptr;
}

static inline void dict_check_mutable(zv_obj_dict_t *d) {
    if (d->map.is_fixed) {
        zv_raise_msg(&zv_type_TypeError, nullptr);
    }
}

void zv_obj_dict_init(zv_obj_dict_t *dict, size_t n_args) {
    dict->base.type = &zv_type_dict;
    zv_map_init(&dict->map, n_args);
}

zv_obj_t zv_obj_new_dict(size_t n_args) {
    zv_obj_dict_t *o = zv_obj_malloc(zv_obj_dict_t, &zv_type_dict);
    zv_map_init(&o->map, n_args);
    return ZV_OBJ_FROM_PTR(o);
}

// An empty dict of the given type (dict or OrderedDict).
static zv_obj_t dict_new_of_type(const zv_obj_type_t *type, size_t n) {
    zv_obj_t d = zv_obj_new_dict(type == &zv_type_ordereddict ? 0 : n);
    zv_obj_dict_t *o = dict_ptr(d);
    o->base.type = type;
    if (type == &zv_type_ordereddict) {
        o->map.is_ordered = 1;
    }
    return d;
}

size_t zv_obj_dict_len(zv_obj_t self) {
    return dict_ptr(self)->map.used;
}

zv_map_t *zv_obj_dict_get_map(zv_obj_t self) {
    return &dict_ptr(self)->map;
}

zv_obj_t zv_obj_dict_get(zv_obj_t self, zv_obj_t key) {
    zv_map_elem_t *e = zv_map_lookup(&dict_ptr(self)->map, key, ZV_MAP_LOOKUP);
    if (e == nullptr) {
        zv_raise_type_arg(&zv_type_KeyError, key);
    }
    return e->value;
}

zv_obj_t zv_obj_dict_store(zv_obj_t self, zv_obj_t key, zv_obj_t value) {
    zv_obj_dict_t *d = dict_ptr(self);
    dict_check_mutable(d);
    zv_map_lookup(&d->map, key, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self;
}

zv_obj_t zv_obj_dict_delete(zv_obj_t self, zv_obj_t key) {
    zv_obj_dict_t *d = dict_ptr(self);
    dict_check_mutable(d);
    zv_map_elem_t *e = zv_map_lookup(&d->map, key, ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (e == nullptr) {
        zv_raise_type_arg(&zv_type_KeyError, key);
    }
    // The removed slot still holds the value; drop it so it can be collected.
    e->value = ZV_WORD_NULL;
    return self;
}

zv_obj_t zv_obj_dict_copy(zv_obj_t self) {
    zv_obj_dict_t *src = dict_ptr(self);
    zv_obj_t res = zv_obj_new_dict(0);
    zv_obj_dict_t *d = dict_ptr(res);
    d->base.type = src->base.type;
    // The same capacity and slot layout, so the copy iterates in the same order. A
    // fixed table is copied into the heap and stays ordered (its lookups are linear).
    d->map.all_keys_are_qstrs = src->map.all_keys_are_qstrs;
    d->map.is_ordered = src->map.is_ordered;
    d->map.used = src->map.used;
    d->map.alloc = src->map.alloc;
    if (src->map.alloc > 0) {
        d->map.table = m_new(zv_map_elem_t, src->map.alloc);
        memcpy(d->map.table, src->map.table, src->map.alloc * sizeof(zv_map_elem_t));
    }
    return res;
}

// ---- update and construction ----------------------------------------------------

static void dict_update_from_pairs(zv_obj_t self, zv_obj_t iterable) {
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = zv_getiter(iterable, &iter_buf);
    zv_obj_t pair;
    while ((pair = zv_iternext(it)) != ZV_WORD_STOP) {
        zv_obj_t key, value;
        if (zv_obj_is_type(pair, &zv_type_tuple) || zv_obj_is_type(pair, &zv_type_list)) {
            size_t len;
            zv_obj_t *items;
            zv_obj_get_array(pair, &len, &items);
            if (len != 2) {
                zv_raise_msg(&zv_type_ValueError, ZV_MSG("dict update sequence has wrong length"));
            }
            key = items[0];
            value = items[1];
        } else {
            zv_obj_iter_buf_t pair_buf;
            zv_obj_t pit = zv_getiter(pair, &pair_buf);
            key = zv_iternext(pit);
            value = key == ZV_WORD_STOP ? ZV_WORD_STOP : zv_iternext(pit);
            if (value == ZV_WORD_STOP || zv_iternext(pit) != ZV_WORD_STOP) {
                zv_raise_msg(&zv_type_ValueError, ZV_MSG("dict update sequence has wrong length"));
            }
        }
        zv_obj_dict_store(self, key, value);
    }
}

static void dict_update_from(zv_obj_t self, zv_obj_t other) {
    if (!zv_obj_is_dict_or_ordereddict(other)) {
        // An instance of a dict subclass contributes its native dict.
        zv_obj_t native = zv_seq_as_native(other, &zv_type_dict);
        if (native == ZV_WORD_NULL) {
            native = zv_seq_as_native(other, &zv_type_ordereddict);
        }
        if (native != ZV_WORD_NULL) {
            other = native;
        }
    }
    if (zv_obj_is_dict_or_ordereddict(other)) {
        if (other == self) {
            return;
        }
        zv_obj_dict_t *src = dict_ptr(other);
        size_t cur = 0;
        zv_map_elem_t *e;
        while ((e = dict_next(src, &cur)) != nullptr) {
            zv_obj_dict_store(self, e->key, e->value);
        }
    } else {
        dict_update_from_pairs(self, other);
    }
}

static void dict_update_from_kw(zv_obj_t self, zv_map_t *kw_args) {
    if (kw_args == nullptr) {
        return;
    }
    for (size_t i = 0; i < kw_args->alloc; ++i) {
        const zv_map_elem_t *e = &kw_args->table[i];
        if (slot_is_filled(e)) {
            zv_obj_dict_store(self, e->key, e->value);
        }
    }
}

static zv_obj_t dict_update(size_t n_args, const zv_obj_t *args, zv_map_t *kw_args) {
    dict_check_mutable(dict_ptr(args[0]));
    if (n_args == 2) {
        dict_update_from(args[0], args[1]);
    }
    dict_update_from_kw(args[0], kw_args);
    return ZV_CONST_NONE;
}

static zv_obj_t dict_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 1, true));
    if (type != &zv_type_ordereddict) {
        type = &zv_type_dict;
    }
    zv_obj_t d = dict_new_of_type(type, n_kw);
    if (n_args == 1) {
        dict_update_from(d, args[0]);
    }
    for (size_t i = 0; i < n_kw; ++i) {
        zv_obj_dict_store(d, args[n_args + 2 * i], args[n_args + 2 * i + 1]);
    }
    return d;
}

// ---- methods ----------------------------------------------------------------------

static zv_obj_t dict_clear(zv_obj_t self) {
    zv_obj_dict_t *d = dict_ptr(self);
    dict_check_mutable(d);
    zv_map_clear(&d->map);
    return ZV_CONST_NONE;
}

static zv_obj_t dict_fromkeys(size_t n_args, const zv_obj_t *args) {
    zv_obj_t cls = args[0];
    zv_obj_t iterable = args[1];
    zv_obj_t value = n_args > 2 ? args[2] : ZV_CONST_NONE;
    const zv_obj_type_t *type = static_cast<const zv_obj_type_t *>(ZV_OBJ_TO_PTR(cls));
    zv_obj_t len = zv_obj_len_maybe(iterable);
    zv_obj_t d;
    if (type == &zv_type_dict || type == &zv_type_ordereddict) {
        d = dict_new_of_type(type, len == ZV_WORD_NULL ? 0 : static_cast<size_t>(ZV_OBJ_SMALL_INT_VALUE(len)));
    } else {
        d = zv_call_function_0(cls);
    }
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = zv_getiter(iterable, &iter_buf);
    zv_obj_t key;
    while ((key = zv_iternext(it)) != ZV_WORD_STOP) {
        zv_obj_subscr(d, key, value);
    }
    return d;
}
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
static ZV_DEFINE_CONST_CLASSMETHOD_OBJ(dict_fromkeys_obj, &dict_fromkeys_fun_obj);

static zv_obj_t dict_get_method(size_t n_args, const zv_obj_t *args) {
    zv_map_elem_t *e = zv_map_lookup(&dict_ptr(args[0])->map, args[1], ZV_MAP_LOOKUP);
    if (e == nullptr) {
        return n_args > 2 ? args[2] : ZV_CONST_NONE;
    }
    return e->value;
}

static zv_obj_t dict_pop(size_t n_args, const zv_obj_t *args) {
    zv_obj_dict_t *d = dict_ptr(args[0]);
    dict_check_mutable(d);
    zv_map_elem_t *e = zv_map_lookup(&d->map, args[1], ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (e == nullptr) {
        if (n_args > 2) {
            return args[2];
        }
        zv_raise_type_arg(&zv_type_KeyError, args[1]);
    }
    zv_obj_t value = e->value;
    e->value = ZV_WORD_NULL;
    return value;
}

static zv_obj_t dict_popitem(zv_obj_t self) {
    zv_obj_dict_t *d = dict_ptr(self);
    dict_check_mutable(d);
    if (d->map.used == 0) {
        zv_raise_msg_varg(&zv_type_KeyError, ZV_MSG("pop from empty %q"), ZV_QSTR_dict);
    }
    zv_map_elem_t *e;
    if (d->map.is_ordered) {
        e = &d->map.table[d->map.used - 1];
    } else {
        size_t cur = 0;
        e = dict_next(d, &cur);
    }
    zv_obj_t items[2] = { e->key, e->value };
    // The key word is identical to the stored one, so the removal finds it by
    // identity without running user equality.
    zv_map_elem_t *r = zv_map_lookup(&d->map, items[0], ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (r != nullptr) {
        r->value = ZV_WORD_NULL;
    }
    return zv_obj_new_tuple(2, items);
}

static zv_obj_t dict_setdefault(size_t n_args, const zv_obj_t *args) {
    zv_obj_dict_t *d = dict_ptr(args[0]);
    dict_check_mutable(d);
    zv_map_elem_t *e = zv_map_lookup(&d->map, args[1], ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (e->value == ZV_WORD_NULL) {
        e->value = n_args > 2 ? args[2] : ZV_CONST_NONE;
    }
    return e->value;
}

static zv_obj_t dict_getitem(zv_obj_t self, zv_obj_t key) {
    return zv_obj_dict_get(self, key);
}

static zv_obj_t dict_setitem(zv_obj_t self, zv_obj_t key, zv_obj_t value) {
    zv_obj_dict_store(self, key, value);
    return ZV_CONST_NONE;
}

static zv_obj_t dict_delitem(zv_obj_t self, zv_obj_t key) {
    zv_obj_dict_delete(self, key);
    return ZV_CONST_NONE;
}

static zv_obj_t dict_move_to_end(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_last };
    static const zv_arg_t allowed_args[] = {
        { ZV_QSTR_last, ZV_ARG_BOOL, { .u_bool = true } },
    };
    zv_arg_validate_type(pos_args[0], &zv_type_ordereddict, ZV_QSTR_self);
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all(n_args - 2, pos_args + 2, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    zv_obj_dict_t *d = dict_ptr(pos_args[0]);
    dict_check_mutable(d);
    zv_map_elem_t *e = zv_map_lookup(&d->map, pos_args[1], ZV_MAP_LOOKUP);
    if (e == nullptr) {
        zv_raise_type_arg(&zv_type_KeyError, pos_args[1]);
    }
    // Read the table again: the lookup may have run user equality.
    zv_map_elem_t *table = d->map.table;
    size_t i = static_cast<size_t>(e - table);
    size_t used = d->map.used;
    zv_map_elem_t moved = table[i];
    if (args[ARG_last].u_bool) {
        memmove(&table[i], &table[i + 1], (used - i - 1) * sizeof(zv_map_elem_t));
        table[used - 1] = moved;
    } else {
        memmove(&table[1], &table[0], i * sizeof(zv_map_elem_t));
        table[0] = moved;
    }
    return ZV_CONST_NONE;
}

// ---- views ------------------------------------------------------------------------

enum { DICT_VIEW_ITEMS = 0, DICT_VIEW_KEYS = 1, DICT_VIEW_VALUES = 2 };

struct zv_obj_dict_view_t {
    zv_obj_base_t base;
    zv_obj_t dict;
    zv_uint_t kind;
};

static zv_obj_t dict_view_new(zv_obj_t dict, zv_uint_t kind) {
    zv_obj_dict_view_t *o = zv_obj_malloc(zv_obj_dict_view_t, &zv_type_dict_view);
    o->dict = dict;
    o->kind = kind;
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t dict_items(zv_obj_t self) {
    return dict_view_new(self, DICT_VIEW_ITEMS);
}
static zv_obj_t dict_keys(zv_obj_t self) {
    return dict_view_new(self, DICT_VIEW_KEYS);
}
static zv_obj_t dict_values(zv_obj_t self) {
    return dict_view_new(self, DICT_VIEW_VALUES);
}

// Iterator over a dict (kind: what each step yields). Fits an iterator buffer.
struct zv_obj_dict_it_t {
    zv_obj_base_t base;
    zv_obj_t dict;
    zv_uint_t cur : 30;
    zv_uint_t kind : 2;
};
static_assert(sizeof(zv_obj_dict_it_t) <= sizeof(zv_obj_iter_buf_t), "dict iterator must fit an iterator buffer");

static zv_obj_t dict_it_iternext(zv_obj_t self_in) {
    zv_obj_dict_it_t *it = static_cast<zv_obj_dict_it_t *>(ZV_OBJ_TO_PTR(self_in));
    size_t cur = it->cur;
    zv_map_elem_t *e = dict_next(dict_ptr(it->dict), &cur);
    it->cur = static_cast<zv_uint_t>(cur);
    if (e == nullptr) {
        return ZV_WORD_STOP;
    }
    switch (it->kind) {
        case DICT_VIEW_KEYS:
            return e->key;
        case DICT_VIEW_VALUES:
            return e->value;
        default: {
            zv_obj_t items[2] = { e->key, e->value };
            return zv_obj_new_tuple(2, items);
        }
    }
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_dict_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, dict_it_iternext
    );

static zv_obj_t dict_new_iter(zv_obj_t dict, zv_uint_t kind, zv_obj_iter_buf_t *iter_buf) {
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_dict_it_t *it = reinterpret_cast<zv_obj_dict_it_t *>(iter_buf);
    it->base.type = &zv_type_dict_it;
    it->dict = dict;
    it->cur = 0;
    it->kind = kind;
    return ZV_OBJ_FROM_PTR(it);
}

static zv_obj_t dict_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    return dict_new_iter(self, DICT_VIEW_KEYS, iter_buf);
}

static zv_obj_t dict_view_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    zv_obj_dict_view_t *v = static_cast<zv_obj_dict_view_t *>(ZV_OBJ_TO_PTR(self));
    return dict_new_iter(v->dict, v->kind, iter_buf);
}

static void dict_view_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    static const char *const names[] = { "dict_items", "dict_keys", "dict_values" };
    zv_obj_dict_view_t *v = static_cast<zv_obj_dict_view_t *>(ZV_OBJ_TO_PTR(self));
    zv_print_str(print, names[v->kind]);
    zv_print_str(print, "([");
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = dict_new_iter(v->dict, v->kind, &iter_buf);
    zv_obj_t item;
    bool first = true;
    while ((item = dict_it_iternext(it)) != ZV_WORD_STOP) {
        if (!first) {
            zv_print_str(print, ", ");
        }
        first = false;
        zv_obj_print_helper(print, item, PRINT_REPR);
    }
    zv_print_str(print, "])");
}

static zv_obj_t dict_view_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_dict_view_t *v = static_cast<zv_obj_dict_view_t *>(ZV_OBJ_TO_PTR(self));
    size_t used = dict_ptr(v->dict)->map.used;
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(used != 0);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(used));
        case ZV_UNARY_OP_HASH:
            // Only a values view is hashable, by identity.
            if (v->kind == DICT_VIEW_VALUES) {
                return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(self));
            }
            return ZV_WORD_NULL;
        default:
            return ZV_WORD_NULL;
    }
}

static zv_obj_t dict_view_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_obj_dict_view_t *v = static_cast<zv_obj_dict_view_t *>(ZV_OBJ_TO_PTR(lhs));
    if (op == ZV_BINARY_OP_CONTAINS && v->kind == DICT_VIEW_KEYS) {
        return zv_obj_new_bool(zv_map_lookup(&dict_ptr(v->dict)->map, rhs, ZV_MAP_LOOKUP) != nullptr);
    }
    return ZV_WORD_NULL;
}

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_dict_view,
    ZV_QSTR_dict_view,
    ZV_TYPE_FLAG_NONE,
    print, dict_view_print,
    unary_op, dict_view_unary_op,
    binary_op, dict_view_binary_op,
    iter, dict_view_getiter
    );

// ---- slots ------------------------------------------------------------------------

static void dict_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    zv_obj_dict_t *d = dict_ptr(self);
    const char *item_sep = ", ";
    const char *key_sep = ": ";
    bool json = kind == PRINT_JSON;
    if (json) {
        const zv_print_ext_t *ext = reinterpret_cast<const zv_print_ext_t *>(print);
        item_sep = ext->item_separator;
        key_sep = ext->key_separator;
    } else {
        kind = PRINT_REPR;
        if (d->base.type != &zv_type_dict) {
            zv_printf(print, "%q(", static_cast<qstr>(d->base.type->name));
        }
    }
    zv_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    zv_map_elem_t *e;
    while ((e = dict_next(d, &cur)) != nullptr) {
        if (!first) {
            zv_print_str(print, item_sep);
        }
        first = false;
        zv_obj_t key = e->key, value = e->value;
        bool quote = json && !zv_obj_is_str(key);
        if (quote) {
            zv_print_str(print, "\"");
        }
        zv_obj_print_helper(print, key, kind);
        if (quote) {
            zv_print_str(print, "\"");
        }
        zv_print_str(print, key_sep);
        zv_obj_print_helper(print, value, kind);
    }
    zv_print_str(print, "}");
    if (!json && d->base.type != &zv_type_dict) {
        zv_print_str(print, ")");
    }
}

static zv_obj_t dict_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_dict_t *d = dict_ptr(self);
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(d->map.used != 0);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(d->map.used));
        default:
            return ZV_WORD_NULL;
    }
}

// Equality of two dicts. Both tables are re-read after every callback (key and
// value equality may run user code that grows either dict).
static bool dict_equal(zv_obj_dict_t *a, zv_obj_dict_t *b) {
    zv_cstack_check();
    if (a->map.used != b->map.used) {
        return false;
    }
    if (a->base.type == &zv_type_ordereddict && b->base.type == &zv_type_ordereddict) {
        for (size_t i = 0; i < a->map.used && i < b->map.used; ++i) {
            zv_map_elem_t ea = a->map.table[i], eb = b->map.table[i];
            if (!zv_obj_equal(ea.key, eb.key) || !zv_obj_equal(ea.value, eb.value)) {
                return false;
            }
        }
        return a->map.used == b->map.used;
    }
    if (b->base.type != &zv_type_dict) {
        return false;
    }
    size_t cur = 0;
    zv_map_elem_t *e;
    while ((e = dict_next(a, &cur)) != nullptr) {
        zv_obj_t value = e->value;
        zv_map_elem_t *f = zv_map_lookup(&b->map, e->key, ZV_MAP_LOOKUP);
        if (f == nullptr || !zv_obj_equal(value, f->value)) {
            return false;
        }
    }
    return true;
}

static zv_obj_t dict_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_obj_dict_t *d = dict_ptr(lhs);
    switch (op) {
        case ZV_BINARY_OP_CONTAINS:
            return zv_obj_new_bool(zv_map_lookup(&d->map, rhs, ZV_MAP_LOOKUP) != nullptr);
        case ZV_BINARY_OP_EQUAL:
            if (!zv_obj_is_dict_or_ordereddict(rhs)) {
                return ZV_WORD_NULL;
            }
            return zv_obj_new_bool(dict_equal(d, dict_ptr(rhs)));
        case ZV_BINARY_OP_OR: {
            zv_obj_t res = zv_obj_dict_copy(lhs);
            dict_ptr(res)->base.type = d->base.type == &zv_type_ordereddict ? &zv_type_ordereddict : &zv_type_dict;
            dict_update_from(res, rhs);
            return res;
        }
        case ZV_BINARY_OP_INPLACE_OR:
            dict_check_mutable(d);
            dict_update_from(lhs, rhs);
            return lhs;
        default:
            return ZV_WORD_NULL;
    }
}

static zv_obj_t dict_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    if (value == ZV_WORD_NULL) {
        zv_obj_dict_delete(self, index);
    } else if (value == ZV_WORD_SENTINEL) {
        return zv_obj_dict_get(self, index);
    } else {
        zv_obj_dict_store(self, index, value);
    }
    return ZV_CONST_NONE;
}

static ZV_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);
static ZV_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, zv_obj_dict_copy);
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get_method);
static ZV_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);
static ZV_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);
static ZV_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);
static ZV_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update);
static ZV_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);
static ZV_DEFINE_CONST_FUN_OBJ_2(dict_getitem_obj, dict_getitem);
static ZV_DEFINE_CONST_FUN_OBJ_3(dict_setitem_obj, dict_setitem);
static ZV_DEFINE_CONST_FUN_OBJ_2(dict_delitem_obj, dict_delitem);
static ZV_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 2, dict_move_to_end);

static const zv_rom_map_elem_t dict_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_clear), ZV_ROM_PTR(&dict_clear_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_copy), ZV_ROM_PTR(&dict_copy_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_fromkeys), ZV_ROM_PTR(&dict_fromkeys_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_get), ZV_ROM_PTR(&dict_get_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_items), ZV_ROM_PTR(&dict_items_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_keys), ZV_ROM_PTR(&dict_keys_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_pop), ZV_ROM_PTR(&dict_pop_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_popitem), ZV_ROM_PTR(&dict_popitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_setdefault), ZV_ROM_PTR(&dict_setdefault_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_update), ZV_ROM_PTR(&dict_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_values), ZV_ROM_PTR(&dict_values_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___getitem__), ZV_ROM_PTR(&dict_getitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___setitem__), ZV_ROM_PTR(&dict_setitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___delitem__), ZV_ROM_PTR(&dict_delitem_obj) },
};
static ZV_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_dict_table);

// Both dict types take part in equality with the other one (an OrderedDict
// equals a plain dict with the same items, while a plain dict answers False for
// an OrderedDict on its right), so both are asked across types.
ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_dict,
    ZV_QSTR_dict,
    ZV_TYPE_FLAG_JSON_PRINTABLE | ZV_TYPE_FLAG_EQ_ACROSS_TYPES,
    make_new, dict_make_new,
    print, dict_print,
    unary_op, dict_unary_op,
    binary_op, dict_binary_op,
    subscr, dict_subscr,
    iter, dict_getiter,
    locals_dict, &dict_locals_dict
    );

// Attribute lookup on built-in objects reads only the type's own table, so the
// OrderedDict table repeats the dict methods.
static const zv_rom_map_elem_t ordereddict_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_clear), ZV_ROM_PTR(&dict_clear_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_copy), ZV_ROM_PTR(&dict_copy_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_fromkeys), ZV_ROM_PTR(&dict_fromkeys_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_get), ZV_ROM_PTR(&dict_get_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_items), ZV_ROM_PTR(&dict_items_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_keys), ZV_ROM_PTR(&dict_keys_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_move_to_end), ZV_ROM_PTR(&dict_move_to_end_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_pop), ZV_ROM_PTR(&dict_pop_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_popitem), ZV_ROM_PTR(&dict_popitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_setdefault), ZV_ROM_PTR(&dict_setdefault_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_update), ZV_ROM_PTR(&dict_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_values), ZV_ROM_PTR(&dict_values_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___getitem__), ZV_ROM_PTR(&dict_getitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___setitem__), ZV_ROM_PTR(&dict_setitem_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___delitem__), ZV_ROM_PTR(&dict_delitem_obj) },
};
static ZV_DEFINE_CONST_DICT(ordereddict_locals_dict, ordereddict_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_ordereddict,
    ZV_QSTR_OrderedDict,
    ZV_TYPE_FLAG_JSON_PRINTABLE | ZV_TYPE_FLAG_EQ_ACROSS_TYPES,
    make_new, dict_make_new,
    print, dict_print,
    unary_op, dict_unary_op,
    binary_op, dict_binary_op,
    subscr, dict_subscr,
    iter, dict_getiter,
    parent, &zv_type_dict,
    locals_dict, &ordereddict_locals_dict
    );
