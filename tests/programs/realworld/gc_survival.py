# Objects reachable only from suspended generators, closures, bound
# methods, exception objects, iterators and class attributes must survive
# explicit collections; unreachable cycles must be reclaimed.
import gc


def numbers(n):
    data = [str(i) * 3 for i in range(n)]
    for i, s in enumerate(data):
        yield i, s


def make_closures(n):
    fns = []
    for i in range(n):
        payload = {'id': i, 'items': list(range(i))}
        fns.append(lambda p=payload: (p['id'], sum(p['items'])))
    return fns


class Node:
    def __init__(self, name):
        self.name = name
        self.peers = []

    def describe(self):
        return '%s:%d' % (self.name, len(self.peers))


gens = [numbers(20 + k) for k in range(5)]
for g in gens:
    next(g)
closures = make_closures(30)
method = Node('solo').describe
it = iter([Node('it%d' % i) for i in range(10)])
next(it)
saved = None
try:
    raise ValueError(['payload'] * 5, {'k': Node('exc')})
except ValueError as e:
    saved = e
Node.registry = [Node('cls%d' % i) for i in range(5)]

for round_no in range(5):
    garbage = []
    for i in range(300):
        a, b = Node('a%d' % i), Node('b%d' % i)
        a.peers.append(b)
        b.peers.append(a)
        garbage.append(a)
    del garbage, a, b
    gc.collect()
    resumed = [next(g) for g in gens]
    print(round_no, resumed[0], resumed[-1][1][:6], closures[round_no * 5 + 4](), method(), next(it).name)

print([sum(int(s[:1] or 0) for _, s in g) for g in gens])
print(saved.args[0], saved.args[1]['k'].describe(), [n.describe() for n in Node.registry][:2])
print(sum(f()[1] for f in closures), list(it)[-1].name)

for _ in range(20):
    junk = [[Node(str(i))] * 3 for i in range(500)]
    del junk
    gc.collect()
print('many rounds of garbage collected')


def deep_gen(level):
    if level == 0:
        yield 'bottom'
        return
    local = [level] * level
    for x in deep_gen(level - 1):
        gc.collect()
        yield '%s<%d:%d' % (x, level, sum(local))


print(list(deep_gen(6)))
table = {}
for i in range(200):
    table[i] = ('v%d' % i) * 2
    if i % 50 == 0:
        gc.collect()
print(len(table), table[199], table[0], all(table[i] == ('v%d' % i) * 2 for i in table))
