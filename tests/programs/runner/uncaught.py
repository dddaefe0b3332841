# expect-exit: 1
def fail():
    raise ValueError("bad value")

print("start")
fail()
