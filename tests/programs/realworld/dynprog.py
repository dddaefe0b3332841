# Dynamic programming classics: edit distance with an alignment, longest
# common subsequence, 0/1 knapsack with the chosen items, coin change
# (count and minimum), longest increasing subsequence, matrix-chain order
# and word break with memoisation in a dict.

def edit_distance(a, b):
    n, m = len(a), len(b)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            cost = 0 if a[i - 1] == b[j - 1] else 1
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost)
    top, bottom = [], []
    i, j = n, m
    while i or j:
        if i and j and d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            top.append(a[i - 1])
            bottom.append(b[j - 1])
            i, j = i - 1, j - 1
        elif i and d[i][j] == d[i - 1][j] + 1:
            top.append(a[i - 1])
            bottom.append('-')
            i -= 1
        else:
            top.append('-')
            bottom.append(b[j - 1])
            j -= 1
    return d[n][m], ''.join(reversed(top)), ''.join(reversed(bottom))


def lcs(a, b):
    prev = [''] * (len(b) + 1)
    for ca in a:
        cur = ['']
        for j, cb in enumerate(b):
            if ca == cb:
                cur.append(prev[j] + ca)
            else:
                cur.append(max(prev[j + 1], cur[j], key=len))
        prev = cur
    return prev[-1]


def knapsack(items, capacity):
    best = [[0] * (capacity + 1) for _ in range(len(items) + 1)]
    for i, (name, w, v) in enumerate(items, 1):
        for c in range(capacity + 1):
            best[i][c] = best[i - 1][c]
            if w <= c and best[i - 1][c - w] + v > best[i][c]:
                best[i][c] = best[i - 1][c - w] + v
    chosen, c = [], capacity
    for i in range(len(items), 0, -1):
        if best[i][c] != best[i - 1][c]:
            name, w, v = items[i - 1]
            chosen.append(name)
            c -= w
    return best[-1][capacity], sorted(chosen)


def coin_ways(coins, total):
    ways = [1] + [0] * total
    for coin in coins:
        for t in range(coin, total + 1):
            ways[t] += ways[t - coin]
    return ways[total]


def min_coins(coins, total):
    INF = total + 1
    best = [0] + [INF] * total
    pick = [None] * (total + 1)
    for t in range(1, total + 1):
        for coin in coins:
            if coin <= t and best[t - coin] + 1 < best[t]:
                best[t] = best[t - coin] + 1
                pick[t] = coin
    if best[total] == INF:
        return None
    used, t = [], total
    while t:
        used.append(pick[t])
        t -= pick[t]
    return sorted(used, reverse=True)


def lis(seq):
    tails, prev_idx, tail_idx = [], [None] * len(seq), []
    for i, x in enumerate(seq):
        lo, hi = 0, len(tails)
        while lo < hi:
            mid = (lo + hi) // 2
            if tails[mid] < x:
                lo = mid + 1
            else:
                hi = mid
        if lo == len(tails):
            tails.append(x)
            tail_idx.append(i)
        else:
            tails[lo] = x
            tail_idx[lo] = i
        prev_idx[i] = tail_idx[lo - 1] if lo else None
    out, k = [], tail_idx[-1] if tail_idx else None
    while k is not None:
        out.append(seq[k])
        k = prev_idx[k]
    return out[::-1]


def matrix_chain(dims):
    n = len(dims) - 1
    cost = [[0] * n for _ in range(n)]
    split = [[0] * n for _ in range(n)]
    for length in range(2, n + 1):
        for i in range(n - length + 1):
            j = i + length - 1
            cost[i][j] = None
            for k in range(i, j):
                c = cost[i][k] + cost[k + 1][j] + dims[i] * dims[k + 1] * dims[j + 1]
                if cost[i][j] is None or c < cost[i][j]:
                    cost[i][j], split[i][j] = c, k

    def paren(i, j):
        if i == j:
            return 'M%d' % (i + 1)
        k = split[i][j]
        return '(%s %s)' % (paren(i, k), paren(k + 1, j))

    return cost[0][n - 1], paren(0, n - 1)


def word_break(text, words, memo=None):
    if memo is None:
        memo = {}
    if text in memo:
        return memo[text]
    if not text:
        return [[]]
    out = []
    for w in words:
        if text.startswith(w):
            for rest in word_break(text[len(w):], words, memo):
                out.append([w] + rest)
    memo[text] = out
    return out


for a, b in [('kitten', 'sitting'), ('flaw', 'lawn'), ('intention', 'execution'), ('', 'abc'), ('same', 'same')]:
    dist, top, bottom = edit_distance(a, b)
    print(dist, top, bottom)
print(repr(lcs('AGGTAB', 'GXTXAYB')), repr(lcs('ABCBDAB', 'BDCABA')), repr(lcs('abc', 'xyz')))
items = [('map', 9, 150), ('compass', 13, 35), ('water', 153, 200), ('sandwich', 50, 160),
         ('glucose', 15, 60), ('tin', 68, 45), ('banana', 27, 60), ('apple', 39, 40), ('cheese', 23, 30)]
print(knapsack(items, 200), knapsack(items, 10), knapsack([], 5))
print(coin_ways([1, 2, 5], 5), coin_ways([1, 5, 10, 25, 50], 100), coin_ways([2], 3), coin_ways([1, 2, 5, 10, 20, 50, 100, 200], 200))
print(min_coins([1, 5, 10, 25], 63), min_coins([1, 3, 4], 6), min_coins([2], 3), min_coins([7, 3], 20))
print(lis([10, 9, 2, 5, 3, 7, 101, 18]), lis([0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15]), lis([]), lis([5, 4, 3]))
print(matrix_chain([40, 20, 30, 10, 30]), matrix_chain([10, 20, 30]), matrix_chain([30, 35, 15, 5, 10, 20, 25]))
words = ['cat', 'cats', 'and', 'sand', 'dog', 'pine', 'apple', 'pineapple', 'pen', 'applepen']
print(sorted(' '.join(s) for s in word_break('catsanddog', words)))
print(sorted(' '.join(s) for s in word_break('pineapplepenapple', words)), word_break('catsandog', words))
