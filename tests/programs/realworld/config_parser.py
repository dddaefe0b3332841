# An INI-style configuration reader over a text stream: sections, comments,
# continuation lines, interpolation of ${section:key} references, typed
# getters with validation errors that carry line numbers, and a writer that
# round-trips the result.
import io


class ConfigError(Exception):
    def __init__(self, lineno, msg):
        super().__init__('line %d: %s' % (lineno, msg))
        self.lineno = lineno


class Config:
    TRUE = ('1', 'yes', 'true', 'on')
    FALSE = ('0', 'no', 'false', 'off')

    def __init__(self):
        self.sections = {}
        self.lines = {}

    def read(self, stream):
        section = None
        last_key = None
        for lineno, raw in enumerate(stream, 1):
            line = raw.rstrip('\n')
            stripped = line.strip()
            if not stripped or stripped[0] in '#;':
                continue
            if line[0] in ' \t' and last_key is not None:
                self.sections[section][last_key] += '\n' + stripped
                continue
            if stripped.startswith('['):
                if not stripped.endswith(']'):
                    raise ConfigError(lineno, 'unterminated section header')
                section = stripped[1:-1].strip().lower()
                if section in self.sections:
                    raise ConfigError(lineno, 'duplicate section %r' % section)
                self.sections[section] = {}
                last_key = None
                continue
            if section is None:
                raise ConfigError(lineno, 'key outside any section')
            for sep in ('=', ':'):
                if sep in stripped:
                    key, _, value = stripped.partition(sep)
                    break
            else:
                raise ConfigError(lineno, 'expected key = value')
            key = key.strip().lower()
            if not key:
                raise ConfigError(lineno, 'empty key')
            self.sections[section][key] = value.strip()
            self.lines[(section, key)] = lineno
            last_key = key
        return self

    def get(self, section, key, default=None, depth=0):
        try:
            value = self.sections[section][key]
        except KeyError:
            if default is not None:
                return default
            raise KeyError('%s.%s' % (section, key))
        if depth > 8:
            raise ConfigError(self.lines.get((section, key), 0), 'interpolation too deep')
        out = []
        i = 0
        while i < len(value):
            j = value.find('${', i)
            if j < 0:
                out.append(value[i:])
                break
            k = value.find('}', j)
            if k < 0:
                raise ConfigError(self.lines[(section, key)], 'unterminated ${')
            out.append(value[i:j])
            ref = value[j + 2:k]
            sec, _, name = ref.rpartition(':')
            out.append(self.get(sec or section, name, depth=depth + 1))
            i = k + 1
        return ''.join(out)

    def getint(self, section, key, lo=None, hi=None):
        text = self.get(section, key)
        try:
            v = int(text, 0)
        except ValueError:
            raise ConfigError(self.lines[(section, key)], '%s.%s: not an integer: %r' % (section, key, text))
        if (lo is not None and v < lo) or (hi is not None and v > hi):
            raise ConfigError(self.lines[(section, key)], '%s.%s=%d out of range %s..%s' % (section, key, v, lo, hi))
        return v

    def getbool(self, section, key):
        text = self.get(section, key).lower()
        if text in self.TRUE:
            return True
        if text in self.FALSE:
            return False
        raise ConfigError(self.lines[(section, key)], '%s.%s: not a boolean: %r' % (section, key, text))

    def getlist(self, section, key):
        return [item.strip() for item in self.get(section, key).replace('\n', ',').split(',') if item.strip()]

    def write(self, stream):
        for name in sorted(self.sections):
            stream.write('[%s]\n' % name)
            for key in sorted(self.sections[name]):
                value = self.sections[name][key].replace('\n', '\n    ')
                stream.write('%s = %s\n' % (key, value))
            stream.write('\n')


TEXT = """# sample configuration
[Paths]
root = /srv/app
logs = ${root}/logs
cache: ${root}/cache   ; not a comment here

[server]
host = 0.0.0.0
port = 8080
workers = 0x10
debug = Yes
allowed = alpha, beta,
    gamma
    delta , epsilon
banner = Serving from ${paths:root} on port ${port}

[limits]
max_upload = 10485760
timeout = 30s
ratio = 7
"""

cfg = Config().read(io.StringIO(TEXT))
print(sorted(cfg.sections), sorted(cfg.sections['server']))
print(cfg.get('paths', 'logs'), '|', cfg.get('paths', 'cache'))
print(cfg.getint('server', 'port', 1, 65535), cfg.getint('server', 'workers'), cfg.getbool('server', 'debug'))
print(cfg.getlist('server', 'allowed'))
print(cfg.get('server', 'banner'))
print(cfg.get('server', 'missing', 'fallback'), cfg.getint('limits', 'max_upload') // 2 ** 20)
for call in [lambda: cfg.getint('limits', 'timeout'), lambda: cfg.getint('limits', 'ratio', 1, 5),
             lambda: cfg.getbool('server', 'host'), lambda: cfg.get('nope', 'x')]:
    try:
        print(call())
    except ConfigError as e:
        print('ConfigError', e, '(line %d)' % e.lineno)
    except KeyError as e:
        print('KeyError', e.args[0])
out = io.StringIO()
cfg.write(out)
text2 = out.getvalue()
print(text2.count('\n'), text2.splitlines()[:3])
again = Config().read(io.StringIO(text2))
print(again.sections == cfg.sections, again.getlist('server', 'allowed') == cfg.getlist('server', 'allowed'))
for bad in ['key = 1\n', '[a]\n[a]\n', '[a\n', '[a]\njust words\n', '[a]\n = 3\n',
            '[a]\nx = ${x}\n', '[a]\nx = ${y\n']:
    try:
        c = Config().read(io.StringIO(bad))
        print(repr(bad), '->', c.get('a', 'x'))
    except ConfigError as e:
        print(repr(bad), '->', e)
