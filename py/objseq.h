// Helpers shared by the sequence types (list, tuple, str, bytes, range and others):
// slice bounds for direct indexing, repetition, comparison, index and count.
//
// The helpers that take a raw item array assume the array does not move or change
// while they run. That holds for immutable sequences; list code must not pass its
// own items array to a helper that calls back into Python (equality tests), because
// a callback can resize the list and free the array.
#pragma once

#include <cstring>

#include "py/obj.h"
#include "py/objslice.h"

// Print context of the JSON print kind: a sink followed by the separators that
// containers put between items and between a key and its value. A container
// printed with PRINT_JSON may cast its sink to this record.
typedef struct _zv_print_ext_t {
    zv_print_t base;
    const char *item_separator;
    const char *key_separator;
} zv_print_ext_t;

// Word-array copies that accept a null array when the count is 0 (a list whose
// items a sort has detached has no array).
static inline void zv_words_copy(zv_obj_t *dest, const zv_obj_t *src, size_t n) {
    if (n != 0) {
        memcpy(dest, src, n * sizeof(zv_obj_t));
    }
}
static inline void zv_words_move(zv_obj_t *dest, const zv_obj_t *src, size_t n) {
    if (n != 0) {
        memmove(dest, src, n * sizeof(zv_obj_t));
    }
}
static inline void zv_words_clear(zv_obj_t *dest, size_t n) {
    if (n != 0) {
        memset(dest, 0, n * sizeof(zv_obj_t));
    }
}

// `o` itself when its type is exactly `type`, the native part when `o` is an
// instance of a class derived from `type`, else null. Lets a container accept a
// subclass instance wherever it accepts the built-in type. Raises when the native
// part was never created.
zv_obj_t zv_seq_as_native(zv_obj_t o, const zv_obj_type_t *type);

// Normalises `slice` against `len` for direct indexing and reports whether the step
// is 1. Afterwards, for a positive step start <= stop (an empty run when they meet),
// for a negative step stop <= start; items are start, start + step, ... strictly
// before stop.
bool zv_seq_get_fast_slice_indexes(zv_uint_t len, zv_obj_t slice, zv_bound_slice_t *indexes);
// Number of items a normalised bound slice selects.
size_t zv_seq_slice_count(const zv_bound_slice_t *indexes);
// A new list of the items a normalised bound slice (any step) selects from `items`.
zv_obj_t zv_seq_extract_slice(const zv_obj_t *items, const zv_bound_slice_t *indexes);

// len * times, raising OverflowError "small int overflow" when it does not fit
// a small int (so every sequence length stays representable).
size_t zv_seq_multiply_len(size_t len, size_t times);
// Writes `times` copies of the `len` items of `item_sz` bytes at `items` to `dest`.
void zv_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest);

// Comparison `op` (one of the six comparison codes) of two byte strings as unsigned bytes.
bool zv_seq_cmp_bytes(zv_uint_t op, const uint8_t *data1, size_t len1, const uint8_t *data2, size_t len2);
// Comparison `op` of two immutable item arrays, item by item.
bool zv_seq_cmp_objs(zv_uint_t op, const zv_obj_t *items1, size_t len1, const zv_obj_t *items2, size_t len2);

// seq.index(x[, start[, end]]) over an immutable item array: args[0] is the sequence
// (named in errors), args[1] the value, then the optional bounds.
zv_obj_t zv_seq_index_obj(const zv_obj_t *items, size_t len, size_t n_args, const zv_obj_t *args);
// seq.count(x) over an immutable item array.
zv_obj_t zv_seq_count_obj(const zv_obj_t *items, size_t len, zv_obj_t value);
