# The shared string methods on a bytearray self: results are new bytearrays,
# never the (mutable) object itself, and decode copies the content.
ba = bytearray(b'  a,b  ')
st = ba.strip(b'x')
print(st, st is ba, ba.strip(), ba.split(b','), ba.split(), ba.upper(), ba.replace(b'q', b'r') is ba)
p = bytearray(b'k=v').partition(b'=')
print(p, p[1] is p[2], bytearray(b'kv').partition(b'='), bytearray(b'kv').rpartition(b'='))
print(bytearray(b'-').join([b'a', bytearray(b'b')]), bytearray(b'abca').count(97), bytearray(b'abc').find(b'c'))
print(bytearray(b'ab').center(4), bytearray(b'x\ny').splitlines(), bytearray(b'AB').isupper(), bytearray(b'\x01\xff').hex(':'))
s = ba.decode()
ba[2] = 0x7a
print(repr(s), ba, b'a' + bytearray(b'b'))
print(bytearray(b'abc').startswith(b'a'), bytearray(b'abc').endswith(bytearray(b'bc')), bytearray(b'a').isalpha())
# bytearray has format too (CPython's has not).
print(bytearray(b'{}|{:>3}').format(1, 'a'))
