// Slice objects and the normalisation of slice bounds against a sequence length.
//
// A slice object holds its start, stop and step as object words (None when absent);
// it never changes after creation. A bound slice is the result of normalising those
// against a length: plain machine words that index the sequence directly.
// Invariants of a bound slice from zv_obj_slice_indices:
//   step > 0: 0 <= start <= len and 0 <= stop <= len;
//   step < 0: -1 <= start <= len - 1 and -1 <= stop <= len - 1;
//   step is never 0.
#pragma once

#include "py/obj.h"

struct zv_obj_slice_t {
    zv_obj_base_t base;
    zv_obj_t start;
    zv_obj_t stop;
    zv_obj_t step;
};

struct zv_bound_slice_t {
    zv_int_t start;
    zv_int_t stop;
    zv_int_t step;
};

extern const zv_obj_type_t zv_type_slice;

zv_obj_t zv_obj_new_slice(zv_obj_t start, zv_obj_t stop, zv_obj_t step);
// Reads the three stored words of a slice object.
void zv_obj_slice_get(zv_obj_t self, zv_obj_t *start, zv_obj_t *stop, zv_obj_t *step);
// Normalises the slice against `length` (see the invariants above). Raises ValueError
// for a zero step and TypeError for bounds that are not integers.
void zv_obj_slice_indices(zv_obj_t self, zv_int_t length, zv_bound_slice_t *result);
// The same for lengths beyond the machine word (ranges have up to 2^32 - 1 items):
// result holds start, stop and step.
void zv_obj_slice_indices_wide(zv_obj_t self, int64_t length, int64_t result[3]);
