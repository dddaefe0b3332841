# args: --heap 16k
# The heap grows into the board's memory and no further: about 840 KB in
# all, far less than a host Python would give.
blocks = []
try:
    while True:
        blocks.append(bytearray(4096))
except MemoryError:
    pass
total = len(blocks) * 4096
print("limited:", 400 * 1024 < total < 1024 * 1024)
blocks = None
again = [bytearray(4096) for _ in range(50)]
print("usable again:", len(again))
