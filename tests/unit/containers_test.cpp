// Containers through the native interface: list storage and sorting, callbacks
// that change a container while it is being walked, slices, ranges, dicts, sets,
// tuples, deques and the sequence helpers.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/zv_fixture.h"

#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objnamedtuple.h"
#include "py/objstr.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objseq.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"

namespace {

// Tests build objects through the native API, apply an operation and compare the values, the
// printed text or the raised exception with results worked out beforehand or by std::sort. list_of
// and ints_of convert between C++ integers and list objects, while zv_catch and describe turn a
// raise into a string that can be compared. Sort keys and the mutator object receive only their
// operands, so they share state with their test through the g_ globals. A test must set the
// globals its callback reads before the operation that triggers it, because their values carry
// over from earlier use.
class Containers : public ZvFixture {};

#define I(v) ZV_OBJ_NEW_SMALL_INT(v)

// Appends one value at a time to an empty list, so the capacity follows the growth policy instead
// of matching the length: three values leave four slots. Tests that check alloc depend on this.
zv_obj_t list_of(std::initializer_list<zv_int_t> values) {
    zv_obj_t l = zv_obj_new_list(0, nullptr);
    for (zv_int_t v : values) {
        zv_obj_list_append(l, I(v));
    }
    return l;
}

// Reads the items as small ints without checking their type, so it suits only sequences whose
// items are all small ints.
std::vector<zv_int_t> ints_of(zv_obj_t seq) {
    size_t len;
    zv_obj_t *items;
    zv_obj_get_array(seq, &len, &items);
    std::vector<zv_int_t> out;
    for (size_t i = 0; i < len; ++i) {
        out.push_back(ZV_OBJ_SMALL_INT_VALUE(items[i]));
    }
    return out;
}

// The cast is unchecked, so l must be a list. The pointer stays usable while the list grows or
// shrinks, since only its items array moves; read items again through it after each change.
zv_obj_list_t *list_ptr(zv_obj_t l) {
    return static_cast<zv_obj_list_t *>(ZV_OBJ_TO_PTR(l));
}

// Print callback: data must point to a std::string. The explicit length means that text with
// embedded null bytes is kept whole.
void append_to_string(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

std::string text_of(zv_obj_t o, zv_print_kind_t kind = PRINT_STR) {
    std::string s;
    zv_print_t print = {&s, append_to_string};
    zv_obj_print_helper(&print, o, kind);
    return s;
}

// Type and message of a raised exception, as "TypeName: message".
std::string describe(zv_obj_t exc) {
    // ZV_WORD_NULL is what zv_catch yields when nothing was raised, which lets a test assert
    // success by comparing with this text.
    if (exc == ZV_WORD_NULL) {
        return "no exception";
    }
    // An exception without a message still gets the separator, so it reads "TypeError: " with a
    // trailing space.
    return std::string(qstr_str(zv_obj_get_type(exc)->name)) + ": " + text_of(exc);
}

// Initialises the caller's map afresh on each call, so one zv_map_t can serve several sorts in a
// row. It returns the same pointer so that the call can be written inline as an argument.
zv_map_t *kw_map(zv_map_t *map, qstr name, zv_obj_t value) {
    zv_map_init(map, 1);
    // The add-if-missing lookup returns the entry for the key, and the value is then written
    // straight into it.
    zv_map_lookup(map, ZV_OBJ_NEW_QSTR(name), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return map;
}

// ---- list storage ----------------------------------------------------------------

TEST_F(Containers, ListGrowsByDoublingAndShrinksByHalving) {
    const zv_obj_t five[5] = {I(1), I(2), I(3), I(4), I(5)};
    zv_obj_t l = zv_obj_new_list(5, five);
    zv_obj_list_t *o = list_ptr(l);
    // A list built from an array gets exactly as many slots as items, so the next append has to
    // reallocate.
    EXPECT_EQ(o->alloc, 5u);
    zv_obj_list_append(l, I(6));
    EXPECT_EQ(o->alloc, 10u);
    // Only the list itself is passed, so each pop takes the last item.
    zv_obj_t pop_args[1] = {l};
    // Each step: pop until len, then the expected capacity.
    const struct { size_t len, alloc; } steps[] = {{5, 10}, {4, 5}, {3, 5}, {2, 2}, {1, 2}, {0, 2}};
    // The capacity halves once it exceeds twice the length. Popping to 4 gives 10 > 8, so 5 slots;
    // at 3, 5 > 6 fails and 5 stays; at 2, 5 > 4 gives 2. At length 0 the capacity remains 2.
    for (const auto &s : steps) {
        while (o->len > s.len) {
            zv_obj_list_pop(1, pop_args);
        }
        EXPECT_EQ(o->alloc, s.alloc) << "at len " << s.len;
        // Slots past the length must be null again, both after a pop and after a reallocation, so
        // no removed item stays referenced from the spare part of the array.
        for (size_t i = o->len; i < o->alloc; ++i) {
            EXPECT_EQ(o->items[i], ZV_WORD_NULL) << "stale slot " << i;
        }
    }
    EXPECT_EQ(list_ptr(zv_obj_new_list(0, nullptr))->alloc, 4u);
    // Nine appends push the capacity above four, so the check shows that clear goes back to the
    // starting size of an empty list.
    zv_obj_t m = list_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
    zv_obj_list_clear(m);
    EXPECT_EQ(list_ptr(m)->alloc, 4u);
    EXPECT_EQ(list_ptr(m)->len, 0u);
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_list_pop(1, pop_args); })), "IndexError: pop from empty list");
}

TEST_F(Containers, ListExtendSizesAndSelfAliasing) {
    zv_obj_t l = list_of({1, 2, 3});
    zv_obj_list_extend(l, list_of({4, 5}));
    // Five items do not fit in the four slots left by list_of, so extend reallocates to 3 + 2 + 4
    // = 9.
    EXPECT_EQ(list_ptr(l)->alloc, 4u + 5u);  // len + other + 4
    EXPECT_EQ(ints_of(l), (std::vector<zv_int_t>{1, 2, 3, 4, 5}));

    // The list as the source of its own update: the source is read after (or
    // copied before) the storage moves.
    zv_obj_t a = list_of({1, 2, 3});
    zv_obj_list_extend(a, a);
    EXPECT_EQ(ints_of(a), (std::vector<zv_int_t>{1, 2, 3, 1, 2, 3}));
    zv_obj_t b = list_of({1, 2, 3});
    // In-place add must return the very same object, not an equal new list.
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_INPLACE_ADD, b, b), b);
    EXPECT_EQ(ints_of(b), (std::vector<zv_int_t>{1, 2, 3, 1, 2, 3}));

    // Each case stores the list into a slice of itself. For 1:2 the item 2 is replaced by 1, 2, 3,
    // giving 1, 1, 2, 3, 3; reading the source after its tail had shifted would give wrong values.
    const struct { zv_int_t start, stop; std::vector<zv_int_t> want; } cases[] = {
        {1, 2, {1, 1, 2, 3, 3}},
        {0, 0, {1, 2, 3, 1, 2, 3}},
        {0, 3, {1, 2, 3}},
        {3, 3, {1, 2, 3, 1, 2, 3}},
        {1, 3, {1, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        zv_obj_t s = list_of({1, 2, 3});
        zv_obj_subscr(s, zv_obj_new_slice(I(c.start), I(c.stop), ZV_CONST_NONE), s);
        EXPECT_EQ(ints_of(s), c.want) << "l[" << c.start << ":" << c.stop << "] = l";
    }
}

TEST_F(Containers, ListSliceStoreAndDelete) {
    // Bounds are resolved against five items. In -2:100 the start becomes 3 and the stop is cut to
    // 5, so 3 and 4 are replaced. In 4:1 the stop lies before the start, so nothing is removed and
    // 9 is inserted at index 4.
    const struct { zv_int_t start, stop; std::vector<zv_int_t> src, want; } cases[] = {
        {1, 3, {9}, {0, 9, 3, 4}},
        {1, 1, {7, 8}, {0, 7, 8, 1, 2, 3, 4}},
        {0, 5, {}, {}},
        {-2, 100, {5, 6, 7}, {0, 1, 2, 5, 6, 7}},
        {4, 1, {9}, {0, 1, 2, 3, 9, 4}},
    };
    for (const auto &c : cases) {
        zv_obj_t l = list_of({0, 1, 2, 3, 4});
        zv_obj_t src = zv_obj_new_list(0, nullptr);
        for (zv_int_t v : c.src) {
            zv_obj_list_append(src, I(v));
        }
        zv_obj_subscr(l, zv_obj_new_slice(I(c.start), I(c.stop), ZV_CONST_NONE), src);
        EXPECT_EQ(ints_of(l), c.want) << c.start << ":" << c.stop;
        zv_obj_list_t *o = list_ptr(l);
        // When the source is shorter than the slice, the tail moves down and the slots it leaves
        // must be nulled. The 0:5 case with an empty source leaves every slot null.
        for (size_t i = o->len; i < o->alloc; ++i) {
            EXPECT_EQ(o->items[i], ZV_WORD_NULL);
        }
    }
    zv_obj_t l = list_of({0, 1, 2, 3, 4});
    // ZV_WORD_NULL as the value means delete. The stop -1 resolves to 4, so items 1 to 3 go.
    zv_obj_subscr(l, zv_obj_new_slice(I(1), I(-1), ZV_CONST_NONE), ZV_WORD_NULL);
    EXPECT_EQ(ints_of(l), (std::vector<zv_int_t>{0, 4}));
    // A step other than one is refused for slice stores, with an exception that has no message.
    EXPECT_EQ(describe(zv_catch([&] {
                  zv_obj_subscr(l, zv_obj_new_slice(ZV_CONST_NONE, ZV_CONST_NONE, I(2)), list_of({1}));
              })),
              "NotImplementedError: ");
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_subscr(l, zv_obj_new_slice(I(0), I(1), ZV_CONST_NONE), I(5)); })),
              "TypeError: object 'int' isn't a tuple or list");
}

// ---- sorting ---------------------------------------------------------------------

zv_obj_t negate(zv_obj_t x) {
    return I(-ZV_OBJ_SMALL_INT_VALUE(x));
}
// Wraps the native function as a one-argument callable object, the form in which the sort receives
// its key.
ZV_DEFINE_CONST_FUN_OBJ_1(negate_obj, negate);

// The list that the key callbacks inspect or change; it must be the same list that is being
// sorted.
zv_obj_t g_sorted_list;
int g_key_calls;

// Returns its argument unchanged, so the order is still by value while the list is changed on
// every call.
zv_obj_t key_appends(zv_obj_t x) {
    ++g_key_calls;
    zv_obj_list_append(g_sorted_list, I(0));
    return x;
}
ZV_DEFINE_CONST_FUN_OBJ_1(key_appends_obj, key_appends);

zv_obj_t key_raises_late(zv_obj_t x) {
    // Raises on exactly the fifth call, part way through the sort, so the counter must be zero
    // when the sort starts.
    if (++g_key_calls == 5) {
        zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("maximum recursion depth exceeded"));
    }
    return x;
}
ZV_DEFINE_CONST_FUN_OBJ_1(key_raises_late_obj, key_raises_late);

zv_obj_t key_sees_length(zv_obj_t x) {
    EXPECT_EQ(list_ptr(g_sorted_list)->len, 0u);
    ++g_key_calls;
    return x;
}
ZV_DEFINE_CONST_FUN_OBJ_1(key_sees_length_obj, key_sees_length);

TEST_F(Containers, SortOrdersLikeStdSort) {
    std::vector<std::vector<zv_int_t>> inputs = {
        {}, {1}, {2, 1}, {3, 1, 2}, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {4, 4, 4, 4},
        {9, -3, 7, 0, 7, -3, 12, 5, 1, 8, 2, 2, 6}, {1, 0, 1, 0, 1, 0, 1},
    };
    std::vector<zv_int_t> big;
    // 7919 and 301 share no factor, so the 300 values are distinct and lie between -150 and 150 in
    // a scattered but repeatable order: i = 0 gives -150 and i = 1 gives 93 - 150 = -57.
    for (zv_int_t i = 0; i < 300; ++i) {
        big.push_back((i * 7919) % 301 - 150);
    }
    inputs.push_back(big);
    for (const auto &in : inputs) {
        for (int reverse = 0; reverse < 2; ++reverse) {
            for (int with_key = 0; with_key < 2; ++with_key) {
                zv_obj_t l = zv_obj_new_list(0, nullptr);
                for (zv_int_t v : in) {
                    zv_obj_list_append(l, I(v));
                }
                zv_map_t kw;
                zv_map_init(&kw, 2);
                // reverse is passed even when false, while key is left out when unused, so both an
                // explicit false and a missing key are covered.
                zv_map_lookup(&kw, ZV_OBJ_NEW_QSTR(ZV_QSTR_reverse), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                    zv_obj_new_bool(reverse);
                if (with_key) {
                    zv_map_lookup(&kw, ZV_OBJ_NEW_QSTR(ZV_QSTR_key), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value =
                        ZV_OBJ_FROM_PTR(&negate_obj);
                }
                zv_obj_list_sort(1, &l, &kw);
                // Reversing and negating each flip the order, so together they cancel. For 3, 1, 2
                // the keys are -3, -1, -2; in descending key order that is -1, -2, -3, which are
                // the values 1, 2, 3.
                std::vector<zv_int_t> want = in;
                // Ascending by key: a negating key sorts descending by value.
                if (reverse != with_key) {
                    std::sort(want.begin(), want.end(), std::greater<zv_int_t>());
                } else {
                    std::sort(want.begin(), want.end());
                }
                EXPECT_EQ(ints_of(l), want) << "reverse=" << reverse << " key=" << with_key << " n=" << in.size();
            }
        }
    }
}

TEST_F(Containers, SortDetachesItemsFromCallbacks) {
    zv_map_t kw;
    // The key sees an empty list while the sort runs.
    g_sorted_list = list_of({3, 1, 2});
    g_key_calls = 0;
    zv_obj_list_sort(1, &g_sorted_list, kw_map(&kw, ZV_QSTR_key, ZV_OBJ_FROM_PTR(&key_sees_length_obj)));
    EXPECT_EQ(ints_of(g_sorted_list), (std::vector<zv_int_t>{1, 2, 3}));
    // Keys computed once per item would take exactly three calls, so a higher count rules out
    // caching.
    EXPECT_GT(g_key_calls, 3);  // called afresh for both sides of every comparison

    // Changing the list from the key is reported and the sorted items are kept.
    g_sorted_list = list_of({5, 3, 1, 4, 2});
    // The zeros go into the emptied list that callbacks see. The sort detects them, puts its own
    // items back and drops the zeros, and only then is the error visible to the caller.
    zv_obj_t exc = zv_catch([&] {
        zv_obj_list_sort(1, &g_sorted_list, kw_map(&kw, ZV_QSTR_key, ZV_OBJ_FROM_PTR(&key_appends_obj)));
    });
    EXPECT_EQ(describe(exc), "ValueError: list modified during sort");
    EXPECT_EQ(ints_of(g_sorted_list), (std::vector<zv_int_t>{1, 2, 3, 4, 5}));

    // An exception from the key leaves every item in the list.
    g_sorted_list = list_of({5, 3, 1, 4, 2});
    // The previous sort left the counter above zero, and the key raises only when it hits five
    // exactly.
    g_key_calls = 0;
    exc = zv_catch([&] {
        zv_obj_list_sort(1, &g_sorted_list, kw_map(&kw, ZV_QSTR_key, ZV_OBJ_FROM_PTR(&key_raises_late_obj)));
    });
    EXPECT_EQ(describe(exc), "RuntimeError: maximum recursion depth exceeded");
    // The order after an interrupted sort is not fixed, so a sorted copy is compared. This still
    // catches a lost or duplicated item.
    std::vector<zv_int_t> items = ints_of(g_sorted_list);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<zv_int_t>{1, 2, 3, 4, 5}));

    // Keyword-only arguments.
    exc = zv_catch([&] {
        // Here the key is passed as a second positional argument, which must be refused.
        zv_obj_t args[2] = {g_sorted_list, ZV_OBJ_FROM_PTR(&negate_obj)};
        zv_obj_list_sort(2, args, nullptr);
    });
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_TypeError);
}

// ---- callbacks that change the container --------------------------------------------

// An object whose equality test runs native code that changes a container, as a
// user __eq__ could. It answers `answer` for every comparison.
enum MutationKind { REPLACE_LIST_ITEMS, GROW_DICT_ONCE };
// Settings for mutator_binary_op: what to change, which container, whether the one-time growth has
// happened, and the answer to give.
MutationKind g_mutation;
zv_obj_t g_target;
bool g_mutated;
zv_obj_t g_answer;

zv_obj_t mutator_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    (void)lhs;
    (void)rhs;
    // Only equality has a side effect; other operators get ZV_WORD_NULL in place of a result.
    if (op != ZV_BINARY_OP_EQUAL) {
        return ZV_WORD_NULL;
    }
    if (g_mutation == REPLACE_LIST_ITEMS) {
        // The list is replaced by ten 7s in a new array (the old one is freed).
        zv_obj_list_clear(g_target);
        // This branch has no guard, so the list is rebuilt on every comparison that involves the
        // mutator.
        for (int i = 0; i < 10; ++i) {
            zv_obj_list_append(g_target, I(7));
        }
    } else if (!g_mutated) {
        // The flag is set before the stores, so a comparison set off by them could not start the
        // growth again. Keys from 1000 up do not clash with the small keys already in the dict.
        g_mutated = true;
        for (int i = 1000; i < 1050; ++i) {
            zv_obj_dict_store(g_target, I(i), I(i));
        }
    }
    return g_answer;
}

// The tests compare this object with small ints, so the equality handler has to be reached with a
// different type on the other side.
ZV_DEFINE_CONST_OBJ_TYPE(mutator_type, ZV_QSTR_Mutator, ZV_TYPE_FLAG_EQ_ACROSS_TYPES, binary_op, mutator_binary_op);
// The object holds no state of its own, so this single constant can fill several slots at once.
const zv_obj_base_t mutator_obj = {&mutator_type};
#define MUTATOR ZV_OBJ_FROM_PTR(&mutator_obj)

// Looks the method up by name and calls it with one argument. zv_load_method fills two words, the
// callable and its self, and the argument goes behind them.
zv_obj_t list_call(const char *what, zv_obj_t l, zv_obj_t arg) {
    zv_obj_t dest[2];
    zv_load_method(l, qstr_from_str(what), dest);
    zv_obj_t args[3] = {dest[0], dest[1], arg};
    // The count is 1 because self is not included in it.
    return zv_call_method_n_kw(1, 0, args);
}

TEST_F(Containers, ListScansReadItemsAfterEachCallback) {
    g_mutation = REPLACE_LIST_ITEMS;
    g_answer = ZV_CONST_FALSE;
    // Makes a new list of the mutator followed by three 7s and sets it as the target. The first
    // slot is overwritten directly because list_of takes only integers, and each use needs a new
    // list since a scan destroys the old contents.
    auto fresh = [] {
        g_target = list_of({0, 7, 7, 7});
        list_ptr(g_target)->items[0] = MUTATOR;
        return g_target;
    };
    // After the first comparison the list is ten 7s: scans must see them.
    EXPECT_EQ(list_call("count", fresh(), I(7)), I(9));
    EXPECT_EQ(list_call("index", fresh(), I(7)), I(1));
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_CONTAINS, fresh(), I(7)), ZV_CONST_TRUE);
    zv_obj_t l = fresh();
    // The match is found at index 1 of the new list, so one of ten items is removed.
    list_call("remove", l, I(7));
    EXPECT_EQ(list_ptr(l)->len, 9u);
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_EQUAL, fresh(), list_of({5, 7, 7, 7})), ZV_CONST_FALSE);

    // The list shrinks below the scan position: the scan ends.
    g_answer = ZV_CONST_FALSE;
    // Items 0 to 10 do not match. The mutator at index 11 then cuts the list to ten items, so
    // index 12, where the wanted value was, no longer exists and the search must fail.
    l = list_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    g_target = l;
    list_ptr(l)->items[11] = MUTATOR;
    EXPECT_EQ(describe(zv_catch([&] { list_call("index", l, I(12)); })), "ValueError: object not in sequence");
}

TEST_F(Containers, DictEqualityReadsTableAfterEachCallback) {
    g_mutation = GROW_DICT_ONCE;
    g_mutated = false;
    // Every value comparison succeeds, so a false result can come only from the keys added during
    // the walk.
    g_answer = ZV_CONST_TRUE;
    zv_obj_t a = zv_obj_new_dict(0), b = zv_obj_new_dict(0);
    for (int i = 0; i < 8; ++i) {
        zv_obj_dict_store(a, I(i), MUTATOR);
        zv_obj_dict_store(b, I(i), I(i));
    }
    g_target = a;
    // Kept only to compare addresses later. It must not be dereferenced after the growth, as the
    // table has moved by then.
    zv_map_elem_t *old_table = zv_obj_dict_get_map(a)->table;
    // The first value comparison grows `a` (moving its table); the walk then sees
    // keys that `b` lacks.
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_EQUAL, a, b), ZV_CONST_FALSE);
    EXPECT_TRUE(g_mutated);
    // Confirms that the growth really moved the table; without a move the test would not exercise
    // a stale pointer.
    EXPECT_NE(zv_obj_dict_get_map(a)->table, old_table);
}

// ---- slices and ranges -----------------------------------------------------------

TEST_F(Containers, SliceIndices) {
    const zv_obj_t N = ZV_CONST_NONE;
    // Each row gives the slice, the sequence length and the expected start, stop and step. With a
    // forward step bounds are held within 0 to len; with a backward step within -1 to len - 1,
    // where -1 stands for just before the first item. So -7 with length 5 becomes -2, then 0 going
    // forward or -1 going backward.
    const struct { zv_obj_t start, stop, step; zv_int_t len, s, e, st; } cases[] = {
        {N, N, I(-1), 5, 4, -1, -1},
        {I(1), I(10), N, 5, 1, 5, 1},
        {I(-1), N, N, 5, 4, 5, 1},
        {N, I(-7), N, 5, 0, 0, 1},
        {I(-7), I(2), I(-1), 5, -1, 2, -1},
        {I(3), I(100), I(-2), 5, 3, 4, -2},
        {N, N, N, 0, 0, 0, 1},
        {N, N, I(-3), 0, -1, -1, -3},
        {I(10), I(-10), I(-1), 4, 3, -1, -1},
        {I(0), I(5), I(100), 5, 0, 5, 100},
    };
    for (const auto &c : cases) {
        zv_bound_slice_t b;
        zv_obj_slice_indices(zv_obj_new_slice(c.start, c.stop, c.step), c.len, &b);
        EXPECT_EQ(b.start, c.s);
        EXPECT_EQ(b.stop, c.e);
        EXPECT_EQ(b.step, c.st);
    }
    EXPECT_EQ(describe(zv_catch([] {
                  zv_bound_slice_t b;
                  zv_obj_slice_indices(zv_obj_new_slice(N, N, I(0)), 3, &b);
              })),
              "ValueError: slice step cannot be zero");

    // Fast indexes: stop never passes start in the direction of the step.
    zv_bound_slice_t b;
    // The result is true for a step of one and false for the other steps tried here. The slice 4:1
    // has its stop raised to 4, which makes it empty instead of negative in size.
    EXPECT_TRUE(zv_seq_get_fast_slice_indexes(5, zv_obj_new_slice(I(4), I(1), N), &b));
    EXPECT_EQ(b.start, 4);
    EXPECT_EQ(b.stop, 4);
    EXPECT_FALSE(zv_seq_get_fast_slice_indexes(5, zv_obj_new_slice(I(1), I(4), I(-1)), &b));
    EXPECT_EQ(zv_seq_slice_count(&b), 0u);
    // Ten items walked backward by three visit indexes 9, 6, 3 and 0, hence four.
    EXPECT_FALSE(zv_seq_get_fast_slice_indexes(10, zv_obj_new_slice(N, N, I(-3)), &b));
    EXPECT_EQ(zv_seq_slice_count(&b), 4u);
}

TEST_F(Containers, RangeLength) {
    // Lengths are 64-bit because a range over 32-bit ends can hold almost 2^32 values. From 10
    // down to 0 by -3 the values are 10, 7, 4, 1, so 4; from INT32_MIN by INT32_MAX they are
    // -2147483648, -1 and 2147483646, so 3.
    const struct { zv_int_t start, stop, step; int64_t len; } cases[] = {
        {0, 10, 1, 10}, {0, 10, -1, 0}, {10, 0, -3, 4}, {10, 0, 3, 0}, {5, 5, 1, 0}, {5, 5, -1, 0},
        {-3, 3, 2, 3}, {0, -10, -4, 3}, {INT32_MIN + 1, INT32_MAX - 1, 1, 4294967293LL},
        {INT32_MAX, INT32_MIN, -1, 4294967295LL}, {INT32_MIN, INT32_MAX, INT32_MAX, 3},
        {0, INT32_MAX, INT32_MAX, 1}, {INT32_MAX, INT32_MIN, INT32_MIN, 2}, {0, 1, INT32_MIN, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zv_range_length(c.start, c.stop, c.step), c.len) << c.start << " " << c.stop << " " << c.step;
    }
}

TEST_F(Containers, RangeIterationStopsAtMachineWordEnds) {
    // The step is 2^29. After 3 * 2^29 the next value would be 2^31, which does not fit in a
    // signed 32-bit word, so iteration must end without wrapping to a negative number.
    zv_obj_t args[3] = {I(0), zv_obj_new_int_from_uint(INT32_MAX), I(1 << 29)};
    zv_obj_t r = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_range), 3, 0, args);
    // Storage for the iterator, supplied by the caller, so it has to outlive the loop.
    zv_obj_iter_buf_t buf;
    zv_obj_t it = zv_getiter(r, &buf);
    std::vector<int64_t> got;
    zv_obj_t v;
    while ((v = zv_iternext(it)) != ZV_WORD_STOP) {
        // Uses the general integer accessor instead of the small-int macro, so it does not matter
        // how the larger values are represented.
        got.push_back(zv_obj_get_int(v));
    }
    EXPECT_EQ(got, (std::vector<int64_t>{0, 1 << 29, 1 << 30, 3LL << 29}));
    EXPECT_EQ(text_of(r, PRINT_REPR), "range(0, 2147483647, 536870912)");
    EXPECT_EQ(zv_obj_len(r), I(4));
}

// ---- dicts, sets, tuples -----------------------------------------------------------

TEST_F(Containers, DictAndOrderedDictEquality) {
    zv_obj_t d = zv_obj_new_dict(0);
    zv_obj_dict_store(d, I(1), I(2));
    zv_obj_t od = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_ordereddict), 0, 0, nullptr);
    zv_obj_dict_store(od, I(1), I(2));
    // One-sided: an OrderedDict equals a dict with the same items, not the reverse.
    EXPECT_TRUE(zv_obj_equal(od, d));
    EXPECT_FALSE(zv_obj_equal(d, od));
    EXPECT_EQ(text_of(od, PRINT_REPR), "OrderedDict({1: 2})");
    zv_obj_t od2 = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_ordereddict), 0, 0, nullptr);
    zv_obj_dict_store(od2, I(3), I(4));
    zv_obj_dict_store(od2, I(1), I(2));
    zv_obj_dict_store(od, I(3), I(4));
    EXPECT_FALSE(zv_obj_equal(od, od2));  // same items, different order
    // Deleting key 3 and storing it again moves it behind key 1, which gives both dicts the order
    // 1, 3.
    zv_obj_dict_delete(od2, I(3));
    zv_obj_dict_store(od2, I(3), I(4));
    EXPECT_TRUE(zv_obj_equal(od, od2));
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_dict_delete(d, I(9)); })), "KeyError: 9");
}

TEST_F(Containers, DictIteratesInSlotOrderAndPopsFirstSlot) {
    zv_obj_t d = zv_obj_new_dict(0);
    // Stored as 5, 1, 3 but read back as 1, 5, 3: the order comes from positions in the hash
    // table. The expected values therefore depend on the hash and on how the table grows.
    for (zv_int_t k : {5, 1, 3}) {
        zv_obj_dict_store(d, I(k), ZV_CONST_NONE);
    }
    zv_obj_t keys = zv_obj_new_list(0, nullptr);
    zv_obj_list_extend(keys, d);
    EXPECT_EQ(ints_of(keys), (std::vector<zv_int_t>{1, 5, 3}));
    EXPECT_EQ(text_of(d, PRINT_REPR), "{1: None, 5: None, 3: None}");
    zv_obj_t dest[2];
    // popitem removes the entry in the first occupied slot, here key 1, although it was neither
    // the first nor the last one stored.
    zv_load_method(d, ZV_QSTR_popitem, dest);
    EXPECT_EQ(text_of(zv_call_method_n_kw(0, 0, dest), PRINT_REPR), "(1, None)");
}

TEST_F(Containers, FixedDictRefusesChanges) {
    static const zv_rom_map_elem_t table[] = {{ZV_ROM_QSTR(ZV_QSTR_key), ZV_ROM_INT(1)}};
    static ZV_DEFINE_CONST_DICT(fixed, table);
    zv_obj_t d = ZV_OBJ_FROM_PTR(&fixed);
    EXPECT_EQ(zv_obj_dict_get(d, ZV_OBJ_NEW_QSTR(ZV_QSTR_key)), I(1));
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_dict_store(d, I(2), I(2)); })), "TypeError: ");
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_dict_delete(d, ZV_OBJ_NEW_QSTR(ZV_QSTR_key)); })), "TypeError: ");
    // A copy of a fixed dict can be changed; it starts with the fixed entry and grows on its own.
    zv_obj_t copy = zv_obj_dict_copy(d);
    zv_obj_dict_store(copy, I(2), I(3));
    EXPECT_EQ(zv_obj_dict_len(copy), 2u);
    EXPECT_EQ(zv_obj_dict_get(copy, ZV_OBJ_NEW_QSTR(ZV_QSTR_key)), I(1));
}

TEST_F(Containers, SetsMatchByEqualityOnly) {
    // NaN is not equal to itself, so storing the same object twice keeps two entries, while the
    // second 1 is merged: 2 + 1 = 3. For the same reason the lookup fails even for the identical
    // object.
    zv_obj_t nan = zv_obj_new_float(0.0f / 0.0f);
    zv_obj_t s = zv_obj_new_set(0, nullptr);
    zv_obj_set_store(s, nan);
    zv_obj_set_store(s, nan);
    zv_obj_set_store(s, I(1));
    zv_obj_set_store(s, I(1));
    EXPECT_EQ(zv_obj_len(s), I(3));
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_CONTAINS, s, nan), ZV_CONST_FALSE);
    EXPECT_EQ(text_of(zv_obj_new_set(0, nullptr), PRINT_REPR), "set()");
    zv_obj_t items[2] = {I(1), I(2)};
    zv_obj_t f = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_frozenset), 1, 0, &s);
    EXPECT_EQ(zv_obj_get_type(f), &zv_type_frozenset);
    zv_obj_t a = zv_obj_new_set(2, items);
    zv_obj_t fa = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_frozenset), 1, 0, &a);
    EXPECT_TRUE(zv_obj_equal(a, fa));
    EXPECT_TRUE(zv_obj_equal(fa, a));
    EXPECT_EQ(describe(zv_catch([&] { zv_unary_op(ZV_UNARY_OP_HASH, a); })), "TypeError: unsupported type for __hash__: 'set'");
    // The same members in the opposite order must hash alike, because equal frozensets need equal
    // hashes.
    zv_obj_t swapped[2] = {I(2), I(1)};
    zv_obj_t b = zv_obj_new_set(2, swapped);
    zv_obj_t fb = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_frozenset), 1, 0, &b);
    EXPECT_EQ(zv_unary_op(ZV_UNARY_OP_HASH, fa), zv_unary_op(ZV_UNARY_OP_HASH, fb));
}

TEST_F(Containers, TupleEmptyConstantHashAndSlices) {
    // The temporary vector is destroyed at the end of this statement and t is read later, so the
    // tuple must hold its own copy of the items.
    zv_obj_t t = zv_obj_new_tuple(3, std::vector<zv_obj_t>{I(1), I(2), I(3)}.data());
    EXPECT_EQ(zv_obj_new_tuple(0, nullptr), ZV_CONST_EMPTY_TUPLE);
    // ZV_WORD_SENTINEL as the value asks for a load, where ZV_WORD_NULL would ask for a delete.
    // Empty results are compared by identity with the shared empty tuple.
    EXPECT_EQ(zv_obj_subscr(t, zv_obj_new_slice(I(2), I(1), ZV_CONST_NONE), ZV_WORD_SENTINEL), ZV_CONST_EMPTY_TUPLE);
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_MULTIPLY, t, I(0)), ZV_CONST_EMPTY_TUPLE);
    EXPECT_EQ(text_of(zv_obj_new_tuple(1, &t), PRINT_REPR), "((1, 2, 3),)");
    zv_obj_t r = zv_obj_new_tuple(3, std::vector<zv_obj_t>{I(3), I(2), I(1)}.data());
    EXPECT_EQ(zv_unary_op(ZV_UNARY_OP_HASH, t), zv_unary_op(ZV_UNARY_OP_HASH, r));  // seed + sum
    EXPECT_EQ(describe(zv_catch([&] {
                  zv_obj_subscr(t, zv_obj_new_slice(ZV_CONST_NONE, ZV_CONST_NONE, I(-1)), ZV_WORD_SENTINEL);
              })),
              "NotImplementedError: only slices with step=1 (aka None) are supported");
    EXPECT_EQ(describe(zv_catch([&] { zv_obj_subscr(t, I(3), ZV_WORD_SENTINEL); })), "IndexError: index out of range");
}

TEST_F(Containers, JsonKindUsesTheContextSeparators) {
    zv_obj_t inner = zv_obj_new_tuple(2, std::vector<zv_obj_t>{I(3), ZV_CONST_NONE}.data());
    zv_obj_t l = zv_obj_new_list(2, std::vector<zv_obj_t>{I(2), inner}.data());
    zv_obj_t d = zv_obj_new_dict(0);
    zv_obj_dict_store(d, I(1), l);
    std::string out;
    // The printer is handed only the base member, and the separators sit beside it in the same
    // struct. text_of builds a plain zv_print_t without them, so JSON output needs this context.
    zv_print_ext_t ctx = {{&out, append_to_string}, ",", ":"};
    zv_obj_print_helper(&ctx.base, d, PRINT_JSON);
    // In JSON the integer key becomes a string, the tuple an array and None null.
    EXPECT_EQ(out, "{\"1\":[2,[3,null]]}");
    EXPECT_EQ(text_of(d, PRINT_REPR), "{1: [2, (3, None)]}");
}

// ---- sequence helpers and deque ------------------------------------------------------

TEST_F(Containers, SequenceComparison) {
    // A proper prefix sorts before the longer text. The 0xff row shows that bytes compare as
    // unsigned: 255 is above 97 for "a", whereas a signed char would hold -1 and sort below it.
    const struct { const char *a, *b; bool lt, le, gt, ge, eq; } cases[] = {
        {"", "", false, true, false, true, true},
        {"a", "", false, false, true, true, false},
        {"ab", "abc", true, true, false, false, false},
        {"abd", "abc", false, false, true, true, false},
        {"\xff", "a", false, false, true, true, false},
    };
    for (const auto &c : cases) {
        const uint8_t *a = reinterpret_cast<const uint8_t *>(c.a), *b = reinterpret_cast<const uint8_t *>(c.b);
        size_t la = strlen(c.a), lb = strlen(c.b);
        EXPECT_EQ(zv_seq_cmp_bytes(ZV_BINARY_OP_LESS, a, la, b, lb), c.lt) << c.a << " < " << c.b;
        EXPECT_EQ(zv_seq_cmp_bytes(ZV_BINARY_OP_LESS_EQUAL, a, la, b, lb), c.le) << c.a << " <= " << c.b;
        EXPECT_EQ(zv_seq_cmp_bytes(ZV_BINARY_OP_MORE, a, la, b, lb), c.gt) << c.a << " > " << c.b;
        EXPECT_EQ(zv_seq_cmp_bytes(ZV_BINARY_OP_MORE_EQUAL, a, la, b, lb), c.ge) << c.a << " >= " << c.b;
        EXPECT_EQ(zv_seq_cmp_bytes(ZV_BINARY_OP_EQUAL, a, la, b, lb), c.eq) << c.a << " == " << c.b;
        // The same over object arrays of the byte values.
        std::vector<zv_obj_t> oa, ob;
        for (size_t i = 0; i < la; ++i) {
            oa.push_back(I(a[i]));
        }
        for (size_t i = 0; i < lb; ++i) {
            ob.push_back(I(b[i]));
        }
        EXPECT_EQ(zv_seq_cmp_objs(ZV_BINARY_OP_LESS, oa.data(), la, ob.data(), lb), c.lt);
        EXPECT_EQ(zv_seq_cmp_objs(ZV_BINARY_OP_MORE_EQUAL, oa.data(), la, ob.data(), lb), c.ge);
        EXPECT_EQ(zv_seq_cmp_objs(ZV_BINARY_OP_EQUAL, oa.data(), la, ob.data(), lb), c.eq);
    }
    // 2^16 * 2^15 is 2^31, one more than a signed 32-bit word can hold.
    EXPECT_EQ(describe(zv_catch([] { zv_seq_multiply_len(1 << 16, 1 << 15); })), "OverflowError: small int overflow");
    EXPECT_EQ(zv_seq_multiply_len(3, 4), 12u);
}

TEST_F(Containers, DequeRing) {
    // Arguments are the initial items, the maximum length and the flags. The first deque is made
    // with two of them, so the third is not read until the second deque.
    zv_obj_t args[3] = {ZV_CONST_EMPTY_TUPLE, I(2), I(0)};
    zv_obj_t d = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_deque), 2, 0, args);
    zv_obj_t dest[3];
    for (zv_int_t v : {1, 2, 3}) {
        zv_load_method(d, ZV_QSTR_append, dest);
        dest[2] = I(v);
        zv_call_method_n_kw(1, 0, dest);
    }
    zv_obj_t l = zv_obj_new_list(0, nullptr);
    zv_obj_list_extend(l, d);
    // With two places, appending 3 pushed out the oldest value, 1.
    EXPECT_EQ(ints_of(l), (std::vector<zv_int_t>{2, 3}));
    // Flag 1 makes a full deque raise on append instead of dropping its oldest item.
    args[2] = I(1);
    zv_obj_t strict = zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_deque), 3, 0, args);
    zv_obj_t exc = zv_catch([&] {
        for (zv_int_t v : {1, 2, 3}) {
            zv_load_method(strict, ZV_QSTR_append, dest);
            dest[2] = I(v);
            zv_call_method_n_kw(1, 0, dest);
        }
    });
    EXPECT_EQ(describe(exc), "IndexError: full");
    // The refused append must leave the contents alone: still 1 and 2, with 2 last.
    EXPECT_EQ(zv_obj_len(strict), I(2));
    EXPECT_EQ(zv_obj_subscr(strict, I(-1), ZV_WORD_SENTINEL), I(2));
    args[1] = I(-1);
    EXPECT_EQ(zv_obj_get_type(zv_catch([&] { zv_call_function_n_kw(ZV_OBJ_FROM_PTR(&zv_type_deque), 2, 0, args); })),
              &zv_type_ValueError);
}

TEST_F(Containers, AttributeTupleReadsFieldsByName) {
    // The names are in static storage, so they stay valid for as long as the tuple might refer to
    // them.
    static const qstr fields[] = {ZV_QSTR_name, ZV_QSTR_version};
    zv_obj_t items[2] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_key), I(3)};
    zv_obj_t a = zv_obj_new_attrtuple(fields, 2, items);
    EXPECT_EQ(text_of(a, PRINT_REPR), "(name='key', version=3)");
    EXPECT_EQ(zv_load_attr(a, ZV_QSTR_version), I(3));
    EXPECT_EQ(zv_obj_len(a), I(2));
    EXPECT_EQ(zv_obj_subscr(a, I(-2), ZV_WORD_SENTINEL), items[0]);
    zv_obj_t *got;
    zv_obj_get_array_fixed_n(a, 2, &got);  // tuple-like: unpacks directly
    EXPECT_EQ(got[1], I(3));
    zv_obj_t plain = zv_obj_new_tuple(2, items);
    // Field names play no part in equality: the record equals a plain tuple with the same items.
    EXPECT_TRUE(zv_obj_equal(a, plain));
    EXPECT_EQ(describe(zv_catch([&] { zv_store_attr(a, ZV_QSTR_name, I(0)); })), "AttributeError: can't set attribute");
}

TEST_F(Containers, NamedTupleTypeBuildsRecords) {
    // Declared outside the lambda and captured by reference, so the created type is still
    // available after zv_catch returns.
    zv_obj_t type = ZV_WORD_NULL;
    EXPECT_EQ(describe(zv_catch([&] {
                  // Field names are split on runs of mixed whitespace, with blanks at either end
                  // ignored, so these six bytes yield just x and y.
                  type = zv_call_function_2(ZV_OBJ_FROM_PTR(&zv_namedtuple_obj), ZV_OBJ_NEW_QSTR(ZV_QSTR_Point),
                                            zv_obj_new_str(" x\ty \n", 6));
              })),
              "no exception");
    // One positional value followed by a name and value pair. A keyword argument takes two array
    // slots but counts as one in the call.
    zv_obj_t args[3] = {I(1), ZV_OBJ_NEW_QSTR(ZV_QSTR_y), I(2)};
    zv_obj_t p = zv_call_function_n_kw(type, 1, 1, args);
    EXPECT_EQ(text_of(p, PRINT_REPR), "Point(x=1, y=2)");
    EXPECT_EQ(zv_load_attr(p, ZV_QSTR_y), I(2));
    EXPECT_EQ(text_of(zv_load_attr(type, ZV_QSTR__fields), PRINT_REPR), "('x', 'y')");
    EXPECT_EQ(zv_unary_op(ZV_UNARY_OP_HASH, p), zv_unary_op(ZV_UNARY_OP_HASH, zv_obj_new_tuple(2, std::vector<zv_obj_t>{I(1), I(2)}.data())));
    // n_kw counts pairs, so the rows with 1 and 1 use three slots. In the last row x is already
    // filled by the positional 1, so naming it again is an error.
    const struct { size_t n_args, n_kw; zv_obj_t a[4]; const char *error; } bad[] = {
        {3, 0, {I(1), I(2), I(3)}, "TypeError: function takes 2 positional arguments but 3 were given"},
        {1, 0, {I(1)}, "TypeError: function takes 2 positional arguments but 1 were given"},
        {1, 1, {I(1), ZV_OBJ_NEW_QSTR(ZV_QSTR_z), I(2)}, "TypeError: unexpected keyword argument 'z'"},
        {1, 1, {I(1), ZV_OBJ_NEW_QSTR(ZV_QSTR_x), I(2)}, "TypeError: function got multiple values for argument 'x'"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(describe(zv_catch([&] { zv_call_function_n_kw(type, b.n_args, b.n_kw, b.a); })), b.error);
    }
}

}  // namespace
