// The RTOS C library's allocator on the host: a TLSF heap over the last part
// of simulated RAM, behind a mutex.
#include <zephyr/sys/libc_heap.h>

#include <mutex>

#include "lib/tlsf/tlsf.h"
#include "sim/sim.h"

namespace {

std::mutex g_lock;
tlsf_heap *g_heap;

tlsf_heap *heap() {
    if (!g_heap) {
        const sim::RamLayout &r = sim::ram();
        size_t bytes = r.libc_hi - r.libc_lo;
        if (bytes > tlsf_max_pool_bytes()) {
            bytes = tlsf_max_pool_bytes();
        }
        g_heap = tlsf_create((void *)r.libc_lo, bytes);
    }
    return g_heap;
}

}  // namespace

void *libc_heap_malloc(size_t size) {
    std::lock_guard<std::mutex> guard(g_lock);
    return tlsf_malloc(heap(), size);
}

void libc_heap_free(void *ptr) {
    std::lock_guard<std::mutex> guard(g_lock);
    tlsf_free(heap(), ptr);
}

void *libc_heap_realloc(void *ptr, size_t size) {
    std::lock_guard<std::mutex> guard(g_lock);
    return tlsf_realloc(heap(), ptr, size);
}
