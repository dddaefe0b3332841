# Argument binding: defaults, keyword-only, *args/**kwargs, and the error paths
# (error types are compared; the message texts are this system's own).
def f(a, b=2, *rest, c, d=4, **kw):
    return (a, b, rest, c, d, sorted(kw.items()))

cases = [
    ((1,), {'c': 3}),
    ((1, 5, 6, 7), {'c': 3, 'z': 9}),
    ((), {'a': 1, 'c': 3, 'd': 0}),
    ((1,), {'b': 7, 'c': 3, 'e': 1, 'f': 2}),
    ((1, 2, 3), dict(c=0, d=1)),
]
for args, kwargs in cases:
    print(f(*args, **kwargs))

def g(a, b, c, *, d):
    return a + b + c + d
print(g(1, 2, 3, d=4), g(1, 2, c=3, d=4), g(d=1, c=2, b=3, a=4))

def h(x, y=[]):
    y.append(x)
    return y
print(h(1), h(2), h(3, []))  # mutable default is shared

def k(*, only):
    return only

def m(a, b):
    return a - b

def errtype(fn, *args, **kwargs):
    try:
        fn(*args, **kwargs)
        return 'ok'
    except Exception as e:
        return type(e).__name__

bad = [
    ('missing kw-only', f, (1,), {}),
    ('too many', m, (1, 2, 3), {}),
    ('too few', m, (1,), {}),
    ('none', m, (), {}),
    ('dup', m, (1,), {'a': 2}),
    ('unknown kw', m, (1, 2), {'q': 3}),
    ('kw-only positionally', k, (1,), {}),
    ('kw-only missing', k, (), {}),
    ('kw-only after star', g, (1, 2, 3, 4), {}),
    ('star non-iterable', m, None, {}),
    ('kw mapping non-str', m, (1,), {}),
]
for name, fn, args, kwargs in bad:
    if args is None:
        try:
            fn(*5)
            r = 'ok'
        except Exception as e:
            r = type(e).__name__
    elif name == 'kw mapping non-str':
        try:
            fn(1, **{1: 2})
            r = 'ok'
        except Exception as e:
            r = type(e).__name__
    else:
        r = errtype(fn, *args, **kwargs)
    print(name, r)

# Defaults are evaluated once, at definition time.
counter = [0]
def tick():
    counter[0] += 1
    return counter[0]
def uses(v=tick()):
    return v
print(uses(), uses(), counter[0])

# Keyword-only default referencing an earlier global.
base = 10
def kd(*, x=base + 1):
    return x
base = 99
print(kd(), kd(x=0))

# Call-site unpacking order and mixing.
def show(*a, **k):
    return a, sorted(k.items())
print(show(1, *[2, 3], 4, *(), x=1, **{'y': 2}, z=3))
print(show(*'ab', *range(2)))
d = {'a': 1}
print(show(**d, b=2))

# Lambda with defaults and star args.
lam = lambda a, *r, k=3, **kw: (a, r, k, kw)
print(lam(1, 2, k=4), lam(0))

# Star-assignment.
a, *b, c = range(6)
print(a, b, c)
*a, b = 'xyz'
print(a, b)
a, (b, *c), d = 1, [2, 3, 4], 5
print(a, b, c, d)
first, *_ = [9]
print(first, _)
for x, *y in [(1, 2, 3), (4,)]:
    print(x, y)
try:
    a, *b, c = [1]
except ValueError:
    print('ValueError star too short')
try:
    a, b = 1, 2, 3
except ValueError as e:
    print('ValueError', e)
try:
    a, b = 5
except TypeError:
    print('TypeError unpack int')
