# The warnings filter: error raises the category, ignore drops the warning.
import warnings


class MyWarning(Warning):
    pass


warnings.simplefilter('error')
for args in (('x',), ('y', FutureWarning), ('z', MyWarning)):
    try:
        warnings.warn(*args)
    except Warning as e:
        print('raised', type(e).__name__, e.args)
warnings.simplefilter('ignore')
warnings.warn('dropped')
print(warnings.warn('dropped', category=FutureWarning))
for bad in ('bogus', 'default', 3):
    try:
        warnings.simplefilter(bad)
    except ValueError as e:
        print('ValueError', e.args)
for category in (int, ValueError, 'Warning'):
    try:
        warnings.warn('m', category)
    except TypeError as e:
        print(e)
