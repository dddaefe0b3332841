// Auto-reload and the run reason.
//
// A sync of the drive from the USB host calls autoreload_trigger; that
// records the time and makes the reload exception pending, so running code
// stops at its next check. The run loop restarts the code once 750 ms have
// passed since the last trigger with no suspend bit set, so a burst of
// writes gives one restart.
//
// Invariants: last_autoreload_trigger == 0 means no reload is pending (a
// trigger at millisecond 0 is stored as 1); the trigger time and the suspend
// bits are single words, written whole and read without locks from the main
// thread, the USB thread and interrupts. Millisecond times are 32-bit and
// compared by their wrapped (signed) difference, so they survive the counter
// wrapping.
#pragma once

#include <stdint.h>

// Why the current code run started (supervisor.runtime.run_reason).
typedef enum {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
} supervisor_run_reason_t;

supervisor_run_reason_t supervisor_get_run_reason(void);
void supervisor_set_run_reason(supervisor_run_reason_t reason);

// Suspend reasons (bits).
enum {
    AUTORELOAD_SUSPEND_REPL = 0x1,
    AUTORELOAD_SUSPEND_BLE = 0x2,
    AUTORELOAD_SUSPEND_USB = 0x4,
    AUTORELOAD_SUSPEND_WEB = 0x8,
};

// Writes must have settled this long before a reload runs.
constexpr uint32_t autoreload_settle_ms = 750;

void autoreload_enable(void);
void autoreload_disable(void);
bool autoreload_is_enabled(void);
void autoreload_suspend(uint32_t mask);
void autoreload_resume(uint32_t mask);
void autoreload_trigger(void);
bool autoreload_ready(void);
bool autoreload_pending(void);
void autoreload_reset(void);
// Sets the run reason, makes the reload exception pending and wakes the
// main thread.
void reload_initiate(supervisor_run_reason_t reason);

// The same operations at an explicit time (milliseconds of the supervisor
// clock), which the ones above call with the current time.
void autoreload_trigger_at(uint32_t now_ms);
bool autoreload_ready_at(uint32_t now_ms);
// Milliseconds from now_ms until a pending reload becomes ready, counting
// as if no suspend bit were set; 0 when it is ready or none is pending.
// The run loop's sleeps end no later than this.
uint32_t autoreload_ms_until_ready_at(uint32_t now_ms);
