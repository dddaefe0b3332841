// Allocation front ends over the collected heap, and object allocation.
#include "py/gc.h"
#include "py/misc.h"
#include "py/msg.h"
#include "py/obj.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"

// Translates the ZV_M_MALLOC_ flags into the collector's own. Collection is opt-in here but
// opt-out in gc_alloc, so the first flag is inverted.
void *m_malloc_helper(size_t num_bytes, unsigned flags) {
    unsigned gc_flags = 0;
    if (!(flags & ZV_M_MALLOC_COLLECT)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    if (flags & ZV_M_MALLOC_WITH_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    void *ptr = gc_alloc(num_bytes, gc_flags);
    // Null for zero bytes is an ordinary result, not a failure. Without ZV_M_MALLOC_RAISE_ERROR a
    // failed request also comes back as null, and the caller must test for it.
    if (ptr == nullptr && num_bytes != 0 && (flags & ZV_M_MALLOC_RAISE_ERROR)) {
        m_malloc_fail(num_bytes);
    }
    return ptr;
}

void *m_malloc(size_t num_bytes) {
    return m_malloc_helper(num_bytes, ZV_M_MALLOC_RAISE_ERROR | ZV_M_MALLOC_COLLECT);
}

void *m_malloc_maybe(size_t num_bytes) {
    return m_malloc_helper(num_bytes, ZV_M_MALLOC_COLLECT);
}

void *m_malloc0(size_t num_bytes) {
    // Heap memory always comes zeroed.
    return m_malloc(num_bytes);
}

void *m_malloc_with_finaliser(size_t num_bytes) {
    return m_malloc_helper(num_bytes, ZV_M_MALLOC_RAISE_ERROR | ZV_M_MALLOC_COLLECT | ZV_M_MALLOC_WITH_FINALISER);
}

void *m_malloc_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, ZV_M_MALLOC_RAISE_ERROR);
}

void *m_malloc_maybe_without_collect(size_t num_bytes) {
    return m_malloc_helper(num_bytes, 0);
}

void *m_realloc(void *ptr, size_t new_num_bytes) {
    void *new_ptr = gc_realloc(ptr, new_num_bytes, true);
    // As in m_malloc_helper, null counts as a failure only when bytes were asked for.
    if (new_ptr == nullptr && new_num_bytes != 0) {
        m_malloc_fail(new_num_bytes);
    }
    return new_ptr;
}

void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move) {
    return gc_realloc(ptr, new_num_bytes, allow_move);
}

void m_free(void *ptr) {
    gc_free(ptr);
}

void m_malloc_fail(size_t num_bytes) {
    // Relies on the raise not returning; the message with the size is meant for an unlocked heap.
    if (gc_is_locked()) {
        zv_raise_msg(&zv_type_MemoryError, ZV_MSG("memory allocation failed, heap is locked"));
    }
    zv_raise_msg_varg(&zv_type_MemoryError, ZV_MSG("memory allocation failed, allocating %u bytes"), (unsigned)num_bytes);
}

// Tracked allocations: a doubly linked list rooted in the interpreter state
// keeps every block alive until m_tracked_free.
struct _m_tracked_node_t {
    struct _m_tracked_node_t *prev;
    struct _m_tracked_node_t *next;
    alignas(8) byte data[];
};

void *m_tracked_calloc(size_t nmemb, size_t size) {
    size_t n = nmemb * size;
    // The product wraps on overflow and dividing back exposes it: with a 32-bit size_t, 0x40000001
    // items of 8 bytes give n = 8, and 8 / 8 is 1, not 0x40000001. The size test avoids a division
    // by zero.
    if (size != 0 && n / size != nmemb) {
        return nullptr;
    }
    _m_tracked_node_t *node = (_m_tracked_node_t *)m_malloc_maybe(sizeof(_m_tracked_node_t) + n);
    if (node == nullptr) {
        return nullptr;
    }
    // New nodes go in at the head, so a null prev marks the first node; m_tracked_free depends on
    // that to know when to move the head.
    node->prev = nullptr;
    node->next = ZV_STATE_VM(m_tracked_head);
    if (node->next != nullptr) {
        node->next->prev = node;
    }
    ZV_STATE_VM(m_tracked_head) = node;
    return node->data;
}

void m_tracked_free(void *ptr) {
    if (ptr == nullptr) {
        return;
    }
    // Steps back from the data to its node, so ptr must be exactly what m_tracked_calloc returned
    // and still be linked.
    _m_tracked_node_t *node = (_m_tracked_node_t *)((byte *)ptr - offsetof(_m_tracked_node_t, data));
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        ZV_STATE_VM(m_tracked_head) = node->next;
    }
    m_free(node);
}

void *zv_obj_malloc_helper(size_t num_bytes, const zv_obj_type_t *type) {
    // The type word belongs to the header at the start of the block, so num_bytes must cover at
    // least zv_obj_base_t. No null test is needed because m_malloc raises on failure.
    zv_obj_base_t *base = (zv_obj_base_t *)m_malloc(num_bytes);
    base->type = type;
    return base;
}

void *zv_obj_malloc_with_finaliser_helper(size_t num_bytes, const zv_obj_type_t *type) {
    zv_obj_base_t *base = (zv_obj_base_t *)m_malloc_with_finaliser(num_bytes);
    base->type = type;
    return base;
}
