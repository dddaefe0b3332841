# collections.deque (bounded ring, maxlen required, optional flags) and namedtuple
# (fields split on whitespace only). Expected output written by hand.
from collections import deque, namedtuple

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__, e)

d = deque((), 2)
for i in (1, 2, 3):
    d.append(i)
print(list(d), len(d), bool(d), d[0], d[-1])
d.appendleft(0)
print(list(d))
d[1] = 'x'
print(list(d), d.pop(), d.popleft(), len(d), bool(d))
err(lambda: d.pop())
err(lambda: d.popleft())
f = deque([1, 2], 2, 1)
err(lambda: f.append(3))
err(lambda: f.appendleft(0))
print(list(f))
e = deque(range(10), 4)
e.extend([10, 11])
e.extend(e)
print(list(e), [x for x in e])
err(lambda: e[4])
err(lambda: deque((), -1))
def delete_first():
    del e[0]
err(delete_first)

P = namedtuple('P', 'x y')
p = P(1, y=2)
print(p, p.x, p.y, p[0], p[-1], len(p), p == (1, 2), (1, 2) == p, isinstance(p, tuple))
x, y = p
print(x, y, p + (3,), p[:1], list(p), P._fields, p.count(1), p.index(2), hash(p) == hash((1, 2)))
err(lambda: P(1, 2, 3))
err(lambda: P(1))
err(lambda: P(1, z=2))
err(lambda: P(1, x=2))
err(lambda: setattr(p, 'x', 5))
Q = namedtuple('Q', ['a', 'b', 'c'])
print(Q(c=3, b=2, a=1))
R = namedtuple('R', 'x, y')
print(R._fields)
