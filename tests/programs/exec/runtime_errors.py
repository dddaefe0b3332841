# Error texts of the run-time layer: iteration, calls, attributes, names.

def report(fn):
    try:
        fn()
        print('no error')
    except Exception as e:
        print(type(e).__name__ + ':', e)

report(lambda: iter(5))
report(lambda: next(5))
report(lambda: [x for x in None])
report(lambda: 5())
report(lambda: 'abc'())
report(lambda: undefined_name)
report(lambda: (1).nope)
report(lambda: int.nope)
report(lambda: setattr(1, 'x', 2))
report(lambda: len(5))
report(lambda: 5[0])
report(lambda: hash([]))
report(lambda: {[]: 1})

class NoNext:
    def __iter__(self):
        return 5
report(lambda: list(NoNext()))

class GetItemOnly:
    def __getitem__(self, i):
        if i == 3:
            raise KeyError(i)
        return i
report(lambda: list(GetItemOnly()))

class StopsAtThree:
    def __getitem__(self, i):
        if i == 3:
            raise IndexError
        return i * 10
print(list(StopsAtThree()), 20 in StopsAtThree(), 25 in StopsAtThree())
