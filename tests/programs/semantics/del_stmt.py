# del of globals, locals, keys, slices, attributes and several targets, and
# the errors for deleting twice (an unbound local is reported as a NameError,
# CPython uses its subclass UnboundLocalError, so the family is printed).
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + ('NameError' if isinstance(e, NameError) else type(e).__name__)
    print(name, r)
gv = 1
def t1():
    global gv
    del gv
    return 'gv' in globals()
run('del global', t1)
def t2():
    d = {'a': 1}
    del d['a']
    del d['a']
run('del missing key', t2)
def t3():
    x = 1
    del x
    return x
run('use after del', t3)
def t4():
    l = list(range(10))
    del l[2:8:1]
    del l[-1]
    return l
run('del slices', t4)
def t5():
    class A: pass
    a = A(); a.v = 1
    del a.v
    del a.v
run('del attr twice', t5)
def t6():
    out = []
    for i in range(3):
        v = i
        del v
        try:
            v
        except NameError:
            out.append(i)
    return out
run('del in loop', t6)
def t7():
    a, b = [1, 2], {'k': [3]}
    del a[0], b['k'][0]
    return a, b
run('del tuple targets', t7)
