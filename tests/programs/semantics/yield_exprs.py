# yield used as an expression inside displays, arithmetic, conditionals,
# loops and handlers (evaluation order is observable through send), and
# decorators around functions, generators and methods.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
def drive(gen, sends):
    out = [next(gen)]
    try:
        for s in sends:
            out.append(gen.send(s))
    except StopIteration as e:
        out.append(('ret', e.value))
    return out
def g1():
    r = [(yield 'a'), (yield 'b')]
    return r
run('yield in list', lambda: drive(g1(), [1, 2]))
def g2():
    d = {(yield 'k'): (yield 'v')}
    return d
run('yield in dict display', lambda: drive(g2(), ['key', 'val']))
def g3():
    x = (yield 1) + (yield 2) * (yield 3)
    return x
run('yield arith order', lambda: drive(g3(), [10, 20, 30]))
def g4():
    return (yield 'q') if (yield 'c') else 'no'
run('yield in ternary', lambda: (drive(g4(), [True, 'ans']), drive(g4(), [False])))
def g6():
    total = 0
    while (v := (yield total)) is not None:
        total += v
    return total
run('walrus yield loop', lambda: drive(g6(), [1, 2, 3, None]))
def g7():
    try:
        v = yield 'x'
    except ValueError:
        v = 'handled'
    else:
        v = 'else:' + str(v)
    finally:
        yield 'fin'
    return v
run('yield try else finally', lambda: drive(g7(), ['s', None]))
def g8():
    for i in (yield 'give list'):
        yield i * 2
run('yield as iterable', lambda: drive(g8(), [[1, 2], None, None]))
def deco(tag):
    def wrap(f):
        def inner(*a, **k):
            return tag + ':' + str(f(*a, **k))
        return inner
    return wrap
@deco('outer')
@deco('inner')
def decorated(x, y=1):
    return x + y
run('stacked decorators', lambda: (decorated(1), decorated(1, y=5)))
def gen_deco(f):
    def inner(*a):
        return list(f(*a))
    return inner
@gen_deco
def gd(n):
    yield from range(n)
run('decorated generator', lambda: gd(3))
class K:
    @deco('m')
    def m(self, v):
        return v * 2
run('decorated method', lambda: K().m(4))
def t1():
    y = 1
    f = lambda x, g=lambda: y: x + g()
    y = 10
    return f(1)
run('lambda default lambda', t1)
