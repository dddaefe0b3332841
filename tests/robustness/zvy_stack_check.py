#!/usr/bin/env python3
"""Compiled modules whose code breaks value-stack discipline are refused.

Usage: zvy_stack_check.py --tarnwick PATH --zvy-cross PATH

Each case compiles a small module with zvy-cross, checks that it imports
and runs, then patches one instruction of the module body so that the code
pops an empty stack, hands the interpreter words only it may make (a
fabricated finally marker, fake for-loop words, a null word used as a
value) or reaches a handler in an impossible state. Every patched file must
be refused with "ValueError: incompatible .zvy file" (exit status 1), never
run. Modules in GOOD must import and print what they print as source. Files under zvy/ (inputs that once crashed the interpreter) must end
with an ordinary exception or normally. Ends with "N passed, N failed".
"""

import argparse
import os
import subprocess
import sys
import tempfile

# (name, source, expected output of the good module, [(old bytes, new bytes)])
# The sources use no constant objects; each pattern occurs once in its file
# (the last occurrence is patched).
CASES = [
    ('underflow', 'x = 1\nprint(x)\n', '1\n',
     [(b'\x51\x63', b'\x59\x63')]),  # return after popping an empty stack
    ('null_store', 'x = None\nprint(x)\n', 'None\n',
     [(b'\x51\x16', b'\x53\x16')]),  # a null word stored as a value
    ('finally_marker', 'try:\n    pass\nfinally:\n    print(2)\n', '2\n',
     [(b'\x51\x11', b'\x85\x11')]),  # small int 5 where the finally expects None
    ('fake_loop_words', 'x = [3]\nfor i in x:\n    print(i)\n', '3\n',
     [(b'\x5f\x4b', b'\x57\x4b')]),  # two words where the loop needs its four
    ('dup_loop_words', 'x = [3]\nfor i in x:\n    print(i)\n', '3\n',
     [(b'\x4b', b'\x57')]),  # the loop words copied as a value
    ('with_cleanup_alone', 'x = 1\nprint(x)\n', '1\n',
     [(b'\x51\x63', b'\x5c\x63')]),  # with cleanup outside any with block
    # Objects of the wrong type where the interpreter takes the type on trust.
    ('default_list', 'def f(a=7):\n    return a\nprint(f())\n', '7\n',
     [(b'\x2a\x01\x53\x33', b'\x2b\x01\x53\x33')]),  # defaults in a list, not a tuple
    ('closure_int_cell', 'def f(a):\n    def g():\n        return a\n    return g\nprint(f(4)())\n', '4\n',
     [(b'\xb0\x20', b'\x85\x20')]),  # an int where the closure takes a cell
    ('yield_outside_generator', 'def f():\n    x = 1\n    return x\nprint(f())\n', '1\n',
     [(b'\xc0\xb0\x63', b'\x67\xb0\x63')]),  # a plain function that yields
    ('comp_into_tuple', 'z = [1, 2]\nprint([y for y in z])\n', '[1, 2]\n',
     [(b'\x2b\x00\xb0\x5f', b'\x2a\x00\xb0\x5f')]),  # a comprehension adding to a tuple
]

# Modules that must import and run as compiled files: code the compiler
# makes for constructs whose handlers juggle marker pairs.
GOOD = [
    ('async_with', """log = []


class ACM:
    async def __aenter__(self):
        log.append('enter')
        return 5

    async def __aexit__(self, t, e, tb):
        log.append(('exit', t))
        return True


async def main():
    async with ACM() as v:
        log.append(v)
    async with ACM():
        raise ValueError
    for i in range(2):
        async with ACM():
            if i:
                break
            continue
    async with ACM(), ACM():
        return 'done'


c = main()
try:
    c.send(None)
except StopIteration as e:
    log.append(e.value)
print(log)
""", "['enter', 5, ('exit', None), 'enter', ('exit', <class 'ValueError'>), 'enter', ('exit', None), "
     "'enter', ('exit', None), 'enter', 'enter', ('exit', None), ('exit', None), 'done']\n"),
]


def run(tarnwick, root, module):
    r = subprocess.run([tarnwick, 'run', '--root', root, '-c', 'import ' + module],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return r.returncode, r.stdout.decode('utf-8', 'replace'), r.stderr.decode('utf-8', 'replace')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--tarnwick', required=True)
    ap.add_argument('--zvy-cross', required=True)
    args = ap.parse_args()
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        src_dir = os.path.join(tmp, 'src')
        root = os.path.join(tmp, 'root')
        os.makedirs(src_dir)
        os.makedirs(root)
        for name, source, want, patches in CASES:
            src = os.path.join(src_dir, name + '.py')
            with open(src, 'w') as f:
                f.write(source)
            good = os.path.join(root, 'good_' + name + '.zvy')
            r = subprocess.run([args.zvy_cross, src, '-o', good], stderr=subprocess.PIPE)
            if r.returncode != 0:
                print('FAIL %s: zvy-cross: %s' % (name, r.stderr.decode()))
                failed += 1
                continue
            rc, out, err = run(args.tarnwick, root, 'good_' + name)
            if rc != 0 or out != want:
                print('FAIL %s: the unpatched module: status %d, output %r, errors %r' % (name, rc, out, err))
                failed += 1
                continue
            with open(good, 'rb') as f:
                data = f.read()
            for old, new in patches:
                # Patch the last occurrence: it lies in the module body.
                at = data.rfind(old)
                if at < 0:
                    print('FAIL %s: pattern %r not in the compiled module' % (name, old))
                    failed += 1
                    break
                data = data[:at] + new + data[at + len(old):]
            else:
                with open(os.path.join(root, 'bad_' + name + '.zvy'), 'wb') as f:
                    f.write(data)
                rc, out, err = run(args.tarnwick, root, 'bad_' + name)
                if rc == 1 and 'ValueError: incompatible .zvy file' in err and out == '':
                    passed += 1
                else:
                    print('FAIL %s: the patched module: status %d, output %r, errors %r' % (name, rc, out, err[-300:]))
                    failed += 1
                continue
        for name, source, want in GOOD:
            src = os.path.join(src_dir, name + '.py')
            with open(src, 'w') as f:
                f.write(source)
            r = subprocess.run([args.zvy_cross, src, '-o', os.path.join(root, name + '.zvy')], stderr=subprocess.PIPE)
            rc, out, err = run(args.tarnwick, root, name) if r.returncode == 0 else (-1, '', r.stderr.decode())
            if rc == 0 and out == want:
                passed += 1
            else:
                print('FAIL %s: status %d, output %r, errors %r' % (name, rc, out, err[-300:]))
                failed += 1
        # Files the compiled-module fuzz target found crashing the
        # interpreter: refused, or run to an ordinary Python exception.
        found = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'zvy')
        for entry in sorted(os.listdir(found)):
            if not entry.endswith('.bin'):
                continue
            name = 'found_' + entry[:-4]
            with open(os.path.join(found, entry), 'rb') as f:
                data = f.read()
            with open(os.path.join(root, name + '.zvy'), 'wb') as f:
                f.write(data)
            rc, out, err = run(args.tarnwick, root, name)
            # A sanitizer report ("runtime error:" from UBSan) counts as a
            # crash even when the build lets the run go on.
            if rc in (0, 1) and 'internal error' not in err and 'runtime error:' not in err \
                    and 'Sanitizer' not in err:
                passed += 1
            else:
                print('FAIL %s: status %d, errors %r' % (entry, rc, err[-300:]))
                failed += 1
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
