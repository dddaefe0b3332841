# expect-exit: 3
# SystemExit ends the program with its value as the exit status, running
# finally blocks on the way out; nothing is printed on stderr.
try:
    print('exiting')
    raise SystemExit(3)
finally:
    print('cleanup')
print('not reached')
