# Values carried in the object word: small ints at the boundary, floats with
# 30 significant bits and one canonical NaN, interned strings and identity.
big = 2**30
small = -(2**30)
print(small, -small, -small == big, type(-small).__name__)
print(big - 1 + 1 == big, (big - 1) * 2, small - 1)
print(hash(-1), hash(5), hash(''), hash('a'), hash(b'abc') == hash('abc'))

print(1.0 + 2**-23 == 1.0, 1.0 + 2**-21 == 1.0)
print(1e39, -1e39, 3.4e38 < 1e39)
nan = float('nan')
print(nan == nan, nan is nan, float('nan') is float('-nan'))
d = {nan: 1}
print(d[float('nan')])
print(16777216.0 + 1 == 16777216.0, 0.5 + 0.25 == 0.75)

print(id(1), id(0), id(-1), id(None), id(False), id(True))
print(None is None, ... is Ellipsis, NotImplemented)
s = 'ab' + 'cd'
print(s == 'abcd', s is not None)
