// The collected heap: areas, allocation, conservative mark-and-sweep.
#include "py/gc.h"

#include <csetjmp>

#include "ports/zephyr-tw/supervisor/port.h"
#include "py/obj.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/shared/safe_mode.h"

#define BYTES_PER_BLOCK ((size_t)ZV_GC_BYTES_PER_BLOCK)
#define BLOCKS_PER_ATB (4)
#define BLOCKS_PER_FTB (8)

#define AT_FREE (0)
#define AT_HEAD (1)
#define AT_TAIL (2)
#define AT_MARK (3)

#define GC_LOCK_COLLECTING (1)
#define GC_LOCK_STEP (2)

typedef zv_state_mem_area_t area_t;

// ---- Table access --------------------------------------------------------------

static inline unsigned atb_get_kind(const area_t *area, size_t block) {
    return (area->gc_alloc_table_start[block / BLOCKS_PER_ATB] >> (2 * (block % BLOCKS_PER_ATB))) & 3;
}
static inline void atb_set_kind(area_t *area, size_t block, unsigned kind) {
    byte *b = &area->gc_alloc_table_start[block / BLOCKS_PER_ATB];
    unsigned shift = 2 * (block % BLOCKS_PER_ATB);
    *b = (byte)((*b & ~(3u << shift)) | (kind << shift));
}
static inline bool ftb_get(const area_t *area, size_t block) {
    return (area->gc_finaliser_table_start[block / BLOCKS_PER_FTB] >> (block % BLOCKS_PER_FTB)) & 1;
}
static inline void ftb_set(area_t *area, size_t block) {
    area->gc_finaliser_table_start[block / BLOCKS_PER_FTB] |= (byte)(1u << (block % BLOCKS_PER_FTB));
}
static inline void ftb_clear(area_t *area, size_t block) {
    area->gc_finaliser_table_start[block / BLOCKS_PER_FTB] &= (byte)~(1u << (block % BLOCKS_PER_FTB));
}
static inline bool ctb_get(const area_t *area, size_t block) {
    return (area->gc_collect_table_start[block / BLOCKS_PER_FTB] >> (block % BLOCKS_PER_FTB)) & 1;
}
static inline void ctb_set(area_t *area, size_t block) {
    area->gc_collect_table_start[block / BLOCKS_PER_FTB] |= (byte)(1u << (block % BLOCKS_PER_FTB));
}
static inline void ctb_clear(area_t *area, size_t block) {
    area->gc_collect_table_start[block / BLOCKS_PER_FTB] &= (byte)~(1u << (block % BLOCKS_PER_FTB));
}
// Sets blocks [first, last] to one kind, whole table bytes at a time in the
// middle.
static inline void atb_fill(area_t *area, size_t first, size_t last, unsigned kind) {
    size_t b = first;
    for (; b <= last && b % BLOCKS_PER_ATB != 0; ++b) {
        atb_set_kind(area, b, kind);
    }
    size_t whole = (last + 1 - b) / BLOCKS_PER_ATB;
    if (b <= last && whole != 0) {
        memset(&area->gc_alloc_table_start[b / BLOCKS_PER_ATB], (int)(kind * 0x55u), whole);
        b += whole * BLOCKS_PER_ATB;
    }
    for (; b <= last; ++b) {
        atb_set_kind(area, b, kind);
    }
}
// Marks blocks [first, last] as tails (the run was free).
static inline void atb_set_tails(area_t *area, size_t first, size_t last) {
    atb_fill(area, first, last, AT_TAIL);
}
static inline size_t area_total_blocks(const area_t *area) {
    return area->gc_alloc_table_byte_len * BLOCKS_PER_ATB;
}
static inline byte *block_ptr(const area_t *area, size_t block) {
    return area->gc_pool_start + block * BYTES_PER_BLOCK;
}
static inline size_t ptr_block(const area_t *area, const void *ptr) {
    return (size_t)((const byte *)ptr - area->gc_pool_start) / BYTES_PER_BLOCK;
}
static inline area_t *first_area(void) {
    return &ZV_STATE_MEM(area);
}

// Eight allocation-table bytes (32 blocks), read without alignment.
static inline uint64_t atb_word(const byte *p) {
    uint64_t w;
    memcpy(&w, p, sizeof(w));
    return w;
}
constexpr uint64_t kAtbLowBits = 0x5555555555555555ull;

// Length of the run of blocks of one kind that starts at `from`, counting
// at most `limit` blocks: table bytes and words of that kind are skipped
// whole, so long allocations are measured without a step per block.
static size_t atb_run_length(const area_t *area, size_t from, unsigned kind, size_t limit) {
    const size_t total = area_total_blocks(area);
    const size_t end = limit < total - from ? from + limit : total;
    const byte *atb = area->gc_alloc_table_start;
    const byte fill = (byte)(kind * 0x55u);
    size_t b = from;
    while (b < end && b % BLOCKS_PER_ATB != 0) {
        if (atb_get_kind(area, b) != kind) {
            return b - from;
        }
        ++b;
    }
    if (b == end) {
        return b - from;
    }
    // b is at a table-byte boundary now.
    size_t i = b / BLOCKS_PER_ATB;
    const size_t end_atb = end / BLOCKS_PER_ATB;
    while (i + 8 <= end_atb && atb_word(atb + i) == fill * 0x0101010101010101ull) {
        i += 8;
    }
    while (i < end_atb && atb[i] == fill) {
        ++i;
    }
    b = i * BLOCKS_PER_ATB;
    while (b < end && atb_get_kind(area, b) == kind) {
        ++b;
    }
    return b - from;
}

// Free blocks directly before block `end`, counting at most `limit`.
static size_t atb_free_run_before(const area_t *area, size_t end, size_t limit) {
    const size_t stop = end > limit ? end - limit : 0;
    const byte *atb = area->gc_alloc_table_start;
    size_t b = end;
    while (b > stop && b % BLOCKS_PER_ATB != 0) {
        if (atb_get_kind(area, b - 1) != AT_FREE) {
            return end - b;
        }
        --b;
    }
    while (b >= stop + BLOCKS_PER_ATB && atb[b / BLOCKS_PER_ATB - 1] == 0) {
        b -= BLOCKS_PER_ATB;
    }
    while (b > stop && atb_get_kind(area, b - 1) == AT_FREE) {
        --b;
    }
    return end - b;
}

// Blocks of the allocation whose head is at `block` (head and tails).
static inline size_t alloc_length(const area_t *area, size_t block) {
    const size_t next = block + 1;
    if (next >= area_total_blocks(area) || atb_get_kind(area, next) != AT_TAIL) {
        return 1;  // most objects
    }
    return 1 + atb_run_length(area, next, AT_TAIL, SIZE_MAX);
}

// ---- Areas -------------------------------------------------------------------------

static void area_setup(area_t *area, byte *start, byte *end) {
    end = (byte *)((uintptr_t)end & ~(uintptr_t)(BYTES_PER_BLOCK - 1));
    size_t total = end > start ? (size_t)(end - start) : 0;
    // Each allocation-table byte costs 66 bytes: itself, half a byte of each
    // one-bit table and four 16-byte blocks.
    size_t atb_len = total == 0 ? 0 : ((total - 1) * 8) / 528;
    size_t ftb_len = (atb_len * BLOCKS_PER_ATB + BLOCKS_PER_FTB - 1) / BLOCKS_PER_FTB;
    area->next = nullptr;
    area->gc_alloc_table_start = start;
    area->gc_alloc_table_byte_len = atb_len;
    area->gc_finaliser_table_start = start + atb_len + 1;
    area->gc_collect_table_start = area->gc_finaliser_table_start + ftb_len;
    area->gc_pool_start = end - atb_len * BLOCKS_PER_ATB * BYTES_PER_BLOCK;
    area->gc_pool_end = end;
    area->gc_last_free_atb_index = 0;
    area->gc_last_used_block = 0;
    zv_check(area->gc_pool_start >= area->gc_collect_table_start + ftb_len || atb_len == 0);
    memset(start, 0, (size_t)(area->gc_collect_table_start + ftb_len - start));
}

static void update_pool_bounds(void) {
    byte *lo = nullptr;
    byte *hi = nullptr;
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        if (a->gc_alloc_table_byte_len == 0) {
            continue;
        }
        if (lo == nullptr || a->gc_pool_start < lo) {
            lo = a->gc_pool_start;
        }
        if (hi == nullptr || a->gc_pool_end > hi) {
            hi = a->gc_pool_end;
        }
    }
    ZV_STATE_MEM(area_pool_min) = lo;
    ZV_STATE_MEM(area_pool_max) = hi;
}

// Search hints for multi-block runs, one per size class. Class k holds
// requests of at least kRunHintMin[k] blocks (and fewer than the next
// class's minimum); its hint says that no free run of kRunHintMin[k] or more
// blocks starts before it, so a search for any request of the class may
// start there and still finds the run a first-fit search from the start of
// the heap would.
constexpr uint16_t kRunHintMin[ZV_GC_RUN_HINTS] = {2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 24, 32, 48, 64, 96, 128};
// Frees measure the free run around them up to this many blocks (the
// largest class minimum; see run_hints_note_free).
constexpr size_t kRunMeasureCap = 128;

static_assert(kRunHintMin[0] == 2, "one-block requests use the area search start instead");
static constexpr bool run_hint_classes_ascend(void) {
    for (size_t k = 1; k < ZV_GC_RUN_HINTS; ++k) {
        if (kRunHintMin[k] <= kRunHintMin[k - 1]) {
            return false;
        }
    }
    return true;
}
static_assert(run_hint_classes_ascend(), "hint classes must ascend");
static_assert(kRunMeasureCap >= kRunHintMin[ZV_GC_RUN_HINTS - 1], "a capped measurement must reach every class");

// Class of a request of n >= 2 blocks.
static inline size_t run_hint_class(size_t n) {
    if (n <= 9) {
        return n - 2;
    }
    size_t k = ZV_GC_RUN_HINTS - 1;
    while (kRunHintMin[k] > n) {
        --k;
    }
    return k;
}

static void run_hints_reset(void) {
    for (size_t k = 0; k < ZV_GC_RUN_HINTS; ++k) {
        ZV_STATE_MEM(gc_run_hint_area)[k] = nullptr;
    }
}

// Whether area a comes before area b in search order (areas are few, and
// new ones are appended).
static bool area_before(const area_t *a, const area_t *b) {
    for (const area_t *x = first_area(); x != nullptr; x = x->next) {
        if (x == a) {
            return true;
        }
        if (x == b) {
            return false;
        }
    }
    return false;
}

// Blocks [first, first + n) of area became free. The free run around them
// (measured up to kRunMeasureCap blocks) may now hold runs of the classes
// whose minimum it reaches: those hints move back to the run's start. When
// the free blocks before `first` alone reach the cap, that run was already
// long enough for every class before this free, so it lay after every hint
// and the measured start, though not its true start, is a safe bound.
static void run_hints_note_free(area_t *area, size_t first, size_t n) {
    bool any = false;
    for (size_t k = 0; k < ZV_GC_RUN_HINTS && !any; ++k) {
        any = ZV_STATE_MEM(gc_run_hint_area)[k] != nullptr;
    }
    if (!any) {
        return;  // every search starts at the front anyway (after a sweep)
    }
    const size_t before = atb_free_run_before(area, first, kRunMeasureCap);
    const size_t b = first - before;
    const size_t e = first + n + atb_run_length(area, first + n, AT_FREE, kRunMeasureCap);
    const size_t run = e - b;
    const size_t atb = b / BLOCKS_PER_ATB;
    for (size_t k = 0; k < ZV_GC_RUN_HINTS && (kRunHintMin[k] <= run || run >= kRunMeasureCap); ++k) {
        area_t *h = ZV_STATE_MEM(gc_run_hint_area)[k];
        if (h == nullptr) {
            continue;
        }
        if (h == area) {
            if (atb < ZV_STATE_MEM(gc_run_hint_atb)[k]) {
                ZV_STATE_MEM(gc_run_hint_atb)[k] = atb;
            }
        } else if (area_before(area, h)) {
            ZV_STATE_MEM(gc_run_hint_area)[k] = area;
            ZV_STATE_MEM(gc_run_hint_atb)[k] = atb;
        }
    }
}

void gc_init(void *start, void *end) {
    area_setup(first_area(), (byte *)start, (byte *)end);
    update_pool_bounds();
    ZV_STATE_THREAD(gc_lock_depth) = 0;
    ZV_STATE_MEM(gc_last_free_area) = first_area();
    ZV_STATE_MEM(gc_auto_collect_enabled) = 1;
    ZV_STATE_MEM(gc_stack_overflow) = 0;
    ZV_STATE_MEM(gc_qstrs_dropped) = 0;
    ZV_STATE_MEM(gc_blocks_in_use) = 0;
    ZV_STATE_MEM(gc_peak_blocks_in_use) = 0;
    ZV_STATE_MEM(gc_peak_live_blocks) = 0;
    ZV_STATE_MEM(gc_collections) = 0;
    run_hints_reset();
    ZV_STATE_MEM(gc_release_epoch)++;
}

static inline void count_blocks_taken(size_t n) {
    size_t now = ZV_STATE_MEM(gc_blocks_in_use) + n;
    ZV_STATE_MEM(gc_blocks_in_use) = now;
    if (now > ZV_STATE_MEM(gc_peak_blocks_in_use)) {
        ZV_STATE_MEM(gc_peak_blocks_in_use) = now;
    }
}

static inline void count_blocks_given_back(size_t n) {
    zv_assert(ZV_STATE_MEM(gc_blocks_in_use) >= n);
    ZV_STATE_MEM(gc_blocks_in_use) -= n;
    if (n >= GC_RELEASE_EPOCH_MIN_BLOCKS) {
        ZV_STATE_MEM(gc_release_epoch)++;
    }
}

uint32_t gc_release_epoch(void) {
    return ZV_STATE_MEM(gc_release_epoch);
}

size_t gc_peak_bytes_in_use(void) {
    return ZV_STATE_MEM(gc_peak_blocks_in_use) * BYTES_PER_BLOCK;
}

size_t gc_peak_live_bytes(void) {
    return ZV_STATE_MEM(gc_peak_live_blocks) * BYTES_PER_BLOCK;
}

uint32_t gc_collection_count(void) {
    return ZV_STATE_MEM(gc_collections);
}

void gc_add(void *start, void *end) {
    area_t *area = (area_t *)start;
    area_setup(area, (byte *)start + sizeof(area_t), (byte *)end);
    area_t *last = first_area();
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = area;
    update_pool_bounds();
}

bool gc_alloc_possible(void) {
    return ZV_STATE_MEM(area).gc_pool_start != nullptr && ZV_STATE_MEM(area).gc_alloc_table_byte_len != 0;
}

void gc_lock(void) {
    ZV_STATE_THREAD(gc_lock_depth) += GC_LOCK_STEP;
}

void gc_unlock(void) {
    zv_assert(ZV_STATE_THREAD(gc_lock_depth) >= GC_LOCK_STEP);
    ZV_STATE_THREAD(gc_lock_depth) -= GC_LOCK_STEP;
}

bool gc_is_locked(void) {
    return ZV_STATE_THREAD(gc_lock_depth) != 0;
}

zv_state_mem_area_t *gc_get_ptr_area(const void *ptr) {
    const byte *p = (const byte *)ptr;
    if (p < ZV_STATE_MEM(area_pool_min) || p >= ZV_STATE_MEM(area_pool_max)) {
        return nullptr;
    }
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        if (p >= a->gc_pool_start && p < a->gc_pool_end) {
            return a;
        }
    }
    return nullptr;
}

bool gc_ptr_on_heap(const void *ptr) {
    return gc_get_ptr_area(ptr) != nullptr;
}

size_t gc_get_max_new_split(void) {
    return port_heap_get_largest_free_size();
}

size_t gc_get_total_heap_size_for_blocks(size_t n_blocks) {
    size_t r = (n_blocks + 3) & ~(size_t)3;
    // Pool, allocation table, the two one-bit tables, the area record and
    // slack for the spare table byte and alignment.
    size_t size = r * BYTES_PER_BLOCK + r / 4 + 2 * ((r + 7) / 8) + sizeof(area_t) + 32;
    return size & ~(BYTES_PER_BLOCK - 1);
}

// ---- Allocation ----------------------------------------------------------------------

static size_t total_blocks_all_areas(void) {
    size_t n = 0;
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        n += area_total_blocks(a);
    }
    return n;
}

// Adds an area big enough for n_blocks (about doubling the heap); false if
// the supervisor allocator cannot supply it.
static bool gc_try_add_heap(size_t n_blocks) {
    size_t need = gc_get_total_heap_size_for_blocks(n_blocks);
    size_t avail = gc_get_max_new_split();
    if (need > avail) {
        return false;
    }
    size_t size = gc_get_total_heap_size_for_blocks(total_blocks_all_areas());
    if (size < need) {
        size = need;
    }
    if (size > avail) {
        size = avail;
    }
    size &= ~(BYTES_PER_BLOCK - 1);
    void *mem = port_malloc(size, false);
    if (mem == nullptr) {
        return false;
    }
    zv_assert(((uintptr_t)mem >> 16 >> 16) == 0);
    gc_add(mem, (byte *)mem + size);
    return true;
}

// Marks [start_block, end_block] of area as a new allocation and returns it.
static void *take_run(area_t *area, size_t start_block, size_t end_block, unsigned alloc_flags) {
    const size_t n_blocks = end_block - start_block + 1;
    if (end_block > area->gc_last_used_block) {
        area->gc_last_used_block = end_block;
    }
    atb_set_kind(area, start_block, AT_HEAD);
    atb_set_tails(area, start_block + 1, end_block);
    byte *ret = block_ptr(area, start_block);
    memset(ret, 0, n_blocks * BYTES_PER_BLOCK);
    count_blocks_taken(n_blocks);
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        ftb_set(area, start_block);
    }
    if (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) {
        ctb_clear(area, start_block);
    } else {
        ctb_set(area, start_block);
    }
    return ret;
}

// First-fit search for n_blocks free blocks in the areas from `area` on. In
// the first area the search starts at ATB index `from` when that is past the
// area's own search start. Marks the run as an allocation and returns it, or
// null. Multi-block searches also note where the first free run of their
// class's minimum length began, which becomes the class's new hint.
static void *alloc_in_areas(area_t *area, size_t from, size_t n_blocks, unsigned alloc_flags) {
    const bool hinted = n_blocks >= 2;
    const size_t hint_class = hinted ? run_hint_class(n_blocks) : 0;
    const size_t class_min = hinted ? kRunHintMin[hint_class] : n_blocks;
    area_t *seen_area = nullptr;  // first run of class_min free blocks met
    size_t seen_block = 0;
    area_t *last_area = area;
    for (; area != nullptr; area = area->next, from = 0) {
        last_area = area;
        const byte *atb = area->gc_alloc_table_start;
        const size_t atb_len = area->gc_alloc_table_byte_len;
        size_t n_free = 0;
        size_t i = area->gc_last_free_atb_index > from ? area->gc_last_free_atb_index : from;
        while (i < atb_len) {
            if (i + 8 <= atb_len) {
                // 32 blocks at once while they are all free and cannot
                // complete the run, or all in use.
                uint64_t w = atb_word(atb + i);
                if (w == 0 && n_free + 32 < n_blocks) {
                    if (seen_area == nullptr && n_free + 32 >= class_min) {
                        seen_area = area;
                        seen_block = i * BLOCKS_PER_ATB - n_free;
                    }
                    n_free += 32;
                    i += 8;
                    continue;
                }
                if (((w | (w >> 1)) & kAtbLowBits) == kAtbLowBits) {
                    n_free = 0;
                    i += 8;
                    continue;
                }
            }
            byte a = atb[i];
            if (a == 0 && n_free + BLOCKS_PER_ATB < n_blocks) {
                // Four free blocks that cannot complete the run yet.
                if (seen_area == nullptr && n_free + BLOCKS_PER_ATB >= class_min) {
                    seen_area = area;
                    seen_block = i * BLOCKS_PER_ATB - n_free;
                }
                n_free += BLOCKS_PER_ATB;
                ++i;
                continue;
            }
            if (((a | (a >> 1)) & 0x55) == 0x55) {
                // All four blocks in use.
                n_free = 0;
                ++i;
                continue;
            }
            for (unsigned j = 0; j < BLOCKS_PER_ATB; ++j) {
                if (((a >> (2 * j)) & 3) != AT_FREE) {
                    n_free = 0;
                    continue;
                }
                ++n_free;
                const size_t block = i * BLOCKS_PER_ATB + j;
                if (n_free == class_min && seen_area == nullptr) {
                    seen_area = area;
                    seen_block = block + 1 - n_free;
                }
                if (n_free < n_blocks) {
                    continue;
                }
                const size_t start_block = block + 1 - n_blocks;
                if (!hinted) {
                    ZV_STATE_MEM(gc_last_free_area) = area;
                    area->gc_last_free_atb_index = (block + 1) / BLOCKS_PER_ATB;
                } else if (seen_area == area && seen_block == start_block) {
                    // This run was the first of the class's length: what is
                    // left of it starts after the new allocation.
                    ZV_STATE_MEM(gc_run_hint_area)[hint_class] = area;
                    ZV_STATE_MEM(gc_run_hint_atb)[hint_class] = (block + 1) / BLOCKS_PER_ATB;
                } else {
                    ZV_STATE_MEM(gc_run_hint_area)[hint_class] = seen_area;
                    ZV_STATE_MEM(gc_run_hint_atb)[hint_class] = seen_block / BLOCKS_PER_ATB;
                }
                return take_run(area, start_block, block, alloc_flags);
            }
            ++i;
        }
        if (!hinted && from == 0) {
            // Every block of this area from its search start is in use.
            area->gc_last_free_atb_index = atb_len;
        }
    }
    if (hinted) {
        // Nothing long enough: the first run of the class's minimum, or the
        // end of the last area, bounds later searches of this class.
        if (seen_area != nullptr) {
            ZV_STATE_MEM(gc_run_hint_area)[hint_class] = seen_area;
            ZV_STATE_MEM(gc_run_hint_atb)[hint_class] = seen_block / BLOCKS_PER_ATB;
        } else if (last_area != nullptr) {
            ZV_STATE_MEM(gc_run_hint_area)[hint_class] = last_area;
            ZV_STATE_MEM(gc_run_hint_atb)[hint_class] = last_area->gc_alloc_table_byte_len;
        }
    }
    return nullptr;
}

void *gc_alloc(size_t n_bytes, unsigned alloc_flags) {
    size_t n_blocks = (n_bytes + BYTES_PER_BLOCK - 1) / BYTES_PER_BLOCK;
    if (n_blocks == 0) {
        return nullptr;
    }
    if (ZV_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    if (ZV_STATE_MEM(gc_last_free_area) == nullptr) {
        // No heap was ever set up: the firmware has gone wrong.
        reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
    }
    if (!gc_alloc_possible()) {
        // The interpreter has ended (the first area is cleared): refused, and
        // the heap must not grow either, since an area added now would
        // outlive every later gc_init.
        return nullptr;
    }
    bool collected = !ZV_STATE_MEM(gc_auto_collect_enabled);
    bool added = false;
    for (;;) {
        // First fit, started at the search hint of this size class when
        // there is one, so runs do not rescan the full front of the heap
        // each time (and long-lived objects stay packed at the front).
        area_t *start_area = ZV_STATE_MEM(gc_last_free_area);
        size_t from = 0;
        if (n_blocks >= 2) {
            const size_t k = run_hint_class(n_blocks);
            if (ZV_STATE_MEM(gc_run_hint_area)[k] != nullptr) {
                start_area = ZV_STATE_MEM(gc_run_hint_area)[k];
                from = ZV_STATE_MEM(gc_run_hint_atb)[k];
            }
        }
        void *ret = alloc_in_areas(start_area, from, n_blocks, alloc_flags);
        if (ret != nullptr) {
            return ret;
        }
        if (!collected) {
            gc_collect();
            collected = true;
            if (!added && total_blocks_all_areas() * BYTES_PER_BLOCK < ZV_GC_EAGER_GROWTH_BELOW &&
                gc_try_add_heap(n_blocks)) {
                added = true;
            }
            continue;
        }
        if (added || !gc_try_add_heap(n_blocks)) {
            return nullptr;
        }
        added = true;
    }
}

// Frees the allocation at block of area (head and tails); returns its length.
static size_t free_blocks(area_t *area, size_t block) {
    ftb_clear(area, block);
    const size_t n = alloc_length(area, block);
    atb_fill(area, block, block + n - 1, AT_FREE);
    count_blocks_given_back(n);
    return n;
}

void gc_free(void *ptr) {
    if (ptr == nullptr || ZV_STATE_THREAD(gc_lock_depth) > GC_LOCK_COLLECTING) {
        return;
    }
    area_t *area = gc_get_ptr_area(ptr);
    if (area == nullptr) {
        return;  // not a heap block (constant data, supervisor memory)
    }
    size_t block = ptr_block(area, ptr);
    unsigned kind = atb_get_kind(area, block);
    zv_check(((const byte *)ptr - area->gc_pool_start) % BYTES_PER_BLOCK == 0 &&
             (kind == AT_HEAD || (kind == AT_MARK && (ZV_STATE_THREAD(gc_lock_depth) & GC_LOCK_COLLECTING))));
    if (area != ZV_STATE_MEM(gc_last_free_area)) {
        ZV_STATE_MEM(gc_last_free_area) = first_area();
    }
    if (block / BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
        area->gc_last_free_atb_index = block / BLOCKS_PER_ATB;
    }
    const size_t n = free_blocks(area, block);
    run_hints_note_free(area, block, n);
}

size_t gc_nbytes(const void *ptr) {
    area_t *area = gc_get_ptr_area(ptr);
    if (area == nullptr || ((const byte *)ptr - area->gc_pool_start) % BYTES_PER_BLOCK != 0) {
        return 0;
    }
    size_t block = ptr_block(area, ptr);
    unsigned kind = atb_get_kind(area, block);
    if (kind != AT_HEAD && kind != AT_MARK) {
        return 0;
    }
    return alloc_length(area, block) * BYTES_PER_BLOCK;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (ZV_STATE_THREAD(gc_lock_depth) != 0) {
        return nullptr;
    }
    area_t *area = gc_get_ptr_area(ptr);
    zv_check(area != nullptr && ((byte *)ptr - area->gc_pool_start) % BYTES_PER_BLOCK == 0);
    size_t block = ptr_block(area, ptr);
    zv_check(atb_get_kind(area, block) == AT_HEAD);

    size_t want = (n_bytes + BYTES_PER_BLOCK - 1) / BYTES_PER_BLOCK;
    size_t have = alloc_length(area, block);
    size_t n_free = want > have ? atb_run_length(area, block + have, AT_FREE, want - have) : 0;

    if (want == have) {
        return ptr;
    }
    if (want < have) {
        atb_fill(area, block + want, block + have - 1, AT_FREE);
        count_blocks_given_back(have - want);
        if (area != ZV_STATE_MEM(gc_last_free_area)) {
            ZV_STATE_MEM(gc_last_free_area) = first_area();
        }
        if ((block + want) / BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
            area->gc_last_free_atb_index = (block + want) / BLOCKS_PER_ATB;
        }
        run_hints_note_free(area, block + want, have - want);
        return ptr;
    }
    if (have + n_free >= want) {
        atb_set_tails(area, block + have, block + want - 1);
        count_blocks_taken(want - have);
        if (block + want > area->gc_last_used_block) {
            // One past the end at most; the spare table byte absorbs it.
            area->gc_last_used_block = block + want;
        }
        memset((byte *)ptr + have * BYTES_PER_BLOCK, 0, (want - have) * BYTES_PER_BLOCK);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = (ftb_get(area, block) ? GC_ALLOC_FLAG_HAS_FINALISER : 0) |
                     (ctb_get(area, block) ? 0 : GC_ALLOC_FLAG_DO_NOT_COLLECT);
    void *moved = gc_alloc(n_bytes, flags);
    if (moved == nullptr) {
        return nullptr;
    }
    memcpy(moved, ptr, have * BYTES_PER_BLOCK);
    gc_free(ptr);
    return moved;
}

// ---- Marking -----------------------------------------------------------------------

// The area and block of a word that points at the start of an unmarked
// allocation, or null.
static inline area_t *candidate(uintptr_t word, size_t *block_out) {
    const byte *p = (const byte *)word;
    if (p < ZV_STATE_MEM(area_pool_min) || p >= ZV_STATE_MEM(area_pool_max) || (word & (BYTES_PER_BLOCK - 1)) != 0) {
        return nullptr;
    }
    area_t *area = gc_get_ptr_area(p);
    if (area == nullptr) {
        return nullptr;
    }
    size_t block = ptr_block(area, p);
    if (atb_get_kind(area, block) != AT_HEAD) {
        return nullptr;
    }
    *block_out = block;
    return area;
}

// Traces everything reachable from an allocation that is already marked.
static void gc_mark_subtree(area_t *area, size_t block) {
    size_t sp = 0;
    for (;;) {
        const size_t n_blocks = alloc_length(area, block);
        zv_check(block + n_blocks <= area_total_blocks(area));
        if (ctb_get(area, block)) {
            const uint32_t *words = (const uint32_t *)block_ptr(area, block);
            size_t n_words = n_blocks * BYTES_PER_BLOCK / sizeof(uint32_t);
            for (size_t i = 0; i < n_words; ++i) {
                size_t child;
                area_t *child_area = candidate(words[i], &child);
                if (child_area != nullptr) {
                    atb_set_kind(child_area, child, AT_MARK);
                    if (sp < ZV_GC_STACK_SIZE) {
                        ZV_STATE_MEM(gc_block_stack)[sp] = child;
                        ZV_STATE_MEM(gc_area_stack)[sp] = child_area;
                        ++sp;
                    } else {
                        ZV_STATE_MEM(gc_stack_overflow) = 1;
                    }
                }
            }
        }
        if (sp == 0) {
            break;
        }
        --sp;
        block = ZV_STATE_MEM(gc_block_stack)[sp];
        area = ZV_STATE_MEM(gc_area_stack)[sp];
    }
}

static inline void mark_word(uintptr_t word) {
    size_t block;
    area_t *area = candidate(word, &block);
    if (area != nullptr) {
        atb_set_kind(area, block, AT_MARK);
        gc_mark_subtree(area, block);
    }
}

// Root scans read whatever lies in the range (stack slots, padding), so
// they are kept out of the address sanitizer's view.
__attribute__((no_sanitize_address)) void gc_collect_root_range(const void *start, const void *end) {
    uintptr_t s = ((uintptr_t)start + 3) & ~(uintptr_t)3;
    for (const uint32_t *w = (const uint32_t *)s; (const void *)(w + 1) <= end; ++w) {
        mark_word(*w);
    }
}

void gc_collect_root(void **ptrs, size_t len) {
    gc_collect_root_range(ptrs, ptrs + len);
}

void gc_collect_ptr(void *ptr) {
    mark_word((uintptr_t)ptr);
}

void gc_collect_start(void) {
    zv_check(!(ZV_STATE_THREAD(gc_lock_depth) & GC_LOCK_COLLECTING));
    ZV_STATE_THREAD(gc_lock_depth) |= GC_LOCK_COLLECTING;
    ZV_STATE_MEM(gc_stack_overflow) = 0;
    gc_collect_root_range(&ZV_STATE_THREAD(dict_locals), &ZV_STATE_VM(qstr_last_chunk));
    if (ZV_STATE_THREAD(pystack_start) != nullptr) {
        gc_collect_root_range(ZV_STATE_THREAD(pystack_start), ZV_STATE_THREAD(pystack_cur));
    }
}

// Spills the callee-saved registers into this frame and scans from here to
// the top of the interpreter's machine stack.
__attribute__((noinline, no_sanitize_address)) static void gc_collect_regs_and_stack(void) {
    __builtin_unwind_init();
    jmp_buf regs;
    // Parts of the buffer that setjmp leaves alone must not hold stale words.
    memset(&regs, 0, sizeof(regs));
    setjmp(regs);
    volatile uintptr_t here = 0;
    const void *low = (const void *)&here;
    if ((const void *)&regs < low) {
        low = (const void *)&regs;
    }
    const void *top = ZV_STATE_THREAD(stack_top);
    if (top != nullptr && top > low) {
        gc_collect_root_range(low, top);
    }
    (void)here;
}

static void run_finalisers(bool keep_finalised);
static void gc_sweep(void);

void gc_collect_end(void) {
    while (ZV_STATE_MEM(gc_stack_overflow)) {
        ZV_STATE_MEM(gc_stack_overflow) = 0;
        for (area_t *area = first_area(); area != nullptr; area = area->next) {
            size_t total = area_total_blocks(area);
            for (size_t b = 0; b < total; ++b) {
                if (atb_get_kind(area, b) == AT_MARK) {
                    gc_mark_subtree(area, b);
                }
            }
        }
    }
    run_finalisers(true);
    gc_sweep();
    if (ZV_STATE_MEM(gc_blocks_in_use) > ZV_STATE_MEM(gc_peak_live_blocks)) {
        ZV_STATE_MEM(gc_peak_live_blocks) = ZV_STATE_MEM(gc_blocks_in_use);
    }
    ZV_STATE_THREAD(gc_lock_depth) &= (uint16_t)~GC_LOCK_COLLECTING;
}

// Default root hooks for subsystems that are not linked in.
ZV_WEAK void port_gc_collect(void) {}
ZV_WEAK void background_callback_gc_collect(void) {}
ZV_WEAK void displayio_gc_collect(void) {}
ZV_WEAK void usb_hid_gc_collect(void) {}

void gc_collect(void) {
    // Asked for from a finaliser or with the heap locked: nothing to do.
    if (ZV_STATE_THREAD(gc_lock_depth) != 0 || !gc_alloc_possible()) {
        return;
    }
    ZV_STATE_MEM(gc_collections)++;
    gc_collect_start();
    gc_collect_regs_and_stack();
    gc_collect_root_range(&ZV_STATE_VM(vfs_mount_table), &ZV_STATE_VM(qstr_last_used) + 1);
    port_gc_collect();
    background_callback_gc_collect();
    displayio_gc_collect();
    usb_hid_gc_collect();
    gc_collect_end();
}

// ---- Finalisers and sweeping ----------------------------------------------------------

// Calls __del__ of every unreachable allocation that asked for finalisation.
// With keep_finalised, an object whose __del__ ran is marked (with all it
// references) so that it survives this sweep: __del__ may have stored it.
static void run_finalisers(bool keep_finalised) {
    for (area_t *area = first_area(); area != nullptr; area = area->next) {
        size_t last = area->gc_last_used_block;
        size_t total = area_total_blocks(area);
        for (size_t b = 0; b <= last && b < total; ++b) {
            if (b % BLOCKS_PER_FTB == 0 && area->gc_finaliser_table_start[b / BLOCKS_PER_FTB] == 0) {
                // No finaliser among these eight blocks.
                b += BLOCKS_PER_FTB - 1;
                continue;
            }
            if (!ftb_get(area, b) || atb_get_kind(area, b) != AT_HEAD) {
                continue;
            }
            zv_obj_base_t *obj = (zv_obj_base_t *)block_ptr(area, b);
            ftb_clear(area, b);
            if (obj->type == nullptr) {
                continue;
            }
            if (!keep_finalised && (obj->type->flags & ZV_TYPE_FLAG_USER_CLASS) && ZV_STATE_MEM(gc_qstrs_dropped)) {
                // Tear-down after the run-time names are gone: Python code
                // could not even look its attributes up.
                continue;
            }
            zv_obj_t dest[2];
            zv_load_method_maybe(ZV_OBJ_FROM_PTR(obj), ZV_QSTR___del__, dest);
            if (dest[0] == ZV_WORD_NULL) {
                continue;
            }
            zv_call_function_1_protected(dest[0], dest[1] != ZV_WORD_NULL ? dest[1] : ZV_OBJ_FROM_PTR(obj));
            if (keep_finalised && atb_get_kind(area, b) == AT_HEAD) {
                atb_set_kind(area, b, AT_MARK);
                gc_mark_subtree(area, b);
                while (ZV_STATE_MEM(gc_stack_overflow)) {
                    ZV_STATE_MEM(gc_stack_overflow) = 0;
                    for (area_t *a = first_area(); a != nullptr; a = a->next) {
                        size_t n = area_total_blocks(a);
                        for (size_t k = 0; k < n; ++k) {
                            if (atb_get_kind(a, k) == AT_MARK) {
                                gc_mark_subtree(a, k);
                            }
                        }
                    }
                }
            }
        }
    }
}

#if ZV_CHECKED
// Table invariants after a sweep: no marks left, every tail follows a head
// or a tail, finaliser bits only on heads, nothing in use past the recorded
// last used block.
static void gc_verify(void) {
    for (area_t *area = first_area(); area != nullptr; area = area->next) {
        size_t total = area_total_blocks(area);
        unsigned prev = AT_FREE;
        for (size_t b = 0; b < total; ++b) {
            unsigned kind = atb_get_kind(area, b);
            zv_check(kind != AT_MARK);
            zv_check(kind != AT_TAIL || prev != AT_FREE);
            zv_check(!ftb_get(area, b) || kind == AT_HEAD);
            zv_check(kind == AT_FREE || b <= area->gc_last_used_block + 1);
            prev = kind;
        }
    }
}
#endif

// Sweeping one allocation-table byte (four blocks), for each byte value and
// whether the block before it belongs to an allocation being freed. An
// unmarked head is freed with its tails; a marked head becomes a head again
// and keeps its tails.
struct sweep_step_t {
    uint8_t out;          // the byte after sweeping
    uint8_t freeing_out;  // the last block's allocation is being freed
    uint8_t n_freed;      // blocks freed
    uint8_t freed_heads;  // bit j: block j was a head that was freed
    int8_t last_kept;     // last block still in use, -1 for none
    uint8_t any_marked;   // a marked head was kept
};

static constexpr sweep_step_t sweep_step_of(unsigned byte_in, bool freeing) {
    sweep_step_t r{};
    r.last_kept = -1;
    unsigned out = 0;
    for (unsigned j = 0; j < BLOCKS_PER_ATB; ++j) {
        unsigned kind = (byte_in >> (2 * j)) & 3;
        unsigned kept = AT_FREE;
        switch (kind) {
            case AT_HEAD:
                freeing = true;
                r.n_freed++;
                r.freed_heads |= (uint8_t)(1u << j);
                break;
            case AT_MARK:
                kept = AT_HEAD;
                freeing = false;
                r.any_marked = 1;
                r.last_kept = (int8_t)j;
                break;
            case AT_TAIL:
                if (freeing) {
                    r.n_freed++;
                } else {
                    kept = AT_TAIL;
                    r.last_kept = (int8_t)j;
                }
                break;
            default:
                freeing = false;
                break;
        }
        out |= kept << (2 * j);
    }
    r.out = (uint8_t)out;
    r.freeing_out = freeing;
    return r;
}

struct sweep_table_t {
    sweep_step_t step[2][256];
};

static constexpr sweep_table_t make_sweep_table(void) {
    sweep_table_t t{};
    for (unsigned f = 0; f < 2; ++f) {
        for (unsigned v = 0; v < 256; ++v) {
            t.step[f][v] = sweep_step_of(v, f != 0);
        }
    }
    return t;
}

static constexpr sweep_table_t kSweepTable = make_sweep_table();
static_assert(kSweepTable.step[0][0xAA].out == 0xAA && kSweepTable.step[1][0xAA].out == 0, "tails follow their head");
static_assert(kSweepTable.step[0][0xFF].out == 0x55 && kSweepTable.step[0][0x55].n_freed == 4, "heads");

static void gc_sweep(void) {
    area_t *prev = nullptr;
    area_t *area = first_area();
    while (area != nullptr) {
        area_t *next = area->next;
        const size_t total = area_total_blocks(area);
        const size_t last = area->gc_last_used_block < total ? area->gc_last_used_block : total - 1;
        byte *atb = area->gc_alloc_table_start;
        byte *ftb = area->gc_finaliser_table_start;
        size_t last_kept = 0;
        bool any_kept = false;
        unsigned freeing = 0;
        size_t n_freed = 0;
        // Whole table bytes: blocks after the last used one are free, and
        // the table holds whole bytes.
        const size_t n_bytes = total == 0 ? 0 : last / BLOCKS_PER_ATB + 1;
        for (size_t i = 0; i < n_bytes; ++i) {
            const byte in = atb[i];
            if (in == 0) {
                freeing = 0;
                continue;
            }
            const sweep_step_t &st = kSweepTable.step[freeing][in];
            atb[i] = st.out;
            freeing = st.freeing_out;
            n_freed += st.n_freed;
            if (st.freed_heads != 0) {
                ftb[i / 2] &= (byte)~(st.freed_heads << ((i & 1) * BLOCKS_PER_ATB));
            }
            if (st.last_kept >= 0) {
                last_kept = i * BLOCKS_PER_ATB + (size_t)st.last_kept;
            }
            any_kept |= st.any_marked != 0;
        }
        area->gc_last_used_block = last_kept;
        count_blocks_given_back(n_freed);
        if (!any_kept && area != first_area()) {
            // Nothing left in this area: give it back.
            prev->next = next;
            port_free(area);
        } else {
            prev = area;
        }
        area = next;
    }
    update_pool_bounds();
    ZV_STATE_MEM(gc_last_free_area) = first_area();
    run_hints_reset();
    for (area_t *a = first_area(); a != nullptr; a = a->next) {
        a->gc_last_free_atb_index = 0;
    }
#if ZV_CHECKED
    gc_verify();
#endif
}

void gc_sweep_all(void) {
    zv_check(!(ZV_STATE_THREAD(gc_lock_depth) & GC_LOCK_COLLECTING));
    ZV_STATE_THREAD(gc_lock_depth) |= GC_LOCK_COLLECTING;
    run_finalisers(false);
    gc_sweep();
    ZV_STATE_THREAD(gc_lock_depth) &= (uint16_t)~GC_LOCK_COLLECTING;
}

void gc_deinit(void) {
    if (ZV_STATE_MEM(area).gc_alloc_table_start != nullptr) {
        uint16_t saved = ZV_STATE_THREAD(gc_lock_depth);
        ZV_STATE_THREAD(gc_lock_depth) = 0;
        gc_sweep_all();
        ZV_STATE_THREAD(gc_lock_depth) = saved;
    }
    memset(first_area(), 0, sizeof(area_t));
    update_pool_bounds();
    ZV_STATE_MEM(gc_last_free_area) = first_area();
    run_hints_reset();
    ZV_STATE_MEM(gc_release_epoch)++;
    ZV_STATE_MEM(gc_qstrs_dropped) = 0;
}

// ---- Statistics ------------------------------------------------------------------------

void gc_info(gc_info_t *info) {
    memset(info, 0, sizeof(*info));
    for (area_t *area = first_area(); area != nullptr; area = area->next) {
        size_t total = area_total_blocks(area);
        info->total += total * BYTES_PER_BLOCK;
        size_t len = 0;      // blocks of the allocation being walked
        size_t run_free = 0;  // length of the current free run
        bool in_alloc = false;
        for (size_t b = 0; b <= total; ++b) {
            unsigned kind = b < total ? atb_get_kind(area, b) : AT_FREE;
            if (kind != AT_TAIL && in_alloc) {
                if (len == 1) {
                    info->num_1block++;
                } else if (len == 2) {
                    info->num_2block++;
                }
                if (len > info->max_block) {
                    info->max_block = len;
                }
                in_alloc = false;
            }
            if (b == total) {
                break;
            }
            switch (kind) {
                case AT_FREE:
                    info->free += BYTES_PER_BLOCK;
                    if (++run_free > info->max_free) {
                        info->max_free = run_free;
                    }
                    break;
                case AT_HEAD:
                case AT_MARK:
                    info->used += BYTES_PER_BLOCK;
                    run_free = 0;
                    in_alloc = true;
                    len = 1;
                    break;
                default:
                    info->used += BYTES_PER_BLOCK;
                    ++len;
                    break;
            }
        }
    }
    info->max_new_split = gc_get_max_new_split();
}
