# In-memory files and files read from the drive (the program's folder).
import io
s = io.StringIO('a\u00e9b')
print(repr(s.read(2)), repr(s.read()), s.tell())
s = io.StringIO()
s.write('hello ')
s.write('world')
print(s.getvalue(), s.seek(0), s.read(5), s.seek(-3, 1), s.read())
b = io.BytesIO(b'abc')
b.write(b'X')
print(b.getvalue(), b.seek(6), b.write(b'!'), b.getvalue())
e = io.BytesIO()
e.seek(4)
e.write(b'\x01')
print(e.getvalue())
try:
    e.seek(-1)
except OSError as err:
    print('OSError', err.args[0])
e.close()
e.close()
try:
    e.read()
except ValueError as err:
    print('ValueError', err)
lines = io.StringIO('x\ny\nz')
print([l for l in lines], io.StringIO('q\n').readline(0) == '', io.StringIO(8).getvalue() == '')
w = io.BytesIO()
print(w.write(b'abcdef', 2, 3), w.getvalue(), w.write(b'ab', 9, 1))
with open('data.txt') as f:
    print(f.readline(), end='')
    print(f.read())
with open('data.txt', 'rb') as f:
    print(f.read(5), f.readlines())
for line in open('data.txt'):
    print(len(line), end=' ')
print()
try:
    open('missing.txt')
except OSError as err:
    print('OSError', err.args[0])
try:
    open('data.txt', 'w')
except OSError as err:
    print('OSError', err.args[0])
try:
    open('../outside.txt')
except OSError as err:
    print('OSError', err.args[0])
import sys
sys.stdout.write('via sys.stdout\n')
print('to stdout', file=sys.stdout)
