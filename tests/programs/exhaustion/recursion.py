# args: --pystack 512k --heap 6m
# Deep recursion ends in RuntimeError, never in a crash: through Python
# calls (machine stack, with a Python stack too big to run out first), a
# small Python stack, and native recursion over deeply nested containers
# (printing, comparing, hashing, parsing), which either finishes or stops
# at the machine-stack limit depending on the build's frame sizes.
def f(n):
    return f(n + 1) + 1


def outcome(fn, *args):
    try:
        fn(*args)
        return 'ok'
    except RuntimeError as e:
        return 'ok' if str(e) == 'maximum recursion depth exceeded' else 'RuntimeError: %s' % e
    except MemoryError:
        return 'MemoryError'


try:
    f(0)
except RuntimeError as e:
    print('python calls:', e)

# The limit is not sticky: a shallow call works afterwards, and so does a
# second deep one.
print(f.__name__, outcome(lambda: [i for i in range(10)]))
try:
    f(0)
except RuntimeError as e:
    print('again:', e)

a = []
for i in range(30000):
    a = [a]
print('repr', outcome(repr, a))
print('str', outcome(str, a))
print('eq', outcome(lambda: a == [a]))
a = None

t = ()
for i in range(30000):
    t = (t,)
print('hash', outcome(hash, t))
print('tuple eq', outcome(lambda: t == (t,)))
t = None

d = {}
for i in range(20000):
    d = {'k': d}
print('dict repr', outcome(repr, d))
d = None


def parse(src):
    try:
        eval(src)
        return 'ok'
    except RuntimeError as e:
        return 'ok' if str(e) == 'maximum recursion depth exceeded' else 'RuntimeError: %s' % e
    except (SyntaxError, MemoryError):
        return 'ok'


for src in ('(' * 20000 + ')' * 20000, '[' * 20000 + ']' * 20000, '-' * 20000 + '1',
            'not ' * 20000 + '1', 'lambda: ' * 5000 + '1'):
    print('parse', src[:8], parse(src))


class R:
    def __repr__(self):
        return repr(self)


print('method recursion', outcome(repr, R()))
