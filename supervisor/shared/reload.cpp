// Auto-reload state and the run reason; see reload.h.
#include "supervisor/shared/reload.h"

#include <atomic>

#include "py/runtime.h"
#include "supervisor/shared/port_hooks.h"
#include "supervisor/shared/tick.h"

// Shared with the USB thread and interrupts: whole-word atomic accesses,
// and the suspend bits change by atomic or/and (two contexts set and clear
// different bits).
static std::atomic<uint8_t> _run_reason;
static std::atomic<bool> autoreload_enabled;
static std::atomic<uint32_t> autoreload_suspended;
static std::atomic<uint32_t> last_autoreload_trigger;

supervisor_run_reason_t supervisor_get_run_reason(void) { return (supervisor_run_reason_t)_run_reason.load(); }

void supervisor_set_run_reason(supervisor_run_reason_t reason) { _run_reason = (uint8_t)reason; }

void autoreload_enable(void) {
    autoreload_enabled = true;
    last_autoreload_trigger = 0;
}

void autoreload_disable(void) { autoreload_enabled = false; }

bool autoreload_is_enabled(void) { return autoreload_enabled; }

void autoreload_suspend(uint32_t mask) { autoreload_suspended.fetch_or(mask); }

void autoreload_resume(uint32_t mask) { autoreload_suspended.fetch_and(~mask); }

void reload_initiate(supervisor_run_reason_t reason) {
    supervisor_set_run_reason(reason);
    zv_sched_reload_exception();
    port_wake_main_task();
}

void autoreload_trigger_at(uint32_t now_ms) {
    if (!autoreload_enabled || autoreload_suspended != 0) {
        return;
    }
    const bool was_pending = last_autoreload_trigger != 0;
    last_autoreload_trigger = now_ms != 0 ? now_ms : 1;
    if (!was_pending) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

void autoreload_trigger(void) { autoreload_trigger_at(supervisor_ticks_ms32()); }

bool autoreload_pending(void) { return last_autoreload_trigger != 0; }

// Signed: a trigger at 0 is stored as 1, so in that first millisecond the
// stored time is one ahead of the clock; an unsigned difference would read
// that as an age of 49 days.
static int32_t elapsed_since(uint32_t last, uint32_t now_ms) { return (int32_t)(now_ms - last); }

bool autoreload_ready_at(uint32_t now_ms) {
    const uint32_t last = last_autoreload_trigger;
    if (last == 0 || autoreload_suspended != 0) {
        return false;
    }
    return elapsed_since(last, now_ms) > (int32_t)autoreload_settle_ms;
}

bool autoreload_ready(void) { return autoreload_ready_at(supervisor_ticks_ms32()); }

uint32_t autoreload_ms_until_ready_at(uint32_t now_ms) {
    const uint32_t last = last_autoreload_trigger;
    if (last == 0) {
        return 0;
    }
    const int32_t elapsed = elapsed_since(last, now_ms);
    // Ready once strictly more than the settle time has passed.
    return elapsed > (int32_t)autoreload_settle_ms ? 0 : (uint32_t)((int32_t)autoreload_settle_ms + 1 - elapsed);
}

void autoreload_reset(void) { last_autoreload_trigger = 0; }
