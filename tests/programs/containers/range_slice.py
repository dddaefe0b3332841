# range and slice objects.
def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__)

for r in [range(5), range(2, 8), range(10, 0, -3), range(0, 10, -1), range(5, 5), range(-3, 3, 2),
          range(1, -1), range(0, -10, -4)]:
    print(r, len(r), bool(r), list(r), r.start, r.stop, r.step)
r = range(10, 0, -3)
print(r[0], r[-1], r[1:3], r[::-1], list(r[::-1]), r[10:], range(0, 10)[2:8:2], range(10)[::-2])
err(lambda: r[4])
err(lambda: range(1, 2, 0))
err(lambda: r.__setitem__(0, 1))
print(4 in r, 5 in r, 10 in r, 1 in r, 0 in r, 1.0 in range(3), 'a' in range(3))
print(range(0) == range(5, 5), range(0, 3) == range(3), range(1, 2, 5) == range(1, 3, 7), range(3) == [0, 1, 2])
big = range(-2**31 + 1, 2**31 - 1)
print(len(range(-2**30, 2**30)), big[0], big[-1], len(big[::2**30]), list(big[::2**30]))
print(list(range(2**31 - 3, 2**31 - 1)), list(range(-2**31 + 3, -2**31 + 1, -1)), list(range(0, 2**31 - 1, 2**30)))
print(sum(range(101)), list(reversed(range(4))), [x * x for x in range(4)])

s = slice(1, 10, 2)
print(s, slice(5), slice(1, 2), s.start, s.stop, s.step, slice(None).stop)
for sl, n in [(slice(None, None, -1), 5), (slice(1, 10), 5), (slice(-1, None), 5), (slice(None, -7), 5),
              (slice(-7, 2, -1), 5), (slice(3, 100, -2), 5), (slice(None), 0), (slice(None, None, -3), 0),
              (slice(10, -10, -1), 4), (slice(0, 5, 100), 5)]:
    print(sl, n, sl.indices(n))
err(lambda: slice(1, 2, 0).indices(3))
err(lambda: [1][::0])
err(lambda: slice(1, 2).indices(-1))
l = list(range(10))
print(l[s], l[slice(None, None, -4)], 'abcdef'[slice(1, 3)])
# Bounds beyond the machine word clamp like any out-of-range bound.
print(l[:2**40], l[-2**40:3], l[2**40:], l[2**40:-2**40:-1], slice(-2**40, 2**40).indices(5), range(2**31 - 1)[2**30:][:2])
