// The RTOS C library's allocator on the host: a TLSF heap over the last part
// of simulated RAM, behind a mutex. Its size is that of a board's C library
// arena (TW_LIBC_HEAP_SIZE, default 64 KiB), so that memory runs out as it
// would on the board; the process entry enlarges it when a program asks
// for a heap bigger than the supervisor's pool.
#include <zephyr/sys/libc_heap.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "lib/tlsf/tlsf.h"
#include "sim/sim.h"

namespace {

constexpr size_t kDefaultArena = 64 * 1024;
// The C library arena may grow to this; simulated RAM above it is the
// test arena.
constexpr size_t kArenaMax = size_t(32) << 20;

std::mutex g_lock;
tlsf_heap *g_heap;
size_t g_arena_bytes;  // 0 = from the environment or the default

tlsf_heap *heap() {
    if (!g_heap) {
        const sim::RamLayout &r = sim::ram();
        size_t bytes = g_arena_bytes;
        if (!bytes) {
            const char *v = getenv("TW_LIBC_HEAP_SIZE");
            if (!v || !sim::parse_size(v, &bytes) || bytes == 0) {
                bytes = kDefaultArena;
            }
        }
        uintptr_t lo = r.libc_lo, hi = r.libc_hi;
        const char *in_region = getenv("TW_MALLOC_IN_REGION");
        if (in_region && strcmp(in_region, "1") == 0) {
            // A board whose C library owns the free RAM itself.
            lo = r.board_lo;
            hi = r.board_hi;
            bytes = hi - lo;
        }
        bytes = std::min({bytes, size_t(hi - lo), kArenaMax, tlsf_max_pool_bytes()});
        bytes = std::max(bytes, tlsf_min_pool_bytes());
        g_heap = tlsf_create((void *)lo, bytes);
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

namespace sim {

bool libc_heap_set_size(size_t bytes) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_heap) {
        return false;
    }
    g_arena_bytes = bytes;
    return true;
}

namespace {
std::mutex g_test_lock;
tlsf_heap *g_test_heap;
}  // namespace

void *test_block_alloc(size_t bytes) {
    std::lock_guard<std::mutex> guard(g_test_lock);
    if (!g_test_heap) {
        const RamLayout &r = ram();
        uintptr_t lo = r.libc_lo + kArenaMax;
        g_test_heap = tlsf_create((void *)lo, std::min(size_t(r.libc_hi - lo), tlsf_max_pool_bytes()));
    }
    return tlsf_malloc(g_test_heap, bytes);
}

void test_block_free(void *p) {
    std::lock_guard<std::mutex> guard(g_test_lock);
    tlsf_free(g_test_heap, p);
}

}  // namespace sim
