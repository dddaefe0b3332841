# Loops, break/continue through try/finally and with, loop else clauses.

def finally_break():
    # break as the first statement of a finally body leaves the loop at once
    for i in [0, 1, 2]:
        try:
            pass
        finally:
            break
    return i

def finally_continue():
    out = []
    for i in range(3):
        try:
            out.append(i)
        finally:
            continue
    return out

print(finally_break())
print(finally_continue())

# break/continue out of nested try blocks run every finally once, innermost first
log = []
for i in range(4):
    try:
        try:
            if i == 1:
                continue
            if i == 3:
                break
            log.append(('body', i))
        finally:
            log.append(('inner', i))
    finally:
        log.append(('outer', i))
print(log)

# while/else and for/else
n = 0
while n < 3:
    n += 1
else:
    print('while else', n)
for x in [1, 2, 3]:
    if x == 5:
        break
else:
    print('for else ran')
for x in [1, 2, 3]:
    if x == 2:
        break
else:
    print('not printed')
print('broke at', x)

# return inside try/finally: the finally runs, and a return in it wins
def ret_finally():
    try:
        return 'try'
    finally:
        log.append('fin')

def ret_override():
    try:
        return 'try'
    finally:
        return 'finally'

def ret_from_loop():
    for i in range(10):
        try:
            if i == 2:
                return i
        finally:
            log.append(('ret', i))

log = []
print(ret_finally(), ret_override(), ret_from_loop(), log)

# loops over the allocation-free kinds and over other iterables
print([i for i in range(10, 0, -3)], [c for c in 'abc'], [k for k in {'a': 1, 'b': 2}])
lst = [1, 2, 3]
for v in lst:
    if v < 3:
        lst.append(v * 10)
print(lst)
t = 0
for v in (1, 2, 3):
    t += v
print(t)
for i in range(0):
    print('never')
for i in range(2 ** 30 - 2, 2 ** 30 + 1):
    print(i)
print(list(range(-3, 3)), list(range(5, -5, -4)))

# nested loops with break to the outer level through a flag
found = None
for a in range(1, 10):
    for b in range(a, 10):
        if a * b == 24 and a + b == 10:
            found = (a, b)
            break
    if found:
        break
print(found)

# conditional expressions, chained comparisons, short-circuit values
x = 5
print(1 < x < 10, 1 < x > 10, x if x > 3 else -x, 0 or 'd', 3 and 4, None and 1)

# del of locals and globals
def del_local():
    a = 1
    del a
    try:
        print(a)
    except NameError as e:
        print('NameError', e)
del_local()
g = 1
del g
try:
    g
except NameError as e:
    print('NameError', e)
