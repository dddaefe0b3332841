# Huffman coding with a deterministic tie-break, packing the bit stream
# into bytes, decoding it back; plus FNV-1a hashing, a Bloom filter on a
# big-int bit set, popcounts and bit-reversal tricks.

class Leaf:
    def __init__(self, sym, weight):
        self.sym, self.weight = sym, weight
        self.key = sym


class Inner:
    def __init__(self, left, right):
        self.left, self.right = left, right
        self.weight = left.weight + right.weight
        self.key = min(left.key, right.key)


def build_tree(text):
    freq = {}
    for ch in text:
        freq[ch] = freq.get(ch, 0) + 1
    nodes = [Leaf(ch, w) for ch, w in freq.items()]
    while len(nodes) > 1:
        nodes.sort(key=lambda n: (n.weight, n.key))
        a, b = nodes[0], nodes[1]
        nodes = nodes[2:] + [Inner(a, b)]
    return nodes[0], freq


def codes(node, prefix='', table=None):
    if table is None:
        table = {}
    if isinstance(node, Leaf):
        table[node.sym] = prefix or '0'
    else:
        codes(node.left, prefix + '0', table)
        codes(node.right, prefix + '1', table)
    return table


def pack(bits):
    out = bytearray()
    for i in range(0, len(bits), 8):
        chunk = bits[i:i + 8]
        out.append(int(chunk + '0' * (8 - len(chunk)), 2))
    return bytes(out), len(bits)


def unpack(data, nbits):
    return ''.join('{:08b}'.format(b) for b in data)[:nbits]


def decode(tree, bits):
    out = []
    node = tree
    for bit in bits:
        if isinstance(node, Leaf):
            out.append(node.sym)
            node = tree
            continue
        node = node.left if bit == '0' else node.right
        if isinstance(node, Leaf):
            out.append(node.sym)
            node = tree
    return ''.join(out)


def fnv1a(data, bits=32):
    prime, offset = (16777619, 2166136261) if bits == 32 else (1099511628211, 14695981039346656037)
    mask = (1 << bits) - 1
    h = offset
    for b in data:
        h ^= b
        h = (h * prime) & mask
    return h


class Bloom:
    def __init__(self, size, k):
        self.size, self.k, self.bits = size, k, 0

    def _positions(self, item):
        data = item.encode()
        h1, h2 = fnv1a(data), fnv1a(data, 64)
        return [(h1 + i * h2) % self.size for i in range(self.k)]

    def add(self, item):
        for p in self._positions(item):
            self.bits |= 1 << p

    def __contains__(self, item):
        return all(self.bits >> p & 1 for p in self._positions(item))


def popcount(n):
    c = 0
    while n:
        n &= n - 1
        c += 1
    return c


def reverse_bits(n, width):
    r = 0
    for _ in range(width):
        r = (r << 1) | (n & 1)
        n >>= 1
    return r


for text in ['abracadabra', 'mississippi river', 'aaaaaaaa', 'the quick brown fox jumps over the lazy dog']:
    tree, freq = build_tree(text)
    table = codes(tree)
    bits = ''.join(table[ch] for ch in text)
    data, n = pack(bits)
    back = decode(tree, unpack(data, n))
    print('%-44r %3d bits %2d bytes ok=%s' % (text, n, len(data), back == text))
    print('   ', ' '.join('%s=%s' % (ch if ch != ' ' else '_', table[ch]) for ch in sorted(table)))
for s in [b'', b'a', b'foobar', b'hello world']:
    print('%08x %016x' % (fnv1a(s), fnv1a(s, 64)))
bloom = Bloom(512, 4)
members = ['alpha', 'beta', 'gamma', 'delta', 'epsilon'] + ['item%d' % i for i in range(30)]
for m in members:
    bloom.add(m)
print(all(m in bloom for m in members), sum(1 for i in range(200) if ('other%d' % i) in bloom), popcount(bloom.bits), bloom.bits.bit_length() <= 512)
print([popcount(n) for n in (0, 1, 255, 2 ** 64 - 1, 2 ** 100 + 2 ** 50 + 1)], popcount(bloom.bits) == bin(bloom.bits).count('1'))
print([reverse_bits(n, 8) for n in (1, 2, 0b1011, 0xF0)], hex(reverse_bits(0x12345678, 32)), reverse_bits(reverse_bits(2 ** 70 + 3, 80), 80) == 2 ** 70 + 3)
x = 0b1011_0110
print(x & -x, x & (x - 1), x | (x + 1), (x >> 2) & 0b11, bin(x ^ 0xff), ~x & 0xff, (1 << 40) - 1 == 2 ** 40 - 1, -x >> 3, -x & 0xff)
