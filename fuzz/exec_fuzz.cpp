// Compile and run arbitrary source with a small heap and Python stack. Long
// runs get a KeyboardInterrupt and are abandoned later (see driver.h).
#include "fuzz/driver.h"

const FuzzLimits fuzz_limits = {32 * 1024, 4 * 1024, 20, 200, 200000};

void fuzz_target_run(const uint8_t *data, size_t size) {
    fuzz_exec("<fuzz>", (const char *)data, size);
}
