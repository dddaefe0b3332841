# Subclasses of str and bytes: methods and operators work on the native part.
class S(str):
    def shout(self):
        return self.upper() + '!'

class B(bytes):
    pass

class O:
    name = 7

s = S('abc')
print(s, len(s), s.shout(), s + 'd', s == 'abc', 'b' in s, s[1], repr(s), s.split('b'))
b = B(b'xy')
print(b, len(b), b[0], b.hex(), b + b'z', list(b))
print('%s|{}'.format(1) % S('q'), '{}'.format(S('w')), str(S('e')), hash(S('abc')) == hash('abc'))
print(getattr(O(), S('name')), ','.join([S('a'), 'b']), b'-'.join([B(b'p'), b'q']), 'x'.startswith(S('x')))
print(S('a') + S('b'), 'ab'.find(S('b')), S('a') * 3, 'X' + S('y'), S('%s!') % 5, S('a,b').partition(','))
