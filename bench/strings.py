# String building and slicing: concatenation, join, slicing, find, replace,
# formatting and comparison of many short and medium strings.
import sys


def build(n):
    parts = []
    for i in range(n):
        s = "item%d" % i
        parts.append(s + ":" + str(i * 7 % 13))
    return ",".join(parts)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    # The text stays under 4000 items; a bigger size means more rounds.
    text = build(min(n, 4000))
    acc = 0
    for rnd in range(max(1, n // 700)):
        pos = 0
        while True:
            j = text.find(",", pos)
            if j < 0:
                break
            field = text[pos:j]
            name, _, num = field.partition(":")
            acc += len(name) + int(num)
            if name.endswith("7"):
                acc += 1
            pos = j + 1
        rev = list(text[:3000])
        rev.reverse()
        rev = "".join(rev)
        acc += rev.count("1") + len(text.replace("item", "it").upper())
        chunks = [text[k:k + 50] for k in range(0, len(text), 50)]
        acc += len(max(chunks)) + len(min(chunks))
        s = ""
        for k in range(0, 400):
            s += chr(97 + (k + rnd) % 26)
            if len(s) > 60:
                s = s[10:]
        acc += len(s) + ord(s[-1])
        acc += len("-".join(c for c in s if c in "aeiou"))
        acc += sum(1 for w in text.split(",") if w.startswith("item1"))
    print(acc, len(text))


main()
