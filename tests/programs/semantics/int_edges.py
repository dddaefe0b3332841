# Integer arithmetic across the small-int / machine-word / big-int boundaries:
# every operator over a table of edge values, folded into one checksum, plus
# per-value conversions and long chains.
edges = [0, 1, -1, 2**29, 2**30 - 1, 2**30, -(2**30), -(2**30) - 1, 2**31 - 1, 2**31, -(2**31), 2**32, 2**62, 2**63 - 1, -(2**63), 2**64, 10**18]
res = []
for a in edges:
    for b in (1, -1, 2, -3, 7, 2**15, 2**30, -(2**31), 2**33 + 1):
        res.append((a + b, a - b, a * b, a // b, a % b, -a, abs(a), a < b, a == b, a >> 3, a << 5, a & b, a | b, a ^ b, ~a))
import_hash = 0
for r in res:
    for v in r:
        import_hash = (import_hash * 31 + int(v)) % (2**61 - 1)
print(len(res), import_hash)
for a in edges:
    print(a, -a, a * a, a // 7, a % -7, str(a), hex(a), a.bit_length(), int(str(a)), a == int(str(a)))
print(2**30 * 2**30, (2**30) * -(2**30), -(2**30) // -1, (-(2**30)) * -1, abs(-(2**30)), pow(3, 40), pow(-3, 41), 7 ** 0, 0 ** 5)
print((1 << 100) >> 99, -1 >> 100, -(1 << 100) >> 1, 1 << 0, (2**64 - 1) & -2**32, -5 & 0xFF, -5 | 2**40, -(2**40) ^ 3)
x = 1
for i in range(70):
    x = x * 3 + i
print(x, x % 1000003, x // (2**50 + 3))
