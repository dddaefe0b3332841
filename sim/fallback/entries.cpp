// Stand-ins for firmware entry points while the firmware does not define
// them yet. This library is linked after the firmware, so a real definition
// always wins and these are never linked then.
#include <cstdio>

#include "shared/runtime/program_runner.h"

__attribute__((weak)) int zv_program_runner(const zv_program_run_t *req) {
    (void)req;
    std::fputs("tarnwick: this build has no program runner (zv_program_runner) yet\n", stderr);
    return 2;
}
