// Tuples: an immutable run of object words stored inline after the header.
//
// The empty tuple is one shared constant object; every operation that produces an
// empty tuple returns it. A type counts as tuple-like (direct item access through
// zv_obj_get_array) exactly when its iter slot is zv_obj_tuple_getiter, so record
// types built on tuples reuse the getter and the other tuple slots below.
#pragma once

#include "py/obj.h"

zv_obj_t zv_obj_new_tuple(size_t n, const zv_obj_t *items);
// Items of a tuple-like object (no type check beyond a checked-build assertion).
void zv_obj_tuple_get(zv_obj_t self, size_t *len, zv_obj_t **items);

// Slot functions, shared with tuple-based record types.
void zv_obj_tuple_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind);
zv_obj_t zv_obj_tuple_unary_op(zv_unary_op_t op, zv_obj_t self);
zv_obj_t zv_obj_tuple_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs);
zv_obj_t zv_obj_tuple_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value);
zv_obj_t zv_obj_tuple_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf);

ZV_DECLARE_CONST_FUN_OBJ_2(zv_obj_tuple_count_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_obj_tuple_index_obj);
