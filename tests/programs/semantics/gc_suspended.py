# args: --heap 64k
# Suspended generators and coroutines, closures and their cells stay intact
# across collections in a small heap while garbage is churned between steps.
import gc
def counter(tag, n):
    buf = [tag * 3]
    for i in range(n):
        got = yield '%s%d%s' % (tag, i, buf[0][:1])
        if got:
            buf.append(str(got) * 5)
    return len(buf)
gens = [counter(chr(97 + i % 26), 5) for i in range(200)]
outs = []
for g in gens:
    outs.append(next(g))
gc.collect()
junk = [[i] * 10 for i in range(2000)]
del junk
gc.collect()
for j, g in enumerate(gens):
    outs.append(g.send(j if j % 3 else None))
gc.collect()
total = 0
for g in gens:
    try:
        while True:
            next(g)
    except StopIteration as e:
        total += e.value
print(outs[:3], outs[200:203], total)

def make_closures():
    fs = []
    for i in range(300):
        cell = {'v': [i] * 3}
        def f(k, cell=cell, i=i):
            return cell['v'][k] + i
        fs.append(f)
    return fs
fs = make_closures()
for r in range(3):
    gc.collect()
    tmp = ['x' * (i % 50) for i in range(3000)]
print(sum(f(1) for f in fs))

def nest():
    acc = []
    def mk(i):
        s = 'str%d' % i
        def g():
            return s + '!'
        return g
    for i in range(500):
        acc.append(mk(i))
    return acc
cl = nest()
gc.collect()
[bytearray(100) for _ in range(500)]
gc.collect()
print(cl[0](), cl[499](), len(set(c() for c in cl)))

async def co(n):
    class Aw:
        def __await__(self):
            yield n
            return n * 2
    a = await Aw()
    b = await Aw()
    return a + b
cs = [co(i) for i in range(100)]
firsts = [c.send(None) for c in cs]
gc.collect()
seconds = [c.send(None) for c in cs]
gc.collect()
res = []
for c in cs:
    try:
        c.send(None)
    except StopIteration as e:
        res.append(e.value)
print(sum(firsts), sum(seconds), sum(res))
