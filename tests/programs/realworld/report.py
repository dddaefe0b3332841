# An invoice/report generator using %-formatting, str.format and f-strings
# with widths, alignment, signs, grouping and number bases.

ITEMS = [
    ('widget', 'hardware', 4, 1250),
    ('gadget', 'hardware', 1, 99999),
    ('manual', 'books', 12, 1995),
    ('cable', 'hardware', 30, 349),
    ('ebook', 'books', 2, 0),
    ('support', 'services', 1, 150000),
]


def money(cents):
    sign = '-' if cents < 0 else ''
    cents = abs(cents)
    return '%s%s.%02d' % (sign, '{:,}'.format(cents // 100), cents % 100)


width = 52
print('=' * width)
print('{:^52}'.format('INVOICE #%05d' % 42))
print('=' * width)
print('{:<10} {:<10} {:>5} {:>11} {:>12}'.format('item', 'category', 'qty', 'unit', 'total'))
print('-' * width)
grand = 0
by_cat = {}
for name, cat, qty, unit in ITEMS:
    total = qty * unit
    grand += total
    by_cat[cat] = by_cat.get(cat, 0) + total
    print(f'{name:<10} {cat:<10} {qty:>5d} {money(unit):>11} {money(total):>12}')
print('-' * width)
tax = grand * 8 // 100
for label, value in [('subtotal', grand), ('tax 8%', tax), ('discount', -5000), ('TOTAL', grand + tax - 5000)]:
    print('%38s %13s' % (label, money(value)))
print()
for cat in sorted(by_cat):
    share = by_cat[cat] * 1000 // grand
    bar = '#' * (share // 25)
    print('%-9s|%-40s|%3d.%d%%' % (cat, bar, share // 10, share % 10))

print()
print('{0}-{1}-{0}'.format('a', 'b'), '{x}/{y}'.format(x=3, y=4), '{:*^9}'.format('mid'))
print('%5s|%-5s|%05d|%+d|% d|%x|%X|%o|%c|%%' % ('ab', 'cd', 42, 7, 7, 255, 255, 8, 65))
print('{:08.3f}|{:+.1f}|{:.0f}|{:e}|{:.2%}'.format(3.25, -2.5, 7.0, 1500.0, 0.25))
print('{:b}|{:#x}|{:#o}|{:#b}|{:,}|{:_}|{:>+8,}'.format(10, 255, 8, 5, 1234567, 9876543, -12345))
n, s = 7, 'txt'
print(f'{n * 6} {s!r} {s.upper():>6} {n:03} {{literal}} {n:{"x"}} {[n, n]}')
for i in range(0, 256, 51):
    print(f'{i:3d} 0x{i:02x} 0b{i:08b} {chr(i + 33) if i < 90 else "-"}')
rows = [('alpha', 1), ('beta', 22), ('gamma', 333)]
w = max(len(r[0]) for r in rows)
for nm, v in rows:
    print('{:{w}} = {:>{p}}'.format(nm, v, w=w, p=5))
print('%s %r %s' % (None, 'q', [1, 'x']), '%(a)s+%(b)d' % {'a': 'A', 'b': 2})
print(str(12345678901234567890), '%d' % 2 ** 70, '{:,}'.format(10 ** 20), hex(2 ** 40), oct(-8), bin(37))
print('{:>6.2f}'.format(12.5), '%.3f' % 0.125, '%8.2f|' % -1.5)
