# repr of str and bytes: quote choice and escapes.
for s in ["it's", 'say "hi"', 'both \' and "', 'back\\slash', 'tab\tnl\ncr\r', '\x00\x1f\x7f',
          'é€😀', '\xa0\xad\xa1', '\u2028\u2029\u200b', '\ud800'[0:0] + 'x', '\uffff', '\U0001ffff', '']:
    print(repr(s))
print(repr(b"it's"), repr(b'\x00\x7f\x80\xff'), repr(b'a"b'), repr(b'\t\n\r\\'), repr(b''))
print(str(b'ab'), [b'x', 'y'], ('é',), {'k': b'v'})
print(repr('\ud7ff\u3000\ufeff'))
