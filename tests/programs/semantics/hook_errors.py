# Exceptions raised from user hooks in the middle of built-in operations
# (sort keys, __eq__/__hash__, iterators, repr): they propagate and the
# containers stay usable.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
def t1():
    l = [3, 1, 2, 'x', 0]
    try:
        l.sort(key=lambda v: 10 // v if isinstance(v, int) else v)
    except (TypeError, ZeroDivisionError) as e:
        pass
    return sorted(map(str, l)), len(l)
run('list intact after failing sort', t1)
class BadEq:
    def __hash__(self): return 1
    def __eq__(self, o): raise ValueError('eq boom')
def t2():
    d = {BadEq(): 1}
    return d[BadEq()]
run('eq raises in lookup', t2)
class BadHash:
    def __hash__(self): raise KeyError('hash boom')
def t3():
    s = {1, 2}
    try:
        s.add(BadHash())
    except KeyError:
        pass
    return sorted(s)
run('hash raises in add', t3)
class BadIter:
    def __iter__(self):
        yield 1
        raise IndexError('iter boom')
def t4():
    a, b = BadIter()
run('iter raises in unpack', t4)
def t5():
    def g():
        yield 1
        raise OSError('gen boom')
    return sum(g())
run('gen raises in sum', t5)
def t6():
    l = [1, 2, 3]
    try:
        l.extend(BadIter())
    except IndexError:
        pass
    return l
run('extend partial', t6)
def t7():
    d = {}
    try:
        d.update([(1, 2), (3,)])
    except ValueError:
        pass
    return d
run('update partial', t7)
def t8():
    class R:
        def __repr__(self): raise RuntimeError('repr boom')
    try:
        s = str([1, R()])
    except RuntimeError:
        s = 'failed'
    return s, str([1, 2])
run('repr raises', t8)
def t9():
    def key(v):
        if v == 2: raise StopIteration
        return v
    return sorted([3, 2, 1], key=key)
run('StopIteration from key', t9)
def t10():
    out = []
    for x in map(lambda v: 1 // v, [1, 0, 2]):
        out.append(x)
    return out
run('map raises mid-loop', t10)
def t11():
    it = iter([1, 2, 3])
    try:
        for v in it:
            if v == 2: raise ValueError
    except ValueError:
        pass
    return list(it)
run('iterator resumes after exception', t11)
def t12():
    x = [1, 2]
    try:
        x[5] = 0
    except IndexError:
        pass
    try:
        x.pop(7)
    except IndexError:
        pass
    return x
run('index errors leave list', t12)
