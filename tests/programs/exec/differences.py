# Behaviour that deliberately differs from the reference Python.

def report(fn):
    try:
        fn()
        print('no error')
    except Exception as e:
        print(type(e).__name__ + ':', e)

# a bare raise only sees the current frame's handlers
def reraise_elsewhere():
    raise

def caller():
    try:
        raise ValueError('outer')
    except ValueError:
        reraise_elsewhere()
report(caller)

# the cause must be an instance (or None)
def cause_is_class():
    raise ValueError('v') from KeyError
report(cause_is_class)

# __exit__ is looked up first
def not_a_manager():
    with 5:
        pass
report(not_a_manager)

# a non-class in an except tuple
def bad_except():
    try:
        raise ValueError
    except (ValueError, 5):
        pass
report(bad_except)

# deleting a missing name is a dictionary deletion
def del_missing():
    exec('del never_defined', {})
report(del_missing)

print(hash(-1), hash(0), 7 / 2, type(1 / 3).__name__)

# positional counts of inner functions include the cells they close over
def outer():
    v = 1
    def inner(a):
        return a + v
    return inner
report(lambda: outer()(1, 2))
