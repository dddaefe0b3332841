# Dictionaries: construction, methods, views and operators. Plain dicts iterate
# in table order here, so multi-key results are shown sorted.
def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, repr(e.args[0]) if e.args else '')

def show(d):
    return sorted(d.items(), key=repr)

d = {}
d['a'] = 1
d[2] = 'two'
d[(3,)] = None
print(len(d), d['a'], d[2], d[(3,)], 'a' in d, 'b' in d, bool(d), bool({}))
err(lambda: d['missing'])
err(lambda: d.pop('missing'))
print(d.get('a'), d.get('x'), d.get('x', 5), d.pop('a'), d.pop('a', 'gone'), len(d))
print(d.setdefault('k', 9), d.setdefault('k', 10), d['k'])
del d[2]
err(lambda: d.__delitem__(2))
print(sorted(d.keys(), key=str))
print(show(dict(a=1, b=2)), show(dict([(1, 2), [3, 4]])), show(dict({5: 6}, x=7)), dict(), {1: 2})
print(show(dict(zip('ab', 'cd'))), show(dict(['xy'])))
err(lambda: dict([(1, 2, 3)]))
err(lambda: dict([1]))
u = {1: 1}
u.update({2: 2}, three=3)
u.update([(4, 4)])
u.update(u)
print(show({k: v for k, v in u.items() if isinstance(k, int)}), u['three'])
print(show(dict.fromkeys('abc')), show(dict.fromkeys(range(3), 0)), dict.fromkeys([]))
c = u.copy()
c[1] = 'changed'
print(u[1], c[1], c == u, u == u.copy())
print({1: 2} == {1: 2}, {1: 2} == {1: 3}, {1: 2} == {2: 2}, {1: 2} == {1: 2, 3: 4}, {} == [])
print(show({1: 2} | {3: 4}), show({1: 2} | {1: 5}))
m = {1: 2}
n = m
m |= {3: 4}
print(show(m), n is m)
k = {'x': 1}
print(k.popitem(), k)
err(lambda: k.popitem())
v = {1: 'a'}
print(list(v.keys()), list(v.values()), list(v.items()), len(v.items()), 1 in v.keys(), 'a' in v.values(), (1, 'a') in v.items())
print(v.keys(), v.values(), v.items())
v[2] = 'b'
ks = v.keys()
v[3] = 'c'
print(len(ks), sorted(ks), sorted(v.values()))
print(sorted(v), [x for x in sorted(v.items())])
v.clear()
print(v, len(ks))
print({'a': [1, {2: (3,)}]}, {None: True}, {1.5: -1})
