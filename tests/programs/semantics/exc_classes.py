# User exception classes: __init__ with and without super(), raising a class
# (which instantiates it with no arguments), dispatch by base, chaining.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
class E1(Exception):
    def __init__(self, a, b):
        self.a = a
run('no super args', lambda: (E1(1, 2).args, E1(1, 2).a, str(E1(1, 2))))
class E2(ValueError):
    pass
run('subclass of ValueError', lambda: (E2('x').args, isinstance(E2(), ValueError), issubclass(E2, Exception), str(E2(3))))
class E3(Exception):
    def __str__(self):
        return 'custom:' + ','.join(map(str, self.args))
run('custom str', lambda: (str(E3(1, 2)), '%s' % E3('z')))
def t1():
    try:
        raise E2('v')
    except ValueError as e:
        return type(e).__name__
run('catch by base', t1)
def t2():
    errors = []
    for exc in (E1(1, 2), E2(), E3(), KeyError(), ZeroDivisionError()):
        try:
            raise exc
        except (E1, E3):
            errors.append('e13')
        except LookupError:
            errors.append('lookup')
        except ArithmeticError:
            errors.append('arith')
        except Exception:
            errors.append('other')
    return errors
run('dispatch', t2)
class Resource(Exception):
    count = 0
    def __init__(self, *args):
        super().__init__(*args)
        Resource.count += 1
run('args star', lambda: (Resource('a', 'b').args, Resource().args, Resource.count))
def t4():
    e = Exception('x')
    return e.args, type(e.args).__name__
run('args tuple', t4)
def t5():
    def f():
        raise TypeError('inner')
    def g():
        try:
            f()
        except TypeError as e:
            raise ValueError('outer') from e
    try:
        g()
    except ValueError as e:
        c = e.__cause__
        return str(e), str(c), type(c).__name__, c.__cause__
run('from chain', t5)
def t6():
    try:
        raise ValueError('x') from None
    except ValueError as e:
        return e.__cause__, e.__suppress_context__
run('from None', t6)
def t7():
    def g():
        try:
            yield 1
        except Exception as e:
            yield type(e).__name__
    x = g(); next(x)
    return x.throw(E2('q'))
run('throw custom into gen', t7)
def t8():
    try:
        raise E1
    except TypeError:
        return 'TypeError (missing args)'
run('raise class needing args', t8)
def t9():
    try:
        raise E2
    except E2 as e:
        return e.args
run('raise class no args', t9)
def t10():
    class MyErr(Exception):
        def __init__(self):
            super().__init__('fixed')
    try:
        raise MyErr
    except MyErr as e:
        return e.args
run('raise class custom init no args', t10)
