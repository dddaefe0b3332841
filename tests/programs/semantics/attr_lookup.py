# Attribute lookup corners: properties raising, hasattr/getattr defaults,
# methods added to classes, class attribute deletion, explicit super(),
# subclasses of built-in types.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
class P:
    @property
    def missing(self): raise AttributeError('nope')
    @property
    def broken(self): raise ValueError('bad')
    def meth(self): return 'm'
run('getattr default on property AttributeError', lambda: getattr(P(), 'missing', 'dflt'))
run('hasattr property AttributeError', lambda: hasattr(P(), 'missing'))
run('hasattr property ValueError', lambda: hasattr(P(), 'broken'))
run('class access property', lambda: type(P.missing).__name__)
def t1():
    p = P()
    return p.meth == p.meth, p.meth is p.meth, P.meth(p)
run('bound methods', t1)
def t2():
    p = P()
    p.meth = lambda: 'instance'
    return p.meth(), P().meth()
run('instance shadows method', t2)
def helper(self): return 'helper of ' + type(self).__name__
def t3():
    P.extra = helper
    return P().extra()
run('function added to class', t3)
def t4():
    class Q:
        def __getattr__(self, n):
            if n == 'dyn': return 42
            raise AttributeError(n)
    q = Q()
    return q.dyn, getattr(q, 'zzz', 'd'), hasattr(q, 'zzz')
run('getattr dyn', t4)
def t5():
    class A:
        x = 1
    class B(A):
        pass
    B.x = 2
    a = A(); b = B()
    del B.x
    return a.x, b.x
run('class attr delete', t5)
def t6():
    class A:
        def __init__(self): self.v = 1
    a = A()
    setattr(a, 'w', 2)
    delattr(a, 'v')
    return hasattr(a, 'v'), a.w, getattr(a, 'v', None)
run('setattr/delattr', t6)
def t7():
    class A:
        def f(self): return 'A'
    class B(A):
        def f(self): return 'B' + A.f(self)
    class C(B):
        def f(self): return 'C' + super(B, self).f()
    return C().f()
run('explicit super(B, self)', t7)
def t8():
    class A:
        def __repr__(self): return 'A()'
    return repr([A(), (A(),), {1: A()}])
run('repr nested', t8)
def t9():
    class S(str):
        def shout(self): return self.upper() + '!'
    s = S('hi')
    return s.shout(), s + 'x', len(s), isinstance(s, str), s == 'hi', {s: 1}['hi']
run('str subclass', t9)
def t10():
    class I(int):
        def double(self): return self * 2
    i = I(21)
    return i.double(), i + 1, i == 21, str(i)
run('int subclass', t10)
def t11():
    class L(list):
        def total(self): return sum(self)
    l = L([1, 2]); l.append(3)
    return l.total(), len(l), l[1], l + [4], type(l).__name__
run('list subclass', t11)
