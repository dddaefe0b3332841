# str slicing and search bounds over a table of texts (empty, ASCII, long,
# multi-byte) and bounds (None, small, negative, past the ends, huge ints).
texts = ["", "a", "abcdef", "h\u00e9llo", "x" * 100, ("ab\u00e9" * 40)]
bounds = [None, 0, 1, 3, -1, -3, -100, 100, 2**40, -2**40, True]
for t in texts:
    out = []
    for a in bounds:
        for b in bounds:
            out.append(t[a:b])
    print(repr(t)[:20], len(out), hash(tuple(out)) == hash(tuple(t[a:b] for a in bounds for b in bounds)), [len(x) for x in out][:40])
    print([t[a:b] for a in (0, 1, -2, None) for b in (2, -1, None)])
B = 2 ** 40
s = "h\u00e9llo"
print(repr(s[B:]), repr(s[-B:2]), repr(s[1:B]), repr(s[-B:B]), repr(""[B:]))
print(s.find("l", B), s.find("l", -B), s.find("l", 0, B), s.find("", B), "".find("", B), s.find("", -B))
print(s.count("l", -B), s.count("l", B), s.startswith("h", -B), s.endswith("o", 0, B), s.index("o", -B, B))
print(b"abc".find(b"c", 0, 3), "x"[0:2 ** 30], "xyz"[-(2 ** 30):])
try:
    s[B]
except IndexError as e:
    print("IndexError", e)
