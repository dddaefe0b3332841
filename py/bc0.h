// Opcode numbers of the bytecode.
//
// One opcode byte starts every instruction; its operands follow (see py/bc.h for
// their encodings). The numbering is part of the compiled-file format and must
// never change. Byte values not listed here are unassigned: the compiler never
// emits them and the interpreter rejects them.
#pragma once

#include <cstdint>

// Opcodes with a string-table operand.
inline constexpr uint8_t ZV_BC_LOAD_CONST_STRING = 0x10;  // qstr
inline constexpr uint8_t ZV_BC_LOAD_NAME = 0x11;          // qstr
inline constexpr uint8_t ZV_BC_LOAD_GLOBAL = 0x12;        // qstr
inline constexpr uint8_t ZV_BC_LOAD_ATTR = 0x13;          // qstr
inline constexpr uint8_t ZV_BC_LOAD_METHOD = 0x14;        // qstr
inline constexpr uint8_t ZV_BC_LOAD_SUPER_METHOD = 0x15;  // qstr
inline constexpr uint8_t ZV_BC_STORE_NAME = 0x16;         // qstr
inline constexpr uint8_t ZV_BC_STORE_GLOBAL = 0x17;       // qstr
inline constexpr uint8_t ZV_BC_STORE_ATTR = 0x18;         // qstr
inline constexpr uint8_t ZV_BC_DELETE_NAME = 0x19;        // qstr
inline constexpr uint8_t ZV_BC_DELETE_GLOBAL = 0x1A;      // qstr
inline constexpr uint8_t ZV_BC_IMPORT_NAME = 0x1B;        // qstr
inline constexpr uint8_t ZV_BC_IMPORT_FROM = 0x1C;        // qstr

inline constexpr uint8_t ZV_BC_MAKE_CLOSURE = 0x20;          // child, byte n_closed
inline constexpr uint8_t ZV_BC_MAKE_CLOSURE_DEFARGS = 0x21;  // child, byte n_closed
inline constexpr uint8_t ZV_BC_LOAD_CONST_SMALL_INT = 0x22;  // sint
inline constexpr uint8_t ZV_BC_LOAD_CONST_OBJ = 0x23;        // obj
inline constexpr uint8_t ZV_BC_LOAD_FAST_N = 0x24;           // uint slot
inline constexpr uint8_t ZV_BC_LOAD_DEREF = 0x25;            // uint slot
inline constexpr uint8_t ZV_BC_STORE_FAST_N = 0x26;          // uint slot
inline constexpr uint8_t ZV_BC_STORE_DEREF = 0x27;           // uint slot
inline constexpr uint8_t ZV_BC_DELETE_FAST = 0x28;           // uint slot
inline constexpr uint8_t ZV_BC_DELETE_DEREF = 0x29;          // uint slot
inline constexpr uint8_t ZV_BC_BUILD_TUPLE = 0x2A;           // uint n
inline constexpr uint8_t ZV_BC_BUILD_LIST = 0x2B;            // uint n
inline constexpr uint8_t ZV_BC_BUILD_MAP = 0x2C;             // uint n (size hint)
inline constexpr uint8_t ZV_BC_BUILD_SET = 0x2D;             // uint n
inline constexpr uint8_t ZV_BC_BUILD_SLICE = 0x2E;           // uint n (2 or 3)
inline constexpr uint8_t ZV_BC_STORE_COMP = 0x2F;            // uint ((index + (t & 1)) << 2) | t
inline constexpr uint8_t ZV_BC_UNPACK_SEQUENCE = 0x30;       // uint n
inline constexpr uint8_t ZV_BC_UNPACK_EX = 0x31;             // uint n_left | n_right << 8
inline constexpr uint8_t ZV_BC_MAKE_FUNCTION = 0x32;         // child
inline constexpr uint8_t ZV_BC_MAKE_FUNCTION_DEFARGS = 0x33; // child
inline constexpr uint8_t ZV_BC_CALL_FUNCTION = 0x34;         // uint n_pos | n_kw << 8
inline constexpr uint8_t ZV_BC_CALL_FUNCTION_VAR_KW = 0x35;  // uint n_pos | n_kw << 8
inline constexpr uint8_t ZV_BC_CALL_METHOD = 0x36;           // uint n_pos | n_kw << 8
inline constexpr uint8_t ZV_BC_CALL_METHOD_VAR_KW = 0x37;    // uint n_pos | n_kw << 8

// Jumps. Opcodes up to ZV_BC_POP_JUMP_IF_FALSE take a signed offset, the ones
// after it an unsigned (forward) offset. See py/bc.h for the offset origin.
inline constexpr uint8_t ZV_BC_UNWIND_JUMP = 0x40;          // signed jump, byte (count | 0x80 if leaving a for)
inline constexpr uint8_t ZV_BC_JUMP = 0x42;                 // signed jump
inline constexpr uint8_t ZV_BC_POP_JUMP_IF_TRUE = 0x43;     // signed jump
inline constexpr uint8_t ZV_BC_POP_JUMP_IF_FALSE = 0x44;    // signed jump
inline constexpr uint8_t ZV_BC_JUMP_IF_TRUE_OR_POP = 0x45;  // unsigned jump
inline constexpr uint8_t ZV_BC_JUMP_IF_FALSE_OR_POP = 0x46; // unsigned jump
inline constexpr uint8_t ZV_BC_SETUP_WITH = 0x47;           // unsigned jump
inline constexpr uint8_t ZV_BC_SETUP_EXCEPT = 0x48;         // unsigned jump
inline constexpr uint8_t ZV_BC_SETUP_FINALLY = 0x49;        // unsigned jump
inline constexpr uint8_t ZV_BC_POP_EXCEPT_JUMP = 0x4A;      // unsigned jump
inline constexpr uint8_t ZV_BC_FOR_ITER = 0x4B;             // unsigned jump

// Opcodes above this one that carry a jump offset take it unsigned.
inline constexpr uint8_t ZV_BC_LAST_SIGNED_JUMP = ZV_BC_POP_JUMP_IF_FALSE;

inline constexpr uint8_t ZV_BC_LOAD_CONST_FALSE = 0x50;
inline constexpr uint8_t ZV_BC_LOAD_CONST_NONE = 0x51;
inline constexpr uint8_t ZV_BC_LOAD_CONST_TRUE = 0x52;
inline constexpr uint8_t ZV_BC_LOAD_NULL = 0x53;
inline constexpr uint8_t ZV_BC_LOAD_BUILD_CLASS = 0x54;
inline constexpr uint8_t ZV_BC_LOAD_SUBSCR = 0x55;
inline constexpr uint8_t ZV_BC_STORE_SUBSCR = 0x56;
inline constexpr uint8_t ZV_BC_DUP_TOP = 0x57;
inline constexpr uint8_t ZV_BC_DUP_TOP_TWO = 0x58;
inline constexpr uint8_t ZV_BC_POP_TOP = 0x59;
inline constexpr uint8_t ZV_BC_ROT_TWO = 0x5A;
inline constexpr uint8_t ZV_BC_ROT_THREE = 0x5B;
inline constexpr uint8_t ZV_BC_WITH_CLEANUP = 0x5C;
inline constexpr uint8_t ZV_BC_END_FINALLY = 0x5D;
inline constexpr uint8_t ZV_BC_GET_ITER = 0x5E;
inline constexpr uint8_t ZV_BC_GET_ITER_STACK = 0x5F;
inline constexpr uint8_t ZV_BC_STORE_MAP = 0x62;
inline constexpr uint8_t ZV_BC_RETURN_VALUE = 0x63;
inline constexpr uint8_t ZV_BC_RAISE_LAST = 0x64;
inline constexpr uint8_t ZV_BC_RAISE_OBJ = 0x65;
inline constexpr uint8_t ZV_BC_RAISE_FROM = 0x66;
inline constexpr uint8_t ZV_BC_YIELD_VALUE = 0x67;
inline constexpr uint8_t ZV_BC_YIELD_FROM = 0x68;
inline constexpr uint8_t ZV_BC_IMPORT_STAR = 0x69;

// Opcodes that fold their operand into the opcode byte.
inline constexpr uint8_t ZV_BC_LOAD_CONST_SMALL_INT_MULTI = 0x70;  // value = opcode - 0x80
inline constexpr int ZV_BC_LOAD_CONST_SMALL_INT_MULTI_NUM = 64;
inline constexpr int ZV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS = 16; // values -16 .. 47
inline constexpr uint8_t ZV_BC_LOAD_FAST_MULTI = 0xB0;             // slot = opcode - 0xB0
inline constexpr uint8_t ZV_BC_STORE_FAST_MULTI = 0xC0;            // slot = opcode - 0xC0
inline constexpr int ZV_BC_FAST_MULTI_NUM = 16;
inline constexpr uint8_t ZV_BC_UNARY_OP_MULTI = 0xD0;              // op = opcode - 0xD0
inline constexpr int ZV_BC_UNARY_OP_MULTI_NUM = 4;                 // positive, negative, invert, not
inline constexpr uint8_t ZV_BC_BINARY_OP_MULTI = 0xD7;             // op = opcode - 0xD7
inline constexpr int ZV_BC_BINARY_OP_MULTI_NUM = 35;               // less (0) .. power (34)

// Flag in the count byte of ZV_BC_UNWIND_JUMP: the jump also leaves a for loop,
// whose four iterator slots are dropped after the unwinding.
inline constexpr uint8_t ZV_BC_UNWIND_FOR_FLAG = 0x80;
