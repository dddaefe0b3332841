# Widths and precisions with more digits than a machine int holds, in every
# place a format string takes them: refused or too big for the heap, never
# a wrong or overflowed width.
cases = [
    ('{:23333301011,}', (1,)),
    ('{:99999999999999999999}', ('x',)),
    ('{:.99999999999999999999}', (1.5,)),
    ('{:>4294967297}', ('x',)),
    ('{0:{1}}', ('x', '99999999999999')),
    ('%23333301011d', (1,)),
    ('%.99999999999999999f', (1.5,)),
    ('%4294967297s', ('x',)),
]
for fmt, args in cases:
    try:
        if fmt.startswith('%'):
            r = fmt % args
        else:
            r = fmt.format(*args)
        print(fmt, 'gave', len(r))
    except (ValueError, MemoryError, OverflowError) as e:
        print(fmt, 'refused')
# Widths that fit still work.
print('{:>12,}|{:.3}|%8.2f|'.format(1234567, 'abcdef') % 3.14159)
