# Slicing built-in sequences with a[x:y] builds the slice in the
# interpreter's frame; everything must behave as with a heap slice, and
# types whose subscription may keep the slice get a real one.
def bound(v):
    log.append(v)
    return v


log = []
seqs = [[0, 1, 2, 3, 4, 5], (0, 1, 2, 3, 4, 5), 'abcdef', 'ab\u00e9d\u20acf', b'abcdef']
for s in seqs:
    print(s[1:4], s[:2], s[4:], s[-3:-1], s[5:1], s[1:100], s[-100:2], s[bound(1):bound(3)])
print(seqs[0][::2], seqs[0][::-1], seqs[0][4:1:-2])
x = 'interned'
print(x[2:5], x[:0] == '', x[0:len(x)] is x)
print(log)

l = list(range(8))
l[2:4] = ['a', 'b', 'c']
l[-2:] = []
del l[:1]
l[bound(0):bound(1)] = (9,)
print(l)
l2 = [1, 2, 3]
l2[1:2] = l2
print(l2)
for bad in ['x', 1.5]:
    try:
        print((1, 2, 3)[bad:2])
    except TypeError:
        print('TypeError')
try:
    'abc'[1:2] = 'x'
except TypeError:
    print('str assignment TypeError')


class Keeper(list):
    def __getitem__(self, index):
        kept.append(index)
        return list(self)[index]


kept = []
k = Keeper([1, 2, 3, 4])
print(k[1:3], k[2:])
junk = [[i] * 4 for i in range(100)]
print(kept, [type(s).__name__ for s in kept])
