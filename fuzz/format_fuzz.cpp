// str.format, format() specs and % formatting with arbitrary format strings
// over a fixed set of argument values of every basic type.
#include "fuzz/driver.h"
#include "py/objstr.h"

// Binds the input as a str and as raw bytes, then runs a fixed script that uses both as format
// strings.
const FuzzLimits fuzz_limits = {64 * 1024, 4 * 1024, 50, 500, 1000000};

// Each attempt goes through tryit, so a rejected format does not stop the ones after it. It
// catches Exception only, which lets a KeyboardInterrupt from the time limit end the script.
static const char body[] =
    "def tryit(f, *a, **k):\n"
    "    try:\n"
    "        return f(*a, **k)\n"
    "    except Exception:\n"
    "        return None\n"
    "class C:\n"
    "    def __format__(self, spec):\n"
    "        return spec\n"
    "    def __str__(self):\n"
    "        return 'C'\n"
    "A = (1, -2.5, 'ab', [1, 'x'], None, 10 ** 20, 3 + 4j, b'x', True, C(), {'k': 1}, -0.0, 1e300)\n"
    "K = {'a': 1, 'b': 'xy', 'c': 2.5, 'd': A, 'e': C()}\n"
    "tryit(F.format, *A, **K)\n"
    "tryit(F.format)\n"
    "tryit(F.format_map, K) if hasattr(F, 'format_map') else None\n"
    "tryit(F.__mod__, A)\n"
    "tryit(F.__mod__, K)\n"
    "for v in A:\n"
    "    tryit(F.__mod__, v)\n"
    "    tryit(format, v, F)\n"
    "tryit(FB.__mod__, A)\n"
    "tryit(FB.__mod__, (b'ab', 1, 2.5))\n";

void fuzz_target_run(const uint8_t *data, size_t size) {
    fuzz_set_global("F", fuzz_new_str(data, size));
    fuzz_set_global("FB", zv_obj_new_bytes(data, size));
    // The globals must be bound before this runs, since the script reads F and FB; the -1 leaves
    // out the array's closing NUL.
    fuzz_exec("<format>", body, sizeof(body) - 1);
}
