# Prints, for floats built from bit patterns and for products and sums of
# them, the stored bits and the repr text (checked by check_float_repr.py).
import struct

seed = 12345
def rnd():
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed

def show(v):
    print('%08x %s' % (struct.unpack('<I', struct.pack('<f', v))[0], repr(v)))

vals = []
for i in range(3000):
    b = ((rnd() << 1) ^ rnd()) & 0xFFFFFFFF
    e = (b >> 23) & 0xFF
    if e == 0 or e == 255:
        continue
    vals.append(struct.unpack('<f', struct.pack('<I', b))[0])
for v in vals:
    show(v)
for i in range(0, len(vals) - 1, 2):
    show(vals[i] * vals[i + 1])
    show(vals[i] + vals[i + 1])
