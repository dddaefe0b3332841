# Source that does not compile raises SyntaxError or IndentationError.
cases = [
    'if x\n',
    '  x = 1',
    'x = 1\n  y = 2\n',
    'if x:\n    a\n  b\n',
    'x = = 1',
    "x = 'abc",
    "x = f'{}'",
    'x = (',
    'a b',
    '1 +',
    'def f(:\n',
    'import a.',
    'x = 1 $',
    "'\\x4'",
    'x = 1\x00',
]
for src in cases:
    try:
        compile(src, '<test>', 'exec')
        print('compiled', repr(src))
    except IndentationError:
        print('IndentationError', repr(src))
    except SyntaxError:
        print('SyntaxError', repr(src))

# Deeply nested parentheses are limited by memory only.
print(eval('(' * 100 + '7' + ')' * 100))
print(eval('-' * 200 + '1'))
