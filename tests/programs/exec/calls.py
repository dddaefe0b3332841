# Argument binding: positional, defaults, keywords, *args, **kwargs,
# keyword-only parameters, starred calls, and every binding error.

def show(f, *args, **kwargs):
    try:
        print(f(*args, **kwargs))
    except TypeError as e:
        print('TypeError:', e)

def f(a, b=2):
    return (a, b)

def g(a, *rest, k, j=1, **kw):
    return (a, rest, k, j, sorted(kw.items()))

def h(*, k):
    return k

def one(a):
    return a

show(f, 1)
show(f, 1, 3)
show(f, b=5, a=4)
show(f)
show(f, b=3)
show(f, 1, 2, 3)
show(g, 1, 2, 3, k=4)
show(g, 1, k=4, j=5, z=6, y=7)
show(g, 1)
show(h)
show(h, k=9)
show(one, 1, a=1)
show(one, x=1)
show(g, 1, k=2, a=3)

# starred calls: any iterable, mappings with keys()/__getitem__, mixtures
class Mapping:
    def keys(self):
        return ['x', 'y']
    def __getitem__(self, key):
        return key * 2

def kw_only(**kw):
    return sorted(kw.items())

print(f(*range(2)), f(*'ab'), f(*[1], **{'b': 9}))
print(kw_only(**Mapping()), kw_only(a=1, **{'b': 2}))
print(g(*range(3), **{'k': 1}))
show(f, 1, **{'a': 2})

def count(*args, **kwargs):
    return len(args), len(kwargs)
print(count(*range(100)), count(*[1, 2], 3, *(4,)), count(**dict(zip('abcdef', range(6)))))
# an iterable of unknown length grows the argument array as it goes
print(count(*(x for x in range(50)), *iter('abc'), x=1), sum(*[(v for v in range(10))]))

# native functions check their counts
show(len)
show(len, [1], [2])
show(divmod, 1)
show(abs, x=1)
show(isinstance, 1)
show(min)
show(getattr, 1)
show(getattr, 1, 'x', 2, 3)

# defaults are evaluated once, keyword defaults too
def acc(x, into=[]):
    into.append(x)
    return into
acc(1)
print(acc(2))
def kwd(*, opt='d' + 'ef'):
    return opt
print(kwd(), kwd(opt=1))

# methods bind self; bound methods are first-class
class C:
    def __init__(self, v):
        self.v = v
    def get(self, add=0):
        return self.v + add
c = C(10)
m = c.get
print(m(), m(5), C.get(c, 1), m == c.get)

# lambdas and calling results of calls
adders = [lambda x, n=n: x + n for n in range(3)]
print([a(10) for a in adders], (lambda: (lambda y: y * 2))()(21))

# deep recursion ends in an error, and the interpreter goes on
def down(n):
    return down(n + 1)
try:
    down(0)
except RuntimeError as e:
    print('RuntimeError', str(e) in ('maximum recursion depth exceeded', 'pystack exhausted') or str(e))
print('still running')
