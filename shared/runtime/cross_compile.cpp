// Compiles a source into a .zvy image: lexer, parser and compiler as on the
// board, then the writer of compiled module files.
#include "shared/runtime/cross_compile.h"

#include <zephyr/kernel.h>

#include "ports/zephyr-tw/supervisor/port.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/persistentcode.h"
#include "py/pystack.h"
#include "py/runtime.h"

// Turns one source text into compiled bytes without ever running it: the text goes through lexer,
// parse tree and raw code, and the save step streams the result to the request's output callback.
// The interpreter is built up and torn down inside the one call, on two blocks owned by that call.
// Any exception from lexing to saving ends in status 1 and a printed message.
static constexpr size_t kCrossHeap = 256u << 10;  // areas are added as compiling needs them
static constexpr size_t kCrossPystack = 64u << 10;

int zv_cross_compile(const zv_cross_compile_t *req) {
    byte *pystack = (byte *)port_malloc(kCrossPystack, false);
    byte *heap = (byte *)port_malloc(kCrossHeap, false);
    if (pystack == nullptr || heap == nullptr) {
        static const char msg[] = "zvy-cross: not enough memory\n";
        req->err(req->ctx, msg, sizeof(msg) - 1);
        port_free(heap);
        port_free(pystack);
        return 1;
    }
    k_tid_t thread = k_current_get();
    zv_stack_ctrl_init();
    zv_stack_set_top((char *)(thread->stack_info.start + thread->stack_info.size));
    // Recursion may use half of the thread's stack; the other half stays free for frames that run
    // past the check.
    zv_stack_set_limit(thread->stack_info.size / 2);
    gc_init(heap, heap + kCrossHeap);
    zv_pystack_init(pystack, pystack + kCrossPystack);
    zv_init();

    const zv_print_t out_print = {req->ctx, req->out};
    const zv_print_t err_print = {req->ctx, req->err};
    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        const qstr source_name = qstr_from_str(req->source_name);
        zv_lexer_t *lex = zv_lexer_new_from_str_len(source_name, req->source, req->source_len, 0);
        zv_parse_tree_t tree = zv_parse(lex, ZV_PARSE_FILE_INPUT);
        zv_compiled_module_t cm;
        cm.context = m_new0(zv_module_context_t, 1);
        cm.context->module.base.type = &zv_type_module;
        cm.context->module.globals = zv_globals_get();
        cm.rc = zv_compile_to_raw_code(&tree, source_name, false, cm.context);
        zv_raw_code_save(&cm, &out_print);
        nlr_pop();
    } else {
        // Must come before the teardown below, since the exception object lives in the
        // interpreter's state.
        zv_obj_print_exception(&err_print, (zv_obj_t)(uintptr_t)nlr.ret_val);
        status = 1;
    }
    zv_deinit();
    gc_deinit();
    // The blocks go back only after gc_deinit, because the collector and the Python stack work
    // inside them until then.
    port_free(heap);
    port_free(pystack);
    return status;
}
