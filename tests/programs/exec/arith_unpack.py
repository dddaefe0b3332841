# Small-int arithmetic at the edges of the range, operator fall-backs,
# containment by iteration, and unpacking.

print(-(-2 ** 30), abs(-2 ** 30), ~0, type(-(-2 ** 30)).__name__)
print(1 << 40, -8 >> 100, 5 >> 1, 1 << 29, 1 << 30, -1 << 30)
print(7 // -2, 7 % -2, -7 // 2, -7 % 2, divmod(-7, 2), divmod(7, -2))
print(2 ** 0, 3 ** 40, 2 ** 30, (-2) ** 31, 2 ** 62)
print((-2 ** 30) // -1, divmod(-2 ** 30, -1), (2 ** 30 - 1) + 1, -2 ** 30 - 1)
print(46341 * 46341, 65536 * 65536, -65536 * 32768, 2 ** 15 * 2 ** 15)
print(10 - 3 * 4 + 8 // 3, (5 & 3) | 8 ^ 1, 0x7fffffff + 1)
for expr in ('1 / 0', '1 // 0', '1 % 0', 'divmod(1, 0)', '1 << -1', '1 >> -1'):
    try:
        eval(expr)
    except (ZeroDivisionError, ValueError) as e:
        print(expr, type(e).__name__, e)
for expr in ('[] + 1', '-[]', '1 < "a"', '{} * 2'):
    try:
        eval(expr)
    except TypeError as e:
        print(expr, 'TypeError', e)

x = 5
x += 2
x -= 1
x *= 3
x //= 4
x **= 2
x %= 7
x <<= 3
x >>= 1
x |= 1
x &= 13
x ^= 6
print(x)

# in and not in: containers answer, other iterables are walked
class Evens:
    def __iter__(self):
        return iter([0, 2, 4])
print(3 in [1, 2, 3], 'b' in 'abc', 2 in {2: 0}, 4 in Evens(), 3 not in Evens(), 1 in range(3))

# unpacking
a, b = 1, 2
a, b = b, a
print(a, b)
a, b, c = 'xyz'
print(a, b, c)
first, *rest = [1, 2, 3]
*init, last = (1, 2, 3)
p, *mid, q = [1, 2]
print(first, rest, init, last, p, mid, q)
(a, b), c = (1, 2), 3
print(a, b, c)
for i, (k, v) in enumerate(sorted({'b': 2, 'a': 1}.items())):
    print(i, k, v)
for bad in ([1], [1, 2, 3], iter([1]), iter([1, 2, 3])):
    try:
        a, b = bad
    except ValueError as e:
        print('ValueError', e)
try:
    a, *b, c = [1]
except ValueError as e:
    print('ValueError', e)
print(*range(3), *'ab')
