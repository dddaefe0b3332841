# args: --heap 24k
# Control-flow paths that leave handlers early, repeated many times: nothing
# may accumulate (exception state, Python stack, blocks).
def ret_from_except(i):
    try:
        raise ValueError(i)
    except ValueError:
        return i
def ret_from_finally_loop(i):
    for j in range(2):
        try:
            try:
                raise KeyError(j)
            finally:
                if j == 1:
                    return i
        except KeyError:
            continue
def gen_yield_in_except():
    while True:
        try:
            raise IndexError
        except IndexError:
            yield 1
class CM:
    def __enter__(self): return self
    def __exit__(self, *a): return True
def break_from_with_except(n):
    c = 0
    for k in range(n):
        with CM():
            try:
                raise TypeError
            except TypeError:
                c += 1
                if k == n - 1:
                    break
                continue
    return c
def nested_gen_close():
    def inner():
        try:
            yield 1
            yield 2
        finally:
            pass
    g = inner()
    next(g)
    g.close()
    return 1
total = 0
g = gen_yield_in_except()
for i in range(20000):
    total += ret_from_except(1) + ret_from_finally_loop(1) + next(g) + nested_gen_close()
    if i % 1000 == 0:
        total += break_from_with_except(3)
    try:
        try:
            raise OSError
        except OSError:
            raise ValueError
    except ValueError:
        total += 1
print(total)
try:
    raise
except RuntimeError:
    print('no active exception after all that')
