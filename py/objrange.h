// range objects: start, stop and step as machine words; step is never 0.
//
// The length is computed in 64 bits and clamped at zero for both signs of step,
// so an empty range (range(0, 10, -1)) has length 0 and endpoints near the ends of
// the machine-word range do not wrap.
#pragma once

#include "py/obj.h"

struct zv_obj_range_t {
    zv_obj_base_t base;
    zv_int_t start;
    zv_int_t stop;
    zv_int_t step;
};

extern const zv_obj_type_t zv_type_range;

// Number of items of a range with these bounds (step != 0).
int64_t zv_range_length(zv_int_t start, zv_int_t stop, zv_int_t step);
