// RTOS services of the simulator: clock, timers, events, mutexes, the
// interrupt lock and message queues.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <zephyr/kernel.h>
#include <zephyr/sys/printk.h>

#include "sim/sim.h"

namespace {

using namespace std::chrono_literals;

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
    EXPECT_GE(t1 - t0, 3125);
    EXPECT_NEAR(double(t1 - t0), host_s * 31250, 100);
    k_timepoint_t tp = sys_timepoint_calc(K_MSEC(50));
    EXPECT_FALSE(sys_timepoint_expired(tp));
    EXPECT_GT(sys_timepoint_timeout(tp).ticks, 0);
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(sys_timepoint_calc(K_FOREVER)), K_FOREVER));
    EXPECT_TRUE(sys_timepoint_expired(sys_timepoint_calc(K_NO_WAIT)));
}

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
    k_timer_start(&timer, K_TICKS(31), K_TICKS(31));  // the supervisor tick
    std::this_thread::sleep_for(200ms);
    k_timer_stop(&timer);
    int n = g_expiries;
    EXPECT_GE(n, 150);  // ~201 at 0.992 ms
    EXPECT_LE(n, 215);
    EXPECT_TRUE(g_isr_seen);
    EXPECT_FALSE(k_is_in_isr());
    EXPECT_EQ(g_stops, 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(g_expiries, n);  // nothing after stop returned
    k_timer_stop(&timer);
    EXPECT_EQ(g_stops, 1);  // stop_fn only when it was running
    EXPECT_EQ(k_timer_status_get(&timer), uint32_t(n));
    EXPECT_EQ(k_timer_status_get(&timer), 0u);
}

TEST(SimTimer, OneShotAndRestart) {
    static struct k_timer timer;
    g_expiries = 0;
    k_timer_init(&timer, count_expiry, nullptr);
    k_timer_start(&timer, K_MSEC(10), K_NO_WAIT);
    EXPECT_EQ(k_timer_status_sync(&timer), 1u);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_expiries, 1);
    // Restarting before expiry pushes it back.
    k_timer_start(&timer, K_MSEC(40), K_NO_WAIT);
    std::this_thread::sleep_for(20ms);
    k_timer_start(&timer, K_MSEC(40), K_NO_WAIT);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_expiries, 1);
    EXPECT_GT(k_timer_remaining_ticks(&timer), 0);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(g_expiries, 2);
    EXPECT_EQ(k_timer_remaining_ticks(&timer), 0);
}

TEST(SimIrqLock, ExcludesTimerHandlersAndNests) {
    static struct k_timer timer;
    g_expiries = 0;
    k_timer_init(&timer, count_expiry, nullptr);
    k_timer_start(&timer, K_TICKS(31), K_TICKS(31));
    std::this_thread::sleep_for(10ms);
    unsigned outer = arch_irq_lock();
    unsigned inner = arch_irq_lock();
    EXPECT_EQ(outer, 0u);
    EXPECT_NE(inner, 0u);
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
    EXPECT_EQ(k_event_wait(&g_event, BIT(1), false, K_FOREVER), BIT(1));
    EXPECT_EQ(k_event_wait(&g_event, BIT(1) | BIT(2), false, K_NO_WAIT), BIT(1));
    EXPECT_EQ(k_event_wait_all(&g_event, BIT(1) | BIT(2), false, K_NO_WAIT), 0u);
    // reset clears before waiting: the earlier bit no longer counts.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(k_event_wait(&g_event, BIT(1), true, K_MSEC(30)), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
    // k_event_set replaces all bits.
    k_event_post(&g_event, BIT(3));
    EXPECT_EQ(k_event_set(&g_event, BIT(4)), BIT(3));
    EXPECT_EQ(k_event_clear(&g_event, BIT(4)), BIT(4));
    // Woken from another thread and from interrupt context.
    std::thread setter([] {
        std::this_thread::sleep_for(20ms);
        k_event_post(&g_event, BIT(2));
    });
    EXPECT_EQ(k_event_wait(&g_event, BIT(2), false, K_SECONDS(5)), BIT(2));
    setter.join();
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

TEST(SimMutex, RecursiveTryLockTimeoutAndOwnership) {
    static K_MUTEX_DEFINE(m);
    EXPECT_EQ(k_mutex_unlock(&m), -EINVAL);
    EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    EXPECT_EQ(k_mutex_lock(&m, K_FOREVER), 0);  // recursive
    int other_try = 1, other_timed = 1, other_unlock = 1;
    std::thread([&] {
        other_try = k_mutex_lock(&m, K_NO_WAIT);
        other_timed = k_mutex_lock(&m, K_MSEC(20));
        other_unlock = k_mutex_unlock(&m);
    }).join();
    EXPECT_EQ(other_try, -EBUSY);
    EXPECT_EQ(other_timed, -EAGAIN);
    EXPECT_EQ(other_unlock, -EPERM);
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
    EXPECT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
}

TEST(SimMsgq, FifoFullEmptyAndWakeUp) {
    static char buf[4 * 2];
    static struct k_msgq q;
    k_msgq_init(&q, buf, 2, 4);
    for (uint16_t v = 1; v <= 4; v++) {
        EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), 0);
    }
    uint16_t v = 9;
    EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_put(&q, &v, K_MSEC(10)), -EAGAIN);
    EXPECT_EQ(k_msgq_num_used_get(&q), 4u);
    uint16_t out = 0;
    EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(k_msgq_put(&q, &v, K_NO_WAIT), 0);  // wraps around
    for (uint16_t want : {2, 3, 4, 9}) {
        EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), 0);
        EXPECT_EQ(out, want);
    }
    EXPECT_EQ(k_msgq_get(&q, &out, K_NO_WAIT), -ENOMSG);
    EXPECT_EQ(k_msgq_get(&q, &out, K_MSEC(10)), -EAGAIN);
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
    sim::log_take();
    printk("Init heap at %p - %p with size %d\n", (void *)0x10, (void *)0x20, 16);
    EXPECT_EQ(sim::log_take(), "Init heap at 0x10 - 0x20 with size 16\n");
}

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
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

}  // namespace
