# Word counting: a text made of pseudo-random words is split, normalised and
# counted in dicts; the report uses sorted keys so that any dict order agrees.
import sys

WORDS = ("the quick brown fox jumps over lazy dog alpha beta gamma delta epsilon "
         "zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon "
         "phi chi psi omega red green blue cyan magenta yellow black white").split()


def make_text(n):
    seed = 7
    lines = []
    line = []
    for i in range(n):
        seed = (seed * 69069 + 1) & 0xFFFFFF
        w = WORDS[seed % len(WORDS)]
        if seed & 0x300 == 0:
            w = w.upper()
        elif seed & 0x3000 == 0:
            w = w[0].upper() + w[1:] + ","
        line.append(w)
        if len(line) == 12:
            lines.append(" ".join(line) + ".")
            line = []
    lines.append(" ".join(line))
    return "\n".join(lines)


def count(text):
    counts = {}
    firsts = {}
    for line in text.split("\n"):
        for w in line.split():
            w = w.strip(".,").lower()
            counts[w] = counts.get(w, 0) + 1
            f = w[0]
            if f in firsts:
                firsts[f] += 1
            else:
                firsts[f] = 1
    return counts, firsts


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    # The text stays under 10000 words; a bigger size means more passes.
    text = make_text(min(n, 10000))
    total = 0
    for _ in range(max(1, n // 2500)):
        counts, firsts = count(text)
        total += len(counts)
    keys = sorted(counts)
    top = sorted(keys, key=lambda k: (-counts[k], k))[:5]
    print(total, len(text), " ".join(top), sum(counts[k] * (i + 1) for i, k in enumerate(keys)),
          "".join(sorted(firsts)), sum(firsts.values()))


main()
