// Non-local return: protected regions for Python exceptions.
//
// nlr_push(&buf) links buf as the innermost protected region and returns 0; a
// later nlr_jump/nlr_raise anywhere below returns from that same nlr_push a
// second time with a non-zero value and buf.ret_val set. Every normal exit
// from the region must call nlr_pop(). Frames a jump can cross hold only
// trivially destructible objects (nothing runs on unwinding except the jump
// callbacks registered inside the region).
#pragma once

#include <csetjmp>

#include "py/misc.h"

typedef uint32_t zv_obj_t;

typedef struct _nlr_buf_t {
    struct _nlr_buf_t *prev;  // next outer region
    void *ret_val;            // the object passed to the jump
    void *pystack;            // Python-stack position at the push, restored by a jump
    jmp_buf jmpbuf;           // machine state to resume at the push
} nlr_buf_t;

// A function run when a jump leaves the region it was registered in.
typedef struct _nlr_jump_callback_node_t {
    struct _nlr_jump_callback_node_t *prev;
    void (*fun)(void *ctx);  // called with the node itself
} nlr_jump_callback_node_t;

typedef struct _nlr_jump_callback_node_call_function_1_t {
    nlr_jump_callback_node_t callback;
    void (*func)(void *);
    void *arg;
} nlr_jump_callback_node_call_function_1_t;

// Links buf; the setjmp must run in the caller's frame, hence the macro.
void nlr_push_tail(nlr_buf_t *buf);
#define nlr_push(buf) (nlr_push_tail(buf), setjmp((buf)->jmpbuf))
void nlr_pop(void);

ZV_NORETURN void nlr_jump(void *val);
// Called when a jump finds no protected region; never returns.
ZV_NORETURN void nlr_jump_fail(void *val);

// Raises the exception object exc.
ZV_NORETURN static inline void nlr_raise(zv_obj_t exc) { nlr_jump((void *)(uintptr_t)exc); }

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(void *ctx));
void nlr_pop_jump_callback(bool run_callback);
// Runs (and unlinks) every callback registered deeper than buf.
void nlr_call_jump_callbacks(nlr_buf_t *buf);
void nlr_call_function_1_callback(void *ctx);
