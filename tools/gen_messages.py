#!/usr/bin/env python3
"""Build the compressed message catalogue.

Usage:
    gen_messages.py --qstrs genhdr/qstrdefs.generated.h --out genhdr/messages.generated.h SOURCES...

Every ZV_MSG("text") in the sources becomes one compressed record. The record
format and the decoding tables are fixed by the firmware's decoder
(supervisor/shared/translate.cpp):

  record   byte 0: expanded length (0..255); then a bit stream, most
           significant bit first, one canonical Huffman code per symbol, no
           end marker.
  symbols  1        -> an 11-bit qstr number follows; its text is appended
           128..227 -> dictionary word (value - 128)
           other    -> that character (code point < 256), appended as UTF-8
  tables   three canonical code tables chosen by the class of the last
           byte produced (see context_class), code lengths 1..13 bits.

The generator chooses the dictionary (up to 100 words of 2..11 bytes), the
qstr references and the code lengths, then decodes every record again with an
independent decoder and fails if any text does not come back exactly.
The output file is rewritten only when its content changes, so that a source
edit that does not touch a message does not rebuild every file.
"""

import argparse
import heapq
import os
import re
import sys

MAX_CODE_LEN = 13
QSTR_BITS = 11
WORD_BASE = 128
MAX_WORDS = 100
MIN_WORD_LEN = 2
MAX_WORD_LEN = 11
MAX_TEXT_LEN = 255
QSTR_SYMBOL = 1
symbol_use_counts = (0, 0)

# class -> table
CLASS_MAP = [0, 1, 1, 2, 2, 2, 1]


def context_class(last):
    """Class of the last byte produced (None at the start of the text)."""
    if last is None or last == 0x20:
        return 0
    if 0x61 <= last <= 0x7A:
        return 1
    if 0x41 <= last <= 0x5A:
        return 2
    if 0x30 <= last <= 0x39:
        return 3
    if last == 0x25:
        return 5
    if last >= 0x80:
        return 6
    return 4


# ---------------------------------------------------------------- C literals

_ESCAPES = {
    'n': 10, 't': 9, 'r': 13, '0': 0, '\\': 92, '"': 34, "'": 39,
    'a': 7, 'b': 8, 'f': 12, 'v': 11, '?': 63,
}


def parse_c_string(body):
    """Bytes of the inside of a C string literal (without the quotes)."""
    out = bytearray()
    i = 0
    n = len(body)
    while i < n:
        c = body[i]
        if c != '\\':
            out += c.encode('utf-8', 'surrogateescape')
            i += 1
            continue
        i += 1
        if i >= n:
            raise ValueError('dangling backslash')
        c = body[i]
        if c == 'x':
            j = i + 1
            while j < n and body[j] in '0123456789abcdefABCDEF':
                j += 1
            if j == i + 1:
                raise ValueError('bad \\x escape')
            out.append(int(body[i + 1:j], 16) & 0xFF)
            i = j
        elif c in '01234567':
            j = i
            while j < n and j < i + 3 and body[j] in '01234567':
                j += 1
            out.append(int(body[i:j], 8) & 0xFF)
            i = j
        elif c in _ESCAPES:
            out.append(_ESCAPES[c])
            i += 1
        else:
            raise ValueError('unknown escape \\' + c)
    return bytes(out)


_LIT = r'"(?:[^"\\\n]|\\.)*"'
_MSG_RE = re.compile(r'\bZV_MSG\s*\(\s*((?:' + _LIT + r'\s*)+)\)')
_LIT_RE = re.compile(_LIT)


def scan_sources(paths):
    texts = set()
    for path in paths:
        try:
            with open(path, encoding='utf-8', errors='surrogateescape') as f:
                src = f.read()
        except OSError as e:
            sys.exit('gen_messages: cannot read %s: %s' % (path, e))
        for line in src.splitlines():
            if 'ZV_MSG' not in line:
                continue
            for m in _MSG_RE.finditer(line):
                data = b''.join(parse_c_string(lit[1:-1])
                                for lit in _LIT_RE.findall(m.group(1)))
                texts.add(data)
    return sorted(texts)


# ---------------------------------------------------------------- qstrs

_QSTR_ESCAPES = {
    'lt': '<', 'gt': '>', 'slash': '/', 'space': ' ', 'star': '*', 'dot': '.',
    'dash': '-', 'percent': '%', 'hash': '#', 'comma': ',', 'colon': ':',
    'equal': '=', 'paren_open': '(', 'paren_close': ')', 'bracket_open': '[',
    'bracket_close': ']', 'brace_open': '{', 'brace_close': '}', 'nl': '\n',
    'plus': '+', 'bang': '!', 'question': '?', 'at': '@', 'caret': '^',
    'amp': '&', 'pipe': '|', 'tilde': '~', 'semicolon': ';', 'quote': '"',
    'apos': "'", 'backslash': '\\', 'cr': '\r', 'tab': '\t', 'dollar': '$',
}
# Longest names first, so that "paren_open" wins over a shorter prefix.
_QSTR_ESCAPE_NAMES = sorted(_QSTR_ESCAPES, key=len, reverse=True)


def decode_qstr_name(name):
    """Text of the qstr spelled ZV_QSTR_<name> (escapes as in py/qstr.h)."""
    out = []
    prev_literal_underscore = False
    i = 0
    while i < len(name):
        c = name[i]
        if c == '_' and not prev_literal_underscore:
            for esc in _QSTR_ESCAPE_NAMES:
                token = '_' + esc + '_'
                if name.startswith(token, i):
                    out.append(_QSTR_ESCAPES[esc])
                    i += len(token)
                    break
            else:
                out.append('_')
                prev_literal_underscore = True
                i += 1
            continue
        out.append(c)
        prev_literal_underscore = (c == '_')
        i += 1
    return ''.join(out).encode('utf-8')


def parse_qstrs(path):
    """Map qstr text (bytes) -> number, from the generated qstr header.

    The header's enum gives each ZV_QSTR_ constant its number (explicit or
    by position). The text is the string literal on the same line when there
    is exactly one, otherwise the spelling of the name decoded.
    """
    if not path or not os.path.exists(path):
        return {}
    with open(path, encoding='utf-8', errors='surrogateescape') as f:
        src = f.read()
    result = {}
    entry_re = re.compile(r'^\s*(\w+)\s*(?:=\s*(\d+)\s*)?(?:,|$)')
    next_value = None
    in_enum = False
    for line in src.splitlines():
        if re.match(r'\s*(typedef\s+)?enum\b', line):
            in_enum = True
            next_value = 0
        m = entry_re.match(line)
        if m and in_enum:
            value = int(m.group(2)) if m.group(2) is not None else next_value
            next_value = value + 1
            if not m.group(1).startswith('ZV_QSTR_'):
                continue
            lits = _LIT_RE.findall(line[m.end():])
            if len(lits) == 1:
                text = parse_c_string(lits[0][1:-1])
            else:
                text = decode_qstr_name(m.group(1)[len('ZV_QSTR_'):])
            result.setdefault(text, value)
        elif in_enum and '}' in line:
            in_enum = False
    return result


# ---------------------------------------------------------------- segmentation

_IDENT_RE = re.compile(rb'[A-Za-z_][A-Za-z0-9_]*')


def initial_segments(text, qstrs):
    """Split a text into qstr references and raw pieces.

    Only whole identifiers become qstr references, and only where a reference
    (code + 11 bits) is likely cheaper than spelling the name out. An
    identifier right after '%' is part of a format conversion and stays raw.
    """
    segs = []
    pos = 0
    for m in _IDENT_RE.finditer(text):
        name = m.group(0)
        start = m.start()
        if len(name) < 4 or (start > 0 and text[start - 1] == 0x25):
            continue
        q = qstrs.get(name)
        if q is None or q >= (1 << QSTR_BITS) or q < 2:
            continue
        if start > pos:
            segs.append(('raw', text[pos:start]))
        segs.append(('qstr', q, name))
        pos = m.end()
    if pos < len(text):
        segs.append(('raw', text[pos:]))
    return segs


def count_in_raw(segs_list, word):
    n = 0
    for segs in segs_list:
        for s in segs:
            if s[0] == 'raw':
                n += s[1].count(word)
    return n


def word_gain(count, word):
    # Characters saved, roughly: each use replaces len(word) symbols by one,
    # and the word is stored once in the dictionary.
    return count * (len(word) - 1) - len(word) - 1


def choose_words(segs_list):
    """Lazy greedy choice of up to MAX_WORDS dictionary words."""
    counts = {}
    for segs in segs_list:
        for s in segs:
            if s[0] != 'raw':
                continue
            raw = s[1]
            n = len(raw)
            for i in range(n):
                for L in range(MIN_WORD_LEN, min(MAX_WORD_LEN, n - i) + 1):
                    w = raw[i:i + L]
                    counts[w] = counts.get(w, 0) + 1
    heap = []
    for w, c in counts.items():
        if any(b >= 0x80 for b in w):
            continue
        g = word_gain(c, w)
        if g > 0:
            heap.append((-g, w))
    heapq.heapify(heap)
    words = []
    while heap and len(words) < MAX_WORDS:
        neg, w = heapq.heappop(heap)
        g = word_gain(count_in_raw(segs_list, w), w)
        if g <= 0:
            continue
        if heap and g < -heap[0][0]:
            heapq.heappush(heap, (-g, w))
            continue
        words.append(w)
        idx = len(words) - 1
        for segs in segs_list:
            out = []
            for s in segs:
                if s[0] != 'raw' or w not in s[1]:
                    out.append(s)
                    continue
                parts = s[1].split(w)
                for k, p in enumerate(parts):
                    if p:
                        out.append(('raw', p))
                    if k + 1 < len(parts):
                        out.append(('word', idx))
            segs[:] = out
    return words


# ---------------------------------------------------------------- symbols

def symbol_stream(segs, words, qstr_text):
    """(symbol, extra, expansion bytes) for every code of one text."""
    out = []
    for s in segs:
        if s[0] == 'qstr':
            out.append((QSTR_SYMBOL, s[1], qstr_text[s[1]]))
        elif s[0] == 'word':
            out.append((WORD_BASE + s[1], None, words[s[1]]))
        else:
            raw = s[1].decode('utf-8')
            for ch in raw:
                cp = ord(ch)
                if cp < 2 or (WORD_BASE <= cp < WORD_BASE + MAX_WORDS) or cp > 255:
                    raise ValueError('character U+%04X cannot be encoded' % cp)
                out.append((cp, None, ch.encode('utf-8')))
    return out


def huffman_lengths(freqs):
    """Code lengths (dict symbol -> length), every length 1..MAX_CODE_LEN."""
    syms = [s for s, f in freqs.items() if f > 0]
    if not syms:
        return {}
    if len(syms) == 1:
        return {syms[0]: 1}
    work = dict((s, freqs[s]) for s in syms)
    while True:
        heap = [(f, i, (s,)) for i, (s, f) in enumerate(sorted(work.items()))]
        heapq.heapify(heap)
        depth = dict((s, 0) for s in syms)
        tie = len(heap)
        while len(heap) > 1:
            f1, _, a = heapq.heappop(heap)
            f2, _, b = heapq.heappop(heap)
            for s in a + b:
                depth[s] += 1
            heapq.heappush(heap, (f1 + f2, tie, a + b))
            tie += 1
        if max(depth.values()) <= MAX_CODE_LEN:
            return depth
        work = dict((s, (f + 1) // 2) for s, f in work.items())


def canonical_codes(lengths):
    """Symbols in canonical order, counts per length, and the code of each."""
    order = sorted(lengths, key=lambda s: (lengths[s], s))
    counts = [0] * MAX_CODE_LEN
    for s in order:
        counts[lengths[s] - 1] += 1
    codes = {}
    code = 0
    prev_len = 0
    for s in order:
        L = lengths[s]
        code <<= (L - prev_len)
        codes[s] = (code, L)
        code += 1
        prev_len = L
    return order, counts, codes


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def tobytes(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            chunk = self.bits[i:i + 8]
            chunk += [0] * (8 - len(chunk))
            v = 0
            for b in chunk:
                v = (v << 1) | b
            out.append(v)
        return bytes(out)


# ---------------------------------------------------------------- decoder

def decode(record, tables, qstr_text):
    """Independent decoder following the firmware's algorithm."""
    class_map, lengths, values, offsets, words, wlencount = tables
    total = record[0]
    out = bytearray()
    bitpos = [8]

    def bit():
        p = bitpos[0]
        if p >= len(record) * 8:
            raise ValueError('read past end of record')
        bitpos[0] = p + 1
        return (record[p >> 3] >> (7 - (p & 7))) & 1

    def emit(sym):
        if WORD_BASE <= sym < WORD_BASE + MAX_WORDS:
            n = sym - WORD_BASE
            pos = 0
            k = 0
            while n >= wlencount[k]:
                n -= wlencount[k]
                pos += wlencount[k] * (k + 2)
                k += 1
            L = k + 2
            for b in words[pos + n * L:pos + n * L + L]:
                emit(b)
        else:
            out.extend(chr(sym).encode('utf-8'))

    while len(out) < total:
        last = out[-1] if out else None
        t = class_map[context_class(last)]
        counts = lengths[t]
        code = 0
        n = 0
        limit = counts[0]
        base = counts[0]
        while True:
            code = (code << 1) | bit()
            n += 1
            if code < limit:
                break
            if n >= MAX_CODE_LEN:
                raise ValueError('bad code')
            limit = 2 * limit + counts[n]
            base += counts[n]
        sym = values[offsets[t] + base - limit + code]
        if sym == QSTR_SYMBOL:
            q = 0
            for _ in range(QSTR_BITS):
                q = (q << 1) | bit()
            out.extend(qstr_text[q])
        else:
            emit(sym)
    return bytes(out[:total]) if len(out) >= total else bytes(out)


# ---------------------------------------------------------------- build

def build(texts, qstrs):
    for t in texts:
        if len(t) > MAX_TEXT_LEN:
            raise ValueError('message longer than %d bytes: %r' % (MAX_TEXT_LEN, t))
        t.decode('utf-8')
    qstr_text = dict((q, s) for s, q in qstrs.items())
    segs_list = [initial_segments(t, qstrs) for t in texts]
    words = choose_words(segs_list)
    # Group the words by length (the dictionary stores them that way) and
    # renumber the segments accordingly.
    order = sorted(range(len(words)), key=lambda i: (len(words[i]), words[i]))
    remap = dict((old, new) for new, old in enumerate(order))
    words = [words[i] for i in order]
    for segs in segs_list:
        for k, s in enumerate(segs):
            if s[0] == 'word':
                segs[k] = ('word', remap[s[1]])
    wlencount = [0] * (MAX_WORD_LEN - MIN_WORD_LEN + 1)
    for w in words:
        wlencount[len(w) - MIN_WORD_LEN] += 1
    streams = [symbol_stream(segs, words, qstr_text) for segs in segs_list]

    freqs = [dict(), dict(), dict()]
    for st in streams:
        last = None
        for sym, _extra, expansion in st:
            t = CLASS_MAP[context_class(last)]
            freqs[t][sym] = freqs[t].get(sym, 0) + 1
            if expansion:
                last = expansion[-1]
    lengths_tabs = []
    values = []
    offsets = [0]
    codes = []
    for t in range(3):
        order_t, counts, codes_t = canonical_codes(huffman_lengths(freqs[t]))
        lengths_tabs.append(counts)
        values.extend(order_t)
        offsets.append(len(values))
        codes.append(codes_t)

    records = []
    for text, st in zip(texts, streams):
        bw = BitWriter()
        last = None
        for sym, extra, expansion in st:
            t = CLASS_MAP[context_class(last)]
            code, L = codes[t][sym]
            bw.put(code, L)
            if sym == QSTR_SYMBOL:
                bw.put(extra, QSTR_BITS)
            if expansion:
                last = expansion[-1]
        records.append(bytes([len(text)]) + bw.tobytes())

    words_blob = b''.join(words)
    tables = (CLASS_MAP, lengths_tabs, values, offsets, words_blob, wlencount)
    global symbol_use_counts
    symbol_use_counts = (
        sum(1 for st in streams for s in st if s[0] == QSTR_SYMBOL),
        sum(1 for st in streams for s in st if WORD_BASE <= s[0] < WORD_BASE + MAX_WORDS),
    )
    for text, rec in zip(texts, records):
        try:
            back = decode(rec, tables, qstr_text)
        except ValueError as e:
            raise ValueError('record for %r does not decode: %s' % (text, e))
        if back != text:
            raise ValueError('record for %r decodes to %r' % (text, back))
    return tables, records


def c_string(data):
    out = []
    for b in data:
        if b == 0x22:
            out.append('\\"')
        elif b == 0x5C:
            out.append('\\\\')
        elif 0x20 <= b < 0x7F and b != 0x3F:
            out.append(chr(b))
        else:
            out.append('\\%03o' % b)
    return '"' + ''.join(out) + '"'


def byte_rows(data, per_row=16, indent='    '):
    rows = []
    for i in range(0, len(data), per_row):
        rows.append(indent + ', '.join('%d' % b for b in data[i:i + per_row]) + ',')
    return '\n'.join(rows)


def emit(texts, tables, records):
    class_map, lengths_tabs, values, offsets, words_blob, wlencount = tables
    pool = bytearray()
    offs = []
    for rec in records:
        offs.append(len(pool))
        pool += rec
    n = len(texts)
    L = []
    L.append('// Generated by tools/gen_messages.py from the ZV_MSG texts of the sources. Do not edit.')
    L.append('// %d messages, %d record bytes, %d dictionary words.' % (n, len(pool), sum(wlencount)))
    L.append('// Include py/msg.h, not this file: it needs compressed_string_t first.')
    L.append('#pragma once')
    L.append('#include <cstdint>')
    L.append('')
    L.append('namespace zv_msg_catalogue {')
    L.append('')
    L.append('inline constexpr unsigned count = %du;' % n)
    L.append('// Symbols in all records that are qstr references / dictionary words.')
    L.append('inline constexpr unsigned qstr_references = %du;' % symbol_use_counts[0])
    L.append('inline constexpr unsigned word_references = %du;' % symbol_use_counts[1])
    L.append('')
    L.append('// Every record, back to back; a record starts with its expanded length.')
    L.append('inline constexpr compressed_string_t pool[] = {')
    pool_bytes = bytes(pool) if pool else b'\0'
    L.append('\n'.join('    ' + ', '.join('{%d}' % b for b in pool_bytes[i:i + 12]) + ','
                       for i in range(0, len(pool_bytes), 12)))
    L.append('};')
    L.append('')
    L.append('// The texts in ascending byte order, for the compile-time lookup of ZV_MSG.')
    L.append('inline constexpr const char *const texts[] = {')
    for t in texts:
        L.append('    %s,' % c_string(t))
    if not texts:
        L.append('    nullptr,')
    L.append('};')
    L.append('')
    L.append('inline constexpr uint8_t text_lengths[] = {')
    L.append(byte_rows(bytes(len(t) for t in texts) if texts else b'\0'))
    L.append('};')
    L.append('')
    L.append('// Offset of each text\'s record in pool, same order as texts.')
    L.append('inline constexpr uint16_t offsets[] = {')
    offs_rows = []
    src_offs = offs if offs else [0]
    if len(pool) > 0xFFFF:
        raise ValueError('record pool exceeds 64 KiB')
    for i in range(0, len(src_offs), 12):
        offs_rows.append('    ' + ', '.join('%d' % o for o in src_offs[i:i + 12]) + ',')
    L.extend(offs_rows)
    L.append('};')
    L.append('')
    L.append('}  // namespace zv_msg_catalogue')
    L.append('')
    L.append('#ifdef ZV_MSG_DECODING_TABLES')
    L.append('// Decoding tables; only the decoder includes them.')
    L.append('namespace zv_msg_tables {')
    L.append('inline constexpr uint8_t class_map[7] = { %s };' % ', '.join(str(c) for c in class_map))
    L.append('inline constexpr uint8_t lengths[3][13] = {')
    for counts in lengths_tabs:
        L.append('    { %s },' % ', '.join(str(c) for c in counts))
    L.append('};')
    L.append('inline constexpr uint8_t values[%d] = {' % max(len(values), 1))
    L.append(byte_rows(bytes(values) if values else b'\0'))
    L.append('};')
    L.append('inline constexpr uint16_t values_offset[4] = { %s };' % ', '.join(str(o) for o in offsets))
    L.append('inline constexpr uint8_t words[%d] = {' % max(len(words_blob), 1))
    L.append(byte_rows(words_blob if words_blob else b'\0'))
    L.append('};')
    L.append('inline constexpr uint8_t wlencount[10] = { %s };' % ', '.join(str(c) for c in wlencount))
    L.append('}  // namespace zv_msg_tables')
    L.append('#endif')
    L.append('')
    return '\n'.join(L)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--qstrs', required=False, default=None)
    ap.add_argument('--out', required=True)
    ap.add_argument('sources', nargs='*')
    args = ap.parse_args(argv)
    try:
        texts = scan_sources(args.sources)
        qstrs = parse_qstrs(args.qstrs)
        tables, records = build(texts, qstrs)
        content = emit(texts, tables, records)
    except ValueError as e:
        sys.exit('gen_messages: %s' % e)
    try:
        with open(args.out, encoding='utf-8') as f:
            if f.read() == content:
                return 0
    except OSError:
        pass
    d = os.path.dirname(args.out)
    if d:
        os.makedirs(d, exist_ok=True)
    tmp = args.out + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(content)
    os.replace(tmp, args.out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
