// Program runner: runs one Python program to completion with a fresh
// interpreter, outside the board's run cycle. The simulator's `run` command
// (tarnwick run FILE.py / run -c CODE) reads the source on the host and hands
// it over through this record; the firmware compiles and runs it.
//
// Contract (stable):
// - `source` holds `source_len` bytes of program text; it need not be
//   NUL-terminated and stays valid for the whole call.
// - `filename` names the program in tracebacks ("<stdin>" style names are
//   allowed); `root_dir` is the host directory that stands for the drive
//   root, or null.
// - `heap_size` / `pystack_size` are in bytes; 0 means the firmware default.
// - `argv[0..argc-1]` become sys.argv (argv[0] is the program name).
// - With `heap_stats`, the heap is collected once more at the end and the
//   most heap bytes in use at once and the most a collection left in use
//   are written to the error stream at exit: "heap peak in use: N bytes",
//   "heap peak live: N bytes", then the number of collections: "heap
//   collections: N".
// - Program output goes through port_stdout_write, the traceback through
//   port_stderr_write (ports/zephyr-tw/supervisor/port.h).
// - The result is the process exit status: 0 when the program ends normally,
//   1 for an uncaught exception, the SystemExit value otherwise.
// - Called on the simulated main thread (its stack lies in simulated RAM);
//   the supervisor allocator is ready to use.
#pragma once

#include <stddef.h>

typedef struct zv_program_run_t {
    const char *source;
    size_t source_len;
    const char *filename;
    const char *root_dir;
    size_t heap_size;
    size_t pystack_size;
    int argc;
    const char *const *argv;
    bool heap_stats;
} zv_program_run_t;

int zv_program_runner(const zv_program_run_t *req);
