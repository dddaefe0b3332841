# A word-count tool split over a helper module: import forms, module state,
# the __name__ guard, reading this program's own source file line by line
# and counting lines, words and characters like a command-line tool.
import _textlib
import _textlib as tl
from _textlib import words, Counter, STOP_WORDS
from _textlib import *


def wc(path):
    lines = words_n = chars = 0
    longest = ''
    with open(path) as f:
        for line in f:
            lines += 1
            words_n += len(line.split())
            chars += len(line)
            if len(line.rstrip('\n')) > len(longest):
                longest = line.rstrip('\n')
    return lines, words_n, chars, longest


print(_textlib is tl, tl.loaded_times, __name__, _textlib.__name__)
print(words("It's the end of the world, as we know it -- and I feel fine."))
lines, nwords, nchars, longest = wc('modules_wc.py')
print('lines=%d words=%d chars=%d' % (lines, nwords, nchars))
print('longest line has %d characters' % len(longest))
with open('_textlib.py') as f:
    source = f.read()
c = Counter(w for w in words(source) if w not in STOP_WORDS)
print(len(c), c.most_common(5), c['counter'], c['missing'])
with open('modules_wc.py') as f:
    first = f.readline()
    second = f.readline()
print(repr(first), second.startswith('# and counting'))
defs = []
with open('_textlib.py') as f:
    for n, line in enumerate(f, 1):
        if line.startswith(('def ', 'class ')):
            defs.append((n, line.split('(')[0].split(':')[0]))
print(defs)
print('_private_helper' in globals(), 'Counter' in globals(), tl._private_helper())
try:
    open('no_such_file.txt')
except OSError as e:
    print('OSError', e.errno)
try:
    import _no_such_module
except ImportError:
    print('ImportError')
import _textlib
print(_textlib.loaded_times)
