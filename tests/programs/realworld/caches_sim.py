# An LRU cache over OrderedDict, a memoising decorator that uses it, and a
# discrete-event simulation of a bank queue driven by a sorted event list
# and a deterministic pseudo-random generator.
from collections import OrderedDict, deque


class LRUCache:
    def __init__(self, capacity):
        self.capacity = capacity
        self.data = OrderedDict()
        self.hits = self.misses = self.evictions = 0

    def get(self, key, default=None):
        if key in self.data:
            self.data.move_to_end(key)
            self.hits += 1
            return self.data[key]
        self.misses += 1
        return default

    def put(self, key, value):
        if key in self.data:
            self.data.move_to_end(key)
        self.data[key] = value
        if len(self.data) > self.capacity:
            oldest = next(iter(self.data))
            del self.data[oldest]
            self.evictions += 1

    def keys(self):
        return list(self.data)

    def stats(self):
        return 'hits=%d misses=%d evictions=%d size=%d' % (self.hits, self.misses, self.evictions, len(self.data))


cache = LRUCache(3)
for k in 'abcabdaebf':
    if cache.get(k) is None:
        cache.put(k, k.upper())
    print(k, cache.keys())
print(cache.stats())

_missing = object()


def lru_memo(capacity):
    def decorate(fn):
        store = LRUCache(capacity)

        def wrapper(*args):
            v = store.get(args, _missing)
            if v is _missing:
                v = fn(*args)
                store.put(args, v)
            return v
        return wrapper, store
    return decorate


def collatz_len(n):
    steps = 0
    while n != 1:
        n = n // 2 if n % 2 == 0 else 3 * n + 1
        steps += 1
    return steps


clen, clen_store = lru_memo(50)(collatz_len)
best = max(range(1, 3000), key=clen)
print(best, clen(best), clen_store.stats())
for rep in range(3):
    for n in range(100, 140):
        clen(n % 45 + 1)
print(clen_store.stats(), clen_store.keys()[:3])
print([clen(n) for n in (27, 97, 871)], clen_store.stats())


class Rand:
    def __init__(self, seed):
        self.state = seed

    def next(self, n):
        self.state = (self.state * 214013 + 2531011) % 4294967296
        return (self.state >> 16) % n


class Event:
    def __init__(self, time, kind, customer):
        self.time, self.kind, self.customer = time, kind, customer

    def key(self):
        return (self.time, 0 if self.kind == 'depart' else 1, self.customer)


def simulate(n_customers, tellers, seed):
    rnd = Rand(seed)
    events = []
    t = 0
    for c in range(n_customers):
        t += 1 + rnd.next(4)
        events.append(Event(t, 'arrive', c))
    service = {c: 2 + rnd.next(6) for c in range(n_customers)}
    queue = deque((), n_customers)
    free = tellers
    waits = {}
    arrived = {}
    log = []
    while events:
        events.sort(key=Event.key)
        ev = events.pop(0)
        if ev.kind == 'arrive':
            arrived[ev.customer] = ev.time
            if free:
                free -= 1
                waits[ev.customer] = 0
                events.append(Event(ev.time + service[ev.customer], 'depart', ev.customer))
            else:
                queue.append(ev.customer)
        else:
            log.append((ev.time, ev.customer))
            if queue:
                nxt = queue.popleft()
                waits[nxt] = ev.time - arrived[nxt]
                events.append(Event(ev.time + service[nxt], 'depart', nxt))
            else:
                free += 1
    return waits, log


for tellers in (1, 2, 3):
    waits, log = simulate(25, tellers, 7)
    total = sum(waits.values())
    worst = max(waits, key=lambda c: (waits[c], -c))
    print('tellers=%d total_wait=%d avg=%d.%02d worst=c%d(%d) finish=%d order=%s' % (
        tellers, total, total // 25, total * 100 // 25 % 100, worst, waits[worst], log[-1][0],
        ''.join(chr(65 + c) for _, c in log[:10])))
