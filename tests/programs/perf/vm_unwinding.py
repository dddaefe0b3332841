# Exceptions leaving functions that have no handlers of their own: every
# activation they pass adds its traceback line, the caller's globals come
# back, for loops still end on an iterator's StopIteration, and deep
# recursion fails cleanly and can be retried.
import sys
import traceback
import _vm_other_module as other

marker = "main"


def level3(x):
    return 10 // x


def level2(x):
    y = x - 1
    return level3(y)


def level1(x):
    return level2(x) + 1


try:
    level1(1)
except ZeroDivisionError as e:
    traceback.print_exception(e, file=sys.stdout)

# Through another module's functions, and back into ours through a call
# made by them: the globals in force are each function's own.
try:
    other.fail(3)
except ValueError as e:
    traceback.print_exception(e, file=sys.stdout)
    print(marker)


def reads_marker():
    return marker


def raises_here():
    raise KeyError(marker)


print(other.call_back(reads_marker), marker)
try:
    other.call_back(raises_here)
except KeyError as e:
    print("KeyError", e, marker, reads_marker())


# A for loop ends when its iterator raises StopIteration, whether from a
# __next__ method or from a function a native iterator calls.
class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n == 0:
            raise StopIteration
        self.n -= 1
        return self.n


def stops_at(limit):
    def f(v):
        if v >= limit:
            raise StopIteration
        return v * 10
    return f


def loops():
    got = []
    for v in Countdown(3):
        got.append(v)
    for v in map(stops_at(2), [0, 1, 2, 3]):
        got.append(v)
    for v in map(stops_at(0), [5]):
        got.append(v)
    return got


print(loops())


# Other errors from an iterator in a for loop still propagate.
class Broken:
    def __iter__(self):
        return self

    def __next__(self):
        raise RuntimeError("broken iterator")


def loop_broken():
    for v in Broken():
        return v


try:
    loop_broken()
except RuntimeError as e:
    traceback.print_exception(e, file=sys.stdout)


# Errors in arguments binding are the caller's; the callee never started.
def two(a, b):
    return a + b


def calls_two():
    return two(1)


try:
    calls_two()
except TypeError as e:
    print("TypeError")

# Deep recursion: the error, then the same depth of calls works again.
def down(n):
    if n == 0:
        return 0
    return down(n - 1) + 1


def forever(n):
    return forever(n + 1)


for attempt in range(2):
    try:
        forever(0)
    except RuntimeError as e:
        print("RuntimeError", attempt, e)
print(down(30), marker)


# A generator and a function with handlers around functions without.
def gen(n):
    for i in range(n):
        yield level3(i - 2 + n)


def handled(n):
    try:
        return list(gen(n))
    except ZeroDivisionError:
        return "caught"
    finally:
        print("finally ran")


print(handled(2), handled(1))


# Through a native function calling back into Python.
def bad_key(v):
    return 1 // v


def sorts():
    return sorted([2, 1, 0], key=bad_key)


try:
    sorts()
except ZeroDivisionError as e:
    traceback.print_exception(e, file=sys.stdout)


# For loops over generators: the values, the end, a generator raising
# StopIteration (a RuntimeError), and an error raised inside one.
def upto(n):
    for i in range(n):
        yield i
    return "done"


def stops_itself():
    yield 1
    raise StopIteration


def fails_inside(n):
    yield n
    yield 1 // (n - n)


def over_generators():
    got = [v for v in upto(3)]
    for v in upto(2):
        got.append(v * 10)
    try:
        for v in stops_itself():
            got.append(v)
    except RuntimeError as e:
        got.append(str(e))
    return got


print(over_generators())


def loop_fails():
    total = 0
    for v in fails_inside(5):
        total += v
    return total


try:
    loop_fails()
except ZeroDivisionError as e:
    traceback.print_exception(e, file=sys.stdout)


# Loops over other iterators and delegation to other iterables, then an
# error later in the same activation: one traceback line per activation.
def after_loop(d):
    total = 0
    for k, v in d.items():
        total += v
    for v in Countdown(2):
        total += v
    return total // (total - total)


def delegate_value():
    got = yield from Countdown(2)
    return got


class Returns:
    def __iter__(self):
        return self

    def __next__(self):
        raise StopIteration("the value")


def delegating():
    r1 = yield from Returns()
    r2 = yield from upto(2)
    r3 = yield from [7, 8]
    yield (r1, r2, r3)
    yield 1 // 0


try:
    after_loop({"a": 1, "b": 2})
except ZeroDivisionError as e:
    traceback.print_exception(e, file=sys.stdout)
print(list(delegate_value()))
it = delegating()
print([next(it) for _ in range(5)])
try:
    next(it)
except ZeroDivisionError as e:
    traceback.print_exception(e, file=sys.stdout)
print(list(it))

# Throwing into and closing generators that ran without a region so far.
g = upto(5)
print(next(g), next(g))
try:
    g.throw(KeyError("thrown"))
except KeyError as e:
    print("KeyError", e)
print(list(g))
g = upto(5)
print(next(g))
g.close()
print(list(g))
