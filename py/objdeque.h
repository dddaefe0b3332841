// collections.deque: a bounded ring of object words.
//
// The ring has maxlen + 1 slots; i_get is the oldest item, i_put the next free
// slot, and the ring is empty when they are equal (so it holds at most maxlen
// items). Appending to a full ring drops the item at the other end, unless
// flags bit 0 asks for IndexError instead. Freed slots are nulled.
#pragma once

#include "py/obj.h"

struct zv_obj_deque_t {
    zv_obj_base_t base;
    size_t alloc;
    size_t i_get;
    size_t i_put;
    zv_uint_t flags;
    zv_obj_t *items;
};

#define ZV_DEQUE_FLAG_RAISE_ON_FULL (1)

extern const zv_obj_type_t zv_type_deque;
