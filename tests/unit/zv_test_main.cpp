// Test entry: runs every test on the simulated main thread, whose stack
// lies in simulated RAM, so stack addresses fit an object word and the
// collector's conservative stack scan sees the test's locals.
#include <gtest/gtest.h>

#include "sim/sim.h"

int main(int argc, char **argv) {
    sim::set_process_args(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return sim::run_on_main_thread([] { return RUN_ALL_TESTS(); });
}
