# A two-pass assembler for a small register machine, encoding to bytes,
# a disassembler and an emulator with flags, a stack and memory, running
# programs for gcd, a multiplication table and a bubble sort in memory.

OPS = ['halt', 'li', 'mov', 'add', 'sub', 'mul', 'divmod', 'cmp', 'jmp', 'jz', 'jnz', 'jlt',
       'ld', 'st', 'push', 'pop', 'call', 'ret', 'out', 'addi']
CODE = {name: i for i, name in enumerate(OPS)}
FORMS = {'halt': '', 'li': 'ri', 'mov': 'rr', 'add': 'rr', 'sub': 'rr', 'mul': 'rr', 'divmod': 'rr',
         'cmp': 'rr', 'jmp': 'a', 'jz': 'a', 'jnz': 'a', 'jlt': 'a', 'ld': 'rr', 'st': 'rr',
         'push': 'r', 'pop': 'r', 'call': 'a', 'ret': '', 'out': 'r', 'addi': 'ri'}


class AsmError(Exception):
    pass


def assemble(src):
    labels, lines, addr = {}, [], 0
    for lineno, raw in enumerate(src.splitlines(), 1):
        line = raw.split(';')[0].strip()
        if not line:
            continue
        if line.endswith(':'):
            name = line[:-1]
            if name in labels:
                raise AsmError('line %d: duplicate label %s' % (lineno, name))
            labels[name] = addr
            continue
        op, _, rest = line.partition(' ')
        if op not in FORMS:
            raise AsmError('line %d: unknown op %r' % (lineno, op))
        args = [a.strip() for a in rest.split(',')] if rest.strip() else []
        form = FORMS[op]
        if len(args) != len(form):
            raise AsmError('line %d: %s takes %d operands' % (lineno, op, len(form)))
        lines.append((lineno, op, args))
        addr += 1 + sum(2 if f in 'ia' else 1 for f in form)
    out = bytearray()
    for lineno, op, args in lines:
        out.append(CODE[op])
        for kind, a in zip(FORMS[op], args):
            if kind == 'r':
                if not (a[0] == 'r' and a[1:].isdigit() and int(a[1:]) < 8):
                    raise AsmError('line %d: bad register %r' % (lineno, a))
                out.append(int(a[1:]))
            else:
                if a in labels:
                    v = labels[a]
                else:
                    try:
                        v = int(a, 0)
                    except ValueError:
                        raise AsmError('line %d: unknown label %r' % (lineno, a))
                out.extend((v & 0xffff).to_bytes(2, 'little'))
    return bytes(out), labels


def disassemble(code):
    pc, out = 0, []
    while pc < len(code):
        op = OPS[code[pc]]
        start = pc
        pc += 1
        args = []
        for kind in FORMS[op]:
            if kind == 'r':
                args.append('r%d' % code[pc])
                pc += 1
            else:
                args.append('%d' % int.from_bytes(code[pc:pc + 2], 'little'))
                pc += 2
        out.append('%04x %s %s' % (start, op, ', '.join(args)))
    return out


def run(code, memory=None, max_steps=100000):
    r = [0] * 8
    mem = memory if memory is not None else [0] * 64
    stack, output = [], []
    pc = steps = 0
    zero = neg = False

    def s16(v):
        return v - 0x10000 if v & 0x8000 else v

    while True:
        steps += 1
        if steps > max_steps:
            raise RuntimeError('step limit')
        op = OPS[code[pc]]
        a = code[pc + 1] if pc + 1 < len(code) else 0
        b = code[pc + 2] if pc + 2 < len(code) else 0
        imm = int.from_bytes(code[pc + 1:pc + 3], 'little')
        imm2 = s16(int.from_bytes(code[pc + 2:pc + 4], 'little'))
        pc += 1 + sum(2 if f in 'ia' else 1 for f in FORMS[op])
        if op == 'halt':
            return output, r, steps
        elif op == 'li':
            r[a] = imm2
        elif op == 'addi':
            r[a] += imm2
        elif op == 'mov':
            r[a] = r[b]
        elif op == 'add':
            r[a] += r[b]
        elif op == 'sub':
            r[a] -= r[b]
        elif op == 'mul':
            r[a] *= r[b]
        elif op == 'divmod':
            r[a], r[b] = divmod(r[a], r[b])
        elif op == 'cmp':
            zero, neg = r[a] == r[b], r[a] < r[b]
        elif op == 'jmp' or (op == 'jz' and zero) or (op == 'jnz' and not zero) or (op == 'jlt' and neg):
            pc = imm
        elif op == 'ld':
            r[a] = mem[r[b]]
        elif op == 'st':
            mem[r[b]] = r[a]
        elif op == 'push':
            stack.append(r[a])
        elif op == 'pop':
            r[a] = stack.pop()
        elif op == 'call':
            stack.append(pc)
            pc = imm
        elif op == 'ret':
            pc = stack.pop()
        elif op == 'out':
            output.append(r[a])


GCD = """
    li r0, 1071
    li r1, 462
loop:
    li r7, 0
    cmp r1, r7
    jz done
    mov r2, r0
    mov r3, r1
    divmod r2, r1   ; r2 = quotient, r1 = remainder
    mov r0, r3
    push r1         ; round trip through the stack
    pop r1
    jmp loop
done:
    out r0
    halt
"""

TABLE = """
    li r0, 1
outer:
    li r1, 1
inner:
    mov r2, r0
    mul r2, r1
    out r2
    addi r1, 1
    li r7, 5
    cmp r1, r7
    jlt inner
    jz inner
    addi r0, 1
    li r7, 4
    cmp r0, r7
    jlt outer
    call finish
    halt
finish:
    li r6, -1
    out r6
    ret
"""

SORT = """
    li r5, 8        ; n
    li r0, 0        ; i
iloop:
    li r1, 0        ; j
jloop:
    mov r2, r1
    addi r2, 1
    ld r3, r1
    ld r4, r2
    cmp r4, r3
    jlt swap
    jmp next
swap:
    st r4, r1
    st r3, r2
next:
    addi r1, 1
    mov r6, r5
    addi r6, -1
    cmp r1, r6
    jlt jloop
    addi r0, 1
    cmp r0, r5
    jlt iloop
    halt
"""

code, labels = assemble(GCD)
print(len(code), sorted(labels.items()))
print('\n'.join(disassemble(code)[:6]))
out, regs, steps = run(code)
print('gcd ->', out, 'steps', steps)
code, _ = assemble(TABLE)
out, regs, steps = run(code)
print('table ->', out, steps)
code, labels = assemble(SORT)
mem = [5, -3, 9, 0, 12, 7, -8, 2] + [0] * 8
out, regs, steps = run(code, mem)
print('sorted ->', mem[:8], steps, code.hex()[:24])
for bad in ['foo r1', 'li r9, 3', 'jmp nowhere', 'x:\nx:\nhalt', 'add r1']:
    try:
        assemble(bad)
    except AsmError as e:
        print('AsmError:', e)
try:
    run(assemble('spin:\n jmp spin')[0], max_steps=1000)
except RuntimeError as e:
    print('RuntimeError:', e)
