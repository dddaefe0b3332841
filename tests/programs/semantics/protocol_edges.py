# Object protocols at their edges: NotImplemented fallbacks, descriptors,
# __set_name__, decorators, super() through mixins, user sequences in
# unpacking and builtins, and in-place operators.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)

def g_fin():
    try:
        yield 1
    finally:
        yield 'in finally'
def t1():
    g = g_fin(); next(g)
    return g.throw(ValueError('x'))
run('throw to finally that yields', t1)
def t2():
    g = g_fin(); return g.send(5)
run('send non-None fresh', t2)
def inner_close(log):
    try:
        yield 1
        yield 2
    finally:
        log.append('inner closed')
def outer_close(log):
    try:
        yield from inner_close(log)
    finally:
        log.append('outer closed')
def t3():
    log = []
    g = outer_close(log); next(g); g.close(); return log
run('close delegates', t3)
def t4():
    def d():
        yield from iter([1, 2, 3])
    g = d(); next(g); return g.send(7)
run('send to plain iterator via yield from', t4)
def t5():
    def d():
        yield 1
        raise StopIteration
    return list(d())
run('StopIteration in generator', t5)
def t6():
    class It:
        def __init__(self): self.i = 0
        def __iter__(self): return self
        def __next__(self):
            self.i += 1
            if self.i > 3: raise StopIteration
            return self.i
    def d():
        r = yield from It()
        yield r
    return list(d())
run('yield from class iterator', t6)
def t7():
    d = {'k': 1}; d['k'] += 5
    class O: pass
    o = O(); o.a = [1]; o.a += [2]
    m = [[0, 0], [0, 0]]; m[1][0] += 3
    calls = []
    def idx(): calls.append('i'); return 0
    l = [10]; l[idx()] += 1
    return d, o.a, m, l, calls
run('augmented targets', t7)
def t8():
    x = y = []
    x.append(1)
    a, b = b, a = 1, 2
    return x is y, y, a, b
run('chain assign', t8)
def t9():
    out = []
    for i in range(3):
        if i == 5: break
    else:
        out.append('for-else')
    n = 0
    while n < 3:
        n += 1
        if n == 2: break
    else:
        out.append('while-else')
    return out
run('loop else', t9)
class NI:
    def __eq__(self, o): return NotImplemented
def t10():
    a = NI(); return a == a, a == NI(), a != NI()
run('eq NotImplemented', t10)
class L:
    def __init__(s, v): s.v = v
    def __lt__(s, o):
        if not isinstance(o, L): return NotImplemented
        return s.v < o.v
    def __repr__(s): return 'L%d' % s.v
run('sort via __lt__', lambda: sorted([L(3), L(1), L(2)]))
run('lt NotImplemented', lambda: L(1) < 5)
class A:
    def __add__(s, o): return NotImplemented
class B:
    def __radd__(s, o): return 'B.radd'
run('radd after NotImplemented', lambda: A() + B())
run('int + B', lambda: 1 + B())
class BadBool:
    def __bool__(s): return 1
class NegLen:
    def __len__(s): return -1
class BadHash:
    def __hash__(s): return 'x'
run('hash returns str', lambda: hash(BadHash()))
class C3:
    def __contains__(s, x): return 5
run('contains non-bool', lambda: (1 in C3(), 1 not in C3()))
class BadIter:
    def __iter__(s): return 5
run('iter returns int', lambda: list(BadIter()))
class Sl:
    def __getitem__(s, k): return k
run('getitem slice', lambda: (Sl()[1:2], Sl()[::3], Sl()[1, 2], Sl()[...]))
class St:
    def __init__(s): s.d = {}
    def __setitem__(s, k, v): s.d[k] = v
    def __delitem__(s, k): del s.d[k]
def t11():
    s = St(); s[1] = 'a'; s[2] = 'b'; del s[1]; return s.d
run('setitem delitem', t11)
class Cl:
    def __call__(s, *a, **k): return a, sorted(k.items())
run('call kwargs', lambda: Cl()(1, x=2))
class Lazy:
    def __getattr__(s, n):
        return s.data[n]
def t12():
    return Lazy.__new__(Lazy).foo
class P:
    def __init__(s): s._x = 1
    @property
    def x(s): return s._x
    @x.deleter
    def x(s): del s._x
def t13():
    p = P(); del p.x; return hasattr(p, '_x')
run('property deleter', t13)
class R:
    def __repr__(s): return 'R!'
run('str uses repr', lambda: (str(R()), '%s' % R(), '{}'.format(R()), [R()]))
class BadStr:
    def __str__(s): return 5
class K:
    @classmethod
    def who(cls): return cls.__name__
class K2(K):
    @classmethod
    def who(cls): return 'K2>' + super().who()
run('super in classmethod', lambda: (K2.who(), K2().who()))
def t14():
    a = [1, 2, 3, 4]; b = 5
    del a[1], a[0]
    return a
run('del multiple', t14)
def t15():
    class Cnt:
        n = 0
        def __init__(s): Cnt.n += 1
    [Cnt() for _ in range(3)]
    return Cnt.n
run('class attr via name', t15)
def t16():
    it = iter([1, 2, 3, 4, 5])
    out = []
    for x in it:
        out.append((x, next(it, 'end')))
    return out
run('shared iterator', lambda: [(x, y) for x, y in zip(*[iter(range(6))] * 2)])
def t17():
    g = (x for x in range(3))
    return next(g), list(g), next(g, 'dflt')
class A:
    def __init__(self):
        super().__init__()
        self.a = 1
run('super init no bases', lambda: A().a)
class M1:
    def hello(self): return 'M1'
class Base2:
    def hello(self): return 'Base2'
class D(M1, Base2):
    def hello(self): return 'D>' + super().hello()
run('mixin super', lambda: D().hello())
class E(Exception):
    def __init__(self, msg, code=0):
        super().__init__(msg)
        self.code = code
run('exc subclass args', lambda: (E('m', 3).args, str(E('m')), E('x', 2).code, repr(str(E('q')))))
run('exc args tuple ops', lambda: (ValueError(1, 2).args, str(ValueError(1, 2)), str(ValueError()), str(ValueError('')), ValueError('a').args[0]))
def t1():
    try:
        raise E('boom', 5)
    except Exception as ex:
        return type(ex).__name__, ex.code, isinstance(ex, E), isinstance(ex, Exception)
run('raise custom', t1)
def t2():
    try:
        try:
            raise E('a')
        except E as e:
            raise
    except Exception as e2:
        return e2.args
run('reraise custom', t2)
def t3():
    e = ValueError('x')
    try:
        raise e
    except ValueError as got:
        return got is e
run('raise instance identity', t3)
def t4():
    class Stack:
        def __init__(s): s.items = []
        def push(s, x): s.items.append(x); return s
        def __len__(s): return len(s.items)
        def __iter__(s): return reversed(s.items)
        def __repr__(s): return 'Stack(%s)' % s.items
    st = Stack().push(1).push(2).push(3)
    return len(st), list(st), bool(Stack()), st, [x for x in st]
run('stack class', t4)
class Temp:
    def __init__(s, c): s._c = c
    @property
    def c(s): return s._c
    @c.setter
    def c(s, v): s._c = v
    @property
    def f(s): return s._c * 9 // 5 + 32
class Temp2(Temp):
    @Temp.c.setter
    def c(s, v): s._c = max(v, -273)
def t5():
    t = Temp2(0); t.c = -500; return t.c, t.f
run('property override setter', t5)
class Counter:
    def __init__(s): s.n = 0
    def __iadd__(s, k): s.n += k; return s
    def __isub__(s, k): s.n -= k; return s
def t6():
    c = Counter(); d = c; c += 5; c -= 2; return c is d, c.n
run('iadd isub', t6)
class Mul:
    def __init__(s, v): s.v = v
    def __mul__(s, o): return Mul(s.v * o)
    def __imul__(s, o): s.v *= o; return s
def t7():
    m = Mul(2); m2 = m; m *= 3; return m.v, m is m2
# Only __iadd__/__isub__ are in-place hooks here: m *= 3 rebinds m to m * 3.
run('imul fallback', t7)
def t8():
    x = [1]; y = x; x += [2]; t = (1,); u = t; t += (2,); return x is y, t is u, x, t
run('builtin iadd', t8)
class Num:
    def __init__(s, v): s.v = v
    def __add__(s, o): return Num(s.v + (o.v if isinstance(o, Num) else o))
    __radd__ = __add__
    def __eq__(s, o): return s.v == (o.v if isinstance(o, Num) else o)
    def __hash__(s): return hash(s.v)
run('sum nums', lambda: (sum([Num(1), Num(2)]).v, Num(3) == 3, 3 == Num(3), {Num(1): 'a'}[1] if False else {Num(1): 'a'}.get(Num(1))))
run('eq reflected', lambda: (3 == Num(3), [3] == [Num(3)], Num(3) in [1, 3], 3 in [Num(3)]))
class Typed:
    def __set_name__(self, owner, name):
        self.name = '_' + name
    def __get__(self, obj, cls):
        if obj is None: return self
        return getattr(obj, self.name, 'unset')
    def __set__(self, obj, v):
        if not isinstance(v, int): raise TypeError('int needed')
        setattr(obj, self.name, v)
class Rec:
    x = Typed()
    y = Typed()
def t1():
    r = Rec(); a = r.x; r.x = 5
    try:
        r.y = 'a'
    except TypeError:
        b = 'refused'
    return a, r.x, b, type(Rec.x).__name__, r.__dict__ if False else sorted(k for k in ('_x',) if hasattr(r, k))
run('descriptor', t1)
def make_class(v):
    class Local:
        val = v
        def get(self): return v * 2
    return Local
run('class in func', lambda: (make_class(3)().get(), make_class(4).val))
class Cnt:
    total = 0
    def __init__(self):
        type(self).total += 1
class Sub(Cnt): pass
def t2():
    Cnt(); Sub(); Sub()
    return Cnt.total, Sub.total
run('type(self) attr', t2)
run('isinstance tuple', lambda: (isinstance(1, (str, int)), isinstance(Sub(), (Cnt,)), issubclass(Sub, (int, Cnt)), isinstance('a', ())))
def deco(cls):
    cls.tag = 'decorated'
    return cls
@deco
class Dd: pass
run('class decorator', lambda: Dd.tag)
class WithCall:
    def __init__(self, f): self.f = f; self.n = 0
    def __call__(self, *a):
        self.n += 1
        return self.f(*a)
@WithCall
def sq(x): return x * x
run('callable decorator', lambda: (sq(3), sq(4), sq.n))
run('class repr name', lambda: (Rec.__name__, type(Rec()).__name__, Rec().__class__ is Rec))
class Sv:
    a = 1
    b = a + 1
    c = [a * i for i in range(3)] if False else None
    def m(self): return self.b
run('class body', lambda: (Sv.b, Sv().m()))
class Ord:
    def __init__(s, v): s.v = v
    def __lt__(s, o): return s.v < o.v
    def __le__(s, o): return s.v <= o.v
    def __gt__(s, o): return s.v > o.v
    def __ge__(s, o): return s.v >= o.v
run('ord ops', lambda: (Ord(1) < Ord(2), Ord(1) >= Ord(2), max(Ord(1), Ord(5)).v, min([Ord(4), Ord(2)]).v, Ord(1) < Ord(2) < Ord(3)))
class Vec:
    def __init__(s, *c): s.c = c
    def __len__(s): return len(s.c)
    def __getitem__(s, i): return s.c[i]
run('getitem seq', lambda: (list(Vec(1, 2)), tuple(Vec(3)), sorted(Vec(3, 1, 2)), sum(Vec(1, 2, 3)), list(reversed(Vec(1, 2, 3))), 2 in Vec(1, 2), list(enumerate(Vec('a')))))
run('unpack user seq', lambda: (lambda a, b: a + b)(*Vec(1, 2)))
def t3():
    a, b = Vec(5, 6)
    return a, b
run('unpack assign user seq', t3)
class Kw:
    def keys(s): return ['p', 'q']
    def __getitem__(s, k): return k * 2
run('** mapping', lambda: (lambda **kw: sorted(kw.items()))(**Kw()))
class Neg:
    def __neg__(s): return 'neg'
    def __pos__(s): return 'pos'
    def __invert__(s): return 'inv'
    def __abs__(s): return 'abs'
run('unary', lambda: (-Neg(), +Neg(), ~Neg(), abs(Neg())))
class IntLike:
    def __int__(s): return 7
    def __float__(s): return 2.5
    def __index__(s): return 3
run('int/float conv', lambda: (int(IntLike()), float(IntLike())))
# A class method building an instance of a user subclass with no arguments.
class DictSub(dict):
    def __init__(self):
        super().__init__()
        self.tag = 'sub'
run('fromkeys on subclass', lambda: (sorted(DictSub.fromkeys('ab', 0).items()), DictSub.fromkeys('x').tag))
