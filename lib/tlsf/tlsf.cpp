// TLSF allocator; see tlsf.h.
//
// Block layout (addresses grow to the right):
//
//   [prev_phys][size|flags][payload ........................]
//              ^ header    ^ user pointer
//
// `prev_phys` is the last word of the previous block's payload and is only
// meaningful while that block is free (flag PREV_FREE). A free block keeps
// its list links in the first two payload words. The pool ends with a
// zero-size, in-use sentinel block so that every real block has a next
// neighbour.
#include "lib/tlsf/tlsf.h"

#include <string.h>

namespace {

constexpr unsigned kAlignLog2 = 3;
constexpr size_t kAlign = size_t(1) << kAlignLog2;
constexpr unsigned kSlLog2 = 5;
constexpr unsigned kSlCount = 1u << kSlLog2;
constexpr unsigned kFlShift = kSlLog2 + kAlignLog2;
constexpr size_t kSmallBlock = size_t(1) << kFlShift;
constexpr unsigned kFlMax = 30;  // blocks below 1 GiB
constexpr unsigned kFlCount = kFlMax - kFlShift + 1;

constexpr size_t kFlagFree = 1;
constexpr size_t kFlagPrevFree = 2;
constexpr size_t kFlagMask = kFlagFree | kFlagPrevFree;

struct Block {
    Block *prev_phys;
    size_t size_flags;
    Block *next_free;  // free blocks only
    Block *prev_free;  // free blocks only
};

// Bytes between a header address and its payload.
constexpr size_t kPayloadOffset = offsetof(Block, next_free);
// Bytes a block costs beyond its payload (the size word; prev_phys lives in
// the neighbour's payload).
constexpr size_t kOverhead = sizeof(size_t);
// A free block must hold its two links plus the next block's prev_phys.
constexpr size_t kMinBlock = sizeof(Block) - sizeof(Block *);
constexpr size_t kMaxBlock = (size_t(1) << kFlMax) - kAlign;

static_assert(kMinBlock % kAlign == 0);
static_assert(kPayloadOffset % kAlign == 0);
static_assert(kOverhead % kAlign == 0);

constexpr size_t align_up(size_t x) { return (x + kAlign - 1) & ~(kAlign - 1); }
constexpr size_t align_down(size_t x) { return x & ~(kAlign - 1); }

inline unsigned fls_size(size_t x) { return unsigned(63 - __builtin_clzll(x)); }
inline unsigned ffs_u32(uint32_t x) { return unsigned(__builtin_ctz(x)); }

inline size_t block_size(const Block *b) { return b->size_flags & ~kFlagMask; }
inline void block_set_size(Block *b, size_t s) { b->size_flags = s | (b->size_flags & kFlagMask); }
inline bool block_is_free(const Block *b) { return b->size_flags & kFlagFree; }
inline bool block_prev_free(const Block *b) { return b->size_flags & kFlagPrevFree; }
inline void *block_payload(const Block *b) { return (char *)b + kPayloadOffset; }
inline Block *block_from_payload(const void *p) { return (Block *)((char *)p - kPayloadOffset); }
inline Block *block_next(const Block *b) {
    return (Block *)((char *)b + kPayloadOffset + block_size(b) - sizeof(Block *));
}

// Marks b free and tells its neighbour.
inline void block_mark_free(Block *b) {
    Block *next = block_next(b);
    next->prev_phys = b;
    next->size_flags |= kFlagPrevFree;
    b->size_flags |= kFlagFree;
}
inline void block_mark_used(Block *b) {
    block_next(b)->size_flags &= ~kFlagPrevFree;
    b->size_flags &= ~kFlagFree;
}

// Size class of a block of `size` bytes (the list it is filed in).
inline void mapping_insert(size_t size, unsigned *fl, unsigned *sl) {
    if (size < kSmallBlock) {
        *fl = 0;
        *sl = unsigned(size / (kSmallBlock / kSlCount));
    } else {
        unsigned f = fls_size(size);
        *sl = unsigned(size >> (f - kSlLog2)) ^ kSlCount;
        *fl = f - (kFlShift - 1);
    }
}

// Class to search for a request: rounded up to the next class boundary, so
// that any block in that class or above is big enough.
inline void mapping_search(size_t size, unsigned *fl, unsigned *sl) {
    if (size >= kSmallBlock) {
        size += (size_t(1) << (fls_size(size) - kSlLog2)) - 1;
    }
    mapping_insert(size, fl, sl);
}

// Lower bound of the class holding a block of `size` bytes.
inline size_t class_floor(size_t size) {
    if (size < kSmallBlock) {
        return size;
    }
    size_t width = size_t(1) << (fls_size(size) - kSlLog2);
    return size & ~(width - 1);
}

}  // namespace

struct tlsf_heap {
    Block null_block;  // list terminator: every empty list points here
    uint32_t fl_bitmap;
    uint32_t sl_bitmap[kFlCount];
    Block *lists[kFlCount][kSlCount];
    char *pool_lo;
    char *pool_hi;
};

namespace {

constexpr size_t kControlBytes = align_up(sizeof(tlsf_heap));
// Pool needs a header word, one minimum block and the sentinel.
constexpr size_t kMinPool = kPayloadOffset + kOverhead + kMinBlock;

void remove_free(tlsf_heap *h, Block *b, unsigned fl, unsigned sl) {
    Block *prev = b->prev_free;
    Block *next = b->next_free;
    next->prev_free = prev;
    prev->next_free = next;
    if (h->lists[fl][sl] == b) {
        h->lists[fl][sl] = next;
        if (next == &h->null_block) {
            h->sl_bitmap[fl] &= ~(1u << sl);
            if (!h->sl_bitmap[fl]) {
                h->fl_bitmap &= ~(1u << fl);
            }
        }
    }
}

void insert_free(tlsf_heap *h, Block *b, unsigned fl, unsigned sl) {
    Block *head = h->lists[fl][sl];
    b->next_free = head;
    b->prev_free = &h->null_block;
    head->prev_free = b;
    h->lists[fl][sl] = b;
    h->fl_bitmap |= 1u << fl;
    h->sl_bitmap[fl] |= 1u << sl;
}

void remove_block(tlsf_heap *h, Block *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    remove_free(h, b, fl, sl);
}

void insert_block(tlsf_heap *h, Block *b) {
    unsigned fl, sl;
    mapping_insert(block_size(b), &fl, &sl);
    insert_free(h, b, fl, sl);
}

// Head of the first non-empty list at class (fl, sl) or above; null if none.
Block *find_suitable(tlsf_heap *h, unsigned *fl, unsigned *sl) {
    uint32_t sl_map = h->sl_bitmap[*fl] & (~0u << *sl);
    if (!sl_map) {
        uint32_t fl_map = (*fl + 1 < 32) ? (h->fl_bitmap & (~0u << (*fl + 1))) : 0;
        if (!fl_map) {
            return nullptr;
        }
        *fl = ffs_u32(fl_map);
        sl_map = h->sl_bitmap[*fl];
    }
    *sl = ffs_u32(sl_map);
    return h->lists[*fl][*sl];
}

// Splits `size` bytes off the front of b (which keeps them) and returns the
// remainder as a new block, or null if the remainder would be too small.
// Flags of the remainder: not free, previous not free; callers fix them.
Block *split(Block *b, size_t size) {
    size_t total = block_size(b);
    if (total < size + kOverhead + kMinBlock) {
        return nullptr;
    }
    Block *rest = (Block *)((char *)block_payload(b) + size - sizeof(Block *));
    rest->size_flags = total - size - kOverhead;
    block_set_size(b, size);
    return rest;
}

// Merges b with its free next neighbour n (already off its list).
void absorb(Block *b, Block *n) {
    block_set_size(b, block_size(b) + block_size(n) + kOverhead);
}

Block *merge_prev(tlsf_heap *h, Block *b) {
    if (block_prev_free(b)) {
        Block *prev = b->prev_phys;
        remove_block(h, prev);
        absorb(prev, b);
        b = prev;
    }
    return b;
}

Block *merge_next(tlsf_heap *h, Block *b) {
    Block *next = block_next(b);
    if (block_is_free(next)) {
        remove_block(h, next);
        absorb(b, next);
    }
    return b;
}

// Gives the tail of an in-use block beyond `size` back to the pool.
void trim_used(tlsf_heap *h, Block *b, size_t size) {
    Block *rest = split(b, size);
    if (rest) {
        // b stays in use, so rest's previous is not free.
        block_mark_free(rest);
        rest = merge_next(h, rest);
        block_mark_free(rest);  // the block after a merge must point back at rest
        insert_block(h, rest);
    }
}

size_t adjust_request(size_t size) {
    if (size > kMaxBlock) {
        return 0;
    }
    size_t a = align_up(size);
    return a < kMinBlock ? kMinBlock : a;
}

}  // namespace

size_t tlsf_min_pool_bytes(void) { return kControlBytes + kMinPool; }
size_t tlsf_max_pool_bytes(void) { return kControlBytes + kPayloadOffset + kOverhead + kMaxBlock; }

tlsf_heap *tlsf_create(void *mem, size_t bytes) {
    if (!mem || ((uintptr_t)mem % kAlign) != 0 || bytes < tlsf_min_pool_bytes()) {
        return nullptr;
    }
    bytes = align_down(bytes);
    if (bytes > tlsf_max_pool_bytes()) {
        return nullptr;
    }
    tlsf_heap *h = (tlsf_heap *)mem;
    h->null_block.next_free = &h->null_block;
    h->null_block.prev_free = &h->null_block;
    h->null_block.prev_phys = nullptr;
    h->null_block.size_flags = 0;
    h->fl_bitmap = 0;
    for (unsigned f = 0; f < kFlCount; f++) {
        h->sl_bitmap[f] = 0;
        for (unsigned s = 0; s < kSlCount; s++) {
            h->lists[f][s] = &h->null_block;
        }
    }
    char *lo = (char *)mem + kControlBytes;
    char *hi = (char *)mem + bytes;
    h->pool_lo = lo;
    h->pool_hi = hi;

    // First block: its header sits at the pool start (its prev_phys word is
    // never used: there is no previous block). The sentinel's header ends
    // at the pool end.
    Block *first = (Block *)lo;
    size_t size = align_down(size_t(hi - lo) - kPayloadOffset - kOverhead);
    first->prev_phys = nullptr;
    first->size_flags = size;  // used, previous used
    Block *sentinel = block_next(first);
    sentinel->size_flags = 0;  // size 0, used
    block_mark_free(first);
    insert_block(h, first);
    return h;
}

void *tlsf_malloc(tlsf_heap *h, size_t size) {
    size_t want = adjust_request(size);
    if (!want) {
        return nullptr;
    }
    unsigned fl, sl;
    mapping_search(want, &fl, &sl);
    if (fl >= kFlCount) {
        return nullptr;
    }
    Block *b = find_suitable(h, &fl, &sl);
    if (!b) {
        return nullptr;
    }
    remove_free(h, b, fl, sl);
    Block *rest = split(b, want);
    if (rest) {
        // b is about to be used; rest becomes free with a used previous.
        block_mark_free(rest);
        insert_block(h, rest);
    }
    block_mark_used(b);
    return block_payload(b);
}

void tlsf_free(tlsf_heap *h, void *ptr) {
    if (!ptr) {
        return;
    }
    Block *b = block_from_payload(ptr);
    block_mark_free(b);
    b = merge_prev(h, b);
    b = merge_next(h, b);
    block_mark_free(b);  // after merging, the next block must point back at b
    insert_block(h, b);
}

void *tlsf_realloc(tlsf_heap *h, void *ptr, size_t size) {
    if (!ptr) {
        return tlsf_malloc(h, size);
    }
    if (size == 0) {
        tlsf_free(h, ptr);
        return nullptr;
    }
    size_t want = adjust_request(size);
    if (!want) {
        return nullptr;
    }
    Block *b = block_from_payload(ptr);
    size_t cur = block_size(b);
    if (want <= cur) {
        trim_used(h, b, want);
        return ptr;
    }
    Block *next = block_next(b);
    if (block_is_free(next) && cur + kOverhead + block_size(next) >= want) {
        remove_block(h, next);
        absorb(b, next);
        block_mark_used(b);  // the block after the merged one: previous in use
        trim_used(h, b, want);
        return ptr;
    }
    void *moved = tlsf_malloc(h, size);
    if (!moved) {
        return nullptr;
    }
    memcpy(moved, ptr, cur);
    tlsf_free(h, ptr);
    return moved;
}

size_t tlsf_block_size(const void *ptr) {
    return ptr ? block_size(block_from_payload(ptr)) : 0;
}

bool tlsf_contains(const tlsf_heap *h, const void *ptr) {
    return h && (const char *)ptr >= h->pool_lo && (const char *)ptr < h->pool_hi;
}

size_t tlsf_largest_fit(const tlsf_heap *h) {
    size_t best = 0;
    for (const Block *b = (const Block *)h->pool_lo; block_size(b) != 0; b = block_next(b)) {
        if (block_is_free(b) && block_size(b) > best) {
            best = block_size(b);
        }
    }
    return best ? class_floor(best) : 0;
}

size_t tlsf_free_bytes(const tlsf_heap *h) {
    size_t sum = 0;
    for (const Block *b = (const Block *)h->pool_lo; block_size(b) != 0; b = block_next(b)) {
        if (block_is_free(b)) {
            sum += block_size(b);
        }
    }
    return sum;
}

bool tlsf_check(const tlsf_heap *h) {
    // Physical walk: sizes, alignment, flags and no two free neighbours.
    size_t free_blocks = 0;
    bool prev_free = false;
    const Block *prev = nullptr;
    const Block *b = (const Block *)h->pool_lo;
    for (;;) {
        if ((const char *)b < h->pool_lo || (const char *)b + kPayloadOffset > h->pool_hi) {
            return false;
        }
        if (block_prev_free(b) != prev_free) {
            return false;
        }
        if (prev_free && b->prev_phys != prev) {
            return false;
        }
        size_t size = block_size(b);
        if (size == 0) {
            break;  // sentinel
        }
        if (size % kAlign || size < kMinBlock) {
            return false;
        }
        if (block_is_free(b)) {
            if (prev_free) {
                return false;
            }
            unsigned fl, sl;
            mapping_insert(size, &fl, &sl);
            if (!(h->fl_bitmap & (1u << fl)) || !(h->sl_bitmap[fl] & (1u << sl))) {
                return false;
            }
            bool listed = false;
            for (const Block *f = h->lists[fl][sl]; f != &h->null_block; f = f->next_free) {
                if (f == b) {
                    listed = true;
                    break;
                }
            }
            if (!listed) {
                return false;
            }
            free_blocks++;
        }
        prev_free = block_is_free(b);
        prev = b;
        b = block_next(b);
    }
    if (block_is_free(b) || (const char *)b + kPayloadOffset > h->pool_hi) {
        return false;
    }
    // Lists: bitmaps agree, every entry is free and in the right class.
    size_t listed_blocks = 0;
    for (unsigned fl = 0; fl < kFlCount; fl++) {
        bool fl_bit = h->fl_bitmap & (1u << fl);
        if (fl_bit != (h->sl_bitmap[fl] != 0)) {
            return false;
        }
        for (unsigned sl = 0; sl < kSlCount; sl++) {
            const Block *f = h->lists[fl][sl];
            bool sl_bit = h->sl_bitmap[fl] & (1u << sl);
            if (sl_bit != (f != &h->null_block)) {
                return false;
            }
            const Block *back = &h->null_block;
            for (; f != &h->null_block; f = f->next_free) {
                unsigned f2, s2;
                mapping_insert(block_size(f), &f2, &s2);
                if (!block_is_free(f) || f2 != fl || s2 != sl || f->prev_free != back) {
                    return false;
                }
                back = f;
                if (++listed_blocks > free_blocks) {
                    return false;
                }
            }
        }
    }
    if ((h->fl_bitmap >> kFlCount) != 0) {
        return false;
    }
    return listed_blocks == free_blocks;
}
