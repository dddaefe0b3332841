# Sets and frozensets. Iteration follows table order here, so results are sorted.
def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, repr(e.args[0]) if e.args else '')

def s(x):
    return sorted(x)

a = {1, 2, 3}
b = set([3, 4, 5, 3])
print(s(a), s(b), len(b), set(), frozenset(), {1}, frozenset([2]), bool(set()), bool({0}))
print(s(a | b), s(a & b), s(a - b), s(a ^ b), s(b - a))
print(a < b, {1} < a, a < a, a <= a, a > {1, 2}, a >= {4}, a == {3, 2, 1}, a == b, a != b)
print(s(a.union([9], (8,))), s(a.intersection(range(2, 10))), s(a.difference([1], [2])), s(a.symmetric_difference([3, 4, 4])))
print(a.isdisjoint([7]), a.isdisjoint([3]), a.issubset(range(5)), a.issuperset([1, 1]), 2 in a, 7 in a, a.__contains__(1))
c = a.copy()
c.add(10)
c.discard(1)
c.discard(99)
c.remove(2)
print(s(c), s(a))
err(lambda: c.remove(99))
c.update([20], {30})
c.difference_update([20])
print(s(c))
c.intersection_update([3, 10, 30, 40])
print(s(c))
c.symmetric_difference_update({3, 5})
print(s(c))
x = c.pop()
print(x in {5, 10, 30}, len(c))
c.clear()
err(lambda: c.pop())
m = {1, 2}
alias = m
m |= {3}
m &= {2, 3, 4}
m -= {2}
m ^= {9}
print(s(m), alias is m)
f = frozenset([1, 2])
g = f
f |= {3}
print(s(f), s(g), f is g, type(f).__name__)
print(frozenset([1]) == {1}, {1} == frozenset([1]), hash(frozenset([1, 2])) == hash(frozenset([2, 1])))
print({frozenset([1]): 'k'}[frozenset([1])], frozenset(f) is f)
err(lambda: hash({1}))
err(lambda: {1} | [2])
err(lambda: {[]})
print(s(frozenset('abc') - {'a'}), type(frozenset('ab') | {'c'}).__name__, type({'c'} | frozenset('ab')).__name__)
print({(1, 2)}, {None}, {'x'})

# Deliberate: elements match by equality only, so the one NaN word is never found again.
n = float('nan')
t = set()
t.add(n)
t.add(n)
print(len(t), n in t)
