# args: --pystack 4k
# A small Python stack runs out before the machine stack: the error is
# RuntimeError "pystack exhausted", the frames it abandoned are reclaimed,
# and the program goes on.
def f(n):
    return f(n + 1) + 1


def g(a, *args, **kw):
    return g(a + 1, *args, **kw)


for fn, args in ((f, (0,)), (g, (0, 1, 2))):
    for attempt in range(3):
        try:
            fn(*args)
        except RuntimeError as e:
            print(fn.__name__, attempt, e)

# Generators hold their frames on the heap and still hit the limit.
def gen(n):
    yield from gen(n + 1)
    yield n


try:
    list(gen(0))
except RuntimeError as e:
    print('gen', e)
print('done')
