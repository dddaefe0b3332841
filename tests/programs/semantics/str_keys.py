# Dicts and sets keyed by many strings and bytes (whose hashes are small, so
# they collide heavily): deletion, re-insertion and lookups stay exact.
d = {}
keys = ['key%d' % i for i in range(3000)]
for i, k in enumerate(keys):
    d[k] = i
for k in keys[::2]:
    del d[k]
for k in keys[::6]:
    d[k] = -1
print(len(d), sum(1 for k in keys if k in d), sum(d.values()), d.get('key1'), d.get('key0'), d.get('key2'))
s = set(keys)
s.difference_update(keys[::3])
print(len(s), 'key3' in s, 'key4' in s)
byt = {k.encode(): k for k in keys[:500]}
print(len(byt), byt[b'key77'], sorted(byt)[:2])
inter = {}
for i in range(2000):
    k = str(i % 300)
    inter[k] = inter.get(k, 0) + 1
    if i % 7 == 0:
        inter.pop(str((i * 13) % 300), None)
print(len(inter), sum(inter.values()), sorted(inter.items())[:3])
