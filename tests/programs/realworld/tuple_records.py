# Immutable records built on tuple subclasses: a 3-vector with operators,
# a fixed set of file suffixes and a fixed set of accepted types, used
# where tuples are taken (%-formatting, startswith/endswith, isinstance,
# unpacking, hashing, sorting and dictionary keys).

class Vec(tuple):
    def __add__(self, o):
        return Vec((self[0] + o[0], self[1] + o[1], self[2] + o[2]))

    def __sub__(self, o):
        return Vec((self[0] - o[0], self[1] - o[1], self[2] - o[2]))

    def dot(self, o):
        return sum(a * b for a, b in zip(self, o))

    def cross(self, o):
        a1, a2, a3 = self
        b1, b2, b3 = o
        return Vec((a2 * b3 - a3 * b2, a3 * b1 - a1 * b3, a1 * b2 - a2 * b1))

    def __repr__(self):
        return 'Vec(%d, %d, %d)' % self


class Suffixes(tuple):
    def describe(self):
        return '|'.join(self)


class Kinds(tuple):
    pass


a, b = Vec((1, 2, 3)), Vec([4, 5, 6])
print(a + b, b - a, a.dot(b), a.cross(b), a.cross(b).dot(a), len(a), a[1:], list(b))
print('<%d,%d,%d>' % a, '%s and %s' % Vec(range(7, 10))[:2], 'x=%d y=%d z=%d' % b)
x, y, z = a.cross(b)
print(x, y, z, max(a), sorted([b, a, Vec((0, 9, 9))]), a == (1, 2, 3), (1, 2, 3) == a, hash(a) == hash((1, 2, 3)))
visited = {a: 'start', (4, 5, 6): 'goal'}
print(visited[(1, 2, 3)], visited[b], a in visited, Vec((9, 9, 9)) in visited)

IMAGES = Suffixes(('.png', '.jpg', '.gif'))
HIDDEN = Suffixes(('.', '_'))
files = ['logo.png', '.bashrc', 'notes.txt', 'photo.jpg', '_draft.gif', 'readme', 'anim.gif']
print(IMAGES.describe(), [f for f in files if f.endswith(IMAGES)], [f for f in files if f.startswith(HIDDEN)])
print([f for f in files if f.endswith(IMAGES) and not f.startswith(HIDDEN)], 'x.PNG'.lower().endswith(IMAGES))

NUMBERS = Kinds((int, float))
TEXT = Kinds((str, bytes))
values = [1, 2.5, 'a', b'b', None, [1], (2,), 10 ** 20]
print([type(v).__name__ for v in values if isinstance(v, NUMBERS)], [v for v in values if isinstance(v, TEXT)])
print(issubclass(float, NUMBERS), issubclass(list, TEXT), isinstance(a, Kinds((tuple,))), isinstance(IMAGES, Kinds((Suffixes, Vec))))


class Tags(list):
    def __repr__(self):
        return 'Tags<%s>' % ' '.join(self)


class Env(dict):
    def __repr__(self):
        return 'Env(%d keys)' % len(self)


t = Tags(['red', 'big'])
e = Env(home='/root', shell='sh')
print(t, e, str(t), '%s|%s' % (t, e), f'{t} {e}', [t, e], repr(t))
