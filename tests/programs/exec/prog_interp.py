# args: --pystack 16k
# A small interpreter: tokenizer, recursive-descent parser to a tree of
# tuples, and an evaluator with variables, functions and error reporting.

class ParseError(Exception):
    pass

def tokenize(src):
    toks = []
    i = 0
    while i < len(src):
        c = src[i]
        if c in ' \t':
            i += 1
        elif c.isdigit():
            j = i
            while j < len(src) and src[j].isdigit():
                j += 1
            toks.append(('num', int(src[i:j])))
            i = j
        elif c.isalpha() or c == '_':
            j = i
            while j < len(src) and (src[j].isalpha() or src[j].isdigit() or src[j] == '_'):
                j += 1
            toks.append(('name', src[i:j]))
            i = j
        elif c in '+-*/%()=,<':
            toks.append(('op', c))
            i += 1
        else:
            raise ParseError('bad character %r at %d' % (c, i))
    toks.append(('end', None))
    return toks

class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.pos = 0

    def peek(self):
        return self.toks[self.pos]

    def take(self, kind=None, value=None):
        tok = self.toks[self.pos]
        if (kind and tok[0] != kind) or (value and tok[1] != value):
            raise ParseError('expected %s, got %s' % (value or kind, tok[1]))
        self.pos += 1
        return tok

    def statement(self):
        if self.peek() == ('name', 'def'):
            self.take()
            name = self.take('name')[1]
            self.take('op', '(')
            params = []
            while self.peek() != ('op', ')'):
                params.append(self.take('name')[1])
                if self.peek() == ('op', ','):
                    self.take()
            self.take('op', ')')
            self.take('op', '=')
            return ('def', name, params, self.expr())
        if self.toks[self.pos + 1] == ('op', '=') and self.peek()[0] == 'name':
            name = self.take()[1]
            self.take()
            return ('set', name, self.expr())
        return self.expr()

    def expr(self):
        node = self.arith()
        if self.peek() == ('op', '<'):
            self.take()
            node = ('<', node, self.arith())
        return node

    def arith(self):
        node = self.term()
        while self.peek()[0] == 'op' and self.peek()[1] in '+-':
            op = self.take()[1]
            node = (op, node, self.term())
        return node

    def term(self):
        node = self.unary()
        while self.peek()[0] == 'op' and self.peek()[1] in '*/%':
            op = self.take()[1]
            node = (op, node, self.unary())
        return node

    def unary(self):
        if self.peek() == ('op', '-'):
            self.take()
            return ('neg', self.unary())
        return self.atom()

    def atom(self):
        kind, value = self.peek()
        if kind == 'num':
            self.take()
            return ('num', value)
        if kind == 'name':
            self.take()
            if value == 'if':
                cond = self.expr()
                self.take('name', 'then')
                yes = self.expr()
                self.take('name', 'else')
                return ('if', cond, yes, self.expr())
            if self.peek() == ('op', '('):
                self.take()
                args = []
                while self.peek() != ('op', ')'):
                    args.append(self.expr())
                    if self.peek() == ('op', ','):
                        self.take()
                self.take('op', ')')
                return ('call', value, args)
            return ('var', value)
        if (kind, value) == ('op', '('):
            self.take()
            node = self.expr()
            self.take('op', ')')
            return node
        raise ParseError('unexpected %s' % (value,))

OPS = {
    '+': lambda a, b: a + b,
    '-': lambda a, b: a - b,
    '*': lambda a, b: a * b,
    '/': lambda a, b: a // b,
    '%': lambda a, b: a % b,
    '<': lambda a, b: 1 if a < b else 0,
}

def evaluate(node, env, funcs):
    kind = node[0]
    if kind == 'num':
        return node[1]
    if kind == 'var':
        if node[1] not in env:
            raise NameError('unknown variable ' + node[1])
        return env[node[1]]
    if kind == 'neg':
        return -evaluate(node[1], env, funcs)
    if kind == 'if':
        if evaluate(node[1], env, funcs):
            return evaluate(node[2], env, funcs)
        return evaluate(node[3], env, funcs)
    if kind == 'call':
        params, body = funcs[node[1]]
        args = [evaluate(a, env, funcs) for a in node[2]]
        return evaluate(body, dict(zip(params, args)), funcs)
    return OPS[kind](evaluate(node[1], env, funcs), evaluate(node[2], env, funcs))

def run(lines):
    env, funcs = {}, {}
    for line in lines:
        try:
            tree = Parser(tokenize(line)).statement()
            if tree[0] == 'def':
                funcs[tree[1]] = (tree[2], tree[3])
                print('defined', tree[1])
            elif tree[0] == 'set':
                env[tree[1]] = evaluate(tree[2], env, funcs)
                print(tree[1], '=', env[tree[1]])
            else:
                print(evaluate(tree, env, funcs))
        except ParseError as e:
            print('parse error:', e)
        except (NameError, ZeroDivisionError, KeyError) as e:
            print('runtime error:', type(e).__name__)

run([
    '1 + 2 * 3',
    '(1 + 2) * 3',
    'x = 7',
    'y = x * x - 1',
    '-y % 10',
    'def sq(n) = n * n',
    'def fact(n) = if n < 2 then 1 else n * fact(n - 1)',
    'def fib(n) = if n < 2 then n else fib(n - 1) + fib(n - 2)',
    'sq(x) + fact(10)',
    'fib(15)',
    '1 / 0',
    'z + 1',
    'nope(1)',
    '3 $ 4',
    '(1 + 2',
])
