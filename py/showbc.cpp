// Disassembler of code units.
#include "py/showbc.h"

#include "py/bc.h"
#include "py/obj.h"
#include "py/qstr.h"

namespace {

// Turns bytecode into readable text, one line per instruction. An opcode is looked up to get its
// name and operand kind, and that kind decides how the operand bytes are decoded, printed or
// skipped. Printing a raw code prints its own unit and then recurses into the children, while
// printing a unit decodes the prelude and steps from instruction to instruction using the address
// each print returns. The length function walks the same operand kinds without printing, so a new
// kind has to be handled in both switches.
enum operand_kind_t : uint8_t {
    OP_NONE,
    OP_QSTR,
    OP_UINT,
    OP_SINT,
    OP_OBJ,
    OP_CHILD,
    OP_CHILD_BYTE, // child index, then the closed-over count byte
    OP_JUMP,       // signed or unsigned by opcode
    OP_JUMP_BYTE,  // unwind jump: offset, then count byte
    OP_CALL,       // n_pos | n_kw << 8
    OP_UNPACK_EX,  // n_left | n_right << 8
};

struct opcode_info_t {
    const char *name;
    operand_kind_t kind;
};

// Opcodes that carry their operand in the opcode number itself are not listed here. They get the
// default, a null name with OP_NONE, which gives the right length of one byte but means the
// printer has to recognise them before it asks this table.
opcode_info_t opcode_info(uint8_t op) {
    switch (op) {
        case ZV_BC_LOAD_CONST_STRING: return {"LOAD_CONST_STRING", OP_QSTR};
        case ZV_BC_LOAD_NAME: return {"LOAD_NAME", OP_QSTR};
        case ZV_BC_LOAD_GLOBAL: return {"LOAD_GLOBAL", OP_QSTR};
        case ZV_BC_LOAD_ATTR: return {"LOAD_ATTR", OP_QSTR};
        case ZV_BC_LOAD_METHOD: return {"LOAD_METHOD", OP_QSTR};
        case ZV_BC_LOAD_SUPER_METHOD: return {"LOAD_SUPER_METHOD", OP_QSTR};
        case ZV_BC_STORE_NAME: return {"STORE_NAME", OP_QSTR};
        case ZV_BC_STORE_GLOBAL: return {"STORE_GLOBAL", OP_QSTR};
        case ZV_BC_STORE_ATTR: return {"STORE_ATTR", OP_QSTR};
        case ZV_BC_DELETE_NAME: return {"DELETE_NAME", OP_QSTR};
        case ZV_BC_DELETE_GLOBAL: return {"DELETE_GLOBAL", OP_QSTR};
        case ZV_BC_IMPORT_NAME: return {"IMPORT_NAME", OP_QSTR};
        case ZV_BC_IMPORT_FROM: return {"IMPORT_FROM", OP_QSTR};
        case ZV_BC_MAKE_CLOSURE: return {"MAKE_CLOSURE", OP_CHILD_BYTE};
        case ZV_BC_MAKE_CLOSURE_DEFARGS: return {"MAKE_CLOSURE_DEFARGS", OP_CHILD_BYTE};
        case ZV_BC_LOAD_CONST_SMALL_INT: return {"LOAD_CONST_SMALL_INT", OP_SINT};
        case ZV_BC_LOAD_CONST_OBJ: return {"LOAD_CONST_OBJ", OP_OBJ};
        case ZV_BC_LOAD_FAST_N: return {"LOAD_FAST_N", OP_UINT};
        case ZV_BC_LOAD_DEREF: return {"LOAD_DEREF", OP_UINT};
        case ZV_BC_STORE_FAST_N: return {"STORE_FAST_N", OP_UINT};
        case ZV_BC_STORE_DEREF: return {"STORE_DEREF", OP_UINT};
        case ZV_BC_DELETE_FAST: return {"DELETE_FAST", OP_UINT};
        case ZV_BC_DELETE_DEREF: return {"DELETE_DEREF", OP_UINT};
        case ZV_BC_BUILD_TUPLE: return {"BUILD_TUPLE", OP_UINT};
        case ZV_BC_BUILD_LIST: return {"BUILD_LIST", OP_UINT};
        case ZV_BC_BUILD_MAP: return {"BUILD_MAP", OP_UINT};
        case ZV_BC_BUILD_SET: return {"BUILD_SET", OP_UINT};
        case ZV_BC_BUILD_SLICE: return {"BUILD_SLICE", OP_UINT};
        case ZV_BC_STORE_COMP: return {"STORE_COMP", OP_UINT};
        case ZV_BC_UNPACK_SEQUENCE: return {"UNPACK_SEQUENCE", OP_UINT};
        case ZV_BC_UNPACK_EX: return {"UNPACK_EX", OP_UNPACK_EX};
        case ZV_BC_MAKE_FUNCTION: return {"MAKE_FUNCTION", OP_CHILD};
        case ZV_BC_MAKE_FUNCTION_DEFARGS: return {"MAKE_FUNCTION_DEFARGS", OP_CHILD};
        case ZV_BC_CALL_FUNCTION: return {"CALL_FUNCTION", OP_CALL};
        case ZV_BC_CALL_FUNCTION_VAR_KW: return {"CALL_FUNCTION_VAR_KW", OP_CALL};
        case ZV_BC_CALL_METHOD: return {"CALL_METHOD", OP_CALL};
        case ZV_BC_CALL_METHOD_VAR_KW: return {"CALL_METHOD_VAR_KW", OP_CALL};
        case ZV_BC_UNWIND_JUMP: return {"UNWIND_JUMP", OP_JUMP_BYTE};
        case ZV_BC_JUMP: return {"JUMP", OP_JUMP};
        case ZV_BC_POP_JUMP_IF_TRUE: return {"POP_JUMP_IF_TRUE", OP_JUMP};
        case ZV_BC_POP_JUMP_IF_FALSE: return {"POP_JUMP_IF_FALSE", OP_JUMP};
        case ZV_BC_JUMP_IF_TRUE_OR_POP: return {"JUMP_IF_TRUE_OR_POP", OP_JUMP};
        case ZV_BC_JUMP_IF_FALSE_OR_POP: return {"JUMP_IF_FALSE_OR_POP", OP_JUMP};
        case ZV_BC_SETUP_WITH: return {"SETUP_WITH", OP_JUMP};
        case ZV_BC_SETUP_EXCEPT: return {"SETUP_EXCEPT", OP_JUMP};
        case ZV_BC_SETUP_FINALLY: return {"SETUP_FINALLY", OP_JUMP};
        case ZV_BC_POP_EXCEPT_JUMP: return {"POP_EXCEPT_JUMP", OP_JUMP};
        case ZV_BC_FOR_ITER: return {"FOR_ITER", OP_JUMP};
        case ZV_BC_LOAD_CONST_FALSE: return {"LOAD_CONST_FALSE", OP_NONE};
        case ZV_BC_LOAD_CONST_NONE: return {"LOAD_CONST_NONE", OP_NONE};
        case ZV_BC_LOAD_CONST_TRUE: return {"LOAD_CONST_TRUE", OP_NONE};
        case ZV_BC_LOAD_NULL: return {"LOAD_NULL", OP_NONE};
        case ZV_BC_LOAD_BUILD_CLASS: return {"LOAD_BUILD_CLASS", OP_NONE};
        case ZV_BC_LOAD_SUBSCR: return {"LOAD_SUBSCR", OP_NONE};
        case ZV_BC_STORE_SUBSCR: return {"STORE_SUBSCR", OP_NONE};
        case ZV_BC_DUP_TOP: return {"DUP_TOP", OP_NONE};
        case ZV_BC_DUP_TOP_TWO: return {"DUP_TOP_TWO", OP_NONE};
        case ZV_BC_POP_TOP: return {"POP_TOP", OP_NONE};
        case ZV_BC_ROT_TWO: return {"ROT_TWO", OP_NONE};
        case ZV_BC_ROT_THREE: return {"ROT_THREE", OP_NONE};
        case ZV_BC_WITH_CLEANUP: return {"WITH_CLEANUP", OP_NONE};
        case ZV_BC_END_FINALLY: return {"END_FINALLY", OP_NONE};
        case ZV_BC_GET_ITER: return {"GET_ITER", OP_NONE};
        case ZV_BC_GET_ITER_STACK: return {"GET_ITER_STACK", OP_NONE};
        case ZV_BC_STORE_MAP: return {"STORE_MAP", OP_NONE};
        case ZV_BC_RETURN_VALUE: return {"RETURN_VALUE", OP_NONE};
        case ZV_BC_RAISE_LAST: return {"RAISE_LAST", OP_NONE};
        case ZV_BC_RAISE_OBJ: return {"RAISE_OBJ", OP_NONE};
        case ZV_BC_RAISE_FROM: return {"RAISE_FROM", OP_NONE};
        case ZV_BC_YIELD_VALUE: return {"YIELD_VALUE", OP_NONE};
        case ZV_BC_YIELD_FROM: return {"YIELD_FROM", OP_NONE};
        case ZV_BC_IMPORT_STAR: return {"IMPORT_STAR", OP_NONE};
        default: return {nullptr, OP_NONE};
    }
}

// Indexed by the distance of the opcode from ZV_BC_UNARY_OP_MULTI, so the order must follow the
// opcode numbering.
const char *const unary_op_names[] = {"POSITIVE", "NEGATIVE", "INVERT", "NOT"};

// Indexed like the unary names. The assertion below catches a wrong number of entries but not a
// wrong order.
const char *const binary_op_names[] = {
    "LESS", "MORE", "EQUAL", "LESS_EQUAL", "MORE_EQUAL", "NOT_EQUAL", "IN", "IS", "EXCEPTION_MATCH",
    "INPLACE_OR", "INPLACE_XOR", "INPLACE_AND", "INPLACE_LSHIFT", "INPLACE_RSHIFT", "INPLACE_ADD",
    "INPLACE_SUBTRACT", "INPLACE_MULTIPLY", "INPLACE_MAT_MULTIPLY", "INPLACE_FLOOR_DIVIDE",
    "INPLACE_TRUE_DIVIDE", "INPLACE_MODULO", "INPLACE_POWER", "OR", "XOR", "AND", "LSHIFT", "RSHIFT", "ADD",
    "SUBTRACT", "MULTIPLY", "MAT_MULTIPLY", "FLOOR_DIVIDE", "TRUE_DIVIDE", "MODULO", "POWER",
};
static_assert(sizeof(binary_op_names) / sizeof(binary_op_names[0]) == ZV_BC_BINARY_OP_MULTI_NUM);

// Without a string table the raw index is printed, for example #12, so code can be listed before
// or without its module constants. With a table, idx must lie inside it.
void print_qstr_index(const zv_print_t *print, uint32_t idx, const zv_module_constants_t *cm) {
    if (cm && cm->qstr_table) {
        zv_printf(print, "%s", qstr_str(cm->qstr_table[idx]));
    } else {
        zv_printf(print, "#%u", (unsigned)idx);
    }
}

} // namespace

// The length includes the opcode byte. It has to agree with how far zv_bytecode_print_instr
// advances for the same instruction.
size_t zv_bytecode_instr_len(const uint8_t *ip) {
    const uint8_t *start = ip;
    uint8_t op = *ip++;
    opcode_info_t info = opcode_info(op);
    switch (info.kind) {
        case OP_QSTR:
        case OP_UINT:
        case OP_OBJ:
        case OP_CHILD:
        case OP_CALL:
        case OP_UNPACK_EX:
        case OP_SINT:
            ip = zv_decode_uint_skip(ip);
            break;
        case OP_CHILD_BYTE:
            // The extra one is the closed-over count byte that follows the child index.
            ip = zv_decode_uint_skip(ip) + 1;
            break;
        case OP_JUMP:
        case OP_JUMP_BYTE:
            // The high bit of the first jump byte marks a two-byte offset: 0x05 stands alone, 0x85
            // has a second byte. A plain jump is thus 2 or 3 bytes long, and an unwind jump 3 or 4
            // with its count byte.
            ip += (*ip & 0x80) ? 2 : 1;
            if (info.kind == OP_JUMP_BYTE) {
                ip += 1;
            }
            break;
        default:
            break;
    }
    return (size_t)(ip - start);
}

const uint8_t *zv_bytecode_print_instr(const zv_print_t *print, const uint8_t *code_start, const uint8_t *ip,
                                       const zv_module_constants_t *cm) {
    // The offset is taken before ip moves past the opcode, so it names the start of the
    // instruction and can be matched with printed jump targets.
    zv_printf(print, "%u ", (unsigned)(ip - code_start));
    uint8_t op = *ip++;
    // The upper bound of this range is the base of the next one, so the test depends on the
    // small-int, load and store opcodes being numbered in that order.
    if (op >= ZV_BC_LOAD_CONST_SMALL_INT_MULTI && op < ZV_BC_LOAD_FAST_MULTI) {
        // The value is the distance from 0x80, which leaves room for negative numbers: opcode 0x85
        // would print 5 and 0x7F would print -1.
        zv_printf(print, "LOAD_CONST_SMALL_INT %d\n", (int)op - 0x80);
        return ip;
    }
    if (op >= ZV_BC_LOAD_FAST_MULTI && op < ZV_BC_STORE_FAST_MULTI) {
        zv_printf(print, "LOAD_FAST %u\n", (unsigned)(op - ZV_BC_LOAD_FAST_MULTI));
        return ip;
    }
    if (op >= ZV_BC_STORE_FAST_MULTI && op < ZV_BC_STORE_FAST_MULTI + ZV_BC_FAST_MULTI_NUM) {
        zv_printf(print, "STORE_FAST %u\n", (unsigned)(op - ZV_BC_STORE_FAST_MULTI));
        return ip;
    }
    if (op >= ZV_BC_UNARY_OP_MULTI && op < ZV_BC_UNARY_OP_MULTI + ZV_BC_UNARY_OP_MULTI_NUM) {
        zv_printf(print, "UNARY_OP %s\n", unary_op_names[op - ZV_BC_UNARY_OP_MULTI]);
        return ip;
    }
    if (op >= ZV_BC_BINARY_OP_MULTI && op < ZV_BC_BINARY_OP_MULTI + ZV_BC_BINARY_OP_MULTI_NUM) {
        zv_printf(print, "BINARY_OP %s\n", binary_op_names[op - ZV_BC_BINARY_OP_MULTI]);
        return ip;
    }
    opcode_info_t info = opcode_info(op);
    // An unknown opcode is treated as one byte long, so the listing goes on at the next byte. If
    // the opcode did have operands, they are then shown as if they were instructions.
    if (!info.name) {
        zv_printf(print, "UNKNOWN 0x%x\n", (unsigned)op);
        return ip;
    }
    zv_printf(print, "%s", info.name);
    switch (info.kind) {
        case OP_QSTR:
            zv_printf(print, " ");
            // The decoders take the address of ip and move it past the operand, which is what
            // makes the final return value point at the next instruction.
            print_qstr_index(print, zv_decode_uint(&ip), cm);
            break;
        case OP_UINT:
            zv_printf(print, " %u", (unsigned)zv_decode_uint(&ip));
            break;
        case OP_SINT:
            zv_printf(print, " %d", (int)zv_decode_sint(&ip));
            break;
        case OP_OBJ: {
            uint32_t idx = zv_decode_uint(&ip);
            if (cm && cm->obj_table) {
                zv_printf(print, " ");
                zv_obj_print_helper(print, cm->obj_table[idx], PRINT_REPR);
            } else {
                // Without an object table only the index can be shown, as for strings.
                zv_printf(print, " #%u", (unsigned)idx);
            }
            break;
        }
        case OP_CHILD:
            zv_printf(print, " child %u", (unsigned)zv_decode_uint(&ip));
            break;
        case OP_CHILD_BYTE: {
            // The index is decoded in its own statement because the order in which function
            // arguments are evaluated is unspecified; reading it and the count byte in one call
            // could swap them.
            unsigned idx = (unsigned)zv_decode_uint(&ip);
            zv_printf(print, " child %u closed %u", idx, (unsigned)*ip++);
            break;
        }
        case OP_JUMP:
        case OP_JUMP_BYTE: {
            // The same bytes mean different distances for signed and unsigned jumps, so the opcode
            // picks the decoding.
            int32_t off = zv_bc_decode_jump(&ip, zv_bc_opcode_is_signed_jump(op));
            // Offsets are relative to the byte after the encoded offset, where ip now stands.
            // Example: a JUMP at 10 with a one-byte offset of 5 leaves ip at 12 and prints 17. For
            // an unwind jump this is the address of the count byte, so the target must be worked
            // out before that byte is consumed.
            zv_printf(print, " %d", (int)(ip + off - code_start));
            if (info.kind == OP_JUMP_BYTE) {
                zv_printf(print, " 0x%x", (unsigned)*ip++);
            }
            break;
        }
        case OP_CALL:
        case OP_UNPACK_EX: {
            uint32_t v = zv_decode_uint(&ip);
            // Two counts share one number, the first in the low eight bits. A call operand of
            // 0x0102 prints "2 1": two positional and one keyword argument.
            zv_printf(print, " %u %u", (unsigned)(v & 0xFF), (unsigned)(v >> 8));
            break;
        }
        default:
            break;
    }
    zv_printf(print, "\n");
    return ip;
}

void zv_bytecode_print_code(const zv_print_t *print, const uint8_t *code, size_t len,
                            const zv_module_constants_t *cm) {
    zv_bc_prelude_t p;
    // The decoded prelude also tells where the instructions begin, so it has to come before
    // anything else is printed.
    zv_bc_prelude_decode(code, &p);
    zv_printf(print, "code ");
    print_qstr_index(print, p.name_index, cm);
    zv_printf(print, " state %u exc %u flags 0x%x args %u kwonly %u defaults %u cells",
              (unsigned)p.sig.n_state, (unsigned)p.sig.n_exc_stack, (unsigned)p.sig.scope_flags,
              (unsigned)p.sig.n_pos_args, (unsigned)p.sig.n_kwonly_args, (unsigned)p.sig.n_def_pos_args);
    for (size_t i = 0; i < p.n_cell; ++i) {
        zv_printf(print, " %u", (unsigned)p.cells[i]);
    }
    zv_printf(print, "\n");
    // len covers the prelude as well as the instructions, so the end is measured from code and not
    // from p.opcodes.
    const uint8_t *end = code + len;
    // Offsets are counted from p.opcodes, so the first instruction is printed as 0 whatever the
    // size of the prelude.
    for (const uint8_t *ip = p.opcodes; ip < end;) {
        ip = zv_bytecode_print_instr(print, p.opcodes, ip, cm);
    }
}

// The walk is depth first: a unit, then its first child with all of that child's descendants, then
// the second child. The same constants serve the whole tree, since every unit is printed with the
// one cm.
void zv_bytecode_print(const zv_print_t *print, const zv_raw_code_t *rc, const zv_module_constants_t *cm) {
    zv_bytecode_print_code(print, rc->fun_data, rc->fun_data_len, cm);
    for (size_t i = 0; i < rc->n_children; ++i) {
        zv_bytecode_print(print, rc->children[i], cm);
    }
}
