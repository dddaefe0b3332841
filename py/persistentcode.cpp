// The .zvy loader (with its validation of code units) and writer.
#include "py/persistentcode.h"

#include <cstring>

#include "py/bc.h"
#include "py/bc0.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/unicode.h"

// Static qstrs are the first 217 numbers: fixed for every build.
#define ZV_ZVY_NUM_STATIC_QSTRS (217)
// Sanity bounds on counts read from a file (far above anything the compiler
// makes, far below anything that could overflow a size computation).
#define ZV_ZVY_MAX_COUNT (0x100000u)
#define ZV_ZVY_MAX_TUPLE_DEPTH (32)

namespace {

struct Loader {
    zv_reader_t *reader;
    size_t n_qstr;
    size_t n_obj;
    const uint16_t *qstr_table;
    const zv_obj_t *obj_table;  // loaded before any code unit
};

ZV_NORETURN void raise_incompatible() {
    zv_raise_ValueError(ZV_MSG("incompatible .zvy file"));
}

byte read_byte(Loader *ld) {
    const zv_reader_byte_t b = ld->reader->readbyte(ld->reader->data);
    if (b == ZV_READER_EOF) {
        raise_incompatible();  // the file ends before the data it announces
    }
    return (byte)b;
}

void read_bytes(Loader *ld, byte *buf, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        buf[i] = read_byte(ld);
    }
}

size_t read_uint(Loader *ld) {
    size_t v = 0;
    for (int n = 0;; ++n) {
        const byte b = read_byte(ld);
        if (n == 5 || v > (SIZE_MAX >> 7)) {
            raise_incompatible();
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            return v;
        }
    }
}

size_t read_count(Loader *ld) {
    const size_t n = read_uint(ld);
    if (n > ZV_ZVY_MAX_COUNT) {
        raise_incompatible();
    }
    return n;
}

// Reads n bytes of text and the terminating 0 byte into a fresh block.
byte *read_text(Loader *ld, size_t n) {
    byte *buf = m_new(byte, n + 1);
    read_bytes(ld, buf, n);
    buf[n] = read_byte(ld);
    if (buf[n] != 0) {
        raise_incompatible();
    }
    return buf;
}

zv_obj_t load_obj(Loader *ld, int depth) {
    const byte kind = read_byte(ld);
    switch (kind) {
        case ZV_PERSISTENT_OBJ_NONE: return ZV_CONST_NONE;
        case ZV_PERSISTENT_OBJ_FALSE: return ZV_CONST_FALSE;
        case ZV_PERSISTENT_OBJ_TRUE: return ZV_CONST_TRUE;
        case ZV_PERSISTENT_OBJ_ELLIPSIS: return ZV_CONST_ELLIPSIS;
        case ZV_PERSISTENT_OBJ_TUPLE: {
            if (depth >= ZV_ZVY_MAX_TUPLE_DEPTH) {
                raise_incompatible();
            }
            const size_t n = read_count(ld);
            zv_obj_t t = zv_obj_new_tuple(n, nullptr);
            for (size_t i = 0; i < n; ++i) {
                ((zv_obj_tuple_t *)ZV_OBJ_TO_PTR(t))->items[i] = load_obj(ld, depth + 1);
            }
            return t;
        }
        case ZV_PERSISTENT_OBJ_STR:
        case ZV_PERSISTENT_OBJ_BYTES:
        case ZV_PERSISTENT_OBJ_INT:
        case ZV_PERSISTENT_OBJ_FLOAT:
        case ZV_PERSISTENT_OBJ_COMPLEX: {
            const size_t n = read_count(ld);
            byte *text = read_text(ld, n);
            zv_obj_t o;
            switch (kind) {
                case ZV_PERSISTENT_OBJ_STR: o = zv_obj_new_str((const char *)text, n); break;
                case ZV_PERSISTENT_OBJ_BYTES:
                    o = n == 0 ? ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj) : zv_obj_new_bytes(text, n);
                    break;
                case ZV_PERSISTENT_OBJ_INT: o = zv_parse_num_integer((const char *)text, n, 10, nullptr); break;
                case ZV_PERSISTENT_OBJ_FLOAT:
                    o = zv_parse_num_decimal((const char *)text, n, false, false, nullptr);
                    break;
                default: o = zv_parse_num_decimal((const char *)text, n, true, false, nullptr); break;
            }
            m_del(byte, text, n + 1);
            return o;
        }
        default:
            // A function table (native code) or an unknown kind: only a
            // corrupt or foreign file has these.
            raise_incompatible();
    }
}

// ---- Validation of one code unit -------------------------------------------------------

// A bounds-checked uint inside [*p, end).
bool take_uint(const byte **p, const byte *end, uint32_t *out) {
    uint32_t v = 0;
    for (int n = 0; n < 5; ++n) {
        if (*p >= end) {
            return false;
        }
        const byte b = *(*p)++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *out = v;
            return true;
        }
    }
    return false;
}

bool skip_sint(const byte **p, const byte *end) {
    for (int n = 0; n < 5; ++n) {
        if (*p >= end) {
            return false;
        }
        if (!(*(*p)++ & 0x80)) {
            return true;
        }
    }
    return false;
}

bool take_jump(const byte **p, const byte *end, bool is_signed, long *offset) {
    if (*p >= end) {
        return false;
    }
    const byte b0 = *(*p)++;
    long v;
    if (!(b0 & 0x80)) {
        v = b0;
        if (is_signed) {
            v -= 64;
        }
    } else {
        if (*p >= end) {
            return false;
        }
        v = (long)(b0 & 0x7F) | ((long)*(*p)++ << 7);
        if (is_signed) {
            v -= 0x4000;
        }
    }
    *offset = v;
    return true;
}

// ---- Value-stack discipline of one code unit ---------------------------------------------
//
// The interpreter trusts the code it runs: it pops without checking for an
// empty stack, reads the four for-loop words as raw indices, and takes the
// word at the top of a finally block as the marker of a pending return or
// jump. An abstract run over every path of the unit (jumps, exception
// handlers, the unwinding of break/continue/return through finally and with
// blocks) checks that no instruction pops below the stack or below the base
// of the block it runs in, that the stack stays clear of the local slots and
// the block records within their reserved room, and that words only the
// interpreter may make (loop words, unwind markers and what they carry) are
// used only by the instructions that consume them.

enum StackTag : byte {
    TAG_OBJ,    // an object made by the code
    TAG_NONE,   // None pushed as the "no exception" word of a finally
    TAG_EXC,    // None or the exception a handler received
    TAG_INT,    // a copy of a marker word: a small int, an ordinary object
    TAG_FALSE,  // False: whether a small int matches an exception class
    TAG_DEST,   // the destination carried by a jump marker (a small int: its bytecode offset)
    TAG_RET,    // the value carried by a return marker
    TAG_MARK_JUMP,
    TAG_MARK_RET,
    TAG_ITER0,  // the four for-loop words, in order (raw)
    TAG_ITER1,
    TAG_ITER2,
    TAG_ITER3,
    TAG_NULL,   // the null word: a missing default, a ** keyword slot
    TAG_SELF,   // a method's self: an object or null
    // Objects of a known type, which some instructions take on trust: the
    // defaults of a new function, the cells of a closure, the collection a
    // comprehension adds to.
    TAG_TUPLE = 0x40,
    TAG_DICT,
    TAG_LIST,
    TAG_SET,
    TAG_CELL,
    TAG_QSTR,   // an interned string: a keyword argument's name
    // A positional argument (slot k = tag - TAG_ARG0): passed on as a cell
    // of a closure, it must be one of the cells this unit's closures get.
    TAG_ARG0 = 0x80,
    TAG_ARG_LAST = 0x9F,
};
// Words code may not take as objects: the raw loop words, null and a
// method's maybe-null self.
constexpr bool tag_is_private(byte t) { return t >= TAG_ITER0 && t < TAG_TUPLE; }
// Marker pairs are objects (small ints and the returned value) that code
// may read, copy and pop, but only the pair the interpreter made, where it
// put it, counts as one: a copy is an ordinary object, and shuffles may not
// move them (two pairs could be crossed).
constexpr bool tag_is_marker(byte t) { return t >= TAG_DEST && t <= TAG_MARK_RET; }
// Words that stack shuffles may move (their tags go with them).
constexpr bool tag_is_movable(byte t) {
    return t < TAG_DEST || t >= TAG_TUPLE || t == TAG_NULL || t == TAG_SELF;
}
// Words that may be copied (a marker's copy is an ordinary object).
constexpr bool tag_is_copyable(byte t) { return tag_is_movable(t) || tag_is_marker(t); }

enum BlockKind : byte { BLOCK_EXCEPT, BLOCK_FINALLY, BLOCK_WITH };

struct Block {
    uint32_t handler;    // offset of the handler code
    uint32_t pend_dest;  // a jump passing through the handler: its destination,
    uint16_t base;       // stack depth the handler restores
    byte pend_count;     // the blocks it has still to leave,
    byte pend_for;       // and whether it leaves a for loop
    byte kind;
    byte cleaned;        // a with block after its cleanup: its two words are gone
};

// Most distinct entry states kept per label before the unit counts as malformed.
constexpr size_t kStatesPerLabel = 16;
// Bounds beyond anything the compiler makes.
constexpr size_t kMaxVerifiedDepth = 1024;
constexpr size_t kMaxVerifiedBlocks = 64;

struct Verifier {
    const byte *bc;
    size_t bc_len;
    const zv_obj_t *obj_table;
    const byte *cell_slot;  // per local slot: it holds a cell
    size_t n_pos_args;
    size_t arg_cells;       // leading positional arguments passed on as cells
    bool is_generator;      // only a generator's code may yield
    size_t cap;       // value-stack room below the local slots
    size_t max_blocks;
    size_t state_bytes;
    // Labels (sorted offsets) and their states.
    uint32_t *labels;
    size_t n_labels;
    byte **states;     // n_labels * kStatesPerLabel
    byte *n_states;    // per label
    // Work list of (label, state) pairs.
    uint32_t *work;
    size_t n_work, work_alloc;
};

// A state is one block: depth, number of blocks, tags[cap], blocks[max_blocks].
struct StateHead {
    uint16_t depth;
    uint16_t n_blocks;
};
inline StateHead *st_head(byte *s) { return (StateHead *)s; }
inline byte *st_tags(byte *s) { return s + sizeof(StateHead); }
inline Block *st_blocks(const Verifier *v, byte *s) {
    return (Block *)(s + ZV_ALIGN_UP(sizeof(StateHead) + v->cap, alignof(Block)));
}

size_t label_index(const Verifier *v, size_t off) {
    size_t lo = 0, hi = v->n_labels;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (v->labels[mid] < off) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < v->n_labels && v->labels[lo] == off ? lo : SIZE_MAX;
}

bool same_state(const Verifier *v, byte *a, byte *b) {
    const StateHead *ha = st_head(a), *hb = st_head(b);
    if (ha->depth != hb->depth || ha->n_blocks != hb->n_blocks) {
        return false;
    }
    if (memcmp(st_tags(a), st_tags(b), ha->depth) != 0) {
        return false;
    }
    const Block *ba = st_blocks(v, a), *bb = st_blocks(v, b);
    for (size_t i = 0; i < ha->n_blocks; ++i) {
        if (ba[i].handler != bb[i].handler || ba[i].base != bb[i].base || ba[i].kind != bb[i].kind ||
            ba[i].cleaned != bb[i].cleaned || ba[i].pend_dest != bb[i].pend_dest ||
            ba[i].pend_count != bb[i].pend_count || ba[i].pend_for != bb[i].pend_for) {
            return false;
        }
    }
    return true;
}

// Records state s as an entry state of the instruction at off (a label).
bool flow_to(Verifier *v, size_t off, byte *s) {
    size_t li = label_index(v, off);
    if (li == SIZE_MAX) {
        return false;
    }
    byte **slot = &v->states[li * kStatesPerLabel];
    for (size_t i = 0; i < v->n_states[li]; ++i) {
        if (same_state(v, slot[i], s)) {
            return true;
        }
    }
    if (v->n_states[li] == kStatesPerLabel) {
        return false;
    }
    byte *copy = m_new(byte, v->state_bytes);
    memcpy(copy, s, v->state_bytes);
    slot[v->n_states[li]] = copy;
    if (v->n_work == v->work_alloc) {
        v->work = m_renew(uint32_t, v->work, v->work_alloc, v->work_alloc * 2);
        v->work_alloc *= 2;
    }
    v->work[v->n_work++] = (uint32_t)(li * kStatesPerLabel + v->n_states[li]);
    v->n_states[li]++;
    return true;
}

// The floor of a state: the base of its innermost block (two words lower
// once a with block's cleanup has taken its __exit__ pair). Code never pops
// below it, so a handler or jump that resets the stack to a base never
// lands above words already popped.
size_t st_floor(const Verifier *v, byte *s) {
    const StateHead *h = st_head(s);
    if (h->n_blocks == 0) {
        return 0;
    }
    const Block *b = &st_blocks(v, s)[h->n_blocks - 1];
    return b->cleaned ? b->base - 2u : b->base;
}

// Entering the handler of block i with the given two words (or one) on top
// of its base; the blocks above i are gone. A jump marker records the rest
// of its jump in the block.
bool flow_to_handler(Verifier *v, byte *cur, byte *tmp, size_t i, byte tag0, int n_tags, byte tag1,
                     uint32_t dest = 0, byte count = 0, byte leaves_for = 0) {
    const Block *blocks = st_blocks(v, cur);
    const Block b = blocks[i];
    if (b.cleaned || (size_t)b.base + n_tags > v->cap || b.base > st_head(cur)->depth) {
        return false;
    }
    memcpy(tmp, cur, v->state_bytes);
    StateHead *h = st_head(tmp);
    byte *tags = st_tags(tmp);
    tags[b.base] = tag0;
    if (n_tags == 2) {
        tags[b.base + 1] = tag1;
    }
    h->depth = (uint16_t)(b.base + n_tags);
    h->n_blocks = (uint16_t)(i + 1);
    Block &nb = st_blocks(v, tmp)[i];
    nb.pend_dest = dest;
    nb.pend_count = count;
    nb.pend_for = leaves_for;
    return flow_to(v, b.handler, tmp);
}

// Every handler an exception raised at off can reach: the innermost block
// whose handler lies after off, and (as the exception may come from inside
// a handler that has started) every one outside it too.
bool flow_exceptions(Verifier *v, size_t off, byte *cur, byte *tmp) {
    const StateHead *h = st_head(cur);
    for (size_t i = h->n_blocks; i-- > 0;) {
        if (st_blocks(v, cur)[i].handler > off && !st_blocks(v, cur)[i].cleaned) {
            if (!flow_to_handler(v, cur, tmp, i, TAG_EXC, 1, 0)) {
                return false;
            }
        }
    }
    return true;
}

// A return at off: the innermost finally/with handler after off that has
// not started runs first, with the return marker (the blocks above it are
// left); without one the function returns.
bool flow_return(Verifier *v, size_t off, byte *cur, byte *tmp) {
    for (size_t i = st_head(cur)->n_blocks; i-- > 0;) {
        const Block &b = st_blocks(v, cur)[i];
        if (b.kind != BLOCK_EXCEPT && b.handler > off && !b.cleaned) {
            return flow_to_handler(v, cur, tmp, i, TAG_RET, 2, TAG_MARK_RET);
        }
    }
    return true;
}

// A jump at off leaving `count` blocks (and then a for loop): each block is
// left in turn, except that a finally/with handler after off runs first with
// the jump marker and takes the rest of the jump over. depth is the stack
// depth if no block is left. Modifies cur.
bool flow_jump(Verifier *v, size_t off, byte *cur, byte *tmp, size_t depth, uint32_t dest, size_t count,
               bool leaves_for) {
    StateHead *h = st_head(cur);
    Block *blocks = st_blocks(v, cur);
    if (count > h->n_blocks) {
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t i = h->n_blocks - 1 - k;
        const Block &b = blocks[i];
        if (b.kind != BLOCK_EXCEPT && b.handler > off && !b.cleaned) {
            return flow_to_handler(v, cur, tmp, i, TAG_DEST, 2, TAG_MARK_JUMP, dest, (byte)(count - k - 1),
                                   leaves_for ? 1 : 0);
        }
        if (b.base + 1u > v->cap || b.base > depth) {
            return false;
        }
        depth = b.base;
    }
    if (leaves_for) {
        // The loop's four words are dropped, whatever they hold.
        if (depth < 4) {
            return false;
        }
        depth -= 4;
    }
    h->n_blocks = (uint16_t)(h->n_blocks - count);
    if (depth > h->depth + 1u || depth < st_floor(v, cur)) {
        return false;
    }
    h->depth = (uint16_t)depth;
    return flow_to(v, dest, cur);
}

struct Insn {
    byte op;
    uint32_t arg;   // uint operand (or the byte after a closure's child index)
    uint32_t arg2;  // the extra byte of closures and unwind jumps
    size_t next;    // offset of the next instruction
    long dest;      // jump destination
};

bool decode_insn(const byte *bc, size_t bc_len, size_t off, Insn *in) {
    const byte *p = bc + off;
    const byte *end = bc + bc_len;
    in->op = *p++;
    in->arg = in->arg2 = 0;
    in->dest = -1;
    const byte op = in->op;
    bool ok = true;
    if ((op >= ZV_BC_LOAD_CONST_STRING && op <= ZV_BC_IMPORT_FROM) || op == ZV_BC_LOAD_CONST_OBJ ||
        (op >= ZV_BC_LOAD_FAST_N && op <= ZV_BC_DELETE_DEREF) || (op >= ZV_BC_BUILD_TUPLE && op <= ZV_BC_CALL_METHOD_VAR_KW)) {
        ok = take_uint(&p, end, &in->arg);
    } else if (op == ZV_BC_MAKE_CLOSURE || op == ZV_BC_MAKE_CLOSURE_DEFARGS) {
        ok = take_uint(&p, end, &in->arg) && p < end;
        if (ok) {
            in->arg2 = *p++;
        }
    } else if (op == ZV_BC_LOAD_CONST_SMALL_INT) {
        ok = skip_sint(&p, end);
    } else if (op == ZV_BC_UNWIND_JUMP || (op >= ZV_BC_JUMP && op <= ZV_BC_FOR_ITER)) {
        long o;
        ok = take_jump(&p, end, zv_bc_opcode_is_signed_jump(op), &o);
        in->dest = (long)(p - bc) + o;
        if (ok && op == ZV_BC_UNWIND_JUMP) {
            ok = p < end;
            if (ok) {
                in->arg2 = *p++;
            }
        }
    }
    in->next = (size_t)(p - bc);
    return ok && p <= end;
}

// Pops n words that must be ordinary objects (bit k of may_be_null lets
// the k-th of them, counted from the deepest, be null or a method's self),
// then pushes m ordinary ones.
bool simple_effect(const Verifier *v, byte *cur, size_t floor, size_t n, size_t m, uint64_t may_be_null = 0) {
    StateHead *h = st_head(cur);
    byte *tags = st_tags(cur);
    if (h->depth < n || h->depth - n < floor) {
        return false;
    }
    for (size_t i = h->depth - n, k = 0; i < h->depth; ++i, ++k) {
        if (tag_is_private(tags[i]) &&
            !((tags[i] == TAG_NULL || tags[i] == TAG_SELF) && k < 64 && ((may_be_null >> k) & 1))) {
            return false;
        }
    }
    size_t d = h->depth - n;
    if (d + m > v->cap) {
        return false;
    }
    for (size_t i = 0; i < m; ++i) {
        tags[d + i] = TAG_OBJ;
    }
    h->depth = (uint16_t)(d + m);
    return true;
}

// Runs the straight-line code from the state at work item w until the flow
// leaves it.
bool verify_from(Verifier *v, uint32_t w, byte *cur, byte *tmp) {
    const size_t li = w / kStatesPerLabel;
    memcpy(cur, v->states[w], v->state_bytes);
    size_t off = v->labels[li];
    bool first = true;
    for (;;) {
        if (off >= v->bc_len) {
            return false;
        }
        if (!first && label_index(v, off) != SIZE_MAX) {
            return flow_to(v, off, cur);
        }
        first = false;
        Insn in;
        if (!decode_insn(v->bc, v->bc_len, off, &in)) {
            return false;
        }
        if (!flow_exceptions(v, off, cur, tmp)) {
            return false;
        }
        StateHead *h = st_head(cur);
        byte *tags = st_tags(cur);
        Block *blocks = st_blocks(v, cur);
        const size_t floor = st_floor(v, cur);
        const size_t d = h->depth;
        auto top_is = [&](size_t k, byte t) { return d >= k + 1 && tags[d - 1 - k] == t; };
        auto top_plain = [&](size_t k) { return d >= k && d - k >= floor; };
        const byte op = in.op;
        const uint32_t n_pos = in.arg & 0xFF, n_kw = (in.arg >> 8) & 0xFF;
        bool ok = true;
        bool falls_through = true;
        if ((op == ZV_BC_YIELD_VALUE || op == ZV_BC_YIELD_FROM) && !v->is_generator) {
            ok = false;
        } else if (op == ZV_BC_LOAD_CONST_NONE || op == ZV_BC_LOAD_NULL) {
            ok = simple_effect(v, cur, floor, 0, 1);
            if (ok) {
                tags[h->depth - 1] = op == ZV_BC_LOAD_NULL ? TAG_NULL : TAG_NONE;
            }
        } else if (op == ZV_BC_LOAD_CONST_OBJ || op == ZV_BC_LOAD_FAST_N || op == ZV_BC_BUILD_MAP ||
                   (op >= ZV_BC_LOAD_FAST_MULTI && op < ZV_BC_STORE_FAST_MULTI)) {
            ok = simple_effect(v, cur, floor, 0, 1);
            if (ok) {
                byte t = TAG_OBJ;
                if (op == ZV_BC_BUILD_MAP) {
                    t = TAG_DICT;
                } else if (op == ZV_BC_LOAD_CONST_OBJ) {
                    t = zv_obj_is_type(v->obj_table[in.arg], &zv_type_tuple) ? TAG_TUPLE : TAG_OBJ;
                } else {
                    const uint32_t slot = op == ZV_BC_LOAD_FAST_N ? in.arg : (uint32_t)(op - ZV_BC_LOAD_FAST_MULTI);
                    if (v->cell_slot[slot]) {
                        t = TAG_CELL;
                    } else if (slot < v->n_pos_args && slot <= TAG_ARG_LAST - TAG_ARG0) {
                        t = (byte)(TAG_ARG0 + slot);
                    }
                }
                tags[h->depth - 1] = t;
            }
        } else if (op == ZV_BC_LOAD_CONST_STRING) {
            ok = simple_effect(v, cur, floor, 0, 1);
            if (ok) {
                tags[h->depth - 1] = TAG_QSTR;
            }
        } else if ((op >= ZV_BC_LOAD_CONST_FALSE && op <= ZV_BC_LOAD_BUILD_CLASS) ||
                   op == ZV_BC_LOAD_NAME || op == ZV_BC_LOAD_GLOBAL || op == ZV_BC_LOAD_CONST_SMALL_INT ||
                   op == ZV_BC_LOAD_DEREF || op == ZV_BC_MAKE_FUNCTION ||
                   (op >= ZV_BC_LOAD_CONST_SMALL_INT_MULTI && op < ZV_BC_LOAD_FAST_MULTI)) {
            ok = simple_effect(v, cur, floor, 0, 1);
        } else if (op == ZV_BC_LOAD_ATTR || op == ZV_BC_GET_ITER || op == ZV_BC_YIELD_VALUE ||
                   (op >= ZV_BC_UNARY_OP_MULTI && op < ZV_BC_UNARY_OP_MULTI + ZV_BC_UNARY_OP_MULTI_NUM)) {
            ok = simple_effect(v, cur, floor, 1, 1);
        } else if (op == ZV_BC_IMPORT_FROM) {
            ok = simple_effect(v, cur, floor, 1, 2);
        } else if (op == ZV_BC_LOAD_METHOD || op == ZV_BC_LOAD_SUPER_METHOD) {
            // The method and its self, which is null for a plain function.
            ok = simple_effect(v, cur, floor, op == ZV_BC_LOAD_METHOD ? 1 : 3, 2);
            if (ok) {
                tags[h->depth - 1] = TAG_SELF;
            }
        } else if (op == ZV_BC_MAKE_FUNCTION_DEFARGS) {
            // The positional defaults: a tuple or null; the keyword ones: a
            // dict or null.
            ok = d >= 2 && (top_is(1, TAG_TUPLE) || top_is(1, TAG_NULL)) && (top_is(0, TAG_DICT) || top_is(0, TAG_NULL)) &&
                 simple_effect(v, cur, floor, 2, 1, 3);
        } else if (op == ZV_BC_LOAD_SUBSCR || op == ZV_BC_IMPORT_NAME || op == ZV_BC_YIELD_FROM ||
                   (op >= ZV_BC_BINARY_OP_MULTI && op < ZV_BC_BINARY_OP_MULTI + ZV_BC_BINARY_OP_MULTI_NUM)) {
            const bool int_lhs = d >= 2 && tags[d - 2] == TAG_INT;
            ok = simple_effect(v, cur, floor, 2, 1);
            if (ok && int_lhs && op == ZV_BC_BINARY_OP_MULTI + ZV_BINARY_OP_EXCEPTION_MATCH) {
                tags[d - 2] = TAG_FALSE;  // an int is no instance of any exception class
            }
        } else if (op == ZV_BC_STORE_SUBSCR || op == ZV_BC_STORE_ATTR) {
            // A null value (the deepest word) deletes.
            ok = simple_effect(v, cur, floor, op == ZV_BC_STORE_SUBSCR ? 3 : 2, 0, 1);
        } else if (op == ZV_BC_POP_TOP) {
            // Dropping a word is always safe; a dropped loop or marker word
            // leaves its group unusable.
            ok = d >= 1 && d - 1 >= floor;
            h->depth = (uint16_t)(d - 1);
        } else if (op == ZV_BC_STORE_FAST_N || op == ZV_BC_DELETE_FAST ||
                   (op >= ZV_BC_STORE_FAST_MULTI && op < ZV_BC_STORE_FAST_MULTI + ZV_BC_FAST_MULTI_NUM)) {
            // A slot that holds a cell is only written through the cell.
            const uint32_t slot = op >= ZV_BC_STORE_FAST_MULTI ? (uint32_t)(op - ZV_BC_STORE_FAST_MULTI) : in.arg;
            ok = !v->cell_slot[slot] && (op == ZV_BC_DELETE_FAST || simple_effect(v, cur, floor, 1, 0));
        } else if (op == ZV_BC_STORE_NAME || op == ZV_BC_STORE_GLOBAL || op == ZV_BC_STORE_DEREF ||
                   op == ZV_BC_IMPORT_STAR) {
            ok = simple_effect(v, cur, floor, 1, 0);
        } else if (op == ZV_BC_DELETE_NAME || op == ZV_BC_DELETE_GLOBAL || op == ZV_BC_DELETE_DEREF) {
            ok = true;
        } else if (op == ZV_BC_DUP_TOP || op == ZV_BC_DUP_TOP_TWO) {
            const size_t k = op == ZV_BC_DUP_TOP ? 1 : 2;
            // Copies and shuffles pop nothing: they may reach below the
            // block's base (the handler state follows the tags).
            ok = d >= k && d + k <= v->cap && tag_is_copyable(tags[d - 1]) && tag_is_copyable(tags[d - k]);
            if (ok) {
                memcpy(tags + d, tags + d - k, k);
                for (size_t i = d; i < d + k; ++i) {
                    if (tags[i] == TAG_RET) {
                        tags[i] = TAG_OBJ;
                    } else if (tag_is_marker(tags[i])) {
                        tags[i] = TAG_INT;  // markers and jump destinations are small ints
                    }
                }
                h->depth = (uint16_t)(d + k);
            }
        } else if (op == ZV_BC_ROT_TWO || op == ZV_BC_ROT_THREE) {
            const size_t k = op == ZV_BC_ROT_TWO ? 2 : 3;
            ok = d >= k;
            for (size_t i = 1; ok && i <= k; ++i) {
                ok = tag_is_movable(tags[d - i]);
            }
            if (ok) {
                // The top word moves below the next k - 1.
                const byte t = tags[d - 1];
                memmove(tags + d - k + 1, tags + d - k, k - 1);
                tags[d - k] = t;
            }
        } else if (op == ZV_BC_BUILD_TUPLE || op == ZV_BC_BUILD_LIST || op == ZV_BC_BUILD_SET) {
            ok = simple_effect(v, cur, floor, in.arg, 1);
            if (ok) {
                tags[h->depth - 1] = op == ZV_BC_BUILD_TUPLE ? TAG_TUPLE : op == ZV_BC_BUILD_LIST ? TAG_LIST : TAG_SET;
            }
        } else if (op == ZV_BC_STORE_MAP) {
            // The map stays (and keeps its type).
            const byte t = d >= 3 ? tags[d - 3] : (byte)TAG_OBJ;
            ok = t == TAG_DICT && simple_effect(v, cur, floor, 3, 1);
            if (ok) {
                tags[h->depth - 1] = t;
            }
        } else if (op == ZV_BC_BUILD_SLICE) {
            const size_t n = in.arg == 3 ? 3 : 2;
            // Before a subscription the slice may be built in place: the
            // object (and the stored value) below are read too.
            const byte next_op = in.next < v->bc_len ? v->bc[in.next] : 0;
            const size_t reads = n + (next_op == ZV_BC_LOAD_SUBSCR ? 1 : next_op == ZV_BC_STORE_SUBSCR ? 2 : 0);
            ok = top_plain(reads) && simple_effect(v, cur, floor, reads, reads - n + 1);
        } else if (op == ZV_BC_STORE_COMP) {
            const size_t below = in.arg >> 2;
            const size_t n = (in.arg & 3) == 1 ? 2 : 1;
            const byte want = (in.arg & 3) == 0 ? TAG_LIST : (in.arg & 3) == 1 ? TAG_DICT : TAG_SET;
            ok = below < d && tags[d - 1 - below] == want && below >= n && simple_effect(v, cur, floor, n, 0);
        } else if (op == ZV_BC_UNPACK_SEQUENCE) {
            ok = simple_effect(v, cur, floor, 1, in.arg);
        } else if (op == ZV_BC_UNPACK_EX) {
            ok = simple_effect(v, cur, floor, 1, (in.arg & 0xFF) + ((in.arg >> 8) & 0xFF) + 1);
        } else if (op == ZV_BC_MAKE_CLOSURE || op == ZV_BC_MAKE_CLOSURE_DEFARGS) {
            // [positional defaults, keyword defaults,] then the cells.
            const size_t n_def = op == ZV_BC_MAKE_CLOSURE_DEFARGS ? 2 : 0;
            const size_t n = in.arg2 + n_def;
            ok = d >= n;
            for (size_t i = 0; ok && i < in.arg2; ++i) {
                const byte t = tags[d - 1 - i];
                ok = t == TAG_CELL || (t >= TAG_ARG0 && t <= TAG_ARG_LAST);
                if (ok && t != TAG_CELL && (size_t)(t - TAG_ARG0) + 1 > v->arg_cells) {
                    v->arg_cells = (size_t)(t - TAG_ARG0) + 1;
                }
            }
            if (ok && n_def) {
                ok = (tags[d - n] == TAG_TUPLE || tags[d - n] == TAG_NULL) &&
                     (tags[d - n + 1] == TAG_DICT || tags[d - n + 1] == TAG_NULL);
            }
            ok = ok && simple_effect(v, cur, floor, n, 1, n_def ? 3 : 0);
        } else if (op >= ZV_BC_CALL_FUNCTION && op <= ZV_BC_CALL_METHOD_VAR_KW) {
            // Words: the callable, self (methods), positional arguments, key
            // and value pairs, the star bitmap (var forms). Self may be null,
            // and so may a key of the var forms (a ** mapping follows).
            const bool method = op == ZV_BC_CALL_METHOD || op == ZV_BC_CALL_METHOD_VAR_KW;
            const bool var = op == ZV_BC_CALL_FUNCTION_VAR_KW || op == ZV_BC_CALL_METHOD_VAR_KW;
            const size_t first_arg = method ? 2 : 1;
            uint64_t may_be_null = method ? 2 : 0;
            const size_t n = first_arg + n_pos + 2 * n_kw + (var ? 1 : 0);
            ok = d >= n;
            for (size_t k = 0; ok && k < n_kw; ++k) {
                // Keyword names are interned strings.
                const size_t at = first_arg + n_pos + 2 * k;
                const byte t = tags[d - n + at];
                ok = t == TAG_QSTR || (var && t == TAG_NULL);
                may_be_null |= at < 64 ? (uint64_t)1 << at : 0;
            }
            ok = ok && simple_effect(v, cur, floor, n, 1, may_be_null);
        } else if (op == ZV_BC_JUMP) {
            ok = flow_to(v, (size_t)in.dest, cur);
            falls_through = false;
        } else if (op == ZV_BC_POP_JUMP_IF_TRUE || op == ZV_BC_POP_JUMP_IF_FALSE) {
            // A known False goes one way only (a finally handler telling its
            // marker pair from an exception).
            const bool known_false = d >= 1 && tags[d - 1] == TAG_FALSE;
            ok = simple_effect(v, cur, floor, 1, 0);
            if (ok && !(known_false && op == ZV_BC_POP_JUMP_IF_TRUE)) {
                ok = flow_to(v, (size_t)in.dest, cur);
            }
            if (known_false && op == ZV_BC_POP_JUMP_IF_FALSE) {
                falls_through = false;
            }
        } else if (op == ZV_BC_JUMP_IF_TRUE_OR_POP || op == ZV_BC_JUMP_IF_FALSE_OR_POP) {
            ok = top_plain(1) && !tag_is_private(tags[d - 1]) && flow_to(v, (size_t)in.dest, cur) &&
                 simple_effect(v, cur, floor, 1, 0);
        } else if (op == ZV_BC_SETUP_EXCEPT || op == ZV_BC_SETUP_FINALLY || op == ZV_BC_SETUP_WITH) {
            ok = h->n_blocks < v->max_blocks && (size_t)in.dest > off;
            if (ok && op == ZV_BC_SETUP_WITH) {
                // The context object becomes __exit__, self, and the result
                // of __enter__; the lookups use two words above the top.
                ok = top_plain(1) && !tag_is_private(tags[d - 1]) && d + 3 <= v->cap;
                if (ok) {
                    tags[d - 1] = tags[d] = tags[d + 1] = TAG_OBJ;
                    h->depth = (uint16_t)(d + 2);
                }
            }
            if (ok) {
                Block &b = blocks[h->n_blocks++];
                b.handler = (uint32_t)in.dest;
                b.base = (uint16_t)(op == ZV_BC_SETUP_WITH ? d + 1 : d);
                b.kind = op == ZV_BC_SETUP_EXCEPT ? BLOCK_EXCEPT : op == ZV_BC_SETUP_FINALLY ? BLOCK_FINALLY : BLOCK_WITH;
                b.cleaned = 0;
                b.pend_dest = 0;
                b.pend_count = 0;
                b.pend_for = 0;
            }
        } else if (op == ZV_BC_WITH_CLEANUP) {
            ok = h->n_blocks > 0;
            Block *b = ok ? &blocks[h->n_blocks - 1] : nullptr;
            ok = ok && b->kind == BLOCK_WITH && !b->cleaned;
            if (ok && d == (size_t)b->base + 1u && (top_is(0, TAG_NONE) || top_is(0, TAG_EXC))) {
                ok = d + 2 <= v->cap;
                tags[b->base - 2] = tags[d - 1];
                h->depth = (uint16_t)(b->base - 1);
            } else if (ok && d == (size_t)b->base + 2u &&
                       ((top_is(0, TAG_MARK_JUMP) && top_is(1, TAG_DEST)) ||
                        (top_is(0, TAG_MARK_RET) && top_is(1, TAG_RET)))) {
                ok = d + 1 <= v->cap;
                tags[b->base - 2] = tags[d - 2];
                tags[b->base - 1] = tags[d - 1];
                h->depth = b->base;
            } else {
                ok = false;
            }
            if (ok) {
                b->cleaned = 1;
            }
        } else if (op == ZV_BC_END_FINALLY) {
            // The block goes first, then the word on top decides.
            ok = h->n_blocks > 0 && d >= 1;
            if (ok) {
                h->n_blocks--;
                const Block &popped = blocks[h->n_blocks];
                // A marker pair lies on the base of the block it entered
                // (below it once a with block has been cleaned up).
                const bool own_pair = popped.kind != BLOCK_EXCEPT &&
                                      d == (popped.cleaned ? (size_t)popped.base : (size_t)popped.base + 2u);
                const size_t new_floor = st_floor(v, cur);
                if (top_is(0, TAG_NONE) || top_is(0, TAG_EXC)) {
                    ok = d - 1 >= new_floor;
                    h->depth = (uint16_t)(d - 1);
                } else if (own_pair && top_is(0, TAG_MARK_JUMP) && top_is(1, TAG_DEST)) {
                    // The jump goes on through the blocks left.
                    ok = flow_jump(v, off, cur, tmp, d - 2, popped.pend_dest, popped.pend_count, popped.pend_for != 0);
                    falls_through = false;
                } else if (own_pair && top_is(0, TAG_MARK_RET) && top_is(1, TAG_RET)) {
                    ok = flow_return(v, off, cur, tmp);
                    falls_through = false;
                } else {
                    ok = false;
                }
            }
        } else if (op == ZV_BC_POP_EXCEPT_JUMP) {
            ok = h->n_blocks > 0;
            if (ok) {
                h->n_blocks--;
                ok = d >= st_floor(v, cur) && flow_to(v, (size_t)in.dest, cur);
            }
            falls_through = false;
        } else if (op == ZV_BC_UNWIND_JUMP) {
            ok = d + 1 <= v->cap &&
                 flow_jump(v, off, cur, tmp, d, (uint32_t)in.dest, in.arg2 & 0x7F, (in.arg2 & ZV_BC_UNWIND_FOR_FLAG) != 0);
            falls_through = false;
        } else if (op == ZV_BC_GET_ITER_STACK) {
            ok = top_plain(1) && !tag_is_private(tags[d - 1]) && d + 3 <= v->cap;
            if (ok) {
                tags[d - 1] = TAG_ITER0;
                tags[d] = TAG_ITER1;
                tags[d + 1] = TAG_ITER2;
                tags[d + 2] = TAG_ITER3;
                h->depth = (uint16_t)(d + 3);
            }
        } else if (op == ZV_BC_FOR_ITER) {
            // The loop words, or the form with a null first word over an
            // iterator object (generator expressions).
            const bool own = top_is(3, TAG_ITER0) && top_is(2, TAG_ITER1) && top_is(1, TAG_ITER2) && top_is(0, TAG_ITER3);
            const bool plain = top_is(3, TAG_NULL) && d >= 4 && !tag_is_private(tags[d - 3]) &&
                               (top_is(1, TAG_NULL) || !tag_is_private(tags[d - 2])) &&
                               (top_is(0, TAG_NULL) || !tag_is_private(tags[d - 1]));
            ok = top_plain(4) && (own || plain) && d + 1 <= v->cap;
            if (ok) {
                h->depth = (uint16_t)(d - 4);
                ok = flow_to(v, (size_t)in.dest, cur);
                h->depth = (uint16_t)(d + 1);
                tags[d] = TAG_OBJ;
            }
        } else if (op == ZV_BC_RETURN_VALUE) {
            ok = top_plain(1) && !tag_is_private(tags[d - 1]) && flow_return(v, off, cur, tmp);
            falls_through = false;
        } else if (op == ZV_BC_RAISE_LAST) {
            falls_through = false;
        } else if (op == ZV_BC_RAISE_OBJ || op == ZV_BC_RAISE_FROM) {
            const size_t k = op == ZV_BC_RAISE_OBJ ? 1 : 2;
            ok = top_plain(k) && !tag_is_private(tags[d - 1]) && !tag_is_private(tags[d - k]);
            falls_through = false;
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
        if (!falls_through) {
            return true;
        }
        off = in.next;
    }
}

void sort_u32(uint32_t *a, size_t n) {
    // Shell sort: no recursion, no allocation.
    for (size_t gap = n / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < n; ++i) {
            const uint32_t x = a[i];
            size_t j = i;
            for (; j >= gap && a[j - gap] > x; j -= gap) {
                a[j] = a[j - gap];
            }
            a[j] = x;
        }
    }
}

// n_used: local slots the unit uses (arguments, cells, slot operands).
// *arg_cells: how many leading positional arguments the unit passes on as
// closure cells (its closures must get at least that many).
bool verify_stack(const byte *bc, size_t bc_len, const zv_bc_signature_t &sig, size_t n_used,
                  const uint32_t *jump_dests, size_t n_jumps, const zv_obj_t *obj_table, const byte *cell_slot,
                  size_t *arg_cells) {
    if (n_used > sig.n_state || sig.n_exc_stack > kMaxVerifiedBlocks) {
        return false;
    }
    Verifier v;
    v.bc = bc;
    v.bc_len = bc_len;
    v.obj_table = obj_table;
    v.cell_slot = cell_slot;
    v.n_pos_args = sig.n_pos_args;
    v.arg_cells = 0;
    v.is_generator = (sig.scope_flags & ZV_SCOPE_FLAG_GENERATOR) != 0;
    v.cap = sig.n_state - n_used;
    if (v.cap > kMaxVerifiedDepth) {
        v.cap = kMaxVerifiedDepth;
    }
    v.max_blocks = sig.n_exc_stack;
    v.state_bytes = ZV_ALIGN_UP(sizeof(StateHead) + v.cap, alignof(Block)) + v.max_blocks * sizeof(Block);
    // Labels: the start and every jump destination.
    v.labels = m_new(uint32_t, n_jumps + 1);
    v.labels[0] = 0;
    memcpy(v.labels + 1, jump_dests, n_jumps * sizeof(uint32_t));
    sort_u32(v.labels, n_jumps + 1);
    size_t n = 0;
    for (size_t i = 0; i <= n_jumps; ++i) {
        if (n == 0 || v.labels[n - 1] != v.labels[i]) {
            v.labels[n++] = v.labels[i];
        }
    }
    v.n_labels = n;
    v.states = m_new0(byte *, n * kStatesPerLabel);
    v.n_states = m_new0(byte, n);
    v.work_alloc = 16;
    v.work = m_new(uint32_t, v.work_alloc);
    v.n_work = 0;
    byte *cur = m_new0(byte, v.state_bytes);
    byte *tmp = m_new0(byte, v.state_bytes);
    bool ok = flow_to(&v, 0, cur);
    while (ok && v.n_work > 0) {
        const uint32_t w = v.work[--v.n_work];
        ok = verify_from(&v, w, cur, tmp);
    }
    for (size_t i = 0; i < n * kStatesPerLabel; ++i) {
        if (v.states[i] != nullptr) {
            m_del(byte, v.states[i], v.state_bytes);
        }
    }
    m_del(byte, tmp, v.state_bytes);
    m_del(byte, cur, v.state_bytes);
    m_del(uint32_t, v.work, v.work_alloc);
    m_del(byte, v.n_states, n);
    m_del(byte *, v.states, n * kStatesPerLabel);
    m_del(uint32_t, v.labels, n_jumps + 1);
    *arg_cells = v.arg_cells;
    return ok;
}

// Checks a code unit of len bytes against the module tables; returns its
// scope flags. Anything out of place raises "incompatible .zvy file".
// A cell operation on a slot that is not in the unit's cell list reads a
// closed-over cell, which only a closure passes in: *min_closed is how many
// such cells the unit needs, and each child's number (child_min_closed) must
// be met by the instruction that makes the child's function.
uint16_t validate_code(const Loader *ld, const byte *code, size_t len, size_t n_children,
                       const size_t *child_min_closed, size_t *min_closed) {
    const byte *end = code + len;
    const byte *p = code;
    // Signature: every byte but the last has bit 7 set; it must end in bounds.
    for (;;) {
        if (p >= end || p - code > 8) {
            raise_incompatible();
        }
        if (!(*p++ & 0x80)) {
            break;
        }
    }
    zv_bc_signature_t sig;
    zv_bc_decode_signature(code, &sig);
    const uint16_t flags = sig.scope_flags;
    const size_t n_state = sig.n_state;
    // Size header.
    const byte *q = p;
    for (int n = 0;; ++n) {
        if (q >= end || n > 5) {
            raise_incompatible();
        }
        if (!(*q++ & 0x80)) {
            break;
        }
    }
    size_t n_info, n_cell;
    p = zv_bc_decode_size_header(p, &n_info, &n_cell);
    if (p != q || n_info > (size_t)(end - p) || n_cell > (size_t)(end - p) - n_info) {
        raise_incompatible();
    }
    // Code info: the name and one string per parameter, then the line table.
    const byte *info_end = p + n_info;
    const size_t n_names = 1 + sig.n_pos_args + sig.n_kwonly_args;
    for (size_t i = 0; i < n_names; ++i) {
        uint32_t idx;
        if (!take_uint(&p, info_end, &idx) || idx >= ld->n_qstr) {
            raise_incompatible();
        }
    }
    p = info_end;
    const byte *cells = p;
    for (size_t i = 0; i < n_cell; ++i) {
        if (p[i] >= n_state) {
            raise_incompatible();
        }
    }
    p += n_cell;
    auto is_cell_slot = [&](uint32_t slot) {
        for (size_t i = 0; i < n_cell; ++i) {
            if (cells[i] == slot) {
                return true;
            }
        }
        return false;
    };
    *min_closed = 0;
    // Bytecode: every operand in range, every jump onto an instruction.
    const byte *bc = p;
    const size_t bc_len = (size_t)(end - bc);
    if (bc_len == 0) {
        raise_incompatible();
    }
    byte *starts = m_new0(byte, bc_len);
    struct Jump {
        size_t at;
        long dest;
    };
    size_t n_jumps = 0, jumps_alloc = 16;
    Jump *jumps = m_new(Jump, jumps_alloc);
    byte last_op = 0;
    // Local slots in use: the arguments, the cells and every slot operand.
    size_t n_used = sig.n_pos_args + sig.n_kwonly_args + ((flags & ZV_SCOPE_FLAG_VARARGS) ? 1 : 0) +
                    ((flags & ZV_SCOPE_FLAG_VARKEYWORDS) ? 1 : 0);
    byte *cell_slot = m_new0(byte, n_state);
    byte *stored_slot = m_new0(byte, n_state);  // written by STORE_FAST / DELETE_FAST
    for (size_t i = 0; i < n_cell; ++i) {
        if ((size_t)cells[i] + 1 > n_used) {
            n_used = (size_t)cells[i] + 1;
        }
        cell_slot[cells[i]] = 1;
    }
    while (p < end) {
        starts[p - bc] = 1;
        const byte op = *p++;
        last_op = op;
        uint32_t v;
        bool ok = true;
        if (op >= ZV_BC_LOAD_CONST_STRING && op <= ZV_BC_IMPORT_FROM) {
            ok = take_uint(&p, end, &v) && v < ld->n_qstr;
        } else if (op == ZV_BC_MAKE_CLOSURE || op == ZV_BC_MAKE_CLOSURE_DEFARGS) {
            ok = take_uint(&p, end, &v) && v < n_children && p < end && *p >= child_min_closed[v];
            ++p;
        } else if (op == ZV_BC_MAKE_FUNCTION || op == ZV_BC_MAKE_FUNCTION_DEFARGS) {
            ok = take_uint(&p, end, &v) && v < n_children && child_min_closed[v] == 0;
        } else if (op == ZV_BC_LOAD_CONST_SMALL_INT) {
            ok = skip_sint(&p, end);
        } else if (op == ZV_BC_LOAD_CONST_OBJ) {
            ok = take_uint(&p, end, &v) && v < ld->n_obj;
        } else if (op >= ZV_BC_LOAD_FAST_N && op <= ZV_BC_DELETE_DEREF) {
            ok = take_uint(&p, end, &v) && v < n_state;
            if (ok && v + 1 > n_used) {
                n_used = v + 1;
            }
            const bool deref = op == ZV_BC_LOAD_DEREF || op == ZV_BC_STORE_DEREF || op == ZV_BC_DELETE_DEREF;
            if (ok && deref) {
                cell_slot[v] = 1;
            }
            if (ok && (op == ZV_BC_STORE_FAST_N || op == ZV_BC_DELETE_FAST)) {
                stored_slot[v] = 1;
            }
            if (ok && deref && !is_cell_slot(v)) {
                // A closed-over cell: one of the first positional arguments.
                ok = v < sig.n_pos_args;
                if (v + 1 > *min_closed) {
                    *min_closed = v + 1;
                }
            }
        } else if (op >= ZV_BC_BUILD_TUPLE && op <= ZV_BC_CALL_METHOD_VAR_KW) {
            ok = take_uint(&p, end, &v);
        } else if (op == ZV_BC_UNWIND_JUMP || (op >= ZV_BC_JUMP && op <= ZV_BC_FOR_ITER)) {
            long off;
            ok = take_jump(&p, end, zv_bc_opcode_is_signed_jump(op), &off);
            if (ok) {
                if (n_jumps == jumps_alloc) {
                    jumps = m_renew(Jump, jumps, jumps_alloc, jumps_alloc * 2);
                    jumps_alloc *= 2;
                }
                jumps[n_jumps++] = {(size_t)(p - bc), (long)(p - bc) + off};
            }
            if (op == ZV_BC_UNWIND_JUMP) {
                ok = ok && p < end;
                ++p;
            }
        } else if (op >= ZV_BC_LOAD_CONST_FALSE && op <= ZV_BC_IMPORT_STAR) {
            ok = !(op == 0x60 || op == 0x61);
        } else if (op >= ZV_BC_LOAD_CONST_SMALL_INT_MULTI && op < ZV_BC_LOAD_FAST_MULTI) {
            ok = true;
        } else if (op >= ZV_BC_LOAD_FAST_MULTI && op < ZV_BC_UNARY_OP_MULTI) {
            ok = (size_t)(op & 0x0F) < n_state;
            if (ok && op >= ZV_BC_STORE_FAST_MULTI) {
                stored_slot[op & 0x0F] = 1;
            }
            if ((size_t)(op & 0x0F) + 1 > n_used) {
                n_used = (size_t)(op & 0x0F) + 1;
            }
        } else if (op >= ZV_BC_UNARY_OP_MULTI && op < ZV_BC_UNARY_OP_MULTI + ZV_BC_UNARY_OP_MULTI_NUM) {
            ok = true;
        } else if (op >= ZV_BC_BINARY_OP_MULTI && op < ZV_BC_BINARY_OP_MULTI + ZV_BC_BINARY_OP_MULTI_NUM) {
            ok = true;
        } else {
            ok = false;  // an unassigned opcode
        }
        if (!ok || p > end) {
            raise_incompatible();
        }
    }
    for (size_t i = 0; i < n_jumps; ++i) {
        const long d = jumps[i].dest;
        if (d < 0 || (size_t)d >= bc_len || !starts[d]) {
            raise_incompatible();
        }
    }
    // Execution must not run off the end of the unit.
    if (!(last_op == ZV_BC_RETURN_VALUE || last_op == ZV_BC_RAISE_LAST || last_op == ZV_BC_RAISE_OBJ ||
          last_op == ZV_BC_RAISE_FROM || last_op == ZV_BC_JUMP)) {
        raise_incompatible();
    }
    uint32_t *dests = m_new(uint32_t, n_jumps + 1);
    for (size_t i = 0; i < n_jumps; ++i) {
        dests[i] = (uint32_t)jumps[i].dest;
    }
    size_t arg_cells;
    if (!verify_stack(bc, bc_len, sig, n_used, dests, n_jumps, ld->obj_table, cell_slot, &arg_cells)) {
        raise_incompatible();
    }
    // Arguments passed on as cells hold the cells a closure of this unit
    // gets: they must come first and never be overwritten.
    for (size_t i = 0; i < arg_cells; ++i) {
        if (stored_slot[i]) {
            raise_incompatible();
        }
    }
    if (arg_cells > *min_closed) {
        *min_closed = arg_cells;
    }
    m_del(byte, stored_slot, n_state);
    m_del(uint32_t, dests, n_jumps + 1);
    m_del(byte, cell_slot, n_state);
    m_del(Jump, jumps, jumps_alloc);
    m_del(byte, starts, bc_len);
    return flags;
}

zv_raw_code_t *load_raw_code(Loader *ld, int depth, size_t *min_closed) {
    if (depth > 64) {
        raise_incompatible();
    }
    const size_t kind_len = read_uint(ld);
    if ((kind_len & 3) != 0) {
        raise_incompatible();  // only bytecode
    }
    const bool has_children = (kind_len & 4) != 0;
    const size_t len = kind_len >> 3;
    if (len == 0 || len > ZV_ZVY_MAX_COUNT) {
        raise_incompatible();
    }
    byte *code = m_new(byte, len);
    read_bytes(ld, code, len);
    size_t n_children = 0;
    zv_raw_code_t **children = nullptr;
    size_t *child_min_closed = nullptr;
    if (has_children) {
        n_children = read_count(ld);
        children = m_new0(zv_raw_code_t *, n_children + 1);
        child_min_closed = m_new0(size_t, n_children + 1);
        for (size_t i = 0; i < n_children; ++i) {
            children[i] = load_raw_code(ld, depth + 1, &child_min_closed[i]);
        }
    }
    const uint16_t flags = validate_code(ld, code, len, n_children, child_min_closed, min_closed);
    zv_raw_code_t *rc = zv_emit_glue_new_raw_code();
    zv_emit_glue_assign_bytecode(rc, code, children, flags, len, n_children);
    return rc;
}

void close_reader(void *ctx) {
    zv_reader_t *reader = (zv_reader_t *)ctx;
    reader->close(reader->data);
}

}  // namespace

void zv_raw_code_load(zv_reader_t *reader, zv_compiled_module_t *cm) {
    nlr_jump_callback_node_call_function_1_t node;
    node.func = close_reader;
    node.arg = reader;
    nlr_push_jump_callback(&node.callback, nlr_call_function_1_callback);

    Loader ld = {reader, 0, 0, nullptr, nullptr};
    byte header[4];
    read_bytes(&ld, header, 4);
    if (header[0] == ZV_ZVY_FOREIGN_MAGIC) {
        zv_raise_ValueError(ZV_MSG("Zorvel .zvy file; use Tarnwick zvy-cross"));
    }
    const unsigned arch = (header[2] >> 2) & 0x2F;
    if (header[0] != ZV_ZVY_MAGIC || header[1] != ZV_ZVY_VERSION || (arch != 0 && (header[2] & 3) != 3) ||
        header[3] > ZV_ZVY_SMALL_INT_BITS) {
        raise_incompatible();
    }
    if (arch != 0) {
        zv_raise_ValueError(ZV_MSG("native code in .zvy unsupported"));
    }
    if (header[2] & 0x40) {
        raise_incompatible();
    }
    ld.n_qstr = read_count(&ld);
    ld.n_obj = read_count(&ld);
    const size_t qstr_bytes = ZV_ALIGN_UP(ld.n_qstr * sizeof(uint16_t), sizeof(zv_obj_t));
    byte *block = m_new(byte, qstr_bytes + ld.n_obj * sizeof(zv_obj_t) + 1);
    uint16_t *qstr_table = (uint16_t *)block;
    zv_obj_t *obj_table = (zv_obj_t *)(block + qstr_bytes);
    for (size_t i = 0; i < ld.n_obj; ++i) {
        obj_table[i] = ZV_CONST_NONE;
    }
    cm->context->constants.qstr_table = qstr_table;
    cm->context->constants.obj_table = obj_table;
    cm->context->constants.n_qstr = ld.n_qstr;
    cm->context->constants.n_obj = ld.n_obj;
    ld.qstr_table = qstr_table;
    ld.obj_table = obj_table;
    for (size_t i = 0; i < ld.n_qstr; ++i) {
        const size_t v = read_uint(&ld);
        if (v & 1) {
            if ((v >> 1) >= ZV_ZVY_NUM_STATIC_QSTRS) {
                raise_incompatible();
            }
            qstr_table[i] = (uint16_t)(v >> 1);
        } else {
            const size_t n = v >> 1;
            if (n > 255) {
                raise_incompatible();
            }
            byte *text = read_text(&ld, n);
            // Names double as str constants, and str text is always valid
            // UTF-8 (the string methods step by its sequences).
            if (!unicode_encoding_check(ZV_ENCODING_UTF8, text, n)) {
                raise_incompatible();
            }
            const qstr q = qstr_from_strn((const char *)text, n);
            m_del(byte, text, n + 1);
            if (q > 0xFFFF) {
                zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("too many names"));
            }
            qstr_table[i] = (uint16_t)q;
        }
    }
    for (size_t i = 0; i < ld.n_obj; ++i) {
        obj_table[i] = load_obj(&ld, 0);
    }
    size_t root_closed;
    cm->rc = load_raw_code(&ld, 0, &root_closed);
    if (root_closed != 0) {
        raise_incompatible();  // the module body is never a closure
    }
    nlr_pop_jump_callback(true);
}

void zv_raw_code_load_file(qstr filename, zv_compiled_module_t *cm) {
    zv_reader_t reader;
    zv_reader_new_file(&reader, filename);
    zv_raw_code_load(&reader, cm);
}

void zv_raw_code_load_mem(const byte *buf, size_t len, zv_compiled_module_t *cm) {
    zv_reader_t reader;
    zv_reader_new_mem(&reader, buf, len, 0);
    zv_raw_code_load(&reader, cm);
}

// ---- Writing ----------------------------------------------------------------------------------

namespace {

void write_bytes(const zv_print_t *print, const void *data, size_t len) {
    print->print_strn(print->data, (const char *)data, len);
}

void write_byte(const zv_print_t *print, byte b) { write_bytes(print, &b, 1); }

void write_uint(const zv_print_t *print, size_t v) {
    byte buf[8];
    size_t n = 0;
    do {
        buf[n++] = (byte)(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    for (size_t i = n; i-- > 0;) {
        write_byte(print, (byte)(buf[i] | (i != 0 ? 0x80 : 0)));
    }
}

void write_text(const zv_print_t *print, const char *s, size_t n) {
    write_uint(print, n);
    write_bytes(print, s, n);
    write_byte(print, 0);
}

void save_obj(const zv_print_t *print, zv_obj_t o) {
    if (o == ZV_CONST_NONE) {
        write_byte(print, ZV_PERSISTENT_OBJ_NONE);
    } else if (o == ZV_CONST_FALSE) {
        write_byte(print, ZV_PERSISTENT_OBJ_FALSE);
    } else if (o == ZV_CONST_TRUE) {
        write_byte(print, ZV_PERSISTENT_OBJ_TRUE);
    } else if (o == ZV_CONST_ELLIPSIS) {
        write_byte(print, ZV_PERSISTENT_OBJ_ELLIPSIS);
    } else if (zv_obj_is_str(o) || zv_obj_is_type(o, &zv_type_bytes)) {
        size_t len;
        const char *s = zv_obj_str_get_data(o, &len);
        write_byte(print, zv_obj_is_str(o) ? ZV_PERSISTENT_OBJ_STR : ZV_PERSISTENT_OBJ_BYTES);
        write_text(print, s, len);
    } else if (zv_obj_is_type(o, &zv_type_tuple)) {
        const zv_obj_tuple_t *t = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(o);
        write_byte(print, ZV_PERSISTENT_OBJ_TUPLE);
        write_uint(print, t->len);
        for (size_t i = 0; i < t->len; ++i) {
            save_obj(print, t->items[i]);
        }
    } else {
        // Numbers go as their text, which reads back to the same value.
        byte kind;
        vstr_t vstr;
        zv_print_t vp;
        vstr_init_print(&vstr, 32, &vp);
        if (zv_obj_is_int(o)) {
            kind = ZV_PERSISTENT_OBJ_INT;
            zv_obj_print_helper(&vp, o, PRINT_REPR);
        } else if (zv_obj_is_float(o)) {
            kind = ZV_PERSISTENT_OBJ_FLOAT;
            zv_obj_print_helper(&vp, o, PRINT_REPR);
        } else {
            kind = ZV_PERSISTENT_OBJ_COMPLEX;
            zv_float_t re, im;
            zv_obj_get_complex(o, &re, &im);
            zv_print_float(&vp, im, 'g', 0, '\0', 0, 99);
            vstr_add_byte(&vstr, 'j');
        }
        write_byte(print, kind);
        write_text(print, vstr.buf, vstr.len);
        vstr_clear(&vstr);
    }
}

void save_raw_code(const zv_print_t *print, const zv_raw_code_t *rc) {
    const bool has_children = rc->n_children != 0;
    write_uint(print, (rc->fun_data_len << 3) | (has_children ? 4u : 0u));
    write_bytes(print, rc->fun_data, rc->fun_data_len);
    if (has_children) {
        write_uint(print, rc->n_children);
        for (size_t i = 0; i < rc->n_children; ++i) {
            save_raw_code(print, rc->children[i]);
        }
    }
}

}  // namespace

void zv_raw_code_save(const zv_compiled_module_t *cm, const zv_print_t *print) {
    const zv_module_constants_t *c = &cm->context->constants;
    const byte header[4] = {ZV_ZVY_MAGIC, ZV_ZVY_VERSION, 0, ZV_ZVY_SMALL_INT_BITS};
    write_bytes(print, header, 4);
    write_uint(print, c->n_qstr);
    write_uint(print, c->n_obj);
    for (size_t i = 0; i < c->n_qstr; ++i) {
        const qstr q = c->qstr_table[i];
        if (q < ZV_ZVY_NUM_STATIC_QSTRS) {
            write_uint(print, ((size_t)q << 1) | 1);
        } else {
            size_t len;
            const byte *s = qstr_data(q, &len);
            write_uint(print, len << 1);
            write_bytes(print, s, len);
            write_byte(print, 0);
        }
    }
    for (size_t i = 0; i < c->n_obj; ++i) {
        save_obj(print, c->obj_table[i]);
    }
    save_raw_code(print, cm->rc);
}
