// The heap's in-use and peak counters agree with its allocation tables
// through allocation, freeing, resizing in place and by moving, sweeping of
// unreachable blocks, and across gc_deinit.
#include <cstring>

#include "py/objlist.h"
#include "tests/unit/zv_fixture.h"

namespace {

class GcPeakTest : public ZvFixture {
protected:
    void TearDown() override {
        ZvFixture::TearDown();
        port_free(second_heap_);
    }
    char *second_heap_ = nullptr;
};

size_t table_bytes_in_use() {
    gc_info_t info;
    gc_info(&info);
    return info.used;
}

size_t counted_bytes_in_use() {
    return ZV_STATE_MEM(gc_blocks_in_use) * ZV_GC_BYTES_PER_BLOCK;
}

// Allocates a batch that nothing references, so a collection sweeps it.
__attribute__((noinline)) void make_garbage(size_t count, size_t bytes) {
    for (size_t i = 0; i < count; ++i) {
        void *p = gc_alloc(bytes + (i % 5) * 16, 0);
        ASSERT_NE(p, nullptr);
        memset(p, 0, 4);
    }
}

TEST_F(GcPeakTest, CountersFollowTheTables) {
    size_t base = table_bytes_in_use();
    EXPECT_EQ(counted_bytes_in_use(), base);
    size_t peak_before = gc_peak_bytes_in_use();
    EXPECT_GE(peak_before, base);

    struct step {
        size_t alloc;      // bytes for a new block
        size_t realloc_to;  // then resized to this (0: kept)
        bool free_it;
    };
    const step steps[] = {
        {16, 0, false},  {40, 0, true},    {100, 200, false}, {300, 20, false},
        {16, 4000, false}, {64, 0, true}, {500, 0, false},   {33, 33, false},
    };
    void *kept[8] = {};
    size_t n_kept = 0;
    for (const step &s : steps) {
        void *p = gc_alloc(s.alloc, 0);
        ASSERT_NE(p, nullptr);
        if (s.realloc_to != 0) {
            p = gc_realloc(p, s.realloc_to, true);
            ASSERT_NE(p, nullptr);
        }
        if (s.free_it) {
            gc_free(p);
        } else {
            kept[n_kept++] = p;
        }
        EXPECT_EQ(counted_bytes_in_use(), table_bytes_in_use()) << s.alloc << " -> " << s.realloc_to;
        EXPECT_GE(gc_peak_bytes_in_use(), counted_bytes_in_use());
    }
    // Keep the survivors visible to the collector through a root slot.
    zv_obj_t list = zv_obj_new_list(0, nullptr);
    ZV_STATE_VM(sys_mutable)[0] = list;
    for (size_t i = 0; i < n_kept; ++i) {
        zv_obj_list_append(list, ZV_OBJ_FROM_PTR(kept[i]));
    }
    size_t before_garbage = counted_bytes_in_use();
    make_garbage(200, 48);
    size_t with_garbage = counted_bytes_in_use();
    EXPECT_GT(with_garbage, before_garbage);
    size_t peak = gc_peak_bytes_in_use();
    EXPECT_GE(peak, with_garbage);

    gc_collect();
    EXPECT_EQ(counted_bytes_in_use(), table_bytes_in_use());
    EXPECT_LT(counted_bytes_in_use(), with_garbage);
    // A sweep never lowers the peak, and the survivors are still there.
    EXPECT_EQ(gc_peak_bytes_in_use(), peak);
    for (size_t i = 0; i < n_kept; ++i) {
        EXPECT_NE(gc_nbytes(kept[i]), 0u);
    }
    ZV_STATE_VM(sys_mutable)[0] = ZV_WORD_NULL;
}

TEST_F(GcPeakTest, PeakSurvivesDeinitAndRestartsAtInit) {
    make_garbage(50, 100);
    size_t peak = gc_peak_bytes_in_use();
    EXPECT_GE(peak, 50u * 100);
    zv_deinit();
    gc_deinit();
    EXPECT_EQ(gc_peak_bytes_in_use(), peak);
    // A fresh heap for the fixture's tear-down; the peak starts over.
    const size_t n = 64 * 1024;
    second_heap_ = (char *)port_malloc(n, false);
    ASSERT_NE(second_heap_, nullptr);
    gc_init(second_heap_, second_heap_ + n);
    EXPECT_EQ(gc_peak_bytes_in_use(), 0u);
    zv_init();
}

}  // namespace
