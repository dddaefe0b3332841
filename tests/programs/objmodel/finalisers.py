# __del__ runs once, at the collection that finds the object unreachable; an
# object that __del__ stores somewhere stays valid and is not finalised again.
# Finalisers run with the heap locked, so they only store into existing slots.
import gc

log = [None] * 8
count = [0]

def note(what):
    log[count[0]] = what
    count[0] += 1

def seen():
    return log[:count[0]]

class Tracked:
    def __init__(self, name):
        self.name = name
        self.data = [name] * 3

    def __del__(self):
        note(self.name)

def make(name):
    Tracked(name)

make('a')
gc.collect()
print(seen())
gc.collect()
print(seen())

keep = [None]

class Phoenix:
    def __init__(self):
        self.payload = {'k': [1, 2, 3]}

    def __del__(self):
        note('phoenix')
        keep[0] = self

def make_phoenix():
    Phoenix()

make_phoenix()
gc.collect()
print(seen(), keep[0] is not None)
for i in range(200):
    [i] * 10  # reuse any freed blocks
gc.collect()
print(keep[0].payload, seen().count('phoenix'))
keep[0] = None
gc.collect()
gc.collect()
print(seen().count('phoenix'))

# A collection asked for inside a finaliser does nothing; allocation there
# fails because the heap is locked.
state = {'collect': 0, 'alloc': 0}

class Busy:
    def __del__(self):
        state['collect'] = gc.collect()
        try:
            [0] * 100
            state['alloc'] = 'allocated'
        except MemoryError:
            state['alloc'] = 'refused'

def make_busy():
    Busy()

make_busy()
gc.collect()
print(state['collect'], state['alloc'])
