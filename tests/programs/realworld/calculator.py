# args: --pystack 32k
# A tokenizer, a recursive-descent parser to an AST, a compiler to a stack
# machine and the machine itself, for integer arithmetic with variables.

class CalcError(Exception):
    pass


class Token:
    __slots__ = ('kind', 'text', 'pos')

    def __init__(self, kind, text, pos):
        self.kind = kind
        self.text = text
        self.pos = pos

    def __repr__(self):
        return 'Token(%s, %r)' % (self.kind, self.text)


def tokenize(src):
    i = 0
    while i < len(src):
        ch = src[i]
        if ch.isspace():
            i += 1
        elif ch.isdigit():
            j = i
            while j < len(src) and src[j].isdigit():
                j += 1
            yield Token('num', src[i:j], i)
            i = j
        elif ch.isalpha() or ch == '_':
            j = i
            while j < len(src) and (src[j].isalpha() or src[j].isdigit() or src[j] == '_'):
                j += 1
            yield Token('name', src[i:j], i)
            i = j
        elif src.startswith('**', i):
            yield Token('op', '**', i)
            i += 2
        elif ch in '+-*/%()=':
            yield Token('op', ch, i)
            i += 1
        else:
            raise CalcError('bad character %r at %d' % (ch, i))
    yield Token('end', '', len(src))


class Parser:
    def __init__(self, src):
        self.tokens = list(tokenize(src))
        self.i = 0

    def peek(self):
        return self.tokens[self.i]

    def next(self):
        tok = self.tokens[self.i]
        self.i += 1
        return tok

    def expect(self, text):
        tok = self.next()
        if tok.text != text:
            raise CalcError('expected %r at %d, got %r' % (text, tok.pos, tok.text))

    def statement(self):
        if self.peek().kind == 'name' and self.tokens[self.i + 1].text == '=':
            name = self.next().text
            self.next()
            node = ('assign', name, self.expr())
        else:
            node = self.expr()
        if self.peek().kind != 'end':
            raise CalcError('trailing input at %d' % self.peek().pos)
        return node

    def expr(self):
        node = self.term()
        while self.peek().text in ('+', '-'):
            op = self.next().text
            node = (op, node, self.term())
        return node

    def term(self):
        node = self.factor()
        while self.peek().text in ('*', '/', '%'):
            op = self.next().text
            node = (op, node, self.factor())
        return node

    def factor(self):
        if self.peek().text == '-':
            self.next()
            return ('neg', self.factor())
        base = self.atom()
        if self.peek().text == '**':
            self.next()
            return ('**', base, self.factor())
        return base

    def atom(self):
        tok = self.next()
        if tok.kind == 'num':
            return ('num', int(tok.text))
        if tok.kind == 'name':
            return ('var', tok.text)
        if tok.text == '(':
            node = self.expr()
            self.expect(')')
            return node
        raise CalcError('unexpected %r at %d' % (tok.text or 'end', tok.pos))


def compile_node(node, code):
    kind = node[0]
    if kind == 'num':
        code.append(('push', node[1]))
    elif kind == 'var':
        code.append(('load', node[1]))
    elif kind == 'neg':
        compile_node(node[1], code)
        code.append(('neg', None))
    elif kind == 'assign':
        compile_node(node[2], code)
        code.append(('store', node[1]))
    else:
        compile_node(node[1], code)
        compile_node(node[2], code)
        code.append(('bin', kind))
    return code


BINOPS = {
    '+': lambda a, b: a + b,
    '-': lambda a, b: a - b,
    '*': lambda a, b: a * b,
    '/': lambda a, b: a // b,
    '%': lambda a, b: a % b,
    '**': lambda a, b: a ** b,
}


def run(code, env):
    stack = []
    for op, arg in code:
        if op == 'push':
            stack.append(arg)
        elif op == 'load':
            if arg not in env:
                raise CalcError('undefined variable ' + arg)
            stack.append(env[arg])
        elif op == 'store':
            env[arg] = stack[-1]
        elif op == 'neg':
            stack.append(-stack.pop())
        else:
            b = stack.pop()
            a = stack.pop()
            if arg in '/%' and b == 0:
                raise CalcError('division by zero')
            stack.append(BINOPS[arg](a, b))
    assert len(stack) == 1, stack
    return stack[0]


env = {}
lines = [
    "1 + 2 * 3", "(1 + 2) * 3", "2 ** 3 ** 2", "-2 ** 2", "x = 7 * 6", "x - 2",
    "y = x ** 5 % 1000", "x * y", "17 / 5", "-17 / 5", "-17 % 5", "2 ** 100",
    "z", "1 / (x - 42)", "3 +", "4 $ 4", "(1 + 2", "1 2", "big = 3 ** 60 - 1",
    "big / 7 ** 10",
]
for line in lines:
    try:
        ast = Parser(line).statement()
        code = compile_node(ast, [])
        print('%-20s => %s' % (line, run(code, env)))
    except CalcError as e:
        print('%-20s !! %s' % (line, e))
print(list(tokenize("a1 = (b_2**3)"))[:4])
print(compile_node(Parser("a = -(1 + b) * 2").statement(), []))
print(sorted(env.items()))
