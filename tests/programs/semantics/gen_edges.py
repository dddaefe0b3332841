# Generator and iteration edge cases: throw inside loops, return in finally,
# send loops, delegation return values, generator-expression binding, mutation
# while iterating (overwrite and remove only: growth is not checked here).
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
def t1():
    d = {1: 1, 2: 2}
    for k in d:
        d[k + 10] = 0
def t1b():
    d = {1: 1, 2: 2}
    for k in d:
        d[k] = 5
    return sorted(d.items())
run('dict overwrite during iter', t1b)
def t2():
    s = {1, 2}
    for k in s:
        s.add(k + 10)
def t3():
    l = [1, 2, 3]
    out = []
    for x in l:
        out.append(x)
        if x == 1: l.remove(x)
    return out
run('list remove during iter', t3)
def t4():
    return sorted({x: y for x, y in zip('abc', range(3)) if y}.items()), sorted({(x, x % 2) for x in range(4)})
run('comp', t4)
def t5():
    return [1 / x for x in (1, 0)]
run('exc in comp', t5)
def t6():
    def gen():
        for i in range(3):
            try:
                yield i
            except ValueError:
                yield 'handled %d' % i
    g = gen()
    return next(g), g.throw(ValueError), next(g), next(g), g.throw(ValueError)
run('throw loop', t6)
def t7():
    def gen():
        try:
            yield 1
        finally:
            return 'final'
    g = gen(); next(g)
    try:
        g.throw(KeyError)
    except StopIteration as e:
        return 'stop', e.value
run('return in finally swallows throw', t7)
def t8():
    def gen():
        yield 1
    g = gen()
    next(g)
    try:
        next(g)
    except StopIteration as e:
        return e.value, e.args
run('stop none', t8)
def t9():
    def gen():
        x = yield
        while True:
            x = yield x * 2
    g = gen(); next(g)
    return [g.send(i) for i in range(4)]
run('send loop', t9)
def t10():
    def averager():
        total = n = 0
        avg = None
        while True:
            v = yield avg
            if v is None:
                return (n, avg)
            total += v; n += 1; avg = total / n
    def grouper(res, key):
        while True:
            res[key] = yield from averager()
    res = {}
    for key, vals in (('a', [1, 2, 3]), ('b', [10, 20])):
        g = grouper(res, key); next(g)
        for v in vals: g.send(v)
        g.send(None)
    return sorted(res.items())
run('averager', t10)
def t11():
    gens = [(i * j for j in range(3)) for i in range(3)]
    return [list(g) for g in gens]
run('genexp capture', t11)
def t12():
    x = 10
    g = (x + i for i in range(3))
    x = 20
    return list(g)
run('genexp late free var', t12)
def t13():
    def g():
        yield 1
        yield 2
    it = g()
    for a in it:
        for b in it:
            return a, b
run('shared gen nested for', t13)
def t14():
    it = iter(range(3))
    return list(zip(it, it)), list(it)
run('zip same iter', t14)
def t15():
    def g():
        try:
            yield 1
        except GeneratorExit:
            raise ValueError('in close')
    x = g(); next(x); x.close()
run('close raises other', t15)
def t16():
    def g():
        yield 1
        yield 2
    out = []
    for v in g():
        try:
            out.append(v)
            raise StopIteration
        except StopIteration:
            out.append('caught')
    return out
run('StopIteration in for body', t16)
def t17():
    def g():
        yield from range(3)
        return 'done'
    def h():
        r = yield from g()
        yield r
    return list(h())
run('yield from range', t17)
def t18():
    def g():
        v = yield from [1, 2]
        yield v
    return list(g())
run('yield from list value', t18)
def t19():
    def g(n):
        if n > 0:
            v = yield from g(n - 1)
            return v + 1
        return 0
        yield
    try:
        next(g(5))
    except StopIteration as e:
        return e.value
run('nested return values', t19)
