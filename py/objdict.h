// Dictionaries (plain and insertion-ordered) over the hash map, and their views.
//
// A plain dict iterates in table-slot order; an OrderedDict keeps its map ordered,
// so it iterates in insertion order. A dict whose map is fixed is a read-only table
// in flash: every mutation raises TypeError before touching it. Code that walks a
// table and calls back into Python (equality, repr) re-reads the table pointer and
// size after each callback, since the callback may have grown the table and freed
// the old one.
#pragma once

#include "py/obj.h"
#include "py/objseq.h"

extern const zv_obj_type_t zv_type_ordereddict;
extern const zv_obj_type_t zv_type_dict_view;

zv_obj_t zv_obj_new_dict(size_t n_args);
void zv_obj_dict_init(zv_obj_dict_t *dict, size_t n_args);
size_t zv_obj_dict_len(zv_obj_t self);
// d[key]; raises KeyError with the key when absent.
zv_obj_t zv_obj_dict_get(zv_obj_t self, zv_obj_t key);
// d[key] = value; returns self.
zv_obj_t zv_obj_dict_store(zv_obj_t self, zv_obj_t key, zv_obj_t value);
// del d[key]; raises KeyError when absent; returns self.
zv_obj_t zv_obj_dict_delete(zv_obj_t self, zv_obj_t key);
zv_obj_t zv_obj_dict_copy(zv_obj_t self);
zv_map_t *zv_obj_dict_get_map(zv_obj_t self);
