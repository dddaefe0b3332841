import sys
X = (1, 2.5, 'text', b'bytes', 10**30, 1j, None, ...)
def gen(n):
    for i in range(n):
        yield i * i
async def coro(): return 7
class K:
    def m(self): return 'K.m'
print('compiled module running', X[4] + 1)
def counter():
    n = 0
    def step():
        nonlocal n
        n += 1
        return n
    return step
