# str: code-point length and indexing over UTF-8, slicing, operators.
def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

s = 'héllo'
print(len(s), len(s.encode()), s[1], s[-4], s[-1], s[0])
print(s[1:3], s[-3:], s[:-10], s[10:], s[3:1], s[-100:2])
check(lambda: 'abc'[3])
check(lambda: 'abc'[-4])
check(lambda: ''[0])
check(lambda: 'abc'['x'])
check(lambda: 'abc'[::-1])
check(lambda: 'abc'[::2])
print('abc'[::1], 'abc'[True], '€uro'[0], '😀x'[1], len('😀x'))
print([c for c in 'a€😀b'], list(''))
print('ab' + 'cd', '' + 'x', 'x' + '', 'ab' * 3, 'x' * 0, 'x' * -1, 3 * 'ab', '' * 5)
check(lambda: 'a' + 1)
check(lambda: 'a' * 'b')
print('a' < 'b', 'ab' < 'a', 'a' <= 'a', 'é' > 'z', 'abc' == 'abc', 'abc' != 'abd', '' < 'a')
print('ell' in 'hello', '' in 'abc', 'z' in 'abc', 'é' in 'héllo')
check(lambda: 1 in 'abc')
print(hash('abc') == hash('ab' + 'c'), hash('') == hash(''.join([])))
d = {'key': 1}
k = ''.join(['k', 'e', 'y'])
print(d[k], k == 'key', k is not None)
print(bool(''), bool('a'), str(), str(12), str('x'), str(None), str([1, 'a']))
print(str(b'ab', 'utf-8'), str(b'\xc3\xa9', 'utf8'), str(bytearray(b'xy'), 'ascii'))
check(lambda: str(b'\xff', 'utf-8'))
check(lambda: str(b'\xc3', 'utf-8'))
check(lambda: str(b'\xe9', 'ascii'))
check(lambda: str(b'a', 'latin-1'))
print('%s|%s' % ('a', 'b'), 'x%sy' % 'é')
