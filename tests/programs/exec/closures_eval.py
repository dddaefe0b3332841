# Closures, cells, nonlocal, decorators, and exec/eval/compile.

def counter():
    n = 0
    def inc(step=1):
        nonlocal n
        n += step
        return n
    return inc

c1, c2 = counter(), counter()
print(c1(), c1(), c1(5), c2())

def captured_param(x):
    def get():
        return x
    x += 1
    return get
print(captured_param(1)())

def three_levels():
    v = 'outer'
    def middle():
        def inner():
            return v
        return inner
    return middle()()
print(three_levels())

# closures made in a loop share the loop variable's cell
fs = []
for i in range(3):
    def f():
        return i
    fs.append(f)
print([f() for f in fs])

def make_adders():
    return [lambda x, k=k: x + k for k in range(3)]
print([a(10) for a in make_adders()])

def deco(tag):
    def wrap(fn):
        def inner(*args, **kw):
            return tag + ':' + str(fn(*args, **kw))
        return inner
    return wrap

@deco('A')
@deco('B')
def add(a, b):
    return a + b
print(add(1, 2), add(b=3, a=4))

# a closure over several cells called with more arguments than fit a small buffer
def many():
    a, b = 1, 2
    def use(x, y, z, w):
        return a + b + x + y + z + w
    return use
print(many()(1, 2, 3, 4))

# eval and exec
print(eval('1 + 2 * 3'), eval('x * 2', {'x': 21}), eval('y', {'y': 1}, {'y': 2}))
d = {}
exec('x = 1\ndef f():\n    return x + 1\n', d)
print(d['x'], d['f']())
try:
    eval('1 +', {})
except SyntaxError:
    print('SyntaxError, globals kept:', '__name__' in globals())
try:
    eval('1', [])
except TypeError:
    print('TypeError for list globals')

code = compile('a * 2', 'expr', 'eval')
print(type(code).__name__, eval(code, {'a': 4}), eval(code, {'a': 5}))
try:
    compile('1', 'f', 'bad')
except ValueError as e:
    print('ValueError', e)

# one code object run with two globals dictionaries: functions made by the
# first run keep the first dictionary
prog = compile('v = tag\ndef get():\n    return v\n', 'prog', 'exec')
g1 = {'tag': 'one'}
g2 = {'tag': 'two'}
exec(prog, g1)
exec(prog, g2)
print(g1['get'](), g2['get']())

# exec at module level stores into the module
exec('made_by_exec = 42')
print(made_by_exec)
print('made_by_exec' in dir())
