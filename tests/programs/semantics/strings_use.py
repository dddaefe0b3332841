# String methods in realistic use: parsing records, formatting tables, cleaning text.
raw = """  name = Widget ; qty=12;price =  3.25
# comment line
name=Gadget;qty= 7 ; price=10.5

name = Gizmo;qty=0;price=0.75 ;tags=a|b|c
"""
records = []
for line in raw.splitlines():
    line = line.strip()
    if not line or line.startswith('#'):
        continue
    rec = {}
    for part in line.split(';'):
        k, _, v = part.partition('=')
        rec[k.strip()] = v.strip()
    records.append(rec)
for r in records:
    tags = r.get('tags', '').split('|') if 'tags' in r else []
    print('%-8s|%4d|%8.2f|%s' % (r['name'], int(r['qty']), float(r['price']), ','.join(tags) or '-'))

print('{:>10}|{:<6}|{:^7}|'.format('right', 'left', 'mid'), '{0}-{1}-{0}'.format('a', 'b'), '{x}/{y}'.format(x=1, y=2))
print('{:08.3f} {:+d} {:x} {:#o} {:,} {:e}'.format(3.5, 7, 255, 8, 1234567, 1500.0))
name, n = 'pump', 3
print(f'{name!r} has {n:03d} parts, {n * 2.5:.1f} kg, {name.upper():>6}')
print('a,b,,c'.split(','), 'a b  c '.split(), '  x  '.lstrip(), '--x--'.strip('-'), 'k=v=w'.rsplit('=', 1))
print('hello world'.replace('o', '0'), 'aaa'.replace('a', 'b', 2), 'abcabc'.find('c'), 'abcabc'.rfind('c'), 'abc'.find('z'))
print('abcabc'.index('b', 2), 'abcabc'.count('bc'), 'abc'.startswith(('x', 'a')), 'file.txt'.endswith('.txt'), 'ab'.endswith('b', 0, 1))
print('-'.join(['x', 'y', 'z']), ''.join(reversed('stressed')), 'Ab1 '.isalpha(), '123'.isdigit(), '   '.isspace(), 'ABC'.isupper(), 'abc'.islower())
print('MiXeD'.lower(), 'MiXeD'.upper(), 'ab'.center(6), 'x' * 3 + 'y' * 0, 'abc' < 'abd' < 'b', 'Z' < 'a', len('héllo'), 'é' in 'café')
print('line1\nline2\r\nline3'.splitlines(), 'a\tb'.split('\t'), repr('q"\'\n\\'), str(3.0), str([1, 'a']), repr('é'))
try:
    'abc'.index('z')
except ValueError:
    print('index miss -> ValueError')
try:
    '%d' % 'x'
except TypeError:
    print('bad %d -> TypeError')
try:
    'a' + 1
except TypeError:
    print('str + int -> TypeError')
# Word frequency, sorted by count then word.
text = 'the cat and the hat and the bat'
freq = {}
for w in text.split():
    freq[w] = freq.get(w, 0) + 1
print(sorted(freq.items(), key=lambda kv: (-kv[1], kv[0])))
# Caesar cipher with ord/chr.
def shift(s, k):
    out = []
    for ch in s:
        if 'a' <= ch <= 'z':
            out.append(chr((ord(ch) - 97 + k) % 26 + 97))
        else:
            out.append(ch)
    return ''.join(out)
enc = shift('attack at dawn!', 3)
print(enc, shift(enc, -3))
print(str(b'abc', 'utf-8'), 'é'.encode(), b'\xc3\xa9'.decode(), bytes('hi', 'ascii'), b'a,b'.split(b','), b'x' in b'xyz')
