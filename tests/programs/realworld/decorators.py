# args: --pystack 32k
# Closures and decorators: counters, memoisation, call tracing, argument
# validation, decorators with parameters, class decorators, registries and
# function composition.

def make_counter(start=0, step=1):
    count = start

    def counter():
        nonlocal count
        value = count
        count += step
        return value

    return counter


c1, c2 = make_counter(), make_counter(100, -10)
print([c1() for _ in range(4)], [c2() for _ in range(4)], c1())

calls = []


def trace(fn):
    def wrapper(*args, **kwargs):
        parts = [repr(a) for a in args] + ['%s=%r' % kv for kv in sorted(kwargs.items())]
        calls.append('%s(%s)' % (fn.__name__, ', '.join(parts)))
        return fn(*args, **kwargs)
    return wrapper


def memoize(fn):
    cache = {}

    def wrapper(*args):
        if args not in cache:
            cache[args] = fn(*args)
        return cache[args]
    return wrapper


@memoize
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print(fib(30), fib(90))


@trace
def greet(name, greeting='hello', punct='!'):
    return '%s, %s%s' % (greeting, name, punct)


print(greet('ann'), greet('bob', greeting='hi'), greet('cy', punct='?', greeting='yo'))
print(len(calls), calls[1].endswith("greeting='hi')"))


def repeat(times):
    def decorate(fn):
        def wrapper(*args):
            return [fn(*args) for _ in range(times)]
        return wrapper
    return decorate


def check_types(*types):
    def decorate(fn):
        def wrapper(*args):
            for i, (a, t) in enumerate(zip(args, types)):
                if not isinstance(a, t):
                    raise TypeError('argument %d must be %s, not %s' % (i, t.__name__, type(a).__name__))
            return fn(*args)
        return wrapper
    return decorate


@repeat(3)
@check_types(int, str)
def label(n, s):
    return s * n


print(label(2, 'ab'))
for args in [(2, 3), ('x', 'y'), (0, '')]:
    try:
        print(label(*args))
    except TypeError as e:
        print('TypeError:', e)

registry = {}


def register(kind):
    def decorate(cls):
        registry[kind] = cls
        cls.kind = kind
        return cls
    return decorate


@register('circle')
class Circle:
    def __init__(self, r):
        self.r = r

    def area(self):
        return 314 * self.r * self.r // 100


@register('rect')
class Rect:
    def __init__(self, w, h):
        self.w, self.h = w, h

    def area(self):
        return self.w * self.h


shapes = [registry[k](*a) for k, a in [('circle', (2,)), ('rect', (3, 4)), ('circle', (10,))]]
print(sorted(registry), [(s.kind, s.area()) for s in shapes])


def compose(*fns):
    def composed(x):
        for f in reversed(fns):
            x = f(x)
        return x
    return composed


inc = lambda x: x + 1
dbl = lambda x: x * 2
print(compose(inc, dbl)(5), compose(dbl, inc)(5), compose()(7), compose(str, abs, inc)(-10))

adders = [lambda x, n=n: x + n for n in range(4)]
late = [lambda x: x + n for n in range(4)]
print([f(10) for f in adders], [f(10) for f in late])


def accumulator():
    items = []

    def add(x):
        items.append(x)
        return len(items)

    def total():
        return sum(items)

    return add, total


add, total = accumulator()
for v in (3, 4, 5):
    add(v)
print(total(), add(10), total())


def once(fn):
    done = []

    def wrapper(*a):
        if not done:
            done.append(fn(*a))
        return done[0]
    return wrapper


@once
def init(x):
    print('initialising with', x)
    return x * 2


print(init(5), init(6), init(7))


class CountCalls:
    def __init__(self, fn):
        self.fn = fn
        self.calls = 0

    def __call__(self, *args):
        self.calls += 1
        return self.fn(*args)


@CountCalls
def square(x):
    return x * x


print([square(i) for i in range(5)], square.calls)
