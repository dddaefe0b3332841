# bool works as the ints 0 and 1; object() is a bare object.
print(bool(), bool(0), bool(2), bool(''), bool('x'), bool([]), bool([0]))
print(True + 1, True * 3, -True, ~False, True | False, True & True, True == 1, 1 == True)
print(True, False, repr(True), str(False))
for bad in ((0, 1),):
    try:
        bool(*bad)
    except TypeError:
        print('TypeError for', len(bad), 'arguments')
try:
    bool(x=1)
except TypeError:
    print('TypeError for a keyword')
try:
    len(True)
except TypeError as e:
    print(e)

class Plain:
    pass
p = Plain()
print(bool(p), bool(object()))
try:
    object(1)
except TypeError:
    print('object() takes no arguments')
try:
    object.__new__(int)
except TypeError as e:
    print(e)
o = object.__new__(Plain)
print(type(o) is Plain)
object.__setattr__(o, 'v', 5)
print(o.v)
object.__delattr__(o, 'v')
print(hasattr(o, 'v'))
try:
    object.__delattr__(o, 'v')
except AttributeError as e:
    print(e)
try:
    object.__setattr__(1, 'v', 5)
except TypeError as e:
    print(e)
