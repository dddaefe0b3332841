# Classic sorting algorithms checked against sorted() on pseudo-random data.

def lcg(seed):
    state = seed
    while True:
        state = (state * 1103515245 + 12345) % 2147483648
        yield state


def take(gen, n, mod):
    return [next(gen) % mod for _ in range(n)]


def bubble_sort(a):
    a = list(a)
    n = len(a)
    for i in range(n):
        swapped = False
        for j in range(n - 1 - i):
            if a[j] > a[j + 1]:
                a[j], a[j + 1] = a[j + 1], a[j]
                swapped = True
        if not swapped:
            break
    return a


def insertion_sort(a):
    a = list(a)
    for i in range(1, len(a)):
        key = a[i]
        j = i - 1
        while j >= 0 and a[j] > key:
            a[j + 1] = a[j]
            j -= 1
        a[j + 1] = key
    return a


def merge_sort(a):
    if len(a) <= 1:
        return list(a)
    mid = len(a) // 2
    left, right = merge_sort(a[:mid]), merge_sort(a[mid:])
    out = []
    i = j = 0
    while i < len(left) and j < len(right):
        if left[i] <= right[j]:
            out.append(left[i])
            i += 1
        else:
            out.append(right[j])
            j += 1
    out.extend(left[i:])
    out.extend(right[j:])
    return out


def quick_sort(a):
    if len(a) < 2:
        return list(a)
    pivot = a[len(a) // 2]
    less = [x for x in a if x < pivot]
    equal = [x for x in a if x == pivot]
    greater = [x for x in a if x > pivot]
    return quick_sort(less) + equal + quick_sort(greater)


def heap_sort(a):
    a = list(a)

    def sift(start, end):
        root = start
        while 2 * root + 1 <= end:
            child = 2 * root + 1
            if child + 1 <= end and a[child] < a[child + 1]:
                child += 1
            if a[root] < a[child]:
                a[root], a[child] = a[child], a[root]
                root = child
            else:
                return

    n = len(a)
    for start in range((n - 2) // 2, -1, -1):
        sift(start, n - 1)
    for end in range(n - 1, 0, -1):
        a[0], a[end] = a[end], a[0]
        sift(0, end - 1)
    return a


def counting_sort(a, maxval):
    counts = [0] * (maxval + 1)
    for x in a:
        counts[x] += 1
    out = []
    for value, c in enumerate(counts):
        out.extend([value] * c)
    return out


def shell_sort(a):
    a = list(a)
    gap = len(a) // 2
    while gap > 0:
        for i in range(gap, len(a)):
            tmp = a[i]
            j = i
            while j >= gap and a[j - gap] > tmp:
                a[j] = a[j - gap]
                j -= gap
            a[j] = tmp
        gap //= 2
    return a


algorithms = [bubble_sort, insertion_sort, merge_sort, quick_sort, heap_sort, shell_sort]
gen = lcg(42)
datasets = [[], [1], [2, 1], [3, 3, 3], list(range(10)), list(range(10, 0, -1)),
            take(gen, 50, 100), take(gen, 200, 1000), take(gen, 31, 3)]
for data in datasets:
    expected = sorted(data)
    results = [alg.__name__ for alg in algorithms if alg(data) != expected]
    cs = counting_sort(data, max(data) if data else 0)
    print(len(data), 'ok' if not results and cs == expected else 'FAIL %s' % results, expected[:5])

words = "pear apple fig banana kiwi cherry date grape".split()
print(merge_sort(words))
print(quick_sort([(2, 'b'), (1, 'z'), (2, 'a'), (1, 'a')]))
print(max(words, key=len), min(words, key=len), sorted(words, key=lambda w: (len(w), w)))
print(heap_sort([-5, 3.5, 0, -1.25, 100]))
