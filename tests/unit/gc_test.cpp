// Collected heap: block accounting, zeroing, resizing, collection of
// unreachable data, deep structures, finalisers, area growth and release.
#include <cstring>

#include "py/gc.h"
#include "py/msg.h"
#include "py/objexcept.h"
#include "py/state.h"
#include "tests/unit/zv_fixture.h"

namespace {

// Overwrites the unused stack below the caller so stale copies of pointers
// from earlier calls do not act as roots of the next collection.
__attribute__((noinline)) void wipe_stack_below() {
    volatile char buf[16384];
    for (size_t i = 0; i < sizeof(buf); ++i) {
        buf[i] = 0;
    }
}

void collect() {
    wipe_stack_below();
    gc_collect();
}

// A heap node of a linked structure: the collector follows `next`.
struct node_t {
    node_t *next;
    uint32_t payload;
};

// Finalisable test object: __del__ counts calls and may resurrect the object
// into `resurrect_slot`.
struct fin_obj_t {
    zv_obj_base_t base;
    uint32_t marker;
    node_t *child;
};

int g_del_calls;
bool g_resurrect;
fin_obj_t **g_resurrect_slot;
bool g_collect_inside_del;

zv_obj_t fin_del(zv_obj_t self_in) {
    ++g_del_calls;
    if (g_resurrect && g_resurrect_slot != nullptr) {
        *g_resurrect_slot = (fin_obj_t *)ZV_OBJ_TO_PTR(self_in);
    }
    if (g_collect_inside_del) {
        gc_collect();  // must do nothing while a collection runs
    }
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_1(fin_del_obj, fin_del);

const zv_rom_map_elem_t fin_locals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___del__), ZV_ROM_PTR(&fin_del_obj)},
};
ZV_DEFINE_CONST_DICT(fin_locals, fin_locals_table);
ZV_DEFINE_CONST_OBJ_TYPE(fin_type, ZV_QSTR_object, ZV_TYPE_FLAG_NONE, locals_dict, &fin_locals);

class GcTest : public ZvFixture {
protected:
    void SetUp() override {
        ZvFixture::SetUp();
        g_del_calls = 0;
        g_resurrect = false;
        g_resurrect_slot = nullptr;
        g_collect_inside_del = false;
    }
};

template <class Fn>
zv_obj_t catch_exc(Fn &&fn) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn();
        nlr_pop();
        return ZV_WORD_NULL;
    }
    return ZV_OBJ_FROM_PTR(nlr.ret_val);
}

// Test bodies run in a frame below a freshly wiped stack area: the test
// function's own frame may hold uninitialised slots with stale copies of
// pointers from earlier tests (the heap is rebuilt at the same address).
#define GC_TEST_F(fixture, name)                                  \
    __attribute__((noinline)) void name##_body();                 \
    TEST_F(fixture, name) {                                       \
        wipe_stack_below();                                       \
        name##_body();                                            \
    }                                                             \
    void name##_body()

// Pointers kept where the collector cannot see them: the addresses are
// disguised so that only the heap tables tell whether the blocks are live.
struct hidden_ptr {
    uintptr_t bits = 0;
    void set(void *p) { bits = ~(uintptr_t)p; }
    void *get() const { return (void *)~bits; }
};

// Raw pointers are only ever formed inside these helpers, never in a test
// body, where a callee-saved register could keep one alive by accident.
__attribute__((noinline)) bool is_live(const hidden_ptr &h) {
    return gc_nbytes(h.get()) != 0;
}

__attribute__((noinline)) void set_root(const hidden_ptr &h) {
    ZV_STATE_VM(sys_mutable)[0] = h.bits == 0 ? ZV_WORD_NULL : ZV_OBJ_FROM_PTR(h.get());
}

__attribute__((noinline)) void clear_roots() {
    ZV_STATE_VM(sys_mutable)[0] = ZV_WORD_NULL;
    ZV_STATE_VM(cwd_path) = ZV_WORD_NULL;
}

__attribute__((noinline)) void alloc_hidden(hidden_ptr *h, size_t n, unsigned flags) {
    h->set(gc_alloc(n, flags));
}

// Number of live nodes along a chain, checking payloads count down from n-1
// (chains built by prepending) or up from 0 (built by appending).
__attribute__((noinline)) size_t chain_length(const hidden_ptr &head, bool ascending) {
    size_t n = 0;
    for (node_t *nd = (node_t *)head.get(); nd != nullptr; nd = nd->next) {
        if (gc_nbytes(nd) == 0 || (ascending && nd->payload != n)) {
            return SIZE_MAX;
        }
        ++n;
    }
    return n;
}

__attribute__((noinline)) void make_chain(hidden_ptr *head, hidden_ptr *tail, size_t n) {
    node_t *first = nullptr;
    node_t *last = nullptr;
    for (size_t i = 0; i < n; ++i) {
        node_t *nd = m_new0(node_t, 1);
        nd->payload = (uint32_t)i;
        if (last == nullptr) {
            first = nd;
        } else {
            last->next = nd;
        }
        last = nd;
    }
    head->set(first);
    tail->set(last);
}

GC_TEST_F(GcTest, BlockAccountingAndZeroing) {
    struct {
        size_t request;
        size_t bytes;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {1000, 1008}};
    for (auto &c : cases) {
        byte *p = (byte *)gc_alloc(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(gc_nbytes(p), c.bytes) << c.request;
        EXPECT_EQ((uintptr_t)p % 16, 0u);
        for (size_t i = 0; i < c.bytes; ++i) {
            ASSERT_EQ(p[i], 0) << "byte " << i << " of a " << c.request << "-byte block";
        }
        memset(p, 0xA5, c.bytes);
        gc_free(p);
    }
    // A freed and reused block reads as zero again.
    byte *q = (byte *)gc_alloc(48, 0);
    for (size_t i = 0; i < 48; ++i) {
        EXPECT_EQ(q[i], 0);
    }
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
}

GC_TEST_F(GcTest, ReallocKeepsShrinksGrowsAndMoves) {
    byte *a = (byte *)gc_alloc(64, 0);
    byte *guard = (byte *)gc_alloc(16, 0);  // directly after a
    ASSERT_EQ(guard, a + 64);
    memset(a, 7, 64);
    // Shrinking keeps the address and frees the tail.
    EXPECT_EQ(gc_realloc(a, 20, false), a);
    EXPECT_EQ(gc_nbytes(a), 32u);
    // Growing into the freed blocks stays in place; the added bytes read zero.
    EXPECT_EQ(gc_realloc(a, 64, false), a);
    EXPECT_EQ(a[31], 7);
    EXPECT_EQ(a[32], 0);
    EXPECT_EQ(a[63], 0);
    // Growing past the guard needs a move.
    EXPECT_EQ(gc_realloc(a, 200, false), nullptr);
    EXPECT_EQ(gc_nbytes(a), 64u);
    byte *b = (byte *)gc_realloc(a, 200, true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[199], 0);
    EXPECT_EQ(gc_nbytes(a), 0u);
    // Null and zero sizes.
    byte *c = (byte *)gc_realloc(nullptr, 10, false);
    EXPECT_EQ(gc_nbytes(c), 16u);
    EXPECT_EQ(gc_realloc(c, 0, false), nullptr);
    EXPECT_EQ(gc_nbytes(c), 0u);
}

__attribute__((noinline)) void set_interior_root(const hidden_ptr &h, size_t offset) {
    ZV_STATE_VM(cwd_path) = ZV_OBJ_FROM_PTR((byte *)h.get() + offset);
}

// Growing in place measures the free run after an allocation: every table
// alignment of its end, every gap before the next allocation, every step.
GC_TEST_F(GcTest, ReallocGrowsInPlaceExactlyIntoTheGap) {
    for (size_t shift = 0; shift < 4; ++shift) {
        for (size_t have = 1; have <= 6; ++have) {
            for (size_t gap = 0; gap <= 9; ++gap) {
                for (size_t grow = 1; grow <= 11; ++grow) {
                    gc_collect();
                    byte *pad = shift ? (byte *)gc_alloc(shift * 16, 0) : nullptr;
                    byte *a = (byte *)gc_alloc(have * 16, 0);
                    byte *hole = gap ? (byte *)gc_alloc(gap * 16, 0) : nullptr;
                    byte *guard = (byte *)gc_alloc(16, 0);
                    ASSERT_EQ(guard, a + (have + gap) * 16);
                    gc_free(hole);
                    void *r = gc_realloc(a, (have + grow) * 16, false);
                    if (grow <= gap) {
                        ASSERT_EQ(r, a) << shift << " " << have << " " << gap << " " << grow;
                        ASSERT_EQ(gc_nbytes(a), (have + grow) * 16);
                    } else {
                        ASSERT_EQ(r, nullptr) << shift << " " << have << " " << gap << " " << grow;
                        ASSERT_EQ(gc_nbytes(a), have * 16);
                    }
                    ASSERT_EQ(gc_nbytes(guard), 16u);
                    gc_free(guard);
                    gc_free(a);
                    gc_free(pad);
                }
            }
        }
    }
}

GC_TEST_F(GcTest, UnreachableFreedReachableKeptInteriorIgnored) {
    hidden_ptr dead_head, dead_tail, live_head, live_tail, big;
    make_chain(&dead_head, &dead_tail, 5);
    make_chain(&live_head, &live_tail, 5);
    // A root (a scanned state word) to the live chain, and one to the second
    // block of a three-block allocation, which must not keep it alive.
    set_root(live_head);
    alloc_hidden(&big, 40, 0);
    set_interior_root(big, 16);
    collect();
    EXPECT_FALSE(is_live(dead_head));
    EXPECT_FALSE(is_live(dead_tail));
    EXPECT_TRUE(is_live(live_head));
    EXPECT_TRUE(is_live(live_tail));
    EXPECT_EQ(chain_length(live_head, true), 5u);
    EXPECT_FALSE(is_live(big));
    clear_roots();
    collect();
    EXPECT_FALSE(is_live(live_head));
    EXPECT_FALSE(is_live(live_tail));
}

GC_TEST_F(GcTest, DeepChainSurvivesMarkStackOverflow) {
    hidden_ptr head, tail;
    make_chain(&head, &tail, 1000);
    set_root(head);
    collect();
    EXPECT_EQ(chain_length(head, true), 1000u);
    clear_roots();
    collect();
    EXPECT_FALSE(is_live(tail));
}

__attribute__((noinline)) void make_data_holder(hidden_ptr *holder, hidden_ptr *target) {
    void *t = gc_alloc(16, 0);
    void **h = (void **)gc_alloc(16, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    h[0] = t;
    target->set(t);
    holder->set(h);
}

GC_TEST_F(GcTest, DataOnlyBlocksAreNotScanned) {
    hidden_ptr target, holder;
    make_data_holder(&holder, &target);
    set_root(holder);
    collect();
    EXPECT_TRUE(is_live(holder));
    EXPECT_FALSE(is_live(target));
    clear_roots();
}

__attribute__((noinline)) void make_finalisable(hidden_ptr *obj, hidden_ptr *child) {
    fin_obj_t *o = zv_obj_malloc_with_finaliser(fin_obj_t, &fin_type);
    o->marker = 0xC0FFEE;
    o->child = m_new0(node_t, 1);
    o->child->payload = 77;
    obj->set(o);
    child->set(o->child);
}

GC_TEST_F(GcTest, FinaliserRunsOnceThenObjectIsFreed) {
    hidden_ptr obj, child;
    make_finalisable(&obj, &child);
    collect();
    EXPECT_EQ(g_del_calls, 1);
    // It survives the collection that ran its finaliser; the next frees it
    // without a second call.
    EXPECT_TRUE(is_live(obj));
    EXPECT_TRUE(is_live(child));
    collect();
    EXPECT_EQ(g_del_calls, 1);
    EXPECT_FALSE(is_live(obj));
    EXPECT_FALSE(is_live(child));
    collect();
    EXPECT_EQ(g_del_calls, 1);
}

fin_obj_t *g_slot;  // plain global: not a root

__attribute__((noinline)) bool slot_holds(const hidden_ptr &h) {
    return (void *)g_slot == h.get();
}

__attribute__((noinline)) void root_from_slot() {
    ZV_STATE_VM(sys_mutable)[0] = ZV_OBJ_FROM_PTR(g_slot);
    g_slot = nullptr;
}

__attribute__((noinline)) void scribble_free_blocks() {
    for (int i = 0; i < 50; ++i) {
        memset(gc_alloc(32, 0), 0xEE, 32);
    }
}

__attribute__((noinline)) bool resurrected_intact(const hidden_ptr &h) {
    fin_obj_t *o = (fin_obj_t *)h.get();
    return o->base.type == &fin_type && o->marker == 0xC0FFEE && gc_nbytes(o->child) != 0 && o->child->payload == 77;
}

GC_TEST_F(GcTest, ResurrectingFinaliserKeepsObjectAndChildrenValid) {
    hidden_ptr obj, child;
    make_finalisable(&obj, &child);
    g_slot = nullptr;
    g_resurrect = true;
    g_resurrect_slot = &g_slot;
    collect();
    ASSERT_EQ(g_del_calls, 1);
    ASSERT_TRUE(slot_holds(obj));
    // Keep it reachable from a root from now on; reuse any freed blocks.
    root_from_slot();
    g_resurrect = false;
    scribble_free_blocks();
    collect();
    EXPECT_TRUE(is_live(obj));
    EXPECT_TRUE(is_live(child));
    EXPECT_TRUE(resurrected_intact(obj));
    EXPECT_EQ(g_del_calls, 1);
    clear_roots();
    collect();
    EXPECT_FALSE(is_live(obj));
    EXPECT_EQ(g_del_calls, 1);
}

GC_TEST_F(GcTest, CollectFromFinaliserDoesNothing) {
    hidden_ptr obj, child;
    make_finalisable(&obj, &child);
    g_collect_inside_del = true;
    collect();
    EXPECT_EQ(g_del_calls, 1);
    EXPECT_FALSE(gc_is_locked());
}

GC_TEST_F(GcTest, LockedHeapRefusesAllocation) {
    gc_lock();
    EXPECT_TRUE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_realloc(nullptr, 16, true), nullptr);
    zv_obj_t exc = catch_exc([] { m_malloc(16); });
    gc_unlock();
    EXPECT_FALSE(gc_is_locked());
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_MemoryError);
    EXPECT_NE(gc_alloc(16, 0), nullptr);
}

GC_TEST_F(GcTest, SweepAllRunsEveryFinaliser) {
    hidden_ptr a, b, c, d;
    make_finalisable(&a, &b);
    make_finalisable(&c, &d);
    set_root(a);  // even reachable ones
    gc_sweep_all();
    EXPECT_EQ(g_del_calls, 2);
    EXPECT_FALSE(is_live(a));
    EXPECT_FALSE(is_live(c));
    clear_roots();
}

// The same finaliser on a type flagged as a user class.
ZV_DEFINE_CONST_OBJ_TYPE(fin_user_type, ZV_QSTR_object, ZV_TYPE_FLAG_USER_CLASS, locals_dict, &fin_locals);

__attribute__((noinline)) void make_user_finalisable() {
    fin_obj_t *o = zv_obj_malloc_with_finaliser(fin_obj_t, &fin_user_type);
    o->marker = 1;
}

GC_TEST_F(GcTest, TeardownAfterNamesAreForgottenSkipsPythonFinalisers) {
    hidden_ptr native_obj, child;
    make_finalisable(&native_obj, &child);
    make_user_finalisable();
    qstr_from_str("a_name_made_at_run_time");
    // The order of an interpreter's end: names first, then the heap. Python
    // code could not run any more; native finalisers still do.
    qstr_reset();
    gc_deinit();
    EXPECT_EQ(g_del_calls, 1);
}

GC_TEST_F(GcTest, InfoCountsBlocksAndRuns) {
    gc_collect();
    gc_info_t before;
    gc_info(&before);
    EXPECT_EQ(before.used + before.free, before.total);
    void *one = gc_alloc(16, 0);
    void *two = gc_alloc(32, 0);
    void *five = gc_alloc(80, 0);
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.used, before.used + 8 * 16);
    EXPECT_EQ(after.num_1block, before.num_1block + 1);
    EXPECT_EQ(after.num_2block, before.num_2block + 1);
    EXPECT_GE(after.max_block, 5u);
    EXPECT_LE(after.max_free, after.free / 16);
    gc_free(one);
    gc_free(two);
    gc_free(five);
    gc_info(&after);
    EXPECT_EQ(after.used, before.used);
}

TEST(GcLifecycle, AllocationBetweenInterpretersIsRefused) {
    alignas(16) static byte mem[4096];
    gc_init(mem, mem + sizeof(mem));
    EXPECT_TRUE(gc_alloc_possible());
    EXPECT_NE(gc_alloc(16, 0), nullptr);
    gc_deinit();
    EXPECT_FALSE(gc_alloc_possible());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(ZV_STATE_MEM(area).next, nullptr);  // and the heap did not grow
}

// A small first area so that growth is easy to provoke.
class GcGrowthTest : public GcTest {
protected:
    size_t heap_bytes() const override { return 4096; }
};

size_t area_count() {
    size_t n = 0;
    for (zv_state_mem_area_t *a = &ZV_STATE_MEM(area); a != nullptr; a = a->next) {
        ++n;
    }
    return n;
}

__attribute__((noinline)) void fill_heap(hidden_ptr *first_big, size_t n) {
    // Keeps the blocks reachable through a chain rooted in a state word.
    node_t *prev = nullptr;
    for (size_t i = 0; i < n; ++i) {
        node_t *nd = (node_t *)m_malloc(512);
        nd->next = prev;
        prev = nd;
    }
    first_big->set(prev);
    ZV_STATE_VM(sys_mutable)[0] = ZV_OBJ_FROM_PTR(prev);
}

GC_TEST_F(GcGrowthTest, HeapGrowsThenGivesEmptyAreasBack) {
    gc_info_t before;
    gc_info(&before);
    size_t areas_before = area_count();
    hidden_ptr chain;
    fill_heap(&chain, 40);  // 20 KiB: far beyond the first area
    gc_info_t grown;
    gc_info(&grown);
    EXPECT_GT(area_count(), areas_before);
    EXPECT_GT(grown.total, before.total);
    // Every block survived the collections made while growing.
    EXPECT_EQ(chain_length(chain, false), 40u);
    clear_roots();
    collect();
    EXPECT_EQ(area_count(), 1u);
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.total, before.total);
}

GC_TEST_F(GcGrowthTest, WithoutAutoCollectAllocationGrowsInsteadOfCollecting) {
    ZV_STATE_MEM(gc_auto_collect_enabled) = 0;
    size_t areas = area_count();
    hidden_ptr garbage_head, garbage_tail;
    make_chain(&garbage_head, &garbage_tail, 300);  // more one-block nodes than the area holds
    EXPECT_NE(m_malloc(1024), nullptr);
    EXPECT_GT(area_count(), areas);
    EXPECT_TRUE(is_live(garbage_head));  // nothing was collected on the way
    ZV_STATE_MEM(gc_auto_collect_enabled) = 1;
    collect();
    EXPECT_FALSE(is_live(garbage_head));
}

GC_TEST_F(GcGrowthTest, ExhaustionReportsRequestedSize) {
    zv_obj_t exc = catch_exc([] { m_malloc(64u * 1024 * 1024); });
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_MemoryError);
    vstr_t v;
    zv_print_t p;
    vstr_init_print(&v, 16, &p);
    zv_obj_print_helper(&p, exc, PRINT_STR);
    EXPECT_EQ(std::string(v.buf, v.len), "memory allocation failed, allocating 67108864 bytes");
}

// Random allocation, resizing, freeing and collection against a shadow copy
// of every live block's size and contents.
struct shadow_t {
    size_t size;
    byte fill;
};

__attribute__((noinline)) bool block_intact(void *p, const shadow_t &s) {
    const byte *b = (const byte *)p;
    if (gc_nbytes(p) < s.size || gc_nbytes(p) >= s.size + 16) {
        return false;
    }
    for (size_t i = 0; i < s.size; ++i) {
        if (b[i] != s.fill) {
            return false;
        }
    }
    return true;
}

// Where a plain first-fit search over every area from the start would put n
// bytes, or null if no run is free: what the search hints must reproduce.
__attribute__((noinline)) void *naive_first_fit(size_t n_bytes) {
    const size_t n = (n_bytes + 15) / 16;
    for (zv_state_mem_area_t *a = &ZV_STATE_MEM(area); a != nullptr; a = a->next) {
        size_t run = 0;
        for (size_t b = 0; b < a->gc_alloc_table_byte_len * 4; ++b) {
            unsigned kind = (a->gc_alloc_table_start[b / 4] >> (2 * (b % 4))) & 3;
            run = kind == 0 ? run + 1 : 0;
            if (run == n) {
                return a->gc_pool_start + (b + 1 - n) * 16;
            }
        }
    }
    return nullptr;
}

GC_TEST_F(GcGrowthTest, RandomOperationsKeepBlocksIntact) {
    const size_t n = 64;
    // The root table is itself a heap block, reachable from a state word.
    void **table = (void **)m_malloc(n * sizeof(void *));
    ZV_STATE_VM(sys_mutable)[0] = ZV_OBJ_FROM_PTR(table);
    shadow_t shadow[64] = {};
    uint32_t rng = 2463534242u;
    auto next = [&rng]() {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    };
    for (int step = 0; step < 20000; ++step) {
        size_t k = next() % n;
        unsigned op = next() % 10;
        if (op < 4 || table[k] == nullptr) {
            size_t size = 1 + next() % (next() % 8 == 0 ? 2000 : 100);
            void *expected = naive_first_fit(size);
            byte *p = (byte *)gc_alloc(size, GC_ALLOC_FLAG_DO_NOT_COLLECT);
            ASSERT_NE(p, nullptr) << "step " << step;
            if (expected != nullptr) {
                ASSERT_EQ((void *)p, expected) << "first fit, step " << step << ", " << size << " bytes";
            }
            gc_free(table[k]);
            memset(p, (int)(k + 1), size);
            table[k] = p;
            shadow[k] = {size, (byte)(k + 1)};
        } else if (op < 7) {
            size_t size = 1 + next() % 300;
            bool move = next() % 2;
            byte *p = (byte *)gc_realloc(table[k], size, move);
            if (p == nullptr) {
                ASSERT_FALSE(move);
                continue;
            }
            size_t kept = size < shadow[k].size ? size : shadow[k].size;
            for (size_t i = 0; i < kept; ++i) {
                ASSERT_EQ(p[i], shadow[k].fill) << "step " << step;
            }
            memset(p, (int)(k + 1), size);
            table[k] = p;
            shadow[k].size = size;
        } else if (op < 9) {
            gc_free(table[k]);
            table[k] = nullptr;
        } else {
            gc_collect();
        }
        if (step % 1000 == 0) {
            for (size_t i = 0; i < n; ++i) {
                if (table[i] != nullptr) {
                    ASSERT_TRUE(block_intact(table[i], shadow[i])) << "slot " << i << " step " << step;
                }
            }
        }
    }
    gc_collect();
    for (size_t i = 0; i < n; ++i) {
        if (table[i] != nullptr) {
            EXPECT_TRUE(block_intact(table[i], shadow[i])) << "slot " << i;
        }
    }
    clear_roots();
}

TEST(GcLayout, AreaTablesFitBeforeThePool) {
    // Area sizes around every residue of the table arithmetic.
    alignas(16) static byte mem[8192 + 64];
    for (size_t size = 64; size < 8192; size += 4) {
        gc_init(mem, mem + size);
        zv_state_mem_area_t *a = &ZV_STATE_MEM(area);
        size_t atb = a->gc_alloc_table_byte_len;
        size_t ftb = (atb * 4 + 7) / 8;
        ASSERT_LE(a->gc_collect_table_start + ftb, a->gc_pool_start) << size;
        ASSERT_EQ(a->gc_pool_end - a->gc_pool_start, (ptrdiff_t)(atb * 64)) << size;
        ASSERT_LE(a->gc_pool_end, mem + size);
        // No more than one table byte's worth of space is wasted.
        ASSERT_LT((size_t)(a->gc_pool_start - a->gc_collect_table_start - ftb), 66u + 16u) << size;
    }
    gc_deinit();
}

}  // namespace
