# Nested try/except/else/finally with return, break and continue; chaining.
trace = []

def t1(x):
    try:
        trace.append('try')
        if x == 0:
            return 'early'
        if x == 1:
            raise ValueError('one')
    except ValueError:
        trace.append('except')
        return 'from except'
    else:
        trace.append('else')
        return 'from else'
    finally:
        trace.append('finally')

for x in range(3):
    trace.clear()
    print(t1(x), trace)

def finally_overrides():
    try:
        return 1
    finally:
        return 2
print(finally_overrides())

def finally_swallows():
    for i in range(3):
        try:
            raise KeyError(i)
        finally:
            if i < 2:
                continue
            break
    return 'swallowed at %d' % i
print(finally_swallows())

def loop_flow():
    out = []
    for i in range(6):
        try:
            try:
                if i % 3 == 0:
                    continue
                if i == 4:
                    break
                out.append(i)
            finally:
                out.append('f%d' % i)
        finally:
            out.append('F%d' % i)
    else:
        out.append('no break')
    return out
print(loop_flow())

def while_ret():
    n = 0
    while True:
        try:
            n += 1
            if n == 3:
                return n
        finally:
            trace.append(n)
trace.clear()
print(while_ret(), trace)

# Exception variable is cleared after the handler.
try:
    raise ValueError
except ValueError as err:
    pass
try:
    err
    print('err still bound')
except NameError:
    print('err unbound')

# Chaining: explicit cause, implicit context, suppression.
def chained():
    try:
        {}['k']
    except KeyError as e:
        raise RuntimeError('wrapped') from e
try:
    chained()
except RuntimeError as e:
    print(type(e.__cause__).__name__, e.__cause__.args, e.__suppress_context__)

def implicit():
    try:
        1 / 0
    except ZeroDivisionError:
        raise ValueError('during')
try:
    implicit()
except ValueError as e:
    print(type(e.__context__).__name__, e.__cause__)

try:
    try:
        raise KeyError('a')
    except KeyError:
        raise TypeError('b') from None
except TypeError as e:
    print(e.__cause__, e.__suppress_context__, type(e.__context__).__name__)

# Re-raise keeps identity; raise in finally replaces.
saved = None
try:
    try:
        raise OSError('orig')
    except OSError as e:
        saved = e
        raise
except OSError as e:
    print(e is saved)

try:
    try:
        raise ValueError('first')
    finally:
        trace.append('cleanup')
except ValueError as e:
    print('propagated', e)

# Custom hierarchies and args/str.
class AppError(Exception):
    pass
class DbError(AppError):
    def __init__(self, code, msg):
        super().__init__(code, msg)
        self.code = code
    def __str__(self):
        return 'db[%d]: %s' % (self.code, self.args[1])
class NotFound(DbError):
    pass

for exc in (NotFound(404, 'gone'), DbError(500, 'down'), AppError('plain'), AppError(), AppError(1, 2)):
    try:
        raise exc
    except NotFound as e:
        print('NotFound', e, e.args)
    except DbError as e:
        print('DbError', str(e), e.code)
    except AppError as e:
        print('AppError', repr(str(e)), e.args, len(e.args))

print(issubclass(NotFound, AppError), isinstance(NotFound(1, ''), Exception))
try:
    raise NotFound
except TypeError:
    print('class raise needs args -> TypeError')
except NotFound:
    print('bad')

# Exception tuple match and bare except catching the subclass.
for e in (KeyError, IndexError, ZeroDivisionError):
    try:
        raise e('x')
    except (KeyError, IndexError) as ex:
        print('tuple caught', type(ex).__name__)
    except ArithmeticError:
        print('arith caught', e.__name__)

# LookupError catches both.
try:
    [][1]
except LookupError as e:
    print('LookupError caught', type(e).__name__)

# BaseException vs Exception.
try:
    try:
        raise SystemExit(3)
    except Exception:
        print('wrong')
except SystemExit as e:
    print('SystemExit', e.args)

# Exception raised in except handler inside loop, caught outside.
def nested_handlers():
    res = []
    for i in range(3):
        try:
            try:
                raise ValueError(i)
            except ValueError as e:
                if e.args[0] == 1:
                    raise KeyError('from handler')
                res.append('v%d' % i)
        except KeyError as k:
            res.append('k' + k.args[0])
    return res
print(nested_handlers())

# Generator with try/finally in an exception context.
def gen_exc():
    try:
        yield 1
        raise ValueError('in gen')
    finally:
        trace.append('gen finally')
trace.clear()
try:
    for v in gen_exc():
        pass
except ValueError as e:
    print(e, trace)
