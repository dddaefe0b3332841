# Generator protocol: send/throw/close, finally blocks, yield from return values.
log = []

def echo():
    total = 0
    try:
        while True:
            try:
                x = yield total
            except ValueError as e:
                log.append('caught %s' % e)
                x = 100
            if x is None:
                break
            total += x
    finally:
        log.append('finally total=%d' % total)
    return total

g = echo()
print(next(g), g.send(1), g.send(2))
print(g.throw(ValueError('v')))
try:
    g.send(None)
except StopIteration as e:
    print('stop value', e.value, e.args)
print(log)

# close() runs finally; a second close is a no-op; send after close stops.
log.clear()
g = echo()
next(g)
g.send(5)
g.close()
g.close()
print(log)
try:
    next(g)
except StopIteration:
    print('closed gen stops')

# close() on a generator that yields in its handler is a RuntimeError.
def stubborn():
    try:
        yield 1
    except GeneratorExit:
        yield 2

s = stubborn()
next(s)
try:
    s.close()
except RuntimeError:
    print('RuntimeError on close')

# GeneratorExit caught and returned from is fine.
def polite():
    try:
        yield 1
    except GeneratorExit:
        log.append('bye')
        return
p = polite(); next(p); p.close(); print(log[-1])

# A close on a not-started generator does nothing.
def never():
    log.append('started')
    yield
n = never(); n.close(); print('started' in log)

# yield from: return value, delegated send and throw.
def inner(k):
    got = []
    for i in range(k):
        v = yield i
        got.append(v)
    return got

def outer():
    r1 = yield from inner(2)
    r2 = yield from inner(1)
    return (r1, r2)

o = outer()
print(next(o), o.send('a'), o.send('b'))
try:
    o.send('c')
except StopIteration as e:
    print(e.value)

def inner2():
    try:
        yield 'i1'
        yield 'i2'
    except KeyError as e:
        yield 'inner handled %s' % e.args[0]
    return 'inner done'

def outer2():
    r = yield from inner2()
    yield 'outer got ' + r

o = outer2()
print(next(o), o.throw(KeyError('k')), next(o))

# Exception not handled by inner passes through outer's handler.
def outer3():
    try:
        yield from inner(3)
    except IndexError:
        yield 'outer caught'
o = outer3(); next(o); print(o.throw(IndexError))

# yield from a plain iterable and from a list of generators.
def flat(xs):
    for x in xs:
        if isinstance(x, list):
            yield from flat(x)
        else:
            yield x
print(list(flat([1, [2, [3, [4]], 5], [[6]]])))

# return inside try/finally in a generator.
def ret_fin():
    try:
        yield 1
        return 'r'
    finally:
        log.append('rf')
r = ret_fin(); next(r)
try:
    next(r)
except StopIteration as e:
    print(e.value, log[-1])

# StopIteration raised in a for loop body propagates; iteration protocol uses it.
def gen_limit():
    yield 1
    yield 2
out = []
for v in gen_limit():
    out.append(v)
else:
    out.append('else')
print(out)

# Generator expressions: the first iterable is evaluated immediately, the rest late.
xs = [1, 2, 3]
ge = (x * y for x in xs for y in ys) if False else None
ys = [10]
ge = (x * y for x in xs for y in ys)
xs = [100]
ys = [1, 2]
print(list(ge))

# Closures in a loop capture the variable, default args capture the value.
fs = [lambda: i for i in range(3)]
gs = [lambda i=i: i for i in range(3)]
print([f() for f in fs], [g() for g in gs])

# Exhausted generator stays exhausted; list() of it is empty.
g = (c for c in 'ab')
print(list(g), list(g))

# Generator running itself is an error.
def selfref():
    yield next(me)
me = selfref()
try:
    next(me)
except ValueError:
    print('ValueError: already executing')

# throw into a fresh generator raises at the start.
def fresh():
    log.append('fresh body')
    yield 1
f = fresh()
try:
    f.throw(TypeError('t'))
except TypeError as e:
    print('fresh throw', e, 'fresh body' in log)
