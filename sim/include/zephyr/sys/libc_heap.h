// The RTOS C library's own allocator (the board's malloc): a separate arena
// of simulated RAM, so its blocks are addressable by an object word too.
// Thread-safe. Only the supervisor allocator uses it, as its fallback.
#pragma once

#include <stddef.h>

void *libc_heap_malloc(size_t size);
void libc_heap_free(void *ptr);
void *libc_heap_realloc(void *ptr, size_t size);
