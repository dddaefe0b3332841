# Integer number crunching: primes by sieve, big factorials, matrix powers
# for Fibonacci numbers, digit sums and a base converter.

def sieve(n):
    is_p = [True] * (n + 1)
    is_p[0] = is_p[1] = False
    for i in range(2, int(n ** 0.5) + 1):
        if is_p[i]:
            for j in range(i * i, n + 1, i):
                is_p[j] = False
    return [i for i, p in enumerate(is_p) if p]

primes = sieve(1000)
print(len(primes), primes[:10], primes[-3:], sum(primes))

def fact(n):
    r = 1
    for i in range(2, n + 1):
        r *= i
    return r
f50 = fact(50)
print(f50, len(str(f50)), sum(int(d) for d in str(f50)))

def mat_mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(2)) for j in range(2)] for i in range(2)]

def mat_pow(m, e):
    result = [[1, 0], [0, 1]]
    while e:
        if e & 1:
            result = mat_mul(result, m)
        m = mat_mul(m, m)
        e >>= 1
    return result

print([mat_pow([[1, 1], [1, 0]], n)[0][1] for n in (1, 10, 50, 100)])

def to_base(n, b):
    digits = '0123456789abcdefghijklmnopqrstuvwxyz'
    if n == 0:
        return '0'
    sign = '-' if n < 0 else ''
    n = abs(n)
    out = []
    while n:
        n, r = divmod(n, b)
        out.append(digits[r])
    return sign + ''.join(reversed(out))

print([to_base(v, 2) for v in (0, 5, -5)], to_base(255, 16), to_base(2 ** 64, 36), int(to_base(123456789, 7), 7))
collatz = {}
def steps(n):
    count = 0
    while n != 1:
        n = n // 2 if n % 2 == 0 else 3 * n + 1
        count += 1
    return count
best = max(range(1, 3000), key=steps)
print(best, steps(best))
print(pow(3, 200) % 1000007, (2 ** 100) // (3 ** 20), -(2 ** 70) // 7, (2 ** 70) % -7)
