// A keyboard interrupt made pending from a kernel timer (interrupt context,
// while the program runs) stops every long-running operation that polls for
// pending work: loops, big-integer arithmetic and conversions, long native
// iterations, string building. Each case would run for seconds or minutes;
// it must end with KeyboardInterrupt soon after the timer fires, and the
// interpreter must work normally afterwards.
#include <chrono>
#include <cstring>

#include "tests/unit/zv_fixture.h"

#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/parse.h"

namespace {

constexpr int kFireAfterMs = 60;
// Generous for loaded two-core test machines and the sanitizer build; every
// case runs for ever (or for minutes) when not stopped.
constexpr double kMustStopWithinS = 10.0;

void timer_fires(struct k_timer *) { zv_sched_keyboard_interrupt(); }

class InterruptTest : public ZvFixture, public ::testing::WithParamInterface<const char *> {
protected:
    size_t heap_bytes() const override { return 4 * 1024 * 1024; }
    size_t pystack_bytes() const override { return 32 * 1024; }

    static zv_obj_t run(const char *src) {
        return zv_catch([src] {
            zv_lexer_t *lex = zv_lexer_new_from_str_len(qstr_from_str("<test>"), src, strlen(src), 0);
            zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, &ZV_STATE_VM(dict_main), &ZV_STATE_VM(dict_main));
        });
    }
};

TEST_P(InterruptTest, TimerInterruptStopsOperation) {
    struct k_timer timer;
    k_timer_init(&timer, timer_fires, nullptr);
    auto start = std::chrono::steady_clock::now();
    k_timer_start(&timer, K_MSEC(kFireAfterMs), K_NO_WAIT);
    zv_obj_t exc = run(GetParam());
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    k_timer_stop(&timer);

    ASSERT_NE(exc, ZV_WORD_NULL) << "ran to completion: " << GetParam();
    EXPECT_TRUE(zv_obj_exception_match(exc, &zv_type_KeyboardInterrupt))
        << GetParam() << ": raised " << zv_obj_get_type_str(exc);
    EXPECT_LT(elapsed, kMustStopWithinS) << GetParam();
    EXPECT_GE(elapsed, kFireAfterMs / 1000.0 * 0.9) << "stopped before the timer: " << GetParam();
    EXPECT_EQ(ZV_STATE_THREAD(zv_pending_exception), ZV_WORD_NULL);

    // Nothing is left half-done: the interpreter and heap work afterwards.
    ASSERT_EQ(run("r = sum([i * i for i in range(100)])\nassert r == 328350\n"), ZV_WORD_NULL);
    gc_collect();
}

INSTANTIATE_TEST_SUITE_P(
    LongOperations, InterruptTest,
    ::testing::Values(
        // Loops: the interrupt is raised at the backward jump.
        "while True:\n    pass\n",
        "n = 0\nwhile True:\n    try:\n        n += 1\n    finally:\n        pass\n",
        // Big integers: one multiplication of two 2-million-bit numbers, a
        // power, a conversion to decimal and a parse of a long digit string.
        "x = 7 ** 700000\ny = x * x\n",
        "y = 3 ** 5000000\n",
        "x = 7 ** 300000\ns = str(x)\n",
        "x = 1 << 4000000\ns = str(x)\n",
        "n = int('7' * 1000000)\n",
        // Native iteration over a long range.
        "sum(range(1 << 30))\n",
        "max(range(1 << 30))\n",
        "min(x for x in range(1 << 30))\n",
        "all(map(abs, range(1, 1 << 30)))\n",
        "sorted(range(20000), key=lambda v: (v * 7919) % 20011)\nwhile True:\n    pass\n",
        // Long string work, built up piece by piece and searched.
        "s = 'ab' * 5000\nwhile True:\n    t = s.replace('a', 'xyz').upper()\n    u = t.split('Y')\n",
        "parts = []\nfor i in range(1 << 30):\n    parts.append('%d,' % i)\n    if len(parts) > 1000:\n"
        "        s = ''.join(parts)\n        parts = [s[-10:]]\n",
        "b = bytearray(200000)\nwhile True:\n    b.find(b'\\x01' * 100)\n    c = bytes(b).hex()\n"));

}  // namespace
