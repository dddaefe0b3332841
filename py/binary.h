// Packed binary values: the typecode table shared by arrays, bytearrays,
// memoryviews and the struct module, and the conversions between packed
// values and objects.
//
// Layouts: '@' native (little-endian, each value aligned to its size), '<'
// little-endian, '>' and '!' big-endian (no alignment). Typecode 1 is the
// bytearray's element and exists only in the native layout.
#pragma once

#include "py/obj.h"

#define ZV_BYTEARRAY_TYPECODE (1)

// Size of one value; *palign gets its alignment. Raises ValueError "bad
// typecode" for an unknown typecode.
size_t zv_binary_get_size(char struct_type, char val_type, size_t *palign);

// Element index of an array in the native layout.
zv_obj_t zv_binary_get_val_array(char typecode, const void *p, size_t index);
void zv_binary_set_val_array(char typecode, void *p, size_t index, zv_obj_t val_in);

// Values of a struct layout at *ptr (aligned relative to p_base in the native
// layout); *ptr advances past the value.
zv_obj_t zv_binary_get_val(char struct_type, char val_type, byte *p_base, byte **ptr);
void zv_binary_set_val(char struct_type, char val_type, zv_obj_t val_in, byte *p_base, byte **ptr);

long long zv_binary_get_int(size_t size, bool is_signed, bool big_endian, const byte *src);
// Writes the low val_sz bytes of val into a dest_sz field, filling the rest
// with the sign.
void zv_binary_set_int(size_t dest_sz, byte *dest, size_t val_sz, long long val, bool big_endian);

// IEEE binary16 conversions.
uint16_t zv_float_to_half(zv_float_t f);
zv_float_t zv_half_to_float(uint16_t h);
