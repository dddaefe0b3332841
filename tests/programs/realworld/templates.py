# args: --pystack 32k
# A small text template engine: {{ expr | filter }} substitutions with dotted
# lookups, {% for %} / {% if %} / {% else %} blocks compiled to a node tree,
# HTML escaping, filters with arguments and helpful errors.

class TemplateError(Exception):
    pass


def escape(s):
    return (str(s).replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
            .replace('"', '&quot;'))


FILTERS = {
    'upper': lambda v: str(v).upper(),
    'lower': lambda v: str(v).lower(),
    'len': lambda v: len(v),
    'join': lambda v, sep=', ': sep.join(str(x) for x in v),
    'default': lambda v, d='': d if v in (None, '', [], 0) else v,
    'money': lambda v: '%d.%02d' % divmod(int(v), 100),
    'first': lambda v: v[0] if v else '',
    'safe': lambda v: Safe(v),
}


class Safe(str):
    pass


def tokenize(text):
    out, i = [], 0
    while i < len(text):
        j = min([p for p in (text.find('{{', i), text.find('{%', i)) if p >= 0], default=-1)
        if j < 0:
            out.append(('text', text[i:]))
            break
        if j > i:
            out.append(('text', text[i:j]))
        close = '}}' if text.startswith('{{', j) else '%}'
        k = text.find(close, j + 2)
        if k < 0:
            raise TemplateError('unclosed tag at %d' % j)
        out.append(('var' if close == '}}' else 'tag', text[j + 2:k].strip()))
        i = k + 2
    return out


def parse(tokens, pos=0, end=()):
    nodes = []
    while pos < len(tokens):
        kind, val = tokens[pos]
        if kind == 'tag':
            word = val.split()[0]
            if word in end:
                return nodes, pos
            if word == 'for':
                parts = val.split()
                if len(parts) != 4 or parts[2] != 'in':
                    raise TemplateError('bad for: %r' % val)
                body, pos = parse(tokens, pos + 1, ('endfor',))
                nodes.append(('for', parts[1], parts[3], body))
            elif word == 'if':
                body, pos = parse(tokens, pos + 1, ('else', 'endif'))
                other = []
                if tokens[pos][1] == 'else':
                    other, pos = parse(tokens, pos + 1, ('endif',))
                nodes.append(('if', val[2:].strip(), body, other))
            else:
                raise TemplateError('unknown tag %r' % word)
        else:
            nodes.append((kind, val))
        pos += 1
    if end:
        raise TemplateError('missing %s' % ' or '.join(end))
    return nodes, pos


def lookup(expr, ctx):
    negate = expr.startswith('not ')
    if negate:
        expr = expr[4:].strip()
    if expr[:1] in '"\'':
        value = expr[1:-1]
    elif expr.lstrip('-').isdigit():
        value = int(expr)
    else:
        parts = expr.split('.')
        if parts[0] not in ctx:
            raise TemplateError('undefined: %s' % parts[0])
        value = ctx[parts[0]]
        for p in parts[1:]:
            if isinstance(value, dict):
                value = value.get(p)
            elif isinstance(value, (list, tuple)) and p.isdigit():
                value = value[int(p)]
            else:
                value = getattr(value, p)
    return (not value) if negate else value


def evaluate(expr, ctx):
    pieces = [p.strip() for p in expr.split('|')]
    value = lookup(pieces[0], ctx)
    for f in pieces[1:]:
        name, _, arg = f.partition(':')
        if name not in FILTERS:
            raise TemplateError('unknown filter %r' % name)
        value = FILTERS[name](value, lookup(arg, ctx)) if arg else FILTERS[name](value)
    return value


def render_nodes(nodes, ctx, out):
    for node in nodes:
        kind = node[0]
        if kind == 'text':
            out.append(node[1])
        elif kind == 'var':
            v = evaluate(node[1], ctx)
            out.append(v if isinstance(v, Safe) else escape(v))
        elif kind == 'for':
            _, var, seq, body = node
            items = lookup(seq, ctx)
            for i, item in enumerate(items):
                inner = dict(ctx)
                inner[var] = item
                inner['loop'] = {'index': i + 1, 'first': i == 0, 'last': i == len(items) - 1}
                render_nodes(body, inner, out)
        elif kind == 'if':
            _, cond, body, other = node
            render_nodes(body if evaluate(cond, ctx) else other, ctx, out)


def render(text, **ctx):
    nodes, _ = parse(tokenize(text))
    out = []
    render_nodes(nodes, ctx, out)
    return ''.join(out)


class User:
    def __init__(self, name, email, admin=False):
        self.name, self.email, self.admin = name, email, admin


PAGE = """<h1>{{ title | upper }}</h1>
{% if users %}<ul>
{% for u in users %}  <li{% if u.admin %} class="admin"{% endif %}>{{ loop.index }}. {{ u.name }} &lt;{{ u.email | lower }}&gt;{% if loop.last %} (last){% endif %}</li>
{% endfor %}</ul>{% else %}<p>nobody</p>{% endif %}
Total: {{ users | len }} users; tags: {{ tags | join:" / " }}; note: {{ note | default:"none" }}
Raw: {{ html | safe }} Escaped: {{ html }}
Order {{ order.id }}: {{ order.lines.0 }} ... {{ order.total | money }}"""

users = [User('Ann', 'ANN@EXAMPLE.COM', True), User('Bob <b>', 'bob@example.com'), User('Cy', 'Cy@Example.com')]
print(render(PAGE, title='Team & Co', users=users, tags=['a', 'b', 'c'], note='', html='<i>hi</i>',
             order={'id': 42, 'lines': ['widget', 'gadget'], 'total': 123456}))
print(render(PAGE, title='empty', users=[], tags=[], note='n', html='', order={'id': 0, 'lines': ['-'], 'total': 5}))
print(render('{% for x in xs %}{% for y in ys %}{{ x }}{{ y }}{% if not loop.last %},{% endif %}{% endfor %};{% endfor %}',
             xs=[1, 2], ys='ab'))
for bad in ['{{ missing }}', '{% for x in %}', '{% if a %}x', '{{ a | nope }}', '{{ a', '{% while %}']:
    try:
        print(render(bad, a=1))
    except TemplateError as e:
        print('TemplateError:', e)
