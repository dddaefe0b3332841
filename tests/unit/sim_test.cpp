// RTOS services of the simulator: clock, timers, events, mutexes, the
// interrupt lock and message queues.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <zephyr/device.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/drivers/gpio.h>
#include <zephyr/drivers/i2c.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/drivers/uart.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_hid.h>
#include <zephyr/usb/usbd.h>
#include <zephyr/drivers/retained_mem.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sim/sim.h"

namespace {

using namespace std::chrono_literals;

// One tick is 32 microseconds. Conversions from time to ticks round up, so a timeout never ends
// earlier than asked.
TEST(SimClock, TicksRunAt31250PerSecond) {
    EXPECT_EQ(K_MSEC(1).ticks, 32);  // 31.25 rounded up
    EXPECT_EQ(K_MSEC(2).ticks, 63);  // 62.5 rounded up
    EXPECT_EQ(K_SECONDS(1).ticks, 31250);
    EXPECT_EQ(K_USEC(32).ticks, 1);
    int64_t t0 = k_uptime_ticks();
    auto h0 = std::chrono::steady_clock::now();
    k_msleep(100);
    int64_t t1 = k_uptime_ticks();
    double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count();
    // 100 ms is exactly 3125 ticks; the sleep may take longer but not less.
    EXPECT_GE(t1 - t0, 3125);
    // Compares the simulated clock with the host clock over the same stretch. The tolerance of 100
    // ticks is 3.2 ms, which covers the gap between the two pairs of readings.
    EXPECT_NEAR(double(t1 - t0), host_s * 31250, 100);
    k_timepoint_t tp = sys_timepoint_calc(K_MSEC(50));
    EXPECT_FALSE(sys_timepoint_expired(tp));
    EXPECT_GT(sys_timepoint_timeout(tp).ticks, 0);
    // A forever timeout must survive the trip through a timepoint unchanged and not turn into a
    // large finite number of ticks.
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(sys_timepoint_calc(K_FOREVER)), K_FOREVER));
    EXPECT_TRUE(sys_timepoint_expired(sys_timepoint_calc(K_NO_WAIT)));
}

// Atomic because the timer callbacks write these while the test thread reads them. Each test sets
// the ones it checks back to zero before starting its timer.
std::atomic<int> g_expiries;
std::atomic<int> g_stops;
std::atomic<bool> g_isr_seen;

void count_expiry(struct k_timer *) {
    g_isr_seen = k_is_in_isr();
    g_expiries++;
}
void count_stop(struct k_timer *) { g_stops++; }

TEST(SimTimer, PeriodicRunsInInterruptContextUntilStopped) {
    static struct k_timer timer;
    g_expiries = 0;
    g_stops = 0;
    k_timer_init(&timer, count_expiry, count_stop);
    // Taken as a baseline so that timers started elsewhere do not disturb the check.
    int running_before = sim::active_timer_count();
    // 31 ticks of 32 microseconds make a period of 0.992 ms, so 200 ms hold about 201 expiries.
    k_timer_start(&timer, K_TICKS(31), K_TICKS(31));  // the supervisor tick
    EXPECT_EQ(sim::active_timer_count(), running_before + 1);
    std::this_thread::sleep_for(200ms);
    k_timer_stop(&timer);
    EXPECT_EQ(sim::active_timer_count(), running_before);
    // Read only after k_timer_stop, so the later checks can demand that the count stays exactly
    // this.
    int n = g_expiries;
    EXPECT_GE(n, 120);  // ~201 at 0.992 ms; slack for a loaded host
    EXPECT_LE(n, 230);
    EXPECT_TRUE(g_isr_seen);
    EXPECT_FALSE(k_is_in_isr());
    EXPECT_EQ(g_stops, 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(g_expiries, n);  // nothing after stop returned
    k_timer_stop(&timer);
    EXPECT_EQ(g_stops, 1);  // stop_fn only when it was running
    // The status is the number of expiries since it was last read, and reading clears it; that is
    // why the same call gives n first and 0 next.
    EXPECT_EQ(k_timer_status_get(&timer), uint32_t(n));
    EXPECT_EQ(k_timer_status_get(&timer), 0u);
}

TEST(SimTimer, OneShotAndRestart) {
    static struct k_timer timer;
    g_expiries = 0;
    k_timer_init(&timer, count_expiry, nullptr);
    // A period of K_NO_WAIT makes the timer fire once and then stop by itself.
    k_timer_start(&timer, K_MSEC(10), K_NO_WAIT);
    // Blocks until the timer has expired at least once since the last status read, then returns
    // that number, so no sleep is needed before the check.
    EXPECT_EQ(k_timer_status_sync(&timer), 1u);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_expiries, 1);
    // Restarting before expiry pushes it back.
    k_timer_start(&timer, K_MSEC(150), K_NO_WAIT);
    std::this_thread::sleep_for(100ms);
    // Comes 100 ms into a 150 ms run and starts the full 150 ms again. At the next check 200 ms
    // have passed in total but only 100 since this call, so about 50 ms remain.
    k_timer_start(&timer, K_MSEC(150), K_NO_WAIT);
    std::this_thread::sleep_for(100ms);  // 200 ms after the first start
    EXPECT_EQ(g_expiries, 1);
    EXPECT_GT(k_timer_remaining_ticks(&timer), 0);
    EXPECT_EQ(k_timer_status_sync(&timer), 1u);
    EXPECT_EQ(g_expiries, 2);
    EXPECT_EQ(k_timer_remaining_ticks(&timer), 0);
}

// The lock returns the previous state as its key, and unlocking restores that state. Keys must
// therefore be given back in reverse order, and only the outermost one lets timer handlers run
// again.
TEST(SimIrqLock, ExcludesTimerHandlersAndNests) {
    static struct k_timer timer;
    g_expiries = 0;
    k_timer_init(&timer, count_expiry, nullptr);
    k_timer_start(&timer, K_TICKS(31), K_TICKS(31));
    std::this_thread::sleep_for(10ms);
    unsigned outer = arch_irq_lock();
    unsigned inner = arch_irq_lock();
    EXPECT_EQ(outer, 0u);
    // A nonzero key says the lock was already held, so handing it back leaves the lock in place.
    EXPECT_NE(inner, 0u);
    // Read under the lock, where no handler can be halfway through, so the count is stable from
    // here until the outer unlock.
    int during = g_expiries;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_expiries, during);  // handler held off
    arch_irq_unlock(inner);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(g_expiries, during);  // still locked after the inner unlock
    arch_irq_unlock(outer);
    std::this_thread::sleep_for(20ms);
    EXPECT_GT(g_expiries, during);
    k_timer_stop(&timer);
}

struct k_event g_event;

void set_event_bit1(struct k_timer *) { k_event_post(&g_event, BIT(1)); }

TEST(SimEvent, LevelTriggeredWaitsAndTimeouts) {
    k_event_init(&g_event);
    // Set before the wait: ends it at once, and the bit stays set.
    k_event_post(&g_event, BIT(1));
    // K_FOREVER is harmless here only because the bit is already set; if waits reacted to new
    // posts alone, this line would hang.
    EXPECT_EQ(k_event_wait(&g_event, BIT(1), false, K_FOREVER), BIT(1));
    // Waiting for any of several bits returns just the ones that matched, whereas the wait for all
    // below returns 0 as long as one is absent.
    EXPECT_EQ(k_event_wait(&g_event, BIT(1) | BIT(2), false, K_NO_WAIT), BIT(1));
    EXPECT_EQ(k_event_wait_all(&g_event, BIT(1) | BIT(2), false, K_NO_WAIT), 0u);
    // reset clears before waiting: the earlier bit no longer counts.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(k_event_wait(&g_event, BIT(1), true, K_MSEC(30)), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
    // k_event_set replaces all bits.
    k_event_post(&g_event, BIT(3));
    // Set and clear both return the bits as they were before the call, so BIT(3) comes back
    // although it has just been replaced.
    EXPECT_EQ(k_event_set(&g_event, BIT(4)), BIT(3));
    EXPECT_EQ(k_event_clear(&g_event, BIT(4)), BIT(4));
    // Woken from another thread and from interrupt context.
    std::thread setter([] {
        std::this_thread::sleep_for(20ms);
        k_event_post(&g_event, BIT(2));
    });
    EXPECT_EQ(k_event_wait(&g_event, BIT(2), false, K_SECONDS(5)), BIT(2));
    setter.join();
    // Leaves no bit behind, so the wait below can only be ended by the timer handler.
    k_event_clear(&g_event, ~0u);
    static struct k_timer timer;
    k_timer_init(&timer, set_event_bit1, nullptr);
    k_timer_start(&timer, K_MSEC(10), K_NO_WAIT);
    // Waiting while holding the interrupt lock gives it up for the wait, or
    // the handler that sets the bit could never run.
    unsigned key = arch_irq_lock();
    EXPECT_EQ(k_event_wait(&g_event, BIT(1), false, K_SECONDS(5)), BIT(1));
    arch_irq_unlock(key);
}

// The mutex counts its locks per owner. The errors tell the cases apart: -EINVAL for unlocking a
// free mutex, -EPERM for unlocking another thread's, -EBUSY for a failed try and -EAGAIN for an
// expired wait.
TEST(SimMutex, RecursiveTryLockTimeoutAndOwnership) {
    static K_MUTEX_DEFINE(m);
    EXPECT_EQ(k_mutex_unlock(&m), -EINVAL);
    EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    EXPECT_EQ(k_mutex_lock(&m, K_FOREVER), 0);  // recursive
    // Starts at 1, a value that is neither success nor a negative error code, so a result that was
    // never assigned fails the checks.
    int other_try = 1, other_timed = 1, other_unlock = 1;
    // Needs a second thread because the owner would simply lock again. Joining at once means the
    // results are complete before they are read.
    std::thread([&] {
        other_try = k_mutex_lock(&m, K_NO_WAIT);
        other_timed = k_mutex_lock(&m, K_MSEC(20));
        other_unlock = k_mutex_unlock(&m);
    }).join();
    EXPECT_EQ(other_try, -EBUSY);
    EXPECT_EQ(other_timed, -EAGAIN);
    EXPECT_EQ(other_unlock, -EPERM);
    // Brings the lock count from 2 to 1; the mutex stays with this thread until the second unlock
    // further down.
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    // Still held once: another thread must wait until the last unlock.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        EXPECT_EQ(k_mutex_lock(&m, K_FOREVER), 0);
        got = true;
        EXPECT_EQ(k_mutex_unlock(&m), 0);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(got);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    waiter.join();
    EXPECT_TRUE(got);
    // Proves that the waiter's unlock really freed the mutex and left no owner behind.
    EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
}

TEST(SimMsgq, FifoFullEmptyAndWakeUp) {
    // Room for four messages of two bytes. The queue works in this storage, so it has to live as
    // long as the queue does.
    static char buf[4 * 2];
    static struct k_msgq q;
    k_msgq_init(&q, buf, 2, 4);
    for (uint16_t v = 1; v <= 4; v++) {
        EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), 0);
    }
    uint16_t v = 9;
    // A full queue gives -ENOMSG when not allowed to wait and -EAGAIN when the wait runs out; an
    // empty one gives the same pair on reading.
    EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_put(&q, &v, K_MSEC(10)), -EAGAIN);
    EXPECT_EQ(k_msgq_num_used_get(&q), 4u);
    uint16_t out = 0;
    EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), 0);  // wraps around
    // 1 has been taken out and 9 put into the freed slot, so reading must cross the end of the
    // buffer and still deliver in order of arrival.
    for (uint16_t want : {2, 3, 4, 9}) {
        EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), 0);
        EXPECT_EQ(out, want);
    }
    EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_get(&q, &out, K_MSEC(10)), -EAGAIN);
    // The detached thread uses only the static queue and its own w, so it does not depend on this
    // function's frame. The reader is already blocked or about to block when the message arrives.
    std::thread([&] {
        std::this_thread::sleep_for(10ms);
        uint16_t w = 77;
        k_msgq_put(&q, &w, K_NO_WAIT);
    }).detach();
    EXPECT_EQ(k_msgq_get(&q, &out, K_SECONDS(5)), 0);
    EXPECT_EQ(out, 77);
    k_msgq_put(&q, &v, K_NO_WAIT);
    k_msgq_purge(&q);
    EXPECT_EQ(k_msgq_num_used_get(&q), 0u);
}

// The stack of the main thread has to sit at an address that fits in 32 bits and inside the range
// its thread record reports, with the end of that range excluded.
TEST(SimThread, MainThreadStackIsInSimulatedRam) {
    int local = 0;
    k_tid_t me = k_current_get();
    EXPECT_TRUE(sim::in_ram(&local));
    EXPECT_LT((uintptr_t)&local, uintptr_t(1) << 32);
    EXPECT_GE((uintptr_t)&local, me->stack_info.start);
    EXPECT_LT((uintptr_t)&local, me->stack_info.start + me->stack_info.size);
    k_thread_priority_set(me, 14);
    EXPECT_EQ(k_thread_priority_get(me), 14);
}

TEST(SimLog, PrintkIsRecorded) {
    // Taking the log also empties it, so the comparison below sees just the one line printed here.
    sim::log_take();
    printk("Init heap at %p - %p with size %d\n", (void *)0x10, (void *)0x20, 16);
    EXPECT_EQ(sim::log_take(), "Init heap at 0x10 - 0x20 with size 16\n");
}

// Suffixes are powers of two: 16k is 16 * 1024 = 16384 and 2M is 2 << 20. Text without digits,
// with an unknown suffix, with a sign or too large for 64 bits is refused.
TEST(SimSizes, ParseSize) {
    struct {
        const char *text;
        bool ok;
        size_t value;
    } cases[] = {
        {"123", true, 123}, {"16k", true, 16384}, {"2M", true, 2 << 20}, {"0", true, 0},
        {"", false, 0},     {"k", false, 0},      {"12x", false, 0},     {"-1", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto &c : cases) {
        size_t v = 0;
        EXPECT_EQ(sim::parse_size(c.text, &v), c.ok) << c.text;
        // The output value is compared only on success; nothing is required of it when parsing
        // fails.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// ---------------------------------------------------------------- devices

struct EdgeRecord {
    // Must stay the first member: on_edge gets only a pointer to this callback and casts it back
    // to the whole record.
    struct gpio_callback cb;
    std::atomic<int> calls{0};
    std::atomic<uint32_t> pins{0};
    std::atomic<bool> in_isr{false};
};
EdgeRecord g_edges;

void on_edge(const struct device *, struct gpio_callback *cb, gpio_port_pins_t pins) {
    EdgeRecord *r = (EdgeRecord *)cb;  // cb is the first member
    r->calls++;
    r->pins = pins;
    r->in_isr = k_is_in_isr();
}

TEST(SimGpio, ButtonWithPullUpAndEdgeInterrupt) {
    const struct device *p0 = DEVICE_DT_GET(DT_NODELABEL(gpio0));
    ASSERT_TRUE(device_is_ready(p0));
    EXPECT_EQ(device_get_binding("gpio@938000"), p0);
    // The boot button: input with pull-up reads 1 until pressed.
    ASSERT_EQ(gpio_pin_configure(p0, 8, GPIO_INPUT | GPIO_PULL_UP), 0);
    EXPECT_EQ(gpio_pin_get(p0, 8), 1);
    gpio_init_callback(&g_edges.cb, on_edge, BIT(8));
    ASSERT_EQ(gpio_add_callback(p0, &g_edges.cb), 0);
    ASSERT_EQ(gpio_pin_interrupt_configure(p0, 8, GPIO_INT_EDGE_FALLING), 0);
    // The handler runs before gpio_drive returns, so the counters can be checked right away
    // without waiting.
    ASSERT_EQ(sim::gpio_drive("gpio@938000", 8, 0), 0);  // press
    EXPECT_EQ(gpio_pin_get(p0, 8), 0);
    EXPECT_EQ(g_edges.calls, 1);
    EXPECT_EQ(g_edges.pins, BIT(8));
    EXPECT_TRUE(g_edges.in_isr);
    // A level of -1 stops driving the pin from outside, and the pull-up then brings it back to 1.
    sim::gpio_drive("gpio@938000", 8, -1);  // release: rising edge, not asked for
    EXPECT_EQ(g_edges.calls, 1);
    EXPECT_EQ(gpio_pin_get(p0, 8), 1);
    // Logical level of an active-low pin is inverted; raw is not.
    ASSERT_EQ(gpio_pin_configure(p0, 9, GPIO_INPUT | GPIO_PULL_UP | GPIO_ACTIVE_LOW), 0);
    EXPECT_EQ(gpio_pin_get(p0, 9), 0);
    EXPECT_EQ(gpio_pin_get_raw(p0, 9), 1);
    // Valid pins are 0 to 11, so 12 is the first one out of range.
    EXPECT_EQ(gpio_pin_configure(p0, 12, GPIO_INPUT), -EINVAL);  // port 0 has 12 pins
    // The interrupt goes off before the callback is removed, and both pins are released, so later
    // tests that use this port neither reach g_edges nor inherit a configuration.
    gpio_pin_interrupt_configure(p0, 8, GPIO_INT_DISABLE);
    gpio_remove_callback(p0, &g_edges.cb);
    gpio_pin_configure(p0, 8, GPIO_DISCONNECTED);
    gpio_pin_configure(p0, 9, GPIO_DISCONNECTED);
}

TEST(SimGpio, OutputsAreLoggedAndReadBack) {
    const struct device *p9 = DEVICE_DT_GET(DT_NODELABEL(gpio9));
    sim::gpio_log_take();
    ASSERT_EQ(gpio_pin_configure(p9, 0, GPIO_OUTPUT_INACTIVE), 0);
    EXPECT_EQ(sim::gpio_output("gpio@939200", 0), 0);
    gpio_pin_set(p9, 0, 1);
    EXPECT_EQ(sim::gpio_output("gpio@939200", 0), 1);
    gpio_port_clear_bits_raw(p9, BIT(0));
    // Starts with all bits set, so a zero in bit 0 must come from the port read and not from the
    // initial value.
    gpio_port_value_t v = 0xffffffff;
    gpio_port_get_raw(p9, &v);
    EXPECT_EQ(v & 1, 0u);
    std::string log = sim::gpio_log_take();
    EXPECT_NE(log.find(" P9_00 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" P9_00 0\n"), std::string::npos) << log;
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // a time stamp.
    EXPECT_EQ(log.rfind("t=", 0), 0u);
}

TEST(SimFlash, PagesReadWriteEraseAndInjectedFailure) {
    std::string path = testing::TempDir() + "tw_flash_test.img";
    // Removing an image left by an earlier run is what makes the first read below see erased
    // memory.
    unlink(path.c_str());
    setenv("TW_FLASH_IMAGE", path.c_str(), 1);
    const struct device *f = DEVICE_DT_GET(DT_NODELABEL(mram_controller));
    ASSERT_TRUE(device_is_ready(f));
    size_t pages = flash_get_page_count(f);
    ASSERT_GT(pages, 0u);
    struct flash_pages_info first, last, by_offs;
    ASSERT_EQ(flash_get_page_info_by_idx(f, 0, &first), 0);
    ASSERT_EQ(flash_get_page_info_by_idx(f, uint32_t(pages - 1), &last), 0);
    EXPECT_EQ(first.size, last.size);
    EXPECT_EQ(flash_get_page_info_by_idx(f, uint32_t(pages), &by_offs), -EINVAL);
    // Five bytes past the end of page 0 lies in page 1; lookup by offset must accept any address
    // within a page, not just its start.
    ASSERT_EQ(flash_get_page_info_by_offs(f, off_t(first.size + 5), &by_offs), 0);
    EXPECT_EQ(by_offs.index, 1u);
    EXPECT_EQ(flash_get_parameters(f)->erase_value, 0xFF);
    size_t total = pages * first.size;

    uint8_t buf[16];
    ASSERT_EQ(flash_read(f, 0, buf, sizeof buf), 0);  // fresh memory is erased
    EXPECT_EQ(buf[0], 0xFF);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Starts two bytes before the boundary: 1 and 2 end page 0, 3 and 4 begin page 1. Erasing page
    // 1 must then keep the first pair and turn the second into 0xFF.
    ASSERT_EQ(flash_write(f, off_t(first.size) - 2, data, 4), 0);  // across a page boundary
    ASSERT_EQ(flash_read(f, off_t(first.size) - 2, buf, 4), 0);
    EXPECT_EQ(memcmp(buf, data, 4), 0);
    unsigned long erases_before = sim::flash_page_erases(1);
    sim::FlashStats before = sim::flash_stats();
    ASSERT_EQ(flash_erase(f, off_t(first.size), first.size), 0);
    EXPECT_EQ(sim::flash_page_erases(1), erases_before + 1);
    EXPECT_EQ(sim::flash_page_erases(0), 0u);
    EXPECT_EQ(sim::flash_stats().erases, before.erases + 1);
    ASSERT_EQ(flash_read(f, off_t(first.size) - 2, buf, 4), 0);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 0xFF);
    EXPECT_EQ(flash_erase(f, 1, first.size), -EINVAL);  // not page aligned
    // Begins inside the memory but needs four bytes where two are left; the whole range is
    // checked, not only the start.
    EXPECT_EQ(flash_read(f, off_t(total) - 2, buf, 4), -EINVAL);
    EXPECT_EQ(flash_write(f, -1, data, 1), -EINVAL);

    // From here the first write succeeds, the second returns -EIO and the third succeeds again, so
    // the injected failure hits one call and then switches itself off.
    sim::flash_fail_nth(1, 2);
    EXPECT_EQ(flash_write(f, 0, data, 1), 0);
    EXPECT_EQ(flash_write(f, 0, data, 1), -EIO);
    EXPECT_EQ(flash_write(f, 0, data, 1), 0);

    int areas = 0;
    // The callback is a plain function pointer, so the lambda can capture nothing and gets the
    // counter through the user pointer.
    flash_area_foreach([](const struct flash_area *, void *n) { ++*(int *)n; }, &areas);
    EXPECT_EQ(areas, 0);  // nothing covers the memory
    const struct flash_area *fa;
    EXPECT_EQ(flash_area_open(0, &fa), -ENOENT);

    sim::set_device_ready("mram-controller", false);
    EXPECT_FALSE(device_is_ready(f));
    EXPECT_EQ(device_get_binding("mram-controller"), nullptr);
    // Readiness is shared by everything that uses this device, so it is restored before the next
    // test.
    sim::set_device_ready("mram-controller", true);
}

// NOR flash can only turn ones into zeros between erases. Strict mode counts each write that would
// need a zero to become one, but the write still returns 0 and stores the AND of old and new.
TEST(SimFlash, StrictModeFlagsWritesWithoutErase) {
    std::string path = testing::TempDir() + "tw_flash_strict.img";
    unlink(path.c_str());
    setenv("TW_FLASH_IMAGE", path.c_str(), 1);
    const struct device *f = DEVICE_DT_GET(DT_NODELABEL(mram_controller));
    struct flash_pages_info page;
    ASSERT_EQ(flash_get_page_info_by_idx(f, 2, &page), 0);
    sim::flash_set_strict(true);
    unsigned long before = sim::flash_stats().violations;
    const uint8_t a = 0x0F, b = 0xF0, c = 0x03;
    ASSERT_EQ(flash_erase(f, page.start_offset, page.size), 0);
    EXPECT_EQ(flash_write(f, page.start_offset, &a, 1), 0);  // erased: fine
    // 0x03 has no bit that 0x0F lacks, so going from one to the other only clears bits.
    EXPECT_EQ(flash_write(f, page.start_offset, &c, 1), 0);  // clears bits only: fine
    EXPECT_EQ(sim::flash_stats().violations, before);
    // 0xF0 wants the upper four bits, which are already zero in 0x03; this adds one violation.
    EXPECT_EQ(flash_write(f, page.start_offset, &b, 1), 0);  // would set bits
    EXPECT_EQ(sim::flash_stats().violations, before + 1);
    uint8_t got = 0;
    flash_read(f, page.start_offset, &got, 1);
    EXPECT_EQ(got, 0x00);  // what NOR memory would hold: 0x03 & 0xF0
    // The mode is global and would otherwise change what writes in other tests store.
    sim::flash_set_strict(false);
}

TEST(SimRetainedMem, ReadWriteWithinBounds) {
    const struct device *r = DEVICE_DT_GET(DT_NODELABEL(retained_mem0));
    ssize_t size = retained_mem_size(r);
    ASSERT_GE(size, 4);
    const uint8_t word[4] = {0xAF, 0x00, 0x00, 0xAD};
    ASSERT_EQ(retained_mem_write(r, 0, word, 4), 0);
    uint8_t back[4];
    ASSERT_EQ(retained_mem_read(r, 0, back, 4), 0);
    EXPECT_EQ(memcmp(word, back, 4), 0);
    // Two bytes remain at this offset and four are asked for, so the read is refused as a whole.
    EXPECT_EQ(retained_mem_read(r, off_t(size) - 2, back, 4), -EINVAL);
    EXPECT_EQ(retained_mem_clear(r), 0);
    retained_mem_read(r, 0, back, 4);
    EXPECT_EQ(back[0], 0);
}

// ---------------------------------------------------------------- buses

struct UartSink {
    std::string got;
    std::atomic<bool> in_isr{false};
};

// Keeps reading until the driver reports nothing left. With a 4-byte buffer the 12-byte packet in
// the test takes at least three reads, and the pieces are joined in sink->got.
void uart_drain(const struct device *dev, void *user_data) {
    UartSink *sink = (UartSink *)user_data;
    sink->in_isr = k_is_in_isr();
    uint8_t buf[4];  // smaller than a packet: the driver interrupts again
    while (uart_irq_update(dev) && uart_irq_rx_ready(dev)) {
        int n = uart_fifo_read(dev, buf, sizeof buf);
        sink->got.append((const char *)buf, size_t(n));
    }
}

TEST(SimUart, ReceiveInterruptAndPolledSend) {
    const struct device *u = DEVICE_DT_GET(DT_NODELABEL(uart136));
    static UartSink sink;
    const uint8_t early[] = "ab";
    // Without a callback the bytes are refused and lost, which is why got later holds "ab" once
    // and not twice.
    EXPECT_FALSE(sim::uart_receive("uart@9d5000", early, 2));  // nobody listens yet
    ASSERT_EQ(uart_irq_callback_user_data_set(u, uart_drain, &sink), 0);
    EXPECT_TRUE(sim::uart_receive("uart@9d5000", early, 2));  // queued, reception off
    EXPECT_EQ(sink.got, "");
    // The handler runs within this call, so the queued bytes are in got as soon as it returns.
    uart_irq_rx_enable(u);  // waiting bytes interrupt now
    EXPECT_EQ(sink.got, "ab");
    const uint8_t packet[] = "hello, world";
    sim::uart_receive("uart@9d5000", packet, 12);
    EXPECT_EQ(sink.got, "abhello, world");
    EXPECT_TRUE(sink.in_isr);
    for (char c : std::string("ok\r\n")) {
        uart_poll_out(u, (unsigned char)c);
    }
    EXPECT_EQ(sim::uart_take_output("uart@9d5000"), "ok\r\n");
    // An I2C controller has no UART interrupt interface, so registering on it reports -ENOSYS
    // instead of calling into the wrong driver.
    EXPECT_EQ(uart_irq_callback_user_data_set(DEVICE_DT_GET(DT_NODELABEL(i2c130)), uart_drain, &sink), -ENOSYS);
    // Reception is switched off before the callback is taken away, so no interrupt is left
    // pointing at a handler that is gone.
    uart_irq_rx_disable(u);
    uart_irq_callback_user_data_set(u, nullptr, nullptr);
}

TEST(SimI2c, RegisterFileTargetAndMissingAddress) {
    const struct device *bus = DEVICE_DT_GET(DT_NODELABEL(i2c130));
    sim::i2c_attach_regfile(0x3c);
    // The first byte picks the register and the rest go to consecutive ones: 0xAA to 0x10 and 0xBB
    // to 0x11.
    uint8_t wr[3] = {0x10, 0xAA, 0xBB};
    struct i2c_msg write_msg = {wr, 3, I2C_MSG_WRITE | I2C_MSG_STOP};
    EXPECT_EQ(i2c_transfer(bus, &write_msg, 1, 0x3c), 0);
    uint8_t reg = 0x10, rd[2] = {0, 0};
    // Writes the register number without a stop, then turns the bus around with a restart, so the
    // read continues at 0x10 within one transfer.
    struct i2c_msg wr_rd[2] = {{&reg, 1, I2C_MSG_WRITE}, {rd, 2, I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP}};
    EXPECT_EQ(i2c_transfer(bus, wr_rd, 2, 0x3c), 0);
    EXPECT_EQ(rd[0], 0xAA);
    EXPECT_EQ(rd[1], 0xBB);
    // A write with no data only asks whether the address is acknowledged, which makes it usable to
    // look for a device without changing it.
    struct i2c_msg probe = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    EXPECT_EQ(i2c_transfer(bus, &probe, 1, 0x3c), 0);
    EXPECT_EQ(i2c_transfer(bus, &probe, 1, 0x3d), -EIO);  // nobody answers
    // Attaching nullptr removes the target, and the address then behaves like one that was never
    // there.
    sim::i2c_attach(0x3c, nullptr);
    EXPECT_EQ(i2c_transfer(bus, &probe, 1, 0x3c), -EIO);
}

TEST(SimSpi, TransferWithSignalTargetAndIdleBus) {
    const struct device *bus = DEVICE_DT_GET(DT_NODELABEL(spi131));
    struct spi_config cfg = {1000000, SPI_WORD_SET(8), 0, {}};
    // The receive side is one byte longer than the transmit side. The transfer runs for the longer
    // of the two, four bytes, and the missing transmit byte is filled in.
    uint8_t tx[3] = {1, 2, 3}, rx[4] = {0, 0, 0, 0};
    struct spi_buf txb = {tx, 3}, rxb = {rx, 4};
    struct spi_buf_set txs = {&txb, 1}, rxs = {&rxb, 1};
    sim::spi_take_mosi();
    static struct k_poll_signal sig;
    k_poll_signal_init(&sig);
    // No target: MISO idles high; the missing transmit byte is 0x00.
    ASSERT_EQ(spi_transceive_signal(bus, &cfg, &txs, &rxs, &sig), 0);
    EXPECT_EQ(k_poll_signal_wait(&sig, K_SECONDS(1)), 0);
    unsigned signaled;
    int result;
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 1u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rx[0], 0xFF);
    // The length is given explicitly because the data ends in a zero byte, which a plain C string
    // would cut off.
    EXPECT_EQ(sim::spi_take_mosi(), std::string("\x01\x02\x03\x00", 4));
    // The target answers each byte with its value plus 0x10, so 1 returns 0x11, 3 returns 0x13 and
    // the padding byte 0 returns 0x10.
    sim::spi_attach([](const uint8_t *mosi, uint8_t *miso, size_t n) {
        for (size_t i = 0; i < n; i++) {
            miso[i] = uint8_t(mosi[i] + 0x10);
        }
    });
    ASSERT_EQ(spi_transceive(bus, &cfg, &txs, &rxs), 0);
    EXPECT_EQ(rx[0], 0x11);
    EXPECT_EQ(rx[2], 0x13);
    EXPECT_EQ(rx[3], 0x10);
    sim::spi_attach(nullptr);
}

// Allocated and never destroyed, so it remains usable if a USB message still arrives while static
// objects are being torn down. Access goes through g_usb_msgs_lock.
std::vector<int> &g_usb_msgs = *new std::vector<int>;
std::mutex g_usb_msgs_lock;

void record_usb_msg(struct usbd_context *const, const struct usbd_msg *const msg) {
    std::lock_guard<std::mutex> g(g_usb_msgs_lock);
    g_usb_msgs.push_back(msg->type);
}

int g_disk_reads;
// Fills every byte of the 512-byte sectors with the sector number, so a reader can tell from the
// data which sector was asked for: sector 7 gives bytes of 7.
int disk_read(struct disk_info *, uint8_t *buf, uint32_t sector, uint32_t n) {
    g_disk_reads++;
    memset(buf, int(sector), size_t(n) * 512);
    return 0;
}
int disk_status(struct disk_info *) { return DISK_STATUS_WR_PROTECT; }

std::atomic<int> g_hid_done;
void hid_done(const struct device *, const uint8_t *const) { g_hid_done++; }

// Follows the order the USB stack demands: descriptors, configuration and classes first, then
// init, then enable. The refused calls in between show what each step depends on.
TEST(SimUsb, EnumerationDiskAndHidReports) {
    USBD_DEVICE_DEFINE(test_usbd, DEVICE_DT_GET(DT_NODELABEL(usbhs)), 0x2fe3, 0x0001);
    USBD_DESC_LANG_DEFINE(lang);
    USBD_DESC_PRODUCT_DEFINE(product, "nRF54H20 DK");
    USBD_CONFIGURATION_DEFINE(hs_config, 0x80, 0x64, nullptr);
    ASSERT_EQ(usbd_add_descriptor(&test_usbd, &lang), 0);
    ASSERT_EQ(usbd_add_descriptor(&test_usbd, &product), 0);
    EXPECT_EQ(usbd_add_descriptor(&test_usbd, &product), -EALREADY);
    ASSERT_EQ(usbd_add_configuration(&test_usbd, USBD_SPEED_HS, &hs_config), 0);
    EXPECT_EQ(usbd_register_class(&test_usbd, "msc_0", USBD_SPEED_HS, 1), 0);
    EXPECT_EQ(usbd_register_class(&test_usbd, "nope_0", USBD_SPEED_HS, 1), -ENOENT);
    // Classes are attached to a configuration of a given speed, and only a high-speed one has been
    // added.
    EXPECT_EQ(usbd_register_class(&test_usbd, "hid_0", USBD_SPEED_FS, 1), -ENODEV);  // no FS config
    EXPECT_EQ(usbd_enable(&test_usbd), -EPERM);  // before init
    ASSERT_EQ(usbd_msg_register_cb(&test_usbd, record_usb_msg), 0);

    static const uint8_t rdesc[] = {0x05, 0x01};
    // The table is filled by position; hid_done sits in the seventh slot and is called when a
    // report has been sent.
    static const struct hid_device_ops ops = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, hid_done, nullptr, nullptr};
    const struct device *hid = DEVICE_DT_GET(DT_NODELABEL(hid_dev_0));
    ASSERT_EQ(hid_device_register(hid, rdesc, sizeof rdesc, &ops), 0);
    const uint8_t report[3] = {1, 0, 4};
    EXPECT_EQ(hid_device_submit_report(hid, 3, report), -EACCES);  // not configured yet

    ASSERT_EQ(usbd_init(&test_usbd), 0);
    ASSERT_EQ(usbd_enable(&test_usbd), 0);
    // Enumeration goes on in the background after usbd_enable returns. This polls for about one
    // second at most, and the assertion below stops the test if it did not finish.
    for (int i = 0; i < 200 && !sim::usb_configured(); i++) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(sim::usb_configured());
    {
        // Messages are added from another thread, so even this read takes the lock.
        std::lock_guard<std::mutex> g(g_usb_msgs_lock);
        EXPECT_EQ(g_usb_msgs, (std::vector<int>{USBD_MSG_VBUS_READY, USBD_MSG_RESET, USBD_MSG_CONFIGURATION}));
    }
    sim::usb_host_event(USBD_MSG_SUSPEND, 0);
    EXPECT_TRUE(usbd_is_suspended(&test_usbd));
    sim::usb_host_event(USBD_MSG_RESUME, 0);
    EXPECT_FALSE(usbd_is_suspended(&test_usbd));

    EXPECT_EQ(hid_device_submit_report(hid, 3, report), 0);
    // The completion callback has already run when the submit call returns, so no wait is needed.
    EXPECT_EQ(g_hid_done, 1);
    EXPECT_EQ(sim::hid_take_reports(), (std::vector<std::string>{std::string("\x01\x00\x04", 3)}));

    static const struct disk_operations dops = {nullptr, disk_status, disk_read, nullptr, nullptr, nullptr};
    static struct disk_info disk = {nullptr, "TARNVOL", &dops, nullptr};
    ASSERT_EQ(disk_access_register(&disk), 0);
    EXPECT_EQ(disk_access_register(&disk), -EALREADY);
    int status = -1;
    uint8_t block[512];
    // The disk is accessed from the USB host's thread, as a mounted volume would be. The call has
    // to finish before it returns, because the lambda writes to locals that are checked next.
    sim::usb_run_on_host_thread([&] {
        status = disk_access_status("TARNVOL");
        disk_access_read("TARNVOL", block, 7, 1);
    }, true);
    EXPECT_EQ(status, DISK_STATUS_WR_PROTECT);
    // Checks the last byte of the block, so a read that filled only part of the sector would show.
    EXPECT_EQ(block[511], 7);
    EXPECT_EQ(disk_access_read("NODISK", block, 0, 1), -ENODEV);
    // The disk goes away before the device is disabled, and its name becomes free for another
    // registration.
    disk_access_unregister(&disk);
    EXPECT_EQ(usbd_disable(&test_usbd), 0);
    EXPECT_FALSE(sim::usb_configured());
}

// ---------------------------------------------------------------- control channel

// Sends one command line, returns the reply line.
std::string control(const std::string &path, const std::string &line) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the structure was zeroed above, so the
    // path stays terminated even when cut.
    strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return "connect failed";
    }
    std::string msg = line + "\n";
    if (write(fd, msg.data(), msg.size()) != ssize_t(msg.size())) {
        close(fd);
        return "write failed";
    }
    std::string reply;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') {
        reply += c;
    }
    close(fd);
    return reply;
}

TEST(SimControl, CommandsDriveTheBoard) {
    std::string path = testing::TempDir() + "tw_control_test.sock";
    // Must be set before control_start, and control connects to this same path straight
    // afterwards.
    setenv("TW_CONTROL", path.c_str(), 1);
    sim::control_start();
    const struct device *p0 = DEVICE_DT_GET(DT_NODELABEL(gpio0));
    gpio_pin_configure(p0, 8, GPIO_INPUT | GPIO_PULL_UP);
    // The button is pin 8 of port 0 and active low: down drives it to 0, up lets the pull-up raise
    // it to 1.
    EXPECT_EQ(control(path, "button down"), "ok");
    EXPECT_EQ(gpio_pin_get(p0, 8), 0);
    EXPECT_EQ(control(path, "button up"), "ok");
    EXPECT_EQ(gpio_pin_get(p0, 8), 1);
    EXPECT_EQ(control(path, "gpio 0 10 0"), "ok");
    EXPECT_EQ(gpio_pin_get_raw(p0, 10), 0);
    // z stops driving the pin, so the level forced by the previous command does not stay behind.
    EXPECT_EQ(control(path, "gpio 0 10 z"), "ok");
    EXPECT_EQ(control(path, "gpio 0 40 1"), "err bad pin");
    const struct device *p9 = DEVICE_DT_GET(DT_NODELABEL(gpio9));
    gpio_pin_configure(p9, 1, GPIO_OUTPUT_HIGH);
    // The question mark form reads the level the board itself puts out, here the high set just
    // above.
    EXPECT_EQ(control(path, "gpio? 9 1"), "ok 1");
    EXPECT_EQ(control(path, "ready cdc_acm_uart1 0"), "ok");
    EXPECT_FALSE(device_is_ready(DEVICE_DT_GET(DT_NODELABEL(cdc_acm_uart1))));
    EXPECT_EQ(control(path, "ready cdc_acm_uart1 1"), "ok");
    EXPECT_EQ(control(path, "ready nothing 1"), "err no such device");
    sim::log_take();
    printk("hi\n");
    // The log is returned in hexadecimal, so a newline in it cannot end the reply early: "hi\n"
    // becomes 68 69 0a.
    EXPECT_EQ(control(path, "log?"), "ok 68690a");
    // Driver errors are passed on as their negative number; 19 is ENODEV, the same answer
    // disk_access_read gives for an unknown disk.
    EXPECT_EQ(control(path, "disk status NODISK"), "err -19");
    EXPECT_EQ(control(path, "frobnicate"), "err unknown command");
    // Only the prefix is compared, since the rest of the reply is not fixed by this test.
    EXPECT_EQ(control(path, "flash?").rfind("ok ", 0), 0u);
    gpio_pin_configure(p0, 8, GPIO_DISCONNECTED);
    gpio_pin_configure(p9, 1, GPIO_DISCONNECTED);
    unsetenv("TW_CONTROL");
}

}  // namespace
