#!/usr/bin/env python3
"""Build the seed corpora of the fuzz targets from the program tests.

Usage: make_corpus.py [--zvy-cross PATH] OUT_DIR [TARGET...]

Writes OUT_DIR/<target>/ for each target (all by default):
  exec_fuzz, lexparse_fuzz  every tests/programs/**/*.py as it is
  zvy_fuzz                  those programs compiled by zvy-cross (skipped
                            without --zvy-cross)
  struct_fuzz               "FORMAT\\nDATA" for formats found in the tests
  numparse_fuzz             "<base byte>TEXT" for number literals
  format_fuzz               format strings ('{' or '%') found in the tests
Seeds are named by content hash, so re-running adds nothing twice. The
corpora are generated: never commit them.
"""

import argparse
import ast
import hashlib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = os.path.join(ROOT, 'tests', 'programs')
TARGETS = ['exec_fuzz', 'lexparse_fuzz', 'zvy_fuzz', 'struct_fuzz', 'numparse_fuzz', 'format_fuzz']
MAX_SEED = 16 * 1024

EXTRA_STRUCT = [
    b'<hhl\n\x01\x02\x03\x04\x05\x06\x07\x08', b'>q\n' + bytes(8), b'@bBhHiIlLqQ\n' + bytes(64),
    b'3s2x?\nabc\x00\x00\x01', b'!d f e\n' + bytes(14), b'=P\n' + bytes(8), b'10p\n\x03abcdefghi',
    b'<0s\n', b'999999999999999999999b\n', b'I' * 40 + b'\n',
    # Found: abandoned past an activation that runs without a protected region.
    b'99999992H\n' + bytes(range(10)) + b'\n\xa6' + bytes(range(12, 29)) + b'9999999999\x1b\x1c\x1d\n',
]
EXTRA_NUMBERS = [
    b'\x0a123', b'\x10 0x1F ', b'\x00inf', b'\x00-nan', b'\x001e-400', b'\x0a1_000', b'\x000b101',
    b'\x0a  12  ', b'\x001.5j', b'\x24zz', b'\x0a' + b'9' * 60, b'\x00.5e+10', b'\x00-0x_1',
    b'\x021010', b'\x0a\xd9\xa1\xd9\xa2', b'\x00(1+2j)', b'\x001e', b'\x00+.e5',
]
EXTRA_FORMATS = [
    b'{0}{1!r:>10}{a}{b:^8}{c:.3f}', b'%s %r %d %5.2f %x %o %c %%', b'%(a)s %(b)-5s',
    b'{:,}{:_x}{:#o}{:+e}{:%}', b'{0[1]}{d[0]}{e.x}', b'{:{}}', b'%*.*f', b'{:=^#30,.4g}',
    b'{!}', b'{0:', b'%(', b'%-010.3e', b'{:c}{:n}{:b}',
    b'{:>4294967297}',  # found: abandoned past an activation without a protected region
]


def write_seed(directory, data):
    if len(data) > MAX_SEED:
        return
    name = hashlib.sha1(data).hexdigest()[:16]
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        with open(path, 'wb') as f:
            f.write(data)


def programs():
    for dirpath, _, files in sorted(os.walk(PROGRAMS)):
        for name in sorted(files):
            if name.endswith('.py'):
                yield os.path.join(dirpath, name)


def string_constants(path):
    """Every str/bytes literal of a program (CPython's parser)."""
    try:
        with open(path, 'rb') as f:
            tree = ast.parse(f.read())
    except (SyntaxError, ValueError):
        return
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant) and isinstance(node.value, (str, bytes)):
            yield node.value
        elif isinstance(node, ast.Constant) and isinstance(node.value, (int, float, complex)) \
                and not isinstance(node.value, bool):
            yield node.value


def struct_formats(path):
    try:
        with open(path, 'rb') as f:
            tree = ast.parse(f.read())
    except (SyntaxError, ValueError):
        return
    for node in ast.walk(tree):
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) \
                and node.func.attr in ('pack', 'unpack', 'calcsize', 'pack_into', 'unpack_from') \
                and node.args and isinstance(node.args[0], ast.Constant) \
                and isinstance(node.args[0].value, (str, bytes)):
            v = node.args[0].value
            yield v.encode() if isinstance(v, str) else v


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--zvy-cross')
    ap.add_argument('out')
    ap.add_argument('targets', nargs='*')
    args = ap.parse_args()
    targets = args.targets or TARGETS
    dirs = {}
    for t in targets:
        if t not in TARGETS:
            sys.stderr.write('make_corpus.py: unknown target %s\n' % t)
            return 2
        dirs[t] = os.path.join(args.out, t)
        os.makedirs(dirs[t], exist_ok=True)

    for path in programs():
        with open(path, 'rb') as f:
            src = f.read()
        for t in ('exec_fuzz', 'lexparse_fuzz'):
            if t in dirs:
                write_seed(dirs[t], src)
        consts = list(string_constants(path))
        if 'format_fuzz' in dirs:
            for c in consts:
                b = c.encode('utf-8', 'replace') if isinstance(c, str) else c
                if isinstance(c, (str, bytes)) and (b'{' in b or b'%' in b) and len(b) < 200:
                    write_seed(dirs['format_fuzz'], b)
        if 'numparse_fuzz' in dirs:
            for c in consts:
                if isinstance(c, (int, float, complex)):
                    write_seed(dirs['numparse_fuzz'], b'\x0a' + repr(c).encode())
                elif isinstance(c, str) and 0 < len(c) < 40 and any(ch.isdigit() for ch in c):
                    write_seed(dirs['numparse_fuzz'], b'\x00' + c.encode('utf-8', 'replace'))
        if 'struct_fuzz' in dirs:
            for fmt in struct_formats(path):
                write_seed(dirs['struct_fuzz'], fmt + b'\n' + bytes(range(64)))

    for t, extra in (('struct_fuzz', EXTRA_STRUCT), ('numparse_fuzz', EXTRA_NUMBERS),
                     ('format_fuzz', EXTRA_FORMATS)):
        if t in dirs:
            for seed in extra:
                write_seed(dirs[t], seed)

    if 'zvy_fuzz' in dirs:
        if not args.zvy_cross:
            sys.stderr.write('make_corpus.py: no --zvy-cross: zvy_fuzz starts from an empty corpus\n')
        else:
            with tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, 'm.zvy')
                for path in programs():
                    r = subprocess.run([args.zvy_cross, path, '-o', out], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, timeout=60)
                    if r.returncode == 0 and os.path.exists(out):
                        with open(out, 'rb') as f:
                            write_seed(dirs['zvy_fuzz'], f.read())
                        os.unlink(out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
