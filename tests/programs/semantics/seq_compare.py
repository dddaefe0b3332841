# Ordering and equality of sequences, strings, bytes and sets, including
# mixed numeric items, early decisions and user items.
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
run('tuple order', lambda: ((1, 2) < (1, 3), (1, 2) < (1, 2, 0), (2,) > (1, 9, 9), () < (0,), (1, 'a') < (1, 'b'), [1, 2] <= [1, 2]))
run('tuple eq mixed', lambda: ((1, 2.0) == (1.0, 2), [1, [2]] == [1, [2]], (1,) == [1], (None,) == (None,)))
run('tuple lt None', lambda: (1, None) < (1, 2))
run('tuple lt decided early', lambda: (0, None) < (1, 2))
run('sorted tuples', lambda: sorted([(2, 'b'), (1, 'z'), (2, 'a'), (1, 'a')]))
run('max tuples', lambda: max([(1, 'b'), (1, 'c'), (0, 'z')]))
run('str cmp', lambda: ('abc' < 'abd', 'ab' < 'abc', 'B' < 'a', '' < 'a', 'é' > 'z'))
run('bytes cmp', lambda: (b'a' < b'b', b'ab' > b'a', b'\xff' > b'\x00'))
run('list cmp user', lambda: (lambda C: [C(1)] < [C(2)])(type('C', (), {'__init__': lambda s, v: setattr(s, 'v', v), '__lt__': lambda s, o: s.v < o.v, '__eq__': lambda s, o: s.v == o.v})))
run('cmp chain mixed', lambda: (1 < 2.5 < 3 < 2**40 < 2.0**41))
run('set cmp', lambda: ({1, 2} == {2, 1}, {1} < {1, 2}, {1, 2} >= {1, 2}, frozenset({1}) <= {1, 3}))
