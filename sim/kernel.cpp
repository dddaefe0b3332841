// RTOS kernel services on the host (see <zephyr/kernel.h>).
//
// Locking: one kernel lock guards the state of every kernel object and one
// condition variable carries every wake-up (waiters re-check their own
// condition), which keeps the objects plain zero-initialisable structs.
// The interrupt lock is separate and is always taken before the kernel lock.
#include <zephyr/kernel.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "sim/sim.h"

namespace {

// ---------------------------------------------------------------- clock
int64_t monotonic_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Tick 0 is this instant: now_ticks() and tick_time() both measure from it, so a restarted process
// counts from zero again.
const int64_t g_boot_ns = monotonic_ns();

// TW_TIME_SCALE=N makes the board's clock run N times faster than the
// host's (long suites with second-scale waits); 1 by default.
const int64_t g_time_scale = [] {
    const char *v = getenv("TW_TIME_SCALE");
    // Text that is no number parses as 0 and, like any value outside 1 to 1000, falls back to a
    // scale of 1, so later divisions by the scale never see zero.
    long n = v ? strtol(v, nullptr, 10) : 1;
    return int64_t(n >= 1 && n <= 1000 ? n : 1);
}();

int64_t now_ticks() {
    // The product needs 128 bits: nanoseconds times 31,250 would pass the int64_t range after
    // about 3.4 days at scale 1, and after about five minutes at scale 1000. The division rounds
    // down, so 1 ms (31.25 ticks) reads as 31.
    __int128 elapsed = monotonic_ns() - g_boot_ns;
    return int64_t(elapsed * g_time_scale * CONFIG_SYS_CLOCK_TICKS_PER_SEC / 1000000000);
}

using Clock = std::chrono::steady_clock;

// Host time point of a kernel tick (rounded up so a wait never ends early).
Clock::time_point tick_time(int64_t tick) {
    // Inverse of now_ticks(). At scale 3, tick 1 falls at 10,666.67 ns; rounding up gives 10,667
    // ns, where now_ticks() already reads 1. Rounded down, a waiter would wake while the clock
    // still showed tick 0.
    __int128 per_sec = __int128(CONFIG_SYS_CLOCK_TICKS_PER_SEC) * g_time_scale;
    int64_t ns = g_boot_ns + int64_t((__int128(tick) * 1000000000 + per_sec - 1) / per_sec);
    return Clock::time_point(std::chrono::nanoseconds(ns));
}

// steady_clock and CLOCK_MONOTONIC share an epoch on Linux; checked once.
[[maybe_unused]] const bool g_clock_check = [] {
    int64_t a = monotonic_ns();
    int64_t b = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // The two clocks are read one after the other, so a small difference is normal. A large one
    // means different epochs, and then every time point built from g_boot_ns in tick_time() would
    // be wrong.
    if (b - a > 1000000000 || a - b > 1000000000) {
        fprintf(stderr, "tarnwick: steady clock is not CLOCK_MONOTONIC\n");
        abort();
    }
    return true;
}();

// Deadline tick of a timeout: -1 = forever.
int64_t deadline_of(k_timeout_t t) {
    // Only -1 means forever; any other negative count is treated as no wait. Callers compute the
    // deadline before they take a lock, so time spent getting the locks counts towards the
    // timeout.
    if (t.ticks == K_TICKS_FOREVER) {
        return -1;
    }
    return now_ticks() + (t.ticks < 0 ? 0 : t.ticks);
}

// ---------------------------------------------------------------- threads
thread_local struct k_thread *t_self;
thread_local bool t_in_isr;
thread_local int t_sched_nesting;

// Returns the identity of the calling thread, which k_mutex_lock() compares by address. The
// simulated main thread sets t_self itself before firmware code runs; any other thread gets a
// thread-local record on first use, valid only while that thread lives. If the stack query fails,
// its bounds stay 0.
struct k_thread *self() {
    if (!t_self) {
        // A thread the kernel did not create (a test, a device thread):
        // give it an identity with its real stack bounds.
        static thread_local struct k_thread info;
        pthread_attr_t attr;
        void *lo = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &lo, &size);
            pthread_attr_destroy(&attr);
        }
        info.stack_info.start = (uintptr_t)lo;
        info.stack_info.size = size;
        t_self = &info;
    }
    return t_self;
}

// ---------------------------------------------------------------- locks
// Never destroyed: detached device threads may still wait on them at exit.
std::mutex &g_klock = *new std::mutex;
// Waiters for unrelated objects share this condition, so signallers use notify_all: a single
// wake-up could go to a thread whose own condition has not changed.
std::condition_variable &g_kcv = *new std::condition_variable;

// The interrupt lock: held by at most one thread; state save/restore keys.
std::mutex &g_irq_m = *new std::mutex;
std::condition_variable &g_irq_cv = *new std::condition_variable;
// This flag is the interrupt lock itself. g_irq_m guards it and is held only for the moment of
// changing it, not for as long as interrupts are locked.
bool g_irq_held;

// Whether this thread holds the lock: only the holder changes its own flag.
thread_local bool t_irq_held;

bool irq_held_by_me() { return t_irq_held; }

// Not recursive: a thread that already holds the lock would wait for itself forever. Call it only
// where the lock is known not to be held, or go through arch_irq_lock(), which checks first.
void irq_acquire() {
    std::unique_lock<std::mutex> g(g_irq_m);
    g_irq_cv.wait(g, [] { return !g_irq_held; });
    g_irq_held = true;
    t_irq_held = true;
}

void irq_release() {
    {
        std::lock_guard<std::mutex> g(g_irq_m);
        g_irq_held = false;
        t_irq_held = false;
    }
    // One wake-up is enough here, because every waiter on g_irq_cv waits for the same flag and
    // only one of them can take it.
    g_irq_cv.notify_one();
}

// A blocking wait gives up the interrupt lock for its duration.
struct IrqYield {
    // Remembers the state at construction, so a thread that did not hold the lock does not end up
    // with it afterwards.
    bool held;
    IrqYield() : held(irq_held_by_me()) {
        if (held) {
            irq_release();
        }
    }
    // Taking the lock back can block, so a timed wait may return later than its deadline while a
    // handler or another thread holds the lock. This must run after g_klock is released, or the
    // lock order would be reversed.
    ~IrqYield() {
        if (held) {
            irq_acquire();
        }
    }
};

// Waits on the kernel condition until pred() or the deadline tick (-1 =
// never). The caller holds `lk` (the kernel lock). Returns pred().
template <class Pred>
bool kwait(std::unique_lock<std::mutex> &lk, int64_t deadline, Pred pred) {
    // Both forms test pred() before sleeping, so a condition that already holds returns at once.
    // The kernel lock is free during the sleep and held again on return, so the caller can act on
    // the result before anyone changes it.
    if (deadline < 0) {
        g_kcv.wait(lk, pred);
        return true;
    }
    return g_kcv.wait_until(lk, tick_time(deadline), pred);
}

}  // namespace

// ---------------------------------------------------------------- time
int64_t k_uptime_ticks(void) { return now_ticks(); }
int64_t k_uptime_get(void) { return k_ticks_to_ms_floor64(now_ticks()); }
// Keeps the low 32 bits, so the value wraps to 0 after about 49.7 days of board time; compare
// readings by unsigned subtraction.
uint32_t k_uptime_get_32(void) { return uint32_t(k_uptime_get()); }

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    // Two tick values are special: UINT64_MAX never expires, and 0 has already passed.
    // sys_timepoint_timeout() turns them back into K_FOREVER and no wait.
    if (timeout.ticks == K_TICKS_FOREVER) {
        return k_timepoint_t{UINT64_MAX};
    }
    if (timeout.ticks <= 0) {
        return k_timepoint_t{0};
    }
    return k_timepoint_t{uint64_t(now_ticks() + timeout.ticks)};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t tp) {
    if (tp.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    // With the clock at 500, a time point of 530 gives 30 ticks; from 530 on it gives 0, which
    // sys_timepoint_expired() reads as expired.
    int64_t left = int64_t(tp.tick) - now_ticks();
    return K_TICKS(left > 0 ? left : 0);
}

bool sys_timepoint_expired(k_timepoint_t tp) {
    return K_TIMEOUT_EQ(sys_timepoint_timeout(tp), K_NO_WAIT);
}

int32_t k_sleep(k_timeout_t timeout) {
    // A zero sleep only offers the host CPU to other threads; the interrupt lock, if held, is
    // kept. Longer sleeps give it up through IrqYield.
    if (timeout.ticks == 0) {
        std::this_thread::yield();
        return 0;
    }
    IrqYield y;
    if (timeout.ticks == K_TICKS_FOREVER) {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    }
    std::this_thread::sleep_until(tick_time(now_ticks() + timeout.ticks));
    return 0;
}

int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }
int32_t k_usleep(int32_t us) { return k_sleep(K_USEC(us)); }

void k_busy_wait(uint32_t usec) {
    // The wait is in board time, so at scale 10 a 1000 us wait spins for 100,000 ns of host time.
    int64_t end = monotonic_ns() + int64_t(usec) * 1000 / g_time_scale;
    while (monotonic_ns() < end) {
    }
}

void k_yield(void) { std::this_thread::yield(); }

// ---------------------------------------------------------------- threads
k_tid_t k_current_get(void) { return self(); }
void k_thread_priority_set(k_tid_t thread, int prio) { thread->prio = prio; }
int k_thread_priority_get(k_tid_t thread) { return thread->prio; }
bool k_is_in_isr(void) { return t_in_isr; }
void k_sched_lock(void) { t_sched_nesting++; }
void k_sched_unlock(void) {
    if (t_sched_nesting > 0) {
        t_sched_nesting--;
    }
}

// ---------------------------------------------------------------- interrupts
unsigned int arch_irq_lock(void) {
    // The key says whether this call took the lock: 0 for the outermost call, 1 for a nested one.
    // Lock, lock, unlock(1), unlock(0) therefore releases only at the last step.
    if (irq_held_by_me()) {
        return 1;
    }
    irq_acquire();
    return 0;
}

void arch_irq_unlock(unsigned int key) {
    if (key == 0 && irq_held_by_me()) {
        irq_release();
    }
}

namespace sim {

// Runs fn on the calling thread as if it were an interrupt handler. The earlier flag is saved
// rather than cleared, so a nested call leaves the outer handler still in interrupt context.
void run_isr(const std::function<void()> &fn) {
    unsigned key = arch_irq_lock();
    bool was = t_in_isr;
    t_in_isr = true;
    fn();
    t_in_isr = was;
    arch_irq_unlock(key);
}

namespace {
// Lives on the stack of run_on_main_thread(), which joins the thread before returning, so the
// pointers stay valid for the thread's whole life.
struct MainThreadArgs {
    const std::function<int()> *fn;
    int result;
};

void *main_thread_entry(void *arg) {
    MainThreadArgs *a = (MainThreadArgs *)arg;
    static struct k_thread main_thread;
    const RamLayout &r = ram();
    main_thread.stack_info.start = r.stack_lo;
    main_thread.stack_info.size = r.stack_hi - r.stack_lo;
    main_thread.prio = 0;
    // Set before fn runs, so self() reports the simulated-RAM stack bounds and does not build a
    // record from the host's attributes.
    t_self = &main_thread;
    a->result = (*a->fn)();
    return nullptr;
}
}  // namespace

int run_on_main_thread(const std::function<int()> &fn) {
    const RamLayout &r = ram();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, (void *)r.stack_lo, r.stack_hi - r.stack_lo);
    MainThreadArgs args{&fn, 0};
    pthread_t th;
    // pthread functions return the error code instead of setting errno, hence strerror(err) below.
    int err = pthread_create(&th, &attr, main_thread_entry, &args);
    pthread_attr_destroy(&attr);
    if (err) {
        fprintf(stderr, "tarnwick: cannot start the main thread: %s\n", strerror(err));
        exit(2);
    }
    pthread_join(th, nullptr);
    return args.result;
}

}  // namespace sim

// ---------------------------------------------------------------- events
void k_event_init(struct k_event *event) {
    std::lock_guard<std::mutex> g(g_klock);
    event->events = 0;
}

// Common base of set, post and clear: only bits in mask change. With bits 0110, events 0001 and
// mask 0011 the result is 0101.
uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t mask) {
    uint32_t prev;
    {
        std::lock_guard<std::mutex> g(g_klock);
        prev = event->events;
        event->events = (prev & ~mask) | (events & mask);
    }
    g_kcv.notify_all();
    return prev;
}

uint32_t k_event_set(struct k_event *event, uint32_t events) {
    return k_event_set_masked(event, events, ~0u);
}

uint32_t k_event_post(struct k_event *event, uint32_t events) {
    // Using the events as their own mask can only add bits: 0100 with 0001 posted becomes 0101.
    return k_event_set_masked(event, events, events);
}

uint32_t k_event_clear(struct k_event *event, uint32_t events) {
    return k_event_set_masked(event, 0, events);
}

namespace {
uint32_t event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout, bool all) {
    int64_t deadline = deadline_of(timeout);
    std::optional<IrqYield> yield;
    // A call without waiting keeps the interrupt lock. The object is declared before lk, so on
    // return the kernel lock goes first and the interrupt lock is taken back after it.
    if (timeout.ticks != 0) {
        yield.emplace();
    }
    std::unique_lock<std::mutex> lk(g_klock);
    if (reset) {
        // Clears every bit of the object, including those this caller did not ask for, so other
        // users of the same event lose theirs too.
        event->events = 0;
    }
    auto met = [&] {
        // Asked for 011 with only 001 set, the "any" form ends and returns 001, while the "all"
        // form goes on waiting.
        uint32_t m = event->events & events;
        return all ? m == events : m != 0;
    };
    if (timeout.ticks == 0) {
        return met() ? (event->events & events) : 0;
    }
    return kwait(lk, deadline, met) ? (event->events & events) : 0;
}
}  // namespace

uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, false);
}

uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return event_wait(event, events, reset, timeout, true);
}

// ---------------------------------------------------------------- mutexes
int k_mutex_init(struct k_mutex *mutex) {
    std::lock_guard<std::mutex> g(g_klock);
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    return 0;
}

int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout) {
    struct k_thread *me = self();
    int64_t deadline = deadline_of(timeout);
    std::optional<IrqYield> yield;  // declared first: re-taken after g_klock is released
    std::unique_lock<std::mutex> lk(g_klock);
    // The owner may lock again without waiting; each such lock needs its own unlock before another
    // thread can get the mutex.
    if (mutex->owner == me) {
        mutex->lock_count++;
        return 0;
    }
    if (mutex->owner) {
        if (timeout.ticks == 0) {
            return -EBUSY;
        }
        // The kernel lock is dropped before the interrupt lock is touched. The mutex may become
        // free in this gap, which is harmless since kwait() tests the owner before it sleeps.
        lk.unlock();
        yield.emplace();
        lk.lock();
        if (!kwait(lk, deadline, [&] { return mutex->owner == nullptr; })) {
            return -EAGAIN;
        }
    }
    // Reached with the kernel lock held and no owner, so of several threads woken by one unlock
    // just one gets here first and the others go back to waiting.
    mutex->owner = me;
    mutex->lock_count = 1;
    return 0;
}

int k_mutex_unlock(struct k_mutex *mutex) {
    {
        std::lock_guard<std::mutex> g(g_klock);
        if (!mutex->owner) {
            return -EINVAL;
        }
        if (mutex->owner != self()) {
            return -EPERM;
        }
        // After two locks the count goes from 2 to 1 here and the mutex stays owned; only the last
        // unlock clears the owner and wakes waiters.
        if (--mutex->lock_count > 0) {
            return 0;
        }
        mutex->owner = nullptr;
    }
    g_kcv.notify_all();
    return 0;
}

// ---------------------------------------------------------------- timers
// Active timers are in a list under the kernel lock; one dispatcher thread
// sleeps until the earliest deadline and runs expiries in interrupt context.
namespace {

// Head of an unsorted list linked through the timers themselves and guarded by g_klock. A timer's
// storage must therefore stay in place while it is active.
struct k_timer *g_active;
bool g_dispatcher_started;
std::atomic<uint64_t> g_timer_epoch;  // bumps on every start/stop

// The caller holds g_klock. Walking the links rather than the nodes lets the head be removed like
// any other entry.
void unlink_active(struct k_timer *t) {
    for (struct k_timer **pp = &g_active; *pp; pp = &(*pp)->next_active) {
        if (*pp == t) {
            *pp = t->next_active;
            break;
        }
    }
    t->next_active = nullptr;
    t->active = false;
}

void dispatcher() {
    std::unique_lock<std::mutex> lk(g_klock);
    for (;;) {
        struct k_timer *next = nullptr;
        for (struct k_timer *t = g_active; t; t = t->next_active) {
            if (!next || t->deadline < next->deadline) {
                next = t;
            }
        }
        if (!next) {
            g_kcv.wait(lk);
            continue;
        }
        if (next->deadline > now_ticks()) {
            // The shared condition is notified for every kernel object. Comparing the epoch ends
            // this sleep only when the set of timers has changed or the deadline has come.
            uint64_t epoch = g_timer_epoch.load();
            int64_t when = next->deadline;
            g_kcv.wait_until(lk, tick_time(when), [&] { return g_timer_epoch.load() != epoch; });
            continue;
        }
        // Due: take the interrupt lock first (lock order), then re-check.
        lk.unlock();
        irq_acquire();
        lk.lock();
        struct k_timer *due = nullptr;
        for (struct k_timer *t = g_active; t; t = t->next_active) {
            if (t->deadline <= now_ticks() && (!due || t->deadline < due->deadline)) {
                due = t;
            }
        }
        // Nothing may be due any more if the timer was stopped or restarted while the dispatcher
        // waited for the interrupt lock.
        if (due) {
            due->status++;
            if (due->period > 0) {
                // Counting from the old deadline keeps the period free of drift: with period 10,
                // an expiry due at 100 but handled at 103 is followed by 110.
                due->deadline += due->period;
                // Far behind (the host stalled): resynchronise rather than
                // replaying every missed period.
                int64_t now = now_ticks();
                // With period 10 and the next deadline at 110, the limit is 270. At tick 250 the
                // missed expiries are still run one by one; at tick 300 they are dropped and the
                // next is set to 310.
                if (due->deadline + 16 * due->period < now) {
                    due->deadline = now + due->period;
                }
            } else {
                // A one-shot timer leaves the list before its handler runs, so the handler can
                // start it again.
                unlink_active(due);
            }
            k_timer_expiry_t fn = due->expiry_fn;
            // Handlers may call kernel functions that take g_klock, which is not recursive, so it
            // must be free here. The interrupt lock stays held and keeps other handlers out.
            lk.unlock();
            if (fn) {
                t_in_isr = true;
                fn(due);
                t_in_isr = false;
            }
            // Status waiters wake after the handler, as a thread woken by
            // an interrupt runs only once the handler has returned.
            g_kcv.notify_all();
            lk.lock();
        }
        lk.unlock();
        // Released after each expiry, so threads waiting for the interrupt lock get a chance even
        // when several timers are due.
        irq_release();
        lk.lock();
    }
}

}  // namespace

namespace sim {
int active_timer_count() {
    std::lock_guard<std::mutex> g(g_klock);
    int n = 0;
    for (struct k_timer *t = g_active; t; t = t->next_active) {
        n++;
    }
    return n;
}
}  // namespace sim

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    std::lock_guard<std::mutex> g(g_klock);
    // A running timer must leave the list before its link is cleared below; otherwise the timers
    // behind it would be cut off.
    if (timer->active) {
        unlink_active(timer);
    }
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->deadline = 0;
    timer->period = 0;
    timer->status = 0;
    timer->active = false;
    timer->next_active = nullptr;
    timer->user_data = nullptr;
}

void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    {
        std::lock_guard<std::mutex> g(g_klock);
        // Linking a timer that is still in the list would make the list loop, so a restart removes
        // it first. This path does not call stop_fn.
        if (timer->active) {
            unlink_active(timer);
        }
        int64_t d = duration.ticks == K_TICKS_FOREVER ? -1 : (duration.ticks < 0 ? 0 : duration.ticks);
        timer->status = 0;
        if (d < 0) {
            return;  // never expires: stays stopped
        }
        timer->deadline = now_ticks() + d;
        timer->period = (period.ticks == K_TICKS_FOREVER || period.ticks <= 0) ? 0 : period.ticks;
        timer->active = true;
        timer->next_active = g_active;
        g_active = timer;
        // Changed under the kernel lock and before the notify: without a new epoch the dispatcher
        // would sleep on to its old deadline and run an earlier timer late.
        g_timer_epoch++;
        if (!g_dispatcher_started) {
            g_dispatcher_started = true;
            // The dispatcher starts with the first timer that can expire and runs until the
            // process ends. It blocks on g_klock until this block is left.
            std::thread(dispatcher).detach();
        }
    }
    g_kcv.notify_all();
}

void k_timer_stop(struct k_timer *timer) {
    // Taking the interrupt lock waits for a running expiry handler (which
    // holds it) to finish, as on a single core where it would preempt us.
    unsigned key = arch_irq_lock();
    bool was_active;
    {
        std::lock_guard<std::mutex> g(g_klock);
        was_active = timer->active;
        if (was_active) {
            unlink_active(timer);
            g_timer_epoch++;
        }
    }
    // Lets k_timer_status_sync() callers see that the timer is no longer active and return.
    g_kcv.notify_all();
    arch_irq_unlock(key);
    // stop_fn runs after the kernel lock is released, so it may use kernel calls. A one-shot timer
    // that has already expired is inactive, and stopping it does not call stop_fn.
    if (was_active && timer->stop_fn) {
        timer->stop_fn(timer);
    }
}

uint32_t k_timer_status_get(struct k_timer *timer) {
    std::lock_guard<std::mutex> g(g_klock);
    uint32_t s = timer->status;
    timer->status = 0;
    return s;
}

uint32_t k_timer_status_sync(struct k_timer *timer) {
    IrqYield y;
    std::unique_lock<std::mutex> lk(g_klock);
    // Expiries counted earlier also end the wait: with status 3 the call returns 3 at once. A
    // stopped timer with no count gives 0.
    kwait(lk, -1, [&] { return timer->status != 0 || !timer->active; });
    uint32_t s = timer->status;
    timer->status = 0;
    return s;
}

int64_t k_timer_remaining_ticks(const struct k_timer *timer) {
    std::lock_guard<std::mutex> g(g_klock);
    if (!timer->active) {
        return 0;
    }
    // An overdue timer whose handler has not run yet gives 0, the same answer as a stopped one.
    int64_t left = timer->deadline - now_ticks();
    return left > 0 ? left : 0;
}

// ---------------------------------------------------------------- queues
void k_msgq_init(struct k_msgq *q, char *buffer, size_t msg_size, uint32_t max_msgs) {
    std::lock_guard<std::mutex> g(g_klock);
    q->buffer = buffer;
    q->msg_size = msg_size;
    q->max_msgs = max_msgs;
    q->read_index = 0;
    q->used = 0;
}

int k_msgq_put(struct k_msgq *q, const void *data, k_timeout_t timeout) {
    int64_t deadline = deadline_of(timeout);
    std::optional<IrqYield> yield;  // declared first: re-taken after g_klock is released
    {
        std::unique_lock<std::mutex> lk(g_klock);
        // The slow path starts only when the ring is full. After a successful kwait() the kernel
        // lock is still held, so the free slot cannot be taken by another sender.
        if (q->used == q->max_msgs) {
            if (timeout.ticks == 0) {
                return -ENOMSG;
            }
            lk.unlock();
            yield.emplace();
            lk.lock();
            if (!kwait(lk, deadline, [&] { return q->used < q->max_msgs; })) {
                return -EAGAIN;
            }
        }
        // The write position is derived, not stored: with 4 slots, read_index 3 and 2 messages
        // used, the next one goes to (3 + 2) % 4 = slot 1.
        uint32_t slot = (q->read_index + q->used) % q->max_msgs;
        memcpy(q->buffer + size_t(slot) * q->msg_size, data, q->msg_size);
        q->used++;
    }
    g_kcv.notify_all();
    return 0;
}

int k_msgq_get(struct k_msgq *q, void *data, k_timeout_t timeout) {
    int64_t deadline = deadline_of(timeout);
    std::optional<IrqYield> yield;  // declared first: re-taken after g_klock is released
    {
        std::unique_lock<std::mutex> lk(g_klock);
        if (q->used == 0) {
            if (timeout.ticks == 0) {
                return -ENOMSG;
            }
            lk.unlock();
            yield.emplace();
            lk.lock();
            if (!kwait(lk, deadline, [&] { return q->used > 0; })) {
                return -EAGAIN;
            }
        }
        memcpy(data, q->buffer + size_t(q->read_index) * q->msg_size, q->msg_size);
        // Advances to the next oldest message and wraps, so with 4 slots index 3 is followed by 0.
        q->read_index = (q->read_index + 1) % q->max_msgs;
        q->used--;
    }
    // The freed slot may be what a blocked k_msgq_put() is waiting for.
    g_kcv.notify_all();
    return 0;
}

int k_msgq_peek(struct k_msgq *q, void *data) {
    std::lock_guard<std::mutex> g(g_klock);
    if (q->used == 0) {
        return -ENOMSG;
    }
    memcpy(data, q->buffer + size_t(q->read_index) * q->msg_size, q->msg_size);
    return 0;
}

uint32_t k_msgq_num_used_get(struct k_msgq *q) {
    std::lock_guard<std::mutex> g(g_klock);
    return q->used;
}

uint32_t k_msgq_num_free_get(struct k_msgq *q) {
    std::lock_guard<std::mutex> g(g_klock);
    return q->max_msgs - q->used;
}

void k_msgq_purge(struct k_msgq *q) {
    {
        std::lock_guard<std::mutex> g(g_klock);
        // The message bytes stay in the buffer but are no longer reachable. Senders blocked on a
        // full ring are woken afterwards and can go on.
        q->used = 0;
        q->read_index = 0;
    }
    g_kcv.notify_all();
}

// ---------------------------------------------------------------- poll signals
void k_poll_signal_init(struct k_poll_signal *sig) { k_poll_signal_reset(sig); }

void k_poll_signal_reset(struct k_poll_signal *sig) {
    std::lock_guard<std::mutex> g(g_klock);
    sig->signaled = 0;
    sig->result = 0;
}

void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result) {
    std::lock_guard<std::mutex> g(g_klock);
    *signaled = sig->signaled;
    *result = sig->result;
}

int k_poll_signal_raise(struct k_poll_signal *sig, int result) {
    {
        std::lock_guard<std::mutex> g(g_klock);
        // Result and flag change under one lock, so k_poll_signal_check() never pairs a new flag
        // with an old result.
        sig->result = result;
        sig->signaled = 1;
    }
    g_kcv.notify_all();
    return 0;
}

int k_poll_signal_wait(struct k_poll_signal *sig, k_timeout_t timeout) {
    int64_t deadline = deadline_of(timeout);
    std::optional<IrqYield> yield;
    if (timeout.ticks != 0) {
        yield.emplace();
    }
    std::unique_lock<std::mutex> lk(g_klock);
    if (timeout.ticks == 0) {
        return sig->signaled ? 0 : -EAGAIN;
    }
    // Waiting does not consume the signal: it stays raised, and later waits succeed at once until
    // k_poll_signal_reset() is called.
    return kwait(lk, deadline, [&] { return sig->signaled != 0; }) ? 0 : -EAGAIN;
}

// Sanitizer defaults for every simulator-linked program: stack locals must
// stay on the real (simulated-RAM) stack for the collector's stack scan, and
// the firmware's memory is not C library memory, so leak reports say
// nothing useful.
extern "C" const char *__asan_default_options() {
    // AddressSanitizer finds this function by its name and calls it at start-up; options in the
    // ASAN_OPTIONS environment variable override these.
    return "detect_stack_use_after_return=0:detect_leaks=0";
}
