# Deliberate: the sort calls the key function for every comparison, not once per item.
calls = [0]
def key(x):
    calls[0] += 1
    return -x
l = list(range(10))
l.sort(key=key)
print(l, calls[0] > len(l))
