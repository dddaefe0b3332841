# args: --heap 16k
# A small first heap area: live data far beyond it grows the heap, a deep
# structure survives collections (its marking overflows the mark stack), and
# everything is intact afterwards.
import gc

chain = None
for i in range(2000):
    chain = [i, chain]
gc.collect()
n = 0
node = chain
total = 0
while node is not None:
    total += node[0]
    node = node[1]
    n += 1
print(n, total)

blocks = [bytearray(200) for i in range(300)]  # about 60 KiB of live data
for i, b in enumerate(blocks):
    b[0] = i & 0xFF
    b[-1] = (i * 7) & 0xFF
gc.collect()
ok = all(b[0] == (i & 0xFF) and b[-1] == ((i * 7) & 0xFF) and len(b) == 200 for i, b in enumerate(blocks))
print(ok)
blocks = None
chain = None
gc.collect()

# Dicts keyed by ints and by names grow, lose keys and keep the rest.
d = {}
for i in range(500):
    d[i * 3] = i
for i in range(0, 500, 2):
    del d[i * 3]
print(len(d), d[3], d[1497], 6 in d, sum(d.values()))
names = {}
for i in range(300):
    names['n%d' % i] = i
for i in range(0, 300, 3):
    del names['n%d' % i]
print(len(names), names['n1'], 'n3' in names, names.get('n299'))
