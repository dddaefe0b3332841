#!/usr/bin/env python3
"""Import end to end: a package tree with relative imports, a module compiled
by zvy-cross, source before compiled, and malformed compiled files (truncated
and bit-flipped) that must raise, never crash.

usage: test_modules.py --tarnwick PATH --zvy-cross PATH
Ends with a line 'N passed, N failed'.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, cwd, timeout=30):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, timeout=timeout)


def read_uint(data, pos):
    v = 0
    while True:
        b = data[pos]
        pos += 1
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            return v, pos


def skip_obj(data, pos):
    kind = data[pos]
    pos += 1
    if kind == 10:
        n, pos = read_uint(data, pos)
        for _ in range(n):
            pos = skip_obj(data, pos)
        return pos
    if kind in (5, 6, 7, 8, 9):
        n, pos = read_uint(data, pos)
        return pos + n + 1
    return pos


def tables_end(data):
    """Offset of the root code unit in a .zvy image."""
    n_qstr, pos = read_uint(data, 4)
    n_obj, pos = read_uint(data, pos)
    for _ in range(n_qstr):
        v, pos = read_uint(data, pos)
        if not v & 1:
            pos += (v >> 1) + 1
    for _ in range(n_obj):
        pos = skip_obj(data, pos)
    return pos


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tarnwick', required=True)
    ap.add_argument('--zvy-cross', required=True)
    a = ap.parse_args()
    passed = failed = 0

    def check(name, ok, detail=''):
        nonlocal passed, failed
        if ok:
            passed += 1
        else:
            failed += 1
            print('FAIL', name, detail)

    with tempfile.TemporaryDirectory() as tmp:
        for item in ('pkg', 'main.py', 'bad.py', 'compiled_src.py'):
            src = os.path.join(HERE, item)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(tmp, item))
            else:
                shutil.copy(src, tmp)
        r = run([a.zvy_cross, 'compiled_src.py', '-o', 'compiled.zvy'], tmp)
        check('zvy-cross compiles', r.returncode == 0, r.stderr.decode())
        good = open(os.path.join(tmp, 'compiled.zvy'), 'rb').read()
        check('zvy header', good[:2] == b'\x54\x06', good[:4])

        r = run([a.tarnwick, 'run', 'main.py'], tmp)
        want = open(os.path.join(HERE, 'main.exp'), 'rb').read()
        check('package tree and compiled module', r.returncode == 0 and r.stdout == want,
              r.stdout.decode() + r.stderr.decode())

        # A source file wins over a compiled file of the same name.
        with open(os.path.join(tmp, 'compiled.py'), 'w') as f:
            f.write("print('source wins')\n")
        r = run([a.tarnwick, 'run', '-c', 'import compiled'], tmp)
        check('source before compiled', r.stdout == b'source wins\n', r.stdout + r.stderr)
        os.remove(os.path.join(tmp, 'compiled.py'))

        # Source that does not compile: a clear error and a non-zero exit.
        with open(os.path.join(tmp, 'broken.py'), 'w') as f:
            f.write('def f(:\n')
        r = run([a.zvy_cross, 'broken.py'], tmp)
        check('zvy-cross rejects bad source', r.returncode != 0 and b'SyntaxError' in r.stderr, r.stderr)

        # Header checks.
        cases = [
            (b'\x5a' + good[1:], b'Zorvel .zvy file; use Tarnwick zvy-cross'),
            (b'\x00' + good[1:], b'incompatible .zvy file'),
            (good[:1] + b'\x05' + good[2:], b'incompatible .zvy file'),
            (good[:3] + b'\x20' + good[4:], b'incompatible .zvy file'),
            (good[:2] + b'\x07' + good[3:], b'native code in .zvy unsupported'),
        ]
        for i, (data, msg) in enumerate(cases):
            with open(os.path.join(tmp, 'compiled.zvy'), 'wb') as f:
                f.write(data)
            r = run([a.tarnwick, 'run', '-c', 'import compiled'], tmp)
            check('header case %d' % i, r.returncode == 1 and msg in r.stderr, r.stderr)

        # Truncations and bit flips: an error or a normal run, never a crash
        # (the checked build turns any out-of-bounds access into a crash).
        # Bit flips anywhere: in the header, the tables and the instruction
        # streams (which the loader verifies, stack discipline included).
        rng = random.Random(1234)
        variants = [good[:n] for n in range(0, len(good), max(1, len(good) // 40))]
        code_start = tables_end(good)
        for _ in range(400):
            b = bytearray(good)
            pos = rng.randrange(4, len(b))
            b[pos] ^= 1 << rng.randrange(8)
            variants.append(bytes(b))
        for _ in range(100):
            b = bytearray(good)
            pos = rng.randrange(code_start, len(b))
            b[pos] = rng.randrange(256)
            variants.append(bytes(b))
        bad = 0
        for data in variants:
            with open(os.path.join(tmp, 'compiled.zvy'), 'wb') as f:
                f.write(data)
            r = run([a.tarnwick, 'run', '-c', 'import compiled'], tmp)
            if r.returncode not in (0, 1) or (r.returncode == 1 and b'Traceback' not in r.stderr):
                bad += 1
                print('crash on variant:', data.hex(), r.returncode, r.stderr.decode(errors='replace')[-400:])
        check('malformed files raise', bad == 0, '%d crashes' % bad)

    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
