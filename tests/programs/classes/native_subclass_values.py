# Instances of str and int subclasses where the built-in value is expected.
class S(str):
    pass
class I(int):
    pass
d = {'k': 1, 'other': 2}
print(d[S('k')], S('k') in d, d.get(S('zz')), S('other') in {'other'})
print(round(I(123456789)), round(I(15), -1), round(I(7)))
