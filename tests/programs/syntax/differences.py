# Behaviour that differs from CPython on purpose: const(), f-string "=" uses
# str, name escapes are not supported, blank f-string fields, error texts.
X = const(5)
_Y = const(2 ** 4)
print(X, _Y, X * _Y)
print('X' in globals(), '_Y' in globals())
x = 'a'
print(f'{x=}', f'{x=!r}')
print(__debug__)
for src in ("'\\N{DASH}'", "X = const([1])", "f'{ }'", "f'{}'", "  1", "if 1:\n  a\n b"):
    try:
        exec(src)
        print('ran', repr(src))
    except Exception as e:
        print(type(e).__name__, e)
print(eval('(' * 300 + '1' + ')' * 300))
