# Text statistics: word and letter frequencies, line lengths, a concordance,
# bigrams and a simple histogram report.

TEXT = """It was the best of times, it was the worst of times, it was the age of
wisdom, it was the age of foolishness, it was the epoch of belief, it was the
epoch of incredulity, it was the season of Light, it was the season of
Darkness, it was the spring of hope, it was the winter of despair, we had
everything before us, we had nothing before us, we were all going direct to
Heaven, we were all going direct the other way -- in short, the period was so
far like the present period, that some of its noisiest authorities insisted on
its being received, for good or for evil, in the superlative degree of
comparison only."""

PUNCT = ',.;:!?-"\''


def words_of(text):
    out = []
    for raw in text.split():
        w = raw.strip(PUNCT).lower()
        if w:
            out.append(w)
    return out


words = words_of(TEXT)
print('lines:', len(TEXT.splitlines()), 'words:', len(words), 'chars:', len(TEXT))
print('distinct:', len(set(words)))

freq = {}
for w in words:
    freq[w] = freq.get(w, 0) + 1
top = sorted(freq.items(), key=lambda kv: (-kv[1], kv[0]))
for word, count in top[:10]:
    print('%-12s %3d %s' % (word, count, '*' * count))

by_len = {}
for w in set(words):
    by_len.setdefault(len(w), []).append(w)
for n in sorted(by_len):
    print(n, ' '.join(sorted(by_len[n])))

letters = {}
for ch in TEXT.lower():
    if 'a' <= ch <= 'z':
        letters[ch] = letters.get(ch, 0) + 1
total = sum(letters.values())
common = sorted(letters, key=lambda c: (-letters[c], c))[:6]
print('letters:', total, ' '.join('%s=%d%%' % (c, letters[c] * 100 // total) for c in common))
print('missing letters:', ''.join(c for c in 'abcdefghijklmnopqrstuvwxyz' if c not in letters))

bigrams = {}
for a, b in zip(words, words[1:]):
    bigrams[(a, b)] = bigrams.get((a, b), 0) + 1
print([('%s %s' % k, v) for k, v in sorted(bigrams.items(), key=lambda kv: (-kv[1], kv[0]))[:5]])

concord = {}
for lineno, line in enumerate(TEXT.splitlines(), 1):
    for w in words_of(line):
        concord.setdefault(w, [])
        if lineno not in concord[w]:
            concord[w].append(lineno)
for w in ['times', 'season', 'we', 'period', 'its']:
    print('%s: %s' % (w, ', '.join(str(n) for n in concord[w])))

longest = max(TEXT.splitlines(), key=len)
print(len(longest), repr(longest[:20]))
print(TEXT.count('it was'), TEXT.find('Light'), TEXT.rfind('of'), TEXT.index('epoch'))
print(' '.join(w.upper() if len(w) > 8 else w for w in words[-8:]))
print(sorted(set(w[0] for w in words)))
acronym = ''.join(w[0].upper() for w in words[:12])
print(acronym, acronym.isupper(), acronym.lower().islower())
sentence = ' '.join(words[:6])
print(sentence.replace('was', 'is').split(' ', 2), sentence.upper())
