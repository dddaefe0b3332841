# A pure-Python tokenizer, recursive-descent parser and evaluator for integer
# expressions with variables, run over generated expressions.
import sys


class Token:
    def __init__(self, kind, text):
        self.kind = kind
        self.text = text


def tokenize(src):
    toks = []
    i = 0
    n = len(src)
    while i < n:
        c = src[i]
        if c == " ":
            i += 1
        elif c.isdigit():
            j = i
            while j < n and src[j].isdigit():
                j += 1
            toks.append(Token("num", src[i:j]))
            i = j
        elif c.isalpha():
            j = i
            while j < n and src[j].isalpha():
                j += 1
            toks.append(Token("name", src[i:j]))
            i = j
        else:
            toks.append(Token("op", c))
            i += 1
    toks.append(Token("end", ""))
    return toks


class Num:
    def __init__(self, v):
        self.v = v

    def eval(self, env):
        return self.v


class Var:
    def __init__(self, name):
        self.name = name

    def eval(self, env):
        return env[self.name]


class BinOp:
    def __init__(self, op, left, right):
        self.op = op
        self.left = left
        self.right = right

    def eval(self, env):
        a = self.left.eval(env)
        b = self.right.eval(env)
        op = self.op
        if op == "+":
            return a + b
        if op == "-":
            return a - b
        if op == "*":
            return a * b % 1000003
        if op == "%":
            return a % b if b else 0
        return a


class Parser:
    def __init__(self, toks):
        self.toks = toks
        self.pos = 0

    def peek(self):
        return self.toks[self.pos]

    def take(self):
        t = self.toks[self.pos]
        self.pos += 1
        return t

    def expr(self):
        node = self.term()
        while self.peek().text in ("+", "-"):
            op = self.take().text
            node = BinOp(op, node, self.term())
        return node

    def term(self):
        node = self.atom()
        while self.peek().text in ("*", "%"):
            op = self.take().text
            node = BinOp(op, node, self.atom())
        return node

    def atom(self):
        t = self.take()
        if t.kind == "num":
            return Num(int(t.text))
        if t.kind == "name":
            return Var(t.text)
        if t.text == "(":
            node = self.expr()
            self.take()
            return node
        raise ValueError("bad token " + t.text)


def gen_expr(seed, depth):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    if depth == 0 or seed % 5 == 0:
        if seed & 16:
            return seed, "xyz"[seed % 3]
        return seed, str(seed % 1000)
    seed, left = gen_expr(seed, depth - 1)
    seed, right = gen_expr(seed, depth - 1)
    op = "+-*%"[(seed >> 5) % 4]
    if (seed >> 9) & 1:
        return seed, "(" + left + " " + op + " " + right + ")"
    return seed, left + " " + op + " " + right


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    seed = 1
    total = 0
    ntok = 0
    for i in range(n):
        seed, src = gen_expr(seed, 6)
        toks = tokenize(src)
        ntok += len(toks)
        tree = Parser(toks).expr()
        for k in range(3):
            env = {"x": i + k, "y": 7 * k + 1, "z": i % 11}
            total = (total + tree.eval(env)) % 1000000007
    print(total, ntok)


main()
