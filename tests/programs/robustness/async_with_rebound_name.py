# The async with handler tells an exception from a break/continue/return
# passing through it by matching against the name BaseException. A module
# that rebinds that name to a narrower exception class gets a wrong answer
# for other exceptions: the manager then sees (None, None, None) and the
# exception still propagates, but the interpreter's stack stays sound.
BaseException = KeyError


class ACM:
    async def __aenter__(self):
        return self

    async def __aexit__(self, t, e, tb):
        print('exit', t)
        return False


async def raises():
    async with ACM():
        raise ValueError('x')


async def leaves():
    for i in range(3):
        async with ACM():
            if i == 1:
                break
    async with ACM():
        return 'returned'


def drive(coro):
    try:
        coro.send(None)
    except StopIteration as e:
        print('result', e.value)
    except Exception as e:
        print('caught', type(e).__name__, e)


drive(raises())
drive(leaves())
