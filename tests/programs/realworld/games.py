# args: --pystack 32k
# Game searches: tic-tac-toe solved by minimax with alpha-beta pruning and a
# transposition table, a full game between two perfect players, Nim with
# the xor strategy checked by brute force, and a knight's tour by
# Warnsdorff's rule.

LINES = [(0, 1, 2), (3, 4, 5), (6, 7, 8), (0, 3, 6), (1, 4, 7), (2, 5, 8), (0, 4, 8), (2, 4, 6)]


def winner(board):
    for a, b, c in LINES:
        if board[a] != '.' and board[a] == board[b] == board[c]:
            return board[a]
    return None


nodes = 0
table = {}


def minimax(board, player, alpha=-2, beta=2):
    global nodes
    nodes += 1
    key = (board, player)
    if key in table:
        return table[key]
    w = winner(board)
    if w is not None:
        return (1 if w == 'X' else -1), None
    if '.' not in board:
        return 0, None
    best_move = None
    if player == 'X':
        best = -2
        for i in range(9):
            if board[i] == '.':
                score, _ = minimax(board[:i] + 'X' + board[i + 1:], 'O', alpha, beta)
                if score > best:
                    best, best_move = score, i
                alpha = max(alpha, score)
                if alpha >= beta:
                    break
    else:
        best = 2
        for i in range(9):
            if board[i] == '.':
                score, _ = minimax(board[:i] + 'O' + board[i + 1:], 'X', alpha, beta)
                if score < best:
                    best, best_move = score, i
                beta = min(beta, score)
                if alpha >= beta:
                    break
    if alpha < best < beta or best in (-1, 1):
        table[key] = (best, best_move)
    return best, best_move


def show(board):
    return '\n'.join(' '.join(board[r * 3:r * 3 + 3]) for r in range(3))


score, move = minimax('.' * 9, 'X')
print('empty board value', score, 'first move', move, 'nodes', nodes > 0)
board, player = '.' * 9, 'X'
moves = []
while winner(board) is None and '.' in board:
    _, m = minimax(board, player)
    moves.append(m)
    board = board[:m] + player + board[m + 1:]
    player = 'O' if player == 'X' else 'X'
print(moves, winner(board))
print(show(board))
for pos in ['XX.OO....', 'X.O.X.O..', 'OO.XX.X..', 'XOXOXO...']:
    for p in 'XO':
        print(pos, p, minimax(pos, p))


def nim_wins(heaps, memo={}):
    key = tuple(sorted(heaps))
    if key in memo:
        return memo[key]
    result = False
    for i, h in enumerate(heaps):
        for take in range(1, h + 1):
            nxt = list(heaps)
            nxt[i] -= take
            if not nim_wins(nxt):
                result = True
                break
        if result:
            break
    memo[key] = result
    return result


def xor_all(heaps):
    x = 0
    for h in heaps:
        x ^= h
    return x


cases = [[a, b, c] for a in range(5) for b in range(5) for c in range(4)]
print('nim xor rule holds:', all(nim_wins(h) == (xor_all(h) != 0) for h in cases), len(cases))
print([h for h in cases if not nim_wins(h)][:8])


def knights_tour(n, start):
    board = [[0] * n for _ in range(n)]
    jumps = [(1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2)]

    def free_moves(r, c):
        return [(r + dr, c + dc) for dr, dc in jumps
                if 0 <= r + dr < n and 0 <= c + dc < n and board[r + dr][c + dc] == 0]

    r, c = start
    board[r][c] = 1
    for step in range(2, n * n + 1):
        options = free_moves(r, c)
        if not options:
            return None
        r, c = min(options, key=lambda p: (len(free_moves(*p)), p))
        board[r][c] = step
    return board


tour = knights_tour(6, (0, 0))
print('\n'.join(' '.join('%2d' % v for v in row) for row in tour))
print(sorted(v for row in tour for v in row) == list(range(1, 37)))
print(knights_tour(5, (0, 1)) is None or 'tour found')
