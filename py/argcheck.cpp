// Argument-count signatures, argument tables of native routines and the shared
// argument validators.
#include "py/runtime.h"

#include "py/pystack.h"

// Presents n_kw key/value pairs as a read-only map without hashing or checking them: the keys are
// declared to be qstrs, so the caller must pass only such keys. Returns the pystack block that
// holds the copied elements, or null if nothing was allocated; hand the result to zv_kw_map_unwrap
// once the map is no longer used.
zv_map_elem_t *zv_kw_map_wrap(zv_map_t *map, size_t n_kw, const zv_obj_t *pairs) {
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->used = n_kw;
    map->alloc = n_kw;
    // In this layout the map aliases the caller's array, so the pairs must outlive it.
    if constexpr (sizeof(zv_map_elem_t) == 2 * sizeof(zv_obj_t)) {
        // The pairs already have the element layout: wrap them in place.
        map->table = (zv_map_elem_t *)(uintptr_t)pairs;
        return nullptr;
    } else {
        if (n_kw == 0) {
            map->table = nullptr;
            return nullptr;
        }
        zv_map_elem_t *elems = (zv_map_elem_t *)zv_pystack_alloc(n_kw * sizeof(zv_map_elem_t));
        for (size_t i = 0; i < n_kw; i++) {
            // Pystack memory starts with arbitrary contents; resetting the whole element also
            // covers anything it has besides key and value.
            elems[i] = zv_map_elem_t{};
            elems[i].key = pairs[2 * i];
            elems[i].value = pairs[2 * i + 1];
        }
        map->table = elems;
        return elems;
    }
}

void zv_kw_map_unwrap(zv_map_elem_t *elems) {
    if (elems != nullptr) {
        zv_pystack_free(elems);
    }
}

// Unpacks sig as minimum count (from bit 17), maximum count (bits 1-16) and a takes-keywords flag
// (bit 0). For example 0x20007 means at least 1, at most 3, keywords accepted. Only counts are
// checked here; keyword names are not.
void zv_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    size_t n_args_max = (sig >> 1) & 0xffff;
    bool takes_kw = sig & 1;

    if (n_kw && !takes_kw) {
        zv_raise_TypeError(ZV_MSG("function doesn't take keyword arguments"));
    }
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function takes %d positional arguments but %d were given"),
                              (int)n_args_min, (int)n_args);
        }
    } else {
        if (n_args < n_args_min) {
            // Reports the shortfall, not the minimum: 1 given where 3 are required says 2 are
            // missing.
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function missing %d required positional arguments"),
                              (int)(n_args_min - n_args));
        } else if (n_args > n_args_max) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function expected at most %d arguments, got %d"),
                              (int)n_args_max, (int)n_args);
        }
    }
}

// Fills out_vals[i] for each allowed[i], so out_vals needs n_allowed entries. The first n_pos
// entries come from pos, the others are looked up by name in kws, which may be null. Leftover
// arguments are found afterwards by comparing the counts consumed with the counts given.
void zv_arg_parse_all(size_t n_pos, const zv_obj_t *pos, zv_map_t *kws, size_t n_allowed, const zv_arg_t *allowed,
                      zv_arg_val_t *out_vals) {
    size_t pos_found = 0, kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        zv_obj_t given_arg;
        if (i < n_pos) {
            // A position that reaches a keyword-only entry means too many positionals, so it
            // shares the error raised after the loop.
            if (allowed[i].flags & ZV_ARG_KW_ONLY) {
                goto extra_positional;
            }
            pos_found++;
            given_arg = pos[i];
        } else {
            zv_map_elem_t *kw = kws == nullptr
                ? nullptr
                : zv_map_lookup(kws, ZV_OBJ_NEW_QSTR(allowed[i].qst), ZV_MAP_LOOKUP);
            if (kw == nullptr) {
                if (allowed[i].flags & ZV_ARG_REQUIRED) {
                    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' argument required"), (qstr)allowed[i].qst);
                }
                // Defaults are copied as they are and skip the conversion below, so defval must
                // already hold the member that the entry's kind selects.
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_found++;
            given_arg = kw->value;
        }
        switch (allowed[i].flags & ZV_ARG_KIND_MASK) {
            case ZV_ARG_BOOL:
                out_vals[i].u_bool = zv_obj_is_true(given_arg);
                break;
            case ZV_ARG_INT:
                out_vals[i].u_int = zv_obj_get_int(given_arg);
                break;
            default:
                zv_assert((allowed[i].flags & ZV_ARG_KIND_MASK) == ZV_ARG_OBJ);
                out_vals[i].u_obj = given_arg;
                break;
        }
    }
    // True when n_pos exceeds n_allowed: with 3 given and 2 allowed, the loop counts only 2.
    if (pos_found < n_pos) {
    extra_positional:
        zv_raise_TypeError(ZV_MSG("extra positional arguments given"));
    }
    // Entries filled by position are never looked up, so a keyword repeating one stays uncounted.
    // With parameters a and b (b optional), one positional plus a=2 gives 0 found of 1 used, and
    // the search from entry 1 reports 'a' as unexpected.
    if (kws != nullptr && kws_found < kws->used) {
        // Find the first keyword that names no entry from n_pos on.
        for (size_t j = 0; j < kws->alloc; j++) {
            zv_obj_t key = kws->table[j].key;
            // A table may have more slots than used entries, so slots without a real key are
            // skipped.
            if (key == ZV_WORD_NULL || key == ZV_WORD_SENTINEL) {
                continue;
            }
            bool matched = false;
            for (size_t i = n_pos; i < n_allowed; i++) {
                if (zv_obj_equal(key, ZV_OBJ_NEW_QSTR(allowed[i].qst))) {
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unexpected keyword argument '%q'"),
                                  zv_obj_is_qstr(key) ? ZV_OBJ_QSTR_VALUE(key) : (qstr)ZV_QSTR_);
            }
        }
        // Reached when every key names a valid entry yet some were not consumed, as when a wrapped
        // array holds the same keyword twice.
        zv_raise_TypeError(ZV_MSG("extra keyword arguments given"));
    }
}

// args holds n_pos positional values followed by n_kw key/value pairs, n_pos + 2 * n_kw words in
// total.
void zv_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const zv_obj_t *args, size_t n_allowed,
                               const zv_arg_t *allowed, zv_arg_val_t *out_vals) {
    zv_map_t kw_args;
    zv_map_elem_t *elems = zv_kw_map_wrap(&kw_args, n_kw, args + n_pos);
    zv_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
    zv_kw_map_unwrap(elems);
}

// Like the other validators below, returns its input unchanged on success, so the check can sit
// inside an expression.
zv_int_t zv_arg_validate_int_min(zv_int_t i, zv_int_t min, qstr arg_name) {
    if (i < min) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q must be >= %d"), arg_name, (int)min);
    }
    return i;
}

// Both bounds are inclusive.
zv_int_t zv_arg_validate_int_range(zv_int_t i, zv_int_t min, zv_int_t max, qstr arg_name) {
    if (i < min || i > max) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return i;
}

size_t zv_arg_validate_length_range(size_t length, size_t min, size_t max, qstr arg_name) {
    if (length < min || length > max) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q length must be %d-%d"), arg_name, (int)min, (int)max);
    }
    return length;
}

size_t zv_arg_validate_length_min(size_t length, size_t min, qstr arg_name) {
    if (length < min) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q length must be >= %d"), arg_name, (int)min);
    }
    return length;
}

size_t zv_arg_validate_length_max(size_t length, size_t max, qstr arg_name) {
    if (length > max) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q length must be <= %d"), arg_name, (int)max);
    }
    return length;
}

size_t zv_arg_validate_length(size_t length, size_t required_length, qstr arg_name) {
    if (length != required_length) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q length must be %d"), arg_name, (int)required_length);
    }
    return length;
}

// Raises IndexError instead of ValueError. max is inclusive, so a sequence of 4 items needs max 3;
// negative indices are not wrapped.
zv_int_t zv_arg_validate_index_range(zv_int_t index, zv_int_t min, zv_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        zv_raise_msg_varg(&zv_type_IndexError, ZV_MSG("%q out of range"), arg_name);
    }
    return index;
}

zv_obj_t zv_arg_validate_type(zv_obj_t obj, const zv_obj_type_t *type, qstr arg_name) {
    if (!zv_obj_is_type(obj, type)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q, not %q"), arg_name, (qstr)type->name,
                          (qstr)zv_obj_get_type(obj)->name);
    }
    return obj;
}

// None is compared by identity before the type test, so it passes whatever type is asked for.
zv_obj_t zv_arg_validate_type_or_none(zv_obj_t obj, const zv_obj_type_t *type, qstr arg_name) {
    if (obj != ZV_CONST_NONE && !zv_obj_is_type(obj, type)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q or %q, not %q"), arg_name,
                          (qstr)type->name, (qstr)ZV_QSTR_None, (qstr)zv_obj_get_type(obj)->name);
    }
    return obj;
}

zv_int_t zv_arg_validate_type_int(zv_obj_t obj, qstr arg_name) {
    zv_int_t value;
    // The lookup reports failure through its result, which lets the error name the argument; value
    // is read only after success.
    if (!zv_obj_get_int_maybe(obj, &value)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q, not %q"), arg_name, (qstr)ZV_QSTR_int,
                          (qstr)zv_obj_get_type(obj)->name);
    }
    return value;
}

// Raises unconditionally, for callers that have already found the value unacceptable.
void zv_arg_error_invalid(qstr arg_name) {
    zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("Invalid %q"), arg_name);
}

void zv_arg_error_unimpl_kw(void) {
    zv_raise_NotImplementedError(ZV_MSG("keyword argument(s) not implemented - use normal args instead"));
}
