// Runs one program with a fresh interpreter (see program_runner.h): the Python
// stack and the first heap area come from the supervisor allocator, the
// program runs as __main__, an uncaught exception's traceback goes to the
// error stream, and everything is torn down before returning.
#include "shared/runtime/program_runner.h"

#include <zephyr/kernel.h>

#include "ports/zephyr-tw/supervisor/hostfs.h"
#include "ports/zephyr-tw/supervisor/port.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/pystack.h"
#include "py/runtime.h"

// Machine stack kept free below the recursion limit: host frames are large,
// and the checked build's instrumented frames larger still.
static constexpr size_t runner_stack_margin = 64 * 1024;

// Console output of a build without a serial console layer goes to the
// process's standard output.
ZV_WEAK void zv_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    port_stdout_write(str, len);
}

static void stderr_strn(void *data, const char *str, size_t len) {
    (void)data;
    port_stderr_write(str, len);
}

static const zv_print_t runner_stderr_print = {nullptr, stderr_strn};

// Exit status of an exception that ended the program.
static int exit_status_of(zv_obj_t exc) {
    if (!zv_obj_exception_match(exc, &zv_type_SystemExit)) {
        zv_obj_print_exception(&runner_stderr_print, exc);
        return 1;
    }
    zv_obj_t value = zv_obj_exception_get_value(exc);
    if (value == ZV_CONST_NONE) {
        return 0;
    }
    zv_int_t code;
    if (zv_obj_get_int_maybe(value, &code)) {
        return (int)code;
    }
    // Any other value is printed and counts as failure.
    zv_obj_print_helper(&runner_stderr_print, value, PRINT_STR);
    zv_print_str(&runner_stderr_print, "\n");
    return 1;
}

int zv_program_runner(const zv_program_run_t *req) {
    size_t heap_size = req->heap_size != 0 ? req->heap_size : ZV_DEFAULT_HEAP_START_SIZE;
    size_t pystack_size = req->pystack_size != 0 ? req->pystack_size : ZV_DEFAULT_PYSTACK_SIZE;

    byte *pystack = (byte *)port_malloc(pystack_size, false);
    byte *heap = (byte *)port_malloc(heap_size, false);
    if (pystack == nullptr || heap == nullptr) {
        static const char msg[] = "tarnwick: not enough memory for the heap and the Python stack\n";
        port_stderr_write(msg, sizeof(msg) - 1);
        port_free(heap);
        port_free(pystack);
        return 1;
    }

    k_tid_t thread = k_current_get();
    char *stack_top = (char *)(thread->stack_info.start + thread->stack_info.size);
    zv_stack_set_top(stack_top);
    size_t stack_size = thread->stack_info.size;
    zv_stack_set_limit(stack_size > 2 * runner_stack_margin ? stack_size - runner_stack_margin : stack_size / 2);

    // The host folder stands for the drive while the program runs.
    port_hostfs_set_root(req->root_dir);
    gc_init(heap, heap + heap_size);
    zv_pystack_init(pystack, pystack + pystack_size);
    zv_init();

    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // sys.path as the supervisor sets it, and sys.argv from the request.
        zv_obj_t path_items[3] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_), ZV_OBJ_NEW_QSTR(ZV_QSTR__slash_),
                                  ZV_OBJ_NEW_QSTR(ZV_QSTR__slash_lib)};
        ZV_STATE_VM(sys_mutable)[ZV_SYS_MUTABLE_PATH] = zv_obj_new_list(3, path_items);
        zv_obj_t argv = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_sys_argv_obj));
        for (int i = 0; i < req->argc; i++) {
            zv_obj_list_append(argv, zv_obj_new_str(req->argv[i], strlen(req->argv[i])));
        }

        qstr source_name = qstr_from_str(req->filename != nullptr ? req->filename : "<stdin>");
        zv_lexer_t *lex = zv_lexer_new_from_str_len(source_name, req->source, req->source_len, 0);
        zv_obj_dict_t *main_dict = &ZV_STATE_VM(dict_main);
        zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, main_dict, main_dict);
        nlr_pop();
    } else {
        nlr_buf_t nlr2;
        if (nlr_push(&nlr2) == 0) {
            status = exit_status_of((zv_obj_t)(uintptr_t)nlr.ret_val);
            nlr_pop();
        } else {
            status = 1;
        }
    }

    if (req->heap_stats) {
        // What the program still holds at its end counts as live too.
        gc_collect();
    }
    zv_deinit();
    gc_deinit();
    if (req->heap_stats) {
        zv_printf(&runner_stderr_print, "heap peak in use: %u bytes\n", (unsigned)gc_peak_bytes_in_use());
        zv_printf(&runner_stderr_print, "heap peak live: %u bytes\n", (unsigned)gc_peak_live_bytes());
        zv_printf(&runner_stderr_print, "heap collections: %u\n", (unsigned)gc_collection_count());
    }
    port_free(heap);
    port_free(pystack);
    return status;
}
