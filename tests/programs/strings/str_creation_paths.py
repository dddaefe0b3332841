# Text made at run time: case conversion results (own text, subclass,
# bytes-like), long and short keys built piece by piece, and texts that become
# interned after equal heap copies already exist.


class S(str):
    pass


cases = ["abc", "ABC", "aBc", "", "123 ,.", "h\u00e9llo", "H\u00c9LLO", "x" * 300, "X" * 300 + "y"]
for c in cases:
    for v in (c, S(c)):
        lo, up = v.lower(), v.upper()
        print(type(lo).__name__, type(up).__name__, lo == c.lower(), up == c.upper(), len(lo), len(up))

# A bytearray result is a new buffer even when no letter changes.
for src in (b"abc", b"ABC", b"1-2"):
    ba = bytearray(src)
    lo = ba.lower()
    up = ba.upper()
    lo.append(33)
    up.append(34)
    print(ba, lo, up, src.lower(), src.upper(), type(src.lower()).__name__)

# Keys of many lengths (some longer than any interned text), looked up with
# equal texts built another way.
d = {}
for i in range(60):
    d[("k%d" % i) * (i * 5)] = i
print(len(d), all(d["".join(["k%d" % i] * (i * 5))] == i for i in range(60)))
print(sorted(len(k) for k in d)[-3:])
long_a = "q" * 400 + "end"
long_b = "".join(["q"] * 400) + "end"
print(long_a == long_b, hash(long_a) == hash(long_b), long_a != long_b[:-1] + "nd!")


# Thousands of new names: every one stays findable, and texts equal to them
# made before or after they were named compare and hash alike.
class C:
    pass


before = ["n_%d_x" % i for i in range(3000)]
for i, name in enumerate(before):
    setattr(C, name, i)
after = ["n_%d" % i + "_x" for i in range(3000)]
print(all(getattr(C, a) == i for i, a in enumerate(after)))
print(all(a == b and hash(a) == hash(b) for a, b in zip(before, after)))
table = {b: i for i, b in enumerate(before)}
print(all(table[a] == i for i, a in enumerate(after)), sum(table[a] for a in after[::7]))
print(sum(1 for i in range(3000) if ("n_%d_y" % i) in table))

# len() of long texts made by concatenation, replace, slicing and case
# conversion, ASCII and not, one after another in reused memory.
for r in range(3):
    base = "ab\u00e9" * (200 + r)
    for t in (base, base + "x", base.replace("\u00e9", "e"), base.replace("\u00e9", "e").upper(), ("x" * 300).upper(), base[1:], base[3:]):
        print(len(t), len(t.encode()), t.count("\u00e9"), hash(t) == hash("".join(list(t))))

# str() of ints at and around the small-int limits, and of bools.
vals = [0, 1, -1, 9, 10, -10, 123456789, -123456789, 2**30 - 1, -2**30, 2**30, -2**30 - 1, 2**31, -2**31, 2**62, True, False]
print([str(v) for v in vals])
print([str(v) == repr(v) == "%d" % v for v in vals], sorted({str(i): i for i in range(-3, 3)}.items()))
