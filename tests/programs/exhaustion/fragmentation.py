# args: --heap 8k
# Many small objects with scattered survivors fragment the heap; the
# collector must still reclaim the rest, the heap must grow new areas for
# blocks no free run can hold, and every survivor must keep its contents.
import gc

keep = []
for rnd in range(25):
    objs = [str(i) * (i % 5 + 1) for i in range(1500)]
    keep.append(objs[rnd::97])
    objs = None
    gc.collect()
    # Larger than any hole the survivors leave.
    big = bytearray(1000 + 100 * rnd)
    big[-1] = rnd
    assert big[-1] == rnd and big[0] == 0
    big = None

ok = True
for rnd, part in enumerate(keep):
    for j, s in enumerate(part):
        i = rnd + 97 * j
        ok = ok and s == str(i) * (i % 5 + 1)
print('survivors intact:', ok, sum(len(p) for p in keep))

# Dictionaries and lists that grow while small objects come and go.
d = {}
lst = []
for i in range(3000):
    d[i] = (i, str(i))
    lst.append(i * 3)
    if i % 3 == 0:
        del d[i // 2]
print(len(d), sum(lst), d[2999], d.get(1))
gc.collect()
# Long strings built by repeated concatenation need ever larger runs.
s = ''
for i in range(400):
    s += str(i % 10) * 7
print(len(s), s[-7:])
