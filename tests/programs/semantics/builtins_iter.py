# Builtins over various iterables; sorting with key/reverse; slicing with negative steps.
import_like = None
data = [5, -3, 8, 0, -3, 12, 7]
it_sources = [
    ('list', lambda: list(data)),
    ('tuple', lambda: tuple(data)),
    ('gen', lambda: (x for x in data)),
    ('map', lambda: map(lambda x: x, data)),
    ('range-ish', lambda: iter(data)),
]
for name, mk in it_sources:
    print(name, min(mk()), max(mk()), sum(mk()), sum(mk(), 100), any(mk()), all(mk()),
          sorted(mk()), sorted(mk(), reverse=True)[:3], len(list(mk())))

print(min(data, key=abs), max(data, key=lambda x: -x), min('hello'), max('abc', 'abd', 'ab'))
print(max([], key=len, default='empty'), min((), default=None))
try:
    min([])
except ValueError:
    print('min of empty -> ValueError')
print(any([]), all([]), any(x > 10 for x in data), all(x < 100 for x in data))

# any/all short-circuit on generators.
seen = []
def watch(xs):
    for x in xs:
        seen.append(x)
        yield x
print(any(watch([0, 0, 3, 4, 5])), seen)
seen.clear()
print(all(watch([1, 0, 3])), seen)

# zip stops at the shortest; enumerate start; map with several iterables; filter None.
print(list(zip('abc', range(10), [True, False, None, 1])), list(zip()))
print(list(enumerate('xyz', 10)), list(map(lambda a, b: a * b, [1, 2, 3], (4, 5))))
print(list(filter(None, [0, 1, '', 'a', [], [0], None])), list(filter(lambda s: s.isupper(), 'aBcD')))
print(list(reversed([1, 2, 3])), list(reversed(range(5))), list(reversed('abc')), list(reversed((1, 'a'))))
pairs = list(zip(*[(1, 'a'), (2, 'b'), (3, 'c')]))
print(pairs)

# sorted: stable-independent checks (distinct keys), key and reverse together.
words = ['banana', 'Apple', 'cherry', 'date', 'Elder', 'fig']
print(sorted(words), sorted(words, key=str.lower), sorted(words, key=len, reverse=True)[:2])
print(sorted(words, key=lambda w: (len(w), w)))
recs = [('bob', 30), ('amy', 25), ('cal', 35)]
print(sorted(recs, key=lambda r: r[1]), sorted(recs, key=lambda r: -r[1])[0])
l = [3, 1, 2]
l.sort(reverse=True)
print(l, sorted({3: 'a', 1: 'b', 2: 'c'}), sorted('bca'), sorted(set([3, 1, 2])))
try:
    sorted([1, 'a'])
except TypeError:
    print('mixed sort -> TypeError')

# Slicing lists with negative steps and out-of-range bounds.
s = list(range(10))
cases = [(None, None, -1), (8, 2, -2), (-1, -5, -1), (2, 8, -1), (100, None, -3), (None, -100, -4),
         (-3, None, None), (3, -3, 2), (-100, 100, 3), (5, 5, 1), (None, None, 11)]
for a, b, c in cases:
    print((a, b, c), s[a:b:c], tuple(s)[a:b] if c in (None, 1) else '')
# (extended-step slice stores and deletes are refused here, so only step 1 is probed)
t = s[:]
t[2:5] = []
t[0:0] = [-1, -2]
print(t)
try:
    s[::0]
except ValueError:
    print('zero step -> ValueError')
print(range(10)[::-3], list(range(10)[8:1:-2]), range(0, 20, 3)[-2], len(range(10, 0, -3)))
