# Typed quantities built on int and float subclasses (identifiers, money in
# cents, temperatures): the subclass instances take part in arithmetic and
# comparisons on either side, sort, act as indices and keys, and mix with
# plain numbers of the other kind.

class Cents(int):
    def __repr__(self):
        return 'Cents(%d)' % int(self)

    def __str__(self):
        sign = '-' if self < 0 else ''
        v = abs(int(self))
        return '%s$%d.%02d' % (sign, v // 100, v % 100)

    def __add__(self, other):
        return Cents(int(self) + int(other))

    def __mul__(self, k):
        return Cents(int(self) * k)


class UserId(int):
    pass


class Celsius(float):
    def to_f(self):
        return self * 9 / 5 + 32


prices = [Cents(1999), Cents(250), Cents(100000), Cents(-500), Cents(250)]
print(sorted(prices), max(prices), min(prices), str(sum(prices, Cents(0))))
print(Cents(150) + Cents(275), Cents(150) + 1, 1 + Cents(150), Cents(300) * 3, 3 * Cents(300))
print(Cents(1000) - Cents(1), 10 ** 20 - Cents(1), Cents(7) // Cents(2), divmod(Cents(7), Cents(2)), Cents(2) ** Cents(10))
print(Cents(5) < Cents(6), Cents(6) <= 6, 7 > Cents(6), Cents(6) == 6, 6 == Cents(6), Cents(6) != Cents(7))
print(Cents(12) & Cents(10), Cents(12) | 1, 1 << Cents(4), Cents(1) << Cents(70), -Cents(5), abs(Cents(-5)))
ids = [UserId(n) for n in (42, 7, 19, 7)]
names = ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven']
table = {UserId(7): 'ann', 19: 'bob', UserId(42): 'cy'}
print(sorted(set(ids)), [table[i] for i in ids], names[UserId(3)], names[ids[1]], list(range(UserId(3))))
print(UserId(7) in [7], 7 in ids, ids.index(19), ids.count(UserId(7)), hash(UserId(7)) == hash(7))
total = 0
for i in ids:
    total += i
print(total, total == 75, UserId(2 ** 40) + UserId(1), UserId(2 ** 40) * UserId(2 ** 40))
temps = [Celsius(21.5), Celsius(-4.0), Celsius(37.0), Celsius(0.0)]
print(sorted(temps), max(temps), ['%.1f' % t.to_f() for t in temps])
print(Celsius(1.5) + Celsius(2.25), 1 + Celsius(0.5), Celsius(10.0) / 4, 2 * Celsius(1.25), Celsius(3.0) - UserId(1))
print(Celsius(2.5) > 2, 3 > Celsius(2.5), Celsius(2.0) == UserId(2), UserId(3) < Celsius(3.5), Celsius(9.0) // UserId(2))
print('%d %s %r %.1f' % (UserId(5), Cents(1234), Cents(1), Celsius(36.6)), int(Celsius(9.75)), float(UserId(3)))
print('{:>8}|{:x}|{:05d}|{:,}|{}|{:.2f}|{:>7.1f}'.format(Cents(1999), UserId(255), UserId(42), Cents(1234567), Cents(5), Celsius(1.25), Celsius(-3.5)))
print(f'{UserId(10):b} {Celsius(0.25):.3f} {Cents(250)} {Cents(250):d}')
