// Sets and frozensets over the set table.
//
// Both types share one layout; a frozenset is never changed after construction
// (the in-place operators give it a new object). Elements match by equality only,
// so an element unequal to itself (a float NaN) is never found again.
#pragma once

#include "py/obj.h"

struct zv_obj_set_t {
    zv_obj_base_t base;
    zv_set_t set;
};

extern const zv_obj_type_t zv_type_set;
extern const zv_obj_type_t zv_type_frozenset;

zv_obj_t zv_obj_new_set(size_t n_args, const zv_obj_t *items);
void zv_obj_set_store(zv_obj_t self, zv_obj_t item);
