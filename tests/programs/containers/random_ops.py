# Random sequences of list, dict and set operations (a fixed generator, so the
# run is the same everywhere), checked against the reference Python.
seed = 7
def r(n):
    global seed
    seed = (seed * 1103515245 + 12345) & 0x3fffffff
    return (seed >> 8) % n
out = []
for round in range(300):
    l = [r(20) for i in range(r(12))]
    for step in range(25):
        op = r(12)
        n = len(l)
        a = r(2 * n + 3) - n - 1
        b = r(2 * n + 3) - n - 1
        c = [1, 2, 3, -1, -2, -3, None][r(7)]
        try:
            if op == 0:
                l[a:b] = [r(20) for i in range(r(4))]
            elif op == 1:
                del l[a:b]
            elif op == 2:
                l.insert(a, r(20))
            elif op == 3:
                l.pop(a) if n else l.append(a)
            elif op == 4:
                out.append(l[a:b:c])
            elif op == 5:
                l.sort(reverse=bool(r(2)))
            elif op == 6:
                out.append(l.index(r(20)))
            elif op == 7:
                out.append(l.count(r(20)))
            elif op == 8:
                l.extend(l[a:b])
            elif op == 9:
                l.remove(r(20))
            elif op == 10:
                l = l * r(3)
            else:
                l[a:b] = l
        except (ValueError, IndexError) as e:
            out.append(type(e).__name__)
        if len(l) > 60:
            l = l[:30]
    out.append(tuple(l))
d = {}
for i in range(3000):
    k = r(200)
    if r(3) == 0:
        d.pop(k, None)
    else:
        d[k] = i
out.append(sorted(d.items()))
s = set()
for i in range(3000):
    k = r(300)
    if r(2):
        s.discard(k)
    else:
        s.add(k)
out.append(sorted(s))
print(len(out))
print(out)
