// Sets and frozensets.
#include <cstring>

#include "py/objset.h"
#include "py/objseq.h"
#include "py/msg.h"
#include "py/runtime.h"

// Implements set and frozenset over one hash table structure, with most functions serving both
// types. Operators and methods meet in a few internal functions: the plain forms build a new
// object of the left operand's type, and the updating forms change the set in place after checking
// that it is a set. Walks over a table go through set_next, which skips slots without an element,
// and insertion, removal and membership go through zv_set_lookup with different modes. Arguments
// that are not sets are iterated directly or first gathered into a temporary set by set_as_set.
// Functions that take a set pointer expect a native set, so set_binary_op unwraps subclass
// instances first.
static inline zv_obj_set_t *set_ptr(zv_obj_t o) {
    return static_cast<zv_obj_set_t *>(ZV_OBJ_TO_PTR(o));
}

// Matches the two exact types only. A subclass instance fails this test and is handled by
// iteration or by the unwrapping in set_binary_op.
static inline bool is_set_or_frozenset(zv_obj_t o) {
    return zv_obj_is_obj(o) && (zv_obj_get_type(o) == &zv_type_set || zv_obj_get_type(o) == &zv_type_frozenset);
}

// The next live element at or after *cur, re-reading the table (a callback
// between steps may have grown it and freed the old one); null at the end.
static zv_obj_t set_next(zv_obj_set_t *s, size_t *cur) {
    // The cursor is a slot number, not a count of elements. With slots A, null, sentinel, B, the
    // first call returns A and leaves the cursor at 1, the next returns B and leaves it at 4, and
    // the third returns null.
    for (size_t i = *cur; i < s->set.alloc; ++i) {
        zv_obj_t e = s->set.table[i];
        if (e != ZV_WORD_NULL && e != ZV_WORD_SENTINEL) {
            *cur = i + 1;
            return e;
        }
    }
    *cur = s->set.alloc;
    return ZV_WORD_NULL;
}

static zv_obj_t set_new_of_type(const zv_obj_type_t *type, size_t n) {
    zv_obj_set_t *o = zv_obj_malloc(zv_obj_set_t, type);
    zv_set_init(&o->set, n);
    return ZV_OBJ_FROM_PTR(o);
}

// Duplicates among the items collapse, so n_args is only the starting size, not the final count.
zv_obj_t zv_obj_new_set(size_t n_args, const zv_obj_t *items) {
    zv_obj_t s = set_new_of_type(&zv_type_set, n_args);
    for (size_t i = 0; i < n_args; ++i) {
        zv_set_lookup(&set_ptr(s)->set, items[i], ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return s;
}

// Does not check the type, so it can also fill a frozenset under construction, as set_intersect
// does. Methods that Python code can call must check first.
void zv_obj_set_store(zv_obj_t self, zv_obj_t item) {
    zv_set_lookup(&set_ptr(self)->set, item, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

static inline bool set_has(zv_obj_set_t *s, zv_obj_t item) {
    return zv_set_lookup(&s->set, item, ZV_MAP_LOOKUP) != ZV_WORD_NULL;
}

// Adds every item of any iterable.
static void set_add_all(zv_obj_t self, zv_obj_t iterable) {
    zv_obj_set_t *s = set_ptr(self);
    // Sets are walked directly, without creating an iterator.
    if (is_set_or_frozenset(iterable)) {
        zv_obj_set_t *src = set_ptr(iterable);
        size_t cur = 0;
        zv_obj_t e;
        while ((e = set_next(src, &cur)) != ZV_WORD_NULL) {
            zv_set_lookup(&s->set, e, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
        return;
    }
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = zv_getiter(iterable, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(it)) != ZV_WORD_STOP) {
        zv_set_lookup(&s->set, item, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
}

// Duplicates the table slot by slot, keeping its size and layout, so no element is hashed or
// compared again. The type is a parameter and the elements themselves are shared, not copied.
static zv_obj_t set_copy_as(const zv_obj_type_t *type, zv_obj_t self) {
    zv_obj_set_t *src = set_ptr(self);
    zv_obj_set_t *o = zv_obj_malloc(zv_obj_set_t, type);
    o->set.alloc = src->set.alloc;
    o->set.used = src->set.used;
    o->set.table = nullptr;
    // A source without slots gives a copy without a table.
    if (src->set.alloc > 0) {
        o->set.table = m_new(zv_obj_t, src->set.alloc);
        memcpy(o->set.table, src->set.table, src->set.alloc * sizeof(zv_obj_t));
    }
    return ZV_OBJ_FROM_PTR(o);
}

// `other` itself when it is a set or frozenset, else a temporary set of its items.
static zv_obj_t set_as_set(zv_obj_t other) {
    if (is_set_or_frozenset(other)) {
        return other;
    }
    // Gathering also removes duplicates, so the used count can be compared with that of another
    // set.
    zv_obj_t s = set_new_of_type(&zv_type_set, 0);
    set_add_all(s, other);
    return s;
}

// Compares sizes before looking up any element: a larger set cannot be a subset, and one of equal
// size cannot be a proper subset. So {1, 2} < {1, 2} is rejected without a lookup, and an empty
// set is a subset of any other. Both arguments must be native sets.
static bool set_issubset_internal(zv_obj_t self, zv_obj_t other, bool proper) {
    zv_obj_set_t *a = set_ptr(self), *b = set_ptr(other);
    if (a->set.used > b->set.used || (proper && a->set.used == b->set.used)) {
        return false;
    }
    size_t cur = 0;
    zv_obj_t e;
    while ((e = set_next(a, &cur)) != ZV_WORD_NULL) {
        if (!set_has(b, e)) {
            return false;
        }
    }
    return true;
}

// ---- methods ----------------------------------------------------------------------

// The mutating methods are reachable only through set's own table, but a call
// such as set.add(frozenset(), 1) names them directly: refuse anything that is
// not a set before writing.
static inline void set_check_mutable(zv_obj_t self) {
    zv_arg_validate_type(self, &zv_type_set, ZV_QSTR_self);
}

static zv_obj_t set_add(zv_obj_t self, zv_obj_t item) {
    set_check_mutable(self);
    zv_obj_set_store(self, item);
    return ZV_CONST_NONE;
}

static zv_obj_t set_clear(zv_obj_t self) {
    set_check_mutable(self);
    zv_set_clear(&set_ptr(self)->set);
    return ZV_CONST_NONE;
}

static zv_obj_t set_copy(zv_obj_t self) {
    // Copying a frozenset yields a new frozenset, and copying a set a new set.
    return set_copy_as(zv_obj_get_type(self), self);
}

static zv_obj_t set_discard(zv_obj_t self, zv_obj_t item) {
    set_check_mutable(self);
    // The result is ignored, so an absent item is no error; set_remove differs only in raising
    // KeyError for it.
    zv_set_lookup(&set_ptr(self)->set, item, ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    return ZV_CONST_NONE;
}

static zv_obj_t set_remove(zv_obj_t self, zv_obj_t item) {
    set_check_mutable(self);
    if (zv_set_lookup(&set_ptr(self)->set, item, ZV_MAP_LOOKUP_REMOVE_IF_FOUND) == ZV_WORD_NULL) {
        // The missing item itself becomes the exception's argument.
        zv_raise_type_arg(&zv_type_KeyError, item);
    }
    return ZV_CONST_NONE;
}

static zv_obj_t set_pop(zv_obj_t self) {
    set_check_mutable(self);
    // Which element comes out depends on the table, not on the order of insertion.
    zv_obj_t item = zv_set_remove_first(&set_ptr(self)->set);
    if (item == ZV_WORD_NULL) {
        zv_raise_msg_varg(&zv_type_KeyError, ZV_MSG("pop from empty %q"), ZV_QSTR_set);
    }
    return item;
}

// Removes from self every item of each of the others.
static void set_diff_update_internal(zv_obj_t self, size_t n, const zv_obj_t *others) {
    for (size_t i = 0; i < n; ++i) {
        // Removing a set's items from itself would change the table being iterated, so it is
        // emptied directly. The remaining arguments are still visited, so one that is not iterable
        // is still noticed.
        if (others[i] == self) {
            zv_set_clear(&set_ptr(self)->set);
            continue;
        }
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t it = zv_getiter(others[i], &iter_buf);
        zv_obj_t item;
        while ((item = zv_iternext(it)) != ZV_WORD_STOP) {
            // Items that are not in the set are passed over. No temporary set is needed, since
            // removing a repeated item again has no effect.
            zv_set_lookup(&set_ptr(self)->set, item, ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
}

static zv_obj_t set_difference(size_t n_args, const zv_obj_t *args) {
    // Working on a copy leaves the original unchanged, even when it also appears among the others:
    // s.difference(s) iterates s while emptying the copy.
    zv_obj_t res = set_copy_as(zv_obj_get_type(args[0]), args[0]);
    set_diff_update_internal(res, n_args - 1, args + 1);
    return res;
}

static zv_obj_t set_difference_update(size_t n_args, const zv_obj_t *args) {
    set_check_mutable(args[0]);
    set_diff_update_internal(args[0], n_args - 1, args + 1);
    return ZV_CONST_NONE;
}

// A new set of self's type holding the items of self that are in other.
static zv_obj_t set_intersect(zv_obj_t self, zv_obj_t other) {
    // The left operand decides the type, so a frozenset intersected with a set gives a frozenset.
    zv_obj_t res = set_new_of_type(zv_obj_get_type(self), 0);
    if (other == self) {
        set_add_all(res, self);
        return res;
    }
    // Membership tests need a set, so another iterable is gathered once and then queried for each
    // element of self. {1, 2, 3} with [2, 3, 4] keeps 2 and 3.
    zv_obj_t o = set_as_set(other);
    zv_obj_set_t *a = set_ptr(self);
    size_t cur = 0;
    zv_obj_t e;
    while ((e = set_next(a, &cur)) != ZV_WORD_NULL) {
        if (set_has(set_ptr(o), e)) {
            zv_obj_set_store(res, e);
        }
    }
    return res;
}

static zv_obj_t set_intersection(size_t n_args, const zv_obj_t *args) {
    // Starts from a copy, so a call without further arguments still returns a new object. Each
    // pass narrows the previous result.
    zv_obj_t res = set_copy_as(zv_obj_get_type(args[0]), args[0]);
    for (size_t i = 1; i < n_args; ++i) {
        res = set_intersect(res, args[i]);
    }
    return res;
}

static zv_obj_t set_intersection_update(size_t n_args, const zv_obj_t *args) {
    set_check_mutable(args[0]);
    zv_obj_t res = set_intersection(n_args, args);
    // The object keeps its identity and takes over the table of the result, which nothing else
    // uses. Because the result is complete by now, an exception from one of the arguments leaves
    // the set as it was.
    set_ptr(args[0])->set = set_ptr(res)->set;
    return ZV_CONST_NONE;
}

static zv_obj_t set_isdisjoint(zv_obj_t self, zv_obj_t other) {
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t it = zv_getiter(other, &iter_buf);
    zv_obj_t item;
    // Stops at the first common item, so a long iterable may not be read to its end. An empty one
    // gives true.
    while ((item = zv_iternext(it)) != ZV_WORD_STOP) {
        if (set_has(set_ptr(self), item)) {
            return ZV_CONST_FALSE;
        }
    }
    return ZV_CONST_TRUE;
}

static zv_obj_t set_issubset(zv_obj_t self, zv_obj_t other) {
    return zv_obj_new_bool(set_issubset_internal(self, set_as_set(other), false));
}

static zv_obj_t set_issuperset(zv_obj_t self, zv_obj_t other) {
    // The same subset test with the operands exchanged.
    return zv_obj_new_bool(set_issubset_internal(set_as_set(other), self, false));
}

static void set_symdiff_update_internal(zv_obj_t self, zv_obj_t other) {
    // Toggling each element of a set against itself would leave nothing, and doing it step by step
    // would alter the table being walked.
    if (other == self) {
        zv_set_clear(&set_ptr(self)->set);
        return;
    }
    // Through a set, so each distinct item toggles membership once.
    zv_obj_set_t *o = set_ptr(set_as_set(other));
    size_t cur = 0;
    zv_obj_t e;
    while ((e = set_next(o, &cur)) != ZV_WORD_NULL) {
        // One lookup adds an absent item or removes a present one. Starting from {1, 2} with [2,
        // 2, 3], the temporary set is {2, 3}: 2 is removed and 3 added, leaving {1, 3}.
        zv_set_lookup(&set_ptr(self)->set, e, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    }
}

static zv_obj_t set_symmetric_difference(zv_obj_t self, zv_obj_t other) {
    // The copy is a different object from other even when other is self, so the walk reads a table
    // that is not being changed.
    zv_obj_t res = set_copy_as(zv_obj_get_type(self), self);
    set_symdiff_update_internal(res, other);
    return res;
}

static zv_obj_t set_symmetric_difference_update(zv_obj_t self, zv_obj_t other) {
    set_check_mutable(self);
    set_symdiff_update_internal(self, other);
    return ZV_CONST_NONE;
}

static zv_obj_t set_union(size_t n_args, const zv_obj_t *args) {
    // The result takes the type of the first operand, whatever the others are.
    zv_obj_t res = set_copy_as(zv_obj_get_type(args[0]), args[0]);
    for (size_t i = 1; i < n_args; ++i) {
        set_add_all(res, args[i]);
    }
    return res;
}

static zv_obj_t set_update(size_t n_args, const zv_obj_t *args) {
    set_check_mutable(args[0]);
    for (size_t i = 1; i < n_args; ++i) {
        // Adding a set to itself brings nothing new, so it is skipped.
        if (args[i] != args[0]) {
            set_add_all(args[0], args[i]);
        }
    }
    return ZV_CONST_NONE;
}

static zv_obj_t set_contains(zv_obj_t self, zv_obj_t item) {
    return zv_obj_new_bool(set_has(set_ptr(self), item));
}

// ---- slots ------------------------------------------------------------------------

static zv_obj_t set_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 1, false));
    // Any type other than frozenset produces a plain set.
    if (type != &zv_type_frozenset) {
        type = &zv_type_set;
    }
    // A frozenset cannot change, so the argument itself can be returned instead of a copy. This
    // holds only for the exact type.
    if (n_args == 1 && type == &zv_type_frozenset && zv_obj_is_type(args[0], &zv_type_frozenset)) {
        return args[0];
    }
    zv_obj_t s = set_new_of_type(type, 0);
    if (n_args == 1) {
        set_add_all(s, args[0]);
    }
    return s;
}

static void set_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_set_t *s = set_ptr(self);
    bool frozen = s->base.type == &zv_type_frozenset;
    // The empty set needs its own form, because "{}" denotes a dictionary in Python.
    if (s->set.used == 0) {
        zv_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    if (frozen) {
        zv_print_str(print, "frozenset(");
    }
    zv_print_str(print, "{");
    size_t cur = 0;
    bool first = true;
    zv_obj_t e;
    while ((e = set_next(s, &cur)) != ZV_WORD_NULL) {
        if (!first) {
            zv_print_str(print, ", ");
        }
        first = false;
        zv_obj_print_helper(print, e, PRINT_REPR);
    }
    zv_print_str(print, "}");
    if (frozen) {
        zv_print_str(print, ")");
    }
}

static zv_obj_t set_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_set_t *s = set_ptr(self);
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(s->set.used != 0);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(s->set.used));
        case ZV_UNARY_OP_HASH: {
            if (s->base.type != &zv_type_frozenset) {
                return ZV_WORD_NULL;  // a set is unhashable
            }
            // Seed plus the sum of the elements' hashes: independent of slot order.
            zv_uint_t h = static_cast<zv_uint_t>(reinterpret_cast<uintptr_t>(&zv_type_frozenset));
            size_t cur = 0;
            zv_obj_t e;
            while ((e = set_next(s, &cur)) != ZV_WORD_NULL) {
                // Addition wraps around on overflow, which is harmless for a hash and keeps the
                // sum independent of order.
                h += static_cast<zv_uint_t>(zv_obj_get_int_truncated(zv_unary_op(ZV_UNARY_OP_HASH, e)));
            }
            // Drops the top bit and extends the sign from the one below, so the value fits a small
            // int. With a 32-bit word, 0x40000000 becomes 0x80000000 and then, shifted back as a
            // signed value, -1073741824.
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(h << 1) >> 1);
        }
        default:
            return ZV_WORD_NULL;
    }
}

static zv_obj_t set_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    // Handled before the operand check, because here rhs is an element to look for and need not be
    // a set.
    if (op == ZV_BINARY_OP_CONTAINS) {
        return set_contains(lhs, rhs);
    }
    if (!is_set_or_frozenset(rhs)) {
        // An instance of a set or frozenset subclass takes part through its
        // native set.
        zv_obj_t native = zv_seq_as_native(rhs, &zv_type_set);
        if (native == ZV_WORD_NULL) {
            native = zv_seq_as_native(rhs, &zv_type_frozenset);
        }
        if (native == ZV_WORD_NULL) {
            // Null reports the operation as unsupported. Operators therefore demand a set on the
            // right, whereas the methods accept any iterable: {1} | [2] is refused but
            // {1}.union([2]) works.
            return ZV_WORD_NULL;
        }
        rhs = native;
    }
    // Only an exact set may be changed by an in-place operator.
    bool in_place_ok = zv_obj_is_type(lhs, &zv_type_set);
    switch (op) {
        case ZV_BINARY_OP_OR: {
            zv_obj_t args[2] = { lhs, rhs };
            return set_union(2, args);
        }
        case ZV_BINARY_OP_XOR:
            return set_symmetric_difference(lhs, rhs);
        case ZV_BINARY_OP_AND:
            return set_intersect(lhs, rhs);
        case ZV_BINARY_OP_SUBTRACT: {
            zv_obj_t args[2] = { lhs, rhs };
            return set_difference(2, args);
        }
        case ZV_BINARY_OP_INPLACE_OR:
            if (!in_place_ok) {
                return ZV_WORD_NULL;  // a frozenset gets a new object from the plain form
            }
            // As in set_update, a set joined with itself is already complete.
            if (rhs != lhs) {
                set_add_all(lhs, rhs);
            }
            return lhs;
        case ZV_BINARY_OP_INPLACE_XOR:
            if (!in_place_ok) {
                return ZV_WORD_NULL;
            }
            set_symdiff_update_internal(lhs, rhs);
            return lhs;
        case ZV_BINARY_OP_INPLACE_AND: {
            if (!in_place_ok) {
                return ZV_WORD_NULL;
            }
            zv_obj_t res = set_intersect(lhs, rhs);
            // set_intersect returns a new object, so its table can be taken over without being
            // shared, and lhs remains the same object for other references to it.
            set_ptr(lhs)->set = set_ptr(res)->set;
            return lhs;
        }
        case ZV_BINARY_OP_INPLACE_SUBTRACT:
            if (!in_place_ok) {
                return ZV_WORD_NULL;
            }
            set_diff_update_internal(lhs, 1, &rhs);
            return lhs;
        case ZV_BINARY_OP_LESS:
            return zv_obj_new_bool(set_issubset_internal(lhs, rhs, true));
        case ZV_BINARY_OP_MORE:
            // Greater-than is the proper subset test with the operands exchanged.
            return zv_obj_new_bool(set_issubset_internal(rhs, lhs, true));
        case ZV_BINARY_OP_EQUAL:
            // With equal counts, one set being a subset of the other is enough for equality. The
            // types are not compared, so a set equals a frozenset with the same elements.
            return zv_obj_new_bool(set_ptr(lhs)->set.used == set_ptr(rhs)->set.used &&
                                   set_issubset_internal(lhs, rhs, false));
        case ZV_BINARY_OP_LESS_EQUAL:
            return zv_obj_new_bool(set_issubset_internal(lhs, rhs, false));
        case ZV_BINARY_OP_MORE_EQUAL:
            return zv_obj_new_bool(set_issubset_internal(rhs, lhs, false));
        default:
            return ZV_WORD_NULL;
    }
}

// Iterator over a set; the table is re-read at every step.
struct zv_obj_set_it_t {
    zv_obj_base_t base;
    // Refers to the set object, not to its table, since the table can be replaced while the
    // iteration is under way.
    zv_obj_t set;
    // Next slot to examine, in the sense used by set_next.
    zv_uint_t cur;
};
static_assert(sizeof(zv_obj_set_it_t) <= sizeof(zv_obj_iter_buf_t), "set iterator must fit an iterator buffer");

static zv_obj_t set_it_iternext(zv_obj_t self_in) {
    zv_obj_set_it_t *it = static_cast<zv_obj_set_it_t *>(ZV_OBJ_TO_PTR(self_in));
    // Copied to a local because set_next takes a size_t pointer while the field is a machine word.
    size_t cur = it->cur;
    zv_obj_t e = set_next(set_ptr(it->set), &cur);
    it->cur = static_cast<zv_uint_t>(cur);
    return e == ZV_WORD_NULL ? ZV_WORD_STOP : e;
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_set_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, set_it_iternext
    );

static zv_obj_t set_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    // A null buffer asks for an iterator on the heap; a given one is filled in place and must
    // outlive the iteration.
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_set_it_t *it = reinterpret_cast<zv_obj_set_it_t *>(iter_buf);
    it->base.type = &zv_type_set_it;
    it->set = self;
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

static ZV_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);
static ZV_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);
static ZV_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);
// At least one argument is required, the set itself, so n_args - 1 in the function body cannot
// wrap below zero.
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_intersection_obj, 1, set_intersection);
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_intersection_update_obj, 1, set_intersection_update);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);
static ZV_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_union_obj, 1, set_union);
static ZV_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);
static ZV_DEFINE_CONST_FUN_OBJ_2(set_contains_obj, set_contains);

// The updating methods appear only in this table.
static const zv_rom_map_elem_t set_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_add), ZV_ROM_PTR(&set_add_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_clear), ZV_ROM_PTR(&set_clear_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_copy), ZV_ROM_PTR(&set_copy_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_discard), ZV_ROM_PTR(&set_discard_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_difference), ZV_ROM_PTR(&set_difference_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_difference_update), ZV_ROM_PTR(&set_difference_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_intersection), ZV_ROM_PTR(&set_intersection_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_intersection_update), ZV_ROM_PTR(&set_intersection_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_isdisjoint), ZV_ROM_PTR(&set_isdisjoint_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_issubset), ZV_ROM_PTR(&set_issubset_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_issuperset), ZV_ROM_PTR(&set_issuperset_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_pop), ZV_ROM_PTR(&set_pop_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_remove), ZV_ROM_PTR(&set_remove_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_symmetric_difference), ZV_ROM_PTR(&set_symmetric_difference_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_symmetric_difference_update), ZV_ROM_PTR(&set_symmetric_difference_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_union), ZV_ROM_PTR(&set_union_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_update), ZV_ROM_PTR(&set_update_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___contains__), ZV_ROM_PTR(&set_contains_obj) },
};
static ZV_DEFINE_CONST_DICT(set_locals_dict, set_locals_dict_table);

// Shares its function objects with set, limited to those that leave their receiver unchanged.
// Those that build a new object read the type from the receiver, so they return frozensets here.
static const zv_rom_map_elem_t frozenset_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_copy), ZV_ROM_PTR(&set_copy_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_difference), ZV_ROM_PTR(&set_difference_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_intersection), ZV_ROM_PTR(&set_intersection_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_isdisjoint), ZV_ROM_PTR(&set_isdisjoint_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_issubset), ZV_ROM_PTR(&set_issubset_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_issuperset), ZV_ROM_PTR(&set_issuperset_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_symmetric_difference), ZV_ROM_PTR(&set_symmetric_difference_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_union), ZV_ROM_PTR(&set_union_obj) },
    { ZV_ROM_QSTR(ZV_QSTR___contains__), ZV_ROM_PTR(&set_contains_obj) },
};
static ZV_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_set,
    ZV_QSTR_set,
    ZV_TYPE_FLAG_NONE,
    make_new, set_make_new,
    print, set_print,
    unary_op, set_unary_op,
    binary_op, set_binary_op,
    iter, set_getiter,
    locals_dict, &set_locals_dict
    );

// Uses the same slot functions as set, which look at the object's type wherever the two behave
// differently: creation, printing, hashing and in-place operators.
ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_frozenset,
    ZV_QSTR_frozenset,
    ZV_TYPE_FLAG_EQ_ACROSS_TYPES,
    make_new, set_make_new,
    print, set_print,
    unary_op, set_unary_op,
    binary_op, set_binary_op,
    iter, set_getiter,
    locals_dict, &frozenset_locals_dict
    );
