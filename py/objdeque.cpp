// collections.deque.
#include <cstring>

#include "py/objdeque.h"
#include "py/objlist.h"
#include "py/msg.h"
#include "py/runtime.h"

static inline zv_obj_deque_t *deque_ptr(zv_obj_t o) {
    return static_cast<zv_obj_deque_t *>(ZV_OBJ_TO_PTR(o));
}

static inline size_t deque_len(const zv_obj_deque_t *d) {
    return (d->i_put + d->alloc - d->i_get) % d->alloc;
}

static zv_obj_t deque_append(zv_obj_t self, zv_obj_t item) {
    zv_obj_deque_t *d = deque_ptr(self);
    if (d->alloc == 1 && !(d->flags & ZV_DEQUE_FLAG_RAISE_ON_FULL)) {
        return ZV_CONST_NONE;  // maxlen 0: every item is dropped at once
    }
    size_t next = (d->i_put + 1) % d->alloc;
    if (next == d->i_get) {
        if (d->flags & ZV_DEQUE_FLAG_RAISE_ON_FULL) {
            zv_raise_msg(&zv_type_IndexError, ZV_MSG("full"));
        }
        // Drop the oldest item.
        d->items[d->i_get] = ZV_WORD_NULL;
        d->i_get = (d->i_get + 1) % d->alloc;
    }
    d->items[d->i_put] = item;
    d->i_put = next;
    return ZV_CONST_NONE;
}

static zv_obj_t deque_appendleft(zv_obj_t self, zv_obj_t item) {
    zv_obj_deque_t *d = deque_ptr(self);
    if (d->alloc == 1 && !(d->flags & ZV_DEQUE_FLAG_RAISE_ON_FULL)) {
        return ZV_CONST_NONE;
    }
    size_t prev = (d->i_get + d->alloc - 1) % d->alloc;
    if (prev == d->i_put) {
        if (d->flags & ZV_DEQUE_FLAG_RAISE_ON_FULL) {
            zv_raise_msg(&zv_type_IndexError, ZV_MSG("full"));
        }
        // Drop the newest item.
        d->i_put = (d->i_put + d->alloc - 1) % d->alloc;
        d->items[d->i_put] = ZV_WORD_NULL;
    }
    d->i_get = prev;
    d->items[d->i_get] = item;
    return ZV_CONST_NONE;
}

static zv_obj_t deque_extend(zv_obj_t self, zv_obj_t iterable) {
    if (iterable == self) {
        // Snapshot first: appending to a bounded ring while walking it never ends.
        iterable = zv_obj_new_list(0, nullptr);
        zv_obj_list_extend(iterable, self);
    }
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = zv_getiter(iterable, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(it)) != ZV_WORD_STOP) {
        deque_append(self, item);
    }
    return ZV_CONST_NONE;
}

static zv_obj_t deque_pop(zv_obj_t self) {
    zv_obj_deque_t *d = deque_ptr(self);
    if (d->i_get == d->i_put) {
        zv_raise_msg(&zv_type_IndexError, ZV_MSG("empty"));
    }
    d->i_put = (d->i_put + d->alloc - 1) % d->alloc;
    zv_obj_t item = d->items[d->i_put];
    d->items[d->i_put] = ZV_WORD_NULL;
    return item;
}

static zv_obj_t deque_popleft(zv_obj_t self) {
    zv_obj_deque_t *d = deque_ptr(self);
    if (d->i_get == d->i_put) {
        zv_raise_msg(&zv_type_IndexError, ZV_MSG("empty"));
    }
    zv_obj_t item = d->items[d->i_get];
    d->items[d->i_get] = ZV_WORD_NULL;
    d->i_get = (d->i_get + 1) % d->alloc;
    return item;
}

static zv_obj_t deque_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(2, 3, false));
    zv_int_t maxlen = zv_obj_get_int(args[1]);
    if (maxlen < 0) {
        zv_raise_msg(&zv_type_ValueError, nullptr);
    }
    zv_obj_deque_t *d = zv_obj_malloc(zv_obj_deque_t, &zv_type_deque);
    d->alloc = static_cast<size_t>(maxlen) + 1;
    d->i_get = 0;
    d->i_put = 0;
    d->flags = n_args > 2 ? static_cast<zv_uint_t>(zv_obj_get_int(args[2])) : 0;
    d->items = m_new0(zv_obj_t, d->alloc);
    zv_obj_t self = ZV_OBJ_FROM_PTR(d);
    deque_extend(self, args[0]);
    return self;
}

static zv_obj_t deque_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_deque_t *d = deque_ptr(self);
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(d->i_get != d->i_put);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(deque_len(d)));
        default:
            return ZV_WORD_NULL;
    }
}

static zv_obj_t deque_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    if (value == ZV_WORD_NULL) {
        return ZV_WORD_NULL;  // deletion is not supported
    }
    zv_obj_deque_t *d = deque_ptr(self);
    size_t i = zv_get_index(&zv_type_deque, deque_len(d), index, false);
    size_t slot = (d->i_get + i) % d->alloc;
    if (value == ZV_WORD_SENTINEL) {
        return d->items[slot];
    }
    d->items[slot] = value;
    return ZV_CONST_NONE;
}

// Iterator: position counted from the oldest item; the deque is re-read at each
// step, so it stops early if the deque shrinks.
struct zv_obj_deque_it_t {
    zv_obj_base_t base;
    zv_obj_t deque;
    zv_uint_t cur;
};
static_assert(sizeof(zv_obj_deque_it_t) <= sizeof(zv_obj_iter_buf_t), "deque iterator must fit an iterator buffer");

static zv_obj_t deque_it_iternext(zv_obj_t self_in) {
    zv_obj_deque_it_t *it = static_cast<zv_obj_deque_it_t *>(ZV_OBJ_TO_PTR(self_in));
    zv_obj_deque_t *d = deque_ptr(it->deque);
    if (it->cur >= deque_len(d)) {
        return ZV_WORD_STOP;
    }
    return d->items[(d->i_get + it->cur++) % d->alloc];
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_deque_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, deque_it_iternext
    );

static zv_obj_t deque_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_deque_it_t *it = reinterpret_cast<zv_obj_deque_it_t *>(iter_buf);
    it->base.type = &zv_type_deque_it;
    it->deque = self;
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

static ZV_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, deque_append);
static ZV_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, deque_appendleft);
static ZV_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, deque_extend);
static ZV_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);
static ZV_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static const zv_rom_map_elem_t deque_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_append), ZV_ROM_PTR(&deque_append_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_appendleft), ZV_ROM_PTR(&deque_appendleft_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_extend), ZV_ROM_PTR(&deque_extend_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_pop), ZV_ROM_PTR(&deque_pop_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_popleft), ZV_ROM_PTR(&deque_popleft_obj) },
};
static ZV_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_deque,
    ZV_QSTR_deque,
    ZV_TYPE_FLAG_NONE,
    make_new, deque_make_new,
    unary_op, deque_unary_op,
    subscr, deque_subscr,
    iter, deque_getiter,
    locals_dict, &deque_locals_dict
    );
