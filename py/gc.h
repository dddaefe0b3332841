// The collected heap: mark-and-sweep over 16-byte blocks, scanned conservatively.
//
// The heap is a list of areas; each has an allocation table (2 bits per
// block: free, head, tail, marked head), a finaliser table and a collect
// table (1 bit per block), then the block pool. Roots are the interpreter
// state, the Python stack, the machine stack and registers of the interpreter
// thread, and the private roots of subsystems (their *_gc_collect hooks). Only
// a word pointing at the first block of an allocation keeps it alive. Areas
// are taken from the supervisor allocator when the heap runs out and given
// back when a collection empties them; the first area is never given back.
//
// A finaliser (__del__) runs once, during the collection that finds its
// object unreachable; the object and everything it references then survive
// that collection (the finaliser may have stored it somewhere) and are freed
// by a later one if still unreachable. A collection requested while one runs
// does nothing.
#pragma once

#include "py/misc.h"

typedef struct _zv_state_mem_area_t zv_state_mem_area_t;

#define GC_ALLOC_FLAG_HAS_FINALISER (1)
#define GC_ALLOC_FLAG_DO_NOT_COLLECT (2)

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit(void);

// Lock word (16 bits): bit 0 while a collection runs; gc_lock/gc_unlock count
// in steps of 2 above it.
void gc_lock(void);
void gc_unlock(void);
bool gc_is_locked(void);
bool gc_alloc_possible(void);

void *gc_alloc(size_t n_bytes, unsigned alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
size_t gc_nbytes(const void *ptr);  // bytes of the allocation starting at ptr, 0 if none

void gc_collect(void);
void gc_collect_start(void);
// n pointer-wide words at ptrs.
void gc_collect_root(void **ptrs, size_t len);
// Scans [start, end) as 32-bit words (object words or pointer halves).
void gc_collect_root_range(const void *start, const void *end);
void gc_collect_ptr(void *ptr);
void gc_collect_end(void);
void gc_sweep_all(void);

bool gc_ptr_on_heap(const void *ptr);
zv_state_mem_area_t *gc_get_ptr_area(const void *ptr);
size_t gc_get_max_new_split(void);

typedef struct _gc_info_t {
    size_t total;
    size_t used;
    size_t free;
    size_t max_free;  // in blocks
    size_t num_1block;
    size_t num_2block;
    size_t max_block;  // in blocks
    size_t max_new_split;
} gc_info_t;

void gc_info(gc_info_t *info);

// Most heap bytes in use at once since gc_init (blocks allocated and not yet
// freed or swept); still valid after gc_deinit.
size_t gc_peak_bytes_in_use(void);
// Most heap bytes a collection left in use (data found reachable, the live
// size at that moment) since gc_init; still valid after gc_deinit.
size_t gc_peak_live_bytes(void);
// Collections since gc_init; still valid after gc_deinit.
uint32_t gc_collection_count(void);

// Changes whenever heap memory that could have held the start of an
// allocation of GC_RELEASE_EPOCH_MIN_BLOCKS or more blocks is given back
// (every sweep that frees that much, any free or shrink by that much, init
// and deinit). A weak cache of facts about immutable data in such blocks
// stays valid while the epoch it recorded is current.
#define GC_RELEASE_EPOCH_MIN_BLOCKS (4)
uint32_t gc_release_epoch(void);

// Heap bytes an area needs to hold n_blocks blocks (tables and area record
// included).
size_t gc_get_total_heap_size_for_blocks(size_t n_blocks);

// Root hooks of subsystems with private roots, called from gc_collect. The
// core provides empty defaults; owners define the real ones.
void port_gc_collect(void);
void background_callback_gc_collect(void);
void displayio_gc_collect(void);
void usb_hid_gc_collect(void);

// The Python stack is declared in py/pystack.h.
