# split over a table of texts, separators and maxsplit values, for str, bytes
# and bytearray (pieces are counted before the result list is made).
cases = ["", " ", "a", " a ", "a b", "a  b  ", "  a b c  ", "\t\na\x0bb\x0c c\r", "abc", "a,b,,c", ",", ",,", "a,", ",a", "a, b, c", "xxaxxbxx"]
for c in cases:
    for m in (-1, 0, 1, 2, 3, 10):
        print(repr(c), m, c.split(None, m), c.split(",", m), c.split("xx", m), c.split(", ", m))
        b = c.encode()
        print(b.split(None, m), b.split(b",", m), bytearray(b).split(b"xx", m))
print("a b".split(), "a,b".split(","), "h\u00e9 llo w\u00f6rld".split(), "h\u00e9,llo".split("\u00e9"))
try:
    "a".split("")
except ValueError as e:
    print("VE", e)
