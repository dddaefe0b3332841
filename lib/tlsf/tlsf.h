// TLSF: a two-level segregated-fit allocator over one caller-provided pool.
// malloc and free take constant time: free blocks sit in lists indexed by a
// first level (power of two of the size) and a second level (32 linear
// slices of that power), with one bitmap per level to find a non-empty list
// in a few bit operations. Neighbouring free blocks are always merged, so no
// two free blocks are ever adjacent. Blocks are 8-byte aligned; each costs
// one size word of overhead. Not thread-safe: callers serialise.
//
// The control structure lives at the start of the memory given to
// tlsf_create; the rest is the pool.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct tlsf_heap;

// Smallest and largest amounts of memory tlsf_create accepts.
size_t tlsf_min_pool_bytes(void);
size_t tlsf_max_pool_bytes(void);

// Sets up a heap over [mem, mem + bytes); null if the memory is misaligned
// (needs 8), too small or too large.
tlsf_heap *tlsf_create(void *mem, size_t bytes);

// Null when no free block is big enough (or size is beyond any block). A
// request of 0 bytes gets a minimum block.
void *tlsf_malloc(tlsf_heap *heap, size_t size);
// Null is ignored. The block must come from this heap and be in use.
void tlsf_free(tlsf_heap *heap, void *ptr);
// Grows or shrinks in place when the next block allows it, else moves.
// realloc(null, n) = malloc(n); realloc(p, 0) frees p and returns null. On
// failure the old block is left untouched and null is returned.
void *tlsf_realloc(tlsf_heap *heap, void *ptr, size_t size);

// Usable bytes of an allocated block (at least the size asked for).
size_t tlsf_block_size(const void *ptr);
// Largest request that is certain to succeed now (0 if none): the largest
// free block, rounded down to the size class that the search would pick.
size_t tlsf_largest_fit(const tlsf_heap *heap);
// Whether ptr lies inside the pool of this heap.
bool tlsf_contains(const tlsf_heap *heap, const void *ptr);

// Walks the pool and the free lists and checks every invariant; false on
// the first inconsistency. For tests and checked builds.
bool tlsf_check(const tlsf_heap *heap);
// Sum of the sizes of the free blocks (walks the pool).
size_t tlsf_free_bytes(const tlsf_heap *heap);
