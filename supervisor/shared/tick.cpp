// Ticks and sleeping; see tick.h.
#include "supervisor/shared/tick.h"

#include "py/runtime.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/port_hooks.h"

// Work of other areas done on every tick; absent until they are built.
ZV_WEAK void filesystem_tick(void);
ZV_WEAK void filesystem_background(void);
ZV_WEAK void displayio_background(void);

static int tick_enable_count;
static background_callback_t tick_callback;
static volatile uint64_t last_finished_tick;

static void supervisor_background_tick(void *unused) {
    (void)unused;
    // A weak function that no linked object defines has a null address, so this test asks whether
    // the feature was built in.
    if (displayio_background != nullptr) {
        displayio_background();
    }
    if (filesystem_background != nullptr) {
        filesystem_background();
    }
    last_finished_tick = port_get_raw_ticks(nullptr);
}

void supervisor_tick(void) {
    if (filesystem_tick != nullptr) {
        filesystem_tick();
    }
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_enable_tick(void) {
    zv_uint_t state = zv_irq_disable();
    // Interrupts are off so that the count and the timer state change together. The timer starts
    // on the step from 0 to 1; later users just raise the count.
    if (tick_enable_count++ == 0) {
        port_enable_tick();
    }
    zv_irq_restore(state);
}

void supervisor_disable_tick(void) {
    zv_uint_t state = zv_irq_disable();
    // At zero the first test fails, so nothing is decremented and the timer is not stopped a
    // second time.
    if (tick_enable_count > 0 && --tick_enable_count == 0) {
        port_disable_tick();
    }
    zv_irq_restore(state);
}

int supervisor_tick_users(void) { return tick_enable_count; }

uint64_t supervisor_ticks_ms64(void) { return port_get_raw_ticks(nullptr) * 1000 / 1024; }

uint32_t supervisor_ticks_ms32(void) { return (uint32_t)supervisor_ticks_ms64(); }

// Sub-ticks since start-up.
static uint64_t now_subticks(void) {
    uint8_t sub;
    uint64_t ticks = port_get_raw_ticks(&sub);
    // There are 32 sub-ticks to a tick, so at 1024 ticks a second this counts 32768 a second.
    return ticks * 32 + sub;
}

void zv_hal_delay_ms(uint32_t ms) {
    // Widened first, because ms * 32768 passes 32 bits from 131072 ms on. 100 ms gives 3276
    // sub-ticks, rounded down.
    const uint64_t target = now_subticks() + (uint64_t)ms * 32768 / 1000;
    for (;;) {
        background_callback_run_all();
        if (ZV_STATE_THREAD(zv_pending_exception) != ZV_WORD_NULL) {
            return;
        }
        const uint64_t now = now_subticks();
        if (now >= target) {
            return;
        }
        const uint64_t remaining = target - now;
        // For 3276 sub-ticks the wake-up is set 102 ticks ahead; the last 12, less than a tick,
        // are spent looping without idling.
        if (remaining >= 32) {
            port_interrupt_after_ticks((uint32_t)(remaining / 32));
            port_idle_until_interrupt();
        }
    }
}
