import pkg
print(pkg.VALUE, pkg.helper.twice(3))
import pkg.sub.mod
print(pkg.sub.mod.f())
import compiled
print(list(compiled.gen(4)), compiled.K().m(), compiled.X)
step = compiled.counter(); step(); print('closure', step())
c = compiled.coro()
try:
    c.send(None)
except StopIteration as e:
    print('coro', e.value)
import sys
try:
    import bad
except ValueError as e:
    print('failed', e, 'bad' in sys.modules)
try:
    import nothere
except ImportError as e:
    print(e)
try:
    from pkg import nope
except ImportError as e:
    print(e)
import usys; print(usys is sys)
