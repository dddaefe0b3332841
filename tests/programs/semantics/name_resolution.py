# Name resolution: class bodies vs methods vs globals, global declared in a
# class body and in generators, nonlocal through two levels, shadowed builtins.
x = 'global x'
class K:
    x = 'class x'
    def m(self):
        return x
    y = x + '!'
    global gz
    gz = 'set from class'
print(K().m(), K.y, gz)
def f():
    global x
    x = 'changed'
    def g():
        return x
    return g()
print(f(), x)
def counter():
    count = 0
    def a():
        nonlocal count
        count += 1
        def b():
            nonlocal count
            count *= 10
            return count
        return b()
    return a
c = counter()
print(c(), c())
def shadow_builtin():
    len = lambda v: 'mine'
    return len([1])
print(shadow_builtin(), len([1]))
import builtins
def use_print():
    print = lambda *a: builtins.print('wrapped', *a)
    print('x')
use_print()
def gen_global():
    global gcount
    gcount = 0
    for i in range(3):
        gcount += i
        yield gcount
print(list(gen_global()), gcount)
def loop_defs():
    out = []
    for i in range(3):
        def f(i=i):
            return i * i
        out.append(f())
    return out, i
print(loop_defs())
