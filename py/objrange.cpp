// range objects and their iterator.
#include "py/objrange.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/msg.h"
#include "py/runtime.h"

// Implements range as three machine words from which everything else is computed on demand.
// Length, membership, equality, indexing and iteration all rest on zv_range_length, which works in
// 64 bits so that bounds at the ends of the word range do not wrap. Slicing yields another range
// rather than a list. The iterator counts down the items left instead of comparing with stop, so
// one loop serves both directions. The code divides by step, so a range must not be built with
// step 0.
static inline zv_obj_range_t *range_ptr(zv_obj_t o) {
    return static_cast<zv_obj_range_t *>(ZV_OBJ_TO_PTR(o));
}

// Divides the span by the step, rounding away from zero when they have the same sign. For range(0,
// 10, 3), (10 + 2) / 3 = 4 items; for range(10, 0, -3), (-10 - 2) / -3 = 4. When step points away
// from stop the result is negative and becomes 0, as for range(0, 10, -1), where 10 / -1 = -10.
int64_t zv_range_length(zv_int_t start, zv_int_t stop, zv_int_t step) {
    int64_t span = static_cast<int64_t>(stop) - start;
    int64_t n = step > 0 ? (span + step - 1) / step : (span + step + 1) / step;
    return n < 0 ? 0 : n;
}

// Clamps a 64-bit bound into the machine-word range. Used for the bounds of a
// sliced range: the items all lie inside the original range, so a clamped bound
// selects the same items.
static zv_int_t clamp_word(int64_t v) {
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<zv_int_t>(v);
}

// Does not check step; the caller must pass a non-zero one.
static zv_obj_t range_new(zv_int_t start, zv_int_t stop, zv_int_t step) {
    zv_obj_range_t *o = zv_obj_malloc(zv_obj_range_t, &zv_type_range);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t range_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(1, 3, false));
    zv_int_t start = 0, stop, step = 1;
    // A single argument is the stop, with start 0 and step 1; with two or more, the first is the
    // start.
    if (n_args == 1) {
        stop = zv_obj_get_int(args[0]);
    } else {
        start = zv_obj_get_int(args[0]);
        stop = zv_obj_get_int(args[1]);
        if (n_args == 3) {
            step = zv_obj_get_int(args[2]);
            if (step == 0) {
                zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q step cannot be zero"), ZV_QSTR_range);
            }
        }
    }
    return range_new(start, stop, step);
}

static void range_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_range_t *o = range_ptr(self);
    zv_printf(print, "range(%d, %d", static_cast<int>(o->start), static_cast<int>(o->stop));
    if (o->step != 1) {
        zv_printf(print, ", %d", static_cast<int>(o->step));
    }
    zv_print_str(print, ")");
}

static zv_obj_t range_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_range_t *o = range_ptr(self);
    int64_t len = zv_range_length(o->start, o->stop, o->step);
    switch (op) {
        // Truth follows the length, so range(5, 5) is false.
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(len > 0);
        case ZV_UNARY_OP_LEN:
            // At most 2^32 - 1 items, which an unsigned machine word holds.
            return zv_obj_new_int_from_uint(static_cast<zv_uint_t>(len));
        default:
            return ZV_WORD_NULL;
    }
}

static zv_obj_t range_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_obj_range_t *a = range_ptr(lhs);
    if (op == ZV_BINARY_OP_CONTAINS) {
        if (!zv_obj_is_small_int(rhs)) {
            // A heap int lies outside the machine-word range of every range;
            // other values are found by iterating.
            return zv_obj_is_int(rhs) ? ZV_CONST_FALSE : ZV_WORD_NULL;
        }
        zv_int_t v = ZV_OBJ_SMALL_INT_VALUE(rhs);
        // The value belongs to the range when its distance from start is a whole, non-negative
        // number of steps below the length. In range(10, 0, -3), 4 gives d = -6, remainder 0 and
        // position 2 of 4, so it is found; 13 gives position -1 and is not.
        int64_t d = static_cast<int64_t>(v) - a->start;
        int64_t len = zv_range_length(a->start, a->stop, a->step);
        return zv_obj_new_bool(d % a->step == 0 && d / a->step >= 0 && d / a->step < len);
    }
    if (op == ZV_BINARY_OP_EQUAL) {
        if (!zv_obj_is_type(rhs, &zv_type_range)) {
            return ZV_WORD_NULL;
        }
        // Equal when they give the same items.
        zv_obj_range_t *b = range_ptr(rhs);
        int64_t la = zv_range_length(a->start, a->stop, a->step);
        int64_t lb = zv_range_length(b->start, b->stop, b->step);
        // Bounds may differ while the items agree: range(0, 3, 2) and range(0, 4, 2) both give 0
        // and 2. Two empty ranges are equal whatever their bounds, and with one item the step is
        // ignored.
        return zv_obj_new_bool(la == lb && (la == 0 || (a->start == b->start && (la == 1 || a->step == b->step))));
    }
    return ZV_WORD_NULL;
}

static zv_obj_t range_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    // The sentinel as value marks a load; stores and deletes are answered as unsupported.
    if (value != ZV_WORD_SENTINEL) {
        return ZV_WORD_NULL;
    }
    zv_obj_range_t *o = range_ptr(self);
    int64_t len = zv_range_length(o->start, o->stop, o->step);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        int64_t b[3];
        zv_obj_slice_indices_wide(index, len, b);
        // Slice positions are mapped back to values. For range(0, 10, 2)[1:4] the positions 1, 4,
        // 1 give range(2, 8, 2), whose items are 2, 4 and 6.
        return range_new(clamp_word(o->start + o->step * b[0]),
                         clamp_word(o->start + o->step * b[1]),
                         clamp_word(o->step * b[2]));
    }
    // The length may exceed the machine word, so normalise in 64 bits.
    int64_t i;
    if (zv_obj_is_small_int(index)) {
        i = ZV_OBJ_SMALL_INT_VALUE(index);
        // Negative indexes count from the end: with length 5, -1 becomes 4, and -6 becomes -1 and
        // is refused.
        if (i < 0) {
            i += len;
        }
        if (i < 0 || i >= len) {
            zv_raise_msg_varg(&zv_type_IndexError, ZV_MSG("%q out of range"), ZV_QSTR_index);
        }
    } else {
        i = static_cast<int64_t>(zv_get_index(&zv_type_range, static_cast<size_t>(len), index, false));
    }
    // Once the index is in range the result lies between start and stop, so narrowing it to a word
    // loses nothing.
    return zv_obj_new_int(static_cast<zv_int_t>(o->start + o->step * i));
}

static void range_attr(zv_obj_t self, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;  // read-only
    }
    zv_obj_range_t *o = range_ptr(self);
    if (attr == ZV_QSTR_start) {
        dest[0] = zv_obj_new_int(o->start);
    } else if (attr == ZV_QSTR_stop) {
        dest[0] = zv_obj_new_int(o->stop);
    } else if (attr == ZV_QSTR_step) {
        dest[0] = zv_obj_new_int(o->step);
    } else {
        // Not one of the three attributes, so the lookup is passed on to the general path.
        dest[1] = ZV_WORD_SENTINEL;
    }
}

// Iterator: the next value and the number of values left, so stepping never
// passes the end of the machine-word range.
struct zv_obj_range_it_t {
    zv_obj_base_t base;
    zv_int_t cur;
    zv_int_t step;
    // Kept unsigned because a range can hold up to 2^32 - 1 items, more than a signed word counts.
    zv_uint_t remaining;
};
static_assert(sizeof(zv_obj_range_it_t) <= sizeof(zv_obj_iter_buf_t), "range iterator must fit an iterator buffer");

static zv_obj_t range_it_iternext(zv_obj_t self_in) {
    zv_obj_range_it_t *it = static_cast<zv_obj_range_it_t *>(ZV_OBJ_TO_PTR(self_in));
    if (it->remaining == 0) {
        return ZV_WORD_STOP;
    }
    zv_int_t v = it->cur;
    // Advances only when another item follows. After the last one, cur + step could lie outside
    // the word range, as for range(2147483646, 2147483647, 5).
    if (--it->remaining != 0) {
        it->cur = static_cast<zv_int_t>(static_cast<int64_t>(v) + it->step);
    }
    return zv_obj_new_int(v);
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_range_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, range_it_iternext
    );

static zv_obj_t range_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    // Without a buffer from the caller the iterator lives on the heap; otherwise it lives in that
    // buffer and is valid only as long as the buffer is.
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_range_t *o = range_ptr(self);
    zv_obj_range_it_t *it = reinterpret_cast<zv_obj_range_it_t *>(iter_buf);
    it->base.type = &zv_type_range_it;
    it->cur = o->start;
    it->step = o->step;
    it->remaining = static_cast<zv_uint_t>(zv_range_length(o->start, o->stop, o->step));
    return ZV_OBJ_FROM_PTR(it);
}

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_range,
    ZV_QSTR_range,
    ZV_TYPE_FLAG_NONE,
    make_new, range_make_new,
    print, range_print,
    unary_op, range_unary_op,
    binary_op, range_binary_op,
    subscr, range_subscr,
    attr, range_attr,
    iter, range_getiter
    );
