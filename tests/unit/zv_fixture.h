// Test fixture for tests that need the collected heap and the interpreter:
// brings up a fresh interpreter as the supervisor does for each phase
// (stack checker, Python stack and heap from the supervisor allocator,
// gc_init, zv_init) and tears it down afterwards, giving the blocks back.
//
//   class ListTest : public ZvFixture {};
//   TEST_F(ListTest, Append) { zv_obj_t l = zv_obj_new_list(0, nullptr); ... }
//
// Exceptions: zv_catch(fn) runs fn inside a protected region and returns the
// raised exception object, or ZV_WORD_NULL when fn returned normally. Frames
// that the non-local return crosses must hold only trivially destructible
// objects: do not create std::string & co. inside fn.
//
// Heap and Python stack sizes can be changed per test class by overriding
// heap_bytes() / pystack_bytes(). A heap bigger than the board's memory
// comes from simulated RAM outside it.
#pragma once

#include <gtest/gtest.h>

#include <zephyr/kernel.h>

#include "ports/zephyr-tw/supervisor/port.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "sim/sim.h"

class ZvFixture : public ::testing::Test {
protected:
    virtual size_t heap_bytes() const { return 256 * 1024; }
    virtual size_t pystack_bytes() const { return 16 * 1024; }

    void SetUp() override {
        k_tid_t me = k_current_get();
        char *top = (char *)(me->stack_info.start + me->stack_info.size);
        zv_stack_ctrl_init();
        zv_stack_set_top(top);
        zv_stack_set_limit(me->stack_info.size - 1024);
        pystack_ = (char *)port_malloc(pystack_bytes(), false);
        heap_ = (char *)port_malloc(heap_bytes(), false);
        if (!heap_) {
            heap_ = (char *)sim::test_block_alloc(heap_bytes());
            heap_outside_board_ = true;
        }
        ASSERT_NE(pystack_, nullptr);
        ASSERT_NE(heap_, nullptr);
        zv_pystack_init(pystack_, pystack_ + pystack_bytes());
        gc_init(heap_, heap_ + heap_bytes());
        zv_init();
    }

    void TearDown() override {
        zv_deinit();
        gc_deinit();
        if (heap_outside_board_) {
            sim::test_block_free(heap_);
        } else {
            port_free(heap_);
        }
        port_free(pystack_);
        heap_ = pystack_ = nullptr;
        heap_outside_board_ = false;
    }

    // Runs fn() protected; the exception it raised, or ZV_WORD_NULL.
    template <class Fn>
    static zv_obj_t zv_catch(Fn &&fn) {
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            fn();
            nlr_pop();
            return ZV_WORD_NULL;
        }
        return ZV_OBJ_FROM_PTR(nlr.ret_val);
    }

private:
    char *heap_ = nullptr;
    char *pystack_ = nullptr;
    bool heap_outside_board_ = false;
};
