# Generators that suspend inside with-blocks and deep yield-from chains:
# close/throw reach the innermost frame and every __exit__/finally runs.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
log = []
class CM:
    def __enter__(self): log.append('enter'); return self
    def __exit__(self, et, ev, tb):
        log.append('exit ' + (et.__name__ if et else 'None'))
        return False
def gw():
    with CM():
        yield 1
        yield 2
def t1():
    log.clear(); g = gw(); next(g); g.close(); return list(log)
run('close inside with', t1)
def t2():
    log.clear(); g = gw(); next(g)
    try:
        g.throw(KeyError('x'))
    except KeyError:
        pass
    return list(log)
run('throw inside with', t2)
def chain(n):
    if n == 0:
        try:
            x = yield 'leaf'
            while True:
                x = yield 'leaf got %s' % x
        except ValueError as e:
            return 'leaf caught ' + e.args[0]
    r = yield from chain(n - 1)
    return '%d<%s' % (n, r)
def t3():
    g = chain(20)
    a = next(g); b = g.send('s1'); c = g.send('s2')
    try:
        g.throw(ValueError('deep'))
    except StopIteration as e:
        return a, b, c, e.value[:20]
run('deep chain throw', t3)
def t4():
    g = chain(10); next(g); g.close()
    try:
        next(g)
    except StopIteration:
        return 'closed'
run('deep chain close', t4)
def fin_raise():
    try:
        yield 1
    finally:
        raise KeyError('in finally')
def t5():
    g = fin_raise(); next(g)
    try:
        g.close()
    except KeyError as e:
        return 'close raised ' + e.args[0]
run('finally raises on close', t5)
def sub():
    yield 1
    return 'sub done'
def top():
    r = yield from sub()
    log.append(r)
    yield 'after'
def t6():
    log.clear(); g = top(); next(g)
    v = g.send(None)
    return v, list(log)
run('send completes sub', t6)
def t7():
    def g():
        yield from ()
        return 'empty'
    try:
        next(g())
    except StopIteration as e:
        return e.value
run('yield from empty', t7)
def t8():
    def inner():
        try:
            yield 1
        except GeneratorExit:
            log.append('inner exit')
            raise
    def outer():
        try:
            yield from inner()
        finally:
            log.append('outer fin')
    log.clear(); g = outer(); next(g); g.close(); return list(log)
run('close through yield from', t8)
def t9():
    def g():
        try:
            yield
        except Exception as e:
            yield repr(type(e).__name__)
    x = g(); next(x)
    return x.throw(ZeroDivisionError())
run('throw instance', t9)
def t10():
    def g():
        for i in range(3):
            yield i
    x = g()
    out = [next(x)]
    out += list(x)
    return out
run('partial then list', t10)
def t11():
    def g():
        val = yield 1
        log.append(val)
        yield 2
    log.clear(); x = g()
    r = [x.send(None), x.send('hi')]
    return r, list(log)
run('send None first', t11)
