// Exceptions through the native interface: the raising helpers, message
// formatting (including growth past the expanded format), behaviour with the
// heap exhausted, traceback storage limits, and traceback printing (entry
// selection, line endings, chains, cycles, failures while printing).
#include "zv_fixture.h"

#include <string>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/state.h"

namespace {

// Raises or builds exceptions through the native calls, turns them into text and compares it with
// the exact expected output. Two catching paths feed the checks: one calls a plain function
// pointer under an nlr buffer, the other is zv_catch. Two helpers then print the caught object
// into a growing buffer, as a bare message or as a full traceback. Derived fixtures change the
// heap: one enlarges it for a very long traceback, the other uses it up so that the fallback paths
// run. Printing marks exceptions while it follows a chain, so several tests also check that no
// mark stays behind.
class ExceptionsTest : public ZvFixture {};

// The 16 bytes are just a starting size, since the buffer grows as text arrives. The text is
// copied by length into a std::string before vstr_clear releases the buffer, so the result does
// not depend on the collected heap.
std::string text_of(zv_obj_t o, zv_print_kind_t kind) {
    vstr_t vstr;
    zv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    zv_obj_print_helper(&print, o, kind);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

// A limit of 0, the default, prints every stored entry. The sign of other limits chooses which end
// of the traceback to start from.
std::string traceback_text(zv_obj_t exc, zv_int_t limit = 0) {
    vstr_t vstr;
    zv_print_t print;
    vstr_init_print(&vstr, 16, &print);
    zv_obj_print_exception_with_limit(&print, exc, limit);
    std::string s(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}

zv_obj_t S(const char *s) { return zv_obj_new_str(s, strlen(s)); }

// The exception raised by fn, printed in the exception style.
zv_obj_t catch_raised(void (*fn)()) {
    // nlr_push returns 0 when the buffer is set up, and non-zero when a raise jumps back to it
    // with the exception in ret_val. The buffer must be popped by hand on the normal path, because
    // a raise has already unlinked it.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn();
        nlr_pop();
        return ZV_WORD_NULL;
    }
    // ZV_WORD_NULL means that nothing was raised, so it cannot be confused with a caught exception
    // object.
    return ZV_OBJ_FROM_PTR(nlr.ret_val);
}

// A function that returns normally gives a fixed marker text, so a missing raise shows up as a
// readable mismatch instead of printing a null object.
std::string raised(void (*fn)()) {
    zv_obj_t exc = catch_raised(fn);
    if (exc == ZV_WORD_NULL) {
        return "(nothing raised)";
    }
    return text_of(exc, PRINT_EXC);
}

TEST_F(ExceptionsTest, RaisingHelpersGiveTypeAndMessage) {
    struct Case {
        void (*raise)();
        const char *want;
    };
    // The table is static but holds just function pointers and literals. Objects such as S("disk")
    // are created when the lambda runs, inside the current test's heap, and so are not carried
    // over from an earlier one.
    static const Case cases[] = {
        {[] { zv_raise_msg(&zv_type_KeyError, nullptr); }, "KeyError: "},
        {[] { zv_raise_msg(&zv_type_EOFError, ZV_MSG("100% literal, no %d conversion")); },
         "EOFError: 100% literal, no %d conversion"},
        {[] { zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q out of range"), (qstr)ZV_QSTR_index); },
         "ValueError: index out of range"},
        {[] { zv_raise_msg_str(&zv_type_RuntimeError, "plain text"); }, "RuntimeError: plain text"},
        {[] { zv_raise_msg_str(&zv_type_RuntimeError, nullptr); }, "RuntimeError: "},
        {[] { zv_raise_type_arg(&zv_type_KeyError, ZV_OBJ_NEW_SMALL_INT(7)); }, "KeyError: 7"},
        {[] { zv_raise_TypeError(ZV_MSG("invalid exception")); }, "TypeError: invalid exception"},
        {[] { zv_raise_AttributeError(ZV_MSG("no such attribute")); }, "AttributeError: no such attribute"},
        {[] { zv_raise_IndexError_varg(ZV_MSG("%q out of range"), (qstr)ZV_QSTR_index); },
         "IndexError: index out of range"},
        {[] { zv_raise_NotImplementedError_varg(ZV_MSG("opcode %d"), 300); }, "NotImplementedError: opcode 300"},
        {[] { zv_raise_OSError(2); }, "OSError: [Errno 2] No such file/directory"},
        {[] { zv_raise_OSError(9999); }, "OSError: 9999"},
        {[] { zv_raise_OSError_errno_str(30, S("disk")); }, "OSError: [Errno 30] Read-only filesystem: disk"},
        {[] { zv_raise_OSError_msg(ZV_MSG("stream operation not supported")); },
         "OSError: stream operation not supported"},
        {[] { zv_raise_StopIteration(ZV_WORD_NULL); }, "StopIteration: "},
        {[] { zv_raise_StopIteration(ZV_OBJ_NEW_SMALL_INT(3)); }, "StopIteration: 3"},
        {[] { zv_raise_ZeroDivisionError(); }, "ZeroDivisionError: division by zero"},
        {[] { zv_raise_TypeError_int_conversion(ZV_CONST_NONE); }, "TypeError: can't convert NoneType to int"},
        {[] { zv_raise_recursion_depth(); }, "RuntimeError: maximum recursion depth exceeded"},
    };
    for (const Case &c : cases) {
        // Both the type name and the message are compared. For example, errno 2 becomes "[Errno 2]
        // No such file/directory", while 9999 has no known text and prints as the bare number.
        EXPECT_EQ(raised(c.raise), c.want);
    }
}

TEST_F(ExceptionsTest, StopIterationArgumentCounts) {
    // A null argument means "no value" and leaves the argument tuple empty, while an explicit None
    // is stored as a real argument. The two must stay distinguishable through the tuple length.
    zv_obj_t none = zv_catch([] { zv_raise_StopIteration(ZV_WORD_NULL); });
    zv_obj_t one = zv_catch([] { zv_raise_StopIteration(ZV_CONST_NONE); });
    EXPECT_EQ(zv_obj_exception_get_native(none)->args->len, 0u);
    EXPECT_EQ(zv_obj_exception_get_native(one)->args->len, 1u);
    // With no arguments stored, reading the value yields None and not a null word.
    EXPECT_EQ(zv_obj_exception_get_value(none), ZV_CONST_NONE);
}

TEST_F(ExceptionsTest, FormattedMessageGrowsPastTheExpandedFormat) {
    // "%s" expands to 2 bytes; the message must not be cut to that.
    std::string long_text(300, 'x');
    // The text is now 303 characters long. The distinct ending shows that the last bytes arrived,
    // which a run of equal characters would not make plain.
    long_text += "end";
    const char *p = long_text.c_str();
    zv_obj_t exc = zv_obj_new_exception_msg_varg(&zv_type_ValueError, ZV_MSG("%s"), p);
    EXPECT_EQ(text_of(exc, PRINT_STR), long_text);
    // Several substitutions, each longer than the format.
    exc = zv_obj_new_exception_msg_varg(&zv_type_TypeError, ZV_MSG("%q must be of type %q or %q, not %q"),
                                        (qstr)ZV_QSTR___suppress_context__, (qstr)ZV_QSTR_BaseException,
                                        (qstr)ZV_QSTR_None, (qstr)ZV_QSTR_NotImplementedError);
    // Here the four names together are far longer than the format, so the buffer has to grow while
    // substitutions are still being made.
    EXPECT_EQ(text_of(exc, PRINT_STR),
              "__suppress_context__ must be of type BaseException or None, not NotImplementedError");
    // The message string hashes like any string of that text.
    zv_obj_t msg = zv_obj_exception_get_value(exc);
    EXPECT_TRUE(zv_obj_str_equal(msg, S("__suppress_context__ must be of type BaseException or None, not "
                                        "NotImplementedError")));
    // The message was assembled by the formatter and not by zv_obj_new_str. A stale or missing
    // hash would make it unequal to the same text in lookups even though the characters match.
    EXPECT_EQ(zv_obj_str_get_hash(msg),
              zv_obj_str_get_hash(S("__suppress_context__ must be of type BaseException or None, not "
                                    "NotImplementedError")));
}

TEST_F(ExceptionsTest, MessageEqualToAnInternedTextIsTheInternedWord) {
    zv_obj_t exc = zv_obj_new_exception_msg_varg(&zv_type_KeyError, ZV_MSG("%q"), (qstr)ZV_QSTR_append);
    // The comparison is between object words, not text. A message that matches an interned name
    // must be given in its interned form, or identity comparison with that name would fail.
    EXPECT_EQ(zv_obj_exception_get_value(exc), ZV_OBJ_NEW_QSTR(ZV_QSTR_append));
}

TEST_F(ExceptionsTest, PrintFormsOfTheMessagePart) {
    struct Case {
        zv_obj_t exc;
        const char *str, *repr, *exc_style;
    };
    // These arrays supply the argument tuples. os2 is reused for OSError and TimeoutError, so the
    // differing output can come from the exception type alone.
    zv_obj_t two[] = {S("a"), S("b")};
    zv_obj_t os2[] = {ZV_OBJ_NEW_SMALL_INT(2), S("x")};
    zv_obj_t os_unknown[] = {ZV_OBJ_NEW_SMALL_INT(9999), S("x")};
    zv_obj_t os3[] = {ZV_OBJ_NEW_SMALL_INT(2), S("x"), S("f")};
    zv_obj_t k = S("k");
    const Case cases[] = {
        {zv_obj_new_exception(&zv_type_ValueError), "", "ValueError()", "ValueError: "},
        {zv_obj_new_exception_args(&zv_type_ValueError, 2, two), "('a', 'b')", "ValueError('a', 'b')",
         "ValueError: ('a', 'b')"},
        {zv_obj_new_exception_args(&zv_type_KeyError, 1, &k), "k", "KeyError('k',)", "KeyError: k"},
        {zv_obj_new_exception_args(&zv_type_OSError, 2, os2), "[Errno 2] No such file/directory: x",
         "OSError(2, 'x')", "OSError: [Errno 2] No such file/directory: x"},
        {zv_obj_new_exception_args(&zv_type_OSError, 2, os_unknown), "(9999, 'x')", "OSError(9999, 'x')",
         "OSError: (9999, 'x')"},
        // Three arguments are past the errno form.
        {zv_obj_new_exception_args(&zv_type_OSError, 3, os3), "(2, 'x', 'f')", "OSError(2, 'x', 'f')",
         "OSError: (2, 'x', 'f')"},
        // Only an exact OSError gets the errno text.
        {zv_obj_new_exception_args(&zv_type_TimeoutError, 2, os2), "(2, 'x')", "TimeoutError(2, 'x')",
         "TimeoutError: (2, 'x')"},
    };
    // Each exception is printed in four ways. The last expectation is derived from the third by
    // cutting at the first colon: "KeyError: k" becomes ": k", which leaves the separator in place
    // for a caller that has printed its own name.
    for (const Case &c : cases) {
        EXPECT_EQ(text_of(c.exc, PRINT_STR), c.str);
        EXPECT_EQ(text_of(c.exc, PRINT_REPR), c.repr);
        EXPECT_EQ(text_of(c.exc, PRINT_EXC), c.exc_style);
        // With the subclass bit the name is the caller's business.
        EXPECT_EQ(text_of(c.exc, (zv_print_kind_t)(PRINT_EXC | PRINT_EXC_SUBCLASS)),
                  std::string(c.exc_style).substr(std::string(c.exc_style).find(':')));
    }
}

TEST_F(ExceptionsTest, MakeRaiseObj) {
    zv_obj_t inst = zv_obj_new_exception(&zv_type_KeyError);
    // An instance passes through unchanged, as the same object, so its arguments and traceback are
    // kept.
    EXPECT_EQ(zv_make_raise_obj(inst), inst);
    // A bare exception type is instantiated with no arguments, like raising the class by name.
    zv_obj_t made = zv_make_raise_obj(ZV_OBJ_FROM_PTR(&zv_type_IndexError));
    EXPECT_TRUE(zv_obj_is_type(made, &zv_type_IndexError));
    EXPECT_EQ(zv_obj_exception_get_native(made)->args->len, 0u);
    // The list covers a small integer, a type that is not an exception, and None. The TypeError is
    // returned as an object and not raised, so the caller can raise it in the usual way.
    for (zv_obj_t bad : {ZV_OBJ_NEW_SMALL_INT(1), ZV_OBJ_FROM_PTR(&zv_type_int), ZV_CONST_NONE}) {
        EXPECT_EQ(text_of(zv_make_raise_obj(bad), PRINT_EXC), "TypeError: exceptions must derive from BaseException");
    }
}

TEST_F(ExceptionsTest, TypeQueriesFollowTheHierarchy) {
    // The match accepts either a type or an instance on the left, and follows base types upwards:
    // BrokenPipeError matches OSError through its parent.
    EXPECT_TRUE(zv_obj_exception_match(ZV_OBJ_FROM_PTR(&zv_type_BrokenPipeError), &zv_type_OSError));
    EXPECT_TRUE(zv_obj_exception_match(zv_obj_new_exception(&zv_type_IndentationError), &zv_type_Exception));
    // KeyboardInterrupt sits outside Exception, so a handler for Exception does not catch it.
    EXPECT_FALSE(zv_obj_exception_match(zv_obj_new_exception(&zv_type_KeyboardInterrupt), &zv_type_Exception));
    EXPECT_FALSE(zv_obj_exception_match(ZV_OBJ_FROM_PTR(&zv_type_KeyError), &zv_type_IndexError));
    EXPECT_TRUE(zv_obj_is_exception_type(ZV_OBJ_FROM_PTR(&zv_type_FutureWarning)));
    EXPECT_FALSE(zv_obj_is_exception_type(ZV_OBJ_FROM_PTR(&zv_type_list)));
    // The type and instance queries exclude each other: an instance is not a type, and the type
    // itself is not an instance.
    EXPECT_FALSE(zv_obj_is_exception_type(zv_obj_new_exception(&zv_type_KeyError)));
    EXPECT_TRUE(zv_obj_is_exception_instance(zv_obj_new_exception(&zv_type_KeyError)));
    EXPECT_FALSE(zv_obj_is_exception_instance(ZV_OBJ_FROM_PTR(&zv_type_KeyError)));
    EXPECT_FALSE(zv_obj_is_exception_instance(ZV_OBJ_NEW_SMALL_INT(0)));
}

// ---- tracebacks ------------------------------------------------------------------

TEST_F(ExceptionsTest, TracebackEntrySelectionAndLineEndings) {
    zv_obj_t exc = zv_obj_new_exception_msg(&zv_type_ValueError, ZV_MSG("invalid exception"));
    // With no entries stored, the "Traceback" heading is left out and just the final line is
    // printed.
    EXPECT_EQ(traceback_text(exc), "ValueError: invalid exception\n");
    // Innermost first, as the interpreter adds them; the innermost has no
    // block name, like an entry added by the parser.
    zv_obj_exception_add_traceback(exc, ZV_QSTR__lt_module_gt_, 3, 0);
    zv_obj_exception_add_traceback(exc, ZV_QSTR__lt_module_gt_, 20, ZV_QSTR_append);
    zv_obj_exception_add_traceback(exc, ZV_QSTR__lt_module_gt_, 100, ZV_QSTR__lt_module_gt_);
    const std::string head = "Traceback (most recent call last):\r\n";
    // An entry without a block name ends in a bare newline, while named entries end in "\r\n". The
    // mix is part of the exact expected text.
    const std::string inner = "  File \"<module>\", line 3\n";
    const std::string middle = "  File \"<module>\", line 20, in append\r\n";
    const std::string outer = "  File \"<module>\", line 100, in <module>\r\n";
    const std::string tail = "ValueError: invalid exception\n";
    struct Case {
        zv_int_t limit;
        std::string entries;
    };
    const Case cases[] = {
        {0, outer + middle + inner},  {1, outer},           {2, outer + middle}, {5, outer + middle + inner},
        {-1, inner},                  {-2, inner + middle}, {-9, inner + middle + outer},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(traceback_text(exc, c.limit), head + c.entries + tail) << "limit " << c.limit;
    }
    size_t n;
    zv_obj_t *values;
    zv_obj_exception_get_traceback(exc, &n, &values);
    // Each entry takes three words: file, line and block. Three entries make 9 words, with index 1
    // the line of the first one added and index 8 the block of the last.
    ASSERT_EQ(n, 9u);
    EXPECT_EQ(values[1], 3u);
    EXPECT_EQ(values[8], (zv_obj_t)ZV_QSTR__lt_module_gt_);

    zv_obj_exception_clear_traceback(exc);
    zv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(traceback_text(exc), tail);
}

// Storage for the longest traceback, grown 3 words at a time.
class LongTracebackTest : public ExceptionsTest {
protected:
    // The longest traceback is 65535 words, or 524280 bytes with 8-byte words, so the heap needs
    // room for that and for everything else the test allocates.
    size_t heap_bytes() const override { return 720 * 1024; }
};

TEST_F(LongTracebackTest, TracebackCountersNeverWrap) {
    // Far more entries than 16-bit word counters can hold (re-raising a
    // stored exception adds one each time): later entries are dropped.
    zv_obj_t exc = zv_obj_new_exception(&zv_type_RuntimeError);
    // 30000 entries would need 90000 words, well past the 65535 that a 16-bit counter can express.
    for (int i = 0; i < 30000; ++i) {
        zv_obj_exception_add_traceback(exc, ZV_QSTR__lt_module_gt_, (size_t)i + 1, ZV_QSTR__lt_module_gt_);
    }
    size_t n;
    zv_obj_t *values;
    zv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n % 3, 0u);
    // 65535 is 3 times 21845, so the limit falls exactly on an entry boundary and no partial entry
    // is stored.
    EXPECT_EQ(n, 65535u);
    // The second word from the end is the line number of the last stored entry. Lines were
    // numbered from 1, so it must be 21845, which also shows that the oldest entries were kept.
    EXPECT_EQ(values[n - 2], (zv_obj_t)(n / 3));  // entries stay aligned
    EXPECT_EQ(traceback_text(exc, -1),
              "Traceback (most recent call last):\r\n  File \"<module>\", line 1, in <module>\r\nRuntimeError: \n");
}

TEST_F(ExceptionsTest, ContextAndCauseChains) {
    zv_obj_t first = zv_obj_new_exception_msg(&zv_type_KeyError, ZV_MSG("invalid exception"));
    zv_obj_t second = zv_obj_new_exception(&zv_type_TypeError);
    zv_obj_exception_add_traceback(second, ZV_QSTR__lt_module_gt_, 2, ZV_QSTR__lt_module_gt_);
    // The first exception has no traceback, so its part of the output is a single line without a
    // heading. The older exception is printed before the newer one.
    zv_store_attr(second, ZV_QSTR___context__, first);
    const std::string second_text =
        "Traceback (most recent call last):\r\n  File \"<module>\", line 2, in <module>\r\nTypeError: \n";
    EXPECT_EQ(traceback_text(second),
              "KeyError: invalid exception\n\nDuring handling of the above exception, another exception occurred:\n\n" +
                  second_text);
    zv_obj_t cause = zv_obj_new_exception(&zv_type_OSError);
    // Storing a cause is enough to hide the context in the output, although the context is still
    // attached. Setting the suppress flag back to False below makes it visible again.
    zv_store_attr(second, ZV_QSTR___cause__, cause);
    EXPECT_EQ(traceback_text(second),
              "OSError: \n\nThe above exception was the direct cause of the following exception:\n\n" + second_text);
    zv_store_attr(second, ZV_QSTR___suppress_context__, ZV_CONST_FALSE);
    // The context wins whenever it is not suppressed, even with a cause.
    EXPECT_EQ(traceback_text(second).substr(0, 28), "KeyError: invalid exception\n");
}

TEST_F(ExceptionsTest, ChainThatLoopsIsPrintedOnce) {
    zv_obj_t a = zv_obj_new_exception(&zv_type_ValueError);
    zv_obj_t b = zv_obj_new_exception(&zv_type_TypeError);
    // The two contexts point at each other. Printing follows the links until it meets an exception
    // already marked, then prints from the far end back, so the exception asked for comes last.
    zv_store_attr(a, ZV_QSTR___context__, b);
    zv_store_attr(b, ZV_QSTR___context__, a);
    const std::string join = "\nDuring handling of the above exception, another exception occurred:\n\n";
    EXPECT_EQ(traceback_text(a), "TypeError: \n" + join + "ValueError: \n");
    EXPECT_EQ(traceback_text(b), "ValueError: \n" + join + "TypeError: \n");
    // An exception that is its own context is the shortest loop, and prints with no joining text.
    zv_store_attr(a, ZV_QSTR___context__, a);
    EXPECT_EQ(traceback_text(a), "ValueError: \n");
    // A mark left set would make a later print treat the exception as already visited and leave it
    // out.
    EXPECT_FALSE(zv_obj_exception_get_native(a)->marked);
    EXPECT_FALSE(zv_obj_exception_get_native(b)->marked);
}

// A sink that raises once it has been written to `budget` times.
struct failing_sink_t {
    int budget;
};
void failing_strn(void *data, const char *, size_t) {
    failing_sink_t *s = (failing_sink_t *)data;
    // The text itself is discarded; just the calls count. With a budget of 2, two writes succeed
    // and the third raises, while a budget of 0 fails on the first write.
    if (--s->budget < 0) {
        zv_raise_OSError(5);
    }
}

TEST_F(ExceptionsTest, FailedPrintRemovesEveryMark) {
    zv_obj_t a = zv_obj_new_exception(&zv_type_ValueError);
    zv_obj_t b = zv_obj_new_exception(&zv_type_TypeError);
    zv_obj_t c = zv_obj_new_exception(&zv_type_KeyError);
    zv_store_attr(a, ZV_QSTR___context__, b);
    // The links run a to b to c, so c is the oldest and is printed first.
    zv_store_attr(b, ZV_QSTR___context__, c);
    // Moving the failure through the first eight writes interrupts the print at different points,
    // when different members of the chain have been handled.
    for (int budget = 0; budget < 8; ++budget) {
        failing_sink_t sink = {budget};
        const zv_print_t print = {&sink, failing_strn};
        zv_obj_t err = zv_catch([&] { zv_obj_print_exception(&print, a); });
        EXPECT_TRUE(zv_obj_is_type(err, &zv_type_OSError)) << budget;
        // All three are checked each time, because the failure may come while some are printed and
        // others are still waiting.
        for (zv_obj_t e : {a, b, c}) {
            EXPECT_FALSE(zv_obj_exception_get_native(e)->marked) << budget;
        }
    }
    // And the whole chain still prints afterwards.
    EXPECT_EQ(traceback_text(a).substr(0, 11), "KeyError: \n");
}

// ---- the heap exhausted ---------------------------------------------------------------

class ExhaustedHeapTest : public ExceptionsTest {
protected:
    // Leaves no heap block free and no supervisor memory to grow the heap
    // by. Collections are switched off meanwhile: nothing is freed anyway,
    // and each one would rescan the whole heap.
    void exhaust() {
        ZV_STATE_MEM(gc_auto_collect_enabled) = 0;
        size_t largest;
        // Supervisor memory has to go first. If any large block were left, the filling loop below
        // could make the heap grow instead of running out. The pointers are kept in held_ because
        // this memory is not collected and must be given back.
        while ((largest = port_heap_get_largest_free_size()) >= 128 && held_count_ < kMaxHeld) {
            void *p = port_malloc(largest - 64, false);
            if (p == nullptr) {
                break;
            }
            held_[held_count_++] = p;
        }
        // Sizes halve from 64 KiB to 16 bytes, each repeated until it fails, so large runs go
        // quickly and the last pass takes single blocks. The results are dropped on purpose, which
        // works just as long as no collection runs.
        for (size_t size = 64 * 1024; size >= 16; size /= 2) {
            while (m_malloc_maybe(size) != nullptr) {
            }
        }
    }
    void TearDown() override {
        // The supervisor blocks are returned and collection is switched on again before the base
        // tear-down, so that it runs with memory available and later tests are unaffected.
        while (held_count_ > 0) {
            port_free(held_[--held_count_]);
        }
        ZV_STATE_MEM(gc_auto_collect_enabled) = 1;
        ExceptionsTest::TearDown();
    }
    static constexpr size_t kMaxHeld = 64;
    void *held_[kMaxHeld] = {};
    size_t held_count_ = 0;
};

TEST_F(ExhaustedHeapTest, RaisingStillWorks) {
    exhaust();
    // Confirms that not even one block can be had. Otherwise the checks below could pass without
    // reaching the fallback.
    ASSERT_EQ(m_malloc_maybe(16), nullptr);
    zv_obj_t exc = zv_catch([] {
        zv_raise_msg_varg(&zv_type_MemoryError, ZV_MSG("memory allocation failed, allocating %u bytes"), 64u);
    });
    ASSERT_TRUE(zv_obj_is_type(exc, &zv_type_MemoryError));
    // With no memory for a new object, the preallocated one in the VM state is used. It takes on
    // the requested type, but the formatted message is lost and the arguments are empty.
    EXPECT_EQ(exc, ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_emergency_exception_obj)));
    EXPECT_EQ(zv_obj_exception_get_native(exc)->args->len, 0u);
    // Entries cannot be stored, and that is not an error.
    zv_obj_exception_add_traceback(exc, ZV_QSTR__lt_module_gt_, 1, 0);
    size_t n;
    zv_obj_t *values;
    zv_obj_exception_get_traceback(exc, &n, &values);
    EXPECT_EQ(n, 0u);
    // Printing needs no heap: into a fixed stack buffer.
    char buf[64];
    vstr_t vstr;
    // The expected text is 14 characters, so the 64-byte buffer never has to grow.
    vstr_init_fixed_buf(&vstr, sizeof(buf), buf);
    zv_print_t print = {&vstr, [](void *data, const char *str, size_t len) {
                            vstr_add_strn((vstr_t *)data, str, len);
                        }};
    zv_obj_print_exception(&print, exc);
    EXPECT_EQ(std::string(vstr.buf, vstr.len), "MemoryError: \n");
    // Construction with arguments falls back to the empty tuple.
    zv_obj_t arg = ZV_OBJ_NEW_SMALL_INT(1);
    zv_obj_t with_args = zv_obj_new_exception_args(&zv_type_KeyError, 1, &arg);
    // The argument is lost but the type is kept, so handlers that select by type still work.
    EXPECT_TRUE(zv_obj_is_type(with_args, &zv_type_KeyError));
    EXPECT_EQ(zv_obj_exception_get_native(with_args)->args->len, 0u);
}

TEST_F(ExceptionsTest, LockedHeapStillGivesTheException) {
    // With the heap locked (as during a collection) nothing may be
    // allocated; the exception still comes out, without a message.
    // Both come out as the one emergency object, so look at each in turn.
    gc_lock();
    zv_obj_t exc = zv_obj_new_exception_msg(&zv_type_RuntimeError, ZV_MSG("maximum recursion depth exceeded"));
    gc_unlock();
    // The heap is unlocked before printing because text_of builds its text in a growing buffer,
    // which may itself need to allocate.
    EXPECT_EQ(text_of(exc, PRINT_EXC), "RuntimeError: ");
    gc_lock();
    exc = zv_obj_new_exception_msg_varg(&zv_type_ValueError, ZV_MSG("%q out of range"), (qstr)ZV_QSTR_index);
    gc_unlock();
    EXPECT_EQ(text_of(exc, PRINT_EXC), "ValueError: ");
}

}  // namespace
