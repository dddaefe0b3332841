# Coroutines driven by hand with send(None): a tiny scheduler.
class Sleep:
    def __init__(self, n):
        self.n = n
    def __await__(self):
        for _ in range(self.n):
            yield 'tick'
        return self.n * 10

async def worker(name, n, log):
    total = 0
    for i in range(n):
        got = await Sleep(i + 1)
        total += got
        log.append('%s step %d got %d' % (name, i, got))
    return name + ':' + str(total)

async def nested(log):
    a = await worker('a', 2, log)
    try:
        await failing()
    except KeyError as e:
        log.append('nested caught ' + e.args[0])
    return a + '!'

async def failing():
    await Sleep(1)
    raise KeyError('boom')

def run(coros):
    results = {}
    queue = list(coros)
    steps = 0
    while queue:
        name, c = queue.pop(0)
        try:
            c.send(None)
            steps += 1
            queue.append((name, c))
        except StopIteration as e:
            results[name] = e.value
    return results, steps

log = []
res, steps = run([('w1', worker('x', 3, log)), ('w2', nested(log))])
print(sorted(res.items()), steps)
for line in log:
    print(line)

# Throwing into a suspended coroutine lands at the await point.
async def guarded():
    try:
        await Sleep(5)
    except ValueError as e:
        return 'guarded ' + str(e)
c = guarded()
c.send(None)
try:
    c.throw(ValueError('stop'))
except StopIteration as e:
    print(e.value)

# close() on a suspended coroutine runs its finally.
async def with_finally(log):
    try:
        await Sleep(3)
    finally:
        log.append('cleanup')
c = with_finally(log)
c.send(None)
c.close()
print(log[-1])

# An async function with no await returns at the first send.
async def immediate():
    return 42
try:
    immediate().send(None)
except StopIteration as e:
    print('immediate', e.value)

# await on a non-awaitable is a TypeError.
async def bad():
    await 5
# (the error type differs: the awaitable's __await__ is looked up as a method)
try:
    bad().send(None)
except (TypeError, AttributeError):
    print('error for await 5')
