// What the supervisor needs from the board's port beyond the allocator and
// the console (ports/zephyr-tw/supervisor/port.h): start-up, the clock in
// 1/1024-second ticks, the tick timer and the idle wait of the main thread.
//
// Time units: a raw tick is 1/1024 s, a sub-tick 1/32768 s (32 per tick).
#pragma once

#include <stdint.h>

#include "supervisor/shared/safe_mode.h"

// Main-thread priority and the tick timer; the result is the safe-mode
// reason the port itself found (none on this board).
safe_mode_t port_init(void);
// Raw ticks since start-up; the sub-ticks within the current tick (0..31)
// go to *subticks when it is not null.
uint64_t port_get_raw_ticks(uint8_t *subticks);
// Starts / stops the periodic 1/1024 s timer whose expiry calls
// supervisor_tick in interrupt context.
void port_enable_tick(void);
void port_disable_tick(void);
// The next port_idle_until_interrupt ends after at most `ticks` raw ticks.
void port_interrupt_after_ticks(uint32_t ticks);
// Sleeps the main thread until port_wake_main_task or the time-out set by
// port_interrupt_after_ticks (which is then used up; without one it waits
// for a wake-up). A wake-up that came before the wait ends it at once.
void port_idle_until_interrupt(void);
// Any context.
void port_wake_main_task(void);
