# strip/lstrip/rstrip over a table of texts and character sets (ASCII and
# multi-byte), for str, bytes and bytearray.
texts = ["", " ", "  a  ", "\t\n\x0b\x0c\r x \r\n", "..a,b..", ",.,", "abc", "h\u00e9llo\u00e9", "\u00e9\u00e9x\u00e9", "x\u00e9", "\u20acab\u20ac", "\x00a\x00"]
sets = [None, ".,", "", "\u00e9", "\u00e9x", "a\u20ac", "\x00", " a", "\u00a0", "\xe9"]
for t in texts:
    for c in sets:
        print(repr(t), repr(c), repr(t.strip(c)), repr(t.lstrip(c)), repr(t.rstrip(c)))
    b = t.encode()
    for c in (None, b".,", b"\xc3", b"\xa9", b"\xe2\x82\xac", b"\x00 "):
        print(b.strip(c), b.lstrip(c), bytearray(b).rstrip(c))
class S(str):
    pass
print(type(S(" a ").strip()).__name__, repr(S("a").strip()))
