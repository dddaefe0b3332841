# A web-server log analyser: parses access-log lines with a hand-written
# field splitter (quoted request, bracketed timestamp), aggregates per
# status, path, client and hour, computes percentiles and prints a report;
# malformed lines are counted and shown.

LOG = r'''
10.0.0.1 - - [04/Jan/2027:10:15:32 +0000] "GET /index.html HTTP/1.1" 200 5120 "-" "curl/8.0"
10.0.0.2 - bob [04/Jan/2027:10:15:40 +0000] "GET /api/items?id=7 HTTP/1.1" 200 312 "https://ex.test/" "Mozilla/5.0"
10.0.0.1 - - [04/Jan/2027:10:16:01 +0000] "POST /api/items HTTP/1.1" 201 87 "-" "curl/8.0"
10.0.0.3 - - [04/Jan/2027:11:02:13 +0000] "GET /missing HTTP/1.1" 404 0 "-" "bot \"crawler\" 2.1"
this line is garbage
10.0.0.2 - bob [04/Jan/2027:11:05:59 +0000] "GET /index.html HTTP/1.1" 304 0 "-" "Mozilla/5.0"
10.0.0.4 - - [04/Jan/2027:11:59:59 +0000] "GET /api/items HTTP/1.1" 500 1543 "-" "python-requests/2"
10.0.0.1 - - [04/Jan/2027:12:00:00 +0000] "DELETE /api/items/7 HTTP/1.1" 204 0 "-" "curl/8.0"
10.0.0.5 - - [04/Jan/2027:12:30:10 +0000] "GET /static/app.js HTTP/1.1" 200 20480 "-" "Mozilla/5.0"
10.0.0.5 - - [04/Jan/2027:12:30:11 +0000] "GET /static/app.css HTTP/1.1" 200 8192 "-" "Mozilla/5.0"
10.0.0.3 - - [04/Jan/2027:12:45:00 +0000] "GET /index.html HTTP/1.0" 200 5120 "-" "bot \"crawler\" 2.1"
10.0.0.9 - - [04/Jan/2027:13:01:02 +0000] "BROKEN" 400 0 "-" "-"
10.0.0.2 - bob [04/Jan/2027:13:10:00 +0000] "GET /api/items?id=9 HTTP/1.1" 200 298 "-" "Mozilla/5.0"
10.0.0.1 - - [04/Jan/2027:13:10:00 +0000] "GET /index.html HTTP/1.1" 200 5120 "-" "curl/8.0"
10.0.0.6 - - [04/Jan/2027:13:59:59 +0000] "GET /api/items HTTP/1.1" 503 -1 "-" "curl/8.0"
'''


class ParseError(ValueError):
    pass


def split_fields(line):
    fields, i, n = [], 0, len(line)
    while i < n:
        ch = line[i]
        if ch == ' ':
            i += 1
        elif ch == '"':
            j, buf = i + 1, []
            while j < n and line[j] != '"':
                if line[j] == '\\' and j + 1 < n:
                    j += 1
                buf.append(line[j])
                j += 1
            if j >= n:
                raise ParseError('unterminated quote')
            fields.append(''.join(buf))
            i = j + 1
        elif ch == '[':
            j = line.find(']', i)
            if j < 0:
                raise ParseError('unterminated bracket')
            fields.append(line[i + 1:j])
            i = j + 1
        else:
            j = line.find(' ', i)
            j = n if j < 0 else j
            fields.append(line[i:j])
            i = j
    return fields


MONTHS = {m: i + 1 for i, m in enumerate('Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'.split())}


def parse_time(text):
    date, hh, mm, rest = text.split(':', 3)
    day, mon, year = date.split('/')
    ss = rest.split()[0]
    return (int(year), MONTHS[mon], int(day), int(hh), int(mm), int(ss))


def parse(line):
    f = split_fields(line)
    if len(f) != 9:
        raise ParseError('expected 9 fields, got %d' % len(f))
    parts = f[4].split()
    if len(parts) != 3:
        raise ParseError('bad request %r' % f[4])
    method, target, proto = parts
    size = int(f[6])
    if size < 0:
        raise ParseError('negative size')
    path, _, query = target.partition('?')
    return {'ip': f[0], 'user': None if f[2] == '-' else f[2], 'time': parse_time(f[3]), 'method': method,
            'path': path, 'query': query, 'proto': proto, 'status': int(f[5]), 'size': size, 'agent': f[8]}


def percentile(values, p):
    s = sorted(values)
    k = (len(s) - 1) * p // 100
    return s[k]


records, bad = [], []
for lineno, line in enumerate(LOG.strip().splitlines(), 1):
    try:
        records.append(parse(line))
    except (ParseError, ValueError, KeyError) as e:
        bad.append((lineno, type(e).__name__, str(e)))

print('parsed %d, rejected %d' % (len(records), len(bad)))
for b in bad:
    print('  line %d: %s: %s' % b)
by_status = {}
for r in records:
    by_status.setdefault(r['status'] // 100, []).append(r['status'])
print('status classes:', [(str(k) + 'xx', len(v), sorted(set(v))) for k, v in sorted(by_status.items())])
paths = {}
for r in records:
    p = paths.setdefault(r['path'], {'hits': 0, 'bytes': 0, 'methods': set()})
    p['hits'] += 1
    p['bytes'] += r['size']
    p['methods'].add(r['method'])
print('%-18s %4s %7s  %s' % ('path', 'hits', 'bytes', 'methods'))
for path, p in sorted(paths.items(), key=lambda kv: (-kv[1]['hits'], kv[0])):
    print('%-18s %4d %7d  %s' % (path, p['hits'], p['bytes'], ','.join(sorted(p['methods']))))
hours = {}
for r in records:
    hours[r['time'][3]] = hours.get(r['time'][3], 0) + 1
for h in range(min(hours), max(hours) + 1):
    print('%02d:00 %-6s %d' % (h, '#' * hours.get(h, 0), hours.get(h, 0)))
sizes = [r['size'] for r in records if r['size']]
print('sizes: n=%d min=%d p50=%d p90=%d max=%d total=%d' % (len(sizes), min(sizes), percentile(sizes, 50),
                                                           percentile(sizes, 90), max(sizes), sum(sizes)))
clients = {}
for r in records:
    clients.setdefault(r['ip'], []).append(r)
top = sorted(clients.items(), key=lambda kv: (-len(kv[1]), kv[0]))[:3]
print('top clients:', [(ip, len(rs), sorted({x['agent'] for x in rs})) for ip, rs in top])
users = sorted({r['user'] for r in records if r['user']})
errors = [(r['time'][3:], r['path'], r['status']) for r in records if r['status'] >= 400]
print('users:', users, 'errors:', errors)
span = [r['time'] for r in records]
first, last = min(span), max(span)
secs = lambda t: t[3] * 3600 + t[4] * 60 + t[5]
print('span %02d:%02d:%02d -> %02d:%02d:%02d = %d s' % (first[3:] + last[3:] + (secs(last) - secs(first),)))
print('queries:', sorted(r['query'] for r in records if r['query']), split_fields('a "b \\"c\\"" [d e] f'))
