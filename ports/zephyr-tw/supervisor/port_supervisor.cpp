// The port side of the supervisor on the RTOS: main-thread priority, the
// 1/1024 s tick timer, the clock and the idle wait (supervisor/shared/port_hooks.h).
#include <zephyr/kernel.h>

#include "supervisor/shared/port_hooks.h"
#include "supervisor/shared/tick.h"

// The event bit that wakes the main thread.
static constexpr uint32_t wake_bit = BIT(1);
// 31 kernel ticks of 1/31250 s: about 1/1024 s.
static constexpr int64_t tick_period_kernel_ticks = 31;

// Zero-initialised kernel objects are ready to use, so waking from any
// context needs no set-up.
static struct k_event main_wake_event;
static struct k_timer tick_timer;
static bool port_started;
// Kernel ticks of the next wait's time-out; 0 = none set.
static int64_t wake_after_kernel_ticks;

static void tick_expiry(struct k_timer *timer) {
    (void)timer;
    supervisor_tick();
}

static void port_start_once(void) {
    if (!port_started) {
        port_started = true;
        k_timer_init(&tick_timer, tick_expiry, nullptr);
    }
}

safe_mode_t port_init(void) {
    k_thread_priority_set(k_current_get(), 14);
    port_start_once();
    return SAFE_MODE_NONE;
}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    // 64-bit throughout: uptime x 32768 leaves 32 bits within a day.
    const uint64_t sub = (uint64_t)k_uptime_ticks() * 32768 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
    if (subticks != nullptr) {
        *subticks = (uint8_t)(sub & 0x1f);
    }
    return sub >> 5;
}

void port_enable_tick(void) {
    port_start_once();
    k_timer_start(&tick_timer, K_TICKS(tick_period_kernel_ticks), K_TICKS(tick_period_kernel_ticks));
}

void port_disable_tick(void) {
    port_start_once();
    k_timer_stop(&tick_timer);
}

void port_interrupt_after_ticks(uint32_t ticks) {
    // Raw ticks to kernel ticks, rounded up.
    wake_after_kernel_ticks = ((int64_t)ticks * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 1023) / 1024;
    if (wake_after_kernel_ticks == 0) {
        wake_after_kernel_ticks = 1;
    }
}

void port_idle_until_interrupt(void) {
    const k_timeout_t timeout = wake_after_kernel_ticks > 0 ? K_TICKS(wake_after_kernel_ticks) : K_FOREVER;
    wake_after_kernel_ticks = 0;
    k_event_wait(&main_wake_event, wake_bit, false, timeout);
    k_event_clear(&main_wake_event, wake_bit);
}

void port_wake_main_task(void) {
    k_event_set(&main_wake_event, wake_bit);
}
