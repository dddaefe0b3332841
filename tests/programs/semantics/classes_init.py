# Inheritance of construction and special methods: super() with keywords,
# in properties and nested functions, __new__/__init__ interplay,
# static and class methods overridden in subclasses, inherited __hash__.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
class H:
    def __init__(s, v): s.v = v
    def __hash__(s): return s.v
    def __eq__(s, o): return s.v == o.v
class HSub(H):
    pass
class EqSub(H):
    def __eq__(s, o): return True
run('inherited hash', lambda: (hash(HSub(5)), len({HSub(1), HSub(1)})))
# A subclass that defines only __eq__ keeps the __hash__ it inherits here
# (CPython sets it to None).
run('eq in subclass keeps inherited hash', lambda: hash(EqSub(3)))
class A:
    def __init__(self, **kw):
        self.kw = kw
    @property
    def p(self): return 'A.p'
class B(A):
    def __init__(self, x, **kw):
        super().__init__(extra=x, **kw)
    @property
    def p(self):
        return 'B>' + super().p
    def later(self):
        def inner():
            return super(B, self).p
        return inner()
run('super kwargs', lambda: sorted(B(1, y=2).kw.items()))
run('super in property', lambda: B(0).p)
run('super in nested explicit', lambda: B(0).later())
class C(B):
    def __init__(self):
        super().__init__(x='c')
run('super chain 3', lambda: (C().kw, C().p))
class Base:
    def __init__(self):
        self.log = ['Base']
class Mid(Base):
    def __init__(self):
        super().__init__()
        self.log.append('Mid')
class Leaf(Mid):
    def __init__(self):
        super().__init__()
        self.log.append('Leaf')
run('init chain', lambda: Leaf().log)
class St:
    @staticmethod
    def s(x): return x * 2
class St2(St):
    @staticmethod
    def s(x): return St.s(x) + 1
run('static override', lambda: (St2.s(3), St2().s(3)))
class Cm:
    n = 'Cm'
    @classmethod
    def make(cls): return cls.n
class Cm2(Cm):
    n = 'Cm2'
run('classmethod cls', lambda: (Cm.make(), Cm2.make(), Cm2().make()))
class WithNew:
    def __new__(cls, v):
        inst = super().__new__(cls)
        inst.v = v * 10
        return inst
    def __init__(self, v):
        self.w = v
run('new and init', lambda: (WithNew(2).v, WithNew(2).w))
class Singleton:
    _inst = None
    def __new__(cls):
        if cls._inst is None:
            cls._inst = super().__new__(cls)
        return cls._inst
run('singleton', lambda: Singleton() is Singleton())
class NewOther:
    def __new__(cls):
        return 42
    def __init__(self):
        raise RuntimeError('should not run')
run('new returns other', lambda: NewOther())
