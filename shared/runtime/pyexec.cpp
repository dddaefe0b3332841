// The executor and the prompts; see pyexec.h.
#include "shared/runtime/pyexec.h"

#include <string.h>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/runtime/interactive.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

const char pyexec_version_line[] = "Ferrowyn Tarnwick 10.4.0-alpha.2 on 2026-09-16; nRF54H20 DK with nrf54h20";

namespace {

void out(const char *s) { zv_hal_stdout_tx_str(s); }
void out_n(const char *s, size_t n) { zv_hal_stdout_tx_strn(s, n); }

// A console byte, serving background callbacks while waiting; pending
// exceptions stay pending (for the raw prompt and paste mode, which run
// outside any protected region).
int read_byte_quietly() {
    for (;;) {
        background_callback_run_all();
        const int c = serial_read_timeout(10);
        if (c >= 0) {
            return c;
        }
    }
}

// Prints an object or an exception inside a protected region: printing can
// run user code (__str__, __repr__), which may raise again. On a second
// exception only the type's name is printed.
void print_protected(zv_obj_t o, bool as_exception) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (as_exception) {
            zv_obj_print_exception(&zv_plat_print, o);
        } else {
            zv_obj_print_helper(&zv_plat_print, o, PRINT_STR);
            zv_print_str(&zv_plat_print, "\n");
        }
        nlr_pop();
    } else {
        zv_printf(&zv_plat_print, "\n%q: <exception while printing>\n", zv_obj_get_type(o)->name);
    }
}

// Outcome code of an exception that ended a run; prints what is to be shown.
int classify(zv_obj_t exc) {
    if (zv_obj_exception_match(exc, &zv_type_SystemExit)) {
        const zv_obj_t value = zv_obj_exception_get_value(exc);
        if (value == ZV_CONST_NONE) {
            return EXEC_STATUS_FORCED_EXIT;
        }
        zv_int_t v;
        if (zv_obj_get_int_maybe(value, &v)) {
            return EXEC_STATUS_FORCED_EXIT | (int)v;
        }
        print_protected(value, false);
        return EXEC_STATUS_FORCED_EXIT | 1;
    }
    if (exc == ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_reload_exception))) {
        return EXEC_STATUS_RELOAD;
    }
    print_protected(exc, true);
    if (zv_obj_exception_match(exc, &zv_type_KeyboardInterrupt)) {
        return EXEC_STATUS_INTERRUPTED;
    }
    return EXEC_STATUS_EXCEPTION;
}

void record_result(pyexec_result_t *result, int ret, zv_obj_t exc) {
    result->return_code = ret;
    result->exception = ZV_WORD_NULL;
    if (ret == 0) {
        return;
    }
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (exc == ZV_WORD_NULL || !zv_obj_is_exception_instance(exc)) {
        return;
    }
    size_t n;
    zv_obj_t *values;
    zv_obj_exception_get_traceback(exc, &n, &values);
    if (n >= 3) {
        // The first recorded entry: (file qstr, line, scope).
        size_t flen;
        const byte *fname = qstr_data((qstr)values[0], &flen);
        if (flen > pyexec_filename_max) {
            flen = pyexec_filename_max;
        }
        memcpy(result->exception_filename, fname, flen);
        result->exception_filename[flen] = '\0';
        result->exception_line = (int)values[1];
    }
}

// ---- Raw-paste reader --------------------------------------------------------

struct zv_reader_stdin_t {
    bool eof;
    bool closed;
    uint16_t window_max;
    uint16_t window_remain;
};

zv_reader_byte_t stdin_readbyte(void *data) {
    zv_reader_stdin_t *r = (zv_reader_stdin_t *)data;
    if (r->eof) {
        return ZV_READER_EOF;
    }
    const int c = read_byte_quietly();
    if (c == CHAR_CTRL_C) {
        r->eof = true;
        out_n("\x04", 1);
        const zv_obj_t kbd = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception));
        zv_obj_exception_clear_traceback(kbd);
        nlr_raise(kbd);
    }
    if (c == CHAR_CTRL_D) {
        r->eof = true;
        out_n("\x04", 1);
        return ZV_READER_EOF;
    }
    if (--r->window_remain == 0) {
        out_n("\x01", 1);
        r->window_remain = r->window_max;
    }
    return (zv_reader_byte_t)c;
}

void stdin_close(void *data) {
    zv_reader_stdin_t *r = (zv_reader_stdin_t *)data;
    if (r->closed) {
        return;
    }
    r->closed = true;
    // Only a source cut short needs the host told to stop and its rest
    // discarded; after end of input the host sends nothing more.
    if (!r->eof) {
        r->eof = true;
        out_n("\x04", 1);
        for (;;) {
            const int c = read_byte_quietly();
            if (c == CHAR_CTRL_C || c == CHAR_CTRL_D) {
                break;
            }
        }
    }
}

int raw_paste(void) {
    out_n("R\x01", 2);
    out_n("\x80\x00\x01", 3);
    zv_reader_stdin_t state = {false, false, 128, 128};
    zv_reader_t reader = {&state, stdin_readbyte, stdin_close};
    return parse_compile_execute(&reader, ZV_PARSE_FILE_INPUT, EXEC_OPT_PRINT_EOF | EXEC_OPT_SOURCE_READER, nullptr);
}

}  // namespace

int parse_compile_execute(const void *source, int input_kind, uint32_t exec_flags, pyexec_result_t *result) {
    // Both live across the protected region's return point.
    volatile int ret = 0;
    volatile zv_obj_t exc = ZV_WORD_NULL;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        zv_lexer_t *lex;
        if (exec_flags & EXEC_OPT_SOURCE_VSTR) {
            const vstr_t *v = (const vstr_t *)source;
            lex = zv_lexer_new_from_str_len(ZV_QSTR__lt_stdin_gt_, v->buf, v->len, 0);
        } else if (exec_flags & EXEC_OPT_SOURCE_READER) {
            lex = zv_lexer_new(ZV_QSTR__lt_stdin_gt_, *(const zv_reader_t *)source);
        } else {
            lex = zv_lexer_new_from_file(qstr_from_str((const char *)source));
        }
        const qstr source_name = lex->source_name;
        if (input_kind == ZV_PARSE_FILE_INPUT) {
            zv_store_global(ZV_QSTR___file__, ZV_OBJ_NEW_QSTR(source_name));
        }
        zv_parse_tree_t tree = zv_parse(lex, (zv_parse_input_kind_t)input_kind);
        const zv_obj_t module_fun = zv_compile(&tree, source_name, (exec_flags & EXEC_OPT_IS_REPL) != 0);
        if (input_kind == ZV_PARSE_FILE_INPUT) {
            gc_collect();
        }
        if (!(exec_flags & EXEC_OPT_NO_INTERRUPT)) {
            zv_hal_set_interrupt_char(CHAR_CTRL_C);
        }
        zv_call_function_0(module_fun);
        zv_hal_set_interrupt_char(-1);
        zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        nlr_pop();
        if (exec_flags & EXEC_OPT_PRINT_EOF) {
            out_n("\x04", 1);
        }
    } else {
        exc = (zv_obj_t)(uintptr_t)nlr.ret_val;
        zv_hal_set_interrupt_char(-1);
        zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        if (exec_flags & EXEC_OPT_SOURCE_READER) {
            const zv_reader_t *reader = (const zv_reader_t *)source;
            reader->close(reader->data);
        }
        if (exec_flags & EXEC_OPT_PRINT_EOF) {
            out_n("\x04", 1);
        }
        ret = classify(exc);
    }
    if (result != nullptr) {
        record_result(result, ret, exc);
    }
    if (exec_flags & EXEC_OPT_PRINT_EOF) {
        out_n("\x04", 1);
    }
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, ZV_PARSE_FILE_INPUT, EXEC_OPT_SOURCE_FILENAME, result);
}

namespace {

// Sentinel of the prompt steps below: keep going.
constexpr int keep_going = -1;

// One raw-prompt command: reads bytes up to CTRL-D and runs them, or
// handles a control byte. Returns keep_going, or a code for the main loop.
int raw_command(vstr_t *line, bool *banner) {
    vstr_reset(line);
    out(">");
    for (;;) {
        const int c = read_byte_quietly();
        if (c == CHAR_CTRL_A) {
            if (line->len == 2 && line->buf[0] == CHAR_CTRL_E && line->buf[1] == 'A') {
                const int ret = raw_paste();
                return (ret & EXEC_STATUS_FORCED_EXIT) ? ret : keep_going;
            }
            if (line->len == 2 && line->buf[0] == CHAR_CTRL_E) {
                out_n("R\x00", 2);  // raw paste refused
                return keep_going;
            }
            *banner = true;
            return keep_going;
        }
        if (c == CHAR_CTRL_B) {
            out("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
            return 0;
        }
        if (c == CHAR_CTRL_C) {
            vstr_reset(line);
            continue;
        }
        if (c == CHAR_CTRL_D) {
            out("OK");
            if (line->len == 0) {
                out("\r\n");
                return EXEC_STATUS_FORCED_EXIT;
            }
            const int ret =
                parse_compile_execute(line, ZV_PARSE_FILE_INPUT, EXEC_OPT_PRINT_EOF | EXEC_OPT_SOURCE_VSTR, nullptr);
            return (ret & (EXEC_STATUS_FORCED_EXIT | EXEC_STATUS_RELOAD)) ? ret : keep_going;
        }
        vstr_add_byte(line, (byte)c);
    }
}

// Runs one prompt step in a protected region: the steps allocate on the
// collected heap (the typed buffer, history), and a MemoryError there must
// not escape the prompt. The exception is printed and the step abandoned.
template <typename Step>
int protected_step(Step step) {
    volatile int ret = keep_going;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ret = step();
        nlr_pop();
    } else {
        zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        out("\r\n");
        print_protected((zv_obj_t)(uintptr_t)nlr.ret_val, true);
    }
    return ret;
}

}  // namespace

int pyexec_raw_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    bool banner = true;
    for (;;) {
        if (banner) {
            out("raw REPL; CTRL-B to exit\r\n");
            banner = false;
        }
        const int ret = protected_step([&] { return raw_command(&line, &banner); });
        if (ret != keep_going) {
            vstr_clear(&line);
            return ret;
        }
    }
}

namespace {

// Reads one line under a protected region. An exception while waiting (from
// a background job) is printed and the line typed so far is discarded:
// a partial line that was never confirmed must not run.
int readline_protected(vstr_t *line, const char *prompt, bool *failed) {
    *failed = false;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        const int ret = readline(line, prompt);
        nlr_pop();
        return ret;
    }
    zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    out("\r\n");
    print_protected((zv_obj_t)(uintptr_t)nlr.ret_val, true);
    *failed = true;
    return 0;
}

// Paste mode: raw bytes until CTRL-D; false when cancelled.
bool paste_mode(vstr_t *line) {
    out("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ");
    vstr_reset(line);
    for (;;) {
        const int c = read_byte_quietly();
        if (c == CHAR_CTRL_C) {
            out("\r\n");
            return false;
        }
        if (c == CHAR_CTRL_D) {
            out("\r\n");
            return true;
        }
        vstr_add_byte(line, (byte)c);
        if (c == '\r') {
            out("\r\n=== ");
        } else {
            const char ch = (char)c;
            out_n(&ch, 1);
        }
    }
}

}  // namespace

namespace {

// One friendly-prompt statement: read (with continuation lines), run.
// Returns keep_going, or a code for the main loop.
int friendly_statement(vstr_t *line, bool *banner) {
    if (*banner) {
        out("\r\n");
        out(pyexec_version_line);
        out("\r\n");
        *banner = false;
    }
    if (gc_is_locked()) {
        // A program left the heap locked: the prompt needs it.
        ZV_STATE_THREAD(gc_lock_depth) = 0;
    }
    vstr_reset(line);
    bool failed;
    int ret = readline_protected(line, ">>> ", &failed);
    if (failed) {
        return keep_going;
    }
    bool run_as_file = false;
    switch (ret) {
        case CHAR_CTRL_A:
            out("\r\n");
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        case CHAR_CTRL_B:
            out("\r\n");
            *banner = true;
            return keep_going;
        case CHAR_CTRL_C:
            out("\r\n");
            return keep_going;
        case CHAR_CTRL_D:
            out("\r\n");
            return EXEC_STATUS_FORCED_EXIT;
        case CHAR_CTRL_E:
            if (!paste_mode(line)) {
                return keep_going;
            }
            run_as_file = true;
            break;
        default:
            break;
    }
    if (!run_as_file) {
        if (line->len == 0) {
            return keep_going;
        }
        while (zv_repl_continue_with_input(vstr_null_terminated_str(line))) {
            vstr_add_byte(line, '\n');
            const char *prompt = "... ";
            for (;;) {
                ret = readline_protected(line, prompt, &failed);
                if (failed) {
                    return keep_going;
                }
                if (ret == CHAR_CTRL_C) {
                    // Abandons the whole statement.
                    out("\r\n");
                    return keep_going;
                }
                if (ret == CHAR_CTRL_D || ret == 0) {
                    break;
                }
                // Other control keys on an empty continuation line: keep
                // editing the same line.
                prompt = "";
            }
            if (ret == CHAR_CTRL_D) {
                // Stop asking: run what is there.
                out("\r\n");
                break;
            }
        }
    }
    ret = parse_compile_execute(line, run_as_file ? ZV_PARSE_FILE_INPUT : ZV_PARSE_SINGLE_INPUT,
                                EXEC_OPT_IS_REPL | EXEC_OPT_SOURCE_VSTR, nullptr);
    return (ret & (EXEC_STATUS_FORCED_EXIT | EXEC_STATUS_RELOAD)) ? ret : keep_going;
}

}  // namespace

int pyexec_friendly_repl(void) {
    vstr_t line;
    vstr_init(&line, 32);
    bool banner = true;
    for (;;) {
        const int ret = protected_step([&] { return friendly_statement(&line, &banner); });
        if (ret != keep_going) {
            vstr_clear(&line);
            return ret;
        }
    }
}
