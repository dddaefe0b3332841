# args: --pystack 64k
# A tiny Lisp: reader, environments with lexical scope, special forms
# (quote if define lambda let begin set!), closures, recursion and errors.

class LispError(Exception):
    pass


class Symbol(str):
    pass


def tokenize(src):
    return src.replace('(', ' ( ').replace(')', ' ) ').replace("'", " ' ").split()


def read(tokens):
    if not tokens:
        raise LispError('unexpected EOF')
    tok = tokens.pop(0)
    if tok == '(':
        lst = []
        while tokens and tokens[0] != ')':
            lst.append(read(tokens))
        if not tokens:
            raise LispError('missing )')
        tokens.pop(0)
        return lst
    if tok == ')':
        raise LispError('unexpected )')
    if tok == "'":
        return [Symbol('quote'), read(tokens)]
    try:
        return int(tok)
    except ValueError:
        return Symbol(tok)


class Env:
    def __init__(self, names=(), values=(), outer=None):
        self.vars = dict(zip(names, values))
        self.outer = outer

    def find(self, name):
        env = self
        while env is not None:
            if name in env.vars:
                return env
            env = env.outer
        raise LispError('unbound symbol: ' + name)


class Lambda:
    def __init__(self, params, body, env):
        self.params, self.body, self.env = params, body, env

    def __call__(self, *args):
        if len(args) != len(self.params):
            raise LispError('expected %d args, got %d' % (len(self.params), len(args)))
        return evaluate(self.body, Env(self.params, args, self.env))


def standard_env():
    env = Env()
    env.vars.update({
        '+': lambda *a: sum(a), '-': lambda a, b=None: -a if b is None else a - b,
        '*': lambda a, b: a * b, '/': lambda a, b: a // b, '<': lambda a, b: a < b,
        '=': lambda a, b: a == b, '>': lambda a, b: a > b, 'mod': lambda a, b: a % b,
        'car': lambda l: l[0], 'cdr': lambda l: l[1:], 'cons': lambda a, l: [a] + l,
        'list': lambda *a: list(a), 'null?': lambda l: l == [], 'not': lambda x: not x,
        'length': len, 'apply': lambda f, args: f(*args),
        'map': lambda f, l: [f(x) for x in l], 'filter': lambda f, l: [x for x in l if f(x)],
    })
    return env


def evaluate(x, env):
    while True:
        if isinstance(x, Symbol):
            return env.find(x).vars[x]
        if not isinstance(x, list):
            return x
        if not x:
            raise LispError('empty application')
        op = x[0]
        if op == 'quote':
            return x[1]
        if op == 'if':
            x = x[2] if evaluate(x[1], env) not in (False, [], 0) else (x[3] if len(x) > 3 else [])
            continue
        if op == 'define':
            env.vars[x[1]] = evaluate(x[2], env)
            return None
        if op == 'set!':
            env.find(x[1]).vars[x[1]] = evaluate(x[2], env)
            return None
        if op == 'lambda':
            return Lambda(x[1], x[2], env)
        if op == 'let':
            names = [b[0] for b in x[1]]
            vals = [evaluate(b[1], env) for b in x[1]]
            x, env = x[2], Env(names, vals, env)
            continue
        if op == 'begin':
            for e in x[1:-1]:
                evaluate(e, env)
            x = x[-1]
            continue
        proc = evaluate(op, env)
        args = [evaluate(a, env) for a in x[1:]]
        if isinstance(proc, Lambda):
            if len(args) != len(proc.params):
                raise LispError('expected %d args, got %d' % (len(proc.params), len(args)))
            x, env = proc.body, Env(proc.params, args, proc.env)
            continue
        if not callable(proc):
            raise LispError('not a procedure: %s' % to_str(proc))
        return proc(*args)


def to_str(v):
    if v is True:
        return '#t'
    if v is False:
        return '#f'
    if isinstance(v, list):
        return '(' + ' '.join(to_str(e) for e in v) + ')'
    if isinstance(v, Lambda):
        return '<lambda>'
    return str(v)


PROGRAM = """
(define fact (lambda (n) (if (< n 2) 1 (* n (fact (- n 1))))))
(fact 10)
(fact 30)
(define fib (lambda (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))))
(map fib '(0 1 2 3 4 5 6 7 8 9 10))
(define make-counter (lambda () (let ((n 0)) (lambda () (begin (set! n (+ n 1)) n)))))
(define c (make-counter))
(c)
(c)
(c)
(define count-down (lambda (n acc) (if (= n 0) acc (count-down (- n 1) (+ acc 1)))))
(count-down 5000 0)
(filter (lambda (x) (= (mod x 3) 0)) '(1 2 3 4 5 6 7 8 9))
(define compose (lambda (f g) (lambda (x) (f (g x)))))
((compose car cdr) '(1 2 3))
(cons 0 (list 1 2 (list 3 4)))
(let ((a 2) (b 3)) (+ a b (* a b)))
(apply + '(1 2 3 4))
(length '(a b c))
(null? '())
(car '())
(undefined-fn 1)
(1 2 3)
(fact 1 2)
(+ 1 (
)
"""

env = standard_env()
buf = tokenize(PROGRAM)
while buf:
    try:
        expr = read(buf)
        value = evaluate(expr, env)
        if value is not None:
            print(to_str(value))
    except LispError as e:
        print('error:', e)
    except IndexError:
        print('error: index out of range')
print(sorted(k for k in env.vars if not isinstance(env.vars[k], Lambda))[:6])
print(isinstance(Symbol('x'), str), Symbol('ab') + 'c', to_str(read(tokenize("(a 'b (c))"))))
