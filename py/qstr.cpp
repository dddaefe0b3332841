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

qstr_hash_t qstr_compute_hash(const byte *data, size_t len) {
    size_t h = 5;
    for (const byte *top = data + len; data < top; ++data) {
        h = ((h * 33) ^ *data) & 0xFF;
    }
    return h == 0 ? 1 : (qstr_hash_t)h;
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
}

void qstr_init(void) {
    qstr_reset();
}

// The pool holding q and q's index in it; stops the firmware for a q that
// was never handed out.
static const qstr_pool_t *find_qstr(qstr *q) {
    // Names known at build time are the common case: no pool walk.
    if (*q < ZV_QSTRPOOL_STATIC_LEN) {
        return &zv_qstr_const_pool_static;
    }
    if (*q < ZV_QSTRnumber_of) {
        *q -= ZV_QSTRPOOL_STATIC_LEN;
        return &zv_qstr_const_pool;
    }
    const qstr_pool_t *pool = ZV_STATE_VM(last_pool);
    zv_check(*q < pool->total_prev_len + pool->len);
    while (*q < pool->total_prev_len) {
        pool = pool->prev;
    }
    *q -= pool->total_prev_len;
    return pool;
}

qstr qstr_find_strn(const char *str, size_t str_len) {
    if (str_len == 0) {
        return ZV_QSTR_;
    }
    if (str_len > (qstr_len_t)-1) {
        return 0;  // longer than any interned string can be
    }
    qstr_hash_t hash = qstr_compute_hash((const byte *)str, str_len);
    // Programs look the same few texts up again and again (words, one-char
    // strings): the last hit for this hash is tried before the pools.
    qstr cached = ZV_STATE_VM(qstr_find_cache)[hash];
    if (cached != 0) {
        size_t cached_len;
        const byte *cached_data = qstr_data(cached, &cached_len);
        if (cached_len == str_len && memcmp(cached_data, str, str_len) == 0) {
            return cached;
        }
    }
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
                ZV_STATE_VM(qstr_find_cache)[hash] = pool->total_prev_len + at;
                return pool->total_prev_len + at;
            }
        }
    }
    return 0;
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
static qstr qstr_add(qstr_hash_t hash, size_t len, const char *text) {
    const qstr_pool_t *last = ZV_STATE_VM(last_pool);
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
    ((qstr_hash_t *)pool->hashes)[at] = hash;
    ((qstr_len_t *)pool->lengths)[at] = (qstr_len_t)len;
    pool->qstrs[at] = text;
    pool->len = at + 1;
    return pool->total_prev_len + at;
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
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
    return qstr_add(qstr_compute_hash((const byte *)str, len), len, text);
}

qstr qstr_from_str(const char *str) {
    return qstr_from_strn(str, strlen(str));
}

qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->hashes[q];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->lengths[q];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_qstr(&q);
    return pool->qstrs[q];
}

const byte *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_qstr(&q);
    *len = pool->lengths[q];
    return (const byte *)pool->qstrs[q];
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
