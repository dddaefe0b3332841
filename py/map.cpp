// Hash maps (hashed or insertion-ordered) and sets of object words.
#include "py/map.h"

#include "py/runtime.h"
#include "py/state.h"

// Capacities of hashed tables; beyond the last, x + x/2 made odd.
static const uint16_t alloc_sizes[] = {
    0,    2,    4,    6,    8,     10,    12,    17,    23,    29,    37,    47,
    59,   73,   97,   127,  167,   223,   293,   389,   521,   691,   919,   1223,
    1627, 2161, 3229, 4831, 7243,  10861, 16273, 24407, 36607, 54907,
};

// Returns the smallest listed capacity that holds x, so 13 gives 17. Past the list it adds half:
// 60000 gives 90000, and setting the low bit makes it 90001.
size_t zv_map_alloc_size(size_t x) {
    for (size_t i = 0; i < ZV_ARRAY_SIZE(alloc_sizes); ++i) {
        if (alloc_sizes[i] >= x) {
            return alloc_sizes[i];
        }
    }
    return (x + x / 2) | 1;
}

// One cache serves all maps, and different keys may share a slot. An entry is therefore only a
// hint of a position, and the lookups compare the key found there before using it. Positions are
// cut to one byte, so 300 is remembered as 44 and the hint simply misses.
static inline uint8_t *cache_slot(zv_obj_t key) {
    return &ZV_STATE_VM(map_lookup_cache)[(key >> 2) & (ZV_MAP_LOOKUP_CACHE_SIZE - 1)];
}

// Masking with size - 1 picks a slot within the cache only for a power of two.
static_assert((ZV_MAP_LOOKUP_CACHE_SIZE & (ZV_MAP_LOOKUP_CACHE_SIZE - 1)) == 0);

// Hash of a key as an unsigned machine word.
static inline size_t qstr_key_hash(qstr q);
// Equal keys must hash alike, or a str object would not find the interned key of the same text.
// Signed hashes are cast to unsigned so that the remainder by the capacity is a valid slot.
static inline size_t key_hash(zv_obj_t key) {
    if (zv_obj_is_qstr(key)) {
        return qstr_key_hash(ZV_OBJ_QSTR_VALUE(key));
    }
    zv_obj_t h = zv_unary_op(ZV_UNARY_OP_HASH, key);
    if (zv_obj_is_small_int(h)) {
        return (zv_uint_t)ZV_OBJ_SMALL_INT_VALUE(h);
    }
    return (zv_uint_t)zv_obj_get_int_truncated(h);
}

// Allocates exactly n slots, without rounding to a listed capacity. An empty map counts as
// all-qstr until store_new_key adds another kind of key.
void zv_map_init(zv_map_t *map, size_t n) {
    map->table = n == 0 ? nullptr : m_new0(zv_map_elem_t, n);
    map->alloc = n;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
}

// Wraps a table the map does not own: it is full from the start and searched in order. The
// all-qstr flag is set without looking at the keys, so the caller must supply only qstr keys.
void zv_map_init_fixed_table(zv_map_t *map, size_t n, const zv_map_elem_t *table) {
    map->alloc = n;
    map->used = n;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 1;
    map->is_ordered = 1;
    map->table = (zv_map_elem_t *)table;
}

void zv_map_init_fixed_rom_table(zv_map_t *map, size_t n, const zv_rom_map_elem_t *table) {
    zv_map_init_fixed_table(map, n, (const zv_map_elem_t *)table);
}

// Pairs lie as key, value, key, value, so entry 1 comes from pairs[2] and pairs[3]. The map points
// into scratch, which must hold n_kw elements and outlive the map.
void zv_map_init_kw_pairs(zv_map_t *map, size_t n_kw, const zv_obj_t *pairs, zv_map_elem_t *scratch) {
    for (size_t i = 0; i < n_kw; ++i) {
        scratch[i] = zv_map_elem_t{};
        scratch[i].key = pairs[2 * i];
        scratch[i].value = pairs[2 * i + 1];
    }
    zv_map_init_fixed_table(map, n_kw, scratch);
}

zv_map_t *zv_map_new(size_t n) {
    zv_map_t *map = m_new(zv_map_t, 1);
    zv_map_init(map, n);
    return map;
}

void zv_map_deinit(zv_map_t *map) {
    // A fixed table belongs to whoever supplied it and is not freed.
    if (!map->is_fixed) {
        m_del(zv_map_elem_t, map->table, map->alloc);
        map->table = nullptr;
    }
    map->used = 0;
    map->alloc = 0;
}

void zv_map_free(zv_map_t *map) {
    zv_map_deinit(map);
    m_del(zv_map_t, map, 1);
}

// Also drops is_fixed, so a map that wrapped a fixed table becomes an empty one that can grow.
// is_ordered is kept.
void zv_map_clear(zv_map_t *map) {
    if (!map->is_fixed) {
        m_del(zv_map_elem_t, map->table, map->alloc);
    }
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->table = nullptr;
}

void zv_map_rehash(zv_map_t *map) {
    size_t old_alloc = map->alloc;
    // Asking for one more than the old capacity moves to the next step: 0 becomes 2, 4 becomes 6.
    size_t new_alloc = zv_map_alloc_size(old_alloc + 1);
    zv_map_elem_t *old_table = map->table;
    // Allocated before anything changes, so a failure leaves the map intact.
    zv_map_elem_t *new_table = m_new0(zv_map_elem_t, new_alloc);
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->table = new_table;
    // Slots depend on the capacity, so each live key is inserted afresh, and deleted markers are
    // left behind. The new table is larger than the number of keys, so these insertions cannot
    // trigger another rehash. The all-qstr flag is worked out again on the way.
    for (size_t i = 0; i < old_alloc; ++i) {
        zv_obj_t key = old_table[i].key;
        if (key != ZV_WORD_NULL && key != ZV_WORD_SENTINEL) {
            zv_map_lookup(map, key, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = old_table[i].value;
        }
    }
    m_del(zv_map_elem_t, old_table, old_alloc);
}

// Expects an empty or deleted slot. The null value lets the caller tell a new entry from one that
// was already there. The all-qstr flag only falls here; removing the last other key does not
// restore it.
static inline zv_map_elem_t *store_new_key(zv_map_t *map, zv_map_elem_t *elem, zv_obj_t key) {
    map->used++;
    elem->key = key;
    elem->value = ZV_WORD_NULL;
    if (!zv_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
    return elem;
}

// Stored hash of a qstr; names known at build time are read straight from
// the read-only pools.
static inline size_t qstr_key_hash(qstr q) {
    if (q < ZV_QSTRPOOL_STATIC_LEN) {
        return zv_qstr_const_pool_static.hashes[q];
    }
    // The second pool continues the numbering of the first, so its index starts again at 0 after
    // subtracting the first pool's length.
    if (q < ZV_QSTRnumber_of) {
        return zv_qstr_const_pool.hashes[q - ZV_QSTRPOOL_STATIC_LEN];
    }
    return qstr_hash(q);
}

// Plain lookup of a qstr key in an all-qstr map: keys compare by identity,
// so a probe is one word compare and a miss stops at the first empty slot
// (deleted slots never equal a qstr word). Same result and cache update as
// the general path below.
static zv_map_elem_t *lookup_qstr_identity(zv_map_t *map, zv_obj_t index) {
    const uint32_t alloc = (uint32_t)map->alloc;
    if (alloc == 0) {
        return nullptr;
    }
    zv_map_elem_t *table = map->table;
    uint8_t *cache = cache_slot(index);
    uint32_t i = *cache;
    if (i >= alloc) {
        i %= alloc;  // a position remembered from a bigger map
    }
    // A hit needs neither a hash nor a probe and works for ordered maps too, since their unused
    // slots hold null keys.
    if (table[i].key == index) {
        return &table[i];
    }
    if (map->is_ordered) {
        const size_t used = map->used;
#if ZV_CHECKED
        for (size_t j = 0; j < used; ++j) {
            zv_assert(zv_obj_is_qstr(table[j].key));
        }
#endif
        for (size_t j = 0; j < used; ++j) {
            if (table[j].key == index) {
                *cache = (uint8_t)j;
                return &table[j];
            }
        }
        return nullptr;
    }
    // Qstr hashes are one byte, so small maps often need no division.
    uint32_t hash = (uint32_t)qstr_key_hash(ZV_OBJ_QSTR_VALUE(index));
    // For example, hash 200 is used directly with 223 slots, but with 6 slots it becomes 200 % 6 =
    // 2.
    const uint32_t start = hash < alloc ? hash : hash % alloc;
    uint32_t pos = start;
    // A table may be completely full, so the loop also has to end when it comes back to its start.
    do {
        const zv_obj_t key = table[pos].key;
        if (key == index) {
            *cache = (uint8_t)pos;
            return &table[pos];
        }
        if (key == ZV_WORD_NULL) {
            return nullptr;
        }
        pos = pos + 1 == alloc ? 0 : pos + 1;
    } while (pos != start);
    return nullptr;
}

// Returns the entry, or null when the key is absent and not being added. The pointer goes into the
// table and is valid only until the map next changes. After a removal the entry's key is cleared
// but its value can still be read, so the caller must take it at once.
zv_map_elem_t *zv_map_lookup(zv_map_t *map, zv_obj_t index, zv_map_lookup_kind_t lookup_kind) {
    if (lookup_kind == ZV_MAP_LOOKUP && map->all_keys_are_qstrs && zv_obj_is_qstr(index)) {
        return lookup_qstr_identity(map, index);
    }
    const bool add = (lookup_kind & ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    const bool remove = (lookup_kind & ZV_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    // Read-only tables are guarded by their callers.
    zv_check(!map->is_fixed || lookup_kind == ZV_MAP_LOOKUP);

    uint8_t *cache = cache_slot(index);
    // Removal skips the shortcut because it has to reach the code below that closes the gap or
    // marks the slot.
    if (!(remove && !map->is_fixed) && map->alloc > 0) {
        size_t i = *cache;
        if (i >= map->alloc) {
            i %= map->alloc;  // a position remembered from a bigger map
        }
        if (map->table[i].key == index) {
            return &map->table[i];
        }
    }

    // While all keys are qstrs, a qstr index can match only by identity, which spares the calls to
    // zv_obj_equal.
    bool identity_only = map->all_keys_are_qstrs;
    if (identity_only && !zv_obj_is_qstr(index)) {
        if (zv_obj_is_exact_obj_type(index, &zv_type_str) ||
            (zv_obj_is_obj(index) && zv_obj_is_user_class_type(zv_obj_get_type(index)))) {
            // A str object (or an instance of a user class, such as a str
            // subclass) may equal an interned key of the same text.
            identity_only = false;
        } else if (!add) {
            return nullptr;
        }
    }

    if (map->is_ordered) {
        zv_map_elem_t *table = map->table;
        size_t used = map->used;
#if ZV_CHECKED
        // A constant table declared all-qstr must be: lookups by identity
        // would silently miss any other key.
        if (map->is_fixed && map->all_keys_are_qstrs) {
            for (size_t i = 0; i < used; ++i) {
                zv_assert(zv_obj_is_qstr(table[i].key));
            }
        }
#endif
        for (size_t i = 0; i < used; ++i) {
            zv_map_elem_t *elem = &table[i];
            if (elem->key == index || (!identity_only && zv_obj_equal(elem->key, index))) {
                if (remove) {
                    zv_obj_t value = elem->value;
                    // Closes the gap to keep insertion order. Removing entry 1 of 5 moves 5 - 1 -
                    // 1 = 3 entries down, and the removed value is parked in slot 4, now just past
                    // the end, for the caller to read.
                    memmove(elem, elem + 1, (used - i - 1) * sizeof(zv_map_elem_t));
                    map->used = --used;
                    elem = &table[used];
                    elem->key = ZV_WORD_NULL;
                    elem->value = value;
                }
                *cache = (uint8_t)(elem - table);
                return elem;
            }
        }
        if (!add) {
            return nullptr;
        }
        if (map->used == map->alloc) {
            size_t old_alloc = map->alloc;
            map->table = m_renew(zv_map_elem_t, map->table, old_alloc, old_alloc + 4);
            // The added slots need null keys, because a cached position may point past the used
            // entries. The table may also have moved, so the code below goes through map->table
            // and not the local pointer.
            memset(&map->table[old_alloc], 0, 4 * sizeof(zv_map_elem_t));
            map->alloc = old_alloc + 4;
        }
        return store_new_key(map, &map->table[map->used], index);
    }

    // A capacity of 0 must be dealt with before the remainder by alloc is taken below.
    if (map->alloc == 0) {
        if (!add) {
            return nullptr;
        }
        zv_map_rehash(map);
    }

    // Computed once: a rehash changes the capacity but not the key's hash, so the outer loop only
    // takes the remainder again.
    size_t hash = key_hash(index);
    for (;;) {
        size_t alloc = map->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        zv_map_elem_t *avail = nullptr;
        for (;;) {
            zv_map_elem_t *elem = &map->table[pos];
            // An empty slot proves the key absent, since an insertion would have stopped here.
            // Only now may an earlier deleted slot be reused; taking it sooner could store a key
            // twice that sits further along.
            if (elem->key == ZV_WORD_NULL) {
                if (!add) {
                    return nullptr;
                }
                return store_new_key(map, avail != nullptr ? avail : elem, index);
            }
            if (elem->key == ZV_WORD_SENTINEL) {
                if (avail == nullptr) {
                    avail = elem;
                }
            } else if (elem->key == index || (!identity_only && zv_obj_equal(elem->key, index))) {
                if (remove) {
                    map->used--;
                    // If the next slot is empty, no probe needs to pass through this one, so it
                    // can become empty as well. Otherwise a marker must stay, or keys stored
                    // beyond it would no longer be found. The remainder wraps the last slot to the
                    // first.
                    elem->key = map->table[(pos + 1) % alloc].key == ZV_WORD_NULL ? ZV_WORD_NULL : ZV_WORD_SENTINEL;
                }
                *cache = (uint8_t)pos;
                return elem;
            }
            // Next slot, wrapping (a compare costs less than a division).
            pos = pos + 1 == alloc ? 0 : pos + 1;
            if (pos == start) {
                break;
            }
        }
        // A full cycle without an empty slot.
        if (!add) {
            return nullptr;
        }
        // Reusing a deleted slot avoids growing a table that has room but no empty slot.
        if (avail != nullptr) {
            return store_new_key(map, avail, index);
        }
        // The larger table has empty slots, so the next round of the outer loop can place the key.
        zv_map_rehash(map);
    }
}

// ---- Sets ---------------------------------------------------------------------------

void zv_set_init(zv_set_t *set, size_t n) {
    set->alloc = n;
    set->used = 0;
    set->table = n == 0 ? nullptr : m_new0(zv_obj_t, n);
}

// Works like zv_map_rehash: the new table is allocated before the set is touched, and inserting
// the live elements again drops the deleted markers.
void zv_set_rehash(zv_set_t *set) {
    size_t old_alloc = set->alloc;
    zv_obj_t *old_table = set->table;
    size_t new_alloc = zv_map_alloc_size(old_alloc + 1);
    zv_obj_t *new_table = m_new0(zv_obj_t, new_alloc);
    set->alloc = new_alloc;
    set->used = 0;
    set->table = new_table;
    for (size_t i = 0; i < old_alloc; ++i) {
        if (old_table[i] != ZV_WORD_NULL && old_table[i] != ZV_WORD_SENTINEL) {
            zv_set_lookup(set, old_table[i], ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_del(zv_obj_t, old_table, old_alloc);
}

// Follows the same rule as map removal: a marker is left unless the next slot is empty, so that
// later elements in the probe stay reachable.
static inline void set_vacate(zv_set_t *set, size_t pos) {
    set->used--;
    set->table[pos] = set->table[(pos + 1) % set->alloc] == ZV_WORD_NULL ? ZV_WORD_NULL : ZV_WORD_SENTINEL;
}

// Returns the element stored in the set, which may be a different object equal to index, or index
// itself when it was just added. The null word means not found. Unlike maps, sets use no position
// cache and no identity shortcut.
zv_obj_t zv_set_lookup(zv_set_t *set, zv_obj_t index, zv_map_lookup_kind_t lookup_kind) {
    const bool add = (lookup_kind & ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    const bool remove = (lookup_kind & ZV_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    if (set->alloc == 0) {
        if (!add) {
            return ZV_WORD_NULL;
        }
        zv_set_rehash(set);
    }
    size_t hash = key_hash(index);
    for (;;) {
        size_t alloc = set->alloc;
        size_t start = hash % alloc;
        size_t pos = start;
        // SIZE_MAX stands for no deleted slot seen, because 0 is a valid position.
        size_t avail = SIZE_MAX;
        for (;;) {
            zv_obj_t elem = set->table[pos];
            if (elem == ZV_WORD_NULL) {
                if (!add) {
                    return ZV_WORD_NULL;
                }
                size_t at = avail != SIZE_MAX ? avail : pos;
                set->table[at] = index;
                set->used++;
                return index;
            }
            if (elem == ZV_WORD_SENTINEL) {
                if (avail == SIZE_MAX) {
                    avail = pos;
                }
            } else if (zv_obj_equal(elem, index)) {
                // elem was read before the slot is vacated, so the removed element can still be
                // returned.
                if (remove) {
                    set_vacate(set, pos);
                }
                return elem;
            }
            // Next slot, wrapping (a compare costs less than a division).
            pos = pos + 1 == alloc ? 0 : pos + 1;
            if (pos == start) {
                break;
            }
        }
        if (!add) {
            return ZV_WORD_NULL;
        }
        if (avail != SIZE_MAX) {
            set->table[avail] = index;
            set->used++;
            return index;
        }
        zv_set_rehash(set);
    }
}

// Takes the first filled slot in table order, which follows the hashes and not the order of
// insertion. An empty set gives the null word. The capacity stays as it was.
zv_obj_t zv_set_remove_first(zv_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; ++pos) {
        if (zv_set_slot_is_filled(set, pos)) {
            zv_obj_t elem = set->table[pos];
            set_vacate(set, pos);
            return elem;
        }
    }
    return ZV_WORD_NULL;
}

void zv_set_clear(zv_set_t *set) {
    m_del(zv_obj_t, set->table, set->alloc);
    // With the capacity at 0, the next insertion allocates a new table through zv_set_rehash.
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}
