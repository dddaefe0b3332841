# args: --pystack 64k
# Recursion near the limit: moderate depth works everywhere; overflowing
# unwinds cleanly through finally blocks, with-statements and generators, and
# the interpreter keeps working afterwards.
def depth(n):
    return 0 if n == 0 else 1 + depth(n - 1)
print(depth(200))

def even(n):
    return True if n == 0 else odd(n - 1)
def odd(n):
    return False if n == 0 else even(n - 1)
print(even(150), odd(151))

def gen_depth(n):
    if n:
        yield from gen_depth(n - 1)
    yield n
print(sum(gen_depth(60)))

unwound = []
class Guard:
    def __enter__(self):
        return self
    def __exit__(self, *a):
        unwound.append('w')

def forever(n):
    try:
        with Guard():
            return forever(n + 1)
    finally:
        if n % 50 == 0:
            unwound.append(n)

for attempt in range(2):
    unwound.clear()
    try:
        forever(0)
        print('no overflow?')
    except RuntimeError:   # RecursionError is a RuntimeError subclass
        # Every level ran its __exit__ and finally; level 0 is the last one.
        print('overflow', attempt, unwound[-1] == 0, unwound.count('w') > 50)

class Node:
    def __init__(self, child):
        self.child = child
    def __repr__(self):
        return 'N(%r)' % (self.child,)
n = None
for i in range(20):
    n = Node(n)
print(repr(n)[:12], repr(n).count('N'))
loop = Node(None)
loop.child = loop
try:
    repr(loop)
except RuntimeError:
    print('self-referencing repr -> RuntimeError')
print(depth(100), [depth(i) for i in range(5)])
