# Slices in subscripts: built in the frame for bytearray and memoryview,
# as objects for other sequences; loads and stores.
b = bytearray(b'abcdef')
print(b[1:3], b[-2:])
b[1:3] = b'XY'
print(b)
m = memoryview(b)
print(bytes(m[2:4]))
l = [1, 2, 3, 4]
l[1:3] = ['a']
print(l, l[::-1], (1, 2, 3)[1:])
