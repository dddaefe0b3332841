# array, bytearray, memoryview and struct.
from array import array
import struct
a = array('h', [1, -2])
print(a, len(a), a[1], list(a))
a.append(300)
a.extend([4, 5])
a.extend(array('h', [6]))
print(a, a[1:3], a * 2, a + array('h', [9]))
try:
    array('B', [256])
except OverflowError as e:
    print('OverflowError', e)
try:
    array('h', b'abc')
except ValueError as e:
    print('ValueError', e)
print(array('I', [1, 2]) == array('I', [1, 2]), array('f', [1.5, 2.25]), array('d', [0.5]))
ba = bytearray(b'hello')
ba[0] = 72
ba[1:3] = b'EL'
print(ba, ba.upper(), ba.find(b'l'), b'ell' in ba, ba.split(b'L'), ba.hex(), bytearray.fromhex('41 42'))
ba[1:3] = b'xyz'
print(ba, len(ba))
try:
    ba[::2]
except NotImplementedError as e:
    print('NotImplementedError', e)
try:
    1 in bytearray(b'a')
except NotImplementedError:
    print('NotImplementedError')
print(bytearray(3), bytearray([1, 2]), bytearray('abc', 'utf-8'), bytearray(b'ab') + b'cd', bytearray(b'ab') * 3)
try:
    bytearray('abc')
except TypeError as e:
    print('TypeError', e)
try:
    bytearray(-1)
except ValueError:
    print('ValueError')
m = memoryview(bytearray(8))
c = m.cast('I')
c[1] = 0x01020304
print(len(c), bytes(m), m[4], len(m[2:6]), m[2:6][0])
try:
    memoryview(bytearray(6)).cast('I')
except TypeError as e:
    print('TypeError', e)
ro = memoryview(b'abc')
try:
    ro[0] = 1
except TypeError:
    print('read-only view')
mv = memoryview(bytearray(b'abcde'))
try:
    mv[1:3] = b'xyz'
except ValueError as e:
    print('ValueError', e)
mv[1:3] = b'XY'
print(bytes(mv))
grow = bytearray(b'ab')
view = memoryview(grow)
grow.extend(b'c' * 1000)
print(bytes(view), len(grow))
print(struct.pack('<hxB', -2, 255), struct.calcsize('bi'), struct.calcsize('<bi'), struct.calcsize('<4s2H'))
print(struct.unpack('<e', b'\x00\x3c'), struct.pack('<e', 1e6), struct.unpack('>i', b'\xff\xff\xff\xfe'))
print(struct.unpack('<Q', b'\xff' * 8), struct.pack('>q', -2), struct.pack('<3sB', b'abcdef', 7))
print(struct.unpack_from('<H', b'\x00\x01\x02', 1), struct.unpack_from('<B', b'\x09\x08', -1))
buf = bytearray(6)
struct.pack_into('<H', buf, 2, 0xBEEF)
print(buf)
for f in (lambda: struct.pack('B', 1, 2), lambda: struct.unpack('<H', b'\x01'), lambda: struct.pack('B', 256),
          lambda: struct.pack_into('<I', bytearray(2), 0, 1), lambda: struct.calcsize('y'),
          lambda: struct.unpack_from('<I', b'ab', 0)):
    try:
        f()
        print('no error')
    except Exception as e:
        print(type(e).__name__, e)
