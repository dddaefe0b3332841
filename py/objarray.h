// array, bytearray and memoryview: packed elements of one typecode in a flat
// block, sharing one structure, operators, subscription and buffer access.
//
// Invariants:
// - array/bytearray: items holds len + free elements; storage that moves or
//   shrinks is never freed explicitly (a memoryview may still point into it;
//   the collector reclaims it when nothing does).
// - memoryview: owns nothing; free is the view's start in elements from items;
//   bit 7 of typecode marks a writable view.
#pragma once

#include "py/obj.h"

typedef struct _zv_obj_array_t {
    zv_obj_base_t base;
    uint32_t typecode : 8;
    uint32_t free : 24;
    size_t len;
    void *items;
} zv_obj_array_t;

#define ZV_OBJ_ARRAY_TYPECODE_FLAG_RW (0x80)

extern const zv_obj_type_t zv_type_array;
extern const zv_obj_type_t zv_type_bytearray;
extern const zv_obj_type_t zv_type_memoryview;
extern const zv_obj_module_t zv_module_array;

zv_obj_t zv_obj_new_bytearray(size_t n, const void *items);
zv_obj_t zv_obj_new_bytearray_of_zeros(size_t n);
zv_obj_t zv_obj_new_bytearray_by_ref(size_t n, void *items);
zv_obj_t zv_obj_new_memoryview(byte typecode, size_t nitems, void *items);
