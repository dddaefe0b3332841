# Conway's Game of Life on a torus and with sets, plus integer matrix
# routines: multiplication, transpose, power by squaring, determinant by
# fraction-free elimination, and a matrix printed into a StringIO buffer.
import io


def step_grid(grid):
    rows, cols = len(grid), len(grid[0])
    new = []
    for r in range(rows):
        row = []
        for c in range(cols):
            n = sum(grid[(r + dr) % rows][(c + dc) % cols]
                    for dr in (-1, 0, 1) for dc in (-1, 0, 1) if dr or dc)
            row.append(1 if n == 3 or (n == 2 and grid[r][c]) else 0)
        new.append(row)
    return new


def step_set(live):
    counts = {}
    for (r, c) in live:
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                if dr or dc:
                    key = (r + dr, c + dc)
                    counts[key] = counts.get(key, 0) + 1
    return {cell for cell, n in counts.items() if n == 3 or (n == 2 and cell in live)}


def show(grid):
    return '\n'.join(''.join('#' if v else '.' for v in row) for row in grid)


glider = [[0] * 8 for _ in range(6)]
for r, c in [(0, 1), (1, 2), (2, 0), (2, 1), (2, 2)]:
    glider[r][c] = 1
g = glider
for gen in range(4):
    g = step_grid(g)
print(show(g))
print(sum(map(sum, g)))

live = {(0, 1), (1, 2), (2, 0), (2, 1), (2, 2)}
for _ in range(8):
    live = step_set(live)
print(sorted(live), min(live), max(live))
blinker = {(1, 0), (1, 1), (1, 2)}
print(sorted(step_set(blinker)), step_set(step_set(blinker)) == blinker)
rpent = {(0, 1), (0, 2), (1, 0), (1, 1), (2, 1)}
pop = []
for i in range(60):
    rpent = step_set(rpent)
    if i % 10 == 9:
        pop.append(len(rpent))
print(pop)


def matmul(a, b):
    return [[sum(x * y for x, y in zip(row, col)) for col in zip(*b)] for row in a]


def identity(n):
    return [[1 if i == j else 0 for j in range(n)] for i in range(n)]


def matpow(m, e):
    result = identity(len(m))
    while e:
        if e & 1:
            result = matmul(result, m)
        m = matmul(m, m)
        e >>= 1
    return result


def determinant(m):
    # Bareiss fraction-free elimination: every division is exact.
    a = [row[:] for row in m]
    n = len(a)
    sign, prev = 1, 1
    for k in range(n - 1):
        if a[k][k] == 0:
            for i in range(k + 1, n):
                if a[i][k]:
                    a[k], a[i] = a[i], a[k]
                    sign = -sign
                    break
            else:
                return 0
        for i in range(k + 1, n):
            for j in range(k + 1, n):
                a[i][j] = (a[i][j] * a[k][k] - a[i][k] * a[k][j]) // prev
        prev = a[k][k]
    return sign * a[n - 1][n - 1]


def render(m):
    out = io.StringIO()
    width = max(len(str(v)) for row in m for v in row)
    for row in m:
        out.write('[ ')
        out.write(' '.join('%*d' % (width, v) for v in row))
        out.write(' ]\n')
    return out.getvalue()


fibm = matpow([[1, 1], [1, 0]], 90)
print(fibm[0][1], matpow([[1, 1], [1, 0]], 10))
a = [[2, -1, 0], [1, 3, 2], [0, 1, 4]]
b = [[1, 0, 5], [2, 1, 0], [0, -3, 1]]
print(render(matmul(a, b)), end='')
print(render(list(map(list, zip(*a)))), end='')
for m in [a, b, matmul(a, b), [[1, 2], [2, 4]], [[0, 1], [1, 0]], [[0, 0, 1], [0, 1, 0], [1, 0, 0]],
          [[i ** j for j in range(5)] for i in range(1, 6)], [[3]]]:
    print(determinant(m), end=' ')
print()
print(determinant(matmul(a, b)) == determinant(a) * determinant(b))
hilbert_scaled = [[2520 // (i + j + 1) for j in range(4)] for i in range(4)]
print(hilbert_scaled, determinant(hilbert_scaled))
buf = io.StringIO()
print('matrix', 'report', sep=':', end='!\n', file=buf)
buf.write('%d rows\n' % len(a))
print(repr(buf.getvalue()))
