# A big integer whose digits spell the address of an otherwise unreachable
# object does not keep that object alive: digit storage is not scanned.
import gc

log = []


class Tracked:
    def __del__(self):
        log.append("freed")


def make(shift):
    t = Tracked()
    # The low machine word of the digits is the object's address.
    return id(t) + (1 << shift)


kept = [make(40), make(64), make(100)]
gc.collect()
gc.collect()
print(all(n > 0 for n in kept), log)
