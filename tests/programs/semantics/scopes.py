# Closures, nonlocal in nested loops, global, comprehension scopes, chained comparisons.
def make_counters():
    counters = []
    for name in ('a', 'b'):
        def make(prefix):
            n = 0
            def inc(step=1):
                nonlocal n
                n += step
                return prefix + str(n)
            return inc
        counters.append(make(name))
    return counters
ca, cb = make_counters()
print(ca(), ca(), cb(5), ca(10), cb())

def nested_loops():
    total = 0
    hits = []
    def add(v):
        nonlocal total
        total += v
    for i in range(3):
        for j in range(3):
            if j > i:
                break
            add(i * j)
            hits.append(lambda i=i, j=j: (i, j))
    return total, [h() for h in hits]
print(nested_loops())

def shared_cell():
    x = 0
    def get():
        return x
    def set_(v):
        nonlocal x
        x = v
    return get, set_
g, s = shared_cell()
s(42)
print(g())

# Late binding: all closures see the final loop value.
def late():
    fs = []
    for i in range(3):
        fs.append(lambda: i * 10)
    i = 99
    return [f() for f in fs]
print(late())

def deep():
    a = 1
    def l1():
        b = 2
        def l2():
            c = 3
            def l3():
                nonlocal a
                a += 100
                return a + b + c
            return l3
        return l2()
    f = l1()
    return f(), f(), a
print(deep())

counter = 0
def bump():
    global counter
    counter += 1
    return counter
bump(); bump()
print(counter)

def shadow():
    counter = 'local'
    def inner():
        global counter
        return counter
    return inner(), counter
print(shadow())

def define_global():
    global made_later
    made_later = 'yes'
define_global()
print(made_later)

# Unbound local: error type differs by design, so accept both.
def unbound():
    print(v)
    v = 1
try:
    unbound()
except NameError:
    print('unbound local is a NameError (or subclass)')

# Comprehension variables don't leak; comprehensions see enclosing names.
x = 'outer'
lst = [x for x in range(3)]
print(x, lst)
def comp_scope(n):
    k = 10
    return [k * i for i in range(n)], {i: k + i for i in range(n)}, {k - i for i in range(n)}
res = comp_scope(3)
print(res[0], sorted(res[1].items()), sorted(res[2]))
print([(i, j) for i in range(3) for j in range(i) if (i + j) % 2])
print([[c * r for c in range(3)] for r in range(3)])
# Dict comprehension: later keys overwrite; set comp dedups.
print(sorted({k % 3: k for k in range(10)}.items()), sorted({c.lower() for c in 'aAbBc'}))
fns = [(lambda: i) for i in range(3)]
print([f() for f in fns])

# Chained comparisons evaluate the middle once and short-circuit.
calls = []
def val(v):
    calls.append(v)
    return v
print(val(1) < val(2) < val(3), calls)
calls.clear()
print(val(3) < val(2) < val(1), calls)
calls.clear()
print(1 < 2 > 0 != 5 == 5 >= 5 <= 6, 1 == 1.0 == True, 'a' < 'b' < 'c' not in 'ab', 2 in [1, 2] in [[1, 2]])
x = 5
print(0 <= x < 10, 0 <= x < 5, x is not None is not False)
