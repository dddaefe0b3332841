// The executor and the prompts: turns a source (a file, a typed buffer or a
// raw-paste byte stream) into an executed module body and its outcome code,
// and runs the friendly prompt (line editing, paste mode) and the raw prompt
// (with flow-controlled raw paste) for the run loop.
//
// Outcome codes: 0 ran to the end; EXEC_STATUS_EXCEPTION; 130 for an
// uncaught KeyboardInterrupt; EXEC_STATUS_FORCED_EXIT | value for SystemExit
// (the value OR-ed in, not masked); EXEC_STATUS_RELOAD for the interpreter's
// own reload exception. The prompts return 0 on a switch between raw and
// friendly mode and a code with a bit of 0x900 to end the prompt.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef enum {
    PYEXEC_MODE_FRIENDLY_REPL = 0,
    PYEXEC_MODE_RAW_REPL = 1,
} pyexec_mode_kind_t;

extern pyexec_mode_kind_t pyexec_mode_kind;

enum {
    EXEC_STATUS_EXCEPTION = 1,
    EXEC_STATUS_INTERRUPTED = 0x80 + 2,
    EXEC_STATUS_FORCED_EXIT = 0x100,
    EXEC_STATUS_RELOAD = 0x800,
};

// Execution options.
enum {
    EXEC_OPT_PRINT_EOF = 0x01,
    EXEC_OPT_IS_REPL = 0x04,
    EXEC_OPT_SOURCE_VSTR = 0x10,
    EXEC_OPT_SOURCE_FILENAME = 0x20,
    EXEC_OPT_SOURCE_READER = 0x40,
    EXEC_OPT_NO_INTERRUPT = 0x80,
};

// Longest file name kept in a result (bytes, without the NUL).
constexpr size_t pyexec_filename_max = 32;

typedef struct {
    int return_code;
    zv_obj_t exception;   // what ended the run, or null
    int exception_line;   // first traceback entry's line; -1 without one
    char exception_filename[pyexec_filename_max + 1];  // always NUL-terminated
} pyexec_result_t;

// input_kind: ZV_PARSE_FILE_INPUT or ZV_PARSE_SINGLE_INPUT. `source` is a
// vstr_t*, a NUL-terminated file name or a zv_reader_t*, as the options say.
int parse_compile_execute(const void *source, int input_kind, uint32_t exec_flags, pyexec_result_t *result);
int pyexec_file(const char *filename, pyexec_result_t *result);
int pyexec_friendly_repl(void);
int pyexec_raw_repl(void);

// The banner line with the build and the board.
extern const char pyexec_version_line[];
