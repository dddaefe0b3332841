# Generators: iteration, send/throw/close, yield from, return values.

def count(n):
    i = 0
    while i < n:
        yield i
        i += 1
    return 'done'

print(list(count(4)), sum(count(5)), [x * 2 for x in count(3)])

def only_return():
    return 5
    yield

for x in only_return():
    print('never')
g = only_return()
try:
    g.send(None)
except StopIteration as e:
    print('StopIteration', e.value)

def echo():
    got = []
    while True:
        v = yield len(got)
        if v is None:
            return got
        got.append(v)

g = echo()
try:
    g.send(1)
except TypeError as e:
    print('TypeError', e)
print(g.send(None), g.send('a'), g.send('b'))
try:
    next(g)
except StopIteration as e:
    print('returned', e.value)
try:
    next(g)
except StopIteration as e:
    print('finished', e.value)

# throw: caught inside, or propagating and finishing the generator
def catcher():
    while True:
        try:
            yield 'ready'
        except ValueError as e:
            yield 'caught ' + str(e)

g = catcher()
print(next(g), g.throw(ValueError('x')), next(g))
g2 = count(3)
next(g2)
try:
    g2.throw(KeyError('boom'))
except KeyError as e:
    print('propagated', e)
print(list(g2))

# close runs finally blocks; yielding in finally is refused
log = []
def closer():
    try:
        yield 1
        yield 2
    finally:
        log.append('finally')

g = closer()
next(g)
g.close()
g.close()
print(log)

def stubborn():
    try:
        yield 1
    finally:
        yield 2

g = stubborn()
next(g)
try:
    g.close()
except RuntimeError as e:
    print('RuntimeError', e)

# yield from delegates iteration, send and the return value
def inner():
    x = yield 'i1'
    yield 'i2 got %s' % x
    return 'inner result'

def outer():
    r = yield from inner()
    yield 'outer got ' + r
    yield from [10, 20]

g = outer()
print(next(g), g.send('S'), next(g), next(g), next(g))

# StopIteration inside a generator body becomes RuntimeError
def leaky():
    yield 1
    raise StopIteration

try:
    list(leaky())
except RuntimeError as e:
    print('RuntimeError', e)

# generator expressions, with closures and nested loops
n = 3
print(list(x + n for x in range(3)), list((a, b) for a in range(2) for b in 'xy' if b != 'x'))
print(next(x for x in range(5) if x > 2))

# pend_throw schedules an exception for the next resumption
def waiter():
    try:
        yield 1
        yield 2
    except OSError as e:
        yield 'pending ' + str(e)

g = waiter()
next(g)
print(g.pend_throw(OSError('later')))
print(next(g))

# yield from over an object whose __next__ raises StopIteration with a value
class It:
    def __init__(self):
        self.n = 0
    def __iter__(self):
        return self
    def __next__(self):
        self.n += 1
        if self.n > 2:
            raise StopIteration(7)
        return self.n

def delegate():
    r = yield from It()
    yield 'got %s' % r
print(list(delegate()))
