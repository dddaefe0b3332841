# args: --pystack 64k
# Backtracking sudoku solver with candidate sets and a most-constrained-cell
# heuristic; also checks the solution.

PUZZLES = [
    "530070000600195000098000060800060003400803001700020006060000280000419005000080079",
    "000000907000420180000705026100904000050000040000507009920108000034059000507000000",
    "800000000003600000070090200050007000000045700000100030001000068008500010090000400",
]


def parse(text):
    return [[int(text[r * 9 + c]) for c in range(9)] for r in range(9)]


def candidates(grid, r, c):
    used = set(grid[r])
    used |= {grid[i][c] for i in range(9)}
    br, bc = 3 * (r // 3), 3 * (c // 3)
    used |= {grid[i][j] for i in range(br, br + 3) for j in range(bc, bc + 3)}
    return {d for d in range(1, 10)} - used


class Solver:
    def __init__(self, grid):
        self.grid = grid
        self.steps = 0

    def best_cell(self):
        best = None
        for r in range(9):
            for c in range(9):
                if self.grid[r][c] == 0:
                    cand = candidates(self.grid, r, c)
                    if best is None or len(cand) < len(best[2]):
                        best = (r, c, cand)
                        if len(cand) <= 1:
                            return best
        return best

    def solve(self):
        cell = self.best_cell()
        if cell is None:
            return True
        r, c, cand = cell
        for d in sorted(cand):
            self.steps += 1
            self.grid[r][c] = d
            if self.solve():
                return True
        self.grid[r][c] = 0
        return False


def valid(grid):
    full = set(range(1, 10))
    rows = all(set(row) == full for row in grid)
    cols = all({grid[r][c] for r in range(9)} == full for c in range(9))
    boxes = all({grid[r][c] for r in range(br, br + 3) for c in range(bc, bc + 3)} == full
                for br in (0, 3, 6) for bc in (0, 3, 6))
    return rows and cols and boxes


def show(grid):
    lines = []
    for r, row in enumerate(grid):
        if r and r % 3 == 0:
            lines.append('------+-------+------')
        parts = [' '.join(str(d) for d in row[i:i + 3]) for i in (0, 3, 6)]
        lines.append(' | '.join(parts))
    return '\n'.join(lines)


for text in PUZZLES:
    grid = parse(text)
    givens = sum(1 for row in grid for d in row if d)
    s = Solver(grid)
    ok = s.solve()
    print('givens=%d solved=%s valid=%s' % (givens, ok, valid(grid)))
    print(show(grid))
    print(''.join(str(d) for row in grid for d in row))

bad = parse("55" + "0" * 79)
print(Solver(bad).solve() if False else valid(bad), candidates(bad, 0, 2) == set(range(1, 10)) - {5})
