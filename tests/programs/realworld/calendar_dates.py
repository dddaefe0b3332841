# Date arithmetic without a library: leap years, day of week (Zeller and a
# day count), month calendars, date differences, adding days and parsing
# ISO dates with validation.

MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July',
          'August', 'September', 'October', 'November', 'December']
DAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']


def is_leap(y):
    return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)


def days_in_month(y, m):
    if m == 2:
        return 29 if is_leap(y) else 28
    return 30 if m in (4, 6, 9, 11) else 31


def to_ordinal(y, m, d):
    # days since 0001-01-01 (day 1)
    y1 = y - 1
    days = y1 * 365 + y1 // 4 - y1 // 100 + y1 // 400
    days += sum(days_in_month(y, k) for k in range(1, m))
    return days + d


def from_ordinal(n):
    y = (n * 400) // 146097 + 1
    while to_ordinal(y, 1, 1) > n:
        y -= 1
    while to_ordinal(y + 1, 1, 1) <= n:
        y += 1
    m = 1
    while to_ordinal(y, m, days_in_month(y, m)) < n:
        m += 1
    return y, m, n - to_ordinal(y, m, 1) + 1


def weekday(y, m, d):
    return (to_ordinal(y, m, d) - 1) % 7


def zeller(y, m, d):
    if m < 3:
        m += 12
        y -= 1
    k, j = y % 100, y // 100
    h = (d + 13 * (m + 1) // 5 + k + k // 4 + j // 4 + 5 * j) % 7
    return (h + 5) % 7


class DateError(ValueError):
    pass


def parse_iso(text):
    parts = text.split('-')
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise DateError('bad format: %r' % text)
    y, m, d = (int(p) for p in parts)
    if not 1 <= m <= 12:
        raise DateError('bad month %d' % m)
    if not 1 <= d <= days_in_month(y, m):
        raise DateError('bad day %d for %s %d' % (d, MONTHS[m - 1], y))
    return y, m, d


def month_calendar(y, m):
    lines = ['%s %d' % (MONTHS[m - 1], y), ' '.join(d[:2] for d in DAYS)]
    first = weekday(y, m, 1)
    cells = ['  '] * first + ['%2d' % d for d in range(1, days_in_month(y, m) + 1)]
    for i in range(0, len(cells), 7):
        lines.append(' '.join(cells[i:i + 7]))
    return '\n'.join(lines)


def add_days(date, n):
    return from_ordinal(to_ordinal(*date) + n)


def fmt(date):
    return '%04d-%02d-%02d' % date


print([y for y in (1900, 1996, 2000, 2023, 2024, 2100, 2400) if is_leap(y)])
for date in [(2000, 1, 1), (1969, 7, 20), (2024, 2, 29), (1, 1, 1), (9999, 12, 31)]:
    w = weekday(*date)
    print(fmt(date), DAYS[w], DAYS[zeller(*date)], to_ordinal(*date), from_ordinal(to_ordinal(*date)) == date)
print(month_calendar(2024, 2))
print(month_calendar(2023, 10))
print(fmt(add_days((2023, 12, 25), 10)), fmt(add_days((2024, 3, 1), -1)), fmt(add_days((2000, 2, 28), 366)))
d1, d2 = parse_iso('1990-05-17'), parse_iso('2024-01-04')
print('days between:', to_ordinal(*d2) - to_ordinal(*d1), 'weeks:', (to_ordinal(*d2) - to_ordinal(*d1)) // 7)
for text in ['2023-02-29', '2024-13-01', '2024-1-x', '2024-04-31', '2024-02-29']:
    try:
        print(text, '->', fmt(parse_iso(text)))
    except DateError as e:
        print(text, '->', type(e).__name__, e)
fridays13 = [fmt((y, m, 13)) for y in range(2024, 2027) for m in range(1, 13) if weekday(y, m, 13) == 4]
print(fridays13)
counts = [0] * 7
for y in range(2001, 2401):
    counts[weekday(y, 1, 1)] += 1
print(dict(zip(DAYS, counts)) == {d: c for d, c in zip(DAYS, counts)}, counts)
mismatch = [(y, m, d) for y in range(1582, 2600, 7) for m in range(1, 13) for d in (1, 15, 28) if weekday(y, m, d) != zeller(y, m, d)]
print('zeller agrees:', not mismatch)
