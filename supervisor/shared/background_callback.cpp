// The background-callback queue; see background_callback.h.
#include "supervisor/shared/background_callback.h"

#include "py/gc.h"
#include "py/runtime.h"

ZV_WEAK void port_wake_main_task(void);
// The port's own background work (nothing on this board).
ZV_WEAK void port_background_task(void);

// Not static: the interpreter reads the head (one load) to skip the call
// into run_all while nothing is queued.
background_callback_t *callback_head;
static background_callback_t *callback_tail;
static int background_prevention_count;

static bool is_queued(const background_callback_t *cb) { return cb->prev != nullptr || cb == callback_head; }

void background_callback_add_core(background_callback_t *cb) {
    zv_uint_t state = zv_irq_disable();
    if (!is_queued(cb)) {
        cb->next = nullptr;
        cb->prev = callback_tail;
        if (callback_tail != nullptr) {
            callback_tail->next = cb;
        } else {
            callback_head = cb;
        }
        callback_tail = cb;
    }
    zv_irq_restore(state);
    if (port_wake_main_task != nullptr) {
        port_wake_main_task();
    }
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    // A queued record keeps running what it was queued with until it has run.
    zv_uint_t state = zv_irq_disable();
    if (!is_queued(cb)) {
        cb->fun = fun;
        cb->data = data;
    }
    zv_irq_restore(state);
    background_callback_add_core(cb);
}

bool background_callback_pending(void) { return callback_head != nullptr; }

void background_callback_run_all(void) {
    if (port_background_task != nullptr) {
        port_background_task();
    }
    if (callback_head == nullptr) {
        return;
    }
    zv_uint_t state = zv_irq_disable();
    if (background_prevention_count != 0) {
        zv_irq_restore(state);
        return;
    }
    background_prevention_count = 1;
    background_callback_t *cb = callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    while (cb != nullptr) {
        // Read the link before clearing it: once cleared the record may be
        // queued again (even from its own callback) and its link reused.
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        zv_irq_restore(state);
        if (fun != nullptr) {
            fun(data);
        }
        state = zv_irq_disable();
        cb = next;
    }
    background_prevention_count = 0;
    zv_irq_restore(state);
}

void background_callback_reset(void) {
    zv_uint_t state = zv_irq_disable();
    background_callback_t *cb = callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        // Every detached record loses its links, so a dropped static record
        // can be queued again later.
        cb->next = nullptr;
        cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
            cb->prev = callback_tail;
            if (callback_tail != nullptr) {
                callback_tail->next = cb;
            } else {
                callback_head = cb;
            }
            callback_tail = cb;
        }
        cb = next;
    }
    background_prevention_count = 0;
    zv_irq_restore(state);
}

void background_callback_gc_collect(void) {
    // Interrupts stay enabled: only the main thread removes records, and a
    // record added meanwhile at the tail is reached through the links.
    for (background_callback_t *cb = callback_head; cb != nullptr; cb = cb->next) {
        if (cb->data != nullptr) {
            gc_collect_ptr(cb->data);
        }
    }
}
