# Generator pipelines: chained generators, generator expressions, yield from
# and iteration helpers over integer streams.
import sys


def numbers(n):
    i = 0
    while i < n:
        yield i
        i += 1


def squares(src):
    for x in src:
        yield x * x


def evens(src):
    for x in src:
        if x % 2 == 0:
            yield x


def windows(src, size):
    buf = []
    for x in src:
        buf.append(x)
        if len(buf) == size:
            yield sum(buf)
            buf.pop(0)


def chained(n):
    yield from numbers(n)
    yield from numbers(n // 2)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 30000
    total = 0
    total += sum(windows(evens(squares(numbers(n))), 4)) % 1000000007
    total += sum(x for x in chained(n) if x % 3 == 1)
    total += len([y for y in (x * 3 for x in range(n)) if y % 7 == 0])
    pairs = zip(numbers(n), squares(numbers(n)))
    total += sum(a ^ (b & 0xFFFF) for a, b in pairs)
    total += max(map(lambda v: v % 977, numbers(n)))
    total += sum(1 for _ in filter(lambda v: v & 5 == 5, range(n)))
    it = iter(numbers(n))
    s = 0
    for v in it:
        s += v
        if v % 100 == 99:
            try:
                next(it)
            except StopIteration:
                pass
    total += s
    print(total)


main()
