# Context managers: enter/exit order, exception delivery, suppression.
log = []

class CM:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    def __enter__(self):
        log.append('enter ' + self.name)
        return self.name.upper()
    def __exit__(self, et, ev, tb):
        log.append('exit %s %s %s' % (self.name, et.__name__ if et else None, ev.args if ev else None))
        return self.suppress

with CM('a') as v:
    log.append('body ' + v)
print(log); log.clear()

with CM('outer'), CM('inner', True) as w:
    log.append('body ' + w)
    raise KeyError('k')
print(log); log.clear()

try:
    with CM('x'):
        raise ValueError('bad')
except ValueError as e:
    log.append('caught ' + e.args[0])
print(log); log.clear()

def ret_in_with():
    with CM('r'):
        return 'returned'
print(ret_in_with(), log); log.clear()

for i in range(3):
    with CM(str(i)):
        if i == 0:
            continue
        if i == 1:
            break
print(log); log.clear()

# __exit__ raising replaces the body's exception.
class Raiser:
    def __enter__(self):
        return self
    def __exit__(self, *a):
        raise RuntimeError('from exit')
try:
    with Raiser():
        raise ValueError('body')
except RuntimeError as e:
    print('got', e, type(e.__context__).__name__)

# __enter__ raising skips the body and __exit__.
class BadEnter:
    def __enter__(self):
        raise OSError('no enter')
    def __exit__(self, *a):
        log.append('exit called')
try:
    with BadEnter():
        log.append('body ran')
except OSError as e:
    print('enter failed', e, log)

# Suppressing truthy non-bool return value; exception in generator-based manager.
class Truthy:
    def __enter__(self):
        return None
    def __exit__(self, *a):
        return [1]
with Truthy() as t:
    1 / 0
print('suppressed by list', t)

class Managed:
    def __init__(self):
        self.opened = 0
    def __enter__(self):
        self.opened += 1
        return self
    def __exit__(self, et, ev, tb):
        self.opened -= 1
        return et is StopIteration

m = Managed()
def reader(items):
    with m:
        for x in items:
            yield x
print(list(reader([1, 2, 3])), m.opened)
with m:
    with m:
        print('depth', m.opened)
print('after', m.opened)
