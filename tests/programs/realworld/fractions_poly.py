# Exact arithmetic with a hand-written Fraction type and a polynomial
# class: operator overloading including reflected operators, comparisons,
# hashing, in-place updates, and Newton/Horner evaluation.

def gcd(a, b):
    while b:
        a, b = b, a % b
    return abs(a)


class Fraction:
    def __init__(self, num=0, den=1):
        if isinstance(num, Fraction):
            num, den = num.num * den, num.den
        if den == 0:
            raise ZeroDivisionError('Fraction(%d, 0)' % num)
        if den < 0:
            num, den = -num, -den
        g = gcd(num, den) or 1
        self.num, self.den = num // g, den // g

    @classmethod
    def coerce(cls, x):
        return x if isinstance(x, Fraction) else cls(x)

    def __add__(self, o):
        o = Fraction.coerce(o)
        return Fraction(self.num * o.den + o.num * self.den, self.den * o.den)

    __radd__ = __add__

    def __sub__(self, o):
        o = Fraction.coerce(o)
        return Fraction(self.num * o.den - o.num * self.den, self.den * o.den)

    def __rsub__(self, o):
        return Fraction.coerce(o) - self

    def __mul__(self, o):
        o = Fraction.coerce(o)
        return Fraction(self.num * o.num, self.den * o.den)

    __rmul__ = __mul__

    def __truediv__(self, o):
        o = Fraction.coerce(o)
        return Fraction(self.num * o.den, self.den * o.num)

    def __rtruediv__(self, o):
        return Fraction.coerce(o) / self

    def __pow__(self, n):
        if n < 0:
            return Fraction(self.den ** -n, self.num ** -n)
        return Fraction(self.num ** n, self.den ** n)

    def __neg__(self):
        return Fraction(-self.num, self.den)

    def __abs__(self):
        return Fraction(abs(self.num), self.den)

    def __eq__(self, o):
        o = Fraction.coerce(o)
        return self.num == o.num and self.den == o.den

    def __lt__(self, o):
        o = Fraction.coerce(o)
        return self.num * o.den < o.num * self.den

    def __le__(self, o):
        return self == o or self < o

    def __gt__(self, o):
        return Fraction.coerce(o) < self

    def __ge__(self, o):
        return Fraction.coerce(o) <= self

    def __hash__(self):
        return hash((self.num, self.den))

    def __int__(self):
        return self.num // self.den if self.num >= 0 else -(-self.num // self.den)

    def __repr__(self):
        return 'Fraction(%d, %d)' % (self.num, self.den)

    def __str__(self):
        return str(self.num) if self.den == 1 else '%d/%d' % (self.num, self.den)


class Poly:
    def __init__(self, coeffs):
        coeffs = list(coeffs)
        while len(coeffs) > 1 and coeffs[-1] == 0:
            coeffs.pop()
        self.c = coeffs

    def __call__(self, x):
        acc = 0
        for a in reversed(self.c):
            acc = acc * x + a
        return acc

    def __add__(self, o):
        n = max(len(self.c), len(o.c))
        return Poly([(self.c[i] if i < len(self.c) else 0) + (o.c[i] if i < len(o.c) else 0) for i in range(n)])

    def __mul__(self, o):
        if not isinstance(o, Poly):
            return Poly([a * o for a in self.c])
        out = [0] * (len(self.c) + len(o.c) - 1)
        for i, a in enumerate(self.c):
            for j, b in enumerate(o.c):
                out[i + j] += a * b
        return Poly(out)

    def derivative(self):
        return Poly([i * a for i, a in enumerate(self.c)][1:] or [0])

    def __eq__(self, o):
        return self.c == o.c

    def __str__(self):
        terms = []
        for i in range(len(self.c) - 1, -1, -1):
            a = self.c[i]
            if a == 0 and len(self.c) > 1:
                continue
            coef = '' if a == 1 and i else str(a)
            terms.append(coef + ('x^%d' % i if i > 1 else 'x' if i == 1 else ''))
        return ' + '.join(terms)


h = Fraction(1, 2)
t = Fraction(1, 3)
print(h + t, h - t, h * t, h / t, t ** 3, h ** -2, -h, abs(Fraction(-3, 4)))
print(1 + h, 2 - t, 3 * t, 1 / t, h + 1, repr(Fraction(10, -4)), Fraction(Fraction(1, 2), 3))
total = Fraction(0)
for k in range(1, 11):
    total += Fraction(1, k)
print('H10 =', total, int(total), total < 3, total > Fraction(29, 10), float(total.num) / total.den > 2.9)
acc = Fraction(1)
acc *= 5
acc -= Fraction(1, 5)
print(acc, sorted([Fraction(3, 7), Fraction(1, 2), Fraction(2, 5), Fraction(-1, 9)]), max(h, t), min([h, t, Fraction(1)]))
print(len({Fraction(1, 2), Fraction(2, 4), Fraction(3, 6), h}), Fraction(4, 2) == 2, Fraction(1, 2) != t, Fraction(6, 4) <= Fraction(3, 2))
try:
    Fraction(1, 0)
except ZeroDivisionError as e:
    print('ZeroDivisionError:', e)
x = Fraction(1)
for _ in range(6):
    x = (x + 2 / x) / 2
print('sqrt2 ~', x, x.num ** 2 - 2 * x.den ** 2)
p = Poly([1, -3, 0, 2])
q = Poly([0, 1, 1])
print(p, '|', q, '|', p + q, '|', p * q, '|', p.derivative(), '|', p * 3)
print([p(v) for v in range(-2, 3)], p(Fraction(1, 2)), (p * q)(3) == p(3) * q(3), Poly([0, 0]) == Poly([0]))


def newton(poly, x0, steps):
    d = poly.derivative()
    x = Fraction(x0)
    for _ in range(steps):
        x = x - Fraction(poly(x)) / d(x)
    return x


r = newton(Poly([-2, 0, 1]), 1, 4)
print(r, float(r.num) / r.den > 1.414, newton(Poly([-6, 1, 1]), 5, 6) - 2 < Fraction(1, 10 ** 20))
