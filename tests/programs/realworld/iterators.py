# The iterator protocol by hand: custom iterables and iterators, a linked
# list, a binary search tree with in-order iteration, a range-like class
# with __len__/__getitem__/__contains__/__reversed__, and tools built on them.

class Countdown:
    def __init__(self, start):
        self.start = start

    def __iter__(self):
        return CountdownIter(self.start)


class CountdownIter:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n + 1


class Node:
    def __init__(self, value, next=None):
        self.value = value
        self.next = next


class LinkedList:
    def __init__(self, items=()):
        self.head = None
        self.size = 0
        for x in reversed(list(items)):
            self.push(x)

    def push(self, value):
        self.head = Node(value, self.head)
        self.size += 1

    def __iter__(self):
        node = self.head
        while node is not None:
            yield node.value
            node = node.next

    def __len__(self):
        return self.size

    def reverse(self):
        prev, node = None, self.head
        while node:
            node.next, prev, node = prev, node, node.next
        self.head = prev

    def __repr__(self):
        return 'LinkedList([%s])' % ', '.join(repr(v) for v in self)


class BST:
    def __init__(self):
        self.root = None
        self.count = 0

    def insert(self, key):
        if self.root is None:
            self.root = [key, None, None]
            self.count += 1
            return
        node = self.root
        while True:
            if key == node[0]:
                return
            side = 1 if key < node[0] else 2
            if node[side] is None:
                node[side] = [key, None, None]
                self.count += 1
                return
            node = node[side]

    def __iter__(self):
        stack, node = [], self.root
        while stack or node:
            while node:
                stack.append(node)
                node = node[1]
            node = stack.pop()
            yield node[0]
            node = node[2]

    def __contains__(self, key):
        node = self.root
        while node:
            if key == node[0]:
                return True
            node = node[1] if key < node[0] else node[2]
        return False

    def height(self, node='root'):
        if node == 'root':
            node = self.root
        if node is None:
            return 0
        return 1 + max(self.height(node[1]), self.height(node[2]))


class Stepper:
    def __init__(self, start, stop, step):
        self.start, self.stop, self.step = start, stop, step

    def __len__(self):
        return max(0, (self.stop - self.start + self.step - 1) // self.step)

    def __getitem__(self, i):
        if i < 0:
            i += len(self)
        if not 0 <= i < len(self):
            raise IndexError(i)
        return self.start + i * self.step

    def __contains__(self, x):
        return self.start <= x < self.stop and (x - self.start) % self.step == 0

    def __reversed__(self):
        return (self[i] for i in range(len(self) - 1, -1, -1))


c = Countdown(5)
print(list(c), list(c), sum(c), max(c), sorted(c), 3 in c)
it = iter(Countdown(2))
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print('exhausted')

ll = LinkedList('abcde')
print(ll, len(ll), list(ll)[1:3])
ll.reverse()
ll.push('z')
print(ll, 'c' in ll, 'q' in ll, list(enumerate(ll))[:2])

tree = BST()
for k in [50, 30, 70, 20, 40, 60, 80, 30, 65, 10]:
    tree.insert(k)
print(list(tree), tree.count, tree.height(), 65 in tree, 66 in tree)
words = BST()
for w in 'the quick brown fox jumps over the lazy dog'.split():
    words.insert(w)
print(' '.join(words), words.count)

s = Stepper(3, 20, 4)
print(len(s), list(s), s[0], s[-1], 11 in s, 12 in s, list(reversed(s)))
print([x for x in s if x % 2], list(zip(s, Countdown(3))), sorted(dict(zip('abc', s)).items()))
try:
    s[10]
except IndexError as e:
    print('IndexError', e.args)

a, b, *rest = Countdown(6)
print(a, b, rest)
first, *middle, last = LinkedList(range(5))
print(first, middle, last)
nested = [[1, 2], [3], [], [4, 5, 6]]
flat = [x for sub in nested for x in sub]
print(flat, list(map(len, nested)), list(zip(*[(1, 'a'), (2, 'b'), (3, 'c')])))
evens = iter(range(0, 20, 2))
print(next(evens), list(zip(evens, evens)))
print(list(enumerate(Countdown(3), start=10)), sorted(LinkedList([3, 1, 2]), reverse=True))
