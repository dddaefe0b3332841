# Operator dispatch with user classes: in-place fall-back to the plain
# method, reflected arithmetic, and the deliberate limits (no reflected
# comparisons; only __iadd__ and __isub__ are in-place hooks).

class V:
    def __init__(self, x):
        self.x = x
    def __add__(self, other):
        return V(self.x + (other.x if isinstance(other, V) else other))
    def __radd__(self, other):
        return V(other + self.x)
    def __mul__(self, k):
        return V(self.x * k)
    def __imul__(self, k):
        print('imul is not an in-place hook here')
        return self
    def __isub__(self, k):
        self.x -= k
        return self
    def __gt__(self, other):
        return self.x > other
    def __repr__(self):
        return 'V(%d)' % self.x

a = V(1)
b = a
a += 2          # no __iadd__: plain __add__, a new object
print(a, b, a is b)
c = V(5)
d = c
c -= 1          # __isub__ mutates in place
print(c, d is c)
e = V(3)
e *= 4          # __mul__, not __imul__
print(e)
print(10 + V(1), V(1) + V(2), sum([V(1), V(2)], V(0)))
print(V(3) > 2)
try:
    print(2 < V(3))
except TypeError as err:
    print('TypeError', err)

class Box:
    def __init__(self, items):
        self.items = items
    def __getitem__(self, i):
        return self.items[i]
print(2 in Box([1, 2, 3]), 5 in Box([1, 2, 3]), list(Box('ab')))

class Eq:
    def __eq__(self, other):
        return True
print(Eq() == 1, 1 == Eq(), Eq() != 2, [Eq()] == [5])
