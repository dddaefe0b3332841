# Integer arithmetic on a table of boundary values around the small-int,
# machine-word and 64-bit limits; the expected output comes from CPython.
vals = []
for b in (30, 31, 32, 63, 64, 100):
    for d in (-1, 0, 1):
        vals.append(2 ** b + d)
        vals.append(-(2 ** b) + d)
vals += [0, 1, -1, 7, -7, 12345678901234567890123]

acc = 0
lines = 0
for a in vals:
    for b in vals:
        r = [a + b, a - b, a * b, a & b, a | b, a ^ b, a < b, a == b, a >= b]
        if b != 0:
            r += [a // b, a % b, divmod(a, b)]
        if 0 <= b < 70:
            r += [a << b, a >> b]
        for x in r:
            acc = (acc * 31 + len(str(x))) % 1000000007
        lines += 1
print(lines, acc)
for a in vals:
    print(a, ~a, -a, abs(a), a ** 3, a.bit_length(), hex(a), oct(a) if a > 0 else '', bin(a)[:12])
print(2 ** 30, type(2 ** 30 - 1) is int, (2 ** 30) - 1)
print(-7 // 2, -7 % 2, 7 // -2, 7 % -2, (-7 * 2 ** 40) // (2 * 2 ** 40), (7 * 2 ** 40) % (-2 * 2 ** 40))
print(-(2 ** 40) >> 3, -5 >> 1, ~(2 ** 40), (-(2 ** 40)) & 0xFF, (-1) ^ (2 ** 40), -8 >> 100)
print(2 ** -1, 10 ** 30 // 7, 3 ** 200 % 1000003, pow(3, 40))
print(hash(2 ** 32 + 5) == hash(5))
def fact(n):
    r = 1
    for i in range(2, n + 1):
        r *= i
    return r
import sys
if hasattr(sys, 'set_int_max_str_digits'):
    sys.set_int_max_str_digits(0)
f = fact(3300)  # over 10,000 digits
s = str(f)
print(len(s), s[:20], s[-20:], sum(int(c) for c in s))
print(int(s) == f, f // fact(3299) == 3300, f % 1000000007)
