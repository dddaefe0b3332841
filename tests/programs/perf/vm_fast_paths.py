# The interpreter's shortcuts for common operand kinds must give what the
# general operations give, and hand every case they do not cover (out of
# range, deletion, subclasses, division by zero, NaN, odd signatures) to
# the general path.

# Subscripts: list and tuple reads, list stores, with negative and
# out-of-range indices, deletion, and subclasses that override the protocol.
class MyList(list):
    def __getitem__(self, i):
        return ("get", i)

    def __setitem__(self, i, v):
        print("set", i, v)


class MyTuple(tuple):
    def __getitem__(self, i):
        return ("tget", i)


lst = [10, 20, 30]
tup = (1, 2, 3)
print(lst[0], lst[-1], lst[-3], tup[0], tup[-1], tup[-3])
for seq in (lst, tup):
    for i in (3, -4):
        try:
            seq[i]
        except IndexError as e:
            print("IndexError", type(seq).__name__, i, e)
lst[-1] = 99
lst[0] = "a"
print(lst)
for i in (3, -4):
    try:
        lst[i] = 0
    except IndexError as e:
        print("IndexError store", i, e)
del lst[-1]
del lst[0]
print(lst)
m = MyList([1, 2])
print(m[0], m[-1])
m[0] = 5
print(list(m))
print(MyTuple((1, 2))[0])
print([1, 2][True], (1, 2)[False])

# Floats with floats and small ints, both orders, against the results the
# general path gives (through operands it cannot shortcut).
class F(float):
    pass


nan = float("nan")
inf = float("inf")
for a, b in ((1.5, 2.25), (3, 0.5), (0.5, 3), (-2.0, 7), (1e30, 1e30), (inf, 1), (nan, 1.0), (1.0, nan)):
    fa, fb = F(a), F(b)
    r = (a + b, a - b, a * b, a < b, a > b, a <= b, a >= b, a == b, a != b)
    g = (fa + fb, fa - fb, fa * fb, fa < fb, fa > fb, fa <= fb, fa >= fb, fa == fb, fa != fb)
    print(r)
    print(repr(r) == repr(g), a / b if b != 0 else None)
x = 1.0
x += 2
x -= 0.5
x *= 4
x /= 2
print(x, type(x).__name__)
for a, b in ((1.0, 0), (1, 0.0), (0.0, 0.0)):
    try:
        a / b
    except ZeroDivisionError as e:
        print("ZeroDivisionError", a, b)
    try:
        a /= b
    except ZeroDivisionError as e:
        print("ZeroDivisionError inplace", a, b)
print(2.5 % 2, 7 // 2.0, 2.0 ** 3, 1.5 + True)
print(nan == nan, nan != nan, [nan] == [nan])

# Calls: exact positional calls next to defaults, starred and keyword
# parameters and cells, and the argument errors of each.
def exact(a, b):
    return a - b


def defaults(a, b=5):
    return a * b


def star(a, *rest):
    return a, rest


def kwonly(a, *, k):
    return a, k


def cells(a, b):
    def inner():
        return a + b
    return inner()


class C:
    def meth(self, v):
        return v + 1


print(exact(7, 2), exact(b=2, a=7), defaults(3), defaults(3, 4), star(1), star(1, 2, 3))
print(kwonly(1, k=2), cells(3, 4), C().meth(1), C.meth(C(), 2))
for f, args in ((exact, (1,)), (exact, (1, 2, 3)), (defaults, ()), (kwonly, (1,)), (cells, (1,))):
    try:
        f(*args)
    except TypeError as e:
        print("TypeError", e)

# Natives of fixed arity: direct when the count is right, else the errors.
items = []
items.append(3)
print(len(items), abs(-2), items, hash(5), repr("x"))
for call in (lambda: len(), lambda: len(1, 2), lambda: items.append(), lambda: items.append(1, 2),
             lambda: abs(x=1), lambda: len(5)):
    try:
        call()
    except TypeError as e:
        print("TypeError", e)
print(items)

# Unpacking: exact tuples and lists of the right length, and everything
# else (wrong lengths, subclasses, other iterables) the general way.
class T(tuple):
    def __iter__(self):
        return iter((7, 8))


a, b, c = (1, 2, 3)
d, e = [4, 5]
() = ()
[] = []
f, g = T((0, 0))
h, i = (x for x in "hi")
print(a, b, c, d, e, f, g, h, i)
for value in ((1, 2), [1, 2, 3, 4], (), [1]):
    try:
        x, y, z = value
    except ValueError as err:
        print("ValueError", err)

# Truth of words and objects in jumps and `not`; identity; interned and
# built texts compared; exact dicts against a subclass and missing keys.
class Falsy:
    def __bool__(self):
        return False


class Sized:
    def __len__(self):
        return 0


for v in (0, 1, -1, None, True, False, "", "x", [], [0], Falsy(), Sized(), 0.0, 2.5):
    r = []
    if v:
        r.append("if")
    while v:
        r.append("while")
        break
    r.append(not v)
    r.append(type(v and "and").__name__)
    r.append(type(v or "or").__name__)
    print(type(v).__name__, r)
built = "".join(["ab", "c"])
print("abc" == "abc", "abc" != "abd", "abc" == built, built != "abc", built is built, None is None, [] is [])


class D(dict):
    def __getitem__(self, k):
        return ("D", k)

    def __setitem__(self, k, v):
        print("D set", k, v)


d = {"a": 1, 2: "b"}
d["c"] = 3
d[2] += "x"
print(d["a"], d[2], d["c"], sorted(d.items(), key=str))
try:
    d["missing"]
except KeyError as e:
    print("KeyError", e)
del d["a"]
try:
    del d["a"]
except KeyError as e:
    print("KeyError del", e)
sub = D(x=1)
sub["y"] = 2
print(sub["x"], dict(sub))
