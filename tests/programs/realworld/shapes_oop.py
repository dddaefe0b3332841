# Object-oriented modelling: abstract base classes by convention, mixins,
# super() chains, classmethods/staticmethods, properties with setters and
# deleters, __getattr__ fallbacks, __setattr__ validation, class counters
# and container special methods.

class Shape:
    count = 0

    def __init__(self, name):
        self.name = name
        Shape.count += 1
        type(self).instances = getattr(type(self), 'instances', 0) + 1

    def area(self):
        raise NotImplementedError('%s.area' % type(self).__name__)

    def perimeter(self):
        raise NotImplementedError

    def describe(self):
        return '%s %s: area=%s perimeter=%s' % (type(self).__name__, self.name, self.area(), self.perimeter())

    def __lt__(self, other):
        return self.area() < other.area()

    def __gt__(self, other):
        return self.area() > other.area()

    def __repr__(self):
        return '<%s %s>' % (type(self).__name__, self.name)


class JsonMixin:
    def to_json(self):
        fields = sorted(k for k in self.fields())
        return '{' + ', '.join('"%s": %s' % (k, self.encode(getattr(self, k))) for k in fields) + '}'

    @staticmethod
    def encode(v):
        if isinstance(v, str):
            return '"%s"' % v
        if isinstance(v, (list, tuple)):
            return '[' + ', '.join(JsonMixin.encode(x) for x in v) + ']'
        return str(v)


class Rect(JsonMixin, Shape):
    def __init__(self, name, w, h):
        super().__init__(name)
        self.w, self.h = w, h

    def area(self):
        return self.w * self.h

    def perimeter(self):
        return 2 * (self.w + self.h)

    def fields(self):
        return ['name', 'w', 'h']

    @classmethod
    def square(cls, name, side):
        return cls(name, side, side)


class Square(Rect):
    def __init__(self, name, side):
        super().__init__(name, side, side)

    def describe(self):
        return super().describe() + ' (square)'


class Triangle(JsonMixin, Shape):
    def __init__(self, name, a, b, c):
        if a + b <= c or a + c <= b or b + c <= a:
            raise ValueError('not a triangle: %d %d %d' % (a, b, c))
        super().__init__(name)
        self.sides = (a, b, c)

    def perimeter(self):
        return sum(self.sides)

    def area(self):
        a, b, c = self.sides
        s16 = (a + b + c) * (-a + b + c) * (a - b + c) * (a + b - c)
        r = int(s16 ** 0.5)
        while r * r > s16:
            r -= 1
        while (r + 1) * (r + 1) <= s16:
            r += 1
        return r // 4

    def fields(self):
        return ['name', 'sides']


class Blob(Shape):
    pass


class Temperature:
    def __init__(self, celsius):
        self.celsius = celsius

    @property
    def celsius(self):
        return self._c

    @celsius.setter
    def celsius(self, v):
        if v < -273:
            raise ValueError('below absolute zero')
        self._c = v

    @celsius.deleter
    def celsius(self):
        self._c = 0

    @property
    def fahrenheit(self):
        return self._c * 9 // 5 + 32


class Config:
    defaults = {'color': 'red', 'size': 3}

    def __init__(self, **kw):
        object.__setattr__(self, 'values', dict(kw))

    def __getattr__(self, name):
        if name in Config.defaults:
            return Config.defaults[name]
        raise AttributeError(name)

    def __setattr__(self, name, value):
        if name not in Config.defaults:
            raise AttributeError('unknown option ' + name)
        self.values[name] = value


class Grid:
    def __init__(self, w, h, fill=0):
        self.w, self.h = w, h
        self.cells = [fill] * (w * h)

    def __getitem__(self, pos):
        x, y = pos
        if not (0 <= x < self.w and 0 <= y < self.h):
            raise IndexError(pos)
        return self.cells[y * self.w + x]

    def __setitem__(self, pos, v):
        x, y = pos
        self.cells[y * self.w + x] = v

    def __delitem__(self, pos):
        self[pos] = 0

    def __len__(self):
        return sum(1 for c in self.cells if c)

    def __contains__(self, v):
        return v in self.cells

    def __str__(self):
        return '\n'.join(''.join(str(self[x, y]) for x in range(self.w)) for y in range(self.h))


shapes = [Rect('r1', 3, 4), Square('s1', 5), Rect.square('s2', 2), Triangle('t1', 3, 4, 5), Triangle('t2', 2, 3, 4)]
for s in shapes:
    print(s.describe())
print(sorted(shapes), max(shapes).name, Shape.count, Rect.instances, Square.instances, Triangle.instances)
print([s.to_json() for s in shapes[2:4]])
print(type(shapes[2]).__name__, isinstance(shapes[1], Rect), isinstance(shapes[3], (Rect, Blob)), issubclass(Square, JsonMixin))
for bad in [lambda: Blob('b').area(), lambda: Triangle('x', 1, 2, 3), lambda: Blob('c').perimeter()]:
    try:
        bad()
    except NotImplementedError as e:
        print('NotImplementedError', e.args)
    except ValueError as e:
        print('ValueError', e)
t = Temperature(25)
print(t.celsius, t.fahrenheit)
t.celsius = 100
print(t.fahrenheit)
try:
    t.celsius = -300
except ValueError as e:
    print(e, t.celsius)
del t.celsius
print(t.celsius, t.fahrenheit)
cfg = Config(size=10)
cfg.color = 'blue'
print(cfg.color, cfg.size, cfg.values == {'size': 10, 'color': 'blue'})
try:
    cfg.shape = 'round'
except AttributeError as e:
    print('AttributeError', e)
try:
    cfg.missing
except AttributeError as e:
    print('AttributeError', e)
print(getattr(cfg, 'missing', 'dflt'), hasattr(cfg, 'size'), hasattr(cfg, 'nope'))
g = Grid(5, 3)
for i in range(5):
    g[i, i % 3] = i + 1
del g[0, 0]
print(g)
print(len(g), 4 in g, 9 in g, g[4, 1], bool(g))
try:
    g[5, 0]
except IndexError as e:
    print('IndexError', e.args[0])
