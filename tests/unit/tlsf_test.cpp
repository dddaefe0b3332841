// TLSF allocator and the supervisor allocator built on it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "lib/tlsf/tlsf.h"
#include "ports/zephyr-tw/supervisor/port.h"
#include "sim/sim.h"

namespace {

// A heap over an aligned buffer of `bytes`.
struct Arena {
    // The uint64_t elements give the 8-byte alignment the heap needs. mem must stay declared
    // before heap, since members are initialised in that order and heap is made from mem.data().
    std::vector<uint64_t> mem;
    // Points into mem, so it is valid only as long as this Arena, and a copied Arena would still
    // refer to the first one's buffer.
    tlsf_heap *heap;
    // bytes should be a multiple of 8: the division drops any remainder, while tlsf_create is told
    // the full figure.
    explicit Arena(size_t bytes) : mem(bytes / 8), heap(tlsf_create(mem.data(), bytes)) {}
    const char *lo() const { return (const char *)mem.data(); }
    const char *hi() const { return lo() + mem.size() * 8; }
};

TEST(Tlsf, CreateRejectsUnusableMemory) {
    // Static keeps the 64 KiB off the stack. Each accepted row lays a new heap over the same
    // bytes, so nothing from an earlier row may be used later.
    alignas(8) static char buf[1 << 16];
    struct Case {
        void *mem;
        size_t bytes;
        bool ok;
    } cases[] = {
        {nullptr, sizeof buf, false},
        {buf + 4, sizeof buf - 8, false},                      // misaligned
        {buf, tlsf_min_pool_bytes() - 8, false},               // too small
        {buf, tlsf_min_pool_bytes(), true},                    // just enough
        {buf, sizeof buf, true},
    };
    for (const Case &c : cases) {
        tlsf_heap *h = tlsf_create(c.mem, c.bytes);
        EXPECT_EQ(h != nullptr, c.ok) << c.bytes;
        if (h) {
            EXPECT_TRUE(tlsf_check(h));
            // Even a pool of the minimum size has to serve a one-byte request.
            void *p = tlsf_malloc(h, 1);
            EXPECT_NE(p, nullptr);
            tlsf_free(h, p);
            EXPECT_TRUE(tlsf_check(h));
        }
    }
}

TEST(Tlsf, FreeMergesWithBothNeighbours) {
    Arena a(64 << 10);
    const size_t initial_free = tlsf_free_bytes(a.heap);
    const size_t initial_fit = tlsf_largest_fit(a.heap);
    // Free in each order of (left, right, middle): every order must end in
    // one block again.
    const int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &order : orders) {
        void *p[4];
        for (int i = 0; i < 3; i++) {
            p[i] = tlsf_malloc(a.heap, 100 + 50 * i);
            ASSERT_NE(p[i], nullptr);
        }
        p[3] = nullptr;
        for (int i : order) {
            tlsf_free(a.heap, p[i]);
            // Checked after each free, so a broken merge shows at the step that caused it and not
            // at the end of the order.
            ASSERT_TRUE(tlsf_check(a.heap));
        }
        EXPECT_EQ(tlsf_free_bytes(a.heap), initial_free);
        // Memory that is free but still split would show here, because the largest block could not
        // regain its first size.
        EXPECT_EQ(tlsf_largest_fit(a.heap), initial_fit);
    }
}

TEST(Tlsf, ExhaustionGivesDistinctAlignedBlocksAndRecovers) {
    Arena a(32 << 10);
    const size_t initial_free = tlsf_free_bytes(a.heap);
    // 0 and 1 lie below the smallest block of 24 bytes, and a request for 0 must still get a block
    // of its own.
    for (size_t size : {0, 1, 24, 40, 255, 256, 1000}) {
        std::vector<char *> blocks;
        while (char *p = (char *)tlsf_malloc(a.heap, size)) {
            EXPECT_EQ((uintptr_t)p % 8, 0u);
            EXPECT_GE(tlsf_block_size(p), size);
            EXPECT_TRUE(p >= a.lo() && p + size <= a.hi());
            memset(p, 0xA5, tlsf_block_size(p));  // must not touch neighbours
            blocks.push_back(p);
        }
        ASSERT_GT(blocks.size(), 5u) << size;
        // Every block was filled to its full usable size, so a size reported too large would have
        // overwritten a neighbour's header and fail this check.
        EXPECT_TRUE(tlsf_check(a.heap)) << size;
        // Once malloc has failed, the reported fit must be below the request. Requests under 24
        // are served as 24, so for them the bound is 24: after size 0 the fit must be under 24,
        // not under 0.
        EXPECT_LT(tlsf_largest_fit(a.heap), size < 24 ? 24 : size) << size;
        for (char *p : blocks) {
            tlsf_free(a.heap, p);
        }
        EXPECT_TRUE(tlsf_check(a.heap));
        // Getting the first figure back shows that nothing leaked, and it lets the next size start
        // with the whole heap.
        EXPECT_EQ(tlsf_free_bytes(a.heap), initial_free) << size;
    }
}

TEST(Tlsf, RequestsBeyondAnyBlockFail) {
    Arena a(16 << 10);
    // As large as the whole buffer, part of which the heap's own data takes.
    EXPECT_EQ(tlsf_malloc(a.heap, 16 << 10), nullptr);
    EXPECT_EQ(tlsf_malloc(a.heap, SIZE_MAX), nullptr);
    // Already a multiple of 8, so rounding leaves it alone, but adding an 8-byte header would wrap
    // it to 0. SIZE_MAX above would wrap in the rounding itself. Both must be refused, not served
    // as tiny requests.
    EXPECT_EQ(tlsf_malloc(a.heap, SIZE_MAX - 7), nullptr);
    void *p = tlsf_malloc(a.heap, 64);
    EXPECT_EQ(tlsf_realloc(a.heap, p, SIZE_MAX), nullptr);
    EXPECT_EQ(tlsf_block_size(p), 64u);  // untouched on failure
    EXPECT_TRUE(tlsf_check(a.heap));
}

TEST(Tlsf, ReallocInPlaceAndMoving) {
    Arena a(64 << 10);
    char *p = (char *)tlsf_malloc(a.heap, 200);
    char *fence = (char *)tlsf_malloc(a.heap, 64);  // keeps p's block from the tail
    tlsf_free(a.heap, fence);
    for (int i = 0; i < 200; i++) {
        // Each of the 200 bytes gets a different value, so a shifted copy would be noticed as well
        // as a lost one.
        p[i] = char(i);
    }
    // Grow into the free space after it: same address.
    char *q = (char *)tlsf_realloc(a.heap, p, 2000);
    EXPECT_EQ(q, p);
    EXPECT_GE(tlsf_block_size(q), 2000u);
    // Shrink: same address, tail returned.
    size_t free_before = tlsf_free_bytes(a.heap);
    q = (char *)tlsf_realloc(a.heap, q, 100);
    EXPECT_EQ(q, p);
    EXPECT_GT(tlsf_free_bytes(a.heap), free_before);
    ASSERT_TRUE(tlsf_check(a.heap));
    // Grow with a used neighbour: moves, keeps the content.
    char *wall = (char *)tlsf_malloc(a.heap, 32);
    // The 8 is the header between two blocks. If wall were somewhere else, the growth below could
    // succeed in place and the move would go untested.
    ASSERT_EQ(wall, q + tlsf_block_size(q) + 8);  // directly after q
    char *r = (char *)tlsf_realloc(a.heap, q, 4000);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, q);
    // Only 100 bytes are compared because the shrink to 100 gave up the rest.
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(r[i], char(i));
    }
    EXPECT_TRUE(tlsf_check(a.heap));
    // Edge forms.
    EXPECT_EQ(tlsf_realloc(a.heap, r, 0), nullptr);
    // With a null pointer realloc acts as malloc.
    void *n = tlsf_realloc(a.heap, nullptr, 10);
    EXPECT_NE(n, nullptr);
    tlsf_free(a.heap, nullptr);
    EXPECT_TRUE(tlsf_check(a.heap));
}

TEST(Tlsf, LargestFitAlwaysSucceeds) {
    // In states with one big free block of awkward size, the reported size
    // must be allocatable, while the raw block size may not be.
    Arena a(256 << 10);
    // The fixed seed makes every run use the same sizes, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        std::vector<void *> blocks;
        for (int i = 0; i < 20; i++) {
            if (void *p = tlsf_malloc(a.heap, rng() % 3000)) {
                blocks.push_back(p);
            }
        }
        // Frees the even entries and keeps the odd ones as walls, which leaves gaps of many sizes.
        // The odd ones go at the end of the round, so each round starts with an empty heap.
        for (size_t i = 0; i < blocks.size(); i += 2) {
            tlsf_free(a.heap, blocks[i]);
        }
        size_t fit = tlsf_largest_fit(a.heap);
        ASSERT_GT(fit, 0u);
        // Asks for exactly the reported size. TLSF rounds a request up to a size class before it
        // searches, so a block can be too small for the class its own raw size rounds to.
        void *big = tlsf_malloc(a.heap, fit);
        ASSERT_NE(big, nullptr) << "round " << round << " fit " << fit;
        tlsf_free(a.heap, big);
        for (size_t i = 1; i < blocks.size(); i += 2) {
            tlsf_free(a.heap, blocks[i]);
        }
        ASSERT_TRUE(tlsf_check(a.heap));
    }
}

// Random operations against a model of the live blocks: contents survive,
// blocks never overlap, invariants hold after every step.
TEST(Tlsf, RandomisedAgainstModel) {
    Arena a(512 << 10);
    const size_t initial_free = tlsf_free_bytes(a.heap);
    std::mt19937 rng(12345);
    std::map<char *, std::pair<size_t, uint8_t>> live;  // ptr -> (size, fill)
    // Byte i must hold fill + i modulo 256, so moved content is caught as well as overwritten
    // content. p must be a key of live, because operator[] would add an empty entry for an unknown
    // one.
    auto verify = [&](char *p) {
        auto [size, fill] = live[p];
        for (size_t i = 0; i < size; i++) {
            if ((uint8_t)p[i] != uint8_t(fill + i)) {
                return false;
            }
        }
        return true;
    };
    // Writes a new pattern and records it under p, replacing an entry that is already there, as
    // happens after a realloc.
    auto fill = [&](char *p, size_t size) {
        uint8_t f = uint8_t(rng());
        for (size_t i = 0; i < size; i++) {
            p[i] = char(uint8_t(f + i));
        }
        live[p] = {size, f};
    };
    // Four ranges with equal odds mix tiny blocks with ones of up to 65535 bytes, so a request in
    // the 512 KiB arena can also fail.
    auto size_pick = [&]() -> size_t {
        switch (rng() % 4) {
            case 0: return rng() % 32;
            case 1: return rng() % 512;
            case 2: return rng() % 8192;
            default: return rng() % 65536;
        }
    };
    for (int step = 0; step < 20000; step++) {
        unsigned op = rng() % 10;
        // Values 0 to 4 allocate, 5 to 7 free and 8 to 9 reallocate, that is 50, 30 and 20
        // percent. With no live block the step allocates whatever the value.
        if (op < 5 || live.empty()) {
            size_t size = size_pick();
            char *p = (char *)tlsf_malloc(a.heap, size);
            if (p) {
                // live is ordered by address, so this is the nearest live block above p, and the
                // entry before it is the nearest below. Testing these two is enough, since the
                // others were found disjoint when they were added.
                auto next = live.lower_bound(p);
                if (next != live.end()) {
                    ASSERT_LE(p + size, next->first) << "overlap at step " << step;
                }
                if (next != live.begin()) {
                    auto prev = std::prev(next);
                    ASSERT_LE(prev->first + prev->second.first, p) << "overlap at step " << step;
                }
                fill(p, size);
            }
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            char *p = it->first;
            ASSERT_TRUE(verify(p)) << "content lost at step " << step;
            if (op < 8) {
                // p was copied out beforehand, because erasing ends the life of the iterator.
                live.erase(it);
                tlsf_free(a.heap, p);
            } else {
                size_t old_size = it->second.first;
                // The + 1 rules out 0, for which realloc returns null without having failed; the
                // null branch below expects the old block to be intact.
                size_t size = size_pick() + 1;
                uint8_t f = it->second.second;
                char *q = (char *)tlsf_realloc(a.heap, p, size);
                if (q) {
                    // Erase comes before the insert: when the block is resized in place q equals
                    // p, and the other order would delete the new entry.
                    live.erase(p);
                    // realloc promises only the smaller of the two sizes: growing 100 to 300 keeps
                    // 100 bytes. The entry first has that length for verify, and fill then covers
                    // the new size.
                    live[q] = {std::min(old_size, size), f};
                    ASSERT_TRUE(verify(q)) << "realloc lost content at step " << step;
                    fill(q, size);
                } else {
                    ASSERT_TRUE(verify(p));
                }
            }
        }
        if (step % 16 == 0) {
            ASSERT_TRUE(tlsf_check(a.heap)) << "step " << step;
        }
    }
    for (auto &[p, info] : live) {
        tlsf_free(a.heap, p);
    }
    EXPECT_TRUE(tlsf_check(a.heap));
    EXPECT_EQ(tlsf_free_bytes(a.heap), initial_free);
}

// ---------------------------------------------------------------- supervisor allocator
// The allocator is process-wide; every test gives back what it takes.

TEST(PortHeap, PoolLiesInSimulatedRamAndIsCapped) {
    // The other tests of this group do not make this call themselves; they go on with the same
    // pool.
    port_heap_init();
    void *p = port_malloc(100, false);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(port_heap_owns(p));
    EXPECT_TRUE(sim::in_ram(p));
    // The address has to fit in 32 bits.
    EXPECT_LT((uintptr_t)p, uintptr_t(1) << 32);
    port_free(p);
    EXPECT_EQ(port_heap_get_bytes_in_use(), 0u);
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_LE(largest, tarnvol_max_ram_size);
    EXPECT_GT(largest, tarnvol_max_ram_size * 9 / 10);  // less control block and class rounding
    EXPECT_NE(sim::log_take().find("Init heap at "), std::string::npos);
}

TEST(PortHeap, FallbackBlocksGoBackToTheCLibrary) {
    // Fill the pool so that further blocks come from the fallback, then free
    // a fallback block: the pool must stay intact (a fallback block handed
    // to TLSF would corrupt it).
    size_t largest = port_heap_get_largest_free_size();
    // Taken before the pool is filled, so it is a pool block and later has no free memory beside
    // it to grow into.
    char *small = (char *)port_malloc(1000, false);
    ASSERT_TRUE(port_heap_owns(small));
    for (int i = 0; i < 1000; i++) {
        small[i] = char(i);
    }
    std::vector<void *> pool_blocks;
    // Asks each time for exactly what is reported as available, so the loop ends when no request
    // could be met from the pool. It depends on the reported size being allocatable.
    while (port_heap_get_largest_free_size() > 0) {
        void *p = port_malloc(port_heap_get_largest_free_size(), false);
        ASSERT_TRUE(port_heap_owns(p));
        pool_blocks.push_back(p);
    }
    size_t in_use = port_heap_get_bytes_in_use();
    void *fb = port_malloc(4096, false);
    ASSERT_NE(fb, nullptr);
    EXPECT_FALSE(port_heap_owns(fb));
    EXPECT_TRUE(sim::in_ram(fb));
    EXPECT_EQ(port_heap_get_bytes_in_use(), in_use);  // only pool bytes count
    memset(fb, 1, 4096);
    port_free(fb);
    EXPECT_EQ(port_heap_get_bytes_in_use(), in_use);
    EXPECT_EQ(port_heap_get_largest_free_size(), 0u);
    // A pool block that cannot grow in place moves to the fallback.
    char *moved = (char *)port_realloc(small, 8000, false);
    ASSERT_NE(moved, nullptr);
    EXPECT_FALSE(port_heap_owns(moved));
    for (int i = 0; i < 1000; i++) {
        ASSERT_EQ(moved[i], char(i));
    }
    // The move gave the old pool block back, and the new fallback block is not counted, so the
    // figure drops.
    EXPECT_LT(port_heap_get_bytes_in_use(), in_use);
    // The fallback is small, as on the board: it runs out too.
    EXPECT_EQ(port_malloc(1 << 20, false), nullptr);
    // moved has replaced small, so small itself must not be freed again.
    port_free(moved);
    for (void *p : pool_blocks) {
        port_free(p);
    }
    EXPECT_EQ(port_heap_get_bytes_in_use(), 0u);
    EXPECT_EQ(port_heap_get_largest_free_size(), largest);
}

TEST(PortHeap, InjectedFailures) {
    // The limit itself is refused: 1000 fails while 999 passes.
    port_heap_fail_above(1000);
    EXPECT_EQ(port_malloc(1000, false), nullptr);
    void *small = port_malloc(999, false);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(port_realloc(small, 5000, false), nullptr);  // old block kept
    // 0 lifts the size limit. The setting is process-wide and would otherwise stay in force for
    // later allocations.
    port_heap_fail_above(0);
    // Counts from here: the first allocation succeeds, the second fails and the third succeeds
    // again, so the failure happens once.
    port_heap_fail_nth(2);
    void *a = port_malloc(10, false);
    void *b = port_malloc(10, false);
    void *c = port_malloc(10, false);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    port_free(a);
    port_free(c);
    port_free(small);
    EXPECT_EQ(port_heap_get_bytes_in_use(), 0u);
}

TEST(PortHeap, ThreadsShareThePool) {
    // The main thread and a USB-like thread allocate at the same time.
    size_t largest = port_heap_get_largest_free_size();
    // Each thread holds at most 20 blocks of 16 to 2015 bytes, so the two together ask for about
    // 80 KB at the peak.
    auto churn = [](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<void *> held;
        for (int i = 0; i < 5000; i++) {
            if (held.size() < 20 && rng() % 2) {
                if (void *p = port_malloc(16 + rng() % 2000, false)) {
                    // The smallest request is 16 bytes, so this write stays inside every block.
                    memset(p, 0x5a, 16);
                    held.push_back(p);
                }
            } else if (!held.empty()) {
                port_free(held.back());
                held.pop_back();
            }
        }
        for (void *p : held) {
            port_free(p);
        }
    };
    std::thread other(churn, 1);
    churn(2);
    // The figures below are read only after the join, when no other thread is still changing the
    // pool.
    other.join();
    EXPECT_EQ(port_heap_get_bytes_in_use(), 0u);
    EXPECT_EQ(port_heap_get_largest_free_size(), largest);
}

}  // namespace
