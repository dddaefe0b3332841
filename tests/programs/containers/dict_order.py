# Deliberate behaviour of this system's dicts: plain dicts iterate in table-slot
# order, OrderedDict keeps insertion order, equality between them is one-sided,
# and a dict subclass prints with its class name.
from collections import OrderedDict

d = {}
d[5] = d[1] = d[3] = 0
print(list(d), d)
print(d.popitem(), list(d))

o = OrderedDict()
o[5] = 'a'
o[1] = 'b'
o[3] = 'c'
print(list(o), o)
print(o.popitem(), o)
o.move_to_end(5)
print(list(o))
o.move_to_end(1, last=False)
print(list(o))
o.move_to_end(5, False)
print(list(o))
try:
    o.move_to_end(42)
except KeyError as e:
    print('KeyError', e)
try:
    {}.move_to_end(1)
except AttributeError:
    print('AttributeError')

p = OrderedDict([(1, 2)])
print(p == {1: 2}, {1: 2} == p, p == OrderedDict([(1, 2)]), OrderedDict([(1, 2), (3, 4)]) == OrderedDict([(3, 4), (1, 2)]))
print(OrderedDict.fromkeys('ab'), type(OrderedDict.fromkeys('ab')) is OrderedDict)
print(OrderedDict(x=1) | {2: 3}, isinstance(p, dict))
print(list(OrderedDict(zip('zyx', range(3))).items()))

# Every NaN is the same word, so a NaN key is found by any NaN.
n = {float('nan'): 'nan'}
print(n[float('nan')])
try:
    {}.popitem()
except KeyError as e:
    print('KeyError', e)
