# args: --heap 16k
# Indexing, slicing and searching long texts, ASCII and not, while texts of
# the same length come and go (their memory is reused by the next ones), so
# nothing remembered about an earlier text may leak into a later one.
def check(rounds):
    total = 0
    out = []
    for i in range(rounds):
        # Every fill is 80 bytes, so texts of one byte length alternate
        # between ASCII and not.
        fill = ("\u00e9" * 40, "a" * 80, "\u20ac" * 26 + "aa")[i % 3]
        s = fill + "x" * 30 + str(i % 10)
        t = "b" * (len(s.encode()) - 1) + "!"
        for k in (0, 1, 25, 26, 27, 40, 58, -1, -2, -31, -59):
            total += ord(s[k]) + ord(t[k])
        total += len(s[5:45]) + len(s[-40:-1]) + len(t[60:])
        total += s.find("x") + s.find("x", 50) + s.rfind(str(i % 10)) + t.find("!", 3)
        if i % 50 == 0:
            out.append(s[38:43] + "|" + s[-3:] + "|" + t[-2:])
    return total, out


# A text freed by a collection and a new one of the same byte length made
# right after it: the new one likely takes the old one's memory.
import gc


def reuse(rounds):
    got = []
    for i in range(rounds):
        a = "q" * 79 + str(i % 10)
        got.append(a[40] + a[-1])
        a = None
        gc.collect()
        b = "\u00e9" * 40
        got.append(b[39] + str(b.find("\u00e9", 30)))
        b = None
        gc.collect()
    return "".join(got)


print(reuse(20))
total, out = check(600)
print(total)
for line in out:
    print(line)
for bad in (71, -72):
    try:
        ("\u00e9" * 40 + "x" * 31)[bad]
    except IndexError as e:
        print("IndexError", bad)
    try:
        ("a" * 71)[bad]
    except IndexError as e:
        print("IndexError", bad)
print(("a" * 80)[100:], ("a" * 80)[-100:-78], ("\u00e9" * 70)[68:100])
