# Big-integer number theory: factorials, Fibonacci by fast doubling, a
# prime sieve, Miller-Rabin, modular exponentiation, digits of pi by a
# spigot, integer square roots, binomials and base conversion.

def factorial(n):
    r = 1
    for i in range(2, n + 1):
        r *= i
    return r


def fib_pair(n):
    if n == 0:
        return 0, 1
    a, b = fib_pair(n // 2)
    c = a * (2 * b - a)
    d = a * a + b * b
    return (d, c + d) if n % 2 else (c, d)


def sieve(limit):
    is_p = [True] * (limit + 1)
    is_p[0] = is_p[1] = False
    for i in range(2, int(limit ** 0.5) + 1):
        if is_p[i]:
            for j in range(i * i, limit + 1, i):
                is_p[j] = False
    return [i for i, p in enumerate(is_p) if p]


def power_mod(b, e, m):
    result = 1
    b %= m
    while e:
        if e & 1:
            result = result * b % m
        b = b * b % m
        e >>= 1
    return result


def is_probable_prime(n):
    if n < 2:
        return False
    for p in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
        x = power_mod(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


def isqrt(n):
    if n < 2:
        return n
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


def pi_digits(count):
    q, r, t, k, n, l = 1, 0, 1, 1, 3, 3
    out = []
    while len(out) < count:
        if 4 * q + r - t < n * t:
            out.append(n)
            q, r, n = 10 * q, 10 * (r - n * t), (10 * (3 * q + r)) // t - 10 * n
        else:
            q, r, t, k, n, l = q * k, (2 * q + r) * l, t * l, k + 1, (q * (7 * k + 2) + r * l) // (t * l), l + 2
    return ''.join(str(d) for d in out)


def to_base(n, base):
    digits = '0123456789abcdefghijklmnopqrstuvwxyz'
    if n == 0:
        return '0'
    sign = '-' if n < 0 else ''
    n = abs(n)
    out = []
    while n:
        n, r = divmod(n, base)
        out.append(digits[r])
    return sign + ''.join(reversed(out))


def binomial(n, k):
    r = 1
    for i in range(1, k + 1):
        r = r * (n - k + i) // i
    return r


f50 = factorial(50)
print(f50)
print(len(str(factorial(300))), sum(int(c) for c in str(factorial(100))))
print(f50 // factorial(48), f50 % 1000003, -f50 // 7 ** 40, (-f50) % 7 ** 40)
print(fib_pair(100)[0], fib_pair(300)[0] % 10 ** 12, len(str(fib_pair(1000)[0])))
primes = sieve(1000)
print(len(primes), primes[:10], primes[-3:], sum(primes))
mersenne = [p for p in primes[:20] if is_probable_prime(2 ** p - 1)]
print(mersenne)
print(is_probable_prime(2 ** 89 - 1), is_probable_prime(2 ** 89 + 1), is_probable_prime(1000000007))
print(power_mod(3, 10 ** 18, 10 ** 9 + 7), power_mod(2, 2 ** 70, 97))
print(pi_digits(60))
print(isqrt(2 * 10 ** 40), isqrt(10 ** 50) == 10 ** 25, isqrt(99), isqrt(2 ** 127 - 1) ** 2 <= 2 ** 127 - 1)
print(to_base(2 ** 64, 16), to_base(-255, 2), to_base(f50, 36), int(to_base(f50, 36), 36) == f50)
print(binomial(100, 50), [binomial(6, k) for k in range(7)])
big = 2 ** 200 + 12345
print(big >> 150, big & 0xffff, big | 1, big ^ (big - 1), -big >> 190, ~big % 1000)
print(divmod(10 ** 30 + 7, 10 ** 15), divmod(-(10 ** 30), 999999999999), (10 ** 25).bit_length())
print(int('123456789' * 4) * int('987654321' * 3), int('ff' * 9, 16), int('-7fffffffffffffff', 16))
print(abs(-10 ** 20), 10 ** 20 == 100000000000000000000, 10 ** 20 > 2 ** 66, max(2 ** 70, 3 ** 44), pow(7, 77) % 1000)
print(sorted([3 ** 40, -2 ** 65, 10, 2 ** 64, -1]), hex(-2 ** 70), str(-2 ** 100)[:10])
