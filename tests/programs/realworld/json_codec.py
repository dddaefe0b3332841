# args: --pystack 32k
# A hand-written JSON encoder and decoder (integers, strings with escapes,
# true/false/null, nested arrays and objects), with error positions, a
# pretty printer with sorted keys, and round-trip checks.

class JSONError(ValueError):
    def __init__(self, msg, pos):
        super().__init__('%s at position %d' % (msg, pos))
        self.pos = pos


ESCAPES = {'"': '\\"', '\\': '\\\\', '\n': '\\n', '\r': '\\r', '\t': '\\t', '\b': '\\b', '\f': '\\f'}
UNESCAPES = {'"': '"', '\\': '\\', '/': '/', 'n': '\n', 'r': '\r', 't': '\t', 'b': '\b', 'f': '\f'}


def encode_str(s):
    out = ['"']
    for ch in s:
        if ch in ESCAPES:
            out.append(ESCAPES[ch])
        elif ord(ch) < 0x20 or ord(ch) > 0x7e:
            cp = ord(ch)
            if cp > 0xffff:
                cp -= 0x10000
                out.append('\\u%04x\\u%04x' % (0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff)))
            else:
                out.append('\\u%04x' % cp)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def encode(v, indent=None, level=0):
    if v is None:
        return 'null'
    if v is True:
        return 'true'
    if v is False:
        return 'false'
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return encode_str(v)
    pad = '' if indent is None else '\n' + ' ' * (indent * (level + 1))
    end = '' if indent is None else '\n' + ' ' * (indent * level)
    sep = ', ' if indent is None else ','
    if isinstance(v, (list, tuple)):
        if not v:
            return '[]'
        return '[' + sep.join(pad + encode(x, indent, level + 1) for x in v) + end + ']'
    if isinstance(v, dict):
        if not v:
            return '{}'
        items = [pad + encode_str(k) + ': ' + encode(v[k], indent, level + 1) for k in sorted(v)]
        return '{' + sep.join(items) + end + '}'
    raise TypeError('cannot encode %s' % type(v).__name__)


class Decoder:
    def __init__(self, text):
        self.s = text
        self.i = 0

    def ws(self):
        while self.i < len(self.s) and self.s[self.i] in ' \t\r\n':
            self.i += 1

    def fail(self, msg):
        raise JSONError(msg, self.i)

    def value(self):
        self.ws()
        if self.i >= len(self.s):
            self.fail('unexpected end')
        ch = self.s[self.i]
        if ch == '{':
            return self.obj()
        if ch == '[':
            return self.arr()
        if ch == '"':
            return self.string()
        if ch == '-' or ch.isdigit():
            return self.number()
        for word, val in (('true', True), ('false', False), ('null', None)):
            if self.s.startswith(word, self.i):
                self.i += len(word)
                return val
        self.fail('unexpected %r' % ch)

    def number(self):
        start = self.i
        if self.s[self.i] == '-':
            self.i += 1
        while self.i < len(self.s) and self.s[self.i].isdigit():
            self.i += 1
        if start + (self.s[start] == '-') == self.i:
            self.fail('bad number')
        return int(self.s[start:self.i])

    def string(self):
        self.i += 1
        out = []
        while True:
            if self.i >= len(self.s):
                self.fail('unterminated string')
            ch = self.s[self.i]
            self.i += 1
            if ch == '"':
                return ''.join(out)
            if ch != '\\':
                out.append(ch)
                continue
            esc = self.s[self.i:self.i + 1]
            self.i += 1
            if esc in UNESCAPES:
                out.append(UNESCAPES[esc])
            elif esc == 'u':
                cp = int(self.s[self.i:self.i + 4], 16)
                self.i += 4
                if 0xd800 <= cp < 0xdc00 and self.s.startswith('\\u', self.i):
                    lo = int(self.s[self.i + 2:self.i + 6], 16)
                    self.i += 6
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00)
                out.append(chr(cp))
            else:
                self.fail('bad escape')

    def arr(self):
        self.i += 1
        out = []
        self.ws()
        if self.s[self.i:self.i + 1] == ']':
            self.i += 1
            return out
        while True:
            out.append(self.value())
            self.ws()
            ch = self.s[self.i:self.i + 1]
            self.i += 1
            if ch == ']':
                return out
            if ch != ',':
                self.i -= 1
                self.fail('expected , or ]')

    def obj(self):
        self.i += 1
        out = {}
        self.ws()
        if self.s[self.i:self.i + 1] == '}':
            self.i += 1
            return out
        while True:
            self.ws()
            if self.s[self.i:self.i + 1] != '"':
                self.fail('expected key')
            key = self.string()
            self.ws()
            if self.s[self.i:self.i + 1] != ':':
                self.fail('expected :')
            self.i += 1
            out[key] = self.value()
            self.ws()
            ch = self.s[self.i:self.i + 1]
            self.i += 1
            if ch == '}':
                return out
            if ch != ',':
                self.i -= 1
                self.fail('expected , or }')


def decode(text):
    d = Decoder(text)
    v = d.value()
    d.ws()
    if d.i != len(text):
        d.fail('extra data')
    return v


doc = {'name': 'Widget "Pro"', 'tags': ['a', 'b\tc', 'ünï', '😀'], 'price': 1999, 'stock': None,
       'active': True, 'dims': {'w': 10, 'h': -3, 'empty': {}, 'list': []}, 'path': 'C:\\tmp\n'}
text = encode(doc)
print(text)
back = decode(text)
print(back == doc, encode(back) == text, sorted(back))
print(encode(doc['dims'], indent=2))
print(encode([1, [2, [3, [4, []]]], {'k': [True, False, None]}], indent=1))
print(decode(' [ 1 , -20 , "x\\u0041\\/" , { "a" : { } } , [ ] ] '))
print(decode('"\\ud83d\\ude00 \\u00e9"') == '😀 é', decode('-0'), decode('123456789012345678901234567890'))
for bad in ['[1, 2', '{"a" 1}', '[1 2]', '{"a": tru}', '"abc', '[1,]', '', '{1: 2}', '[-]', '[1] x', '"\\q"']:
    try:
        decode(bad)
        print(repr(bad), 'accepted')
    except JSONError as e:
        print('%-12r %s (pos %d)' % (bad, e, e.pos))
try:
    encode({'x': {1, 2}})
except TypeError as e:
    print('TypeError:', e)
big = [{'id': i, 'name': 'item%d' % i, 'even': i % 2 == 0} for i in range(50)]
s = encode(big)
print(len(s), decode(s) == big, s[:60])
