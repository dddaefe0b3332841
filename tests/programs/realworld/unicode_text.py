# Text handling with non-ASCII strings: lengths and indexing by character,
# slicing, searching, splitting, joining, encoding round trips, repr of
# special characters and a simple word-wrapper and table with ASCII padding.

words = ['naïve', 'café', 'smörgåsbord', 'Ελλάδα', '日本語', 'emoji😀', 'plain']
for w in words:
    b = w.encode('utf-8')
    print('chars=%2d bytes=%2d first=%s last=%s mid=%s' % (len(w), len(b), w[0], w[-1], w[1:3]))
print([ord(w[1]) for w in words], chr(0x3b1) + chr(0x1F600), '\u00e9' == 'é', '\U0001F600' == '😀')
s = 'Grüße aus Köln – schön, oder? Ja: schön!'
print(s.find('schön'), s.rfind('schön'), s.count('ö'), s.index('Köln'), s[s.find('–'):][:3])
print(s.split(), s.split(', '), s.partition(': '), s.rpartition(' '))
print('Hello, World'.upper(), '|', 'AB-CD'.lower(), '|', s.replace('schön', 'gut', 1))
print('|'.join(reversed(s.split())), s.startswith('Grü'), s.endswith('!'), 'ß' in s, 'ss' in s)
print(repr('tab\there'), repr("quote'single"), repr('both\'"'), repr('nl\n\\'), repr('\x00\x7f'), repr('é\u200b'))
print(repr('日本'), ''.join(c if ord(c) < 128 else '?' for c in s))
data = 'Ünïcödé ✓'.encode()
print(data, len(data), data.decode() == 'Ünïcödé ✓', bytes([0xc3, 0xa9]).decode(), list('añb'.encode()))
try:
    b'\xff\xfe'.decode()
except UnicodeError:
    print('invalid utf-8 rejected')
print(sorted(['zebra', 'Äpfel', 'apple', 'Zoo', 'éclair', 'eclair']), max('αβγ'), min('naïve'))
letters = {}
for ch in 'ἀλφάβητο αλφάβητο':
    if ch != ' ':
        letters[ch] = letters.get(ch, 0) + 1
print(sorted(letters.items())[:4], len(letters))


def wrap(text, width):
    lines, cur = [], ''
    for word in text.split():
        if cur and len(cur) + 1 + len(word) > width:
            lines.append(cur)
            cur = word
        else:
            cur = cur + ' ' + word if cur else word
    if cur:
        lines.append(cur)
    return lines


para = 'Der schnelle braune Fuchs springt über den faulen Hund, während die Katze döst und träumt.'
for line in wrap(para, 24):
    print('[' + line + ' ' * (24 - len(line)) + ']')
print(' '.join(''.join(reversed(w)) for w in ['åbc', 'xyz']), '-'.join('日本語'), list('ab😀'))
print('*'.join(['Straße', 'Weg']), 'x'.join(c for c in 'äöü'), ''.join(sorted('dcbaé')))
print('   ünï   '.strip(), '__a_b__'.strip('_'), 'xxhixx'.lstrip('x'), 'xxhixx'.rstrip('x'), 'a,b,,c'.split(','), 'a b  c'.split(' '))
print('one\ntwo\r\nthree\n'.splitlines(), 'k=v=w'.split('=', 1), 'a-b-c-d'.rsplit('-', 2), '%s|%5s|%-5s|' % ('é', 'ab', 'cd'))
print(str(b'bytes', 'utf-8'), 'x%sy' % 'ö', '{}-{}'.format('α', 'ω'), f"{'ü'}{len('ü')}", 'abc'.isalpha(), 'a1'.isalpha(), '123'.isdigit())
