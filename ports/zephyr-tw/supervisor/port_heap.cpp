// Supervisor allocator: a TLSF pool over the board's free RAM, with the C
// library's allocator as the fallback (see port.h).
//
// A block is freed by whichever allocator's memory holds it: inside the
// pool -> TLSF, anything else -> the C library. (Deciding by the C
// library's remembered bounds instead would hand a fallback block to TLSF
// whenever the library's arena lies outside the region, corrupting the
// pool.)
#include "ports/zephyr-tw/supervisor/port.h"

#include <string.h>
#include <zephyr/kernel.h>
#include <zephyr/linker/ram_bounds.h>
#include <zephyr/sys/libc_heap.h>
#include <zephyr/sys/printk.h>

#include "lib/tlsf/tlsf.h"

namespace {

constexpr size_t kMinRegion = 1024;
constexpr size_t kNoPoolLargestFree = 65536;

// The pool is shared by the main thread and the RTOS's other threads (USB).
K_MUTEX_DEFINE(heap_mutex);

// Holds heap_mutex for a scope. Nothing in this file raises, so no
// non-local return ever crosses a frame holding one.
struct HeapLock {
    HeapLock() { k_mutex_lock(&heap_mutex, K_FOREVER); }
    ~HeapLock() { k_mutex_unlock(&heap_mutex); }
    HeapLock(const HeapLock &) = delete;
    HeapLock &operator=(const HeapLock &) = delete;
};

bool heap_initialised;
tlsf_heap *heap;
size_t bytes_in_use;

size_t fail_at_or_above;
unsigned fail_countdown;

// Fault injection: true if this allocation must fail.
bool injected_failure(size_t size) {
    if (fail_at_or_above && size >= fail_at_or_above) {
        return true;
    }
    if (fail_countdown && --fail_countdown == 0) {
        return true;
    }
    return false;
}

bool in_pool(const void *ptr) { return heap && tlsf_contains(heap, ptr); }

}  // namespace

void port_heap_init(void) {
    HeapLock lock;
    if (heap_initialised) {
        return;
    }
    heap_initialised = true;
    uintptr_t lo = (z_free_ram_start() + 7) & ~uintptr_t(7);
    uintptr_t hi = z_free_ram_end();
    size_t size = hi > lo ? size_t(hi - lo) : 0;
    if (size < kMinRegion) {
        printk("Skipping region because the linker filled it up.\n");
        return;
    }
    void *probe = libc_heap_malloc(32);
    if (probe && (uintptr_t)probe >= lo && (uintptr_t)probe < hi) {
        libc_heap_free(probe);
        printk("Skipping region because Zephyr malloc is within bounds\n");
        return;
    }
    libc_heap_free(probe);
    printk("Init heap at %p - %p with size %d\n", (void *)lo, (void *)hi, (int)size);
    if (size > tarnvol_max_ram_size) {
        size = tarnvol_max_ram_size;
    }
    heap = tlsf_create((void *)lo, size);
    if (!heap) {
        printk("Heap creation failed at %p; trying the next region\n", (void *)lo);
    }
}

void *port_malloc(size_t size, bool dma_capable) {
    (void)dma_capable;  // all RAM on this board is reachable by DMA
    port_heap_init();
    HeapLock lock;
    if (injected_failure(size)) {
        return nullptr;
    }
    if (heap) {
        void *p = tlsf_malloc(heap, size);
        if (p) {
            bytes_in_use += tlsf_block_size(p);
            return p;
        }
    }
    return libc_heap_malloc(size);
}

void port_free(void *ptr) {
    if (!ptr) {
        return;
    }
    HeapLock lock;
    if (in_pool(ptr)) {
        bytes_in_use -= tlsf_block_size(ptr);
        tlsf_free(heap, ptr);
    } else {
        libc_heap_free(ptr);
    }
}

void *port_realloc(void *ptr, size_t size, bool dma_capable) {
    if (!ptr) {
        return port_malloc(size, dma_capable);
    }
    if (size == 0) {
        port_free(ptr);
        return nullptr;
    }
    HeapLock lock;
    if (!in_pool(ptr)) {
        if (injected_failure(size)) {
            return nullptr;
        }
        return libc_heap_realloc(ptr, size);
    }
    size_t old_size = tlsf_block_size(ptr);
    if (size > old_size && injected_failure(size)) {
        return nullptr;
    }
    void *p = tlsf_realloc(heap, ptr, size);
    if (p) {
        bytes_in_use = bytes_in_use - old_size + tlsf_block_size(p);
        return p;
    }
    // The pool cannot hold it: move the block to the fallback allocator.
    p = libc_heap_malloc(size);
    if (!p) {
        return nullptr;
    }
    memcpy(p, ptr, old_size < size ? old_size : size);
    bytes_in_use -= old_size;
    tlsf_free(heap, ptr);
    return p;
}

size_t port_heap_get_largest_free_size(void) {
    port_heap_init();
    HeapLock lock;
    return heap ? tlsf_largest_fit(heap) : kNoPoolLargestFree;
}

size_t port_heap_get_bytes_in_use(void) {
    HeapLock lock;
    return bytes_in_use;
}

bool port_heap_owns(const void *ptr) { return in_pool(ptr); }

void port_heap_fail_above(size_t size) {
    HeapLock lock;
    fail_at_or_above = size;
}

void port_heap_fail_nth(unsigned nth) {
    HeapLock lock;
    fail_countdown = nth;
}
