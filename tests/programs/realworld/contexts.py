# Context managers and exception flows: resource tracking, suppression,
# nested with statements, transactions that roll back, try/except/else/
# finally ordering, re-raising and exception chaining.

events = []


class Resource:
    open_count = 0

    def __init__(self, name, fail_on_exit=False):
        self.name = name
        self.fail_on_exit = fail_on_exit

    def __enter__(self):
        Resource.open_count += 1
        events.append('open ' + self.name)
        return self

    def __exit__(self, exc_type, exc, tb):
        Resource.open_count -= 1
        events.append('close %s (%s)' % (self.name, exc_type.__name__ if exc_type else 'ok'))
        if self.fail_on_exit:
            raise RuntimeError('close failed for ' + self.name)
        return False


class suppress:
    def __init__(self, *kinds):
        self.kinds = kinds
        self.caught = None

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None and issubclass(exc_type, self.kinds):
            self.caught = exc
            return True
        return False


class Transaction:
    def __init__(self, store):
        self.store = store

    def __enter__(self):
        self.snapshot = dict(self.store)
        return self.store

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.store.clear()
            self.store.update(self.snapshot)
            events.append('rolled back: %s %r' % (exc_type.__name__, exc.args))
        else:
            events.append('committed')
        return exc_type is KeyError


with Resource('a') as a, Resource('b') as b:
    events.append('using %s %s %d' % (a.name, b.name, Resource.open_count))
print(events, Resource.open_count)

events.clear()
try:
    with Resource('outer'):
        with Resource('inner'):
            raise ValueError('boom')
except ValueError as e:
    events.append('caught ' + str(e))
print(events, Resource.open_count)

events.clear()
try:
    with Resource('x', fail_on_exit=True):
        events.append('body')
except RuntimeError as e:
    events.append('%s' % e)
print(events)

with suppress(KeyError, IndexError) as s:
    [][1]
print('suppressed', type(s.caught).__name__)
with suppress(ZeroDivisionError) as s:
    pass
print(s.caught)
try:
    with suppress(KeyError):
        int('x')
except ValueError:
    print('not suppressed: ValueError')

events.clear()
store = {'a': 1}
with Transaction(store) as st:
    st['b'] = 2
try:
    with Transaction(store) as st:
        st['c'] = 3
        raise ValueError('bad c')
except ValueError:
    pass
with Transaction(store) as st:
    st['d'] = 4
    st['missing']
print(events, sorted(store.items()))


def flow(n):
    out = []
    try:
        out.append('try')
        if n == 0:
            return out + ['return in try']
        if n == 1:
            raise KeyError(n)
        if n == 2:
            1 // 0
    except KeyError:
        out.append('except KeyError')
    except ZeroDivisionError as e:
        out.append('except %s' % type(e).__name__)
        raise ValueError('wrapped') from e
    else:
        out.append('else')
    finally:
        out.append('finally')
        events.append(list(out))
    out.append('after')
    return out


events.clear()
for n in range(4):
    try:
        print(n, flow(n))
    except ValueError as e:
        print(n, 'ValueError', e, type(e.__cause__).__name__)
print(events)


def finally_wins():
    for i in range(3):
        try:
            if i == 1:
                break
        finally:
            events.append('finally %d' % i)
    try:
        return 'try'
    finally:
        events.append('finally return')


events.clear()
print(finally_wins(), events)


def reraise():
    try:
        try:
            raise IndexError('first')
        except IndexError:
            raise TypeError('second')
    except TypeError as e:
        return '%s <- %s' % (e, e.__context__)


print(reraise())


class Timer:
    def __init__(self):
        self.ticks = 0

    def __enter__(self):
        self.start = self.ticks
        return self

    def __exit__(self, *exc):
        self.elapsed = self.ticks - self.start


with Timer() as t:
    for _ in range(5):
        t.ticks += 3
print('elapsed', t.elapsed)
