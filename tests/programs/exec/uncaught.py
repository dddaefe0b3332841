# expect-exit: 1
# An uncaught exception prints its chained traceback on stderr, one entry per
# frame with its line, and the program exits with status 1.

def inner(x):
    return 10 // x

def outer():
    try:
        {}['missing']
    except KeyError:
        inner(0)

print('before')
outer()
print('not reached')
