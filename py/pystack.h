// The Python stack: one contiguous region used strictly last-in first-out for
// activation records of bytecode functions and for short-lived argument arrays.
//
// Invariants: pystack_start <= pystack_cur <= pystack_end; every block handed
// out is a multiple of 8 bytes and 8-byte aligned; freeing a block releases it
// and everything above it. A non-local return restores pystack_cur to the value
// recorded when its buffer was pushed, so blocks abandoned by an exception are
// reclaimed by the handler that catches it. The used part is a collector root.
#pragma once

#include "py/misc.h"

#define ZV_PYSTACK_ALIGN (8)

void zv_pystack_init(void *start, void *end);
// Takes n bytes (rounded up to 8); raises RuntimeError "pystack exhausted".
void *zv_pystack_alloc(size_t n_bytes);
// Releases everything from p upwards.
void zv_pystack_free(void *p);
size_t zv_pystack_usage(void);
size_t zv_pystack_limit(void);

// Temporary blocks that prefer the Python stack: used for argument arrays
// whose lifetime is one call.
static inline void *zv_local_alloc(size_t n_bytes) { return zv_pystack_alloc(n_bytes); }
static inline void zv_local_free(void *p) { zv_pystack_free(p); }
