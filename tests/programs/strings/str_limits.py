# Size limits: repetition lengths are checked before anything is allocated.
def check(f):
    try:
        print(repr(f()))
    except Exception as e:
        print(type(e).__name__, e)

check(lambda: 'x' * 2**40)
check(lambda: 'ab' * (2**30 - 1))
check(lambda: b'ab' * (2**30 - 1))
check(lambda: 'a,b'.rsplit(',', 2**30 - 1))
check(lambda: 'a,b'.split(',', 2**30 - 1))
s = 'é' * 1000
print(len(s), s[999], s[-1000], ('ab' * 500).count('ab'), len(s.encode()))
