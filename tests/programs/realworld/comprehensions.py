# Comprehension-heavy data wrangling: grades, matrices, grouping, set
# algebra, dict inversion, nested filters and conditional expressions.

students = [
    ('ann', {'math': 91, 'art': 78, 'bio': 85}),
    ('bob', {'math': 67, 'art': 88}),
    ('cy', {'math': 78, 'bio': 92, 'chem': 71}),
    ('dee', {'art': 95, 'chem': 64, 'bio': 70}),
    ('eli', {'math': 55, 'chem': 58}),
]

averages = {name: sum(g.values()) // len(g) for name, g in students}
print(sorted(averages.items()))
subjects = sorted({s for _, g in students for s in g})
print(subjects)
roster = {s: sorted(name for name, g in students if s in g) for s in subjects}
print([(s, roster[s]) for s in subjects])
best = {s: max((g[s], name) for name, g in students if s in g) for s in subjects}
print(sorted(best.items()))
letters = [(name, 'A' if a >= 85 else 'B' if a >= 75 else 'C' if a >= 65 else 'F') for name, a in sorted(averages.items())]
print(letters)
grid = [[r * 4 + c for c in range(4)] for r in range(3)]
print(grid, [list(col) for col in zip(*grid)])
print([[sum(a * b for a, b in zip(row, col)) for col in zip(*grid)] for row in grid])
print([x for row in grid for x in row if x % 3 == 0], sum(sum(r) for r in grid))
diag = [grid[i][i] for i in range(min(len(grid), len(grid[0])))]
print(diag, [row[::-1] for row in grid][0], [row[-1] for row in grid])
inverse = {}
for name, g in students:
    for s, score in g.items():
        inverse.setdefault(score // 10 * 10, set()).add(name)
print([(k, sorted(v)) for k, v in sorted(inverse.items(), reverse=True)])
a = {n for n in range(2, 40) if all(n % d for d in range(2, n))}
b = {n for n in range(40) if n % 3 == 1}
print(sorted(a & b), sorted(a - b)[:5], len(a | b), sorted(a ^ b)[-3:], a.isdisjoint({4, 6}), {3, 5} <= a)
pyth = [(x, y, z) for x in range(1, 30) for y in range(x, 30) for z in range(y, 30) if x * x + y * y == z * z]
print(pyth)
words = 'listen silent enlist google inlets banana tinsel elgoog abc cab bca'.split()
groups = {}
for w in words:
    groups.setdefault(''.join(sorted(w)), []).append(w)
print(sorted(sorted(g) for g in groups.values() if len(g) > 1))
counts = {ch: 'mississippi'.count(ch) for ch in set('mississippi')}
print(sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])))
table = [{'id': i, 'sq': i * i, 'odd': bool(i % 2)} for i in range(6)]
print([r['sq'] for r in table if r['odd']], {r['id']: r['sq'] for r in table if not r['odd']} == {0: 0, 2: 4, 4: 16})
print(list(filter(lambda r: r['sq'] > 5, table))[0]['id'], [r['id'] for r in sorted(table, key=lambda r: -r['sq'])])
total = sum(x for x in range(1000) if x % 3 == 0 or x % 5 == 0)
print(total, max(len(w) for w in words), min(words), sorted(set(len(w) for w in words)))
fizz = ['FizzBuzz' if i % 15 == 0 else 'Fizz' if i % 3 == 0 else 'Buzz' if i % 5 == 0 else str(i) for i in range(1, 21)]
print(' '.join(fizz))
x = 10
squares = [x * x for x in range(4)]
print(x, squares, [[i * j for j in range(1, 4)] for i in range(1, 4)], {(i, j) for i in range(2) for j in range(2)} == {(0, 0), (0, 1), (1, 0), (1, 1)})
