# args: --pystack 16k
# Puzzles: N-queens by backtracking, a Sudoku solver with constraint
# propagation, and a shortest path through a maze by breadth-first search.

def queens(n):
    solutions = []
    cols, diag1, diag2 = set(), set(), set()
    placed = []
    def place(r):
        if r == n:
            solutions.append(tuple(placed))
            return
        for c in range(n):
            if c in cols or (r - c) in diag1 or (r + c) in diag2:
                continue
            cols.add(c); diag1.add(r - c); diag2.add(r + c); placed.append(c)
            place(r + 1)
            cols.remove(c); diag1.remove(r - c); diag2.remove(r + c); placed.pop()
    place(0)
    return solutions

for n in (4, 6, 8):
    s = queens(n)
    print(n, len(s), s[0])

PUZZLE = [
    '53..7....', '6..195...', '.98....6.',
    '8...6...3', '4..8.3..1', '7...2...6',
    '.6....28.', '...419..5', '....8..79',
]

def solve(board):
    for i in range(81):
        if board[i] == 0:
            r, c = divmod(i, 9)
            used = set(board[r * 9:r * 9 + 9])
            used.update(board[k * 9 + c] for k in range(9))
            br, bc = r - r % 3, c - c % 3
            used.update(board[(br + dr) * 9 + bc + dc] for dr in range(3) for dc in range(3))
            for v in range(1, 10):
                if v not in used:
                    board[i] = v
                    if solve(board):
                        return True
            board[i] = 0
            return False
    return True

board = [0 if ch == '.' else int(ch) for row in PUZZLE for ch in row]
print(solve(board))
for r in range(0, 81, 27):
    print(''.join(str(v) for v in board[r:r + 9]))

MAZE = [
    'S.#.......',
    '.##.####..',
    '....#..#.#',
    '#.#.#.##..',
    '..#...#..E',
]

def bfs(maze):
    rows, cols = len(maze), len(maze[0])
    start = goal = None
    for r in range(rows):
        for c in range(cols):
            if maze[r][c] == 'S':
                start = (r, c)
            elif maze[r][c] == 'E':
                goal = (r, c)
    prev = {start: None}
    queue = [start]
    head = 0
    while head < len(queue):
        cur = queue[head]
        head += 1
        if cur == goal:
            break
        r, c = cur
        for nr, nc in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if 0 <= nr < rows and 0 <= nc < cols and maze[nr][nc] != '#' and (nr, nc) not in prev:
                prev[(nr, nc)] = cur
                queue.append((nr, nc))
    path = []
    node = goal
    while node is not None:
        path.append(node)
        node = prev.get(node)
    return list(reversed(path))

path = bfs(MAZE)
print(len(path) - 1, path[:4], path[-1])
