# Float and complex behaviour of the single-precision float word; expected
# output written by hand from the system's rules where it differs from CPython.
print(repr(0.1), repr(1.0), repr(-0.0), repr(1e16), repr(1e15), repr(1/3))
print(repr(float('inf')), repr(float('nan')), '%F' % float('inf'), '%e' % 12345.678, '%.0e' % 5.0)
print('%g' % 123456.0, '%g' % 1234567.0, '%g' % 0.0001, '%g' % 0.00001, '%g' % 100.0, '%f' % 1e30)
print(7.5 // 2, 7.5 % -2, -7.5 % 2, divmod(-7.5, 2), 0.0 % -1)
print((-8.0) ** 0.5 == complex((-8.0) ** 0.5), 0.0 ** float('-inf'))
for f in (lambda: 0.0 ** -1, lambda: 1.0 / 0, lambda: 1.0 // 0.0, lambda: 5.0 % 0.0):
    try:
        f()
    except ZeroDivisionError as e:
        print('ZeroDivisionError', e)
print(complex(1, 2), complex(0, 1), complex(1, -0.5), complex(1j, 1j), complex('1+2j'), -complex(1, 1))
for f in (lambda: 1j // 1, lambda: 1j / 0, lambda: 0j ** 1j):
    try:
        f()
    except (TypeError, ZeroDivisionError) as e:
        print(type(e).__name__, e)
print(0j ** 0, abs(3 + 4j), (1 + 2j) * (3 - 1j), (1 + 2j) / (1 - 1j), (1j).real, (2 + 3j).imag)
print(hash(2.5) == hash(2), bool(float('nan')), float('nan') == float('nan'), float('nan') is float('nan'))
print(0.1 + 0.2 == 0.3, 16777213.0, 1.0 + 2 ** -23 == 1.0, float('3e127'), float('1_000.5'), float(' 2.5 '))
print(int(2.5e10), int(1e10), int(-7.9), float(2 ** 100), 2 ** 40 == 2.0 ** 40, {2 ** 40: 'k'}[2.0 ** 40])
try:
    float('1e')
except ValueError as e:
    print('ValueError', e)
try:
    int(float('nan'))
except ValueError as e:
    print('ValueError', e)
try:
    int(float('inf'))
except OverflowError as e:
    print('OverflowError', e)
print('{:.3f} {:10.2e} {:+g} {:%}'.format(3.14159, 1234.5, 2.0, 0.25))
print(round(2.675, 2), round(2.5), round(3.5), round(1.5, 39), round(5.0, -50))
