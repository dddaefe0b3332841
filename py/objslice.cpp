// Slice objects and slice-bound normalisation.
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objint.h"
#include "py/nlr.h"
#include "py/msg.h"
#include "py/runtime.h"

zv_obj_t zv_obj_new_slice(zv_obj_t start, zv_obj_t stop, zv_obj_t step) {
    zv_obj_slice_t *o = zv_obj_malloc(zv_obj_slice_t, &zv_type_slice);
    o->start = start;
    o->stop = stop;
    o->step = step;
    return ZV_OBJ_FROM_PTR(o);
}

void zv_obj_slice_get(zv_obj_t self, zv_obj_t *start, zv_obj_t *stop, zv_obj_t *step) {
    const zv_obj_slice_t *o = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(self));
    *start = o->start;
    *stop = o->stop;
    *step = o->step;
}

// A slice bound as a 64-bit value, so that adding the length to a negative bound
// cannot wrap. An int beyond the machine word only matters by its sign: it lies
// outside every sequence, so it is replaced by a value that clamps the same way.
// A step that large still raises (it must fit a bound slice).
static int64_t slice_bound(zv_obj_t o, bool is_step) {
    // A small int carries its value in the word itself, so the usual bound needs neither a type
    // test nor an exception frame.
    if (zv_obj_is_small_int(o)) {
        return ZV_OBJ_SMALL_INT_VALUE(o);
    }
    if (!is_step && zv_obj_is_exact_obj_type(o, &zv_type_int)) {
        // Values that fit a machine word are taken as they are.
        nlr_buf_t nlr;
        // nlr_push gives 0 on the direct call. If zv_obj_get_int raises, control comes back here
        // with a non-zero result and drops through to the sign test below. The frame must be
        // popped before the return, because nlr lives on this function's stack.
        if (nlr_push(&nlr) == 0) {
            int64_t v = zv_obj_get_int(o);
            nlr_pop();
            return v;
        }
        // 2^40 lies beyond the largest supported length, 2^32 - 1, so the positive value clamps to
        // the end. The negative one stays below zero even after the length is added.
        return zv_obj_int_sign(o) > 0 ? ((int64_t)1 << 40) : -((int64_t)1 << 40);
    }
    return zv_obj_get_int(o);
}

void zv_obj_slice_indices_wide(zv_obj_t self, int64_t length, int64_t result[3]) {
    const zv_obj_slice_t *o = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(self));
    int64_t len = length;
    int64_t step = 1;
    if (o->step != ZV_CONST_NONE) {
        step = slice_bound(o->step, true);
        // Zero has to be refused before the branch below, whose else part takes a step that is not
        // positive as negative.
        if (step == 0) {
            zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q step cannot be zero"), ZV_QSTR_slice);
        }
    }
    int64_t start, stop;
    if (step > 0) {
        start = 0;
        stop = len;
        if (o->start != ZV_CONST_NONE) {
            start = slice_bound(o->start, false);
            if (start < 0) {
                start += len;
            }
            // With length 5, slice(-9, 9) gives start -9 + 5 = -4, raised to 0, and stop 9,
            // lowered to 5. A bound still negative after the length was added lies before the
            // first item.
            start = start < 0 ? 0 : (start > len ? len : start);
        }
        if (o->stop != ZV_CONST_NONE) {
            stop = slice_bound(o->stop, false);
            if (stop < 0) {
                stop += len;
            }
            stop = stop < 0 ? 0 : (stop > len ? len : stop);
        }
    } else {
        // Going backwards, stop is exclusive, so -1 is needed to include item 0: length 5 with no
        // bounds gives 4 down to -1. A caller cannot ask for that stop by writing -1, since a
        // given -1 becomes 5 - 1 = 4.
        start = len - 1;
        stop = -1;
        if (o->start != ZV_CONST_NONE) {
            start = slice_bound(o->start, false);
            if (start < 0) {
                start += len;
            }
            // A start before the sequence becomes -1, equal to the lowest stop, so nothing is
            // selected. For length 0 the upper clamp also gives -1, and the result is empty.
            start = start < 0 ? -1 : (start >= len ? len - 1 : start);
        }
        if (o->stop != ZV_CONST_NONE) {
            stop = slice_bound(o->stop, false);
            if (stop < 0) {
                stop += len;
            }
            stop = stop < 0 ? -1 : (stop >= len ? len - 1 : stop);
        }
    }
    result[0] = start;
    result[1] = stop;
    result[2] = step;
}

void zv_obj_slice_indices(zv_obj_t self, zv_int_t length, zv_bound_slice_t *result) {
    int64_t r[3];
    zv_obj_slice_indices_wide(self, length, r);
    // Each value lies within -1 .. length, or is the step, which came from a
    // machine word.
    result->start = static_cast<zv_int_t>(r[0]);
    result->stop = static_cast<zv_int_t>(r[1]);
    result->step = static_cast<zv_int_t>(r[2]);
}

static void slice_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_slice_t *o = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(self));
    zv_print_str(print, "slice(");
    zv_obj_print_helper(print, o->start, PRINT_REPR);
    zv_print_str(print, ", ");
    zv_obj_print_helper(print, o->stop, PRINT_REPR);
    zv_print_str(print, ", ");
    zv_obj_print_helper(print, o->step, PRINT_REPR);
    zv_print_str(print, ")");
}

static zv_obj_t slice_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    // One argument is the stop, as in slice(5) giving None, 5, None. With two or three the first
    // is the start, and a missing step is stored as None.
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(1, 3, false));
    if (n_args == 1) {
        return zv_obj_new_slice(ZV_CONST_NONE, args[0], ZV_CONST_NONE);
    }
    return zv_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : ZV_CONST_NONE);
}

// Slices are equal when their three bounds are.
static zv_obj_t slice_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    // Anything but equality with another slice yields ZV_WORD_NULL instead of a bool, so ordering
    // operators get no answer from this function.
    if (op != ZV_BINARY_OP_EQUAL || !zv_obj_is_type(rhs, &zv_type_slice)) {
        return ZV_WORD_NULL;
    }
    const zv_obj_slice_t *a = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(lhs));
    const zv_obj_slice_t *b = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(rhs));
    return zv_obj_new_bool(zv_obj_equal(a->start, b->start) && zv_obj_equal(a->stop, b->stop) &&
                           zv_obj_equal(a->step, b->step));
}

static void slice_attr(zv_obj_t self, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        // Slices are immutable: store and delete fail.
        return;
    }
    const zv_obj_slice_t *o = static_cast<const zv_obj_slice_t *>(ZV_OBJ_TO_PTR(self));
    // dest[0] was null on entry, which marks a load, so the value found is handed back through the
    // same slot.
    if (attr == ZV_QSTR_start) {
        dest[0] = o->start;
    } else if (attr == ZV_QSTR_stop) {
        dest[0] = o->stop;
    } else if (attr == ZV_QSTR_step) {
        dest[0] = o->step;
    } else {
        // Not one of ours: continue in the locals dictionary.
        dest[1] = ZV_WORD_SENTINEL;
    }
}

static zv_obj_t slice_indices(zv_obj_t self, zv_obj_t length) {
    zv_int_t len = zv_obj_get_int(length);
    // Checked here because the clamping in zv_obj_slice_indices assumes a length of at least 0.
    // For length 5, slice(None, None, -1) returns the tuple (4, -1, -1).
    if (len < 0) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q must be >= %d"), ZV_QSTR_length, 0);
    }
    zv_bound_slice_t bound;
    zv_obj_slice_indices(self, len, &bound);
    zv_obj_t items[3] = {
        ZV_OBJ_NEW_SMALL_INT(bound.start),
        ZV_OBJ_NEW_SMALL_INT(bound.stop),
        ZV_OBJ_NEW_SMALL_INT(bound.step),
    };
    return zv_obj_new_tuple(3, items);
}
static ZV_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

static const zv_rom_map_elem_t slice_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_indices), ZV_ROM_PTR(&slice_indices_obj) },
};
static ZV_DEFINE_CONST_DICT(slice_locals_dict, slice_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_slice,
    ZV_QSTR_slice,
    ZV_TYPE_FLAG_NONE,
    make_new, slice_make_new,
    print, slice_print,
    binary_op, slice_binary_op,
    attr, slice_attr,
    locals_dict, &slice_locals_dict
    );
