// Hash maps and sets of object words.
//
// The map and set records and their operations are declared with the object
// model (py/obj.h) because dictionaries embed them; this header exists so code
// that only needs maps can say so, and holds the inline first step of the hot
// qstr lookups.
#pragma once

#include "py/obj.h"
#include "py/state.h"

// The first step of zv_map_lookup for a qstr key, inline: the slot the lookup
// cache remembers for this key, taken when it holds the key (a remembered
// position beyond this table is left to zv_map_lookup). Otherwise the full
// lookup of the given kind (a plain lookup or an add, never a remove, which
// skips the cache). Results are exactly those of zv_map_lookup.
static inline zv_map_elem_t *zv_map_lookup_qstr(zv_map_t *map, qstr q, zv_map_lookup_kind_t kind) {
    const zv_obj_t key = ZV_OBJ_NEW_QSTR(q);
    const size_t i = ZV_STATE_VM(map_lookup_cache)[(key >> 2) & (ZV_MAP_LOOKUP_CACHE_SIZE - 1)];
    if (i < map->alloc && map->table[i].key == key) {
        return &map->table[i];
    }
    return zv_map_lookup(map, key, kind);
}
