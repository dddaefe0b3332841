# Tuples: construction, operators, hashing, slicing and methods.
def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__)

t = (1, 2, 3)
print(t, (1,), (), tuple(), tuple([4, 5]), tuple(range(3)), tuple('ab'))
e = ()
print(tuple(t) is t, e is tuple(), (1,)[1:] is e, t * 0 is e, e + e is e)
print(t + (4,), t * 2, 2 * t, t[0], t[-1], t[1:], t[:-1], t[5:], t[-10:2])
err(lambda: t[3])
err(lambda: t.__setitem__(0, 1))
print(t.count(2), (1, 1, 1).count(1), t.index(3), t.index(2, 1, 3))
err(lambda: t.index(7))
print(t == (1, 2, 3), t == [1, 2, 3], t < (1, 2, 4), t < (1, 2), (1, 2) < t, t >= t, t > (0, 9, 9))
print(2 in t, 7 in t, len(t), bool(()), bool((0,)))
print(hash((1, 2)) == hash((1, 2)), hash(()) == hash(()), {(1, 2): 'a'}[(1, 2)])
err(lambda: hash(([],)))
err(lambda: t + [4])
a, b, c = t
print(a, b, c, ((1, 2), (3,)), [(), ((),)])
print(sorted([(2, 'b'), (1, 'z'), (2, 'a')]))

# Deliberate: tuple slices need step 1.
try:
    print(t[::-1])
except NotImplementedError as e:
    print('NotImplementedError:', e)
