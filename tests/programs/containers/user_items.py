# Items of user classes: ordering through __lt__, equality and hashing through
# __eq__/__hash__; self-containing containers end in the recursion error (here
# also for repr, which the reference Python abbreviates).
class K:
    def __init__(self, v):
        self.v = v
    def __lt__(self, other):
        return self.v < other.v
    def __eq__(self, other):
        return isinstance(other, K) and self.v == other.v
    def __hash__(self):
        return hash(self.v)
    def __repr__(self):
        return 'K(%d)' % self.v
ks = [K(3), K(1), K(2)]
print(sorted(ks))
print(sorted(ks, reverse=True))
print([K(1), K(2)] < [K(1), K(3)], (K(1), K(5)) < (K(1), K(3)))
print(K(2) in ks, ks.index(K(2)), ks.count(K(1)), {K(1): 'one'}[K(1)], K(3) in {K(3)})
ks.remove(K(3))
print(ks)
print(sorted([(K(2), 'x'), (K(1), 'y')]))
a = []
a.append(a)
try:
    repr(a)
except RuntimeError as e:
    print('RuntimeError', e)
b = []
b.append(b)
try:
    print(a == b)
except RuntimeError as e:
    print('RuntimeError', e)
d = {}
d[1] = d
try:
    repr(d)
except RuntimeError as e:
    print('RuntimeError', e)
