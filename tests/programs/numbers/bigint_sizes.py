# Big-int arithmetic on operands whose lengths straddle every word-size
# boundary a digit loop may group by (16, 32 and 64 bits), in patterns that
# carry or borrow across whole operands (all ones, a lone top bit, a lone low
# bit) and in pseudo-random ones; each operation's results fold into one
# checksum line. The expected output comes from CPython.
seed = 12345


def rnd(bits):
    global seed
    v = 0
    for _ in range(bits // 30 + 1):
        seed = (seed * 1103515245 + 12345) % 2147483648
        v = (v << 30) | (seed >> 1)
    return v % (1 << bits) | (1 << (bits - 1))


vals = []
for bits in (15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 79, 80, 81, 127, 128, 129, 200, 513):
    for v in ((1 << bits) - 1, 1 << bits, (1 << bits) + 1, rnd(bits)):
        vals.append(v)
        vals.append(-v)

ops = [
    ('+', lambda a, b: a + b),
    ('-', lambda a, b: a - b),
    ('*', lambda a, b: a * b),
    ('//', lambda a, b: a // b),
    ('%', lambda a, b: a % b),
    ('divmod', lambda a, b: divmod(a, b)),
    ('&|^', lambda a, b: (a & b, a | b, a ^ b)),
    ('shifts', lambda a, b: (a << (b % 70), a >> (b % 70), a >> (b % 700))),
]
for name, f in ops:
    acc = 0
    for a in vals:
        for b in vals:
            r = f(a, b)
            acc = (acc * 31 + sum(ord(c) for c in str(r))) % 1000000007
    print(name, acc)

# Augmented assignment leaves the other name bound to the old value.
x = (1 << 64) - 1
y = x
x += 1
x *= x
print(x, y, x - y)
# Powers, including an even and an odd exponent over several words.
print(pow(-(2 ** 33 + 1), 7), (2 ** 64 - 1) ** 4, 3 ** 1000 % 10 ** 30)
# Text of values around digit boundaries.
print([str(v) for v in vals[:16]])

# A big operand with a small one where the result always fits a small int
# (x % d, x & m for m >= 0) and around it (negative masks, big divisors).
small = [1, -1, 2, 3, -7, 255, 65535, 65536, -65536, 2 ** 30 - 1, -(2 ** 30)]
big = [2 ** 30, -(2 ** 30) - 1, 2 ** 32 - 1, -(2 ** 32), 2 ** 47 + 5, -(2 ** 64) + 3, 3 ** 50, -(7 ** 40)]
for x in big:
    print(x, [(x % d, d % x, x & d, d & x, x | d, divmod(x, d)) for d in small])
print([x % True for x in big], [x & True for x in big], [x & False for x in big])

# Text in every base the formatter offers, around the steps decimal text is
# produced in (powers of ten near word sizes) and with grouping.
texts = [10 ** 9 - 1, 10 ** 9, 10 ** 18 + 1, 10 ** 19 - 1, 2 ** 64 - 1, 10 ** 36, 3 ** 100, -(7 ** 77)] + vals[::7]
for v in texts:
    print(v, hex(v), oct(v), bin(v), '{:,}'.format(v), '{:_x}'.format(v), '{:X}'.format(v), '{:_o}'.format(v), '{:_b}'.format(v))

# Divisions whose quotient is small (up to a few words) against divisors of
# several words, with remainders 0, 1, the largest and a middling one: the
# quotient is then estimated and corrected by one either way.
divisors = []
for bits in (33, 47, 48, 49, 64, 65, 80, 97, 200):
    divisors += [(1 << bits) - 1, 1 << bits, (1 << bits) + 1, (1 << bits) + (1 << (bits // 2)) - 3, int('9' * (bits * 3 // 10))]
acc = 0
for b in divisors:
    for q in (0, 1, 2, 9, 65535, 65536, 2 ** 31 - 1, 2 ** 31, 2 ** 32 - 1, 2 ** 32, 2 ** 33 + 7):
        for r in (0, 1, b - 1, b // 2):
            a = q * b + r
            for x, y in ((a, b), (-a, b), (a, -b), (-a, -b)):
                for c in str((x // y, x % y, divmod(x, y))):
                    acc = (acc * 131 + ord(c)) % 1000000007
print('small quotients', acc)

# Results far shorter than their operands (differences of nearly equal
# values), kept alive across later allocations and used again.
base = 3 ** 2000
diffs = [(base + (2 ** 700) * k) - base for k in range(1, 6)]
junk = [base * k for k in range(50)]
print(diffs[0] == 2 ** 700, sum(diffs) == 15 * 2 ** 700, [(d * 3 + 1) % 1000003 for d in diffs])
print([str(d)[:12] for d in diffs], [(-d) // 7 % 1000 for d in diffs])

# Text to int in several bases, the text long enough for many passes of the
# parser's character groups, with and without separators.
for b in (2, 3, 7, 10, 16, 36):
    s = ''.join('0123456789abcdefghijklmnopqrstuvwxyz'[(i * 7 + 3) % b] for i in range(301))
    v = int(s, b)
    print(b, v % 1000000007, v.bit_length(), int(s[:5] + '_' + s[5:], b) == v, int('-' + s.upper(), b) == -v)
print(int('9' * 2000) + 1 == 10 ** 2000, int('1' + '0' * 500, 16) == 16 ** 500, int('7' * 999) % 99991)
