# Helper module for modules_wc.py: text utilities and module-level state.

loaded_times = 0
loaded_times += 1

STOP_WORDS = frozenset('a an and the of to in is it for on'.split())


def words(text):
    out = []
    cur = []
    for ch in text:
        if ch.isalpha() or ch == "'":
            cur.append(ch.lower())
        elif cur:
            out.append(''.join(cur))
            cur = []
    if cur:
        out.append(''.join(cur))
    return out


class Counter:
    def __init__(self, items=()):
        self.counts = {}
        for x in items:
            self.add(x)

    def add(self, x, n=1):
        self.counts[x] = self.counts.get(x, 0) + n

    def most_common(self, n):
        return sorted(self.counts.items(), key=lambda kv: (-kv[1], kv[0]))[:n]

    def __len__(self):
        return len(self.counts)

    def __getitem__(self, key):
        return self.counts.get(key, 0)


def _private_helper():
    return 'hidden'


if __name__ == '__main__':
    print('never printed on import')
