// Encodings of a compiled code unit, shared by the emitter, the interpreter,
// the compiled-file loader and the disassembler.
//
// A code unit is one byte block:
//   signature | size header | code info (n_info bytes) | cell list (n_cell bytes) | bytecode
// * signature: the packed numbers S (state slots - 1), E (exception nesting),
//   F (5 scope flag bits), A (positional parameters, closed-over cells first),
//   K (keyword-only parameters), D (positional parameters with defaults).
//   First byte xSSSSEAA, each further byte xFSSKAED, bit 7 = another byte follows.
// * size header: bytes xIIIIIIC (6 bits of n_info, 1 bit of n_cell per byte,
//   least significant first, bit 7 = more).
// * code info: the unit's name (string index, uint), one string index per
//   positional and keyword-only parameter (uint), then the line-number table.
// * cell list: one byte per local slot that holds a cell.
//
// Operand encodings:
// * uint: 7-bit groups, most significant first, bit 7 set on all bytes but the last.
// * sint: the same groups; bit 6 of the first group is the sign.
// * jump: one byte when bit 7 is clear, else two bytes with the 15-bit value
//   (first & 0x7F) | (second << 7). Signed jumps are stored biased by 64 (one byte)
//   or 0x4000 (two bytes); unsigned ones unbiased.
//
// Jump origin: every jump offset counts from the byte that follows the jump
// operand itself. For ZV_BC_UNWIND_JUMP, which has a count byte after its offset,
// the destination is therefore computed BEFORE the count byte is read:
//     dest = (address of first byte after the offset operand) + offset.
// zv_bc_decode_jump() below returns exactly that and is what all readers use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/bc0.h"

// Scope flags carried in the signature (and mirrored in the raw code).
inline constexpr uint8_t ZV_SCOPE_FLAG_GENERATOR = 0x01;
inline constexpr uint8_t ZV_SCOPE_FLAG_VARKEYWORDS = 0x02;
inline constexpr uint8_t ZV_SCOPE_FLAG_VARARGS = 0x04;
inline constexpr uint8_t ZV_SCOPE_FLAG_DEFKWARGS = 0x08;
inline constexpr uint8_t ZV_SCOPE_FLAG_ASYNC = 0x10;
inline constexpr uint8_t ZV_SCOPE_FLAG_BC_MASK = 0x1F;

// ---- unsigned varints --------------------------------------------------------

// Returns room for n bytes (or scratch room when nothing is kept).
typedef uint8_t *(*zv_encode_uint_allocator_t)(void *env, size_t n);

// Number of bytes the uint encoding of value takes.
inline constexpr size_t zv_encode_uint_len(uint32_t value) {
    size_t n = 1;
    while (value >>= 7) {
        ++n;
    }
    return n;
}

inline void zv_encode_uint(void *env, zv_encode_uint_allocator_t allocator, uint32_t value) {
    size_t n = zv_encode_uint_len(value);
    uint8_t *p = allocator(env, n);
    for (size_t i = n; i-- > 0;) {
        p[i] = (uint8_t)((value & 0x7F) | (i + 1 < n ? 0x80 : 0));
        value >>= 7;
    }
}

inline uint32_t zv_decode_uint(const uint8_t **ptr) {
    uint32_t v = 0;
    const uint8_t *p = *ptr;
    uint8_t b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    *ptr = p;
    return v;
}

inline uint32_t zv_decode_uint_value(const uint8_t *ptr) {
    return zv_decode_uint(&ptr);
}

inline const uint8_t *zv_decode_uint_skip(const uint8_t *ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

// ---- signed varints (small integer constants) -----------------------------

// Encodes v into buf (at least 5 bytes), returns the length. Groups are taken
// from the least significant end until the rest is 0 (v >= 0) or -1 (v < 0);
// a sign group is added when the top group's bit 6 does not show the sign.
inline size_t zv_encode_sint(int32_t v, uint8_t *buf) {
    uint8_t tmp[6];
    size_t n = 0;
    int32_t rest = v;
    do {
        tmp[n++] = (uint8_t)(rest & 0x7F);
        rest >>= 7; // arithmetic shift
    } while (rest != 0 && rest != -1);
    if (v >= 0 && (tmp[n - 1] & 0x40)) {
        tmp[n++] = 0x00;
    } else if (v < 0 && !(tmp[n - 1] & 0x40)) {
        tmp[n++] = 0x7F;
    }
    for (size_t i = 0; i < n; ++i) {
        buf[i] = (uint8_t)(tmp[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    }
    return n;
}

inline int32_t zv_decode_sint(const uint8_t **ptr) {
    const uint8_t *p = *ptr;
    uint32_t v = (*p & 0x40) ? UINT32_MAX : 0;
    uint8_t b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    *ptr = p;
    return (int32_t)v;
}

// ---- jumps ----------------------------------------------------------------

// Decodes the jump operand at *ptr, advances *ptr past it and returns the
// offset, relative to the advanced *ptr (see the origin rule at the top).
inline int32_t zv_bc_decode_jump(const uint8_t **ptr, bool is_signed) {
    const uint8_t *p = *ptr;
    int32_t v = *p++;
    if (v & 0x80) {
        v = (v & 0x7F) | ((int32_t)*p++ << 7);
        if (is_signed) {
            v -= 0x4000;
        }
    } else if (is_signed) {
        v -= 64;
    }
    *ptr = p;
    return v;
}

inline constexpr bool zv_bc_opcode_is_signed_jump(uint8_t op) {
    return op == ZV_BC_UNWIND_JUMP || (op >= ZV_BC_JUMP && op <= ZV_BC_LAST_SIGNED_JUMP);
}

inline constexpr bool zv_bc_opcode_is_jump(uint8_t op) {
    return op == ZV_BC_UNWIND_JUMP || (op >= ZV_BC_JUMP && op <= ZV_BC_FOR_ITER);
}

// ---- prelude ---------------------------------------------------------------

struct zv_bc_signature_t {
    size_t n_state;        // S + 1: locals plus maximum value-stack depth
    size_t n_exc_stack;    // E
    uint8_t scope_flags;   // F
    size_t n_pos_args;     // A
    size_t n_kwonly_args;  // K
    size_t n_def_pos_args; // D
};

// Decodes the whole signature; returns the byte after it.
inline const uint8_t *zv_bc_decode_signature(const uint8_t *ip, zv_bc_signature_t *sig) {
    uint8_t z = *ip++;
    size_t S = (z >> 3) & 0xF;
    size_t E = (z >> 2) & 1;
    size_t A = z & 3;
    size_t F = 0, K = 0, D = 0;
    unsigned n = 0;
    while (z & 0x80) {
        z = *ip++;
        F |= (size_t)((z >> 6) & 1) << n;
        S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        K |= (size_t)((z >> 3) & 1) << n;
        A |= (size_t)((z >> 2) & 1) << (2 + n);
        E |= (size_t)((z >> 1) & 1) << (1 + n);
        D |= (size_t)(z & 1) << n;
        ++n;
    }
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = (uint8_t)F;
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
    return ip;
}

// Fast form used by calls: only the state size and the exception nesting.
inline const uint8_t *zv_bc_decode_state_size(const uint8_t *ip, size_t *n_state, size_t *n_exc_stack) {
    uint8_t z = *ip++;
    size_t S = (z >> 3) & 0xF;
    size_t E = (z >> 2) & 1;
    unsigned n = 0;
    while (z & 0x80) {
        z = *ip++;
        S |= (size_t)((z >> 4) & 3) << (4 + 2 * n);
        E |= (size_t)((z >> 1) & 1) << (1 + n);
        ++n;
    }
    *n_state = S + 1;
    *n_exc_stack = E;
    return ip;
}

// Writes the signature through the allocator (one byte at a time).
inline void zv_bc_encode_signature(void *env, zv_encode_uint_allocator_t allocator, size_t S, size_t E,
                                   size_t F, size_t A, size_t K, size_t D) {
    uint8_t z = (uint8_t)(((S & 0xF) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    while (S | E | F | A | K | D) {
        *allocator(env, 1) = z | 0x80;
        z = (uint8_t)(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) | ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    *allocator(env, 1) = z;
}

inline const uint8_t *zv_bc_decode_size_header(const uint8_t *ip, size_t *n_info, size_t *n_cell) {
    size_t I = 0, C = 0;
    unsigned n = 0;
    uint8_t z;
    do {
        z = *ip++;
        I |= (size_t)((z >> 1) & 0x3F) << (6 * n);
        C |= (size_t)(z & 1) << n;
        ++n;
    } while (z & 0x80);
    *n_info = I;
    *n_cell = C;
    return ip;
}

inline void zv_bc_encode_size_header(void *env, zv_encode_uint_allocator_t allocator, size_t n_info, size_t n_cell) {
    do {
        uint8_t z = (uint8_t)(((n_info & 0x3F) << 1) | (n_cell & 1));
        n_info >>= 6;
        n_cell >>= 1;
        if (n_info | n_cell) {
            z |= 0x80;
        }
        *allocator(env, 1) = z;
    } while (n_info | n_cell);
}

// Everything the prelude of a code unit tells, with pointers into the unit.
struct zv_bc_prelude_t {
    zv_bc_signature_t sig;
    size_t n_info;
    size_t n_cell;
    uint32_t name_index;          // string-table index of the unit's name
    const uint8_t *arg_names;     // first parameter-name index (uint each)
    const uint8_t *line_info;     // first line-table entry
    const uint8_t *line_info_top; // end of the line table (= cell list)
    const uint8_t *cells;         // n_cell slot bytes
    const uint8_t *opcodes;       // first instruction
};

inline void zv_bc_prelude_decode(const uint8_t *code, zv_bc_prelude_t *p) {
    const uint8_t *ip = zv_bc_decode_signature(code, &p->sig);
    ip = zv_bc_decode_size_header(ip, &p->n_info, &p->n_cell);
    const uint8_t *info_top = ip + p->n_info;
    p->name_index = zv_decode_uint(&ip);
    p->arg_names = ip;
    for (size_t i = 0; i < p->sig.n_pos_args + p->sig.n_kwonly_args; ++i) {
        ip = zv_decode_uint_skip(ip);
    }
    p->line_info = ip;
    p->line_info_top = info_top;
    p->cells = info_top;
    p->opcodes = info_top + p->n_cell;
}

// Pointer to the first instruction of a code unit.
inline const uint8_t *zv_bc_prelude_skip(const uint8_t *code) {
    zv_bc_prelude_t p;
    zv_bc_prelude_decode(code, &p);
    return p.opcodes;
}

// ---- line-number table ------------------------------------------------------
// Entries advance (bytecode offset, line) from (0, 1):
//   0LLBBBBB            b = 0..31, l = 0..3
//   1LLLBBBB LLLLLLLL   b = 0..15, l = 11 bits (high 3 in the first byte)

inline const uint8_t *zv_bc_decode_line_entry(const uint8_t *p, size_t *b, size_t *l) {
    uint8_t z = *p++;
    if (z & 0x80) {
        *b = z & 0xF;
        *l = ((size_t)(z >> 4) & 7) << 8 | *p++;
    } else {
        *b = z & 0x1F;
        *l = (z >> 5) & 3;
    }
    return p;
}

// Line of the instruction at bytecode offset bc_offset (from the first instruction).
inline size_t zv_bc_get_source_line(const uint8_t *line_info, const uint8_t *line_info_top, size_t bc_offset) {
    size_t line = 1;
    while (line_info < line_info_top) {
        size_t b, l;
        const uint8_t *next = zv_bc_decode_line_entry(line_info, &b, &l);
        if (bc_offset < b) {
            break;
        }
        bc_offset -= b;
        line += l;
        line_info = next;
    }
    return line;
}
