// Simulated RAM: one fixed mapping below 4 GiB (see sim.h for the layout).
#include "sim/sim.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace sim {
namespace {

constexpr size_t kPage = 4096;
#if ZV_CHECKED
// Sanitizer instrumentation makes frames several times larger.
constexpr size_t kDefaultStack = size_t(4) << 20;
#else
constexpr size_t kDefaultStack = size_t(1) << 20;
#endif
constexpr size_t kDefaultBoardRam = size_t(1) << 20;

// Filled in once by map_region() under g_once; callers get it through ram(), so they never see it
// half written.
RamLayout g_layout;
std::once_flag g_once;

// Unset or empty gives dflt; a value that does not parse or falls outside lo..hi (both inclusive)
// ends the process with status 2 instead of falling back.
size_t env_size(const char *name, size_t dflt, size_t lo, size_t hi) {
    const char *v = getenv(name);
    if (!v || !*v) {
        return dflt;
    }
    size_t n;
    if (!parse_size(v, &n) || n < lo || n > hi) {
        fprintf(stderr, "tarnwick: %s=%s is not a size between %zu and %zu\n", name, v, lo, hi);
        exit(2);
    }
    return n;
}

// Works because kPage is a power of two: 4097 becomes 8192, while 4096 and 0 stay as they are.
size_t page_up(size_t n) { return (n + kPage - 1) & ~(kPage - 1); }

extern "C" char _end;  // end of the program's static data (linker symbol)

void map_region() {
    if ((uintptr_t)&_end >= (uintptr_t(1) << 32)) {
        fprintf(stderr, "tarnwick: static data lies above 4 GiB; the program must be linked without PIE\n");
        exit(2);
    }
    size_t stack = page_up(env_size("TW_STACK_SIZE", kDefaultStack, 64 << 10, 64 << 20));
    // The board RAM may be tiny (to exercise the allocator's skip paths).
    size_t board = env_size("TW_RAM_SIZE", kDefaultBoardRam, 0, 64 << 20);

    void *want = (void *)kRamBase;
    void *got = mmap(want, kRamReserve, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    // A kernel that does not know MAP_FIXED_NOREPLACE treats the address as a hint and may map
    // elsewhere, so success alone is not enough.
    if (got == MAP_FAILED || got != want) {
        fprintf(stderr, "tarnwick: cannot map the simulated RAM at %p (%s)\n", want,
                got == MAP_FAILED ? strerror(errno) : "address taken");
        exit(2);
    }
    uintptr_t p = kRamBase;
    mprotect((void *)p, kPage, PROT_NONE);  // below the stack: overflow guard
    p += kPage;
    g_layout.stack_lo = p;
    p += stack;
    g_layout.stack_hi = p;
    mprotect((void *)p, kPage, PROT_NONE);
    p += kPage;
    g_layout.board_lo = p;
    g_layout.board_hi = p + board;
    // board_hi keeps the exact size asked for and only the guard page is aligned: with 5000 bytes
    // the guard starts 8192 bytes after board_lo.
    p = page_up(g_layout.board_hi);
    mprotect((void *)p, kPage, PROT_NONE);
    p += kPage;
    g_layout.libc_lo = p;
    // The C library region gets whatever the stack, board RAM and three guard pages leave of the
    // reservation.
    g_layout.libc_hi = kRamBase + kRamReserve;
}

}  // namespace

const RamLayout &ram() {
    std::call_once(g_once, map_region);
    return g_layout;
}

// Covers the whole reservation, guard pages included, so true does not mean the address is
// readable.
bool in_ram(const void *ptr) {
    uintptr_t a = (uintptr_t)ptr;
    return a >= kRamBase && a < kRamBase + kRamReserve;
}

// Decimal digits with at most one k or m suffix, so "16k" gives 16384; *out is written only on
// success.
bool parse_size(const char *text, size_t *out) {
    if (!text || !*text) {
        return false;
    }
    char *end;
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (errno || end == text || text[0] == '-') {
        return false;
    }
    unsigned shift = 0;
    if (*end == 'k' || *end == 'K') {
        shift = 10;
        end++;
    } else if (*end == 'm' || *end == 'M') {
        shift = 20;
        end++;
    }
    if (*end) {
        return false;
    }
    // Keeps the shifted result below 2^63; with k the largest accepted v is 2^53 - 1.
    if (v > (~0ull >> 1 >> shift)) {
        return false;
    }
    *out = size_t(v << shift);
    return true;
}

}  // namespace sim

#include <zephyr/linker/ram_bounds.h>

uintptr_t z_free_ram_start(void) { return sim::ram().board_lo; }
uintptr_t z_free_ram_end(void) { return sim::ram().board_hi; }
