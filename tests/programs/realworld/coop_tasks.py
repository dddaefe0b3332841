# Cooperative multitasking with generators: a scheduler with a ready
# queue, sleeping on a virtual clock, channels between tasks, task results,
# exceptions inside tasks and cancellation through close().
from collections import deque


class Sleep:
    def __init__(self, ticks):
        self.ticks = ticks


class Recv:
    def __init__(self, channel):
        self.channel = channel


class Channel:
    def __init__(self, name):
        self.name = name
        self.items = deque((), 100)
        self.waiting = deque((), 100)


class Task:
    next_id = 1

    def __init__(self, name, gen):
        self.name, self.gen = name, gen
        self.id = Task.next_id
        Task.next_id += 1
        self.result = None
        self.error = None
        self.send_value = None


class Scheduler:
    def __init__(self):
        self.ready = deque((), 100)
        self.sleeping = []
        self.clock = 0
        self.tasks = {}
        self.trace = []

    def spawn(self, name, gen):
        t = Task(name, gen)
        self.tasks[t.id] = t
        self.ready.append(t)
        return t

    def send(self, channel, value):
        if channel.waiting:
            t = channel.waiting.popleft()
            t.send_value = value
            self.ready.append(t)
        else:
            channel.items.append(value)

    def cancel(self, task):
        if task.id in self.tasks:
            task.gen.close()
            del self.tasks[task.id]
            self.ready = deque([t for t in self.ready if t is not task], 100)
            self.sleeping = [(w, i, t) for w, i, t in self.sleeping if t is not task]
            self.trace.append('%d cancel %s' % (self.clock, task.name))

    def run(self):
        while self.tasks:
            if not self.ready:
                if not self.sleeping:
                    self.trace.append('deadlock: %s' % sorted(t.name for t in self.tasks.values()))
                    return
                self.sleeping.sort(key=lambda e: (e[0], e[1]))
                wake, _, t = self.sleeping.pop(0)
                self.clock = wake
                self.ready.append(t)
                continue
            t = self.ready.popleft()
            try:
                value, t.send_value = t.send_value, None
                req = t.gen.send(value)
            except StopIteration as stop:
                t.result = stop.value
                del self.tasks[t.id]
                self.trace.append('%d done %s -> %r' % (self.clock, t.name, t.result))
                continue
            except Exception as e:
                t.error = e
                del self.tasks[t.id]
                self.trace.append('%d failed %s: %s(%s)' % (self.clock, t.name, type(e).__name__, e.args[0]))
                continue
            if isinstance(req, Sleep):
                self.sleeping.append((self.clock + req.ticks, t.id, t))
            elif isinstance(req, Recv):
                ch = req.channel
                if ch.items:
                    t.send_value = ch.items.popleft()
                    self.ready.append(t)
                else:
                    ch.waiting.append(t)
            else:
                self.ready.append(t)


sched = Scheduler()
jobs = Channel('jobs')
results = Channel('results')


def producer(n):
    for i in range(n):
        sched.send(jobs, i * i)
        sched.trace.append('%d produced %d' % (sched.clock, i * i))
        yield Sleep(2)
    for _ in range(2):
        sched.send(jobs, None)
    return 'produced %d' % n


def worker(name):
    handled = 0
    while True:
        job = yield Recv(jobs)
        if job is None:
            return '%s handled %d' % (name, handled)
        yield Sleep(3 if name == 'w1' else 1)
        handled += 1
        sched.send(results, (name, job))


def collector(count):
    got = []
    for _ in range(count):
        item = yield Recv(results)
        got.append(item)
    return sorted(job for _, job in got)


def ticker():
    n = 0
    try:
        while True:
            n += 1
            yield Sleep(4)
    finally:
        sched.trace.append('%d ticker stopped after %d' % (sched.clock, n))


def faulty():
    yield Sleep(5)
    raise ValueError('bad sensor')


def canceller(target):
    yield Sleep(11)
    sched.cancel(target)
    yield
    return 'cancelled %s' % target.name


sched.spawn('producer', producer(6))
sched.spawn('w1', worker('w1'))
sched.spawn('w2', worker('w2'))
c = sched.spawn('collector', collector(6))
tk = sched.spawn('ticker', ticker())
sched.spawn('faulty', faulty())
sched.spawn('canceller', canceller(tk))
sched.run()
print('\n'.join(sched.trace))
print('clock', sched.clock, 'collector result', c.result)

s2 = Scheduler()
lonely = Channel('never')


def stuck():
    yield Recv(lonely)


s2.spawn('stuck', stuck())
s2.spawn('quick', (x for x in range(3)))
s2.run()
print(s2.trace)
