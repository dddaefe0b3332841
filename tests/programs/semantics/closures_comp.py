# Closures created in comprehensions, generator expressions, generators and
# loops: which binding each one sees (late free variables vs defaults).
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
run('nested comp closures', lambda: [[f() for f in row] for row in [[lambda: (i, j) for j in range(2)] for i in range(2)]])
def t1():
    k = 1
    gens = [(x * k for x in range(3)) for k in range(2, 4)]
    return [list(g) for g in gens], k
run('genexp in comp capture', t1)
def t2():
    total = 0
    def add_all(xs):
        nonlocal total
        for x in xs:
            total += sum(y for y in range(x) if y % 2)
    add_all([3, 5, 7])
    return total
run('genexp in nonlocal', t2)
def t3():
    funcs = {}
    for name in ('a', 'b'):
        for n in (1, 2):
            funcs[name + str(n)] = (lambda name, n: lambda: name * n)(name, n)
    return sorted((k, v()) for k, v in funcs.items())
run('factory lambdas', t3)
def t4():
    x = 'f'
    def g():
        return [x + y for y in 'ab']
    x = 'F'
    return g()
run('comp sees late free', t4)
def t5():
    def outer():
        v = []
        def inner():
            v.append(len(v))
            return [len(v) for _ in v]
        return inner
    f = outer()
    f(); f()
    return f()
run('comp in closure', t5)
def t6():
    out = []
    for i in range(3):
        def f(j=i):
            return [j * k for k in range(i + 1)]
        out.append(f)
    return [f() for f in out]
run('default + late free', t6)
def t7():
    def gen():
        for i in range(3):
            def cb():
                return i
            yield cb
    cbs = list(gen())
    cbs2 = [cb() for cb in gen()]
    return [c() for c in cbs], cbs2
run('closure in generator', t7)
def t8():
    a = 1
    def l1():
        def l2():
            return [a + b for b in range(2)]
        return l2()
    return l1()
run('two-level free in comp', t8)
def t9():
    x = 5
    def f():
        y = x
        def g():
            return y + x
        return g
    return f()()
run('chained cells', t9)
def t10():
    r = []
    i = 0
    while i < 3:
        j = i
        r.append(lambda: j)
        i += 1
    return [f() for f in r]
run('while closure', t10)
def t11():
    try:
        raise ValueError('e')
    except ValueError as e:
        f = lambda: str(e)
        return f()
run('closure over except var', t11)
