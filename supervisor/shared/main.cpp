// The supervisor's main program; see main.h.
//
// Other areas plug in through the hooks declared weak below (drive, USB,
// settings, status bar and LED, displays, pins): a build without one of
// them runs as a board without that part. No drive means no boot.py and
// no code.py are found and the board goes to the prompt; that is not a
// reason for safe mode.
#include "supervisor/shared/main.h"

#include <string.h>

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/kernel.h>

#include "extmod/vfs.h"
#include "ports/zephyr-tw/supervisor/port.h"
#include "py/gc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/port_hooks.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/tick.h"

// ---- Hooks of other areas (absent until they are built) ----------------------------

ZV_WEAK bool filesystem_init(bool create_allowed, bool force_create);
ZV_WEAK bool filesystem_present(void);
ZV_WEAK void filesystem_flush(void);
ZV_WEAK void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);
ZV_WEAK void filesystem_set_internal_writable_by_usb(bool usb_writable);
// Writes /boot_out.txt when its content differs (the drive's part of boot.py).
ZV_WEAK void filesystem_store_boot_output(const char *text, size_t len);
ZV_WEAK int settings_get_int(const char *key, int32_t *value);
ZV_WEAK void common_hal_os_chdir(const char *path);
ZV_WEAK void usb_init(void);
ZV_WEAK void usb_set_defaults(void);
ZV_WEAK void usb_setup_with_vm(void);
ZV_WEAK void supervisor_status_bar_init(void);
ZV_WEAK void supervisor_status_bar_update(void);
ZV_WEAK void supervisor_status_bar_request_update(bool force);
ZV_WEAK void supervisor_status_bar_suspend(void);
ZV_WEAK void supervisor_status_bar_resume(void);
ZV_WEAK void status_led_init(void);
ZV_WEAK void status_led_deinit(void);
ZV_WEAK void new_status_color(uint32_t rgb);
ZV_WEAK void common_hal_displayio_auto_primary_display(void);
ZV_WEAK void reset_displays(void);
ZV_WEAK void reset_board_buses(void);
ZV_WEAK uint32_t maybe_refresh_epaperdisplay(void);
ZV_WEAK void reset_all_pins(void);
ZV_WEAK void reset_port(void);
ZV_WEAK void reset_board(void);
ZV_WEAK void board_init(void);
ZV_WEAK safe_mode_t wait_for_safe_mode_reset(void);
ZV_WEAK void zv_vfs_umount_heap_mounts(void);

// A weak function that no part defines has a null address, so the test skips it. The do/while form
// makes the macro a single statement that fits under an if without braces.
#define CALL_IF(hook, ...)      \
    do {                        \
        if ((hook) != nullptr) { \
            hook(__VA_ARGS__);  \
        }                       \
    } while (0)

// ---- Records that survive a phase -------------------------------------------------

static pyexec_result_t _exec_result;
// Name of the type of _exec_result's exception, taken while the heap is up
// (the exception, and a class's run-time name, die with the interpreter).
static char _exec_result_type_name[33];
// Set while a file or the REPL runs and null otherwise; supervisor_execution_status uses it to
// choose between the running name and the last result.
static const char *_current_executing_filename;
// Owned here and allocated with port_malloc, not on the interpreter's heap, so it outlives the run
// that raised the exception.
static char *prev_traceback_string;
// The program requested for the next run, or null. It is a single port_malloc block that also
// holds its strings, so one port_free releases everything.
supervisor_next_code_info_t *next_code_configuration;
static byte *_heap;
static byte *_pystack;
static bool _vm_is_running;
// Tells nlr_jump_fail whether there is a run cycle that a reset into safe mode could restart.
static bool _supervisor_started;

static const char line_clear[] = "\x1b[2K\x1b[0G";
static const char board_id[] = "nordic_nrf54h20dk";

static const char *const boot_py_filenames[] = {"boot.py", "boot.txt"};
static const char *const supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
static const char *const double_extension_filenames[] = {
    "code.txt.py", "code.py.txt", "code.txt.txt", "code.py.py",
    "main.txt.py", "main.py.txt", "main.txt.txt", "main.py.py",
};

// Machine stack kept below the recursion limit. The board needs 1024 bytes;
// the host's frames (and the checked build's instrumented ones) are far
// larger, so the simulator keeps more.
static constexpr size_t stack_margin = 64 * 1024;

static void status_bar_update(void) { CALL_IF(supervisor_status_bar_update); }

// The flag belongs to the caller and mirrors the LED state, so the wait loop can call this on each
// pass while the hooks run only on a change.
static void led_off(bool *led_on) {
    if (*led_on) {
        CALL_IF(new_status_color, 0);
        CALL_IF(status_led_deinit);
        *led_on = false;
    }
}

static void led_show(uint32_t color, bool *led_on) {
    if (!*led_on) {
        CALL_IF(status_led_init);
        CALL_IF(new_status_color, color);
        *led_on = true;
    }
}

bool vm_is_running(void) { return _vm_is_running; }

const char *supervisor_get_previous_traceback(void) { return prev_traceback_string; }

// The pointer stays the same for the whole process, but the fields are cleared each time
// maybe_run_list starts looking for a file.
const pyexec_result_t *supervisor_last_result(void) { return &_exec_result; }

// ---- Fresh interpreter ----------------------------------------------------------------

size_t supervisor_memory_size(bool use_settings, const char *key, size_t fallback, size_t floor) {
    // The setting counts only when it can be read and is above zero; 0 or a negative number leaves
    // the fallback. With a floor of 2048, a setting of 100 becomes 2048 and one of 5000 stays
    // 5000.
    size_t size = fallback;
    int32_t value;
    if (use_settings && settings_get_int != nullptr && settings_get_int(key, &value) == 0 && value > 0) {
        // A tiny block would leave the heap's tables no room (or a Python
        // stack no frame): values below the floor are raised to it.
        size = (size_t)value < floor ? floor : (size_t)value;
    }
    return size;
}

static byte *allocate_memory(safe_mode_t safe_mode, const char *key, size_t fallback, size_t floor, size_t *size) {
    *size = supervisor_memory_size(safe_mode == SAFE_MODE_NONE, key, fallback, floor);
    byte *block = (byte *)port_malloc(*size, false);
    // A setting larger than the free memory must not keep the board from starting, so the built-in
    // size is tried next. If that fails too, or was the size already tried, the board resets into
    // safe mode.
    if (block == nullptr && *size != fallback) {
        *size = fallback;
        block = (byte *)port_malloc(*size, false);
    }
    if (block == nullptr) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    return block;
}

// Builds a fresh interpreter; each call is paired with a later cleanup_after_vm, which frees both
// blocks. The order is fixed: stack limits first, then the two memory blocks, then the heap and
// Python stack inside them, then zv_init, and only after that anything that creates objects.
void start_zv(safe_mode_t safe_mode) {
    k_tid_t thread = k_current_get();
    char *stack_top = (char *)(thread->stack_info.start + thread->stack_info.size);
    zv_stack_set_top(stack_top);
    const size_t stack_size = thread->stack_info.size;
    // Leaves stack_margin (64 KiB) unused below the recursion limit, or half of the stack when it
    // is too small for that. A 256 KiB stack gets a limit of 192 KiB. One of 128 KiB is not above
    // twice the margin, so it gets 64 KiB.
    zv_stack_set_limit(stack_size > 2 * stack_margin ? stack_size - stack_margin : stack_size / 2);

    CALL_IF(filesystem_flush);
    readline_init0();

    size_t pystack_size, heap_size;
    _pystack = allocate_memory(safe_mode, "TARNVOL_PYSTACK_SIZE", ZV_DEFAULT_PYSTACK_SIZE, supervisor_pystack_floor,
                               &pystack_size);
    _heap = allocate_memory(safe_mode, "TARNVOL_HEAP_START_SIZE", ZV_DEFAULT_HEAP_START_SIZE, supervisor_heap_floor,
                            &heap_size);
    zv_pystack_init(_pystack, _pystack + pystack_size);
    gc_init(_heap, _heap + heap_size);

    zv_init();
    zv_obj_t path_items[3] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_), ZV_OBJ_NEW_QSTR(ZV_QSTR__slash_),
                              ZV_OBJ_NEW_QSTR(ZV_QSTR__slash_lib)};
    ZV_STATE_VM(sys_mutable)[ZV_SYS_MUTABLE_PATH] = zv_obj_new_list(3, path_items);
    if (common_hal_os_chdir != nullptr) {
        nlr_buf_t nlr;
        // Changing to the root can raise, for example when nothing is mounted there. The error is
        // dropped, since no handler is active this early and the interpreter can start without it.
        if (nlr_push(&nlr) == 0) {
            common_hal_os_chdir("/");
            nlr_pop();
        }
    }
    // Set last, so vm_is_running reports true only once the heap and the module state can be used.
    _vm_is_running = true;
}

// ---- Traceback capture ------------------------------------------------------------

// Longest stored traceback; longer text is cut.
static constexpr size_t traceback_max = 2048;

struct traceback_sink_t {
    char *buf;
    size_t len;
    size_t alloc;
};

// Appends to a supervisor-allocator buffer that grows up to traceback_max;
// what does not fit is dropped. The text is always NUL-terminated.
static void traceback_sink_strn(void *data, const char *str, size_t len) {
    traceback_sink_t *s = (traceback_sink_t *)data;
    if (s->len + len + 1 > s->alloc && s->alloc < traceback_max) {
        // Doubles until the text and its NUL fit, then clamps to the maximum. From 128 bytes, 300
        // characters need 301, so want goes 256, then 512.
        size_t want = s->alloc * 2;
        while (want < s->len + len + 1 && want < traceback_max) {
            want *= 2;
        }
        if (want > traceback_max) {
            want = traceback_max;
        }
        char *grown = (char *)port_realloc(s->buf, want, false);
        // When the allocator has no room, the old buffer stays valid and in use, and the text is
        // cut to what it can hold.
        if (grown != nullptr) {
            s->buf = grown;
            s->alloc = want;
        }
    }
    if (s->buf == nullptr) {
        return;
    }
    // One byte is kept back for the NUL, and len never exceeds alloc - 1, so the subtraction
    // cannot wrap. A full buffer gives room 0, and the copy adds nothing.
    const size_t room = s->alloc - 1 - s->len;
    const size_t n = len < room ? len : room;
    memcpy(s->buf + s->len, str, n);
    s->len += n;
    s->buf[s->len] = '\0';
}

// Prints the traceback once into the sink, in a protected region: printing
// can run user code, which may raise or exhaust the heap. Then only the
// exception type's name is kept.
static char *capture_traceback(zv_obj_t exc) {
    // If even this small buffer cannot be had, the result is null, which readers see as no
    // previous traceback. Otherwise the buffer passes to the caller, who releases it with
    // port_free.
    traceback_sink_t sink = {(char *)port_malloc(128, false), 0, 128};
    if (sink.buf == nullptr) {
        return nullptr;
    }
    sink.buf[0] = '\0';
    const zv_print_t print = {&sink, traceback_sink_strn};
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_obj_print_exception(&print, exc);
        nlr_pop();
    } else {
        // Discards whatever was printed before the failure, so the text is either a full traceback
        // (cut at the limit) or just the type name.
        sink.len = 0;
        sink.buf[0] = '\0';
        const char *name = qstr_str(zv_obj_get_type(exc)->name);
        traceback_sink_strn(&sink, name, strlen(name));
        traceback_sink_strn(&sink, "\n", 1);
    }
    return sink.buf;
}

// Takes down what start_zv built. The traceback is captured first, because printing needs the heap
// the exception lies in; then devices are reset, and the heap goes near the end. ZV_WORD_SENTINEL
// means "keep the stored traceback" and is what the REPL passes; any other value replaces or
// clears it.
void cleanup_after_vm(zv_obj_t exception) {
    if (exception != ZV_WORD_SENTINEL) {
        port_free(prev_traceback_string);
        prev_traceback_string = nullptr;
        // A clean finish or a reload leaves no traceback, and the text of the earlier run has
        // already been freed above.
        if (exception != ZV_WORD_NULL && exception != ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_reload_exception))) {
            prev_traceback_string = capture_traceback(exception);
        }
    }
    CALL_IF(reset_displays);
    CALL_IF(reset_board_buses);
    CALL_IF(reset_port);
    CALL_IF(reset_board);
    CALL_IF(filesystem_flush);
    _vm_is_running = false;
    CALL_IF(zv_vfs_umount_heap_mounts);
    // Must run before gc_deinit and the frees below: it asks which queued records lie on the heap
    // in order to drop them, and one left behind would later run on freed memory.
    background_callback_reset();
    qstr_reset();
    gc_deinit();
    port_free(_heap);
    port_free(_pystack);
    _heap = nullptr;
    _pystack = nullptr;
    // These pointed into the block just freed. Nulling them keeps stale addresses out of the
    // thread state until start_zv sets up a new Python stack.
    ZV_STATE_THREAD(pystack_start) = nullptr;
    ZV_STATE_THREAD(pystack_end) = nullptr;
    ZV_STATE_THREAD(pystack_cur) = nullptr;
    CALL_IF(reset_all_pins);
}

// ---- Running files ------------------------------------------------------------------

static bool maybe_run_list(const char *const *filenames, size_t n) {
    // Cleared before the search, so when no file is found the result reads as a clean finish
    // (return code 0) and not as that of an earlier program.
    _exec_result.return_code = 0;
    _exec_result.exception = ZV_WORD_NULL;
    _exec_result.exception_line = 0;
    _exec_result_type_name[0] = '\0';
    const char *filename = nullptr;
    // The first name that exists wins, so the order of the list is the priority: with both
    // code.txt and code.py on the drive, code.txt runs.
    for (size_t i = 0; i < n && filename == nullptr; i++) {
        if (zv_vfs_import_stat(filenames[i]) == ZV_IMPORT_STAT_FILE) {
            filename = filenames[i];
        }
    }
    if (filename == nullptr) {
        return false;
    }
    serial_write(line_clear);
    zv_hal_stdout_tx_str(filename);
    zv_hal_stdout_tx_str(" output:\r\n");
    _current_executing_filename = filename;
    status_bar_update();
    pyexec_file(filename, &_exec_result);
    _exec_result_type_name[0] = '\0';
    if (_exec_result.exception != ZV_WORD_NULL) {
        size_t n;
        // Copied now because the name may lie in memory that cleanup_after_vm frees. It is cut to
        // 32 bytes to leave room for the NUL in the 33-byte array.
        const byte *name = qstr_data(zv_obj_get_type(_exec_result.exception)->name, &n);
        n = n < sizeof(_exec_result_type_name) - 1 ? n : sizeof(_exec_result_type_name) - 1;
        memcpy(_exec_result_type_name, name, n);
        _exec_result_type_name[n] = '\0';
    }
    _current_executing_filename = nullptr;
    status_bar_update();
    // True means a file was found and run, even if it ended with an exception; the outcome is in
    // _exec_result.
    return true;
}

void supervisor_execution_status(void) {
    const zv_print_t *p = &zv_plat_print;
    if (_current_executing_filename != nullptr) {
        zv_print_str(p, _current_executing_filename);
    } else if (_exec_result.return_code == EXEC_STATUS_EXCEPTION && _exec_result.exception_line > 0 &&
               _exec_result_type_name[0] != '\0') {
        // The recorded name, never the exception itself: it may lie in a
        // heap that is gone.
        zv_printf(p, "%d@%s %s", _exec_result.exception_line, _exec_result.exception_filename,
                  _exec_result_type_name);
    } else {
        zv_print_str(p, "Done");
    }
}

bool supervisor_set_next_code(const char *filename, const char *working_directory, uint8_t options) {
    // The earlier request goes first, whatever happens next. If the allocation below fails, no
    // request is left and the next run uses the default file names.
    port_free(next_code_configuration);
    next_code_configuration = nullptr;
    if (filename == nullptr) {
        return true;
    }
    const size_t fn_len = strlen(filename) + 1;
    const size_t wd_len = working_directory != nullptr ? strlen(working_directory) + 1 : 0;
    // One block holds the record, then the file name, then the directory, each with its NUL. For
    // "a.py" and "/x" that is 5 + 3 bytes after the record.
    char *block = (char *)port_malloc(sizeof(supervisor_next_code_info_t) + fn_len + wd_len, false);
    if (block == nullptr) {
        return false;
    }
    supervisor_next_code_info_t *info = (supervisor_next_code_info_t *)block;
    char *fn = block + sizeof(supervisor_next_code_info_t);
    memcpy(fn, filename, fn_len);
    info->filename = fn;
    info->working_directory = nullptr;
    if (working_directory != nullptr) {
        memcpy(fn + fn_len, working_directory, wd_len);
        info->working_directory = fn + fn_len;
    }
    // Marks the request as made since the last start, which keeps it past the clean-up at the end
    // of run_code_py. That function removes the mark when it begins the run the request was meant
    // for.
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    next_code_configuration = info;
    return true;
}

// Changes to the request's working directory; false (with the message) when
// it is missing or not a directory, or the change fails.
static bool enter_working_directory(const char *dir) {
    if (zv_vfs_import_stat(dir) != ZV_IMPORT_STAT_DIR || common_hal_os_chdir == nullptr) {
        zv_hal_stdout_tx_str(dir);
        zv_hal_stdout_tx_str(" not found.\r\n");
        return false;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_chdir(dir);
        nlr_pop();
        return true;
    }
    zv_hal_stdout_tx_str(dir);
    zv_hal_stdout_tx_str(" not found.\r\n");
    return false;
}

static void run_boot_py(safe_mode_t safe_mode) {
    // The last start failed for lack of memory, so allocating the heap again here would lead to
    // the same reset.
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    // boot.py needs a drive and a normal start. The interpreter is started even without them,
    // because usb_set_defaults still has to run in it.
    const bool allowed = filesystem_present != nullptr && filesystem_present() && safe_mode == SAFE_MODE_NONE;
    start_zv(safe_mode);
    CALL_IF(usb_set_defaults);
    if (allowed) {
        CALL_IF(supervisor_status_bar_suspend);
        vstr_t boot_output;
        vstr_init(&boot_output, 512);
        serial_set_capture(&boot_output);
        // Zeroed first because the device may supply fewer than 8 bytes. An identity of 0A 1B is
        // then printed as 0A1B000000000000.
        uint8_t uid[8] = {0};
        hwinfo_get_device_id(uid, sizeof uid);
        zv_printf(&zv_plat_print, "%s\nBoard ID:%s\n", pyexec_version_line, board_id);
        zv_print_str(&zv_plat_print, "UID:");
        for (uint8_t b : uid) {
            zv_printf(&zv_plat_print, "%02X", b);
        }
        zv_print_str(&zv_plat_print, "\n");
        maybe_run_list(boot_py_filenames, 2);
        // Capture has to end here, because boot_output is local to this block. The text is stored
        // before cleanup_after_vm takes the interpreter down.
        serial_set_capture(nullptr);
        CALL_IF(supervisor_status_bar_resume);
        CALL_IF(filesystem_store_boot_output, boot_output.buf, boot_output.len);
    }
    cleanup_after_vm(_exec_result.exception);
    // The object died with the heap, so the record must not keep pointing at it. The line number
    // and the type name stay for the status text.
    _exec_result.exception = ZV_WORD_NULL;
}

static void print_waiting_banner(safe_mode_t safe_mode) {
    serial_write(line_clear);
    if (autoreload_is_enabled()) {
        zv_hal_stdout_tx_str("Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n");
    } else {
        zv_hal_stdout_tx_str("Auto-reload is off.\r\n");
    }
    if (safe_mode != SAFE_MODE_NONE) {
        zv_hal_stdout_tx_str("Running in safe mode! Not running saved code.\r\n");
    }
    print_safe_mode_message(safe_mode);
    zv_hal_stdout_tx_str("\r\n");
    zv_hal_stdout_tx_str("Press any key to enter the REPL. Use CTRL-D to reload.\r\n");
    if (safe_mode != SAFE_MODE_NONE) {
        CALL_IF(reset_port);
    }
}

// Runs the user's program once, then waits for a key, a reload or nothing at all, depending on how
// it ended. Returns true when the caller should start the next run without opening the REPL.
static bool run_code_py(safe_mode_t safe_mode) {
    bool reload_now = false;
    bool skip_repl = false;
    // Collects the option bits that let a next-code request outlive this run. It starts with the
    // newly-set bit, so a request the program makes while running is kept however the run ends.
    uint8_t stickiness = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    CALL_IF(filesystem_flush);
    // With a reload already pending, the program is not started only to be stopped again; control
    // goes to the wait loop until the writes have settled.
    if (safe_mode == SAFE_MODE_NONE && !autoreload_pending()) {
        start_zv(SAFE_MODE_NONE);
        CALL_IF(usb_setup_with_vm);
        // A trigger that came after the check above was cleared by the fresh
        // interpreter: deliver it to the new run.
        if (autoreload_pending()) {
            zv_sched_reload_exception();
        }
        uint8_t options = 0;
        bool found = false;
        if (next_code_configuration != nullptr) {
            next_code_configuration->options &= (uint8_t)~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
            // Copied because the program may replace or free the request while it runs, and the
            // reload options that count afterwards are those it was started with.
            options = next_code_configuration->options;
            const char *fn = next_code_configuration->filename;
            if (fn[0] != '\0') {
                const char *dir = next_code_configuration->working_directory;
                if (dir == nullptr || enter_working_directory(dir)) {
                    const char *list[1] = {fn};
                    found = maybe_run_list(list, 1);
                    if (!found) {
                        zv_hal_stdout_tx_str(fn);
                        zv_hal_stdout_tx_str(" not found.\r\n");
                    }
                }
            }
        }
        // Reached when nothing was requested or the requested file or directory is missing. The
        // usual names come next, and those with two extensions last.
        if (!found) {
            found = maybe_run_list(supported_filenames, 4);
            if (!found && maybe_run_list(double_extension_filenames, 8)) {
                zv_hal_stdout_tx_str("WARNING: Your code filename has two extensions\r\n");
            }
        }
        const int rc = _exec_result.return_code;
        if ((rc & EXEC_STATUS_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
            zv_hal_stdout_tx_str("\r\nCode stopped by auto-reload. Reloading soon.\r\n");
        } else {
            zv_hal_stdout_tx_str("\r\nCode done running.\r\n");
        }
        _vm_is_running = false;
        cleanup_after_vm(_exec_result.exception);
        _exec_result.exception = ZV_WORD_NULL;

        // The return code now picks two things: whether to restart at once, and which sticky bit
        // applies to the request.
        if (rc & EXEC_STATUS_RELOAD) {
            // An auto-reload goes through the wait loop so that the host can finish writing files.
            // A reload for another reason has nothing to wait for and starts at once.
            reload_now = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
        } else if (rc == 0) {
            reload_now = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS) != 0;
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
        } else {
            reload_now = (options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR) != 0;
            stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
        }
        skip_repl = reload_now;
        // A forced exit skips the wait loop but, unlike a reload, leads to the REPL, so the two
        // flags differ here.
        if (rc & EXEC_STATUS_FORCED_EXIT) {
            reload_now = true;
            skip_repl = false;
        }
    }

    bool led_on = false;
    if (!reload_now) {
        uint32_t color;
        uint32_t blinks;
        if (_exec_result.return_code == EXEC_STATUS_EXCEPTION) {
            color = 0x300000;
            blinks = 2;
        } else if (safe_mode != SAFE_MODE_NONE) {
            color = 0x303000;
            blinks = 3;
        } else {
            color = 0x003000;
            blinks = 1;
        }
        // Each blink takes 400 ms, 100 on and 300 off, and 5 s of dark follow. Two blinks give
        // blink_time 800 and cycle 5800.
        const uint32_t blink_time = blinks * 400;
        const uint32_t cycle = blink_time + 5000;
        uint32_t start = supervisor_ticks_ms32();
        bool banner_printed = false;
        uint32_t epaper_delay = 0;
        bool epaper_wants_call = maybe_refresh_epaperdisplay != nullptr;
        for (;;) {
            background_callback_run_all();
            // Checked ahead of the keyboard, so once the writes have settled the reload wins over
            // a key pressed in the same pass.
            if (autoreload_ready()) {
                stickiness |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
                autoreload_reset();
                skip_repl = true;
                break;
            }
            // While a reload is pending, keys stay unread, so a stray byte cannot open the REPL in
            // the middle of a save. Otherwise one byte is consumed: CTRL-D restarts the program,
            // and anything else opens the REPL.
            if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
                const char c = serial_read();
                if (c == CHAR_CTRL_D) {
                    supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                    skip_repl = true;
                } else {
                    skip_repl = false;
                }
                break;
            }
            if (!serial_connected()) {
                // Forgets the banner when the terminal goes away, so the next one to connect gets
                // it again.
                banner_printed = false;
            } else if (!banner_printed && !autoreload_pending()) {
                print_waiting_banner(safe_mode);
                banner_printed = true;
            }
            if (epaper_wants_call && !autoreload_pending()) {
                epaper_delay = maybe_refresh_epaperdisplay();
                // A delay of 0 means the display needs no more calls during this wait; otherwise
                // the delay also limits the sleep below.
                epaper_wants_call = epaper_delay != 0;
            }

            const uint32_t now = supervisor_ticks_ms32();
            // Unsigned subtraction stays correct when the millisecond counter wraps: start
            // 0xFFFFFFF0 and now 0x10 give 32.
            uint32_t d = now - start;
            uint32_t until;  // ms after start at which this sleep ends
            if (d < blink_time) {
                // Start of the current 400 ms blink. At d = 450 the slot is 400 and 50 ms have
                // passed, so the LED is lit and the sleep ends at 500. At d = 130 the slot is 0,
                // the LED is off, and the sleep ends at 400.
                const uint32_t slot = d / 400 * 400;
                if (d - slot < 100) {
                    led_show(color, &led_on);
                    until = slot + 100;
                } else {
                    led_off(&led_on);
                    until = slot + 400;
                }
            } else if (d < cycle) {
                led_off(&led_on);
                until = cycle;
            } else {
                // The cycle is over. Restarting the clock and going round again means the LED and
                // sleep logic below sees a d close to 0.
                start = now;
                continue;
            }
            uint32_t sleep_ms = until - d;
            // The shortest need decides the sleep: the next LED change, the next display refresh
            // or, below, the moment the reload is ready.
            if (epaper_wants_call && epaper_delay < sleep_ms) {
                sleep_ms = epaper_delay;
            }
            // A pending reload must run when its writes have settled, not at
            // the end of the blink cycle.
            if (autoreload_pending()) {
                const uint32_t to_ready = autoreload_ms_until_ready_at(now);
                if (to_ready < sleep_ms) {
                    sleep_ms = to_ready;
                }
            }
            // Bytes end the wait at once; wake-ups from other sources are
            // seen within a short slice.
            const uint32_t slice = sleep_ms < 20 ? sleep_ms : 20;
            if (slice > 0 && serial_connected()) {
                serial_wait_for_input((int)slice);
            } else if (slice > 0) {
                // Converts milliseconds to ticks of 1/1024 s and rounds up, so the sleep is not
                // cut short: 20 ms gives 21479 / 1000 = 21 ticks, and 1 ms gives 2.
                port_interrupt_after_ticks((slice * 1024 + 999) / 1000);
                port_idle_until_interrupt();
            }
        }
    }

    // Drops a request that has no bit in common with how this run ended. One marked sticky on
    // success only is gone after an error, while one set by the program itself still has its
    // newly-set bit.
    if (next_code_configuration != nullptr && (next_code_configuration->options & stickiness) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    // A break can leave the loop in the lit part of a blink; this switches the LED off before the
    // next phase uses it.
    led_off(&led_on);
    return skip_repl;
}

// ---- Start-up and the main loop ---------------------------------------------------------

int tarnwick_main(void) {
    _supervisor_started = true;
    // The port comes up first and may report a safe-mode reason of its own. port_heap_init follows
    // and must precede the first port_malloc.
    set_safe_mode(port_init());
    CALL_IF(reset_all_pins);
    port_heap_init();
    serial_early_init();
    serial_write(line_clear);
    CALL_IF(supervisor_status_bar_init);

    // A reason requested before the last reset is known before the drive is
    // touched, so a crash never leads to formatting the drive.
    safe_mode_t saved = safe_mode_take_saved_reason();
    // The saved reason is taken out of storage in either case, but it is used only when the port
    // reported none.
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(saved);
    }
    if (filesystem_init != nullptr && !filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_TARNVOL);
    }
    if (get_safe_mode() == SAFE_MODE_NONE && wait_for_safe_mode_reset != nullptr) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    CALL_IF(reset_port);
    CALL_IF(reset_board);
    CALL_IF(board_init);
    CALL_IF(common_hal_displayio_auto_primary_display);
    serial_write(line_clear);

    supervisor_set_run_reason(RUN_REASON_STARTUP);
    // Read once, after the steps above that can change it, and used for the whole main loop.
    // Leaving safe mode therefore takes a reset, not a soft reboot.
    const safe_mode_t safe_mode = get_safe_mode();
    if (safe_mode == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    CALL_IF(filesystem_set_internal_concurrent_write_protection, true);
    CALL_IF(filesystem_set_internal_writable_by_usb, true);

    run_boot_py(safe_mode);

    // USB starts after boot.py has finished, so the settings made there are in place before a host
    // sees the device.
    CALL_IF(usb_init);
    serial_init();
    CALL_IF(supervisor_status_bar_request_update, true);

    // Chosen so that the first pass takes the branch that runs the user's program, just as after a
    // soft reboot.
    int exit_code = EXEC_STATUS_FORCED_EXIT;
    bool skip_repl = true;
    bool first_run = true;
    // Each pass runs the program, the REPL or both, and exit_code carries the REPL's result into
    // the next pass. A reload or forced exit runs the program again, 0 opens a new REPL without
    // running it, and any other value leaves the loop.
    for (;;) {
        if (exit_code & (EXEC_STATUS_FORCED_EXIT | EXEC_STATUS_RELOAD)) {
            if (!first_run) {
                zv_hal_stdout_tx_str("soft reboot\r\n");
            }
            first_run = false;
            if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
                // A tool in raw mode drives the board itself, so a soft reboot returns straight to
                // its prompt without running code.py.
                skip_repl = false;
            } else {
                skip_repl = run_code_py(safe_mode);
            }
        } else if (exit_code != 0) {
            zv_deinit();
            return exit_code & (EXEC_STATUS_FORCED_EXIT | EXEC_STATUS_RELOAD);
        }
        if (skip_repl) {
            // exit_code still holds the value that led here, so the next pass runs the program
            // again.
            continue;
        }
        CALL_IF(filesystem_flush);
        start_zv(safe_mode);
        CALL_IF(usb_setup_with_vm);
        // Saving files must not interrupt someone working at the prompt. The matching resume comes
        // after the clean-up below.
        autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
        // Not in raw mode: its output would land in the byte protocol of the
        // tool driving the board.
        if (safe_mode == SAFE_MODE_NONE && pyexec_mode_kind != PYEXEC_MODE_RAW_REPL) {
            static const char *const repl_py[] = {"repl.py"};
            maybe_run_list(repl_py, 1);
        }
        CALL_IF(status_led_init);
        CALL_IF(new_status_color, 0x303030);
        CALL_IF(status_led_deinit);
        if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
            CALL_IF(supervisor_status_bar_suspend);
            exit_code = pyexec_raw_repl();
            CALL_IF(supervisor_status_bar_resume);
        } else {
            _current_executing_filename = "REPL";
            status_bar_update();
            exit_code = pyexec_friendly_repl();
            _current_executing_filename = nullptr;
            status_bar_update();
        }
        // The sentinel keeps the traceback of the last program, so it can still be read after a
        // visit to the REPL.
        cleanup_after_vm(ZV_WORD_SENTINEL);
        CALL_IF(status_led_init);
        CALL_IF(new_status_color, 0);
        CALL_IF(status_led_deinit);
        autoreload_resume(AUTORELOAD_SUSPEND_REPL);
        // Leaving the REPL is what starts the next run. With this reason set, a program that then
        // asks for a reload is not mistaken for one stopped by auto-reload.
        supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
        skip_repl = false;
    }
}

// A non-local return found no handler: the firmware's state cannot be
// trusted any more.
void nlr_jump_fail(void *val) {
    (void)val;
    if (!_supervisor_started) {
        // Single-program runner: no run cycle to restart.
        zv_internal_error(__FILE__, __LINE__, "exception raised with no handler");
    }
    reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL);
}
