# The traceback text: entries, chaining, limits and the line endings.
import traceback


def show(exc, **kw):
    # File names depend on how the program is started; keep what follows them.
    text = traceback.format_exception(exc, **kw)
    print(len(text))
    for line in text[0].split('\n'):
        if line.startswith('  File "'):
            line = '  File ...' + line.split('"', 2)[2]
        print(repr(line))


def inner():
    raise ValueError('v')


def outer():
    inner()


try:
    outer()
except ValueError as e:
    caught = e

show(caught)
show(caught, limit=1)
show(caught, limit=-1)
show(caught, limit=-10)
show(caught, chain=False)
show(caught, value=caught, tb=None)
show(caught, value=caught, tb=caught.__traceback__, limit=2)

# Context: an exception raised while another is handled.
zero = 0
try:
    try:
        1 // zero
    except ZeroDivisionError:
        raise KeyError('k')
except KeyError as e:
    show(e)
    show(e, chain=False)

# Cause: raise ... from ...; with __suppress_context__ only the cause shows.
try:
    try:
        [][0]
    except IndexError as ie:
        raise RuntimeError('r') from OSError(2)
except RuntimeError as e:
    show(e)

# A chain that leads back to an exception already being printed ends there.
a = ValueError('a')
b = TypeError('b')
a.__context__ = b
b.__context__ = a
show(a)
a.__context__ = a
show(a)

# Argument errors.
for kw in ({'value': caught}, {'tb': None}):
    try:
        traceback.format_exception(caught, **kw)
    except ValueError as err:
        print(err)
try:
    traceback.format_exception(caught, file=None)
except TypeError as err:
    print(err)
try:
    traceback.format_exception(42)
except TypeError as err:
    print(err)
try:
    traceback.format_exception(caught, value=caught, tb=5, limit=1)
except TypeError as err:
    print(type(err).__name__)
print(caught.__traceback__ is not None, caught.__context__, caught.__cause__)


# Printing that fails half-way puts the fields and the chain marks back.
class Bad(Exception):
    def __repr__(self):
        raise RuntimeError('no repr')
    __str__ = __repr__


c = ValueError('c')
x = Bad()
x.__context__ = c
for chain in (False, True):
    try:
        traceback.format_exception(x, chain=chain)
    except RuntimeError as err:
        print(err)
print(x.__context__ is c)
z = KeyError('z')
z.__context__ = c
show(z)
