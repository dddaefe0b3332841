# int() parsing, formatting and conversions to and from bytes.
for text, base in [('  -0x1F ', 16), ('1_000', 10), ('0b101', 0), ('0o17', 0), ('z', 36),
                   ('12345678901234567890_1', 10), ('-0', 10), ('+42', 0), ('000', 0)]:
    print(repr(text), base, int(text, base))
for text, base in [('0x1F', 10), ('0123', 0), ('', 10), ('1_', 10), ('_1', 10), ('12a', 10), ('9', 8)]:
    try:
        int(text, base)
        print('no error', text)
    except ValueError as e:
        print('ValueError', repr(text))
try:
    int('1', 1)
except ValueError as e:
    print('bad base', e)
print((255).to_bytes(1, 'big'), (-1).to_bytes(2, 'little', signed=True), (2**70).to_bytes(9, 'big'))
print(int.from_bytes(b'\x01\x00', 'little'), int.from_bytes(b'\xff' * 12, 'big'))
for v, n, signed in [(256, 1, False), (-1, 2, False), (128, 1, True), (-129, 1, True), (2**64, 8, False)]:
    try:
        print(v.to_bytes(n, 'big', signed=signed))
    except OverflowError as e:
        print('OverflowError', e)
print((2**100).bit_length(), (0).bit_length(), (-(2**40)).bit_length())
print('{:,}'.format(2**64), '{:x}'.format(2**70), '%d' % (-2**65), '{:_b}'.format(2**33))
print(int(3.99), int(-3.99), int(True), int('7'), int(b'8'))
print(abs(-2**31), -(-2**30), type(-(-2**30)))
