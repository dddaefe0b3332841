# args: --pystack 1m --heap 16m
# Runaway recursion, and comparing, hashing and printing deeply nested
# containers, end in RuntimeError instead of overflowing the machine stack.

def forever(n):
    return forever(n + 1) + 1

try:
    forever(0)
except RuntimeError as e:
    print('call', e)

def nest(make, n):
    v = make(None)
    for i in range(n):
        v = make(v)
    return v

a = nest(lambda v: [v], 50000)
b = nest(lambda v: [v], 50000)
t = nest(lambda v: (v,), 50000)
for what, op in (('eq', lambda: a == b), ('lt', lambda: a < b), ('hash', lambda: hash(t)), ('repr', lambda: repr(a))):
    try:
        op()
        print(what, 'no error')
    except RuntimeError as e:
        print(what, e)
print('alive', [[1]] == [[1]], hash(((1,),)) == hash(((1,),)))
