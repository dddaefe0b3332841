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
