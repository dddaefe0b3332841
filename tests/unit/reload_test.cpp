// Auto-reload timing (settle time, re-triggering, suspend bits, counter
// wrap), the background-callback queue and the tick's user count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "py/gc.h"
#include "py/runtime.h"
#include "sim/sim.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/tick.h"
#include "zv_fixture.h"

namespace {

// Both sides are object words, so this is an identity test: it holds only while the VM's own
// reload exception is pending, not for some other exception.
bool reload_exception_pending() {
    return ZV_STATE_THREAD(zv_pending_exception) == ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_reload_exception));
}

// The reload state, the pending exception and the run reason outlive a single test, so the fixture
// puts them back on both sides of each one. Tests pass explicit millisecond values to the _at
// functions and so need no real waiting.
class Reload : public ::testing::Test {
protected:
    void SetUp() override {
        // Triggers are ignored while any suspend bit is set, so bits left behind would make the
        // next autoreload_trigger_at do nothing. 0xF covers the low four bits.
        autoreload_resume(0xF);
        autoreload_enable();
        ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
        // A known reason other than RUN_REASON_AUTO_RELOAD, so that a test can see the trigger
        // change it.
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }
    void TearDown() override {
        autoreload_reset();
        autoreload_resume(0xF);
        ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
    }
};

TEST_F(Reload, ReadyOnlyAfterTheWritesHaveSettled) {
    autoreload_trigger_at(1000);
    EXPECT_TRUE(autoreload_pending());
    EXPECT_TRUE(reload_exception_pending());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    // Strictly more than 750 ms.
    EXPECT_FALSE(autoreload_ready_at(1000));
    EXPECT_FALSE(autoreload_ready_at(1750));
    // At 1750 exactly 750 ms have passed, which is not yet enough; the first ready moment is 1000
    // + 751 = 1751, hence 1 ms left.
    EXPECT_EQ(autoreload_ms_until_ready_at(1750), 1u);
    EXPECT_TRUE(autoreload_ready_at(1751));
    EXPECT_EQ(autoreload_ms_until_ready_at(1751), 0u);
    autoreload_reset();
    EXPECT_FALSE(autoreload_pending());
    // After a reset no amount of elapsed time makes a reload ready, because nothing is pending any
    // more.
    EXPECT_FALSE(autoreload_ready_at(5000));
}

TEST_F(Reload, ALaterWriteMovesTheDeadlineAndInitiatesOnce) {
    autoreload_trigger_at(1000);
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;  // the run stopped
    // Together with the cleared exception this acts as a marker: had the second trigger started a
    // reload again, it would have overwritten the reason and raised the exception.
    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    autoreload_trigger_at(1600);
    // Already pending: no second reload is initiated.
    EXPECT_FALSE(reload_exception_pending());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_REPL_RELOAD);
    EXPECT_FALSE(autoreload_ready_at(1751));
    // The wait now counts from 1600: 1600 + 751 = 2351, and 2351 - 1751 = 600. Without the move,
    // 1751 would already have been ready.
    EXPECT_EQ(autoreload_ms_until_ready_at(1751), 600u);
    EXPECT_TRUE(autoreload_ready_at(2351));
}

// A trigger that arrives while reloading is off or suspended is dropped, not remembered. One
// suspend bit is enough, and several may be set together.
TEST_F(Reload, DisabledOrSuspendedIgnoresTriggers) {
    struct Case {
        bool enabled;
        uint32_t suspend;
    } cases[] = {{false, 0}, {true, AUTORELOAD_SUSPEND_REPL}, {true, AUTORELOAD_SUSPEND_USB},
                 {true, AUTORELOAD_SUSPEND_USB | AUTORELOAD_SUSPEND_WEB}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suspend);
        autoreload_reset();
        if (c.enabled) {
            autoreload_enable();
        } else {
            autoreload_disable();
        }
        // Clears the bits of the previous case first, since suspend bits add up and each case must
        // be judged on its own mask.
        autoreload_resume(0xF);
        autoreload_suspend(c.suspend);
        autoreload_trigger_at(100);
        EXPECT_FALSE(autoreload_pending());
        EXPECT_FALSE(reload_exception_pending());
    }
    autoreload_enable();
}

// Suspending after the trigger differs from suspending before it: the reload stays pending and
// only its readiness is held back, so no new trigger is needed after the resume.
TEST_F(Reload, SuspendHoldsAPendingReloadUntilResumed) {
    autoreload_trigger_at(100);
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    EXPECT_FALSE(autoreload_ready_at(10000));
    EXPECT_TRUE(autoreload_pending());
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    EXPECT_TRUE(autoreload_ready_at(10000));
}

// Elapsed time has to be an unsigned 32-bit difference. From 0xFFFFFF00 it takes 0x100 ms to reach
// zero, and 750 is 0x2EE, so the 750 ms mark falls on 0x2EE - 0x100 = 0x1EE.
TEST_F(Reload, MillisecondCounterWraps) {
    autoreload_trigger_at(0xFFFFFF00u);
    EXPECT_FALSE(autoreload_ready_at(0xFFFFFFFFu));
    EXPECT_FALSE(autoreload_ready_at(0x000001EEu));  // 750 ms after, across the wrap
    EXPECT_TRUE(autoreload_ready_at(0x000001EFu));
    // A trigger at 0 still counts as pending.
    autoreload_reset();
    autoreload_trigger_at(0);
    EXPECT_TRUE(autoreload_pending());
    EXPECT_FALSE(autoreload_ready_at(0));  // the stored 1 is not an old trigger
    EXPECT_FALSE(autoreload_ready_at(751));
    // Counting starts at the stored 1, so 751 gives exactly 750 ms elapsed and 752 is the first
    // value above it.
    EXPECT_TRUE(autoreload_ready_at(752));
}

TEST_F(Reload, EnableClearsAPendingReload) {
    autoreload_trigger_at(100);
    autoreload_enable();
    EXPECT_FALSE(autoreload_pending());
}

TEST_F(Reload, RealClockRestartsAfterTheSettleTime) {
    const auto t0 = std::chrono::steady_clock::now();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_ready());
    while (!autoreload_ready()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    }
    const auto waited = std::chrono::steady_clock::now() - t0;
    // The lower bound is 5 ms under the settle time to allow for millisecond rounding between the
    // two clocks; the upper one leaves room for a slow host.
    EXPECT_GE(waited, std::chrono::milliseconds(745));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

// ---- Background callbacks ----------------------------------------------------

std::vector<int> ran;

// The data pointer carries a small integer instead of an address, so the order of the numbers in
// ran shows the order of the calls.
void record(void *data) { ran.push_back((int)(intptr_t)data); }

background_callback_t cb_a, cb_b, cb_nested;

void nested(void *) {
    ran.push_back(99);
    // Queued while the queue runs: waits for the next call; a nested
    // run_all does nothing.
    background_callback_add(&cb_a, record, (void *)1);
    background_callback_run_all();
}

// A record that is already queued keeps its first place and is not added again, so a, b, a runs as
// 1, 2. The second run_all finds an empty queue.
TEST(Background, QueuedTwiceRunsOnceInOrder) {
    ran.clear();
    background_callback_add(&cb_a, record, (void *)1);
    background_callback_add(&cb_b, record, (void *)2);
    background_callback_add(&cb_a, record, (void *)1);
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    background_callback_run_all();
    EXPECT_EQ(ran.size(), 2u);
}

TEST(Background, CallbacksQueuedWhileRunningWaitForTheNextRun) {
    ran.clear();
    background_callback_add(&cb_nested, nested, nullptr);
    background_callback_add(&cb_b, record, (void *)2);
    background_callback_run_all();
    // nested queues cb_a before cb_b has run, yet 1 is absent here: the run covers only what was
    // queued when it began.
    EXPECT_EQ(ran, (std::vector<int>{99, 2}));
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{99, 2, 1}));
}

class BackgroundReset : public ZvFixture {};

// The reset drops an entry if either the record or its data lies on the heap. on_heap fails by its
// own address and cb_b by its data; cb_a has neither, so only 1 is recorded.
TEST_F(BackgroundReset, DropsHeapRecordsAndKeepsOthersReusable) {
    ran.clear();
    background_callback_t *on_heap = (background_callback_t *)m_malloc(sizeof(background_callback_t));
    *on_heap = background_callback_t{};
    void *heap_data = m_malloc(16);
    background_callback_add(&cb_a, record, (void *)1);
    background_callback_add(on_heap, record, (void *)3);
    background_callback_add(&cb_b, record, heap_data);
    background_callback_reset();
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{1}));
    // A dropped static record can be queued again.
    background_callback_add(&cb_b, record, (void *)2);
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// ---- Tick users ---------------------------------------------------------------

TEST(Tick, TimerRunsOnlyWhileUsed) {
    // Other timers may be running already, so the checks compare with this count and not with
    // zero.
    const int base = sim::active_timer_count();
    supervisor_enable_tick();
    supervisor_enable_tick();
    EXPECT_EQ(sim::active_timer_count(), base + 1);
    supervisor_disable_tick();
    EXPECT_EQ(sim::active_timer_count(), base + 1);
    supervisor_disable_tick();
    EXPECT_EQ(sim::active_timer_count(), base);
    supervisor_disable_tick();  // stays at zero users
    EXPECT_EQ(supervisor_tick_users(), 0);
    // Shows that the surplus disable did not push the count below zero: a single enable must start
    // the timer again.
    supervisor_enable_tick();
    EXPECT_EQ(sim::active_timer_count(), base + 1);
    supervisor_disable_tick();
}

TEST(Tick, ClockAndSleep) {
    const uint64_t t0 = supervisor_ticks_ms64();
    zv_hal_delay_ms(50);
    const uint64_t t1 = supervisor_ticks_ms64();
    // One millisecond less than the delay, because both readings are whole milliseconds and may be
    // rounded down at different points.
    EXPECT_GE(t1 - t0, 49u);
    EXPECT_LT(t1 - t0, 500u);
    // A pending exception ends the sleep at once.
    ZV_STATE_THREAD(zv_pending_exception) = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception));
    zv_hal_delay_ms(5000);
    EXPECT_LT(supervisor_ticks_ms64() - t1, 500u);
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
}

}  // namespace
