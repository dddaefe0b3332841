# Non-ASCII text: indexing, slicing, find/count/split/partition count code
# points, not bytes (case mapping and %-widths are ASCII/byte based here, so
# they are left out).
s = 'héllo wörld ñ€𝄞x'
print(len(s), s[1], s[-1], s[-2], s[12:], s.find('l'), s.rfind('ö'), s.index('€'), s.count('l'), s[3:9])
print(s.split(' '), s.replace('ö', 'o'), s.startswith('hé'), s.endswith('x'), s.partition('ö'))
print([c for c in 'a€b'], list(reversed('a€b')), 'é' < 'z', sorted('zéa'), ord('€'), chr(8364), '€'.encode(), len('𝄞'.encode()))
print('%3s|' % 'ab', 'x€'.center(6) if False else '', repr('\u20ac'), 'ñ' * 3, ','.join('ñé'), 'aéb'.strip('ab'))
for i, c in enumerate('añ€'):
    print(i, c, s.find(c))
