# args: --heap 4k
# expect-exit: 1
# A program that allocates without bound on a tiny first heap: the heap
# grows into the board's memory until nothing is left, the allocation
# raises MemoryError, the handler runs, and an uncaught MemoryError prints
# its traceback.
chunks = []
try:
    while True:
        chunks.append(bytearray(1000))
except MemoryError as e:
    n = len(chunks)
    chunks = None
    print('caught after more than 100 chunks:', n > 100)
    print('message:', str(e).startswith('memory allocation failed, allocating'))


def grow():
    s = ['x' * 4000]
    while True:
        s.append(s[-1] + 'y')


# Strings that grow by one byte each time: the failing request is of no
# fixed size, and everything held is released by the handler.
for attempt in range(3):
    try:
        grow()
    except MemoryError:
        print('grow', attempt, 'MemoryError')

# After all that the heap still works, and a request beyond the board's
# memory fails by itself, uncaught.
print(len([str(i) for i in range(100)]))
data = bytearray(50000000)
