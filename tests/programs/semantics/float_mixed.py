# Floats mixed with ints and big ints: comparisons, floor division and modulo
# signs, conversions, rounding, truthiness (values exact in single precision;
# floats print 7 significant digits here, so magnitudes stay small).
def run(name, f):
    try:
        r = f()
    except Exception as e:
        r = 'EXC ' + type(e).__name__
    print(name, r)
inf = float('inf'); nan = float('nan')
run('inf vs big', lambda: (2**100 < inf, -2**100 > -inf, 2**100 == inf, inf > 10**30))
run('int(inf)', lambda: int(inf))
run('int(nan)', lambda: int(nan))
run('nan compare', lambda: (nan == nan, nan != nan, nan < 1, 1 < nan))
run('float floor mod', lambda: (7.5 // 2, -7.5 // 2, 7.5 % -2, -7.5 % 2, divmod(-7.5, 2), divmod(7, -2.0)))
run('mixed compare', lambda: (1 == 1.0, 2 < 2.5, 3 > 2.5, -1 < -0.5, 0 == -0.0, 2**30 == 2.0**30, 2**31 < 2.0**32))
run('hash eq', lambda: (hash(1) == hash(1.0), hash(0) == hash(-0.0), {1.0: 'a'}[1], {2: 'b'}[2.0]))
run('int of float', lambda: (int(2.0**30), int(-2.0**31), int(1e10) > 10**9, int(0.99), int(-0.99), round(2.0**30)))
run('float of int', lambda: (float(2**20), float(-2**21), float(10) / 4, 2**30 / 2**29, 10 / 4, -9 / 3))
run('pow mixed', lambda: (2 ** 0.5 > 1.41, 4 ** 0.5, (-8) ** 2, 2.0 ** 10, 2 ** -2, 10 ** -1 < 0.11))
run('abs/neg float', lambda: (abs(-2.5), -(-0.0), abs(-0.0), -inf, abs(-inf)))
run('round variants', lambda: (round(0.5), round(1.5), round(-1.5), round(2.675 * 100) / 100 > 2.6, round(5, -1), round(15, -1), round(25, -1), type(round(2.5)).__name__, type(round(2.5, 0)).__name__))
run('min max mixed', lambda: (max(1, 2.5, 2), min(-1, -1.5), max([2**40, 1.5]), sorted([2.5, 1, 2**31, -0.5])))
run('sum floats', lambda: (sum([0.5] * 8), sum([1, 0.25, 0.25]), sum([], 0.0)))
run('bool arith', lambda: (True + True, True * 3, -True, sum([True, True, False]), 1.5 * True))
run('truthiness', lambda: [bool(x) for x in (0, 0.0, -0.0, 1e-30, '', ' ', [], [0], {}, (), None, 2**100 - 2**100, nan)])
run('float str', lambda: (str(0.5), str(-2.0), str(100.0), str(1e20), str(1.5e-5), repr(0.25), str(3.0 * 2)))
