# Classes: properties with inheritance, super() chains, class vs instance
# attributes, __eq__/__hash__, iteration protocols, truthiness, operators.
class Base:
    kind = 'base'
    count = 0
    def __init__(self, v):
        self._v = v
        Base.count += 1
    @property
    def v(self):
        return self._v
    @v.setter
    def v(self, x):
        if x < 0:
            raise ValueError('negative')
        self._v = x
    def describe(self):
        return 'Base(%s)' % self.v

class Mid(Base):
    def __init__(self, v, w):
        super().__init__(v)
        self.w = w
    def describe(self):
        return 'Mid<' + super().describe() + ',%s>' % self.w

class Leaf(Mid):
    kind = 'leaf'
    @property
    def v(self):
        return self._v * 100
    def describe(self):
        return 'Leaf[' + super().describe() + ']'

b, m, l = Base(1), Mid(2, 'w'), Leaf(3, 'z')
print(b.describe(), m.describe(), l.describe(), Base.count)
m.v = 7
print(m.v)
try:
    m.v = -1
except ValueError as e:
    print('setter refused', e)
try:
    l.v = 5   # Leaf's property has no setter
except AttributeError:
    print('read-only in Leaf')
print(b.kind, l.kind, Mid.kind)
b.kind = 'mine'
print(b.kind, Base.kind, Mid(0, 0).kind)
del b.kind
print(b.kind)
Base.kind = 'changed'
print(m.kind, l.kind)

# Class attribute mutable shared vs rebinding.
class Bag:
    items = []
    def add(self, x):
        self.items.append(x)
a1, a2 = Bag(), Bag()
a1.add(1); a2.add(2)
a1.items = ['own']
print(a1.items, a2.items, Bag.items)

# __eq__ and __hash__.
class Point:
    def __init__(self, x, y):
        self.x, self.y = x, y
    def __eq__(self, o):
        return isinstance(o, Point) and (self.x, self.y) == (o.x, o.y)
    def __hash__(self):
        return hash((self.x, self.y))
    def __repr__(self):
        return 'P(%d,%d)' % (self.x, self.y)
ps = {Point(1, 2), Point(1, 2), Point(2, 1)}
print(len(ps), Point(1, 2) in ps, Point(3, 3) in ps, Point(1, 2) != Point(1, 2), Point(0, 0) == 0)
d = {Point(0, 1): 'a'}
d[Point(0, 1)] = 'b'
print(d)

class EqOnly:
    def __eq__(self, o):
        return True
try:
    hash(EqOnly())
    print('hashable')
except TypeError:
    print('EqOnly unhashable')

# Iteration protocols.
class Countdown:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n
print(list(Countdown(4)), sum(Countdown(5)), max(Countdown(3)))

class Seq:
    def __getitem__(self, i):
        if i >= 4:
            raise IndexError
        return i * i
print(list(Seq()), 9 in Seq(), 5 in Seq(), [x for x in Seq() if x])

class Box:
    def __init__(self, *xs):
        self.xs = xs
    def __contains__(self, x):
        return x in self.xs or x == 'magic'
    def __len__(self):
        return len(self.xs)
print('magic' in Box(), 2 in Box(1, 2), 3 not in Box(1, 2), len(Box(1, 2, 3)), bool(Box()), bool(Box(0)))

class Flag:
    def __init__(self, b):
        self.b = b
    def __bool__(self):
        return self.b
print([bool(Flag(x)) for x in (True, False)], 'yes' if Flag(True) else 'no', not Flag(False))
print(Flag(False) or 'fallback', (Flag(True) and 'both'))

# Operators.
class Vec:
    def __init__(self, *c):
        self.c = list(c)
    def __add__(self, o):
        if isinstance(o, Vec):
            return Vec(*[a + b for a, b in zip(self.c, o.c)])
        return Vec(*[a + o for a in self.c])
    def __radd__(self, o):
        return Vec(*[o + a for a in self.c])
    def __sub__(self, o):
        return Vec(*[a - b for a, b in zip(self.c, o.c)])
    def __mul__(self, k):
        return Vec(*[a * k for a in self.c])
    def __rmul__(self, k):
        return self * k
    def __neg__(self):
        return Vec(*[-a for a in self.c])
    def __abs__(self):
        return sum(a * a for a in self.c)
    def __iadd__(self, o):
        self.c = [a + b for a, b in zip(self.c, o.c)]
        return self
    def __eq__(self, o):
        return self.c == o.c
    def __lt__(self, o):
        return abs(self) < abs(o)
    def __getitem__(self, i):
        return self.c[i]
    def __call__(self, k):
        return self.c[k % len(self.c)]
    def __repr__(self):
        return 'Vec%r' % (tuple(self.c),)

v, w = Vec(1, 2), Vec(10, 20)
print(v + w, v + 1, 1 + v, 3 * v, v * 3, -v, abs(w), v - w)
print(sum([v, w], Vec(0, 0)), sum([v, w, v], 0))
u = v
u += w
print(u is v, v)
u -= w      # no __isub__: falls back to __sub__, new object
print(u is v, u, v)
print(v(5), v[-1], v[::-1], sorted([w, v, Vec(0, 0)]), min(w, v), v == Vec(11, 22))

# __getattr__ fallback only for missing attributes.
class Proxy:
    def __init__(self, target):
        self.target = target
        self.hits = 0
    def __getattr__(self, name):
        self.hits += 1
        if name.startswith('no_'):
            raise AttributeError(name)
        return getattr(self.target, name)
p = Proxy('hello')
print(p.upper(), p.count('l'), p.hits, p.target)
print(hasattr(p, 'no_such'), getattr(p, 'no_x', 'dflt'), p.hits)

# Dataclass-like pattern with class-level field defaults.
class Record:
    fields = ('name', 'qty', 'price')
    defaults = {'qty': 1, 'price': 0.5}
    def __init__(self, **kw):
        for f in self.fields:
            setattr(self, f, kw.get(f, self.defaults.get(f)))
    def __repr__(self):
        return 'Record(%s)' % ', '.join('%s=%r' % (f, getattr(self, f)) for f in self.fields)
    def __eq__(self, o):
        return type(o) is type(self) and all(getattr(self, f) == getattr(o, f) for f in self.fields)
    __hash__ = None
r = Record(name='nut', qty=3)
print(r, r == Record(name='nut', qty=3, price=0.5), r == Record(name='bolt'))
try:
    {r}
except TypeError:
    print('Record unhashable')

# classmethod / staticmethod through instances and subclasses.
class Shape:
    registry = []
    @classmethod
    def make(cls, *a):
        obj = cls(*a)
        Shape.registry.append(type(obj).__name__)
        return obj
    @staticmethod
    def unit():
        return 1
class Sq(Shape):
    def __init__(self, s=1):
        self.s = s
print(type(Sq.make(2)).__name__, Sq().make().s, Sq.unit(), Sq().unit(), Shape.registry)
