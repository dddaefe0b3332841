# Edge cases of round() with digits, dir() and its protected lookups.

print(round(1e30, 10), round(-1e30, 10), round(1.5, -50), round(-1.5, -50))
print(round(float('inf'), 2), round(float('-inf'), 2), round(float('nan'), 2))
print(round(0.5), round(1.5), round(-0.5), round(2.5, 0), round(25.0, -1), round(35.0, -1))
for bad in (float('inf'), float('nan')):
    try:
        round(bad)
    except (OverflowError, ValueError) as e:
        print(type(e).__name__)

class WithDir:
    def __dir__(self):
        return ['custom']

print(dir(WithDir()))
x_at_module = 1
print('x_at_module' in dir(), 'WithDir' in dir())
names = dir([])
print('append' in names, 'pop' in names, '__class__' in names, 'nope' in names)

class Flaky:
    def __getattr__(self, name):
        raise ValueError(name)

print('__class__' in dir(Flaky()))

for exc in (KeyboardInterrupt, SystemExit):
    class Grumpy:
        def __getattr__(self, name, exc=exc):
            raise exc
    try:
        dir(Grumpy())
        print('swallowed', exc.__name__)
    except exc:
        print('passed through', exc.__name__)

# print into any object with a write method
import io
buf = io.StringIO()
print('a', 'b', sep='+', end='!', file=buf)
print(1, [2], file=buf, flush=True)
print(repr(buf.getvalue()))
