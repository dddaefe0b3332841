# Attribute loads, method loads and stores on instances take shortcuts in the
# interpreter loop; each case here must still behave as the full lookup does.


def attempt(label, fn):
    try:
        print(label, fn())
    except Exception as e:
        print(label, "EXC", type(e).__name__)


class Base:
    kind = "base"

    def who(self):
        return "Base.who"

    def shadowed(self):
        return "Base.shadowed"


class Child(Base):
    def shadowed(self):
        return "Child.shadowed"


c = Child()
# Class chain: method found in the base, in the class, and a class attribute.
print("chain", c.who(), c.shadowed(), c.kind, Child.who(c))
# An instance member shadows a method of the class, both as a load and a call.
c.who = lambda: "member.who"
print("member shadows", c.who(), c.who.__name__ if hasattr(c.who, "__name__") else "")
del c.who
print("after del", c.who())
# Bound methods from a plain load compare and call like method loads.
m = c.shadowed
print("bound", m(), m == c.shadowed)
# Methods replaced on the class after use are seen at once; so is a method
# added to the base later, and a class attribute deleted from the subclass.
for i in range(3):
    if i == 1:
        Child.shadowed = lambda self: "replaced"
    if i == 2:
        del Child.shadowed
    print("class change", i, c.shadowed())
Base.late = lambda self: "late"
print("added later", c.late())
# Deleting a member twice: the second fails.
c.x = 1
del c.x
attempt("del twice", lambda: exec("del c.x", {"c": c}))
attempt("missing", lambda: c.nothing)
attempt("missing method", lambda: c.nothing())


class WithGetattr:
    def __init__(self):
        self.real = 1

    def __getattr__(self, name):
        return "dyn:" + name


g = WithGetattr()
print("getattr", g.real, g.other, g.method_like.upper())


class Prop:
    def __init__(self):
        self._v = 0
        self.log = []

    @property
    def v(self):
        self.log.append("get")
        return self._v

    @v.setter
    def v(self, value):
        self.log.append("set")
        self._v = value


p = Prop()
p.v = 5
print("property", p.v, p.log)


class Hooked:
    def __setattr__(self, name, value):
        object.__setattr__(self, name, value * 2)


h = Hooked()
h.a = 21
print("setattr hook", h.a)


class Late:
    pass


obj = Late()
obj.a = 1
# A property added to a class after its instances store attributes: stores
# now go through the setter (the class gains descriptor members).
def _set(self, value):
    print("setter saw", value)


Late.b = property(lambda self: "prop b", _set)
obj.b = 7
print("late property", obj.b, obj.a)


class Meta:
    @staticmethod
    def s(x):
        return ("static", x)

    @classmethod
    def k(cls, x):
        return (cls.__name__, x)


mi = Meta()
print("static/class", mi.s(1), mi.k(2), mi.__class__.__name__)


class Slotless(list):
    pass


sl = Slotless()
sl.append(3)
sl.extra = "e"
print("native base", sl, sl.extra, len(sl))
