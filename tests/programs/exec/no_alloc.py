# The hot paths allocate nothing: method calls, for loops over ranges, lists
# and tuples, small-int arithmetic and comparisons, attribute loads.
import gc

class P:
    def __init__(self):
        self.x = 1
    def get(self, k):
        return self.x + k

p = P()
l = [1, 2, 3]
t = (4, 5)

def work():
    s = 0
    for i in range(100):
        s += p.get(i)
        for v in l:
            s += v
        for v in t:
            s -= v
        s = s * 3 // 3 - (s % 7) + (s % 7)
        if s < 0 or s > 10 ** 6:
            s = 0
        l.append(i)
        l.pop()
    return s

r = work()
before = after = 0
gc.collect()
before = gc.mem_alloc()
r = work()
after = gc.mem_alloc()
print(r, after - before)
