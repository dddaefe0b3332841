// The compiled-module loader on arbitrary files; a file it accepts is run as
// a module body (what an import of it does).
#include "fuzz/driver.h"
#include "py/emitglue.h"
#include "py/misc.h"
#include "py/persistentcode.h"
#include "py/runtime.h"
#include "py/state.h"

const FuzzLimits fuzz_limits = {32 * 1024, 4 * 1024, 20, 200, 200000};

void fuzz_target_run(const uint8_t *data, size_t size) {
    zv_obj_dict_t *globals = &ZV_STATE_VM(dict_main);
    zv_compiled_module_t cm;
    cm.context = m_new_obj(zv_module_context_t);
    cm.context->module.base.type = &zv_type_module;
    cm.context->module.globals = globals;
    zv_raw_code_load_mem(data, size, &cm);
    zv_globals_set(globals);
    zv_locals_set(globals);
    zv_obj_t fun = zv_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
    zv_call_function_0(fun);
}
