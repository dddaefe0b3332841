# Exception objects: the message part in each print form, args and attributes.
cases = [
    ValueError(),
    ValueError('x'),
    ValueError('a', 'b'),
    KeyError('k'),
    OSError(2),
    OSError(2, 'x'),
    OSError(9),
    OSError(9999, 'x'),
    OSError('plain'),
    TimeoutError(2),
    StopIteration(5),
]
for e in cases:
    print(repr(e), '|', str(e), '|', e.args)

e = OSError(2)
print(e.errno, e.strerror, e.filename, e.filename2)
e = OSError(2, 'x', 'f', 4, 'g')
print(e.errno, e.strerror, e.filename, e.filename2)
e = OSError()
print(e.errno, e.strerror, e.filename)
print(OSError(3).strerror, OSError(9).strerror)
print(TimeoutError(2).errno)
print(StopIteration(5).value, StopIteration().value)

e = ValueError('v')
print(e.__cause__, e.__context__, e.__traceback__, e.__suppress_context__)
c = KeyError('c')
e.__cause__ = c
print(e.__cause__ is c, e.__suppress_context__)
e.__cause__ = None
print(e.__cause__, e.__suppress_context__)
e.__suppress_context__ = 0
print(e.__suppress_context__)
e.__context__ = c
print(e.__context__ is c)
for attr, value in (('__cause__', 1), ('__context__', 'x'), ('__traceback__', 2)):
    try:
        setattr(e, attr, value)
    except TypeError as err:
        print(err)

try:
    ValueError(x=1)
except TypeError as err:
    print(err)

try:
    raise 1
except TypeError as err:
    print(err)

try:
    raise ValueError
except ValueError as err:
    print(repr(err), err.args)

class MyError(ValueError):
    pass

try:
    raise MyError('m')
except ValueError as err:
    print(type(err).__name__, err.args, str(err))
