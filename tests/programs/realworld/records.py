# Dataclass-like value classes with __repr__, __eq__, __hash__, ordering and
# properties; used as dict keys and set members and sorted.

class Point:
    __slots__ = ('x', 'y')

    def __init__(self, x=0, y=0):
        self.x = x
        self.y = y

    def __repr__(self):
        return 'Point(x=%r, y=%r)' % (self.x, self.y)

    def __eq__(self, other):
        if not isinstance(other, Point):
            return NotImplemented
        return (self.x, self.y) == (other.x, other.y)

    def __hash__(self):
        return hash((self.x, self.y))

    def __add__(self, other):
        return Point(self.x + other.x, self.y + other.y)

    def __sub__(self, other):
        return Point(self.x - other.x, self.y - other.y)

    def __mul__(self, k):
        return Point(self.x * k, self.y * k)

    def __neg__(self):
        return Point(-self.x, -self.y)

    def __abs__(self):
        return abs(self.x) + abs(self.y)

    def __bool__(self):
        return bool(self.x or self.y)

    def __iter__(self):
        yield self.x
        yield self.y


class Version:
    def __init__(self, text):
        self.parts = tuple(int(p) for p in text.split('.'))

    @property
    def major(self):
        return self.parts[0]

    def __repr__(self):
        return "Version('%s')" % '.'.join(str(p) for p in self.parts)

    def __eq__(self, other):
        return self.parts == other.parts

    def __lt__(self, other):
        return self.parts < other.parts

    def __le__(self, other):
        return self.parts <= other.parts

    def __gt__(self, other):
        return self.parts > other.parts

    def __ge__(self, other):
        return self.parts >= other.parts

    def __hash__(self):
        return hash(self.parts)


class Employee:
    def __init__(self, name, age, salary):
        self.name, self.age, self._salary = name, age, salary

    @property
    def salary(self):
        return self._salary

    @salary.setter
    def salary(self, value):
        if value < 0:
            raise ValueError('salary must not be negative')
        self._salary = value

    def __repr__(self):
        return 'Employee(%r, %d, %d)' % (self.name, self.age, self._salary)

    def __eq__(self, other):
        return isinstance(other, Employee) and vars_of(self) == vars_of(other)


def vars_of(obj):
    return (obj.name, obj.age, obj._salary)


p, q = Point(1, 2), Point(3, -4)
print(p, q, p + q, p - q, q * 3, -p, abs(q), bool(Point()), bool(p))
print(p == Point(1, 2), p != Point(1, 2), p == (1, 2), p != 'x', list(p + q), tuple(q))
x, y = q
print(x, y, Point(y=5), Point(*q), Point(**{'x': 9, 'y': 8}))
seen = {Point(1, 2), Point(1, 2), Point(2, 1), Point(0, 0)}
print(len(seen), Point(2, 1) in seen, Point(5, 5) in seen)
visits = {}
for pt in [Point(0, 0), Point(1, 1), Point(0, 0), Point(0, 0)]:
    visits[pt] = visits.get(pt, 0) + 1
print(sorted((tuple(k), v) for k, v in visits.items()))

versions = [Version(v) for v in ['1.10.0', '1.2.3', '2.0', '1.2.10', '0.9.9', '1.2.3']]
print(sorted(versions))
print(max(versions), min(versions), Version('1.2') < Version('1.2.0'), Version('3.1') >= Version('3.0.9'))
print(len(set(versions)), versions.count(Version('1.2.3')), versions.index(Version('2.0')), versions[0].major)
print(sorted(versions, reverse=True)[:2], [v for v in versions if v > Version('1.2.3')])

staff = [Employee('ann', 31, 5000), Employee('bob', 25, 4200), Employee('cy', 42, 6100)]
staff[1].salary = 4500
try:
    staff[0].salary = -1
except ValueError as e:
    print('rejected:', e)
print(staff, staff[0] == Employee('ann', 31, 5000), staff[0] == 'ann')
print(sorted(staff, key=lambda e: e.age)[0].name, sum(e.salary for e in staff))
by_decade = {}
for e in staff:
    by_decade.setdefault(e.age // 10 * 10, []).append(e.name)
print(sorted(by_decade.items()))
print(repr([Point(i, i * i) for i in range(3)]), str(Point(7, 8)))
