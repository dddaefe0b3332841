# Reflected arithmetic hooks reached from built-in left operands (int, float,
# big int, str, list, tuple, None), identity equality without __eq__.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
class R:
    def __radd__(s, o): return ('radd', o)
    def __rsub__(s, o): return ('rsub', o)
    def __rmul__(s, o): return ('rmul', o)
    def __rtruediv__(s, o): return ('rtruediv', o)
    def __rfloordiv__(s, o): return ('rfloordiv', o)
    def __rmod__(s, o): return ('rmod', o)
    def __rpow__(s, o): return ('rpow', o)
    def __rlshift__(s, o): return ('rlshift', o)
    def __rrshift__(s, o): return ('rrshift', o)
    def __rand__(s, o): return ('rand', o)
    def __ror__(s, o): return ('ror', o)
    def __rxor__(s, o): return ('rxor', o)
r = R()
run('reflected with int', lambda: [1 + r, 1 - r, 2 * r, 1 / r, 1 // r, 1 % r, 2 ** r, 1 << r, 1 >> r, 1 & r, 1 | r, 1 ^ r])
run('reflected with float', lambda: [1.5 + r, 1.5 * r, 1.5 ** r])
run('reflected with str/list', lambda: ['a' + r, 'a' * r, [1] * r, [1] + r, (1,) + r])
run('reflected with big int', lambda: [2**70 + r, 2**70 * r])
run('reflected with None', lambda: None + r)
class NoOps: pass
run('no ops', lambda: NoOps() + 1)
run('no eq identity', lambda: (NoOps() == NoOps(), NoOps() != 1))
run('ne from eq', lambda: (lambda C: (C() != C(), C() == C()))(type('E', (), {'__eq__': lambda s, o: True})))
run('int * list', lambda: (3 * [0], [0] * 3, 2 * 'ab', 2 * (1,)))
run('str % tuple', lambda: '%s-%s' % ('a', 'b'))
run('str % dict', lambda: '%(x)s/%(y)d' % {'x': 'X', 'y': 5})
run('mod float', lambda: ('%.3f' % (2 / 8), '%5.1f|' % -0.25, '%g' % 1e-5, '%e' % 0.0))
