# The built-in functions and iterator types.

print('a', 'b', sep='-', end='!\n')
print()
print(*[1, 2, 3], sep='')
print(len('abc'), len([]), len({1: 2}), abs(-5), abs(3), divmod(7, -2), pow(2, 10))
print(min([3, 1, 2]), max(3, 1, 2), min('bca'), type(max([1, 1.0])).__name__, min([], default=7), max([], default=0))
print(min([(1, 'b'), (1, 'a')]), max(['aa', 'b', 'ccc'], key=len), min([5, -6, 3], key=abs))
print(sum([1, 2, 3]), sum([[1], [2]], []), sum(range(101)))
print(sorted([3, 1, 2]), sorted('cab', reverse=True), sorted([-3, 1, -2], key=abs))
print(list(enumerate('ab')), list(enumerate('ab', 5)), list(enumerate(iterable='x', start=2)))
print(list(zip()), list(zip([1, 2], [3])), list(zip('ab', range(3), [True, False])))
print(list(map(lambda a, b: a + b, [1, 2], [10])), list(map(str, range(3))))
print(list(filter(None, [0, 1, '', 'x'])), list(filter(lambda v: v % 2, range(6))))
print(list(reversed([1, 2, 3])), list(reversed('abc')), list(reversed(range(3))))
print(any([]), all([]), any([0, 1]), all([1, 0]), any(x > 2 for x in [1, 3]))
print(chr(65), chr(0x263A), ord('A'), ord('\u263a'), ord(b'z'))
print(hex(255), hex(-1), oct(8), bin(5), bin(-2))
print(round(25, -1), round(35, -1), round(2.5), round(3.5), round(-2.5), round(7, 2))
print(callable(len), callable(1), callable(lambda: 0))
print(isinstance(1, int), isinstance('s', (int, str)), isinstance([], object), isinstance(1, str))
print(issubclass(int, int), issubclass(int, (str, object)))
print(hash(1) == hash(1), hash('abc') == hash('ab' + 'c'), id(len) == id(len))

it = iter([1, 2])
print(next(it), next(it))
try:
    next(it)
except StopIteration:
    print('stopped')

# attribute built-ins on plain objects
print(getattr([], 'nope', 'dflt'), hasattr([], 'append'), hasattr([], 'nope'))
try:
    getattr(1, 'nope')
except AttributeError as e:
    print('AttributeError', e)
append = getattr([], 'append')
print(callable(append))

# repr of common values
print(repr('a\nb'), repr([1, 'x', None, True]), repr((1,)), repr({}))

# errors of built-ins
for fn, args in ((chr, (-1,)), (ord, ('ab',)), (min, ([],)), (pow, (2, 3, 5))):
    try:
        fn(*args)
    except (ValueError, TypeError, NotImplementedError) as e:
        print(type(e).__name__, e)
try:
    sorted([1], None)
except TypeError as e:
    print('TypeError', e)

# globals() and locals() at module level are the same dictionary
print(globals() is locals(), '__name__' in globals(), __name__)
