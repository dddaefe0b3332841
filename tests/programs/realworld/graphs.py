# Graph algorithms over adjacency dicts: BFS shortest paths, DFS with
# cycle detection, topological sort, Dijkstra with a hand-written binary
# heap, connected components with union-find and a maze solved by BFS.
from collections import deque


class MinHeap:
    def __init__(self):
        self.items = []

    def __len__(self):
        return len(self.items)

    def push(self, item):
        a = self.items
        a.append(item)
        i = len(a) - 1
        while i > 0:
            parent = (i - 1) // 2
            if a[i] < a[parent]:
                a[i], a[parent] = a[parent], a[i]
                i = parent
            else:
                break

    def pop(self):
        a = self.items
        top = a[0]
        last = a.pop()
        if a:
            a[0] = last
            i = 0
            while True:
                l, r, m = 2 * i + 1, 2 * i + 2, i
                if l < len(a) and a[l] < a[m]:
                    m = l
                if r < len(a) and a[r] < a[m]:
                    m = r
                if m == i:
                    break
                a[i], a[m] = a[m], a[i]
                i = m
        return top


def bfs(graph, start):
    dist = {start: 0}
    queue = deque([start], 100)
    while queue:
        node = queue.popleft()
        for nxt in sorted(graph.get(node, ())):
            if nxt not in dist:
                dist[nxt] = dist[node] + 1
                queue.append(nxt)
    return dist


def topo_sort(graph):
    state = {}
    order = []

    def visit(n, path):
        if state.get(n) == 'done':
            return
        if state.get(n) == 'active':
            raise ValueError('cycle: ' + ' -> '.join(path + [n]))
        state[n] = 'active'
        for m in sorted(graph.get(n, ())):
            visit(m, path + [n])
        state[n] = 'done'
        order.append(n)

    for n in sorted(graph):
        visit(n, [])
    return order[::-1]


def dijkstra(edges, src):
    adj = {}
    for a, b, w in edges:
        adj.setdefault(a, []).append((b, w))
        adj.setdefault(b, []).append((a, w))
    best = {src: 0}
    prev = {}
    heap = MinHeap()
    heap.push((0, src))
    while len(heap):
        d, n = heap.pop()
        if d > best[n]:
            continue
        for m, w in adj[n]:
            nd = d + w
            if m not in best or nd < best[m]:
                best[m] = nd
                prev[m] = n
                heap.push((nd, m))
    return best, prev


def path_to(prev, node):
    out = [node]
    while node in prev:
        node = prev[node]
        out.append(node)
    return out[::-1]


def components(n, pairs):
    parent = list(range(n))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for a, b in pairs:
        ra, rb = find(a), find(b)
        if ra != rb:
            parent[max(ra, rb)] = min(ra, rb)
    groups = {}
    for i in range(n):
        groups.setdefault(find(i), []).append(i)
    return sorted(groups.values())


g = {'a': ['b', 'c'], 'b': ['d'], 'c': ['d', 'e'], 'd': ['f'], 'e': ['f'], 'f': [], 'g': ['a']}
print(sorted(bfs(g, 'a').items()), sorted(bfs(g, 'g').items())[-1])
print(topo_sort(g))
try:
    topo_sort({'x': ['y'], 'y': ['z'], 'z': ['x']})
except ValueError as e:
    print(e)
roads = [('A', 'B', 7), ('A', 'C', 9), ('A', 'F', 14), ('B', 'C', 10), ('B', 'D', 15),
         ('C', 'D', 11), ('C', 'F', 2), ('D', 'E', 6), ('E', 'F', 9)]
best, prev = dijkstra(roads, 'A')
print(sorted(best.items()), path_to(prev, 'E'), path_to(prev, 'A'))
print(components(10, [(0, 1), (2, 3), (1, 3), (5, 6), (8, 9), (9, 5)]))
h = MinHeap()
for x in [5, 3, 8, 1, 9, 2, 7, 1]:
    h.push(x)
print([h.pop() for _ in range(len(h))])

MAZE = """
##########
#S..#....#
#.#.#.##.#
#.#...#..#
#.####.#.#
#......#E#
##########""".strip().splitlines()


def solve_maze(maze):
    rows, cols = len(maze), len(maze[0])
    start = next((r, c) for r in range(rows) for c in range(cols) if maze[r][c] == 'S')
    came = {start: None}
    q = deque([start], 200)
    while q:
        r, c = q.popleft()
        if maze[r][c] == 'E':
            path = []
            cur = (r, c)
            while cur:
                path.append(cur)
                cur = came[cur]
            return path[::-1]
        for dr, dc in ((0, 1), (1, 0), (0, -1), (-1, 0)):
            nr, nc = r + dr, c + dc
            if maze[nr][nc] != '#' and (nr, nc) not in came:
                came[(nr, nc)] = (r, c)
                q.append((nr, nc))
    return None


path = solve_maze(MAZE)
print(len(path) - 1, path[:4])
cells = [list(row) for row in MAZE]
for r, c in path[1:-1]:
    cells[r][c] = '*'
print('\n'.join(''.join(row) for row in cells))
