# Which protocol each operation uses (__iter__ over __getitem__, __contains__
# fallbacks), iterator identity and exhaustion, StopIteration values.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
class Both:
    def __iter__(self): return iter('it')
    def __getitem__(self, i): return 'gi'
    def __len__(self): return 7
run('iter preferred', lambda: (list(Both()), 'i' in Both(), len(Both())))
class OnlyIter:
    def __iter__(self):
        self.calls = getattr(self, 'calls', 0) + 1
        return iter([1, 2, 3])
run('in via iter', lambda: (2 in OnlyIter(), 5 in OnlyIter()))
class It:
    def __init__(self): self.n = 0
    def __iter__(self): return self
    def __next__(self):
        self.n += 1
        if self.n > 2: raise StopIteration('done')
        return self.n
def t1():
    it = It()
    return iter(it) is it, list(it), list(it)
run('iterator identity', t1)
def t2():
    def g():
        r = yield from It()
        yield r
    return list(g())
run('stop value through yield from', t2)
class WrongLen:
    def __len__(self): return 100
    def __iter__(self): return iter([1])
run('len hint ignored', lambda: (list(WrongLen()), tuple(WrongLen()), sorted(WrongLen())))
class Getter:
    def __getitem__(self, i):
        if i > 2: raise IndexError
        return chr(97 + i)
run('getitem iteration', lambda: (''.join(Getter()), list(enumerate(Getter())), sorted(dict(zip(Getter(), range(3))).items()), max(Getter())))
def t3():
    it = iter(Getter())
    return next(it), next(it), next(it)
run('iter of getitem', t3)
def t4():
    it = iter(Getter())
    list(it)
    return list(it)
run('exhausted getitem iter', t4)
def t5():
    g = (i for i in range(3))
    return iter(g) is g
run('genexp iter self', t5)
def t6():
    r = range(5)
    it1, it2 = iter(r), iter(r)
    next(it1)
    return next(it1), next(it2)
run('independent range iters', t6)
def t7():
    d = {'a': 1}
    it = iter(d.items())
    return next(it), list(it)
run('dict items iter', t7)
