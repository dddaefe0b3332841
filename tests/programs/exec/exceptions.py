# Handlers, chaining, re-raising, with blocks and exceptions crossing calls.

def name(e):
    return type(e).__name__

# except/else/finally order
def order(fail):
    out = []
    try:
        out.append('body')
        if fail:
            raise ValueError('bad')
    except ValueError as e:
        out.append('except ' + str(e))
    else:
        out.append('else')
    finally:
        out.append('finally')
    return out
print(order(False), order(True))

# tuple of classes, base class match, unmatched exception passes outward
for exc in (KeyError('k'), IndexError(3), ZeroDivisionError(), TypeError('t')):
    try:
        try:
            raise exc
        except (KeyError, IndexError) as e:
            print('lookup', name(e), e)
        except ArithmeticError as e:
            print('arith', name(e))
    except Exception as e:
        print('outer', name(e), e)

# the bound name is unbound after the clause, even when the clause raised
try:
    raise ValueError
except ValueError as err:
    pass
try:
    err
except NameError:
    print('err unbound')

# __context__ from an error inside an except body, native or raised
try:
    try:
        raise KeyError('a')
    except KeyError:
        int('x')
except ValueError as e:
    print(name(e), name(e.__context__))

# an existing context from the raise point is kept by outer handlers
try:
    raise OSError('A')
except OSError:
    try:
        try:
            raise KeyError('B')
        except KeyError:
            raise IndexError('C')
    except IndexError as c:
        print('context of C:', name(c.__context__), c.__context__)

# raise from sets the cause; from None suppresses the context
try:
    try:
        raise KeyError('x')
    except KeyError as e:
        raise ValueError('y') from e
except ValueError as e:
    print(name(e.__cause__), e.__suppress_context__)
try:
    try:
        raise KeyError('x')
    except KeyError:
        raise ValueError('y') from None
except ValueError as e:
    print(e.__cause__, e.__suppress_context__)

# bare raise re-raises the handled exception
def reraiser():
    try:
        raise ValueError('again')
    except ValueError:
        raise
try:
    reraiser()
except ValueError as e:
    print('reraised', e)

# raise of a non-exception
try:
    raise 5
except TypeError as e:
    print('TypeError', e)

# exceptions crossing several frames, finally blocks on the way
trail = []
def a(n):
    try:
        if n == 0:
            raise RuntimeError('deep')
        a(n - 1)
    finally:
        trail.append(n)
try:
    a(3)
except RuntimeError as e:
    print(e, trail)

# with: __exit__ gets the exception, a true result swallows it; break and
# return leave through __exit__
class CM:
    def __init__(self, tag, swallow=False):
        self.tag = tag
        self.swallow = swallow
    def __enter__(self):
        print('enter', self.tag)
        return self.tag
    def __exit__(self, t, v, tb):
        print('exit', self.tag, t.__name__ if t else None, v)
        return self.swallow

with CM('plain') as t:
    print('inside', t)
with CM('swallow', True):
    raise ValueError('gone')
try:
    with CM('pass-on'):
        raise KeyError('kept')
except KeyError as e:
    print('caught', e)
for i in range(3):
    with CM(i):
        if i == 1:
            break
def in_with():
    with CM('ret'):
        return 'returned'
print(in_with())
with CM('outer'), CM('inner'):
    print('two managers')

# exceptions are ordinary objects: args, str, equality of type
e = ValueError(1, 2)
print(e.args, str(e), str(KeyError('k')), isinstance(e, Exception))

# StopIteration raised by a __next__ ends a for loop
class Count:
    def __init__(self, n):
        self.n = n
    def __iter__(self):
        return self
    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n
print([x for x in Count(3)])

# assertion
try:
    assert 1 == 2, 'math'
except AssertionError as e:
    print('assert', e)
