// Lists: a growable array of object words.
//
// Invariants: len <= alloc; items[len .. alloc-1] are null, so the collector never
// sees stale references; alloc may be 0 (items null) only while a sort has detached
// the items. Any code that calls back into Python (equality, ordering, key functions)
// re-reads len and items afterwards: the callback may have resized the list and
// freed the old array.
#pragma once

#include "py/obj.h"

zv_obj_t zv_obj_new_list(size_t n, const zv_obj_t *items);
void zv_obj_list_get(zv_obj_t self, size_t *len, zv_obj_t **items);
// Truncates a list to `len` items (len must not exceed the current length).
void zv_obj_list_set_len(zv_obj_t self, size_t len);
// Stores `value` at a normalised index.
void zv_obj_list_store(zv_obj_t self, zv_obj_t index, zv_obj_t value);

// The method entry points; each returns None unless it yields a value.
zv_obj_t zv_obj_list_append(zv_obj_t self, zv_obj_t item);
zv_obj_t zv_obj_list_insert(zv_obj_t self, zv_obj_t index, zv_obj_t item);
zv_obj_t zv_obj_list_pop(size_t n_args, const zv_obj_t *args);
zv_obj_t zv_obj_list_remove(zv_obj_t self, zv_obj_t value);
zv_obj_t zv_obj_list_clear(zv_obj_t self);
zv_obj_t zv_obj_list_extend(zv_obj_t self, zv_obj_t other);
// list.sort(*, key=None, reverse=False); pos_args[0] is the list. Also used by sorted().
zv_obj_t zv_obj_list_sort(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args);

// Sorts items[head .. tail] in place (inclusive bounds). `key` is null or a function
// called for every comparison; `less_result` is True for ascending order, False for
// descending. Not stable.
void zv_quicksort(zv_obj_t *head, zv_obj_t *tail, zv_obj_t key, zv_obj_t less_result);
