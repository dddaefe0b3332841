# User classes: lookup order, special methods, properties and descriptors,
# class and static methods, super, native bases.
class A:
    x = 1
    def who(self): return 'A'
    def __repr__(self): return '<A %d>' % self.x
class B(A):
    def who(self): return 'B>' + super().who()
class C(A):
    x = 3
    def who(self): return 'C>' + super().who()
class D(B, C):
    pass
d = D()
print(d.who(), d.x, D.x, isinstance(d, A), issubclass(D, C), issubclass(D, (int, B)))
print(type(d).__name__, D.__bases__ == (B, C), A.__bases__)

class V:
    def __init__(self, x, y): self.x, self.y = x, y
    def __add__(self, o): return V(self.x + o.x, self.y + o.y)
    def __sub__(self, o): return V(self.x - o.x, self.y - o.y)
    def __mul__(self, k): return V(self.x * k, self.y * k)
    def __eq__(self, o): return isinstance(o, V) and (self.x, self.y) == (o.x, o.y)
    def __lt__(self, o): return (self.x, self.y) < (o.x, o.y)
    def __len__(self): return 2
    def __getitem__(self, i): return (self.x, self.y)[i]
    def __iter__(self): return iter((self.x, self.y))
    def __contains__(self, v): return v in (self.x, self.y)
    def __call__(self, k): return self.x * k
    def __str__(self): return 'V(%s, %s)' % (self.x, self.y)
    def __bool__(self): return bool(self.x or self.y)
    def __neg__(self): return V(-self.x, -self.y)
    def __iadd__(self, o):
        self.x += o.x
        self.y += o.y
        return self
v = V(1, 2) + V(3, 4) * 2
print(v, v == V(7, 10), v != V(7, 10), V(1, 2) < V(1, 3), len(v), v[1], list(v), 10 in v, 3 in v, v(3), bool(V(0, 0)), -v)
w = V(1, 1)
w += V(1, 2)
print(w, sorted([V(3, 1), V(1, 2), V(2, 0)])[0])
try:
    hash(V(1, 2))
except TypeError as e:
    print('TypeError', e)

class P:
    def __init__(self): self._v = 0
    @property
    def v(self): return self._v
    @v.setter
    def v(self, value): self._v = value * 2
    @property
    def ro(self): return 'read-only'
    @staticmethod
    def s(a, b): return a + b
    @classmethod
    def c(cls, a): return cls.__name__ + str(a)
p = P()
p.v = 5
print(p.v, p.ro, P.s(1, 2), p.s(3, 4), P.c(1), p.c(2))
try:
    p.ro = 1
except AttributeError as e:
    print('AttributeError', e)

class Desc:
    def __get__(self, obj, owner): return 'got from %s' % owner.__name__
    def __set__(self, obj, value): obj.__dict__  # read-only copy
    def __set_name__(self, owner, name): print('set_name', owner.__name__, name)
class HasDesc:
    d = Desc()
print(HasDesc().d)

class MyList(list):
    def total(self): return sum(self)
m = MyList([1, 2, 3])
m.append(4)
print(len(m), m[0], m.total(), list(m), isinstance(m, list))

class Base:
    def __init__(self, v): self.v = v
class Derived(Base):
    def __init__(self, v):
        super().__init__(v * 10)
print(Derived(4).v)

class Bad:
    def __init__(self): return 1
try:
    Bad()
except TypeError as e:
    print('TypeError', e)
try:
    class X(list, dict): pass
except TypeError as e:
    print('TypeError', e)

class G:
    def __getattr__(self, name): return 'dyn_' + name
print(G().anything, getattr(G(), 'other'))
X = type('X', (), {'k': 5})
print(X.__name__, X().k)
try:
    type(1, 2)
except TypeError as e:
    print('TypeError', e)

class WithNew:
    def __new__(cls, v):
        o = super().__new__(cls)
        o.v = v
        return o
print(WithNew(9).v)

class Fin:
    def __del__(self): print('finalised')
f = Fin()
f = None
import gc
gc.collect()
print('after collect')
