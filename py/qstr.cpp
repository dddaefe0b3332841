// Interned strings: lookup, interning and the run-time pools.
// This file alone instantiates the read-only pools of the generated header.
#define ZV_QSTRPOOL_DEFINITIONS
#include "py/qstr.h"

#include "py/gc.h"
#include "py/msg.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"

static_assert(ZV_QSTRPOOL_STATIC_LEN == 217, "compiled module files rely on the static pool size");

// The hash recurrence kept to 32 bits. Masking commutes with its steps, so
// the low byte is the 8-bit interned-string hash (before 0 becomes 1); the
// upper bits feed the presence filter.
static inline uint32_t wide_hash(const byte *data, size_t len) {
    uint32_t h = 5;
    for (const byte *top = data + len; data < top; ++data) {
        h = (h * 33) ^ *data;
    }
    return h;
}

static inline qstr_hash_t narrow_hash(uint32_t wide) {
    qstr_hash_t h = (qstr_hash_t)wide;
    return h == 0 ? 1 : h;
}

qstr_hash_t qstr_compute_hash(const byte *data, size_t len) {
    return narrow_hash(wide_hash(data, len));
}

// ---- presence filter -------------------------------------------------------------
//
// Most texts looked up are not interned (every new str is looked up first),
// and proving that by scanning the pools costs a pass over every pool's hash
// bytes. The filter answers most of those at the cost of two bit tests.

static constexpr uint32_t FILTER_BITS = ZV_CFG_QSTR_FILTER_WORDS * 32;
static_assert((FILTER_BITS & (FILTER_BITS - 1)) == 0 && FILTER_BITS <= 65536, "filter index is 16 bits");

// Two bit positions from the wide hash and the length, mixed so that texts
// differing only in their last bytes land far apart.
static inline uint32_t filter_key(uint32_t wide, size_t len) {
    uint32_t x = (wide ^ ((uint32_t)len * 0x9E3779B9u)) * 0x85EBCA6Bu;
    return x ^ (x >> 15);
}

static inline bool filter_may_hold(uint32_t key) {
    const uint32_t *f = ZV_STATE_VM(qstr_filter);
    uint32_t b1 = key & (FILTER_BITS - 1);
    uint32_t b2 = (key >> 16) & (FILTER_BITS - 1);
    return (f[b1 / 32] >> (b1 % 32) & 1) && (f[b2 / 32] >> (b2 % 32) & 1);
}

static inline void filter_add(uint32_t key) {
    uint32_t *f = ZV_STATE_VM(qstr_filter);
    uint32_t b1 = key & (FILTER_BITS - 1);
    uint32_t b2 = (key >> 16) & (FILTER_BITS - 1);
    f[b1 / 32] |= 1u << (b1 % 32);
    f[b2 / 32] |= 1u << (b2 % 32);
}

static inline bool filter_is_current(void) {
    const qstr_pool_t *last = ZV_STATE_VM(last_pool);
    return last != nullptr && ZV_STATE_VM(qstr_filter_pool) == last && ZV_STATE_VM(qstr_filter_len) == last->len;
}

// Refills the filter from every pool of the current chain; the one-character
// table, which is trusted under the same condition, starts afresh.
__attribute__((noinline, cold)) static void filter_rebuild(void) {
    memset(ZV_STATE_VM(qstr_filter), 0, sizeof(ZV_STATE_VM(qstr_filter)));
    memset(ZV_STATE_VM(qstr_ascii_char), 0, sizeof(ZV_STATE_VM(qstr_ascii_char)));
    for (const qstr_pool_t *pool = ZV_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        for (size_t i = 0; i < pool->len; ++i) {
            size_t len = pool->lengths[i];
            filter_add(filter_key(wide_hash((const byte *)pool->qstrs[i], len), len));
        }
    }
    // With no pools at all (before qstr_init) the empty filter is right but
    // is not recorded as current.
    if (ZV_STATE_VM(last_pool) != nullptr) {
        ZV_STATE_VM(qstr_filter_pool) = ZV_STATE_VM(last_pool);
        ZV_STATE_VM(qstr_filter_len) = ZV_STATE_VM(last_pool)->len;
    }
}

void qstr_reset(void) {
    if (ZV_STATE_VM(last_pool) != nullptr && ZV_STATE_VM(last_pool) != &zv_qstr_const_pool && gc_alloc_possible()) {
        ZV_STATE_MEM(gc_qstrs_dropped) = 1;
    }
    ZV_STATE_VM(last_pool) = &zv_qstr_const_pool;
    ZV_STATE_VM(qstr_last_chunk) = nullptr;
    ZV_STATE_VM(qstr_last_alloc) = 0;
    ZV_STATE_VM(qstr_last_used) = 0;
    memset(ZV_STATE_VM(qstr_find_cache), 0, sizeof(ZV_STATE_VM(qstr_find_cache)));
    ZV_STATE_VM(qstr_filter_pool) = nullptr;  // rebuilt by the first lookup
}

void qstr_init(void) {
    qstr_reset();
}

const qstr_pool_t *qstr_run_time_pool(qstr *q) {
    const qstr_pool_t *pool = ZV_STATE_VM(last_pool);
    zv_check(*q < pool->total_prev_len + pool->len);
    while (*q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *q -= pool->total_prev_len;
    return pool;
}

static qstr find_strn(const char *str, size_t str_len, uint32_t *wide_out);

qstr qstr_find_strn(const char *str, size_t str_len) {
    qstr_hash_t hash;
    return qstr_find_strn_hashed(str, str_len, &hash);
}

qstr qstr_find_strn_hashed(const char *str, size_t str_len, qstr_hash_t *hash_out) {
    if (str_len > (qstr_len_t)-1) {
        *hash_out = 0;  // longer than any interned string can be; not hashed
        return 0;
    }
    uint32_t wide;
    qstr q = find_strn(str, str_len, &wide);
    *hash_out = narrow_hash(wide);
    return q;
}

// Lookup giving the wide hash of the text as well (unset for a text too long
// to be interned).
// The pool search proper, for a text the filter and the cache did not settle.
__attribute__((noinline)) static qstr scan_pools(const char *str, size_t str_len, qstr_hash_t hash) {
    for (const qstr_pool_t *pool = ZV_STATE_VM(last_pool); pool != nullptr; pool = pool->prev) {
        if (pool->len == 0) {
            continue;
        }
        size_t low = 0;
        size_t high = pool->len - 1;
        // Candidates are the entries with the same one-byte hash; memchr
        // finds them without a compare per entry. A sorted pool is searched
        // the same way: a byte scan of its hashes costs less than the text
        // compares of a bisection.
        const qstr_hash_t *h = pool->hashes;
        for (size_t at = low; at <= high; ++at) {
            const void *hit = memchr(h + at, hash, high - at + 1);
            if (hit == nullptr) {
                break;
            }
            at = (size_t)((const qstr_hash_t *)hit - h);
            if (pool->lengths[at] == str_len && memcmp(pool->qstrs[at], str, str_len) == 0) {
                qstr q = pool->total_prev_len + at;
                ZV_STATE_VM(qstr_find_cache)[hash] = q;
                if (str_len == 1 && (byte)str[0] < 128 && q <= UINT16_MAX) {
                    ZV_STATE_VM(qstr_ascii_char)[(byte)str[0]] = (uint16_t)q;
                }
                return q;
            }
        }
    }
    return 0;
}

static inline bool text_equal(const byte *a, const char *b, size_t len) {
    return len == 1 ? a[0] == (byte)b[0] : memcmp(a, b, len) == 0;
}

static qstr find_strn(const char *str, size_t str_len, uint32_t *wide_out) {
    if (str_len > (qstr_len_t)-1) {
        return 0;  // longer than any interned string can be
    }
    // One-character ASCII texts (string indexing and iteration) come from a
    // table, valid while the filter describes the pool chain.
    if (str_len == 1 && (byte)str[0] < 128 && filter_is_current()) {
        qstr q = ZV_STATE_VM(qstr_ascii_char)[(byte)str[0]];
        if (q != 0) {
            *wide_out = (5 * 33) ^ (byte)str[0];
            return q;
        }
    }
    uint32_t wide = wide_hash((const byte *)str, str_len);
    qstr_hash_t hash = narrow_hash(wide);
    *wide_out = wide;
    if (str_len == 0) {
        return ZV_QSTR_;
    }
    if (!filter_is_current()) {
        filter_rebuild();
    }
    if (!filter_may_hold(filter_key(wide, str_len))) {
        return 0;
    }
    // Programs look the same few texts up again and again (words, one-char
    // strings): the last hit for this hash is tried before the pools.
    qstr cached = ZV_STATE_VM(qstr_find_cache)[hash];
    if (cached != 0) {
        size_t cached_len;
        const byte *cached_data = qstr_data(cached, &cached_len);
        if (cached_len == str_len && text_equal(cached_data, str, str_len)) {
            return cached;
        }
    }
    return scan_pools(str, str_len, hash);
}

// Allocation that never starts a collection: the caller may hold the only
// reference to data in a place the collector does not treat as a root.
static void *alloc_text_without_gc(size_t n) {
    uint16_t saved = ZV_STATE_MEM(gc_auto_collect_enabled);
    ZV_STATE_MEM(gc_auto_collect_enabled) = 0;
    void *p = gc_alloc(n, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    ZV_STATE_MEM(gc_auto_collect_enabled) = saved;
    return p;
}

// Appends a new entry to the newest run-time pool, creating one if needed.
static qstr qstr_add(uint32_t wide, size_t len, const char *text) {
    const qstr_pool_t *last = ZV_STATE_VM(last_pool);
    bool filter_was_current = filter_is_current();
    if (last->len >= last->alloc) {
        size_t new_alloc = last->alloc * 2;
        size_t new_total = last->total_prev_len + last->len;
        if (new_total + new_alloc > ZV_CFG_QSTR_MAX_NUMBER + 1) {
            // An object word carries at most 19 bits of qstr number.
            new_alloc = ZV_CFG_QSTR_MAX_NUMBER + 1 - new_total;
            if (new_alloc == 0) {
                ZV_STATE_VM(qstr_last_chunk) = nullptr;
                zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("too many interned strings"));
            }
        }
        size_t bytes = sizeof(qstr_pool_t) + new_alloc * (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
        qstr_pool_t *pool = (qstr_pool_t *)m_malloc_maybe(bytes);
        if (pool == nullptr) {
            ZV_STATE_VM(qstr_last_chunk) = nullptr;
            m_malloc_fail(new_alloc);
        }
        pool->prev = last;
        pool->total_prev_len = new_total;
        pool->is_sorted = 0;
        pool->alloc = new_alloc;
        pool->len = 0;
        pool->hashes = (qstr_hash_t *)(pool->qstrs + new_alloc);
        pool->lengths = (qstr_len_t *)(pool->hashes + new_alloc);
        ZV_STATE_VM(last_pool) = pool;
        last = pool;
    }
    // Run-time pools are heap blocks: their entries are ours to write.
    qstr_pool_t *pool = (qstr_pool_t *)last;
    size_t at = pool->len;
    ((qstr_hash_t *)pool->hashes)[at] = narrow_hash(wide);
    ((qstr_len_t *)pool->lengths)[at] = (qstr_len_t)len;
    pool->qstrs[at] = text;
    pool->len = at + 1;
    if (filter_was_current) {
        filter_add(filter_key(wide, len));
        if (len == 1 && (byte)text[0] < 128 && pool->total_prev_len + at <= UINT16_MAX) {
            ZV_STATE_VM(qstr_ascii_char)[(byte)text[0]] = (uint16_t)(pool->total_prev_len + at);
        }
        ZV_STATE_VM(qstr_filter_pool) = pool;
        ZV_STATE_VM(qstr_filter_len) = pool->len;
    }
    return pool->total_prev_len + at;
}

qstr qstr_from_strn(const char *str, size_t len) {
    uint32_t wide = 0;
    qstr q = find_strn(str, len, &wide);
    if (q != 0) {
        return q;
    }
    if (len > ZV_CFG_QSTR_MAX_LEN) {
        zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("name too long"));
    }
    size_t n = len + 1;
    char *chunk = ZV_STATE_VM(qstr_last_chunk);
    if (chunk != nullptr && ZV_STATE_VM(qstr_last_used) + n > ZV_STATE_VM(qstr_last_alloc)) {
        size_t grown = ZV_STATE_VM(qstr_last_alloc) + n;
        if (gc_realloc(chunk, grown, false) != nullptr) {
            ZV_STATE_VM(qstr_last_alloc) = grown;
        } else {
            // Keep only what is used and start a new chunk.
            gc_realloc(chunk, ZV_STATE_VM(qstr_last_used), false);
            ZV_STATE_VM(qstr_last_chunk) = nullptr;
            chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t want = n < ZV_CFG_QSTR_CHUNK_MIN_BYTES ? ZV_CFG_QSTR_CHUNK_MIN_BYTES : n;
        chunk = (char *)alloc_text_without_gc(want);
        if (chunk == nullptr) {
            want = n;
            chunk = (char *)alloc_text_without_gc(want);
            if (chunk == nullptr) {
                m_malloc_fail(n);
            }
        }
        ZV_STATE_VM(qstr_last_chunk) = chunk;
        ZV_STATE_VM(qstr_last_alloc) = want;
        ZV_STATE_VM(qstr_last_used) = 0;
    }
    char *text = chunk + ZV_STATE_VM(qstr_last_used);
    memcpy(text, str, len);
    text[len] = '\0';
    ZV_STATE_VM(qstr_last_used) += n;
    return qstr_add(wide, len, text);
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

void qstr_pool_info(size_t *n_pool, size_t *n_qstr, size_t *n_str_data_bytes, size_t *n_total_bytes) {
    *n_pool = 0;
    *n_qstr = 0;
    *n_str_data_bytes = 0;
    *n_total_bytes = 0;
    for (const qstr_pool_t *pool = ZV_STATE_VM(last_pool); pool != nullptr && pool != &zv_qstr_const_pool;
         pool = pool->prev) {
        *n_pool += 1;
        *n_qstr += pool->len;
        for (size_t i = 0; i < pool->len; ++i) {
            *n_str_data_bytes += pool->lengths[i] + 1;
        }
        *n_total_bytes += gc_nbytes(pool);
    }
    *n_total_bytes += *n_str_data_bytes;
}
