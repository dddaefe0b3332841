# Subclasses of the built-in containers: methods and operators work on the native part.
class L(list):
    def total(self):
        return sum(self)
l = L([3, 1, 2])
l.append(5)
l.sort()
print(l, len(l), l.total(), l[0], l[1:], isinstance(l, list), 3 in l)
class D(dict):
    pass
d = D(a=1)
d['b'] = 2
print(sorted(d.items()), len(d), d.get('a'), 'a' in d)
class T(tuple):
    pass
t = T((1, 2))
print(t, len(t), t[1], t + (3,))
class S(set):
    pass
s = S([1, 2])
s.add(3)
print(sorted(s), len(s), 2 in s)
class D(dict):
    pass
class L(list):
    pass
d = D(a=1)
print(dict(d), {'a': 1} == d, d == {'a': 1}, list(L([1, 2])), [1, 2] == L([1, 2]), L([1]) == [1])
x = {}
x.update(d)
print(x, 0, sorted(D(b=2, c=3)))
l = [0]
l.extend(L([5, 6]))
l[1:2] = L([7, 8])
print(l, tuple(L([1])), set(L([1, 1])))
class T(tuple):
    pass
t = T((1, 2))
print((0,) + t, (1, 2) == t, t == (1, 2), (1, 2) < t, (1, 3) > t, 2 in t, t + (3,), tuple(t), list(t))
class S(set):
    pass
s = S([1, 2])
print(sorted({0} | s), sorted({1, 5} & s), {1, 2} == s, s == {1, 2}, {1} < s, sorted(set(s)), sorted(frozenset(s)))
