// The supervisor's executor and phase tear-down: outcome codes and result
// records, the stored traceback (printed once, bounded, with a fallback when
// printing fails), the next-code request block and memory sizes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "py/misc.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "supervisor/shared/main.h"

namespace {

// Runs `code` as file input in a fresh interpreter, then tears it down as
// the run loop does. Returns the outcome code.
int run_phase(const char *code, pyexec_result_t *r) {
    start_zv(SAFE_MODE_NONE);
    vstr_t v;
    vstr_init(&v, 16);
    vstr_add_str(&v, code);
    const int ret = parse_compile_execute(&v, ZV_PARSE_FILE_INPUT, EXEC_OPT_SOURCE_VSTR, r);
    cleanup_after_vm(r->exception);
    return ret;
}

TEST(Executor, OutcomeCodesAndResultRecord) {
    struct Case {
        const char *code;
        int expected;
        int line;
    } cases[] = {
        {"x = 1\n", 0, 0},
        {"x = 1\nraise ValueError(2)\n", EXEC_STATUS_EXCEPTION, 2},
        {"raise KeyboardInterrupt\n", EXEC_STATUS_INTERRUPTED, 1},
        {"import sys\nsys.exit()\n", EXEC_STATUS_FORCED_EXIT, 2},
        {"import sys\nsys.exit(3)\n", EXEC_STATUS_FORCED_EXIT | 3, 2},
        {"import sys\nsys.exit(-1)\n", -1, 2},  // OR-ed in, not masked
        {"import sys\nsys.exit('bye')\n", EXEC_STATUS_FORCED_EXIT | 1, 2},
        {"def f():\n  1/0\n\nf()\n", EXEC_STATUS_EXCEPTION, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        pyexec_result_t r;
        memset(&r, 0, sizeof r);
        EXPECT_EQ(run_phase(c.code, &r), c.expected);
        EXPECT_EQ(r.return_code, c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(r.exception_line, c.line);
            EXPECT_STREQ(r.exception_filename, "<stdin>");
        }
    }
}

TEST(Executor, TracebackIsStoredOnceAndKeptAcrossAPromptPhase) {
    pyexec_result_t r;
    // __str__ gives a different text at each call: the stored text is one
    // whole print (the second), never a mixture of two lengths.
    run_phase("class C:\n"
              "  n = 0\n"
              "  def __str__(self):\n"
              "    C.n += 1\n"
              "    return 'x' * (C.n * 300)\n"
              "raise ValueError(C())\n",
              &r);
    const char *tb = supervisor_get_previous_traceback();
    ASSERT_NE(tb, nullptr);
    const std::string text(tb);
    EXPECT_EQ(text.rfind("Traceback (most recent call last):", 0), 0u) << text;
    EXPECT_NE(text.find("ValueError: " + std::string(600, 'x') + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(601, 'x')), std::string::npos);

    // The sentinel (a prompt phase) keeps it.
    start_zv(SAFE_MODE_NONE);
    cleanup_after_vm(ZV_WORD_SENTINEL);
    ASSERT_NE(supervisor_get_previous_traceback(), nullptr);
    EXPECT_EQ(std::string(supervisor_get_previous_traceback()), text);

    // A clean run clears it.
    run_phase("pass\n", &r);
    EXPECT_EQ(supervisor_get_previous_traceback(), nullptr);
}

// Printing the argument raises: the stored text falls back to the type's
// name instead of the error escaping the tear-down.
TEST(Executor, PrintingThatRaisesStoresTheTypeName) {
    pyexec_result_t r;
    EXPECT_EQ(run_phase("class D:\n"
                        "  def __str__(self):\n"
                        "    raise RuntimeError('no')\n"
                        "  __repr__ = __str__\n"
                        "raise ValueError(D())\n",
                        &r),
              EXEC_STATUS_EXCEPTION);
    const char *tb = supervisor_get_previous_traceback();
    ASSERT_NE(tb, nullptr);
    EXPECT_STREQ(tb, "ValueError\n");
}

TEST(Executor, LongTracebackIsCutAndTerminated) {
    pyexec_result_t r;
    run_phase("raise ValueError('y' * 5000)\n", &r);
    const char *tb = supervisor_get_previous_traceback();
    ASSERT_NE(tb, nullptr);
    const size_t n = strlen(tb);
    EXPECT_GT(n, 1000u);
    EXPECT_LT(n, 2048u);
}

TEST(Executor, ReloadExceptionIsNotStored) {
    pyexec_result_t r;
    start_zv(SAFE_MODE_NONE);
    zv_sched_reload_exception();
    vstr_t v;
    vstr_init(&v, 16);
    vstr_add_str(&v, "while True:\n  pass\n");
    EXPECT_EQ(parse_compile_execute(&v, ZV_PARSE_FILE_INPUT, EXEC_OPT_SOURCE_VSTR, &r), EXEC_STATUS_RELOAD);
    cleanup_after_vm(r.exception);
    EXPECT_EQ(supervisor_get_previous_traceback(), nullptr);
}

TEST(NextCode, OneBlockWithNamesAndTheNewlySetBit) {
    ASSERT_TRUE(supervisor_set_next_code("other.py", "/apps", SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS));
    ASSERT_NE(next_code_configuration, nullptr);
    EXPECT_STREQ(next_code_configuration->filename, "other.py");
    EXPECT_STREQ(next_code_configuration->working_directory, "/apps");
    EXPECT_EQ(next_code_configuration->options,
              SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
    // The names live in the same block, right after the record.
    EXPECT_EQ((const void *)next_code_configuration->filename, (const void *)(next_code_configuration + 1));
    ASSERT_TRUE(supervisor_set_next_code("", nullptr, 0));
    EXPECT_EQ(next_code_configuration->working_directory, nullptr);
    ASSERT_TRUE(supervisor_set_next_code(nullptr, nullptr, 0));
    EXPECT_EQ(next_code_configuration, nullptr);
}

TEST(Memory, SizesWithoutSettingsAreTheDefaults) {
    EXPECT_EQ(supervisor_memory_size(false, "TARNVOL_HEAP_START_SIZE", 8192, supervisor_heap_floor), 8192u);
    EXPECT_EQ(supervisor_memory_size(true, "TARNVOL_PYSTACK_SIZE", 2048, supervisor_pystack_floor), 2048u);
}

}  // namespace
