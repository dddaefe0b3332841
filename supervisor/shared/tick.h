// The supervisor's clock and periodic tick.
//
// The tick timer runs only while at least one user needs it
// (tick_enable_count > 0); each expiry runs supervisor_tick in interrupt
// context, which queues the tick's background callback for the main thread.
#pragma once

#include <stdint.h>

void supervisor_enable_tick(void);
// Disabling with no users left stays at zero users.
void supervisor_disable_tick(void);
// Timer expiry (interrupt context).
void supervisor_tick(void);
// Number of users of the tick.
int supervisor_tick_users(void);

// Milliseconds since start-up: raw ticks x 1000 / 1024.
uint64_t supervisor_ticks_ms64(void);
uint32_t supervisor_ticks_ms32(void);

// Sleeps `ms` milliseconds, running background callbacks; ends early when an
// exception becomes pending (CTRL-C, reload).
void zv_hal_delay_ms(uint32_t ms);
