// Sequence helpers shared by the built-in sequence types.
#include <cstring>

#include "py/objseq.h"
#include "py/objlist.h"
#include "py/objtype.h"
#include "py/msg.h"
#include "py/runtime.h"

// Gives the sequence types common code for slicing, repeating, comparing and searching raw arrays.
// A slice is first normalised by zv_seq_get_fast_slice_indexes, and the resulting bounds then feed
// the counting and extracting functions. Repetition likewise takes two steps: zv_seq_multiply_len
// checks the size, then zv_seq_multiply fills a buffer the caller has allocated. Both comparison
// functions look for the first difference and fall back on the lengths when one sequence is a
// prefix of the other. zv_seq_as_native finds the built-in object inside a subclass instance and
// returns null for unrelated types.
zv_obj_t zv_seq_as_native(zv_obj_t o, const zv_obj_type_t *type) {
    if (!zv_obj_is_obj(o)) {
        return ZV_WORD_NULL;
    }
    const zv_obj_type_t *t = zv_obj_get_type(o);
    if (t == type) {
        return o;
    }
    if (!zv_obj_is_user_class_type(t)) {
        return ZV_WORD_NULL;
    }
    zv_obj_t native = zv_obj_cast_to_native_base(o, type);
    if (native != ZV_WORD_NULL) {
        zv_obj_assert_native_inited(native);
    }
    return native;
}

// Moves stop to start when the bounds cross, so callers need not handle a negative distance. With
// step 1, start 3 and stop 1 become 3 and 3, an empty run.
bool zv_seq_get_fast_slice_indexes(zv_uint_t len, zv_obj_t slice, zv_bound_slice_t *indexes) {
    zv_obj_slice_indices(slice, static_cast<zv_int_t>(len), indexes);
    if (indexes->step > 0) {
        if (indexes->stop < indexes->start) {
            indexes->stop = indexes->start;
        }
    } else if (indexes->stop > indexes->start) {
        indexes->stop = indexes->start;
    }
    return indexes->step == 1;
}

size_t zv_seq_slice_count(const zv_bound_slice_t *indexes) {
    // Widened to 64 bits so that adding the step for rounding cannot wrap. The count rounds up: 1
    // to 8 by 3 gives (7 + 2) / 3 = 3 items, and 7 down to 0 by -3 gives (7 + 3 - 1) / 3 = 3.
    int64_t start = indexes->start, stop = indexes->stop, step = indexes->step;
    if (step > 0) {
        return stop <= start ? 0 : static_cast<size_t>((stop - start + step - 1) / step);
    }
    return stop >= start ? 0 : static_cast<size_t>((start - stop - step - 1) / -step);
}

zv_obj_t zv_seq_extract_slice(const zv_obj_t *items, const zv_bound_slice_t *indexes) {
    size_t n = zv_seq_slice_count(indexes);
    zv_obj_t list = zv_obj_new_list(n, nullptr);
    size_t len;
    zv_obj_t *dest;
    // Fills the list's own array directly. The loop runs no Python code, so the array stays in
    // place meanwhile.
    zv_obj_list_get(list, &len, &dest);
    // 64-bit position: start + n * step may pass the machine-word range after the
    // last item when the step is large.
    int64_t pos = indexes->start;
    for (size_t i = 0; i < n; ++i, pos += indexes->step) {
        dest[i] = items[pos];
    }
    return list;
}

size_t zv_seq_multiply_len(size_t len, size_t times) {
    // Dividing the limit avoids a product that might itself overflow, and the test of times keeps
    // the division from being by zero.
    if (times != 0 && len > static_cast<size_t>(ZV_SMALL_INT_MAX) / times) {
        zv_raise_msg(&zv_type_OverflowError, ZV_MSG("small int overflow"));
    }
    return len * times;
}

// The destination must hold item_sz * len * times bytes and must not overlap the source. With
// times 0 nothing is written.
void zv_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest) {
    size_t stride = item_sz * len;
    uint8_t *d = static_cast<uint8_t *>(dest);
    for (size_t i = 0; i < times; ++i) {
        memcpy(d, items, stride);
        d += stride;
    }
}

// Result of an ordering `op` between two sequences of which one is a prefix of
// the other (or both are equal): the longer is greater.
static bool seq_cmp_lengths(zv_uint_t op, size_t len1, size_t len2) {
    // Callers settle equality and inequality beforehand, so the default case stands for
    // greater-or-equal.
    switch (op) {
        case ZV_BINARY_OP_LESS:
            return len1 < len2;
        case ZV_BINARY_OP_LESS_EQUAL:
            return len1 <= len2;
        case ZV_BINARY_OP_MORE:
            return len1 > len2;
        default:
            return len1 >= len2;
    }
}

bool zv_seq_cmp_bytes(zv_uint_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2) {
    if (op == ZV_BINARY_OP_EQUAL || op == ZV_BINARY_OP_NOT_EQUAL) {
        // The lengths are compared first, so memcmp runs only when both arrays have len1 bytes.
        bool eq = len1 == len2 && memcmp(data1, data2, len1) == 0;
        return op == ZV_BINARY_OP_EQUAL ? eq : !eq;
    }
    size_t n = len1 < len2 ? len1 : len2;
    int c = memcmp(data1, data2, n);
    if (c != 0) {
        // Once a byte differs, the strict and non-strict operators give the same answer.
        return (op == ZV_BINARY_OP_LESS || op == ZV_BINARY_OP_LESS_EQUAL) ? c < 0 : c > 0;
    }
    return seq_cmp_lengths(op, len1, len2);
}

bool zv_seq_cmp_objs(zv_uint_t op, const zv_obj_t *items1, size_t len1, const zv_obj_t *items2, size_t len2) {
    // Comparing items can re-enter this function for nested sequences, so the stack is checked on
    // each entry.
    zv_cstack_check();
    if (op == ZV_BINARY_OP_EQUAL || op == ZV_BINARY_OP_NOT_EQUAL) {
        bool eq = len1 == len2;
        for (size_t i = 0; eq && i < len1; ++i) {
            eq = zv_obj_equal(items1[i], items2[i]);
        }
        return op == ZV_BINARY_OP_EQUAL ? eq : !eq;
    }
    size_t n = len1 < len2 ? len1 : len2;
    for (size_t i = 0; i < n; ++i) {
        if (!zv_obj_equal(items1[i], items2[i])) {
            // The first unequal pair decides, through the items' own ordering with
            // the operator as written: an item type that defines only `<` still
            // orders sequences of it with `<`.
            return zv_obj_is_true(zv_binary_op(static_cast<zv_binary_op_t>(op), items1[i], items2[i]));
        }
    }
    return seq_cmp_lengths(op, len1, len2);
}

// Searches from start up to but not including stop, which default to the whole array. The index
// returned counts from the beginning of the sequence, not from start, and an empty search span
// ends in ValueError.
zv_obj_t zv_seq_index_obj(const zv_obj_t *items, size_t len, size_t n_args, const zv_obj_t *args) {
    const zv_obj_type_t *type = zv_obj_get_type(args[0]);
    size_t start = 0, stop = len;
    if (n_args >= 3) {
        start = zv_get_index(type, len, args[2], true);
        if (n_args >= 4) {
            stop = zv_get_index(type, len, args[3], true);
        }
    }
    for (size_t i = start; i < stop; ++i) {
        if (zv_obj_equal(items[i], args[1])) {
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(i));
        }
    }
    zv_raise_msg(&zv_type_ValueError, ZV_MSG("object not in sequence"));
}

zv_obj_t zv_seq_count_obj(const zv_obj_t *items, size_t len, zv_obj_t value) {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        if (zv_obj_equal(items[i], value)) {
            ++n;
        }
    }
    return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(n));
}
