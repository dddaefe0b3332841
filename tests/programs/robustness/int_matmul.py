# The matrix-multiplication operator has no meaning for ints: every form of
# it raises TypeError (the interpreter's two-int fast path must not hand
# back an empty result that a later operation then trips over).
def attempt(f):
    try:
        r = f()
        print('result', r)
    except TypeError as e:
        print('TypeError:', e)


a, b = 1, 0
attempt(lambda: 1 @ 0 / 0)
attempt(lambda: a @ b)
attempt(lambda: (a @ b) + 1)
attempt(lambda: print(a @ b))


def inplace():
    x = 3
    x @= 4
    return x


attempt(inplace)
attempt(lambda: (1 << 40) @ 2)
attempt(lambda: True @ 1)
