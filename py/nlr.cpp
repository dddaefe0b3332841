// Non-local return over setjmp/longjmp.
#include "py/nlr.h"

#include "py/state.h"

void nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = ZV_STATE_THREAD(nlr_top);
    buf->ret_val = nullptr;
    buf->pystack = ZV_STATE_THREAD(pystack_cur);
    ZV_STATE_THREAD(nlr_top) = buf;
}

void nlr_pop(void) {
    zv_assert(ZV_STATE_THREAD(nlr_top) != nullptr);
    ZV_STATE_THREAD(nlr_top) = ZV_STATE_THREAD(nlr_top)->prev;
}

void nlr_jump(void *val) {
    nlr_buf_t *top = ZV_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    nlr_call_jump_callbacks(top);
    ZV_STATE_THREAD(pystack_cur) = (byte *)top->pystack;
    ZV_STATE_THREAD(nlr_top) = top->prev;
    longjmp(top->jmpbuf, 1);
}

// Used only when the supervisor is not linked in (it restarts in safe mode).
ZV_WEAK void nlr_jump_fail(void *val) {
    (void)val;
    zv_internal_error(__FILE__, __LINE__, "exception raised with no handler");
}

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(void *ctx)) {
    node->prev = ZV_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    ZV_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run_callback) {
    nlr_jump_callback_node_t *node = ZV_STATE_THREAD(nlr_jump_callback_top);
    zv_assert(node != nullptr);
    ZV_STATE_THREAD(nlr_jump_callback_top) = node->prev;
    if (run_callback) {
        node->fun(node);
    }
}

void nlr_call_jump_callbacks(nlr_buf_t *buf) {
    // Callbacks registered inside the region live deeper in the machine stack
    // (lower addresses) than its buffer.
    nlr_jump_callback_node_t *node = ZV_STATE_THREAD(nlr_jump_callback_top);
    while (node != nullptr && (uintptr_t)node < (uintptr_t)buf) {
        ZV_STATE_THREAD(nlr_jump_callback_top) = node->prev;
        node->fun(node);
        node = ZV_STATE_THREAD(nlr_jump_callback_top);
    }
}

void nlr_call_function_1_callback(void *ctx) {
    nlr_jump_callback_node_call_function_1_t *node = (nlr_jump_callback_node_call_function_1_t *)ctx;
    node->func(node->arg);
}
