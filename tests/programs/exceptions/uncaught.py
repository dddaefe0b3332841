# expect-exit: 1
# An uncaught exception: the traceback on the error stream, outermost frame first.
def f():
    raise ValueError('bad', 2)


print('before')
f()
print('not reached')
