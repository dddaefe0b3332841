// Hash maps and sets: growth schedule, deleted slots, key comparison modes,
// ordered and fixed tables, and a randomised comparison with std::map.
#include <map>
#include <random>

#include "py/map.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/state.h"
#include "tests/unit/zv_fixture.h"

namespace {

class MapTest : public ZvFixture {};

// Small ints and qstrs are built straight into object words, so the EXPECT_EQ checks on them below
// compare words, not objects behind pointers.
zv_obj_t I(zv_int_t v) {
    return ZV_OBJ_NEW_SMALL_INT(v);
}

zv_obj_t Q(qstr q) {
    return ZV_OBJ_NEW_QSTR(q);
}

// The lookup yields the slot of the key whether it was there already or has just been added, so
// this both inserts and overwrites. The slot is used without a null check, so the map must be one
// that can take new keys.
void put(zv_map_t *m, zv_obj_t k, zv_obj_t v) {
    zv_map_lookup(m, k, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = v;
}

// Turns a missing slot into ZV_WORD_NULL so that one EXPECT_EQ covers both hit and miss. A stored
// ZV_WORD_NULL would look the same as an absent key, so no test stores one as a value.
zv_obj_t get(zv_map_t *m, zv_obj_t k) {
    zv_map_elem_t *e = zv_map_lookup(m, k, ZV_MAP_LOOKUP);
    return e == nullptr ? ZV_WORD_NULL : e->value;
}

TEST(MapAllocSize, ListThenHalfAgainMadeOdd) {
    struct {
        size_t request, size;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {13, 17}, {54907, 54907}, {54908, 82363}, {100000, 150001}};
    // 54907 and 54908 straddle the end of the size list. Beyond it the size is the request plus
    // half, with the low bit set: 54908 + 27454 = 82362, which becomes 82363.
    for (auto &c : cases) {
        EXPECT_EQ(zv_map_alloc_size(c.request), c.size) << c.request;
    }
}

TEST_F(MapTest, HashedMapGrowsOnlyWhenEverySlotIsLive) {
    zv_map_t m;
    zv_map_init(&m, 0);
    const size_t schedule[] = {2, 4, 6, 8, 10, 12, 17, 23, 29, 37};
    size_t expected_alloc = 0;
    size_t next = 0;
    for (zv_int_t i = 0; i < 37; ++i) {
        // The insert that finds every slot taken is the one that grows the table. With i = 2 both
        // slots of the first table are live, so the third put moves the allocation from 2 to 4.
        if ((size_t)i == expected_alloc) {
            expected_alloc = schedule[next++];
        }
        put(&m, I(i * 7), I(i));
        ASSERT_EQ(m.alloc, expected_alloc) << "after " << i + 1 << " entries";
        ASSERT_EQ(m.used, (size_t)i + 1);
    }
    for (zv_int_t i = 0; i < 37; ++i) {
        EXPECT_EQ(get(&m, I(i * 7)), I(i));
    }
    // 37 entries fill all 37 slots, so there is no empty slot to end the probe. A search for an
    // absent key has to stop by itself after going once round the table.
    EXPECT_EQ(get(&m, I(1)), ZV_WORD_NULL);
    EXPECT_FALSE(m.all_keys_are_qstrs);
}

TEST_F(MapTest, RemovalLeavesTombstoneThatAddsReuse) {
    zv_map_t m;
    zv_map_init(&m, 10);
    // Small ints hash to themselves: 1, 11 and 21 all start at slot 1.
    put(&m, I(1), I(100));
    put(&m, I(11), I(110));
    put(&m, I(21), I(120));
    EXPECT_EQ(m.table[1].key, I(1));
    EXPECT_EQ(m.table[2].key, I(11));
    EXPECT_EQ(m.table[3].key, I(21));

    // Key 11 sits in the middle of the chain 1, 11, 21. Emptying its slot outright would end a
    // later search for 21 at slot 2, before it reached slot 3.
    zv_map_elem_t *removed = zv_map_lookup(&m, I(11), ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->value, I(110));  // still readable after removal
    EXPECT_EQ(m.table[2].key, ZV_WORD_SENTINEL);  // successor live: tombstone
    EXPECT_EQ(m.used, 2u);
    EXPECT_EQ(get(&m, I(21)), I(120));  // the probe chain is intact

    // Removing the end of a chain empties the slot.
    zv_map_lookup(&m, I(21), ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    // Slot 4 was never filled, so no chain runs on through slot 3 and a null there hides nothing.
    EXPECT_EQ(m.table[3].key, ZV_WORD_NULL);

    // A new key with the same start slot takes the tombstone.
    put(&m, I(31), I(130));
    // Key 31 starts at slot 1, passes the tombstone at 2 and meets the empty slot 3, which proves
    // it absent. It then goes into the earlier tombstone, not into slot 3.
    EXPECT_EQ(m.table[2].key, I(31));
    EXPECT_EQ(m.alloc, 10u);
    // Key 11 was removed above, and a second removal must report a miss by returning null.
    EXPECT_EQ(zv_map_lookup(&m, I(11), ZV_MAP_LOOKUP_REMOVE_IF_FOUND), nullptr);
}

TEST_F(MapTest, FullTableWithTombstoneDoesNotGrow) {
    zv_map_t m;
    zv_map_init(&m, 4);
    for (zv_int_t i = 0; i < 4; ++i) {
        put(&m, I(i), I(i));
    }
    // Key 2 is in slot 2 with key 3 live behind it, so the slot becomes a tombstone. Key 6 also
    // starts there, as 6 mod 4 = 2.
    zv_map_lookup(&m, I(2), ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    put(&m, I(6), I(6));  // every other slot is live: the tombstone is used
    EXPECT_EQ(m.alloc, 4u);
    EXPECT_EQ(get(&m, I(6)), I(6));
    // All four slots are live again, so this put must grow the table. In six slots, keys 6 and 7
    // start at 0 and 1, where they collide with keys 0 and 1, so the loop below also checks that
    // the entries were placed afresh.
    put(&m, I(7), I(7));
    EXPECT_EQ(m.alloc, 6u);
    for (zv_int_t k : {0, 1, 3, 6, 7}) {
        EXPECT_EQ(get(&m, I(k)), I(k)) << k;
    }
}

TEST_F(MapTest, QstrMapsCompareByIdentityButFindStrObjects) {
    zv_map_t m;
    zv_map_init(&m, 0);
    put(&m, Q(ZV_QSTR_append), I(1));
    put(&m, Q(ZV_QSTR_extend), I(2));
    EXPECT_TRUE(m.all_keys_are_qstrs);
    // A non-interned str of equal text finds the interned key.
    zv_obj_t s = zv_obj_new_str_copy(&zv_type_str, (const byte *)"extend", 6);
    // If the text came back interned, the lookup would match by identity and the test would show
    // nothing about text comparison.
    ASSERT_FALSE(zv_obj_is_qstr(s));
    EXPECT_EQ(get(&m, s), I(2));
    // Any other kind of key cannot be present: answered without hashing,
    // even for an unhashable key.
    zv_obj_t unhashable = zv_obj_new_list(0, nullptr);
    EXPECT_EQ(get(&m, unhashable), ZV_WORD_NULL);
    EXPECT_EQ(get(&m, I(5)), ZV_WORD_NULL);
    // Once a non-qstr key is stored, lookups fall back to equality.
    put(&m, I(5), I(3));
    // Adding a single int key clears the flag for the whole map. The non-interned str must still
    // find its entry afterwards, now through ordinary equality.
    EXPECT_FALSE(m.all_keys_are_qstrs);
    EXPECT_EQ(get(&m, I(5)), I(3));
    EXPECT_EQ(get(&m, s), I(2));
}

TEST_F(MapTest, RehashKeepsEveryEntryAndRecomputesQstrFlag) {
    zv_map_t m;
    zv_map_init(&m, 0);
    const qstr names[] = {ZV_QSTR_append, ZV_QSTR_extend, ZV_QSTR_insert, ZV_QSTR_remove, ZV_QSTR_pop,
                          ZV_QSTR_clear, ZV_QSTR_copy, ZV_QSTR_count, ZV_QSTR_index, ZV_QSTR_reverse};
    for (size_t i = 0; i < ZV_ARRAY_SIZE(names); ++i) {
        put(&m, Q(names[i]), I((zv_int_t)i));
    }
    EXPECT_TRUE(m.all_keys_are_qstrs);
    // Ten puts follow the sizes 2, 4, 6, 8, 10, so the table is exactly full here. The rehash must
    // enlarge it although no key is being added.
    size_t alloc = m.alloc;
    zv_map_rehash(&m);
    EXPECT_GT(m.alloc, alloc);
    EXPECT_TRUE(m.all_keys_are_qstrs);
    EXPECT_EQ(m.used, ZV_ARRAY_SIZE(names));
    for (size_t i = 0; i < ZV_ARRAY_SIZE(names); ++i) {
        EXPECT_EQ(get(&m, Q(names[i])), I((zv_int_t)i));
    }
}

TEST_F(MapTest, OrderedMapKeepsInsertionOrderAcrossRemoval) {
    zv_map_t m;
    zv_map_init(&m, 0);
    // The flag is set while the map is still empty, because an ordered map fills its table from
    // index 0 upwards and hashed entries would not be laid out that way.
    m.is_ordered = 1;
    // Keys go in from 10 down to 1, so insertion order cannot be confused with numeric order.
    for (zv_int_t i = 10; i > 0; --i) {
        put(&m, I(i), I(i * 10));
    }
    EXPECT_EQ(m.alloc, 12u);  // grows by four
    // Key 7 is at index 3. The six entries behind it move down one place and the removed pair ends
    // up at index 9, so the returned pointer is not the place where the key was stored.
    zv_map_elem_t *e = zv_map_lookup(&m, I(7), ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, ZV_WORD_NULL);
    EXPECT_EQ(e->value, I(70));
    EXPECT_EQ(e, &m.table[m.used]);  // parked just past the end
    const zv_int_t expected[] = {10, 9, 8, 6, 5, 4, 3, 2, 1};
    ASSERT_EQ(m.used, ZV_ARRAY_SIZE(expected));
    for (size_t i = 0; i < m.used; ++i) {
        EXPECT_EQ(m.table[i].key, I(expected[i])) << i;
    }
    EXPECT_EQ(get(&m, I(7)), ZV_WORD_NULL);
    EXPECT_EQ(get(&m, I(6)), I(60));
}

const zv_rom_map_elem_t qstr_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_start), ZV_ROM_INT(1)},
    {ZV_ROM_QSTR(ZV_QSTR_stop), ZV_ROM_INT(2)},
    {ZV_ROM_QSTR(ZV_QSTR_step), ZV_ROM_PTR(&zv_type_int)},
};
ZV_DEFINE_CONST_DICT(qstr_dict, qstr_table);

// Int keys need the any-keys form of the macro: in a table flagged as all qstrs, a lookup with an
// int key is answered as absent without a search.
const zv_rom_map_elem_t int_key_table[] = {
    {ZV_ROM_INT(2), ZV_ROM_QSTR(ZV_QSTR_start)},
    {ZV_ROM_INT(13), ZV_ROM_QSTR(ZV_QSTR_stop)},
};
ZV_DEFINE_CONST_DICT_ANY_KEYS(int_key_dict, int_key_table);

TEST_F(MapTest, FixedTablesInConstantData) {
    // The cast drops const because lookups take a mutable map. The tables are constant data, so
    // plain ZV_MAP_LOOKUP is the one kind used on them.
    zv_map_t *m = (zv_map_t *)&qstr_dict.map;
    EXPECT_TRUE(m->is_fixed && m->is_ordered && m->all_keys_are_qstrs);
    EXPECT_EQ(m->used, 3u);
    EXPECT_EQ(get(m, Q(ZV_QSTR_stop)), I(2));
    EXPECT_EQ(get(m, Q(ZV_QSTR_step)), ZV_OBJ_FROM_PTR(&zv_type_int));
    EXPECT_EQ(get(m, Q(ZV_QSTR_start)), I(1));
    EXPECT_EQ(get(m, Q(ZV_QSTR_append)), ZV_WORD_NULL);
    // 1 occurs in this table as a value, not as a key.
    EXPECT_EQ(get(m, I(1)), ZV_WORD_NULL);
    // Small-int keys are found in a table declared with them.
    zv_map_t *k = (zv_map_t *)&int_key_dict.map;
    EXPECT_FALSE(k->all_keys_are_qstrs);
    EXPECT_EQ(get(k, I(13)), Q(ZV_QSTR_stop));
    EXPECT_EQ(get(k, I(2)), Q(ZV_QSTR_start));
    EXPECT_EQ(get(k, I(3)), ZV_WORD_NULL);
}

TEST_F(MapTest, KeywordPairsBecomeAFixedMap) {
    const zv_obj_t args[] = {Q(ZV_QSTR_sep), I(1), Q(ZV_QSTR_end), I(2)};
    zv_map_elem_t scratch[2];
    zv_map_t m;
    // The count is of pairs, not of words in args: two pairs take four words and need two scratch
    // elements. The pairs keep their argument order, which the check of table[0] relies on.
    zv_map_init_kw_pairs(&m, 2, args, scratch);
    EXPECT_EQ(get(&m, Q(ZV_QSTR_end)), I(2));
    EXPECT_EQ(get(&m, Q(ZV_QSTR_sep)), I(1));
    EXPECT_EQ(m.table[0].key, Q(ZV_QSTR_sep));
}

TEST_F(MapTest, LookupCacheNeverAnswersForAnotherKey) {
    // Two maps share the cache; a hint left by one must be confirmed.
    zv_map_t a, b;
    zv_map_init(&a, 0);
    zv_map_init(&b, 0);
    put(&a, I(3), I(30));
    put(&b, I(4), I(40));
    EXPECT_EQ(get(&a, I(3)), I(30));
    // The hit in the other map just before may have left a hint for key 3, yet this map must still
    // report it missing. The last lookup tries the same the other way round.
    EXPECT_EQ(get(&b, I(3)), ZV_WORD_NULL);
    EXPECT_EQ(get(&b, I(4)), I(40));
    EXPECT_EQ(get(&a, I(4)), ZV_WORD_NULL);
}

TEST_F(MapTest, RandomOperationsMatchReference) {
    std::mt19937 rng(12345);
    zv_map_t m;
    zv_map_init(&m, 0);
    std::map<zv_int_t, zv_int_t> ref;
    for (int step = 0; step < 20000; ++step) {
        // 300 possible keys, from -150 to 149, keep the map small enough that adds, removals and
        // lookups often meet a key that is present. The fixed seed makes a failing step
        // repeatable.
        zv_int_t key = (zv_int_t)(rng() % 300) - 150;
        switch (rng() % 3) {
            case 0: {
                zv_int_t v = (zv_int_t)(rng() % 1000);
                put(&m, I(key), I(v));
                ref[key] = v;
                break;
            }
            case 1: {
                zv_map_elem_t *e = zv_map_lookup(&m, I(key), ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
                auto it = ref.find(key);
                ASSERT_EQ(e != nullptr, it != ref.end()) << "step " << step;
                if (e != nullptr) {
                    // The removed value is compared before the reference entry is erased, since
                    // erasing it invalidates the iterator.
                    ASSERT_EQ(e->value, I(it->second));
                    ref.erase(it);
                }
                break;
            }
            default: {
                auto it = ref.find(key);
                ASSERT_EQ(get(&m, I(key)), it == ref.end() ? ZV_WORD_NULL : I(it->second)) << "step " << step;
                break;
            }
        }
        ASSERT_EQ(m.used, ref.size());
    }
    // Counts the filled slots directly, so that used is checked against the table itself and
    // tombstones are seen not to count as entries.
    size_t live = 0;
    for (size_t i = 0; i < m.alloc; ++i) {
        live += zv_map_slot_is_filled(&m, i);
    }
    EXPECT_EQ(live, ref.size());
}

class SetTest : public ZvFixture {};

TEST_F(SetTest, AddRemoveToggleAndRemoveFirst) {
    zv_set_t s;
    zv_set_init(&s, 0);
    for (zv_int_t i = 0; i < 30; ++i) {
        // Set lookups return the element word itself rather than a slot, and ZV_WORD_NULL for a
        // miss.
        EXPECT_EQ(zv_set_lookup(&s, I(i), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(i));
    }
    EXPECT_EQ(s.used, 30u);
    EXPECT_EQ(zv_set_lookup(&s, I(5), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND), I(5));
    EXPECT_EQ(s.used, 30u);
    EXPECT_EQ(zv_set_lookup(&s, I(5), ZV_MAP_LOOKUP_REMOVE_IF_FOUND), I(5));
    EXPECT_EQ(zv_set_lookup(&s, I(5), ZV_MAP_LOOKUP), ZV_WORD_NULL);
    // The combined kind adds what is missing and removes what is present.
    EXPECT_EQ(zv_set_lookup(&s, I(5), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(5));
    EXPECT_EQ(zv_set_lookup(&s, I(5), ZV_MAP_LOOKUP), I(5));
    EXPECT_EQ(zv_set_lookup(&s, I(6), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND), I(6));
    EXPECT_EQ(zv_set_lookup(&s, I(6), ZV_MAP_LOOKUP), ZV_WORD_NULL);
    // 30 added, 5 removed, 5 toggled in, 6 toggled out: 30 - 1 + 1 - 1 = 29.
    EXPECT_EQ(s.used, 29u);
    // remove_first drains the set from the lowest slot.
    size_t n = 0;
    zv_obj_t prev_slot_elem;
    // An empty set gives ZV_WORD_NULL, which ends the loop. Slots vacated by the removals above
    // must be passed over, so exactly 29 elements come out.
    while ((prev_slot_elem = zv_set_remove_first(&s)) != ZV_WORD_NULL) {
        EXPECT_TRUE(zv_obj_is_small_int(prev_slot_elem));
        ++n;
    }
    EXPECT_EQ(n, 29u);
    EXPECT_EQ(s.used, 0u);
}

TEST_F(SetTest, NanIsNeverFoundAgain) {
    zv_set_t s;
    zv_set_init(&s, 0);
    zv_obj_t nan = zv_obj_new_float(__builtin_nanf(""));
    // NaN is unequal to itself and a set compares by equality alone, so the second add finds no
    // match and stores another element.
    zv_set_lookup(&s, nan, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    zv_set_lookup(&s, nan, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    EXPECT_EQ(s.used, 2u);
    EXPECT_EQ(zv_set_lookup(&s, nan, ZV_MAP_LOOKUP), ZV_WORD_NULL);
    // A dict finds the same NaN word by identity.
    zv_map_t m;
    zv_map_init(&m, 0);
    put(&m, nan, I(1));
    put(&m, nan, I(2));
    EXPECT_EQ(m.used, 1u);
    EXPECT_EQ(get(&m, nan), I(2));
}

}  // namespace
