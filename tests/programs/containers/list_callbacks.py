# Callbacks (key functions, __eq__, __lt__) that change the list being worked on,
# and a list used as the source of its own update.
class Clears:
    def __init__(self, l):
        self.l = l
    def __eq__(self, other):
        self.l.clear()
        return False
    __hash__ = None

class Grows:
    def __init__(self, l):
        self.l = l
    def __eq__(self, other):
        self.l.extend([7] * 50)
        return False

def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__)

def fresh(cls):
    l = list(range(8))
    l[0] = cls(l)
    return l

l = fresh(Clears); err(lambda: l.index(5)); print(len(l))
l = fresh(Clears); print(l.count(5), len(l))
l = fresh(Clears); err(lambda: l.remove(5)); print(len(l))
l = fresh(Clears); print(5 in l, len(l))
l = fresh(Clears); print(l == list(range(8)), len(l))
l = fresh(Grows); print(l.index(7), len(l))
l = fresh(Grows); print(l.count(7), len(l))
l = fresh(Grows); print(l == [0] * 8, len(l))

# Ordering whose __lt__ shrinks the other list.
class Shrinks:
    def __init__(self, l):
        self.l = l
    def __eq__(self, other):
        return False
    def __lt__(self, other):
        del self.l[:]
        return True
a = [1, 2]
b = [1, 3]
a[1] = Shrinks(b)
print(a < b, b)

# Sorting: the list is empty while callbacks run; changing it is an error and the
# sorted items are kept.
l = [3, 1, 2]
seen = []
l.sort(key=lambda x: seen.append(len(l)) or x)
print(l, set(seen))
l = [3, 1, 2]
err(lambda: l.sort(key=lambda x: l.append(0) or x))
print(l)
l = [3, 1, 2]
l.sort(key=lambda x: l.clear() or x)
print(l)
def bad_key(x):
    if x == 2:
        raise KeyError(x)
    return x
l = [5, 4, 3, 2, 1]
err(lambda: l.sort(key=bad_key))
print(sorted(l))
l = [3, 1, 2]
l.sort(reverse=True)
print(l, sorted([3, 1, 2], key=lambda x: -x), sorted((2, 1)), sorted([]), sorted('cab', reverse=True))
words = ['ccc', 'a', 'bb', 'dddd']
words.sort(key=len)
print(words)
print(sorted(range(20), key=lambda x: (x % 3, x)))

# A list as the source of its own update copies the source first.
l = [1, 2, 3]; l[1:2] = l; print(l)
l = [1, 2, 3]; l[:0] = l; print(l)
l = [1, 2, 3]; l[:] = l; print(l)
l = [1, 2, 3]; l[3:] = l; print(l)
l = [1, 2, 3]; l.extend(l); print(l)
l = [1, 2, 3]; l += l; print(l)
l = [1, 2, 3]; l *= 3; print(l)

# Collections while the items are detached keep them alive.
import gc
l = [str(i) for i in range(200)]
def collecting_key(x):
    gc.collect()
    junk = [[0] * 8 for i in range(20)]
    return x
l.sort(key=collecting_key)
print(l[:5], len(l), all(l[i] <= l[i + 1] for i in range(199)))
