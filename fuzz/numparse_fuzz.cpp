// int(), float() and complex() parsing of arbitrary text, in every base the
// first byte picks and the usual ones, from str and from bytes.
#include "fuzz/driver.h"
#include "py/objstr.h"
#include "py/runtime.h"

const FuzzLimits fuzz_limits = {64 * 1024, 4 * 1024, 50, 500, 1000000};

static const char body[] =
    "def tryit(f, *a):\n"
    "    try:\n"
    "        return f(*a)\n"
    "    except Exception:\n"
    "        return None\n"
    "for t in (S, B):\n"
    "    for f in (int, float, complex):\n"
    "        tryit(f, t)\n"
    "    for b in (0, 2, 8, 10, 16, 36, BASE):\n"
    "        tryit(int, t, b)\n"
    "i = tryit(int, S, BASE)\n"
    "if i is not None and BASE in (2, 8, 10, 16):\n"
    "    s = {2: bin, 8: oct, 10: str, 16: hex}[BASE](i)\n"
    "    if int(s, 0 if BASE != 10 else 10) != i:\n"
    "        raise AssertionError('int round trip')\n"
    "x = tryit(float, S)\n"
    "if x is not None and x == x:\n"
    "    if float(repr(x)) != x:\n"
    "        raise AssertionError('float round trip')\n";

void fuzz_target_run(const uint8_t *data, size_t size) {
    int base = size > 0 ? data[0] % 38 : 10;
    if (base == 1) {
        base = 37;  // out of range too
    }
    const uint8_t *text = size > 0 ? data + 1 : data;
    size_t len = size > 0 ? size - 1 : 0;
    fuzz_set_global("S", fuzz_new_str(text, len));
    fuzz_set_global("B", zv_obj_new_bytes(text, len));
    fuzz_set_global("BASE", ZV_OBJ_NEW_SMALL_INT(base));
    fuzz_exec("<numparse>", body, sizeof(body) - 1);
}
