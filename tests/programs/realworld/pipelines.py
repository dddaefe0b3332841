# Generator pipelines: lazy producers, filters and aggregators chained
# together, plus send(), yield from, early exit with finally, and
# generator expressions.

log = []


def read_records(lines):
    try:
        for n, line in enumerate(lines, 1):
            log.append('read %d' % n)
            yield line
    finally:
        log.append('reader closed')


def parse(records):
    for rec in records:
        rec = rec.strip()
        if not rec or rec.startswith('#'):
            continue
        name, dept, salary = rec.split(',')
        yield {'name': name, 'dept': dept, 'salary': int(salary)}


def where(rows, pred):
    for row in rows:
        if pred(row):
            yield row


def select(rows, *fields):
    for row in rows:
        yield tuple(row[f] for f in fields)


DATA = """# name,dept,salary
ann,eng,120
bob,ops,80

cid,eng,95
dee,sales,70
eve,eng,130
# trailing comment
fay,ops,85
gus,sales,60
""".splitlines()

rich = select(where(parse(read_records(DATA)), lambda r: r['salary'] >= 85), 'name', 'salary')
print(list(rich))
print(log[-1], len(log))

log.clear()
reader = read_records(DATA)
gen = parse(reader)
print(next(gen)['name'], next(gen)['name'])
gen.close()
print(log)
reader.close()
print(log[-1], list(gen), list(reader))

totals = {}
for r in parse(DATA):
    totals[r['dept']] = totals.get(r['dept'], 0) + r['salary']
print(sorted(totals.items()))
print(max(parse(DATA), key=lambda r: r['salary'])['name'])
print(sum(r['salary'] for r in parse(DATA) if r['dept'] == 'eng'))


def chunks(iterable, n):
    chunk = []
    for x in iterable:
        chunk.append(x)
        if len(chunk) == n:
            yield chunk
            chunk = []
    if chunk:
        yield chunk


print(list(chunks(range(10), 3)))


def fib():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b


def take(n, it):
    for i, x in enumerate(it):
        if i >= n:
            return
        yield x


def flatten(x):
    for item in x:
        if isinstance(item, (list, tuple)):
            yield from flatten(item)
        else:
            yield item


print(list(take(15, fib())))
print([f for f in take(40, fib()) if f % 2 == 0][-3:])
print(list(flatten([1, [2, [3, [4, (5, 6)]], 7], [[[]]], 8])))


def running_average():
    total = 0
    count = 0
    avg = None
    while True:
        value = yield avg
        if value is None:
            break
        total += value
        count += 1
        avg = total * 100 // count
    return count


ra = running_average()
next(ra)
print([ra.send(v) for v in [10, 20, 60, 5]])
try:
    ra.send(None)
except StopIteration as e:
    print('done after', e.value)


def delegator():
    result = yield from running_average()
    yield 'inner counted %d' % result


d = delegator()
next(d)
d.send(3)
d.send(4)
print(d.send(None))

squares = (x * x for x in range(1, 6))
print(next(squares), list(squares), list(squares))
pairs = list(zip('abc', fib()))
print(pairs, dict(pairs)['c'])
print(any(x > 100 for x in fib()), all(x < 5 for x in range(5)))
print(list(map(lambda a, b: a * b, range(5), take(5, fib()))))
print(sorted(filter(None, [0, 3, '', 'x', None, [], [0], 2]), key=str))
