// The .zvy loader (with its validation of code units) and writer.
#include "py/persistentcode.h"

#include "py/bc.h"
#include "py/bc0.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/runtime.h"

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
            const bool deref = op == ZV_BC_LOAD_DEREF || op == ZV_BC_STORE_DEREF || op == ZV_BC_DELETE_DEREF;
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

    Loader ld = {reader, 0, 0, nullptr};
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
