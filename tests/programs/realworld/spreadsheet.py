# args: --pystack 32k
# A small spreadsheet: cells hold numbers, text or formulas with cell
# references, ranges and functions; evaluation is lazy with memoisation,
# cycle detection and error values that propagate like a real sheet.

class CellError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def col_index(letters):
    n = 0
    for ch in letters:
        n = n * 26 + (ord(ch) - 64)
    return n


def parse_ref(ref):
    i = 0
    while i < len(ref) and ref[i].isalpha():
        i += 1
    if i == 0 or i == len(ref) or not ref[i:].isdigit():
        raise CellError('#REF!')
    return col_index(ref[:i].upper()), int(ref[i:])


def ref_name(col, row):
    letters = ''
    while col:
        col, rem = divmod(col - 1, 26)
        letters = chr(65 + rem) + letters
    return '%s%d' % (letters, row)


class Sheet:
    FUNCS = {
        'SUM': lambda xs: sum(xs),
        'MAX': lambda xs: max(xs),
        'MIN': lambda xs: min(xs),
        'COUNT': lambda xs: len(xs),
        'AVG': lambda xs: sum(xs) // len(xs) if xs else 0,
    }

    def __init__(self):
        self.raw = {}
        self.cache = {}
        self.evaluating = set()

    def set(self, ref, text):
        self.raw[parse_ref(ref)] = text
        self.cache.clear()

    def value(self, ref):
        key = parse_ref(ref) if isinstance(ref, str) else ref
        if key in self.cache:
            return self.cache[key]
        if key in self.evaluating:
            raise CellError('#CYCLE!')
        self.evaluating.add(key)
        try:
            v = self.compute(self.raw.get(key, ''))
        except CellError as e:
            v = e
        finally:
            self.evaluating.discard(key)
        self.cache[key] = v
        return v

    def compute(self, text):
        if text.startswith('='):
            return Formula(self, text[1:]).run()
        if text.lstrip('-').isdigit():
            return int(text)
        return text

    def number(self, key):
        v = self.value(key)
        if isinstance(v, CellError):
            raise v
        if v == '':
            return 0
        if not isinstance(v, int):
            raise CellError('#VALUE!')
        return v

    def display(self, ref):
        v = self.value(ref)
        return v.code if isinstance(v, CellError) else str(v)


class Formula:
    def __init__(self, sheet, text):
        self.sheet = sheet
        self.toks = self.lex(text)
        self.i = 0

    @staticmethod
    def lex(text):
        toks, i = [], 0
        while i < len(text):
            ch = text[i]
            if ch.isspace():
                i += 1
            elif ch.isalpha() or ch.isdigit():
                j = i
                while j < len(text) and (text[j].isalpha() or text[j].isdigit()):
                    j += 1
                toks.append(text[i:j].upper())
                i = j
            elif ch in '+-*/(),:':
                toks.append(ch)
                i += 1
            else:
                raise CellError('#SYNTAX!')
        return toks

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else None

    def take(self):
        tok = self.peek()
        self.i += 1
        return tok

    def run(self):
        v = self.expr()
        if self.peek() is not None:
            raise CellError('#SYNTAX!')
        return v

    def expr(self):
        v = self.term()
        while self.peek() in ('+', '-'):
            v = v + self.term() if self.take() == '+' else v - self.term()
        return v

    def term(self):
        v = self.atom()
        while self.peek() in ('*', '/'):
            op = self.take()
            rhs = self.atom()
            if op == '*':
                v *= rhs
            elif rhs == 0:
                raise CellError('#DIV/0!')
            else:
                v //= rhs
        return v

    def atom(self):
        tok = self.take()
        if tok is None:
            raise CellError('#SYNTAX!')
        if tok == '-':
            return -self.atom()
        if tok == '(':
            v = self.expr()
            if self.take() != ')':
                raise CellError('#SYNTAX!')
            return v
        if tok.isdigit():
            return int(tok)
        if tok in Sheet.FUNCS:
            if self.take() != '(':
                raise CellError('#SYNTAX!')
            values = self.args()
            return Sheet.FUNCS[tok](values)
        return self.sheet.number(parse_ref(tok))

    def args(self):
        values = []
        while True:
            start = self.take()
            if self.peek() == ':':
                self.take()
                (c1, r1), (c2, r2) = parse_ref(start), parse_ref(self.take())
                for c in range(min(c1, c2), max(c1, c2) + 1):
                    for r in range(min(r1, r2), max(r1, r2) + 1):
                        values.append(self.sheet.number((c, r)))
            else:
                self.i -= 1
                values.append(self.expr())
            tok = self.take()
            if tok == ')':
                return values
            if tok != ',':
                raise CellError('#SYNTAX!')


sheet = Sheet()
data = {'A1': 'item', 'B1': 'qty', 'C1': 'price', 'D1': 'total',
        'A2': 'pens', 'B2': '12', 'C2': '3', 'D2': '=B2*C2',
        'A3': 'books', 'B3': '4', 'C3': '25', 'D3': '=B3*C3',
        'A4': 'bags', 'B4': '2', 'C4': '40', 'D4': '=B4 * C4',
        'A5': 'sum', 'B5': '=SUM(B2:B4)', 'D5': '=SUM(D2:D4)',
        'A6': 'stats', 'B6': '=MAX(D2:D4) - MIN(D2:D4)', 'C6': '=AVG(D2:D4)', 'D6': '=COUNT(A2:A4, 1, 2)',
        'E1': '=E2+1', 'E2': '=E1+1', 'E3': '=E1*2', 'F1': '=10/(B2-12)', 'F2': '=F1+1',
        'F3': '=A2+1', 'F4': '=(1+2', 'F5': '=2*(3+4)-5/2', 'F6': '=-B2+-(-3)', 'G1': '=ZZ99+AA1', 'G2': '=1 $ 2'}
for ref, text in data.items():
    sheet.set(ref, text)
for row in range(1, 7):
    print(' | '.join('%-8s' % sheet.display(ref_name(col, row)) for col in range(1, 8)))
sheet.set('C2', '5')
print(sheet.display('D2'), sheet.display('D5'), sheet.display('C6'))
sheet.set('E1', '7')
print(sheet.display('E2'), sheet.display('E3'))
print([ref_name(c, 1) for c in (1, 26, 27, 52, 53, 702, 703)], [parse_ref(r) for r in ('A1', 'Z9', 'AA10', 'ZZ1', 'AAA1')])
for bad in ['1A', 'A', '', 'A1B']:
    try:
        parse_ref(bad)
    except CellError as e:
        print(repr(bad), e.code)
