# Big integers: digits of pi from a spigot over arbitrary-precision integers,
# plus factorials and powers converted to decimal text.
import sys


def pi_digits(n):
    q, r, t, k, m, x = 1, 0, 1, 1, 3, 3
    out = []
    while len(out) < n:
        if 4 * q + r - t < m * t:
            out.append(m)
            q, r, t, k, m, x = 10 * q, 10 * (r - m * t), t, k, (10 * (3 * q + r)) // t - 10 * m, x
        else:
            q, r, t, k, m, x = q * k, (2 * q + r) * x, t * x, k + 1, (q * (7 * k + 2) + r * x) // (t * x), x + 2
    return out


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    digits = pi_digits(n)
    s = sum(digits)
    f = 1
    for i in range(1, n + 1):
        f *= i
    fs = str(f)
    p = 3 ** (n * 3) + 7 ** (n * 2)
    ps = str(p)
    print("".join(str(d) for d in digits[:20]), s, len(fs), sum(int(c) for c in fs),
          len(ps), p % 1000003, (p * f) % 999983, (f // (p % 10**20 + 1)) % 1000)


main()
