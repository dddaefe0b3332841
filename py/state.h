// The interpreter state: one static record, zv_state_ctx, in three groups.
//
//   thread  machine-stack and Python-stack bounds, collector lock, the current
//           locals/globals, the protected-region chain, the pending exception
//   vm      every interpreter-wide root (qstr pools, modules, preallocated
//           exceptions, ...), the interning chunk and the map lookup cache
//   mem     the collected heap (areas, mark stack)
//
// The groups sit back to back in this order: every word from
// thread.dict_locals up to (not including) vm.qstr_last_chunk is a root of the
// collector, as are the four words from vm.vfs_mount_table. Areas add their
// fields to the group where the root rules want them; fields that must not be
// scanned go after qstr_last_used.
#pragma once

#include "py/obj.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/qstr.h"

// One heap area.
typedef struct _zv_state_mem_area_t zv_state_mem_area_t;
struct _zv_state_mem_area_t {
    struct _zv_state_mem_area_t *next;
    byte *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;
    byte *gc_finaliser_table_start;
    byte *gc_collect_table_start;
    byte *gc_pool_start;
    byte *gc_pool_end;
    size_t gc_last_free_atb_index;
    size_t gc_last_used_block;
};

typedef struct _zv_state_mem_t {
    zv_state_mem_area_t area;
    byte *area_pool_min;
    byte *area_pool_max;
    int gc_stack_overflow;
    size_t gc_block_stack[ZV_GC_STACK_SIZE];
    zv_state_mem_area_t *gc_area_stack[ZV_GC_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    zv_state_mem_area_t *gc_last_free_area;
    // Set when qstr_reset forgets run-time names while the heap still holds
    // objects: the final sweep then skips Python-level finalisers.
    uint8_t gc_qstrs_dropped;
    // Blocks allocated now (live or not yet swept) and the most since
    // gc_init; kept after gc_deinit so a runner can report the peak.
    size_t gc_blocks_in_use;
    size_t gc_peak_blocks_in_use;
    // The most blocks left in use by a collection (reachable data), since
    // gc_init; kept after gc_deinit like the peak above.
    size_t gc_peak_live_blocks;
    uint32_t gc_collections;  // collections since gc_init (statistics)
    // First-fit search hints, one per size class of multi-block runs: no free
    // run of at least the class's minimum length starts before (area, ATB
    // index) in search order (null area: no hint). Lowered by frees, cleared
    // by sweeps.
    zv_state_mem_area_t *gc_run_hint_area[ZV_GC_RUN_HINTS];
    size_t gc_run_hint_atb[ZV_GC_RUN_HINTS];
    uint32_t gc_release_epoch;  // see gc_release_epoch()
} zv_state_mem_t;

struct _zv_vfs_mount_t;
struct _m_tracked_node_t;

typedef struct _zv_state_thread_t {
    char *stack_top;     // top of the interpreter's machine stack
    size_t stack_limit;  // machine-stack bytes usable before the recursion error
    byte *pystack_start;
    byte *pystack_end;
    byte *pystack_cur;
    uint16_t gc_lock_depth;

    // ---- roots start here ----
    zv_obj_dict_t *dict_locals;
    zv_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    volatile zv_obj_t zv_pending_exception;  // written from interrupt context
    zv_obj_t stop_iteration_arg;
    zv_uint_t warnings_action;
} zv_state_thread_t;

typedef struct _zv_state_vm_t {
    const qstr_pool_t *last_pool;
    struct _m_tracked_node_t *m_tracked_head;

    // Preallocated exceptions: storage used when an exception or its
    // traceback cannot be allocated, and the instances raised for Ctrl-C and
    // auto-reload (set up by zv_obj_exception_initialize0 at start-up).
    zv_obj_exception_t zv_emergency_exception_obj;
    zv_obj_traceback_t zv_emergency_traceback_obj;
    zv_obj_exception_t zv_kbd_exception;
    zv_obj_exception_t zv_reload_exception;

    zv_obj_dict_t zv_loaded_modules_dict;
    zv_obj_dict_t dict_main;
    zv_obj_dict_t *zv_module_builtins_override_dict;
    zv_obj_t cwd_path;
    const char *readline_hist[ZV_READLINE_HIST_SIZE];
    zv_obj_list_t zv_sys_argv_obj;
    zv_obj_t sys_mutable[ZV_SYS_MUTABLE_NUM];
    struct _zv_vfs_mount_t *vfs_cur;
    struct _zv_vfs_mount_t *vfs_mount_table;
    // ---- roots end here (the next three are scanned with vfs_mount_table) ----
    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;

    zv_uint_t zv_optimise_value;
    uint8_t map_lookup_cache[ZV_MAP_LOOKUP_CACHE_SIZE];
    // The interned string last found for each one-byte hash (0: none).
    qstr qstr_find_cache[256];
    // Presence filter over every interned text (py/qstr.cpp): two bits per
    // text, a clear one proves a text is not interned. It describes the pool
    // chain ending at qstr_filter_pool with qstr_filter_len entries in that
    // pool; any other chain makes the next lookup rebuild it.
    uint32_t qstr_filter[ZV_CFG_QSTR_FILTER_WORDS];
    const qstr_pool_t *qstr_filter_pool;
    size_t qstr_filter_len;
    // The qstr of each one-character ASCII text found or made while the
    // filter stayed current (0: not known yet).
    uint16_t qstr_ascii_char[128];
    // Long str texts recently found to be ASCII or not (unicode.cpp); weak
    // references, trusted only while the heap's release epoch is unchanged.
    struct {
        const byte *data;
        size_t len;
        uint32_t epoch;
        bool ascii;
    } utf8_ascii_cache[4];
    uint8_t utf8_ascii_cache_next;
} zv_state_vm_t;

typedef struct _zv_state_ctx_t {
    zv_state_thread_t thread;
    zv_state_vm_t vm;
    zv_state_mem_t mem;
} zv_state_ctx_t;

extern zv_state_ctx_t zv_state_ctx;

#define ZV_STATE_CTX(x) (zv_state_ctx.x)
#define ZV_STATE_THREAD(x) (zv_state_ctx.thread.x)
#define ZV_STATE_VM(x) (zv_state_ctx.vm.x)
#define ZV_STATE_MEM(x) (zv_state_ctx.mem.x)
