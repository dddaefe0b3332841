# args: --pystack 32k
# Recursive searches: n-queens, permutations, subsets, Towers of Hanoi,
# Ackermann, flood fill.

def queens(n):
    solutions = []
    cols = [0] * n

    def safe(row, col):
        for r in range(row):
            c = cols[r]
            if c == col or abs(c - col) == row - r:
                return False
        return True

    def place(row):
        if row == n:
            solutions.append(tuple(cols))
            return
        for col in range(n):
            if safe(row, col):
                cols[row] = col
                place(row + 1)

    place(0)
    return solutions


for n in range(1, 9):
    sols = queens(n)
    print('queens', n, len(sols), sols[0] if sols else None)

board = queens(6)[0]
for r in range(6):
    print(''.join('Q' if board[r] == c else '.' for c in range(6)))


def permutations(items):
    if len(items) <= 1:
        return [list(items)]
    out = []
    for i, x in enumerate(items):
        for rest in permutations(items[:i] + items[i + 1:]):
            out.append([x] + rest)
    return out


perms = permutations([1, 2, 3, 4])
print(len(perms), perms[:3], perms[-1])
print([''.join(p) for p in permutations(list('abc'))])


def subsets(items):
    if not items:
        yield []
        return
    for s in subsets(items[1:]):
        yield s
        yield [items[0]] + s


print(sorted(subsets([1, 2, 3]), key=lambda s: (len(s), s)))
print(sum(1 for s in subsets(list(range(10))) if sum(s) == 15))

moves = []


def hanoi(n, src, dst, via):
    if n == 0:
        return
    hanoi(n - 1, src, via, dst)
    moves.append((n, src, dst))
    hanoi(n - 1, via, dst, src)


hanoi(3, 'A', 'C', 'B')
print(moves)
moves.clear()
hanoi(12, 'A', 'C', 'B')
print(len(moves), moves[2047], moves[-1])


def ackermann(m, n):
    if m == 0:
        return n + 1
    if n == 0:
        return ackermann(m - 1, 1)
    return ackermann(m - 1, ackermann(m, n - 1))


print([ackermann(m, n) for m in range(3) for n in range(4)])

grid = [list(row) for row in [
    "#########",
    "#...#...#",
    "#.#.#.#.#",
    "#.#...#.#",
    "####.####",
    "#..#.#..#",
    "#########"]]


def fill(r, c, mark):
    if grid[r][c] != '.':
        return 0
    grid[r][c] = mark
    return 1 + fill(r + 1, c, mark) + fill(r - 1, c, mark) + fill(r, c + 1, mark) + fill(r, c - 1, mark)


print(fill(1, 1, 'a'), fill(5, 1, 'b'), fill(5, 6, 'c'), fill(1, 1, 'x'))
for row in grid:
    print(''.join(row))


def gcd(a, b):
    return a if b == 0 else gcd(b, a % b)


print(gcd(1071, 462), gcd(2 ** 64, 6 ** 20), gcd(17, 5))
