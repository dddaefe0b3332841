# Home-made mapping and sequence types on dict and list subclasses: settings
# with defaults built through super().__init__(*args, **kwargs), attribute
# access to keys, a case-insensitive dictionary, a counter, a bounded
# history list and an exception class with extra fields.

class Settings(dict):
    DEFAULTS = {'theme': 'light', 'lang': 'en', 'size': 12}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        for k, v in self.DEFAULTS.items():
            self.setdefault(k, v)

    def changed(self):
        return sorted(k for k in self if self[k] != self.DEFAULTS.get(k))


class AttrDict(dict):
    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name)


class Caseless(dict):
    def __init__(self, pairs=()):
        super().__init__()
        for k, v in pairs:
            self[k] = v

    def __setitem__(self, key, value):
        super().__setitem__(key.lower(), value)

    def __getitem__(self, key):
        return super().__getitem__(key.lower())

    def __contains__(self, key):
        return key.lower() in self.keys()


class Tally(dict):
    def __init__(self, items=(), **counts):
        super().__init__(**counts)
        for x in items:
            self[x] = self.get(x, 0) + 1

    def top(self, n):
        return sorted(self.items(), key=lambda kv: (-kv[1], kv[0]))[:n]

    def __add__(self, other):
        out = Tally(**self)
        for k, v in other.items():
            out[k] = out.get(k, 0) + v
        return out


class History(list):
    def __init__(self, limit, items=()):
        super().__init__(items)
        self.limit = limit
        del self[:-limit]

    def record(self, item):
        self.append(item)
        if len(self) > self.limit:
            del self[0]


class HttpError(Exception):
    def __init__(self, status, reason, **headers):
        super().__init__('%d %s' % (status, reason))
        self.status = status
        self.headers = headers


s1 = Settings(theme='dark')
s2 = Settings([('size', 14), ('lang', 'fr')], beta=True)
s3 = Settings({'lang': 'de'})
for s in (s1, s2, s3):
    print(sorted(s.items()), s.changed())
a = AttrDict(host='localhost', port=8080)
a['debug'] = False
print(a.host, a.port, a.debug, sorted(a), getattr(a, 'missing', 'n/a'))
c = Caseless([('Content-Type', 'text/html'), ('X-Id', '7')])
c['ACCEPT'] = '*/*'
print(c['content-type'], c['x-ID'], 'accept' in c, 'Accept' in c, 'Host' in c, sorted(c))
t = Tally('mississippi', extra=3)
u = Tally(['s', 's', 'z'])
print(t.top(3), (t + u).top(4), t['extra'], len(t + u))
h = History(3, range(6))
print(h, h.limit)
for word in ['alpha', 'beta', 'gamma', 'delta']:
    h.record(word)
print(h, len(h), h[-1], isinstance(h, list))
try:
    raise HttpError(404, 'Not Found', server='tiny', retry='no')
except HttpError as e:
    print(e, e.status, sorted(e.headers.items()), e.args)
ruler = History(4, '-=')
print(3 * ruler, ruler * 2, type(2 * ruler).__name__, ''.join(2 * ruler))
