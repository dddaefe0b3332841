# args: --pystack 64k
# Recursive algorithms: memoised Fibonacci, Hanoi, permutations, Ackermann,
# flood fill, and the recursion guard on runaway recursion.

memo = {}
def fib(n):
    if n < 2:
        return n
    if n in memo:
        return memo[n]
    memo[n] = r = fib(n - 1) + fib(n - 2)
    return r
print([fib(i) for i in range(15)], fib(90))

def hanoi(n, src, dst, via, moves):
    if n:
        hanoi(n - 1, src, via, dst, moves)
        moves.append((src, dst))
        hanoi(n - 1, via, dst, src, moves)
    return moves
m = hanoi(6, 'A', 'C', 'B', [])
print(len(m), m[:3], m[-1])

def perms(items):
    if len(items) <= 1:
        return [items]
    out = []
    for i in range(len(items)):
        for p in perms(items[:i] + items[i + 1:]):
            out.append(items[i:i + 1] + p)
    return out
p = perms([1, 2, 3, 4])
print(len(p), p[:3], p[-1])

def ack(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ack(m - 1, 1)
    return ack(m - 1, ack(m, n - 1))
print(ack(2, 3))

grid = [list(row) for row in ['..#..', '.##..', '#...#', '..#..']]
def fill(r, c):
    if r < 0 or c < 0 or r >= len(grid) or c >= len(grid[0]) or grid[r][c] != '.':
        return 0
    grid[r][c] = 'o'
    return 1 + fill(r + 1, c) + fill(r - 1, c) + fill(r, c + 1) + fill(r, c - 1)
print(fill(0, 0), fill(0, 4), [''.join(r) for r in grid])

def gcd(a, b):
    return a if b == 0 else gcd(b, a % b)
print(gcd(1071, 462), gcd(2 ** 40, 6 ** 20))

def forever(n):
    return forever(n + 1) + 1
for attempt in range(2):
    try:
        forever(0)
    except RuntimeError:
        print('recursion stopped', attempt)
print(fib(20))
