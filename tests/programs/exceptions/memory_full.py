# args: --heap 16k
# Running out of memory raises MemoryError, which can be caught and handled
# like any exception, after which the program goes on. The names the handler
# binds exist beforehand: binding a new global could itself need memory.
hold = []
e = None
try:
    while True:
        hold.append([0] * 64)
except MemoryError as e:
    hold = None
    print('caught', type(e).__name__, isinstance(e, Exception))
try:
    raise MemoryError
except MemoryError as e:
    print(repr(e))
x = [1, 2, 3]
print(sum(x))
