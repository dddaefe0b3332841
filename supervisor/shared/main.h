// The supervisor's run cycle: start-up, boot.py, code.py, the waiting
// phase, the prompt and soft reboots, each Python phase with a fresh
// interpreter (start_zv ... cleanup_after_vm).
//
// Records that survive a phase (and soft reboots): the result of the last
// run, the text of the last traceback, the next-code request and the run
// reason. Nothing Python-level survives.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/obj.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/shared/safe_mode.h"

// Options of the next-code request (supervisor.set_next_code_file).
enum {
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS = 0x01,
    SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR = 0x02,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS = 0x04,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR = 0x08,
    SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD = 0x10,
    SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET = 0x20,
};

// One block from the supervisor allocator: the record, then the file name
// and its NUL, then the working directory and its NUL when there is one.
typedef struct {
    uint8_t options;
    const char *working_directory;  // or null
    const char *filename;           // "" = only the options are set
} supervisor_next_code_info_t;

extern supervisor_next_code_info_t *next_code_configuration;

// Replaces the next-code request (null filename clears it). False when the
// supervisor allocator has no room.
bool supervisor_set_next_code(const char *filename, const char *working_directory, uint8_t options);

int tarnwick_main(void);
void start_zv(safe_mode_t safe_mode);
// exception: the run's exception, null, or ZV_WORD_SENTINEL to keep the
// stored traceback.
void cleanup_after_vm(zv_obj_t exception);
bool vm_is_running(void);
// The one-word state of the status bar.
void supervisor_execution_status(void);
// Text of the last traceback, or null.
const char *supervisor_get_previous_traceback(void);
// The result of the last file run.
const pyexec_result_t *supervisor_last_result(void);

// Size of a memory block at interpreter start: the settings value of `key`
// when it is an integer above 0 (raised to `floor`), else `fallback`.
size_t supervisor_memory_size(bool use_settings, const char *key, size_t fallback, size_t floor);

// Heap and Python-stack sizes never go below these.
constexpr size_t supervisor_heap_floor = 4096;
constexpr size_t supervisor_pystack_floor = 1024;
