# Large code shapes: long jumps over big loop bodies and handlers, many
# locals, many keyword arguments, wide unpacking.
def build(n):
    lines = ['def big(limit):', '    total = 0', '    i = 0', '    while i < limit:', '        i += 1',
             '        try:']
    for k in range(n):
        lines.append('            v%d = i * %d' % (k % 300, k))
        if k % 97 == 0:
            lines.append('            if v%d %% 7 == 3: continue' % (k % 300))
    lines += ['            total += v0 + v299',
              '        except ZeroDivisionError:',
              '            total = -1',
              '        finally:',
              '            total += 1',
              '        if i == limit - 1:',
              '            break',
              '    else:',
              '        total += 1000',
              '    return total']
    return '\n'.join(lines)
g = {}

N = 1500  # jumps of about 20 KB over the loop body and handlers
exec(build(N), g)
print(g['big'](10))
def kwfun(**kw):
    return len(kw), sum(kw.values())
src = 'kwfun(' + ', '.join('k%d=%d' % (i, i) for i in range(60)) + ')'
print(eval(src, {'kwfun': kwfun}))
def posfun(*a):
    return len(a), a[-1]
print(eval('posfun(' + ', '.join(str(i) for i in range(200)) + ')', {'posfun': posfun}))
a, *b, c = range(5000)
print(a, len(b), c)
x = eval('+'.join(['1'] * 2000))
print(x)
chain = 'r = 0\n' + '\n'.join(('if' if i == 0 else 'elif') + ' n == %d:\n    r = %d' % (i, i * i) for i in range(400)) + '\nelse:\n    r = -1\n'
for n in (0, 250, 399, 400):
    d = {'n': n}
    exec(chain, d)
    print(n, d['r'])
