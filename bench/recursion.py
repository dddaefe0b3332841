# Recursive calls: naive Fibonacci, Takeuchi's function and Ackermann's
# function at small arguments, plus recursive list flattening.
import sys


def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)


def tak(x, y, z):
    if y < x:
        return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
    return z


def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))


def nest(depth, width):
    if depth == 0:
        return list(range(width))
    return [nest(depth - 1, width) for _ in range(width)]


def flatten(x, out):
    for item in x:
        if isinstance(item, list):
            flatten(item, out)
        else:
            out.append(item)
    return out


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 22
    r = fib(n)
    r += tak(n // 2 + 4, n // 3 + 2, n // 6)
    r += ack(2, n * 4)
    r += sum(flatten(nest(4, 5), []))
    print(r)


main()
