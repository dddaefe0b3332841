// Kernel services of the RTOS, as the firmware sees them. On the host these
// are implemented by the board simulator (sim/kernel.cpp); the names, types
// and return codes follow the RTOS so firmware code reads as it does on the
// board.
//
// Time: one kernel tick is 1/31,250 s; timeouts are k_timeout_t built with
// K_NO_WAIT, K_FOREVER, K_TICKS, K_USEC, K_MSEC (rounded up), K_SECONDS.
// Every kernel object below may be zero-initialised (static storage) or set
// up with its _init function; none may be copied once in use.
//
// Contexts: the firmware's main thread, "interrupt" handlers (timer expiry,
// console receive, ...) which run with the interrupt lock held and
// k_is_in_isr() true, and other RTOS threads (e.g. USB). arch_irq_lock()
// excludes every interrupt handler and every other holder of the lock. A
// thread that blocks while holding the interrupt lock gives it up for the
// wait and takes it back afterwards, as the RTOS does.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 31250

#ifndef BIT
#define BIT(n) (1UL << (n))
#endif

// ---------------------------------------------------------------- time
typedef struct {
    int64_t ticks;
} k_timeout_t;

typedef int32_t k_ticks_t;

#define K_TICKS_FOREVER ((int64_t)-1)

constexpr int64_t k_ms_to_ticks_ceil64(int64_t ms) {
    return (ms * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999) / 1000;
}
constexpr int64_t k_us_to_ticks_ceil64(int64_t us) {
    return (us * CONFIG_SYS_CLOCK_TICKS_PER_SEC + 999999) / 1000000;
}
constexpr int64_t k_ticks_to_ms_floor64(int64_t t) {
    return t * 1000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
}
constexpr int64_t k_ticks_to_us_floor64(int64_t t) {
    return t * 1000000 / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
}

#define K_NO_WAIT (k_timeout_t{0})
#define K_FOREVER (k_timeout_t{K_TICKS_FOREVER})
#define K_TICKS(t) (k_timeout_t{(int64_t)(t)})
#define K_USEC(us) (k_timeout_t{k_us_to_ticks_ceil64((us) < 0 ? 0 : (int64_t)(us))})
#define K_MSEC(ms) (k_timeout_t{k_ms_to_ticks_ceil64((ms) < 0 ? 0 : (int64_t)(ms))})
#define K_SECONDS(s) K_MSEC((int64_t)(s) * 1000)
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)

// Ticks since the board started (this process for the simulator).
int64_t k_uptime_ticks(void);
// Milliseconds since the board started.
int64_t k_uptime_get(void);
uint32_t k_uptime_get_32(void);

// An absolute deadline.
typedef struct {
    uint64_t tick;
} k_timepoint_t;
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
bool sys_timepoint_expired(k_timepoint_t timepoint);

// Sleeps; returns 0 (there is no early wake-up of a sleeping thread).
int32_t k_sleep(k_timeout_t timeout);
int32_t k_msleep(int32_t ms);
int32_t k_usleep(int32_t us);
// Waits without giving up the interrupt lock.
void k_busy_wait(uint32_t usec);
void k_yield(void);

// ---------------------------------------------------------------- threads
struct _thread_stack_info {
    uintptr_t start;  // lowest address of the stack
    size_t size;      // bytes; the stack grows down from start + size
    size_t delta;
};

struct k_thread {
    struct _thread_stack_info stack_info;
    int prio;
    void *sim_private;
};
typedef struct k_thread *k_tid_t;

k_tid_t k_current_get(void);
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
bool k_is_in_isr(void);

// Scheduler lock: there is no preemption between RTOS threads to prevent on
// the host, so these only count nesting.
void k_sched_lock(void);
void k_sched_unlock(void);

// ---------------------------------------------------------------- interrupts
// Returns the key that restores the previous state: nestable.
unsigned int arch_irq_lock(void);
void arch_irq_unlock(unsigned int key);
#define irq_lock() arch_irq_lock()
#define irq_unlock(key) arch_irq_unlock(key)

// ---------------------------------------------------------------- events
struct k_event {
    uint32_t events;
};
#define K_EVENT_DEFINE(name) struct k_event name = {0}

void k_event_init(struct k_event *event);
// Sets the event bits to exactly `events`; wakes waiters. Returns the
// previous bits. Any context.
uint32_t k_event_set(struct k_event *event, uint32_t events);
// Adds `events` to the bits; returns the previous bits. Any context.
uint32_t k_event_post(struct k_event *event, uint32_t events);
uint32_t k_event_set_masked(struct k_event *event, uint32_t events, uint32_t mask);
uint32_t k_event_clear(struct k_event *event, uint32_t events);
// Waits until any of `events` is set (wait_all: all of them) or the timeout
// passes. With `reset` the bits are cleared before waiting, so a bit set
// before the call does not end it. Bits are not consumed. Returns the
// matching bits, or 0 on timeout.
uint32_t k_event_wait(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(struct k_event *event, uint32_t events, bool reset, k_timeout_t timeout);

// ---------------------------------------------------------------- mutexes
// Recursive for the owning thread. Not for interrupt context.
struct k_mutex {
    struct k_thread *owner;
    uint32_t lock_count;
};
#define K_MUTEX_DEFINE(name) struct k_mutex name = {nullptr, 0}

int k_mutex_init(struct k_mutex *mutex);
// 0 when taken; -EBUSY if busy with K_NO_WAIT; -EAGAIN after a timeout.
int k_mutex_lock(struct k_mutex *mutex, k_timeout_t timeout);
// 0; -EINVAL if not locked; -EPERM if the caller is not the owner.
int k_mutex_unlock(struct k_mutex *mutex);

// ---------------------------------------------------------------- timers
struct k_timer;
typedef void (*k_timer_expiry_t)(struct k_timer *timer);
typedef void (*k_timer_stop_t)(struct k_timer *timer);

struct k_timer {
    k_timer_expiry_t expiry_fn;  // runs in interrupt context
    k_timer_stop_t stop_fn;      // runs in the context of k_timer_stop
    int64_t deadline;            // tick of the next expiry
    int64_t period;              // 0 = one-shot
    uint32_t status;             // expiries since last status read
    bool active;
    struct k_timer *next_active;
    void *user_data;
};

void k_timer_init(struct k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
// First expiry after `duration`, then every `period` (K_NO_WAIT or K_FOREVER
// = one-shot). Restarting a running timer restarts it and clears status.
void k_timer_start(struct k_timer *timer, k_timeout_t duration, k_timeout_t period);
// Stops the timer; an expiry handler running at the time finishes first
// (unless k_timer_stop is called from it). Calls stop_fn if it was running.
void k_timer_stop(struct k_timer *timer);
// Expiries since the last call; resets the count.
uint32_t k_timer_status_get(struct k_timer *timer);
// Waits for the next expiry (or returns at once if stopped); resets status.
uint32_t k_timer_status_sync(struct k_timer *timer);
int64_t k_timer_remaining_ticks(const struct k_timer *timer);
static inline void k_timer_user_data_set(struct k_timer *timer, void *data) { timer->user_data = data; }
static inline void *k_timer_user_data_get(const struct k_timer *timer) { return timer->user_data; }

// ---------------------------------------------------------------- queues
// A ring of fixed-size messages in a caller-provided buffer.
struct k_msgq {
    char *buffer;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index;
    uint32_t used;
};
#define K_MSGQ_DEFINE(name, msg_size_, max_msgs_, align_)                         \
    alignas(align_) static char _k_msgq_buf_##name[(msg_size_) * (max_msgs_)];    \
    struct k_msgq name = {_k_msgq_buf_##name, (msg_size_), (max_msgs_), 0, 0}

void k_msgq_init(struct k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
// 0; -ENOMSG if full (K_NO_WAIT) ; -EAGAIN after a timeout. Any context with K_NO_WAIT.
int k_msgq_put(struct k_msgq *msgq, const void *data, k_timeout_t timeout);
// 0; -ENOMSG if empty (K_NO_WAIT); -EAGAIN after a timeout.
int k_msgq_get(struct k_msgq *msgq, void *data, k_timeout_t timeout);
int k_msgq_peek(struct k_msgq *msgq, void *data);
uint32_t k_msgq_num_used_get(struct k_msgq *msgq);
uint32_t k_msgq_num_free_get(struct k_msgq *msgq);
void k_msgq_purge(struct k_msgq *msgq);

// ---------------------------------------------------------------- poll signals
struct k_poll_signal {
    unsigned int signaled;
    int result;
};
#define K_POLL_SIGNAL_INITIALIZER(obj) {0, 0}

void k_poll_signal_init(struct k_poll_signal *sig);
void k_poll_signal_reset(struct k_poll_signal *sig);
void k_poll_signal_check(struct k_poll_signal *sig, unsigned int *signaled, int *result);
int k_poll_signal_raise(struct k_poll_signal *sig, int result);
// Host addition: waits until the signal is raised or the timeout passes;
// 0 when raised, -EAGAIN otherwise.
int k_poll_signal_wait(struct k_poll_signal *sig, k_timeout_t timeout);
