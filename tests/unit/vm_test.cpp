// Interpreter behaviour that a Python program cannot show by itself: pending
// interrupts raised at loop jumps, finalisers leaving them pending, the reused
// interrupt instance, and the unknown-opcode exit.
#include <cstring>

#include "tests/unit/zv_fixture.h"

#include "py/bc0.h"
#include "py/emitglue.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/parse.h"

namespace {

int sched_calls = 0;

zv_obj_t sched_interrupt(void) {
    ++sched_calls;
    zv_sched_keyboard_interrupt();
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_0(sched_interrupt_obj, sched_interrupt);

class VmTest : public ZvFixture {
protected:
    void SetUp() override {
        ZvFixture::SetUp();
        sched_calls = 0;
        store_global("sched", ZV_OBJ_FROM_PTR(&sched_interrupt_obj));
    }

    static void store_global(const char *name, zv_obj_t value) {
        zv_obj_dict_store(ZV_OBJ_FROM_PTR(&ZV_STATE_VM(dict_main)), ZV_OBJ_NEW_QSTR(qstr_from_str(name)), value);
    }

    static zv_obj_t global(const char *name) {
        return zv_obj_dict_get(ZV_OBJ_FROM_PTR(&ZV_STATE_VM(dict_main)), ZV_OBJ_NEW_QSTR(qstr_from_str(name)));
    }

    // Runs src as a module in __main__; the escaping exception or null.
    static zv_obj_t run(const char *src) {
        return zv_catch([src] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(qstr_from_str("<test>"), src, strlen(src), 0);
            zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, &ZV_STATE_VM(dict_main), &ZV_STATE_VM(dict_main));
        });
    }

    static zv_obj_t kbd() { return ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception)); }
};

TEST_F(VmTest, InterruptStopsEndlessLoopAtItsJump) {
    zv_obj_t exc = run("n = 0\nsched()\nwhile True:\n    pass\n");
    ASSERT_EQ(exc, kbd());
    EXPECT_EQ(ZV_STATE_THREAD(zv_pending_exception), ZV_WORD_NULL);
    // The interpreter goes on afterwards.
    EXPECT_EQ(run("x = 1 + 1\n"), ZV_WORD_NULL);
    EXPECT_EQ(global("x"), ZV_OBJ_NEW_SMALL_INT(2));
}

TEST_F(VmTest, InterruptCaughtByHandlerInTheSameFrame) {
    const char *src =
        "caught = 0\n"
        "for i in range(3):\n"
        "    try:\n"
        "        sched()\n"
        "        while True:\n"
        "            pass\n"
        "    except KeyboardInterrupt:\n"
        "        caught += 1\n";
    EXPECT_EQ(run(src), ZV_WORD_NULL);
    EXPECT_EQ(global("caught"), ZV_OBJ_NEW_SMALL_INT(3));
}

TEST_F(VmTest, ReusedInterruptCarriesNoStaleChain) {
    // First raised while handling a ValueError: it gets that as context.
    zv_obj_t exc = run("try:\n    raise ValueError\nexcept ValueError:\n    sched()\n    while True:\n        pass\n");
    ASSERT_EQ(exc, kbd());
    EXPECT_NE(zv_obj_exception_get_native(exc)->context, ZV_WORD_NULL);
    // Raised again outside any handler: no context, no old traceback entries.
    exc = run("sched()\nwhile True:\n    pass\n");
    ASSERT_EQ(exc, kbd());
    EXPECT_EQ(zv_obj_exception_get_native(exc)->context, ZV_WORD_NULL);
    size_t n;
    zv_obj_t *tb;
    zv_obj_exception_get_traceback(exc, &n, &tb);
    EXPECT_EQ(n, 3u);  // one entry, for the loop in <module>
}

TEST_F(VmTest, FinaliserLeavesPendingInterruptPending) {
    ASSERT_EQ(run("def fin(x):\n    for i in range(5):\n        x.append(i)\n"), ZV_WORD_NULL);
    zv_obj_t fin = global("fin");
    zv_obj_t lst = zv_obj_new_list(0, nullptr);
    zv_sched_keyboard_interrupt();
    zv_call_function_1_protected(fin, lst);
    // The finaliser ran to the end and the interrupt is still to be raised.
    size_t len;
    zv_obj_t *items;
    zv_obj_list_get(lst, &len, &items);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(ZV_STATE_THREAD(zv_pending_exception), kbd());
    EXPECT_EQ(zv_catch([] { zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); }), kbd());
}

TEST_F(VmTest, ClearingPendingDropsItAndUnmasksInterrupts) {
    zv_sched_keyboard_interrupt();
    zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    EXPECT_EQ(ZV_STATE_THREAD(zv_pending_exception), ZV_WORD_NULL);
    // The clearing path unmasked again: a new lock is the outermost one.
    unsigned key = arch_irq_lock();
    EXPECT_EQ(key, 0u);
    arch_irq_unlock(key);
    EXPECT_EQ(run("y = 3\n"), ZV_WORD_NULL);
}

TEST_F(VmTest, UnknownOpcodeEndsActivationWithoutRunningHandlers) {
    // signature: S = 3, E = 1, no arguments; size header: n_info 1, no cells;
    // name index 0; SETUP_EXCEPT over one byte, an unassigned opcode, and a
    // handler that would return None.
    static const byte code[] = {0x1C, 0x02, 0x00, ZV_BC_SETUP_EXCEPT, 0x01, 0x00, ZV_BC_LOAD_CONST_NONE,
                                ZV_BC_RETURN_VALUE};
    static const uint16_t qstrs[] = {(uint16_t)ZV_QSTR__lt_module_gt_};
    zv_module_context_t *ctx = m_new_obj(zv_module_context_t);
    ctx->module.base.type = &zv_type_module;
    ctx->module.globals = &ZV_STATE_VM(dict_main);
    ctx->constants.qstr_table = qstrs;
    ctx->constants.obj_table = nullptr;
    zv_obj_t fun = zv_obj_new_fun_bc(nullptr, code, ctx, nullptr);
    zv_obj_t exc = zv_catch([fun] { zv_call_function_0(fun); });
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_NotImplementedError));
}

}  // namespace
