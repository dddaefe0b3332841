#!/usr/bin/env python3
"""Generates genhdr/qstrdefs.generated.h: the interned strings known at build time.

Usage: gen_qstrs.py --out FILE [SOURCE | @LISTFILE]...

Every token ZV_QSTR_<name> in the sources names an interned string; <name> is
decoded with the escape table documented at the top of py/qstr.h. The output
holds an enum of qstr numbers, and (under ZV_QSTRPOOL_DEFINITIONS, which only
py/qstr.cpp defines) the two read-only pools:

- the static pool: qstrs 0..216 in a fixed order that compiled module files
  rely on (always complete, whether or not the sources use every entry);
- the main pool: every other name the sources use, sorted by bytes.

Hashes and lengths are computed here. The file is rewritten only when its
contents change, so an unchanged set of names does not rebuild everything.
"""

import argparse
import os
import re
import sys

# Fixed order of the static pool after the null qstr (0) and the empty string (1).
STATIC_POOL_TAIL = [
    '__dir__', '\n', ' ', '*', '/', '<module>', '_', '__call__', '__class__', '__delitem__',
    '__enter__', '__exit__', '__getattr__', '__getitem__', '__hash__', '__init__', '__int__',
    '__iter__', '__len__', '__main__', '__module__', '__name__', '__new__', '__next__',
    '__qualname__', '__repr__', '__setitem__', '__str__', 'ArithmeticError', 'AssertionError',
    'AttributeError', 'BaseException', 'EOFError', 'Ellipsis', 'Exception', 'GeneratorExit',
    'ImportError', 'IndentationError', 'IndexError', 'KeyError', 'KeyboardInterrupt',
    'LookupError', 'MemoryError', 'NameError', 'NoneType', 'NotImplementedError', 'OSError',
    'OverflowError', 'RuntimeError', 'StopIteration', 'SyntaxError', 'SystemExit', 'TypeError',
    'ValueError', 'ZeroDivisionError', 'abs', 'all', 'any', 'append', 'args', 'bool', 'builtins',
    'bytearray', 'bytecode', 'bytes', 'callable', 'chr', 'classmethod', 'clear', 'close', 'const',
    'copy', 'count', 'dict', 'dir', 'divmod', 'end', 'endswith', 'eval', 'exec', 'extend', 'find',
    'format', 'from_bytes', 'get', 'getattr', 'globals', 'hasattr', 'hash', 'id', 'index',
    'insert', 'int', 'isalpha', 'isdigit', 'isinstance', 'islower', 'isspace', 'issubclass',
    'isupper', 'items', 'iter', 'join', 'key', 'keys', 'len', 'list', 'little', 'locals', 'lower',
    'lstrip', 'main', 'map', 'zorvel', 'next', 'object', 'open', 'ord', 'pop', 'popitem', 'pow',
    'print', 'range', 'read', 'readinto', 'readline', 'remove', 'replace', 'repr', 'reverse',
    'rfind', 'rindex', 'round', 'rsplit', 'rstrip', 'self', 'send', 'sep', 'set', 'setattr',
    'setdefault', 'sort', 'sorted', 'split', 'start', 'startswith', 'staticmethod', 'step', 'stop',
    'str', 'strip', 'sum', 'super', 'throw', 'to_bytes', 'tuple', 'type', 'update', 'upper',
    'utf-8', 'value', 'values', 'write', 'zip', '<dictcomp>', '<genexpr>', '<lambda>',
    '<listcomp>', '<setcomp>', '__abs__', '__add__', '__and__', '__bool__', '__complex__',
    '__contains__', '__delete__', '__divmod__', '__eq__', '__float__', '__floordiv__', '__ge__',
    '__get__', '__gt__', '__iadd__', '__invert__', '__isub__', '__le__', '__lshift__', '__lt__',
    '__matmul__', '__mod__', '__mul__', '__ne__', '__neg__', '__or__', '__pos__', '__pow__',
    '__radd__', '__rand__', '__rfloordiv__', '__rlshift__', '__rmatmul__', '__rmod__', '__rmul__',
    '__ror__', '__rpow__', '__rrshift__', '__rshift__', '__rsub__', '__rtruediv__', '__rxor__',
    '__set__', '__sub__', '__truediv__', '__xor__',
]

# name -> character; see py/qstr.h.
ESCAPES = {
    'lt': '<', 'gt': '>', 'slash': '/', 'space': ' ', 'star': '*', 'dot': '.',
    'dash': '-', 'percent': '%', 'hash': '#', 'comma': ',', 'colon': ':',
    'equal': '=', 'paren_open': '(', 'paren_close': ')', 'bracket_open': '[',
    'bracket_close': ']', 'brace_open': '{', 'brace_close': '}', 'nl': '\n',
    'plus': '+', 'bang': '!', 'question': '?', 'at': '@', 'caret': '^',
    'amp': '&', 'pipe': '|', 'tilde': '~', 'semicolon': ';', 'quote': '"',
    'apos': "'", 'backslash': '\\', 'cr': '\r', 'tab': '\t', 'dollar': '$',
}
CHAR_TO_ESCAPE = {v: k for k, v in ESCAPES.items()}
# Longest escape names first so that e.g. "paren_open" wins over a shorter match.
ESCAPE_NAMES = sorted(ESCAPES, key=len, reverse=True)

MAX_LEN = 255
# Compressed messages refer to qstrs with 11 bits.
MAX_BUILD_QSTRS = 2048

TOKEN_RE = re.compile(r'\bZV_QSTR_([A-Za-z0-9_]*)')


def decode_name(name):
    """Text of the qstr spelled ZV_QSTR_<name>."""
    out = []
    i = 0
    prev_literal_underscore = False
    while i < len(name):
        if name[i] == '_' and not prev_literal_underscore:
            for esc in ESCAPE_NAMES:
                token = '_' + esc + '_'
                if name.startswith(token, i):
                    out.append(ESCAPES[esc])
                    i += len(token)
                    break
            else:
                out.append('_')
                i += 1
                prev_literal_underscore = True
                continue
            prev_literal_underscore = False
            continue
        prev_literal_underscore = name[i] == '_'
        out.append(name[i])
        i += 1
    return ''.join(out)


def encode_text(text):
    """Canonical ZV_QSTR_ suffix for a text (used for the static pool)."""
    parts = []
    for ch in text:
        if ch.isalnum() and ch.isascii() or ch == '_':
            parts.append(ch)
        elif ch in CHAR_TO_ESCAPE:
            parts.append('_' + CHAR_TO_ESCAPE[ch] + '_')
        else:
            raise ValueError('no spelling for character %r in %r' % (ch, text))
    name = ''.join(parts)
    if decode_name(name) != text:
        raise ValueError('text %r has no unambiguous spelling' % text)
    return name


def compute_hash(data):
    h = 5
    for c in data:
        h = ((h * 33) ^ c) & 0xFF
    return h or 1


def strip_comments(src):
    """Removes C/C++ comments, keeping string and character literals intact."""
    out = []
    i = 0
    n = len(src)
    while i < n:
        c = src[i]
        if c == '/' and i + 1 < n and src[i + 1] == '/':
            j = src.find('\n', i)
            i = n if j < 0 else j
        elif c == '/' and i + 1 < n and src[i + 1] == '*':
            j = src.find('*/', i + 2)
            i = n if j < 0 else j + 2
            out.append(' ')
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and src[j] != c and src[j] != '\n':
                j += 2 if src[j] == '\\' else 1
            out.append(src[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def c_string(text):
    out = ['"']
    for b in text.encode('utf-8'):
        ch = chr(b)
        if ch == '"' or ch == '\\':
            out.append('\\' + ch)
        elif 0x20 <= b < 0x7F:
            out.append(ch)
        else:
            out.append('\\%03o' % b)
    out.append('"')
    return ''.join(out)


def read_sources(args):
    files = []
    for a in args:
        if a.startswith('@'):
            with open(a[1:]) as f:
                files.extend(line.strip() for line in f if line.strip())
        else:
            files.append(a)
    return files


def collect_names(files):
    names = set()
    for path in files:
        with open(path, encoding='utf-8', errors='surrogateescape') as f:
            src = strip_comments(f.read())
        names.update(TOKEN_RE.findall(src))
    return names


def generate(names):
    static_texts = ['', ''] + STATIC_POOL_TAIL
    assert len(static_texts) == 217
    static_index = {}
    for i, t in enumerate(static_texts):
        if i >= 1:
            assert t not in static_index, 'duplicate static entry %r' % t
            static_index[t] = i

    spellings = {}  # name -> text
    for name in names:
        text = decode_name(name)
        if len(text.encode('utf-8')) > MAX_LEN:
            raise ValueError('qstr too long: ZV_QSTR_%s' % name)
        spellings[name] = text

    main_texts = sorted({t for t in spellings.values() if t not in static_index},
                        key=lambda t: t.encode('utf-8'))
    number = dict(static_index)
    for i, t in enumerate(main_texts):
        number[t] = len(static_texts) + i
    total = len(static_texts) + len(main_texts)
    if total > MAX_BUILD_QSTRS:
        raise ValueError('%d build-time qstrs exceed the limit of %d' % (total, MAX_BUILD_QSTRS))

    consts = {}  # enum name -> number
    for i, t in enumerate(static_texts):
        if i >= 1:
            consts[encode_text(t)] = i
    for name, text in spellings.items():
        consts[name] = number[text]

    lines = []
    w = lines.append
    w('// Generated by tools/gen_qstrs.py from the firmware sources. Do not edit.')
    w('#pragma once')
    w('')
    w('enum : qstr {')
    w('    ZV_QSTRnull = 0,')
    for name, num in sorted(consts.items(), key=lambda kv: (kv[1], kv[0])):
        w('    ZV_QSTR_%s = %d,  // %s' % (name, num, c_string(all_texts(static_texts, main_texts)[num])))
    w('    ZV_QSTRnumber_of = %d,' % total)
    w('};')
    w('')
    w('#define ZV_QSTRPOOL_STATIC_LEN (%d)' % len(static_texts))
    w('#define ZV_QSTRPOOL_MAIN_LEN (%d)' % len(main_texts))
    w('')
    w('#ifdef ZV_QSTRPOOL_DEFINITIONS')
    emit_pool(w, 'static', static_texts, null_first=True)
    emit_pool(w, 'main', main_texts, null_first=False)
    w('#endif  // ZV_QSTRPOOL_DEFINITIONS')
    w('')
    return '\n'.join(lines)


_all_cache = {}


def all_texts(static_texts, main_texts):
    key = id(static_texts), id(main_texts)
    if key not in _all_cache:
        _all_cache[key] = static_texts + main_texts
    return _all_cache[key]


def emit_pool(w, label, texts, null_first):
    hashes = []
    lengths = []
    for i, t in enumerate(texts):
        data = t.encode('utf-8')
        if null_first and i == 0:
            hashes.append(0)
        else:
            hashes.append(compute_hash(data))
        lengths.append(len(data))
    n = max(len(texts), 1)
    w('static const qstr_hash_t zv_qstr_%s_hashes[%d] = {' % (label, n))
    for i in range(0, len(hashes), 16):
        w('    ' + ', '.join(str(h) for h in hashes[i:i + 16]) + ',')
    w('};')
    w('static const qstr_len_t zv_qstr_%s_lengths[%d] = {' % (label, n))
    for i in range(0, len(lengths), 16):
        w('    ' + ', '.join(str(x) for x in lengths[i:i + 16]) + ',')
    w('};')
    pool_sym = 'zv_qstr_const_pool_static' if label == 'static' else 'zv_qstr_const_pool'
    # Clang refuses to initialise a flexible array in C++: there the pool is
    # a fixed-size copy of the layout defined under the pool's symbol.
    w('#if defined(__clang__)')
    w('struct zv_qstr_rom_pool_%s_t {' % label)
    w('    const qstr_pool_t *prev;')
    w('    size_t total_prev_len : (8 * sizeof(size_t) - 1);')
    w('    size_t is_sorted : 1;')
    w('    size_t alloc;')
    w('    size_t len;')
    w('    const qstr_hash_t *hashes;')
    w('    const qstr_len_t *lengths;')
    w('    const char *qstrs[%d];' % max(len(texts), 1))
    w('};')
    w('static_assert(offsetof(zv_qstr_rom_pool_%s_t, qstrs) == offsetof(qstr_pool_t, qstrs));' % label)
    w('extern const zv_qstr_rom_pool_%s_t zv_qstr_rom_pool_%s __asm__("%s") = {' % (label, label, pool_sym))
    w('#else')
    w('const qstr_pool_t %s = {' % pool_sym)
    w('#endif')
    if label == 'static':
        w('    nullptr, 0, 0, ZV_CFG_QSTR_ROM_POOL_ALLOC, %d,' % len(texts))
    else:
        w('    &zv_qstr_const_pool_static, ZV_QSTRPOOL_STATIC_LEN, 1, ZV_CFG_QSTR_ROM_POOL_ALLOC, %d,' % len(texts))
    w('    zv_qstr_%s_hashes, zv_qstr_%s_lengths,' % (label, label))
    w('    {')
    for t in texts:
        w('        %s,' % c_string(t))
    w('    },')
    w('};')


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', required=True)
    ap.add_argument('sources', nargs='*')
    args = ap.parse_args()
    try:
        text = generate(collect_names(read_sources(args.sources)))
    except ValueError as e:
        sys.stderr.write('gen_qstrs.py: %s\n' % e)
        return 1
    old = None
    if os.path.exists(args.out):
        with open(args.out) as f:
            old = f.read()
    if old != text:
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        tmp = args.out + '.tmp'
        with open(tmp, 'w') as f:
            f.write(text)
        os.replace(tmp, args.out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
