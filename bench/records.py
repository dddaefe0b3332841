# Procedural loop over records: build a table of tuples, then filter, group
# and aggregate it with plain loops and integer arithmetic.
import sys


def make_records(n):
    recs = []
    seed = 12345
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        dept = seed % 17
        age = 20 + (seed >> 8) % 45
        salary = 30000 + (seed >> 4) % 90000
        recs.append((i, dept, age, salary))
    return recs


def run(size):
    # At most 6000 records live at once; a bigger size means more passes.
    recs = make_records(min(size, 6000))
    total = 0
    for rnd in range(max(1, size // 200)):
        by_dept = [0] * 17
        counts = [0] * 17
        oldest = [0] * 17
        for rec in recs:
            ident, dept, age, salary = rec
            if age > 25 + rnd % 30:
                by_dept[dept] += salary
                counts[dept] += 1
                if age > oldest[dept]:
                    oldest[dept] = age
            elif ident % 3 == 0:
                total += salary // 1000
        for d in range(17):
            if counts[d]:
                total += by_dept[d] // counts[d] + oldest[d] * d
    return total


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    print(run(n))


main()
