# String, bytes and number literals as the lexer decodes them.
print('abc' "def", 'a' r'\n' 'b')
print(repr('\x41\u0042\U00000043\101\0'))
print(repr('\a\b\f\n\r\t\v\\\'\"'), repr('\q'))
print(repr(b'\x00\xff\101'), repr(b'\u0041'), repr(rb'\x41'))
print(len('''a
b'''), """x""y""" """z""")
print('line \
continued')
print(1_000, 0x1F, 0o17, 0b101, 0X1f, 0B1)
print(1e3, .5, 2j, 1.5e-1 == 0.15)
print(0x1e5, 1_0.5_0)
x = 7
y = 'str'
print(f'{x}', f'a{x}b{y!r:>6}c', f'{{}}', f'{x:{x}}|')
print(f'{x+1}' f'{y}', f'''{x
+ 1}''', f'{[1, 2][0]}', f'{ {"k": 1}["k"] }')
print(f'{x!s}', f'{y!r}', f'{3.5:.2f}', f'{x:>{x}}')
print(f'nested {f"{x}"}')
print(__debug__, ...)
print(1 if True else 2, not 0, 2 ** 10, -(1), ~5, 7 // 2, 7 % 3, 1 << 4, 0xff & 0x0f | 0x30 ^ 1)
print((1, 2), (1,), (), [1, 2], {1: 2}, {3})
a = 1, 2
print(a, type(a).__name__)
print((x), (x,), (x, y))
