# String processing: word frequencies, a Caesar cipher, run-length coding,
# palindromes and a simple template filler.

TEXT = """It was the best of times, it was the worst of times, it was the age of
wisdom, it was the age of foolishness, it was the epoch of belief, it was the
epoch of incredulity, it was the season of Light, it was the season of Darkness"""

def words(text):
    out = []
    word = ''
    for ch in text.lower():
        if 'a' <= ch <= 'z':
            word += ch
        elif word:
            out.append(word)
            word = ''
    if word:
        out.append(word)
    return out

counts = {}
for w in words(TEXT):
    counts[w] = counts.get(w, 0) + 1
top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:5]
print(top, len(counts), sum(counts.values()))

def caesar(s, k):
    out = []
    for ch in s:
        if ch.isalpha():
            base = ord('A') if ch.isupper() else ord('a')
            out.append(chr((ord(ch) - base + k) % 26 + base))
        else:
            out.append(ch)
    return ''.join(out)

secret = caesar('Hello, World!', 3)
print(secret, caesar(secret, -3))

def rle(s):
    out = []
    i = 0
    while i < len(s):
        j = i
        while j < len(s) and s[j] == s[i]:
            j += 1
        out.append('%d%s' % (j - i, s[i]))
        i = j
    return ''.join(out)

def unrle(s):
    out, num = [], ''
    for ch in s:
        if ch.isdigit():
            num += ch
        else:
            out.append(ch * int(num))
            num = ''
    return ''.join(out)

encoded = rle('aaabccddddde')
print(encoded, unrle(encoded) == 'aaabccddddde')

def is_pal(s):
    t = [c for c in s.lower() if c.isalpha() or c.isdigit()]
    return t == list(reversed(t))
print([p for p in ['Racecar', 'A man, a plan, a canal: Panama', 'hello', ''] if is_pal(p)])

template = 'Dear {name}, your order #{num} of {count} items ships {when}.'
print(template.format(name='Ada', num=42, count=3, when='today'))
print('|'.join(w[0].upper() + w[1:] for w in 'the quick brown fox'.split()), 'x,y,,z'.split(','))
print('  padded  '.strip(), 'abc'.upper(), 'ABC'.lower(), 'a-b-c'.replace('-', '+'), 'hello'.find('l'))
lines = TEXT.split('\n')
print(len(lines), [len(l) for l in lines], lines[1].startswith('wisdom'), lines[2].endswith('Darkness'))
