# Task scheduler with classes: worker, producer and consumer tasks exchange
# packets through queues; a scheduler picks the highest-priority ready task.
import sys


class Packet:
    def __init__(self, kind, value):
        self.kind = kind
        self.value = value
        self.link = None


class Queue:
    def __init__(self):
        self.head = None
        self.tail = None
        self.size = 0

    def push(self, p):
        p.link = None
        if self.tail is None:
            self.head = p
        else:
            self.tail.link = p
        self.tail = p
        self.size += 1

    def pop(self):
        p = self.head
        if p is not None:
            self.head = p.link
            if self.head is None:
                self.tail = None
            self.size -= 1
        return p


class Task:
    def __init__(self, sched, ident, priority):
        self.sched = sched
        self.ident = ident
        self.priority = priority
        self.inbox = Queue()
        self.done = 0

    def ready(self):
        return self.inbox.size > 0

    def step(self):
        raise NotImplementedError


class Producer(Task):
    def __init__(self, sched, ident, priority, target, budget):
        Task.__init__(self, sched, ident, priority)
        self.target = target
        self.budget = budget
        self.counter = 0

    def ready(self):
        return self.budget > 0

    def step(self):
        self.budget -= 1
        self.counter = (self.counter * 31 + 7) % 1009
        self.sched.send(self.target, Packet(self.counter % 3, self.counter))
        self.done += 1


class Worker(Task):
    def __init__(self, sched, ident, priority, sink):
        Task.__init__(self, sched, ident, priority)
        self.sink = sink
        self.acc = 0

    def step(self):
        p = self.inbox.pop()
        if p.kind == 0:
            p.value = p.value * 2 + 1
        elif p.kind == 1:
            p.value = p.value // 3
        else:
            p.value = (p.value * p.value) % 997
        self.acc += p.value
        self.done += 1
        self.sched.send(self.sink, p)


class Sink(Task):
    def __init__(self, sched, ident, priority):
        Task.__init__(self, sched, ident, priority)
        self.total = 0

    def step(self):
        p = self.inbox.pop()
        self.total = (self.total + p.value * (p.kind + 1)) % 1000000007
        self.done += 1


class Scheduler:
    def __init__(self):
        self.tasks = []
        self.switches = 0

    def add(self, task):
        self.tasks.append(task)
        self.tasks.sort(key=lambda t: -t.priority)
        return task

    def send(self, task, packet):
        task.inbox.push(packet)

    def run(self):
        while True:
            for t in self.tasks:
                if t.ready():
                    t.step()
                    self.switches += 1
                    break
            else:
                return


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    s = Scheduler()
    sink = s.add(Sink(s, 0, 20))
    workers = [s.add(Worker(s, 1 + i, 10 + i, sink)) for i in range(3)]
    for i in range(4):
        s.add(Producer(s, 10 + i, 1 + i, workers[i % 3], n))
    s.run()
    print(sink.total, s.switches, sum(w.acc for w in workers), sum(t.done for t in s.tasks))


main()
