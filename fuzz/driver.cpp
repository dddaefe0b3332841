// Shared fuzzing driver (see driver.h).
#include "fuzz/driver.h"

#include <zephyr/kernel.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "ports/zephyr-tw/supervisor/hostfs.h"
#include "ports/zephyr-tw/supervisor/port.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"
#include "sim/sim.h"

extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv, int (*cb)(const uint8_t *data, size_t size));

namespace {

// Machine stack kept free below the recursion limit: the sanitizers'
// frames are large, and libFuzzer's own frames sit above the interpreter.
constexpr size_t kStackMargin = 256 * 1024;

// ---- Watchdog ----
// Armed for one input at a time; every interrupt it raises is sent under the
// mutex and only while the same input is armed, so nothing reaches an
// interpreter that is being torn down.
// Never destroyed: libFuzzer ends the process with exit() while the watchdog
// still waits, and destroying a waited-on condition variable blocks.
std::mutex &g_wd_mutex = *new std::mutex;
std::condition_variable &g_wd_cv = *new std::condition_variable;
unsigned long g_wd_generation;  // input being watched; 0 = none
std::chrono::steady_clock::time_point g_wd_start;
std::atomic<bool> g_abandon_requested;

void watchdog_loop() {
    std::unique_lock<std::mutex> lock(g_wd_mutex);
    for (;;) {
        while (g_wd_generation == 0) {
            g_wd_cv.wait(lock);
        }
        unsigned long gen = g_wd_generation;
        auto start = g_wd_start;
        auto interrupt_every = std::chrono::milliseconds(fuzz_limits.interrupt_ms);
        auto abandon_at = start + std::chrono::milliseconds(fuzz_limits.abandon_ms);
        auto next = start + interrupt_every;
        while (g_wd_generation == gen) {
            auto wake = next < abandon_at ? next : abandon_at;
            if (g_wd_cv.wait_until(lock, wake, [&] { return g_wd_generation != gen; })) {
                break;
            }
            auto now = std::chrono::steady_clock::now();
            if (now >= abandon_at) {
                g_abandon_requested.store(true);
            }
            if (now >= next) {
                sim::run_isr([] { zv_sched_keyboard_interrupt(); });
                next += interrupt_every;
            }
            if (g_abandon_requested.load()) {
                // Nothing more to do for this input; wait for it to end.
                g_wd_cv.wait(lock, [&] { return g_wd_generation != gen; });
            }
        }
    }
}

void watchdog_arm() {
    static unsigned long counter;
    std::lock_guard<std::mutex> lock(g_wd_mutex);
    g_abandon_requested.store(false);
    g_wd_start = std::chrono::steady_clock::now();
    g_wd_generation = ++counter;
    g_wd_cv.notify_all();
}

void watchdog_disarm() {
    std::lock_guard<std::mutex> lock(g_wd_mutex);
    g_wd_generation = 0;
    g_wd_cv.notify_all();
}

// ---- Abandoning an input ----
nlr_buf_t *g_outer;         // the driver's region while an input runs
unsigned long g_steps;      // background polls during this input

void null_strn(void *, const char *, size_t) {}
const zv_print_t null_print = {nullptr, null_strn};

int run_one(const uint8_t *data, size_t size) {
    size_t heap_size = fuzz_limits.heap_bytes;
    size_t pystack_size = fuzz_limits.pystack_bytes;
    byte *pystack = (byte *)port_malloc(pystack_size, false);
    byte *heap = (byte *)port_malloc(heap_size, false);
    if (pystack == nullptr || heap == nullptr) {
        abort();  // the previous input leaked supervisor memory
    }
    k_tid_t thread = k_current_get();
    zv_stack_set_top((char *)(thread->stack_info.start + thread->stack_info.size));
    zv_stack_set_limit(thread->stack_info.size - kStackMargin);
    port_hostfs_set_root(nullptr);
    gc_init(heap, heap + heap_size);
    zv_pystack_init(pystack, pystack + pystack_size);
    ZV_STATE_THREAD(nlr_top) = nullptr;
    ZV_STATE_THREAD(nlr_jump_callback_top) = nullptr;
    zv_init();
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;

    g_steps = 0;
    nlr_buf_t outer;
    if (nlr_push(&outer) == 0) {
        g_outer = &outer;
        watchdog_arm();
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            fuzz_target_run(data, size);
            nlr_pop();
        } else {
            // The traceback printer is part of what runs on every input;
            // a second exception while printing is dropped.
            zv_obj_t exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
            nlr_buf_t nlr2;
            if (nlr_push(&nlr2) == 0) {
                zv_obj_print_exception(&null_print, exc);
                nlr_pop();
            }
        }
        g_outer = nullptr;
        nlr_pop();
    } else {
        // Abandoned (or an exception escaped the printer's region).
        g_outer = nullptr;
    }
    watchdog_disarm();
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
    zv_deinit();
    gc_deinit();
    port_free(heap);
    port_free(pystack);
    return 0;
}

}  // namespace

// The port's background hook: the interpreter polls it at its pending-work
// checks, which is where an input past its limits is abandoned.
void port_background_task(void) {
    if (g_outer == nullptr) {
        return;
    }
    ++g_steps;
    if (g_steps == fuzz_limits.step_limit / 2) {
        zv_sched_keyboard_interrupt();
    }
    if (g_steps >= fuzz_limits.step_limit || g_abandon_requested.load(std::memory_order_relaxed)) {
        nlr_buf_t *outer = g_outer;
        g_outer = nullptr;
        ZV_STATE_THREAD(nlr_top) = outer;
        nlr_jump(nullptr);
    }
}

zv_obj_t fuzz_new_str(const uint8_t *data, size_t size) {
    vstr_t vstr;
    vstr_init(&vstr, size + 1);
    size_t i = 0;
    while (i < size) {
        uint8_t c = data[i];
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = n != 0 && i + n <= size;
        for (size_t k = 1; ok && k < n; k++) {
            ok = (data[i + k] & 0xC0) == 0x80;
        }
        if (ok && n > 1) {
            // No overlong forms, surrogates or values past U+10FFFF.
            uint32_t cp = c & (0x7F >> n);
            for (size_t k = 1; k < n; k++) {
                cp = (cp << 6) | (data[i + k] & 0x3F);
            }
            static const uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= min_cp[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            vstr_add_strn(&vstr, (const char *)data + i, n);
            i += n;
        } else {
            vstr_add_byte(&vstr, '?');
            i += 1;
        }
    }
    return zv_obj_new_str_from_vstr(&vstr);
}

void fuzz_set_global(const char *name, zv_obj_t value) {
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(&ZV_STATE_VM(dict_main)), ZV_OBJ_NEW_QSTR(qstr_from_str(name)), value);
}

void fuzz_exec(const char *name, const char *src, size_t len) {
    zv_lexer_t *lex = zv_lexer_new_from_str_len(qstr_from_str(name), src, len, 0);
    zv_obj_dict_t *main_dict = &ZV_STATE_VM(dict_main);
    zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, main_dict, main_dict);
}

void fuzz_split(const uint8_t *data, size_t size, uint8_t sep, size_t *head_len, const uint8_t **tail,
                size_t *tail_len) {
    const uint8_t *at = (const uint8_t *)memchr(data, sep, size);
    if (at == nullptr) {
        *head_len = size;
        *tail = data + size;
        *tail_len = 0;
        return;
    }
    *head_len = size_t(at - data);
    *tail = at + 1;
    *tail_len = size - *head_len - 1;
}

int main(int argc, char **argv) {
    sim::set_process_args(argc, argv);
    sim::ram();
    std::thread(watchdog_loop).detach();
    return sim::run_on_main_thread([&] { return LLVMFuzzerRunDriver(&argc, &argv, run_one); });
}
