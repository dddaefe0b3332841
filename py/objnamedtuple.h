// Named tuples and attribute tuples: tuples whose items can also be read by name.
//
// A named-tuple type is made at run time by collections.namedtuple: a full type
// object (tuple slots, tuple as parent) followed by its field names as interned
// strings. Its instances are plain tuple layouts whose type is that type.
//
// An attribute tuple (system information records) is a tuple of n items with one
// extra item after them: the word of a constant table of n field names. It
// prints as "(name=value, ...)" without a type name.
#pragma once

#include "py/obj.h"

struct zv_obj_namedtuple_type_t {
    zv_obj_full_type_t base;
    size_t n_fields;
    qstr fields[];
};

// collections.namedtuple(name, fields)
ZV_DECLARE_CONST_FUN_OBJ_2(zv_namedtuple_obj);
zv_obj_namedtuple_type_t *zv_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields);

extern const zv_obj_type_t zv_type_attrtuple;
// `fields` must be a constant table (it is referenced, not copied).
zv_obj_t zv_obj_new_attrtuple(const qstr *fields, size_t n, const zv_obj_t *items);
