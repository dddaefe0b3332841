// Build-time configuration of the interpreter core.
//
// Every tunable size or switch of the core lives here so that the board and the
// host build agree on one set of numbers. Values are plain constants: nothing in
// this header allocates or runs code.
#pragma once

#include <cstddef>
#include <cstdint>

// ZV_CHECKED is defined to 1 by the checked (sanitizer) build; it turns on the
// internal consistency checks of zv_assert and the 32-bit pointer checks.
#ifndef ZV_CHECKED
#define ZV_CHECKED (0)
#endif

// Heap block size in bytes; every allocation is a whole number of blocks.
#define ZV_GC_BYTES_PER_BLOCK (16)
// Entries of the collector's mark stack before it falls back to rescanning.
#define ZV_GC_STACK_SIZE (64)
// Size classes of multi-block allocations that keep a first-fit search hint
// (2 .. 9 blocks exactly, then classes of growing minimum length; py/gc.cpp).
#define ZV_GC_RUN_HINTS (16)

// Default sizes of the Python stack and the first heap area at interpreter start.
#define ZV_DEFAULT_PYSTACK_SIZE (2048)
#define ZV_DEFAULT_HEAP_START_SIZE (8192)
// A heap smaller than this (all areas) also grows after a collection that
// made room: a program that keeps allocating would otherwise collect every
// few kilobytes, each collection scanning the stacks and roots afresh.
#define ZV_GC_EAGER_GROWTH_BELOW (32768)

// Interned-string tuning: minimum text chunk and the capacity that seeds the
// first run-time pool (which is twice this).
#define ZV_CFG_QSTR_CHUNK_MIN_BYTES (128)
#define ZV_CFG_QSTR_ROM_POOL_ALLOC (10)
// Longest text that can be interned (stored as an 8-bit length).
#define ZV_CFG_QSTR_MAX_LEN (255)
// Highest qstr number an object word can carry (19 bits).
#define ZV_CFG_QSTR_MAX_NUMBER ((1u << 19) - 1)

// Bytes of the map lookup cache (one slot-index hint per entry).
#define ZV_MAP_LOOKUP_CACHE_SIZE (128)

// History lines kept by the line editor.
#define ZV_READLINE_HIST_SIZE (8)

// Mutable slots of the sys module (sys.path only).
#define ZV_SYS_MUTABLE_PATH (0)
#define ZV_SYS_MUTABLE_NUM (1)

// Stack buffer for integer digits in formatted printing.
#define ZV_PRINT_INT_BUF_SIZE (16)
// Buffer for the text of one formatted float.
#define ZV_PRINT_FLOAT_BUF_SIZE (33)
