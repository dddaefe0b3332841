# traceback.print_exception to streams, and a stream that fails part-way.
import io
import sys
import traceback

try:
    raise KeyError('k')
except KeyError as e:
    caught = e

f = io.StringIO()
traceback.print_exception(caught, file=f, limit=-1)
text = f.getvalue()
print(text.startswith('Traceback (most recent call last):\r\n  File "'), repr(text[text.index(', line'):]))
traceback.print_exception(ValueError('to stdout'), file=sys.stdout)
try:
    traceback.print_exception(caught, file=42)
except OSError as err:
    print('OSError', err)

# A write that fails leaves the exception as it was: the fields cleared for
# chain=False and the traceback installed for tb= come back.
context = ValueError('context')
caught.__context__ = context
tb = caught.__traceback__
closed = io.StringIO()
closed.close()
for kw in ({'chain': False}, {'value': caught, 'tb': None}):
    try:
        traceback.print_exception(caught, file=closed, **kw)
    except Exception as err:
        print('failed with', type(err).__name__)
    print(caught.__context__ is context, caught.__traceback__ is tb)
