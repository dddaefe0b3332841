#!/usr/bin/env python3
"""Checks the system's float repr against a model of its float word.

The model: a float is binary32 with the two lowest mantissa bits dropped (and
refilled from bits 3..2 when read). repr must give text of at most 9
significant digits that names the stored word: read with correct rounding
into binary32, it must land on the stored word, or on a neighbour one stored
step (4 ulps) away, since the system reads decimals back with its own
single-precision scaling rather than exact rounding. Shortest texts need at
least 6 digits only when fewer cannot name the word.

usage: check_float_repr.py --tarnwick PATH     (ends with 'N passed, N failed')
"""
import argparse
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def f32_bits(x):
    try:
        return struct.unpack('<I', struct.pack('<f', x))[0]
    except OverflowError:
        return 0x7F800000 if x > 0 else 0xFF800000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--tarnwick', required=True)
    a = ap.parse_args()
    r = subprocess.run([a.tarnwick, 'run', os.path.join(HERE, 'float_words.py')], capture_output=True, timeout=120)
    if r.returncode != 0:
        print(r.stderr.decode())
        print('0 passed, 1 failed')
        return 1
    passed = failed = 0
    for line in r.stdout.decode().splitlines():
        bits_hex, text = line.split(' ', 1)
        word = int(bits_hex, 16)
        ok = True
        if text in ('inf', '-inf', 'nan'):
            ok = (word & 0x7FFFFFFF) >= 0x7F800000
        else:
            mant = text.lstrip('-').split('e')[0].replace('.', '').lstrip('0').rstrip('0')
            back = f32_bits(float(text)) & ~3
            stored = word & ~3
            same_sign = (back >> 31) == (stored >> 31)
            ok = len(mant) <= 9 and same_sign and abs((back & 0x7FFFFFFF) - (stored & 0x7FFFFFFF)) <= 4
            # Integral values print with ".0"; others never end in a zero digit.
            if 'e' not in text and '.' in text and text.endswith('0') and not text.endswith('.0'):
                ok = False
        if ok:
            passed += 1
        else:
            failed += 1
            if failed < 20:
                print('FAIL', bits_hex, text)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
