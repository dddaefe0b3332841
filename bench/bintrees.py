# Binary trees: many short-lived trees built and walked beside one long-lived
# tree, so allocation and collection dominate.
import sys


class Node:
    def __init__(self, left, right):
        self.left = left
        self.right = right


def make(depth):
    if depth == 0:
        return Node(None, None)
    depth -= 1
    return Node(make(depth), make(depth))


def check(node):
    if node.left is None:
        return 1
    return 1 + check(node.left) + check(node.right)


def make_tuple(depth):
    if depth == 0:
        return (None, None)
    depth -= 1
    return (make_tuple(depth), make_tuple(depth))


def check_tuple(t):
    if t[0] is None:
        return 1
    return 1 + check_tuple(t[0]) + check_tuple(t[1])


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    # Trees stay at most 11 levels deep; a bigger size means more passes.
    max_depth = min(n, 10)
    passes = max(1, n - 8)
    min_depth = 4
    total = check(make(max_depth + 1))
    long_lived = make(max_depth)
    for depth in range(min_depth, max_depth + 1, 2):
        iterations = 2 ** (max_depth - depth + min_depth + 1)
        s = 0
        for _ in range(iterations * passes):
            s += check(make(depth))
        total += s
        for _ in range(iterations * passes // 4):
            total += check_tuple(make_tuple(depth))
    total += check(long_lived)
    print(total)


main()
