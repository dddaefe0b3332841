# Big integers mixed with small ints and floats (values chosen to be exact in
# single precision), integer division/modulo signs, and conversions.
big = 2 ** 100
print(big, -big, big // 3, big % 7, -big // 7, -big % 7, divmod(-big, 1000), divmod(big, -1000))
print(big * big - big ** 2, (big + 1) * (big - 1) == big * big - 1, big >> 90, 1 << 70, big & (2**64 - 1), big | 1, big ^ big)
print(-7 // 2, -7 % 2, 7 // -2, 7 % -2, divmod(-7, 2), -(2**40) // 3, (-2**40) % 3, pow(2, 10), pow(-2, 3), 2 ** -1)
print(abs(-big) == big, big > 2**99, -big < -2**99, big == 2**100, big != big + 1, max(big, 3, -big) == big)
# (floats are single precision and print 7 significant digits, so magnitudes stay small)
print(big * 1.0 == float(big), 2 ** 60 + 1.0 == 2.0 ** 60, float(2 ** 20), int(2.0 ** 40), 2 ** 20 * 0.5)
print(big / 2 ** 98, 3 * 0.25, 7 / 2, -7 / 2, 1 + 2 ** 31, 2 ** 31 - 1 + 1, -(2 ** 31), -(2 ** 31) - 1)
print(10 ** 20 // 10 ** 18, 10 ** 20 % (10 ** 18 + 7), str(10 ** 30)[:5], len(str(3 ** 200)), int('9' * 25) + 1)
print(int(-3.75), int(3.75), round(2.5), round(3.5), round(-0.5), round(7.25, 1), round(1234, -2), round(big, -29) == big - big % 10**29 + (10**29 if big % 10**29 >= 5*10**28 else 0))
print(hex(big), oct(2**40), bin(-2**33), int('-0x1f', 16), int('1' * 40, 2) == 2 ** 40 - 1, int(' 42 '), int('-0'))
print(sum(range(10 ** 5)), sum([2 ** 62] * 4), sum([0.5, 0.25, big]) > big, sorted([3, 2 ** 65, -2 ** 65, 1.5, 0]))
print(isinstance(big, int), type(big) is int, bool(big - big), big % 1, 0 ** 0, (-1) ** big)
for n in (0, 1, 2**30 - 1, 2**30, 2**31, 2**32 + 1, 2**63, 2**64 - 1):
    print(n.bit_length(), n.to_bytes(9, 'big').hex(), int.from_bytes(n.to_bytes(9, 'little'), 'little') == n)
try:
    big // 0
except ZeroDivisionError:
    print('ZeroDivisionError big // 0')
try:
    1.5 % 0
except ZeroDivisionError:
    print('ZeroDivisionError float % 0')
