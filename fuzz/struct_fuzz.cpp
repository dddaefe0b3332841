// struct on arbitrary formats: the input up to its first newline is the
// format, the rest the data to unpack; values unpacked are packed again,
// and a few fixed value lists are packed too.
#include "fuzz/driver.h"
#include "py/objstr.h"

const FuzzLimits fuzz_limits = {64 * 1024, 4 * 1024, 50, 500, 1000000};

static const char body[] =
    "import struct\n"
    "def tryit(f, *a):\n"
    "    try:\n"
    "        return f(*a)\n"
    "    except Exception:\n"
    "        return None\n"
    "n = tryit(struct.calcsize, F)\n"
    "tryit(struct.calcsize, FB)\n"
    "v = tryit(struct.unpack, F, D[:n] if n is not None else D)\n"
    "if v is not None:\n"
    "    p = tryit(struct.pack, F, *v)\n"
    "    if n is not None and p is not None and len(p) != n:\n"
    "        raise AssertionError('pack length')\n"
    "    b = bytearray(n + 3)\n"
    "    tryit(struct.pack_into, F, b, 3, *v)\n"
    "tryit(struct.unpack_from, F, D, 1)\n"
    "tryit(struct.unpack_from, F, D, -1)\n"
    "tryit(struct.unpack, FB, D)\n"
    "for vals in ((), (1,), (1, 2, 3), (-1, 2.5, b'ab', True), (1 << 70, 'x', None) * 3):\n"
    "    tryit(struct.pack, F, *vals)\n"
    "    tryit(struct.pack_into, F, bytearray(8), 0, *vals)\n"
    "tryit(struct.iter_unpack, F, D) if hasattr(struct, 'iter_unpack') else None\n";

void fuzz_target_run(const uint8_t *data, size_t size) {
    size_t head;
    const uint8_t *tail;
    size_t tail_len;
    fuzz_split(data, size, '\n', &head, &tail, &tail_len);
    fuzz_set_global("F", fuzz_new_str(data, head));
    fuzz_set_global("FB", zv_obj_new_bytes(data, head));
    fuzz_set_global("D", zv_obj_new_bytes(tail, tail_len));
    fuzz_exec("<struct>", body, sizeof(body) - 1);
}
