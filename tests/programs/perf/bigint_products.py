# Products of integers of every small length in digits (odd and even, zero
# digits inside, one operand much longer), checked through their residues
# and decimal text.
def lcg(x):
    return (x * 1103515245 + 12345) & 0x7FFFFFFF


def number(seed, bits):
    v = 0
    while bits > 0:
        seed = lcg(seed)
        take = 31 if bits >= 31 else bits
        v = (v << take) | (seed & ((1 << take) - 1))
        bits -= take
    return seed, v


seed = 7
acc = 0
lines = []
for abits in (1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 64, 65, 100, 129, 300, 1000):
    for bbits in (1, 16, 17, 32, 33, 48, 63, 65, 200, 777):
        seed, a = number(seed, abits)
        seed, b = number(seed, bbits)
        for x, y in ((a, b), (-a, b), (a | (1 << (abits + 20)), b << 16), ((1 << abits) - 1, (1 << bbits) - 1)):
            p = x * y
            acc = (acc * 31 + p % 1000000007 + len(str(p))) % (1 << 61)
            if p != y * x or (y != 0 and p // y != x):
                lines.append("mismatch %d %d" % (abits, bbits))
    lines.append("%d %d" % (abits, acc % 1000003))
print(acc)
print(" ".join(lines))
print((2 ** 521 - 1) * (2 ** 607 - 1) % 10 ** 30, str(3 ** 1000 * 7 ** 333)[-40:])
