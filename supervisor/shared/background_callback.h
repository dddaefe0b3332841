// Background callbacks: short jobs queued from interrupts, the tick or the
// main thread, and run on the main thread whenever it polls (waits, console
// reads, the interpreter's pending-work checks).
//
// Invariants:
// - A record is queued at most once: it is queued exactly when `prev` is
//   non-null or it is the head. Queueing a queued record does nothing.
// - The queue (head, tail, links) changes only with interrupts disabled.
// - run_all never nests: a call made from inside a callback returns at once.
//   Callbacks queued while the queue runs wait for the next call.
#pragma once

#include <stddef.h>

typedef void (*background_callback_fun)(void *data);

typedef struct background_callback {
    background_callback_fun fun;
    void *data;
    struct background_callback *next;
    struct background_callback *prev;
} background_callback_t;

// Stores fun and data, then queues the record. Callable from interrupts.
void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
// Queues the record with the fun and data it already holds.
void background_callback_add_core(background_callback_t *cb);
void background_callback_run_all(void);
// At interpreter stop: drops every record that lies on the collected heap or
// whose data does, keeps the others in order, and clears the nesting guard.
void background_callback_reset(void);
// Marks the data of every queued record (collector root hook).
void background_callback_gc_collect(void);
// Whether anything is queued.
bool background_callback_pending(void);
