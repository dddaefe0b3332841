// Lists.
#include <cstring>

#include "py/objlist.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/msg.h"
#include "py/runtime.h"
#include "py/nlr.h"

// Implements the list type: building, growing, editing, searching, sorting, comparing, printing
// and iterating over an array of object words. The method table and type slots at the end lead
// Python calls to these functions, which unwrap the list word here first. Growth goes through
// list_set_alloc, removal of a single item through list_pop_at and step-one slice edits through
// list_store_slice, so the spare slots stay null. A sort takes the array away from its list while
// it runs, which is why other functions must cope with a null array and zero capacity.
static inline zv_obj_list_t *list_ptr(zv_obj_t o) {
    return static_cast<zv_obj_list_t *>(ZV_OBJ_TO_PTR(o));
}

// Changes the capacity to exactly new_alloc slots (which must hold len) and nulls
// every slot past len. Handles the null array of a list whose items are detached.
static void list_set_alloc(zv_obj_list_t *o, size_t new_alloc) {
    if (o->items == nullptr) {
        o->items = m_new(zv_obj_t, new_alloc);
    } else {
        o->items = m_renew(zv_obj_t, o->items, o->alloc, new_alloc);
    }
    o->alloc = new_alloc;
    // Slots gained by growing may hold leftover words, so they are nulled before the collector can
    // see them. The length is left alone: callers fill the new slots first and raise len
    // afterwards.
    zv_words_clear(o->items + o->len, (new_alloc - o->len));
}

// Gives even an empty list four slots, so a live list has a non-null array; the sort relies on
// this to tell a detached list from one a callback has touched. Every slot is nulled, including
// those below len, until the caller fills them.
static void list_init(zv_obj_list_t *o, size_t n) {
    o->alloc = n < 4 ? 4 : n;
    o->len = n;
    o->items = m_new(zv_obj_t, o->alloc);
    zv_words_clear(o->items, o->alloc);
}

// Copies n words from items, so the new list never shares the source array. With items null the
// list already has length n but holds null words, and the caller must fill them all before Python
// code can reach the list.
zv_obj_t zv_obj_new_list(size_t n, const zv_obj_t *items) {
    zv_obj_list_t *o = zv_obj_malloc(zv_obj_list_t, &zv_type_list);
    list_init(o, n);
    if (items != nullptr) {
        zv_words_copy(o->items, items, n);
    }
    return ZV_OBJ_FROM_PTR(o);
}

// Hands out the list's own array, not a copy. The pointer goes stale once the list grows, shrinks
// or is cleared, since each of these may reallocate.
void zv_obj_list_get(zv_obj_t self, size_t *len, zv_obj_t **items) {
    zv_obj_list_t *o = list_ptr(self);
    *len = o->len;
    *items = o->items;
}

void zv_obj_list_set_len(zv_obj_t self, size_t len) {
    zv_obj_list_t *o = list_ptr(self);
    zv_assert(len <= o->len);
    // Nulls the dropped tail while the old length is still known; the capacity stays as it is.
    zv_words_clear(o->items + len, (o->len - len));
    o->len = len;
}

void zv_obj_list_store(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    zv_obj_list_t *o = list_ptr(self);
    size_t i = zv_get_index(&zv_type_list, o->len, index, false);
    o->items[i] = value;
}

zv_obj_t zv_obj_list_append(zv_obj_t self, zv_obj_t item) {
    zv_obj_list_t *o = list_ptr(self);
    if (o->len >= o->alloc) {
        // Doubling keeps repeated appends cheap: 4, 8, 16 and so on. Zero capacity needs its own
        // case because doubling it would stay zero; it occurs when a callback appends to a list
        // being sorted, and the array allocated here is what later tells the sort about the
        // change.
        list_set_alloc(o, o->alloc == 0 ? 4 : o->alloc * 2);
    }
    o->items[o->len++] = item;
    return ZV_CONST_NONE;
}

// A list, or an instance of a class derived from list, is block-copied; anything else is walked
// with its iterator and appended item by item. If that iterator raises midway, the items appended
// so far remain.
zv_obj_t zv_obj_list_extend(zv_obj_t self, zv_obj_t other) {
    zv_obj_list_t *o = list_ptr(self);
    zv_obj_t other_list = zv_seq_as_native(other, &zv_type_list);
    if (other_list != ZV_WORD_NULL) {
        zv_obj_list_t *p = list_ptr(other_list);
        size_t n = p->len;
        if (o->len + n > o->alloc) {
            // Leaves four spare slots for later appends: a list of 3 in 4 slots extended by 5
            // items gets 12 slots and ends at length 8.
            list_set_alloc(o, o->len + n + 4);
        }
        // Read the source array only after the growth: for l.extend(l) the source
        // is this list, whose array the growth may have moved.
        zv_words_move(o->items + o->len, p->items, n);
        o->len += n;
    } else {
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t iterable = zv_getiter(other, &iter_buf);
        zv_obj_t item;
        while ((item = zv_iternext(iterable)) != ZV_WORD_STOP) {
            zv_obj_list_append(self, item);
        }
    }
    return ZV_CONST_NONE;
}

// The value of a heap int when it fits a machine word.
static bool int_in_word(zv_obj_t int_obj, zv_int_t *value) {
    // Turns the exception for an oversized value into a false result. The handler is popped on the
    // normal path before returning, because it lives in this stack frame.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        *value = zv_obj_get_int(int_obj);
        nlr_pop();
        return true;
    }
    return false;
}

// Clamps the index instead of raising. With three items, -1 becomes 2, -5 becomes -2 and then 0,
// and 9 becomes 3, which appends.
zv_obj_t zv_obj_list_insert(zv_obj_t self, zv_obj_t index, zv_obj_t item) {
    zv_obj_list_t *o = list_ptr(self);
    zv_int_t len = static_cast<zv_int_t>(o->len);
    zv_int_t i;
    // Small ints live in the object word, so this test picks out heap ints alone. One that fits a
    // machine word falls through to the ordinary conversion below; for a larger one only the sign
    // matters.
    if (zv_obj_is_exact_obj_type(index, &zv_type_int) && !int_in_word(index, &i)) {
        // Beyond the machine word: before the start or past the end.
        i = zv_obj_int_sign(index) > 0 ? len : 0;
    } else {
        i = zv_obj_get_int(index);
    }
    if (i < 0) {
        i += len;
        if (i < 0) {
            i = 0;
        }
    } else if (i > len) {
        i = len;
    }
    // Appending a null placeholder makes room and raises the length by one. It may move the array,
    // so o->items is read again below; len still holds the old length, making len - i the number
    // of items to shift.
    zv_obj_list_append(self, ZV_WORD_NULL);
    zv_words_move(o->items + i + 1, o->items + i, static_cast<size_t>(len - i));
    o->items[i] = item;
    return ZV_CONST_NONE;
}

// Removes and returns the item at a normalised index, shrinking by halves.
static zv_obj_t list_pop_at(zv_obj_list_t *o, size_t i) {
    // The item is saved first because the shift below overwrites its slot. The index must already
    // be within the list, as nothing here checks it.
    zv_obj_t item = o->items[i];
    o->len -= 1;
    zv_words_move(o->items + i, o->items + i + 1, (o->len - i));
    o->items[o->len] = ZV_WORD_NULL;
    // Halves the array once under half of it is used: with 8 slots, dropping from 4 items to 3
    // gives 6 < 8 and leaves 4 slots. Because 2 * len < alloc, the remaining items always fit the
    // halved array, odd capacities included. Arrays of 4 slots or fewer are kept.
    if (o->alloc > 4 && 2 * o->len < o->alloc) {
        o->items = m_renew(zv_obj_t, o->items, o->alloc, o->alloc / 2);
        o->alloc /= 2;
    }
    return item;
}

// args[0] is the list and args[1] an optional index; without it the last item goes. The empty
// check comes first, since len - 1 would wrap round on an unsigned zero.
zv_obj_t zv_obj_list_pop(size_t n_args, const zv_obj_t *args) {
    zv_obj_list_t *o = list_ptr(args[0]);
    if (o->len == 0) {
        zv_raise_msg_varg(&zv_type_IndexError, ZV_MSG("pop from empty %q"), ZV_QSTR_list);
    }
    size_t i = o->len - 1;
    if (n_args == 2) {
        i = zv_get_index(&zv_type_list, o->len, args[1], false);
    }
    return list_pop_at(o, i);
}

// Index of the first item in [start, stop) equal to value, or o->len if none.
// The length and the array are read afresh after every equality test, since a
// user __eq__ may resize the list.
static size_t list_find(zv_obj_list_t *o, zv_obj_t value, size_t start, size_t stop) {
    for (size_t i = start; i < stop && i < o->len; ++i) {
        zv_obj_t item = o->items[i];
        if (zv_obj_equal(item, value)) {
            // The equality test may have shortened the list, so a match counts only if its index
            // still exists. That lets zv_obj_list_remove pass the result straight to list_pop_at.
            if (i < o->len) {
                return i;
            }
            break;
        }
    }
    // SIZE_MAX stands for "not found"; callers test for it rather than comparing with a length
    // that may have changed.
    return SIZE_MAX;
}

zv_obj_t zv_obj_list_remove(zv_obj_t self, zv_obj_t value) {
    zv_obj_list_t *o = list_ptr(self);
    size_t i = list_find(o, value, 0, o->len);
    if (i == SIZE_MAX) {
        zv_raise_msg(&zv_type_ValueError, ZV_MSG("object not in sequence"));
    }
    list_pop_at(o, i);
    return ZV_CONST_NONE;
}

zv_obj_t zv_obj_list_clear(zv_obj_t self) {
    zv_obj_list_t *o = list_ptr(self);
    // Leaving the array null also matters to the sort: allocating one here would make it report a
    // modification although the list was empty before and after.
    if (o->items == nullptr) {
        // Detached by a running sort and still untouched: nothing to clear.
        return ZV_CONST_NONE;
    }
    o->len = 0;
    o->items = m_renew(zv_obj_t, o->items, o->alloc, 4);
    o->alloc = 4;
    zv_words_clear(o->items, 4);
    return ZV_CONST_NONE;
}

// args holds the list, the value and then the optional start and stop. Both bounds are resolved
// against the length at the time of the call; when start is not below stop the search runs over
// nothing and ends in the ValueError.
static zv_obj_t list_index(size_t n_args, const zv_obj_t *args) {
    zv_obj_list_t *o = list_ptr(args[0]);
    size_t start = 0, stop = o->len;
    if (n_args >= 3) {
        start = zv_get_index(&zv_type_list, o->len, args[2], true);
        if (n_args >= 4) {
            stop = zv_get_index(&zv_type_list, o->len, args[3], true);
        }
    }
    size_t i = list_find(o, args[1], start, stop);
    if (i == SIZE_MAX) {
        zv_raise_msg(&zv_type_ValueError, ZV_MSG("object not in sequence"));
    }
    return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(i));
}

// The length is tested and the item fetched anew on each pass, because an __eq__ may resize the
// list during the count.
static zv_obj_t list_count(zv_obj_t self, zv_obj_t value) {
    zv_obj_list_t *o = list_ptr(self);
    zv_int_t n = 0;
    for (size_t i = 0; i < o->len; ++i) {
        zv_obj_t item = o->items[i];
        if (zv_obj_equal(item, value)) {
            ++n;
        }
    }
    return ZV_OBJ_NEW_SMALL_INT(n);
}

// Swaps from both ends towards the middle, leaving the middle item of an odd-sized list in place.
// No Python code runs here, so the raw pointers stay valid.
static zv_obj_t list_reverse(zv_obj_t self) {
    zv_obj_list_t *o = list_ptr(self);
    if (o->len > 1) {
        zv_obj_t *a = o->items, *b = o->items + o->len - 1;
        for (; a < b; ++a, --b) {
            zv_obj_t t = *a;
            *a = *b;
            *b = t;
        }
    }
    return ZV_CONST_NONE;
}

// A shallow copy: the items themselves are shared. The result is a plain list.
static zv_obj_t list_copy(zv_obj_t self) {
    zv_obj_list_t *o = list_ptr(self);
    return zv_obj_new_list(o->len, o->items);
}

// ---- sorting --------------------------------------------------------------------

static inline zv_obj_t sort_key(zv_obj_t key, zv_obj_t item) {
    return key == ZV_WORD_NULL ? item : zv_call_function_1(key, item);
}

// Ordering uses only the less-than operator, and its result may be any object, since only its
// truth value counts.
static inline bool sort_less(zv_obj_t a, zv_obj_t b) {
    return zv_obj_is_true(zv_binary_op(ZV_BINARY_OP_LESS, a, b));
}

void zv_quicksort(zv_obj_t *head, zv_obj_t *tail, zv_obj_t key, zv_obj_t less_result) {
    zv_cstack_check();
    // Direction is handled by the wanted outcome of a less-than test. Ascending scans pass items
    // for which the test is true, descending scans those for which it is false; so an item equal
    // to the pivot stops an ascending scan and is passed over by a descending one.
    const bool want = less_result == ZV_CONST_TRUE;
    while (head < tail) {
        // The pivot is the last item; it stays at *tail while the range is
        // partitioned. Keys are computed afresh for both sides of every test.
        zv_obj_t *h = head - 1;
        zv_obj_t *t = tail;
        for (;;) {
            // The h < t test comes before any comparison and keeps both scans inside the range
            // even when a user's less-than gives inconsistent answers.
            do {
                ++h;
            } while (h < t && sort_less(sort_key(key, *h), sort_key(key, *tail)) == want);
            do {
                --t;
            } while (h < t && sort_less(sort_key(key, *tail), sort_key(key, *t)) == want);
            // Once the scans meet or cross, h is the pivot's final place. For 3, 1, 2 ascending
            // the pivot is 2: 3 and 1 are swapped to give 1, 3, 2, then h stops at index 1 and the
            // exchange below gives 1, 2, 3.
            if (h >= t) {
                break;
            }
            zv_obj_t x = *h;
            *h = *t;
            *t = x;
        }
        zv_obj_t x = *h;
        *h = *tail;
        *tail = x;
        // Recurse into the smaller side and loop on the larger, bounding the depth.
        if (h - head < tail - h) {
            zv_quicksort(head, h - 1, key, less_result);
            head = h + 1;
        } else {
            zv_quicksort(h + 1, tail, key, less_result);
            tail = h - 1;
        }
    }
}

zv_obj_t zv_obj_list_sort(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_key, ARG_reverse };
    static const zv_arg_t allowed_args[] = {
        { ZV_QSTR_key, ZV_ARG_KW_ONLY | ZV_ARG_OBJ, { .u_rom_obj = ZV_ROM_NONE } },
        { ZV_QSTR_reverse, ZV_ARG_KW_ONLY | ZV_ARG_BOOL, { .u_bool = false } },
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    // The list is skipped with n_args - 1 and pos_args + 1; key and reverse are accepted by
    // keyword only.
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);

    zv_obj_list_t *o = list_ptr(pos_args[0]);
    // With fewer than two items nothing is compared, so the key function is not called at all.
    if (o->len < 2) {
        return ZV_CONST_NONE;
    }
    zv_obj_t key = args[ARG_key].u_obj == ZV_CONST_NONE ? ZV_WORD_NULL : args[ARG_key].u_obj;
    zv_obj_t less_result = args[ARG_reverse].u_bool ? ZV_CONST_FALSE : ZV_CONST_TRUE;

    // Detach the items while user code (key, __lt__) runs: the list looks empty, so
    // a callback that changes it works on a fresh array and can never free the one
    // being sorted. The detached array stays alive through this frame.
    zv_obj_t *items = o->items;
    size_t len = o->len, alloc = o->alloc;
    o->items = nullptr;
    o->len = 0;
    o->alloc = 0;

    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_quicksort(items, items + len - 1, key, less_result);
        nlr_pop();
    } else {
        // On an exception the original array goes back before the exception is passed on. Swaps
        // run no Python code halfway through, so it still holds every item, possibly partly
        // sorted; whatever a callback stored in the list meanwhile is dropped.
        o->items = items;
        o->len = len;
        o->alloc = alloc;
        nlr_jump(nlr.ret_val);
    }
    // Must be read before the array is restored. A non-null pointer means a callback gave the list
    // a new array, even if it emptied it again; the sorted items are put back first and the error
    // is raised after.
    bool modified = o->items != nullptr;
    o->items = items;
    o->len = len;
    o->alloc = alloc;
    if (modified) {
        zv_raise_msg(&zv_type_ValueError, ZV_MSG("list modified during sort"));
    }
    return ZV_CONST_NONE;
}

// ---- slots ----------------------------------------------------------------------

static void list_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    zv_obj_list_t *o = list_ptr(self);
    const char *sep = ", ";
    if (kind == PRINT_JSON) {
        // JSON printing needs print to be the first part of a zv_print_ext_t, which carries the
        // separator. Every other kind becomes repr, so strings inside a list appear quoted even
        // under str().
        sep = reinterpret_cast<const zv_print_ext_t *>(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    zv_print_str(print, "[");
    // Re-read the length and array per item: an item's repr may change the list.
    for (size_t i = 0; i < o->len; ++i) {
        if (i > 0) {
            zv_print_str(print, sep);
        }
        zv_obj_print_helper(print, o->items[i], kind);
    }
    zv_print_str(print, "]");
}

static zv_obj_t list_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num_sig(n_args, n_kw, ZV_OBJ_FUN_MAKE_SIG(0, 1, false));
    if (n_args == 0) {
        return zv_obj_new_list(0, nullptr);
    }
    zv_obj_t arg = args[0];
    zv_obj_t native = zv_seq_as_native(arg, &zv_type_list);
    // An instance of a class derived from list is replaced by its native list, so its items are
    // copied directly rather than through its iterator.
    if (native != ZV_WORD_NULL) {
        arg = native;
    }
    if (zv_obj_is_type(arg, &zv_type_tuple) || zv_obj_is_type(arg, &zv_type_list)) {
        size_t len;
        zv_obj_t *items;
        zv_obj_get_array(arg, &len, &items);
        return zv_obj_new_list(len, items);
    }
    zv_obj_t list = zv_obj_new_list(0, nullptr);
    zv_obj_list_extend(list, arg);
    return list;
}

static zv_obj_t list_unary_op(zv_unary_op_t op, zv_obj_t self) {
    zv_obj_list_t *o = list_ptr(self);
    switch (op) {
        case ZV_UNARY_OP_BOOL:
            return zv_obj_new_bool(o->len != 0);
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(o->len));
        default:
            return ZV_WORD_NULL;
    }
}

// Comparison of two lists. Both lengths and arrays are re-read after every
// callback; the pair that decides an ordering is held in locals so it stays
// valid even if a callback shrinks a list. The deciding pair is compared with
// the operator as written (see zv_seq_cmp_objs).
static bool list_cmp(zv_uint_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_cstack_check();
    zv_obj_list_t *a = list_ptr(lhs), *b = list_ptr(rhs);
    // Lists of different length cannot be equal, so this answers without calling any item's
    // __eq__.
    if (op == ZV_BINARY_OP_EQUAL && a->len != b->len) {
        return false;
    }
    for (size_t i = 0; i < a->len && i < b->len; ++i) {
        zv_obj_t x = a->items[i], y = b->items[i];
        if (!zv_obj_equal(x, y)) {
            if (op == ZV_BINARY_OP_EQUAL) {
                return false;
            }
            // The first unequal pair settles an ordering: [1, 2, 9] < [1, 3] compares 2 with 3 and
            // is true, whatever the lengths.
            return zv_obj_is_true(zv_binary_op(static_cast<zv_binary_op_t>(op), x, y));
        }
    }
    // One list is a prefix of the other, so the lengths decide: [1, 2] < [1, 2, 0] is 2 < 3. The
    // default branch means "more or equal", the only other operator list_binary_op passes in.
    switch (op) {
        case ZV_BINARY_OP_EQUAL:
            return a->len == b->len;
        case ZV_BINARY_OP_LESS:
            return a->len < b->len;
        case ZV_BINARY_OP_LESS_EQUAL:
            return a->len <= b->len;
        case ZV_BINARY_OP_MORE:
            return a->len > b->len;
        default:
            return a->len >= b->len;
    }
}

static zv_obj_t list_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    zv_obj_list_t *o = list_ptr(lhs);
    switch (op) {
        case ZV_BINARY_OP_ADD: {
            rhs = zv_seq_as_native(rhs, &zv_type_list);
            // A null result tells the caller that this operand is not supported. Plain + thus
            // takes lists only, while += below goes through extend and accepts any iterable.
            if (rhs == ZV_WORD_NULL) {
                return ZV_WORD_NULL;
            }
            zv_obj_list_t *p = list_ptr(rhs);
            zv_obj_t res = zv_obj_new_list(o->len + p->len, nullptr);
            zv_obj_list_t *r = list_ptr(res);
            zv_words_copy(r->items, o->items, o->len);
            zv_words_copy(r->items + o->len, p->items, p->len);
            return res;
        }
        case ZV_BINARY_OP_INPLACE_ADD:
            zv_obj_list_extend(lhs, rhs);
            return lhs;
        case ZV_BINARY_OP_MULTIPLY:
        case ZV_BINARY_OP_INPLACE_MULTIPLY: {
            zv_int_t times;
            if (!zv_obj_get_int_maybe(rhs, &times)) {
                return ZV_WORD_NULL;
            }
            // A zero or negative count gives an empty list; testing it first also keeps a negative
            // number out of the cast to size_t.
            size_t n = times <= 0 ? 0 : zv_seq_multiply_len(o->len, static_cast<size_t>(times));
            if (op == ZV_BINARY_OP_MULTIPLY) {
                zv_obj_t res = zv_obj_new_list(n, nullptr);
                if (n > 0) {
                    zv_seq_multiply(o->items, sizeof(zv_obj_t), o->len, static_cast<size_t>(times), list_ptr(res)->items);
                }
                return res;
            }
            // In place: repeat the existing run inside the grown array.
            if (n == 0) {
                zv_obj_list_set_len(lhs, 0);
            } else if (n > o->len) {
                size_t len = o->len;
                list_set_alloc(o, n);
                // Copies the original run once per step: 3 items times 3 gives n = 9 with copies
                // at offsets 3 and 6. The length is raised only after every slot is filled. A
                // count of 1 matches neither branch and changes nothing.
                for (size_t i = len; i < n; i += len) {
                    zv_words_copy(o->items + i, o->items, len);
                }
                o->len = n;
            }
            return lhs;
        }
        case ZV_BINARY_OP_EQUAL:
        case ZV_BINARY_OP_LESS:
        case ZV_BINARY_OP_LESS_EQUAL:
        case ZV_BINARY_OP_MORE:
        case ZV_BINARY_OP_MORE_EQUAL:
            rhs = zv_seq_as_native(rhs, &zv_type_list);
            if (rhs == ZV_WORD_NULL) {
                // Equality with something that is not a list is plainly false, whereas an ordering
                // is reported as unsupported.
                return op == ZV_BINARY_OP_EQUAL ? ZV_CONST_FALSE : ZV_WORD_NULL;
            }
            return zv_obj_new_bool(list_cmp(op, lhs, rhs));
        case ZV_BINARY_OP_CONTAINS:
            return zv_obj_new_bool(list_find(o, rhs, 0, o->len) != SIZE_MAX);
        default:
            return ZV_WORD_NULL;
    }
}

// l[start:stop] = the n items at src (step 1; stop >= start). The caller made sure
// src does not live in this list's array.
static void list_store_slice(zv_obj_list_t *o, size_t start, size_t stop, size_t n, const zv_obj_t *src) {
    size_t old_n = stop - start;
    size_t len = o->len;
    size_t new_len = len - old_n + n;
    if (n > old_n) {
        if (new_len > o->alloc) {
            list_set_alloc(o, new_len);
        }
        // When growing, the tail moves first, as writing src first would overwrite it. With 5
        // items, replacing [1:3] by 4 items moves the two tail items from index 3 to 5 and gives
        // length 7.
        zv_words_move(o->items + start + n, o->items + stop, (len - stop));
        zv_words_copy(o->items + start, src, n);
    } else {
        // When the new part is no longer than the old, src fits inside the replaced range, so the
        // tail is still intact when it moves down. Replacing [1:4] of 5 items by one item moves
        // index 4 to 2 and nulls slots 3 and 4.
        zv_words_copy(o->items + start, src, n);
        zv_words_move(o->items + start + n, o->items + stop, (len - stop));
        zv_words_clear(o->items + new_len, (len - new_len));
    }
    o->len = new_len;
}

// One entry point for three operations, told apart by value: the sentinel reads, null deletes and
// any other word is stored.
static zv_obj_t list_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    zv_obj_list_t *o = list_ptr(self);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        zv_bound_slice_t bound;
        bool step_one = zv_seq_get_fast_slice_indexes(o->len, index, &bound);
        if (value == ZV_WORD_SENTINEL) {
            if (step_one) {
                return zv_obj_new_list(static_cast<size_t>(bound.stop - bound.start), o->items + bound.start);
            }
            return zv_seq_extract_slice(o->items, &bound);
        }
        if (!step_one) {
            zv_raise_msg(&zv_type_NotImplementedError, nullptr);
        }
        size_t start = static_cast<size_t>(bound.start), stop = static_cast<size_t>(bound.stop);
        if (value == ZV_WORD_NULL) {
            // Deleting a slice is replacing it with zero items, so the null source is never read.
            list_store_slice(o, start, stop, 0, nullptr);
            return ZV_CONST_NONE;
        }
        zv_obj_t native = zv_seq_as_native(value, &zv_type_list);
        if (native != ZV_WORD_NULL) {
            value = native;
        }
        size_t n;
        zv_obj_t *src;
        zv_obj_get_array(value, &n, &src);
        // The comparison follows the unwrapping above, so it sees the native list. For l = [1, 2,
        // 3], l[0:1] = l must yield [1, 2, 3, 2, 3], which needs the items as they were before the
        // tail moved.
        if (value == self && n > 0) {
            // l[a:b] = l: the source is the array about to be rearranged; copy it.
            zv_obj_t *copy = m_new(zv_obj_t, n);
            zv_words_copy(copy, src, n);
            list_store_slice(o, start, stop, n, copy);
            m_del(zv_obj_t, copy, n);
        } else {
            list_store_slice(o, start, stop, n, src);
        }
        return ZV_CONST_NONE;
    }
    size_t i = zv_get_index(&zv_type_list, o->len, index, false);
    if (value == ZV_WORD_SENTINEL) {
        return o->items[i];
    }
    if (value == ZV_WORD_NULL) {
        list_pop_at(o, i);
    } else {
        o->items[i] = value;
    }
    return ZV_CONST_NONE;
}

// Iterator over a list; the length is read at every step, so it follows changes.
struct zv_obj_list_it_t {
    zv_obj_base_t base;
    // Holding the list word rather than its array lets the iterator survive a reallocation.
    zv_obj_t list;
    zv_uint_t cur;
};
static_assert(sizeof(zv_obj_list_it_t) <= sizeof(zv_obj_iter_buf_t), "list iterator must fit an iterator buffer");

static zv_obj_t list_it_iternext(zv_obj_t self_in) {
    zv_obj_list_it_t *self = static_cast<zv_obj_list_it_t *>(ZV_OBJ_TO_PTR(self_in));
    zv_obj_list_t *l = list_ptr(self->list);
    if (self->cur < l->len) {
        return l->items[self->cur++];
    }
    return ZV_WORD_STOP;
}

static ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_list_it,
    ZV_QSTR_iterator,
    ZV_TYPE_ITER_SLOT_NEXT,
    iter, list_it_iternext
    );

static zv_obj_t list_getiter(zv_obj_t self, zv_obj_iter_buf_t *iter_buf) {
    // With no buffer from the caller the iterator goes on the heap; otherwise it is built in the
    // caller's buffer and must not outlive it.
    if (iter_buf == nullptr) {
        iter_buf = m_new(zv_obj_iter_buf_t, 1);
    }
    zv_obj_list_it_t *it = reinterpret_cast<zv_obj_list_it_t *>(iter_buf);
    it->base.type = &zv_type_list_it;
    it->list = self;
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

static ZV_DEFINE_CONST_FUN_OBJ_2(list_append_obj, zv_obj_list_append);
static ZV_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, zv_obj_list_clear);
static ZV_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);
static ZV_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);
static ZV_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, zv_obj_list_extend);
// The argument counts include the list itself: index takes a value plus up to two bounds, and pop
// below an optional index.
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);
static ZV_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, zv_obj_list_insert);
static ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, zv_obj_list_pop);
static ZV_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, zv_obj_list_remove);
static ZV_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);
static ZV_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, zv_obj_list_sort);

static const zv_rom_map_elem_t list_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_append), ZV_ROM_PTR(&list_append_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_clear), ZV_ROM_PTR(&list_clear_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_copy), ZV_ROM_PTR(&list_copy_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_count), ZV_ROM_PTR(&list_count_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_extend), ZV_ROM_PTR(&list_extend_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_index), ZV_ROM_PTR(&list_index_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_insert), ZV_ROM_PTR(&list_insert_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_pop), ZV_ROM_PTR(&list_pop_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_remove), ZV_ROM_PTR(&list_remove_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_reverse), ZV_ROM_PTR(&list_reverse_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_sort), ZV_ROM_PTR(&list_sort_obj) },
};
static ZV_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_list,
    ZV_QSTR_list,
    // Subscription keeps no reference to a slice it is given.
    ZV_TYPE_FLAG_JSON_PRINTABLE | ZV_TYPE_FLAG_STACK_SLICE_OK,
    make_new, list_make_new,
    print, list_print,
    unary_op, list_unary_op,
    binary_op, list_binary_op,
    subscr, list_subscr,
    iter, list_getiter,
    locals_dict, &list_locals_dict
    );
