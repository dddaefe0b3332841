// Shared fuzzing driver: the process entry of every fuzz target.
//
// The fuzzing loop runs on the simulated main thread (stack in simulated
// RAM, so the collector's stack scan and 32-bit object words work). Each
// input gets a fresh interpreter with the target's small heap and Python
// stack, runs inside a protected region, and is torn down afterwards:
//   - an exception that escapes the target's body is printed (with its
//     traceback) to a sink that drops the text, and the input counts as
//     handled;
//   - a watchdog thread makes a KeyboardInterrupt pending, from interrupt
//     context, `interrupt_ms` after the start (and again every
//     `interrupt_ms` while the input runs, since a program may catch it);
//   - at `abandon_ms`, or after `step_limit` polls of the background work,
//     the input is abandoned at the next poll: control jumps straight back
//     to the driver, past every handler of the program.
// An input that never reaches a poll (a native loop that does not check for
// pending work) is left to libFuzzer's own -timeout and reported as a hang.
//
// A target defines `fuzz_limits` and `fuzz_target_run`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct FuzzLimits {
    size_t heap_bytes;
    size_t pystack_bytes;
    unsigned interrupt_ms;
    unsigned abandon_ms;
    unsigned long step_limit;  // background polls before abandoning
};

extern const FuzzLimits fuzz_limits;

// The target's body; runs with a fresh interpreter, may raise.
void fuzz_target_run(const uint8_t *data, size_t size);

// ---- Helpers for target bodies ----

// A str from arbitrary bytes: valid UTF-8 is kept, every byte of an invalid
// sequence becomes '?'.
zv_obj_t fuzz_new_str(const uint8_t *data, size_t size);
// Binds a global of __main__.
void fuzz_set_global(const char *name, zv_obj_t value);
// Compiles and runs source text (need not be NUL-terminated) in __main__.
void fuzz_exec(const char *name, const char *src, size_t len);
// Splits data at the first occurrence of sep: [data, head_len) and the rest
// after sep; without sep the whole input is the head and the tail is empty.
void fuzz_split(const uint8_t *data, size_t size, uint8_t sep, size_t *head_len, const uint8_t **tail,
                size_t *tail_len);
