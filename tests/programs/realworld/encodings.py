# Hand-written encoders and checksums: Caesar and Vigenere ciphers,
# run-length encoding, Roman numerals, base64, CRC-32, Adler-32, a hex dump
# and a packed record format with struct.
import struct


def caesar(text, shift):
    out = []
    for ch in text:
        if 'a' <= ch <= 'z':
            out.append(chr((ord(ch) - 97 + shift) % 26 + 97))
        elif 'A' <= ch <= 'Z':
            out.append(chr((ord(ch) - 65 + shift) % 26 + 65))
        else:
            out.append(ch)
    return ''.join(out)


def vigenere(text, key, sign=1):
    out, k = [], 0
    for ch in text.upper():
        if ch.isalpha():
            out.append(chr((ord(ch) - 65 + sign * (ord(key[k % len(key)]) - 65)) % 26 + 65))
            k += 1
    return ''.join(out)


def rle_encode(s):
    if not s:
        return ''
    out, prev, n = [], s[0], 1
    for ch in s[1:]:
        if ch == prev:
            n += 1
        else:
            out.append('%d%s' % (n, prev))
            prev, n = ch, 1
    out.append('%d%s' % (n, prev))
    return ''.join(out)


def rle_decode(s):
    out, num = [], ''
    for ch in s:
        if ch.isdigit():
            num += ch
        else:
            out.append(ch * int(num))
            num = ''
    return ''.join(out)


ROMAN = [(1000, 'M'), (900, 'CM'), (500, 'D'), (400, 'CD'), (100, 'C'), (90, 'XC'),
         (50, 'L'), (40, 'XL'), (10, 'X'), (9, 'IX'), (5, 'V'), (4, 'IV'), (1, 'I')]


def to_roman(n):
    out = ''
    for value, sym in ROMAN:
        while n >= value:
            out += sym
            n -= value
    return out


def from_roman(s):
    vals = {'I': 1, 'V': 5, 'X': 10, 'L': 50, 'C': 100, 'D': 500, 'M': 1000}
    total = 0
    for i, ch in enumerate(s):
        v = vals[ch]
        if i + 1 < len(s) and vals[s[i + 1]] > v:
            total -= v
        else:
            total += v
    return total


B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'


def b64encode(data):
    out = []
    for i in range(0, len(data), 3):
        chunk = data[i:i + 3]
        n = int.from_bytes(chunk + b'\0' * (3 - len(chunk)), 'big')
        quad = [B64[(n >> s) & 63] for s in (18, 12, 6, 0)]
        keep = len(chunk) + 1
        out.append(''.join(quad[:keep]) + '=' * (4 - keep))
    return ''.join(out)


def b64decode(text):
    buf = bytearray()
    text = text.rstrip('=')
    bits = nbits = 0
    for ch in text:
        bits = (bits << 6) | B64.index(ch)
        nbits += 6
        if nbits >= 8:
            nbits -= 8
            buf.append((bits >> nbits) & 0xff)
    return bytes(buf)


def crc32(data):
    crc = 0xffffffff
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xedb88320 if crc & 1 else crc >> 1
    return crc ^ 0xffffffff


def adler32(data):
    a, b = 1, 0
    for byte in data:
        a = (a + byte) % 65521
        b = (b + a) % 65521
    return (b << 16) | a


def hexdump(data, width=8):
    lines = []
    for off in range(0, len(data), width):
        chunk = data[off:off + width]
        hexpart = ' '.join('%02x' % b for b in chunk)
        text = ''.join(chr(b) if 32 <= b < 127 else '.' for b in chunk)
        lines.append('%04x  %-*s  |%s|' % (off, width * 3 - 1, hexpart, text))
    return '\n'.join(lines)


msg = 'Attack at Dawn, 5 ships!'
enc = caesar(msg, 3)
print(enc, caesar(enc, -3) == msg, caesar('xyz', 29))
v = vigenere('attack at dawn', 'LEMON')
print(v, vigenere(v, 'LEMON', -1))
for s in ['WWWWWWWWWWWWBWWWWWWWWWWWWBBBWWWWWWWWWWWWWWWWWWWWWWWWBWWWWWWWWWWWWWW', 'abc', '', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa']:
    e = rle_encode(s)
    print(repr(e), rle_decode(e) == s)
years = [1, 4, 9, 14, 40, 90, 400, 1987, 1994, 2024, 3999]
romans = [to_roman(y) for y in years]
print(romans, [from_roman(r) for r in romans] == years)
for data in [b'', b'f', b'fo', b'foo', b'foobar', bytes(range(0, 256, 17)), 'héllo wörld'.encode()]:
    e = b64encode(data)
    print('%-24s %s' % (e, b64decode(e) == data))
print(b64decode('SGVsbG8sIFdvcmxkIQ=='))
for data in [b'', b'a', b'abc', b'The quick brown fox jumps over the lazy dog', bytes(100)]:
    print('%08x %08x' % (crc32(data), adler32(data)))
record = struct.pack('<HhIi4sB', 513, -2, 4000000000, -123456, b'ab', 255)
print(len(record), record, struct.unpack('<HhIi4sB', record), struct.calcsize('<HhIi4sB'))
print(struct.pack('>I', 0xdeadbeef), struct.unpack('>hh', b'\xff\xfe\x00\x10'), struct.pack('<q', -2))
print(hexdump(b'Hello, binary world!\x00\x01\x02\xff' + record))
ba = bytearray(b'hello')
ba[0] = ord('j')
ba.extend(b' world')
ba += b'!'
print(ba, bytes(ba).upper(), ba.decode().split(), ba[1:4], list(ba[:3]), b'-'.join([b'a', b'b']), bytes.fromhex('4142 43'))
