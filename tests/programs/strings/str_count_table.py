# count over a table of texts and needles (empty, ASCII, multi-byte) with and
# without bounds, for str, bytes and bytearray.
texts = ["", "a", "aaaa", "abababa", "h\u00e9\u00e9llo\u00e9", "\u20ac\u20ac\u20ac", "x\u00e9x\u00e9", "11211"]
needles = ["", "a", "aa", "ab", "aba", "\u00e9", "\u00e9\u00e9", "\u20ac", "x", "1", "11", "\u00e9x"]
for t in texts:
    print(repr(t), [t.count(n) for n in needles], [t.count(n, 1) for n in needles], [t.count(n, 1, -1) for n in needles], [t.count(n, -3) for n in needles])
    b = t.encode()
    print([b.count(n.encode()) for n in needles], [b.count(n.encode(), 2, 5) for n in needles], b.count(0xa9), bytearray(b).count(b"\xa9"))
