# async for / async with over user classes, driven by hand with send(None):
# break/continue/else, suppression and propagation from __aexit__, nesting.
log = []
class Tick:
    def __await__(self):
        yield 'tick'
class AIter:
    def __init__(self, n):
        self.n = n
        self.i = 0
    def __aiter__(self):
        return self
    async def __anext__(self):
        await Tick()
        if self.i >= self.n:
            raise StopAsyncIteration
        self.i += 1
        return self.i
class ACtx:
    def __init__(self, name, suppress=False):
        self.name = name
        self.suppress = suppress
    async def __aenter__(self):
        await Tick()
        log.append('aenter ' + self.name)
        return self.name
    async def __aexit__(self, et, ev, tb):
        await Tick()
        log.append('aexit %s %s' % (self.name, et.__name__ if et else None))
        return self.suppress

async def main():
    total = 0
    async for v in AIter(3):
        total += v
    else:
        log.append('for else')
    async for v in AIter(5):
        if v == 2:
            continue
        if v == 4:
            break
        log.append('v%d' % v)
    async with ACtx('a') as name:
        log.append('body ' + name)
    async with ACtx('s', True):
        raise KeyError('x')
    try:
        async with ACtx('p'):
            raise ValueError('y')
    except ValueError:
        log.append('propagated')
    async with ACtx('outer'):
        async for v in AIter(2):
            async with ACtx('in%d' % v):
                pass
    return total

def run(coro):
    ticks = 0
    while True:
        try:
            coro.send(None)
            ticks += 1
        except StopIteration as e:
            return e.value, ticks
print(run(main()))
for line in log:
    print(line)
