# Closures whose captured variables are passed ahead of the arguments:
# binding by name, *rest, **kw, kw-only, generators, nonlocal with keywords.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
def mk():
    c1, c2 = 'C1', 'C2'
    def f(a, b=2, *rest, k=3, **kw):
        return c1, c2, a, b, rest, k, sorted(kw.items())
    def g(*args, **kw):
        return c1, args, sorted(kw.items())
    def h(a, b):
        return c2 + str(a) + str(b)
    def gen(x, *ys, z=0):
        yield c1
        yield x
        yield ys
        yield z
    return f, g, h, gen
f, g, h, gen = mk()
run('by name', lambda: f(b=1, a=2))
run('rest', lambda: f(1, 2, 3, 4, k=5, q=6))
run('only star', lambda: (g(), g(1, 2), g(x=1)))
run('kw swap', lambda: (h(b=1, a=2), h(1, b=2)))
run('missing', lambda: h(1))
run('dup', lambda: h(1, a=2))
run('gen closure', lambda: list(gen(1, 2, 3, z=4)))
run('gen closure kw', lambda: list(gen(x=9)))
def outer():
    n = 0
    def inc(by=1, *, times=1):
        nonlocal n
        for _ in range(times):
            n += by
        return n
    return inc
inc = outer()
run('nonlocal kw', lambda: (inc(), inc(5), inc(times=3), inc(by=2, times=2)))
run('lambda closure kw', lambda: (lambda x: (lambda y, z=x: (x, y, z)))(1)(z=3, y=2))
