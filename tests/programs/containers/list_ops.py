# List construction, growth, element and slice operations.
def err(f):
    try:
        f()
    except Exception as e:
        print(type(e).__name__)

l = list(range(5))
l.append(5)
print(l, len(l))
l.insert(0, -1)
l.insert(-1, 99)
l.insert(-100, -2)
l.insert(100, 100)
l.insert(2**40, 101)
l.insert(-2**40, -3)
print(l)
print(l.pop(), l.pop(0), l.pop(-2), l)
print(l.index(3), l.index(3, 2), l.index(4, -3, -1), l.count(3), [1, 1, 2, 1].count(1))
err(lambda: l.index(3, 5))
err(lambda: [].pop())
err(lambda: [1].pop(5))
l.remove(0)
print(l)
err(lambda: l.remove(42))
l.reverse()
print(l, l.copy() == l, l.copy() is l)
l.clear()
print(l, bool(l), bool([0]))

# Slices: reading with any step, assignment and deletion with step 1.
a = list(range(10))
cases = [(None, None, None), (2, 8, None), (-3, None, None), (None, None, -1), (8, 2, -2),
         (None, None, 3), (100, None, None), (-100, 3, None), (5, 2, None), (None, -100, -1)]
for s in cases:
    print(s, a[slice(*s)])
b = a[:]
b[2:5] = ['x']
print(b)
b[1:1] = (7, 8, 9)
print(b)
b[-2:] = []
print(b)
b[:] = [1, 2]
print(b)
del b[0:1]
print(b)
c = list(range(6))
del c[1:3]
print(c)
del c[-1]
print(c)
def store_past_end():
    c[10] = 0
err(store_past_end)

# Operators.
print([1, 2] + [3], [1, 2] * 2, 2 * [0], [1] * 0, [1] * -3)
x = [1]
y = x
x += (2, 3)
x *= 2
print(x, y is x)
x *= 0
print(x, y)
print([1, 2] < [1, 3], [1, 2] < [1, 2, 0], [2] > [1, 9], [1, 2] <= [1, 2], [1, 2] >= [1, 3], [] == [])
print([1, 2] == (1, 2), 2 in [1, 2, 3], 5 in [1, 2, 3], [[1]] == [[1]])
err(lambda: [1] < (1,))
err(lambda: [1] + (1,))
