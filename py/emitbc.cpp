// The bytecode emitter: prelude, line table, operand encodings, jump sizing and
// stack accounting.
#include <cstring>

#include "py/bc.h"
#include "py/emit.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// The emitting pass normally runs twice (once more after the jumps shrink);
// anything beyond this many repeats means the sizes do not settle.
constexpr int EMIT_MAX_REPEATS = 32;

} // namespace

struct emit_t {
    // Scratch bytes that the sizing passes write into (the longest single
    // write is a varint of 5 bytes or a jump of 3).
    uint8_t dummy_data[8];

    uint8_t pass;
    bool suppress;           // following code is unreachable (after a jump, return, raise)
    bool last_emit_was_return_value;
    bool overflow;           // a jump did not fit 15 bits
    bool changed;            // emitting pass: a label moved or a write did not fit
    int stack_size;          // current value-stack depth
    int n_repeats;

    zv_emit_common_t *emit_common;
    scope_t *scope;

    size_t last_source_line_offset;
    size_t last_source_line;

    size_t max_num_labels;
    size_t *label_offsets;
    uint32_t *label_serial; // pass_serial of the pass that last placed each label
    uint32_t pass_serial;   // counts every pass run

    // Size (1 or 2 bytes) of each jump operand in the previous pass, in the
    // order the jumps are written.
    uint8_t *jump_sizes;
    size_t jump_sizes_alloc;
    size_t jump_index;

    size_t code_info_start;  // offset of the name index (after the size header)
    size_t code_info_offset;
    size_t code_info_size;
    size_t bytecode_offset;
    size_t bytecode_size;
    uint8_t *code_base;
    size_t code_alloc;

    size_t n_info;
    size_t n_cell;
};

// ---- shared tables ----------------------------------------------------------

void zv_emit_common_init(zv_emit_common_t *common, qstr source_file) {
    common->pass = 0;
    common->ct_cur_child = 0;
    common->children = nullptr;
    zv_map_init(&common->qstr_map, 1);
    common->const_obj_list = zv_obj_new_list(0, nullptr);
    zv_emit_common_use_qstr(common, source_file);
}

size_t zv_emit_common_use_qstr(zv_emit_common_t *common, qstr qst) {
    if (qst > 0xFFFF) {
        // The string table holds 16-bit numbers.
        zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("too many interned strings"));
    }
    // Keyed by the qstr number as a small int: it hashes to itself, where a
    // qstr word would hash by its 8-bit string hash and crowd the table.
    zv_map_elem_t *elem =
        zv_map_lookup(&common->qstr_map, ZV_OBJ_NEW_SMALL_INT((zv_int_t)qst), ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (elem->value == ZV_WORD_NULL) {
        elem->value = ZV_OBJ_NEW_SMALL_INT(common->qstr_map.used - 1);
    }
    return ZV_OBJ_SMALL_INT_VALUE(elem->value);
}

// Same object, or same type and equal; tuples element by element. Floats are
// immediate words, so two different float words are never the same constant
// (this keeps 0.0 and -0.0 apart).
static bool strictly_equal(zv_obj_t a, zv_obj_t b) {
    if (a == b) {
        return true;
    }
    if (zv_obj_is_float(a) || zv_obj_is_float(b)) {
        return false;
    }
    const zv_obj_type_t *ta = zv_obj_get_type(a);
    if (ta != zv_obj_get_type(b)) {
        return false;
    }
    if (ta == &zv_type_tuple) {
        zv_cstack_check(); // folded constant tuples may nest deeply
        size_t la, lb;
        zv_obj_t *ia, *ib;
        zv_obj_tuple_get(a, &la, &ia);
        zv_obj_tuple_get(b, &lb, &ib);
        if (la != lb) {
            return false;
        }
        for (size_t i = 0; i < la; ++i) {
            if (!strictly_equal(ia[i], ib[i])) {
                return false;
            }
        }
        return true;
    }
    return zv_obj_equal(a, b);
}

size_t zv_emit_common_use_const_obj(zv_emit_common_t *common, zv_obj_t obj) {
    size_t len;
    zv_obj_t *items;
    zv_obj_list_get(common->const_obj_list, &len, &items);
    for (size_t i = 0; i < len; ++i) {
        if (strictly_equal(obj, items[i])) {
            return i;
        }
    }
    zv_obj_list_append(common->const_obj_list, obj);
    return len;
}

// ---- life -------------------------------------------------------------------

emit_t *emit_bc_new(zv_emit_common_t *emit_common) {
    emit_t *emit = m_new0(emit_t, 1);
    emit->emit_common = emit_common;
    return emit;
}

void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    emit->label_offsets = m_new(size_t, max_num_labels ? max_num_labels : 1);
    emit->label_serial = m_new0(uint32_t, max_num_labels ? max_num_labels : 1);
}

void emit_bc_free(emit_t *emit) {
    m_del(size_t, emit->label_offsets, emit->max_num_labels);
    m_del(uint32_t, emit->label_serial, emit->max_num_labels);
    m_del(uint8_t, emit->jump_sizes, emit->jump_sizes_alloc);
    m_del(emit_t, emit, 1);
}

// ---- raw writes ---------------------------------------------------------------

static uint8_t *emit_get_cur_to_write_code_info(void *emit_in, size_t n) {
    emit_t *emit = (emit_t *)emit_in;
    size_t off = emit->code_info_offset;
    emit->code_info_offset += n;
    if (emit->pass < ZV_PASS_EMIT || off + n > emit->code_info_size) {
        if (emit->pass == ZV_PASS_EMIT) {
            emit->changed = true;
        }
        zv_assert(n <= sizeof(emit->dummy_data));
        return emit->dummy_data;
    }
    return emit->code_base + off;
}

static uint8_t *emit_get_cur_to_write_bytecode(emit_t *emit, size_t n) {
    size_t off = emit->bytecode_offset;
    emit->bytecode_offset += n;
    if (emit->pass < ZV_PASS_EMIT || off + n > emit->bytecode_size) {
        if (emit->pass == ZV_PASS_EMIT) {
            emit->changed = true;
        }
        zv_assert(n <= sizeof(emit->dummy_data));
        return emit->dummy_data;
    }
    return emit->code_base + emit->code_info_size + off;
}

static void emit_write_code_info_byte(emit_t *emit, uint8_t b) {
    *emit_get_cur_to_write_code_info(emit, 1) = b;
}

static void emit_write_code_info_qstr(emit_t *emit, qstr qst) {
    zv_encode_uint(emit, emit_get_cur_to_write_code_info, zv_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_raw_byte(emit_t *emit, uint8_t b) {
    *emit_get_cur_to_write_bytecode(emit, 1) = b;
}

static uint8_t *emit_bytecode_alloc_thunk(void *emit, size_t n) {
    return emit_get_cur_to_write_bytecode((emit_t *)emit, n);
}

static void emit_write_bytecode_raw_uint(emit_t *emit, uint32_t v) {
    zv_encode_uint(emit, emit_bytecode_alloc_thunk, v);
}

// Applies the stack effect of the next instruction.
static void emit_bc_pre(emit_t *emit, int stack_size_delta) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return;
    }
    zv_assert(emit->stack_size + stack_size_delta >= 0);
    emit->stack_size += stack_size_delta;
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
    emit->last_emit_was_return_value = false;
}

static void emit_write_bytecode_byte(emit_t *emit, int stack_adj, uint8_t b) {
    emit_bc_pre(emit, stack_adj);
    emit_write_bytecode_raw_byte(emit, b);
}

static void emit_write_bytecode_byte_uint(emit_t *emit, int stack_adj, uint8_t b, uint32_t v) {
    emit_write_bytecode_byte(emit, stack_adj, b);
    emit_write_bytecode_raw_uint(emit, v);
}

static void emit_write_bytecode_byte_qstr(emit_t *emit, int stack_adj, uint8_t b, qstr qst) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, (uint32_t)zv_emit_common_use_qstr(emit->emit_common, qst));
}

static void emit_write_bytecode_byte_obj(emit_t *emit, int stack_adj, uint8_t b, zv_obj_t obj) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, (uint32_t)zv_emit_common_use_const_obj(emit->emit_common, obj));
}

static void emit_write_bytecode_byte_child(emit_t *emit, int stack_adj, uint8_t b, zv_raw_code_t *rc) {
    zv_emit_common_t *common = emit->emit_common;
    size_t idx = common->ct_cur_child++;
    if (emit->pass == ZV_PASS_EMIT) {
        common->children[idx] = rc;
    }
    emit_write_bytecode_byte_uint(emit, stack_adj, b, (uint32_t)idx);
}

// Writes opcode b with a jump to label. The offset counts from the byte after
// the jump operand (see py/bc.h).
static void emit_write_bytecode_byte_label(emit_t *emit, int stack_adj, uint8_t b, size_t label) {
    emit_bc_pre(emit, stack_adj);
    if (emit->suppress) {
        return;
    }
    bool is_signed = zv_bc_opcode_is_signed_jump(b);
    emit_write_bytecode_raw_byte(emit, b);

    size_t idx = emit->jump_index++;
    if (idx >= emit->jump_sizes_alloc) {
        size_t new_alloc = emit->jump_sizes_alloc ? 2 * emit->jump_sizes_alloc : 32;
        emit->jump_sizes = m_renew(uint8_t, emit->jump_sizes, emit->jump_sizes_alloc, new_alloc);
        memset(emit->jump_sizes + emit->jump_sizes_alloc, 2, new_alloc - emit->jump_sizes_alloc);
        emit->jump_sizes_alloc = new_alloc;
    }
    int prev_size = emit->jump_sizes[idx];

    if (emit->pass < ZV_PASS_CODE_SIZE) {
        emit->jump_sizes[idx] = 2;
        uint8_t *c = emit_get_cur_to_write_bytecode(emit, 2);
        c[0] = 0x80;
        c[1] = 0;
        return;
    }
    zv_assert(label < emit->max_num_labels);
    // d: label offset minus the offset of the opcode byte. A label not yet
    // placed in this pass has the previous pass's offset, which counted this
    // jump at its previous size; another size moves the label with it.
    ptrdiff_t d = (ptrdiff_t)emit->label_offsets[label] - (ptrdiff_t)(emit->bytecode_offset - 1);
    bool forward = emit->label_serial[label] != emit->pass_serial;
    ptrdiff_t d1 = forward ? d - (prev_size - 1) : d;
    ptrdiff_t d2 = forward ? d - (prev_size - 2) : d;
    ptrdiff_t v;
    bool one_byte;
    if (is_signed) {
        one_byte = d1 - 2 >= -64 && d1 - 2 <= 63;
        v = one_byte ? d1 - 2 + 64 : d2 - 3 + 0x4000;
    } else {
        one_byte = d1 - 2 >= 0 && d1 - 2 <= 127;
        v = one_byte ? d1 - 2 : d2 - 3;
        if (!one_byte && v < 0) {
            // Only possible with a stale label position; the pass repeats.
            emit->changed = true;
            v = 0;
        }
    }
    int size = one_byte ? 1 : 2;
    if (size != prev_size && emit->pass == ZV_PASS_EMIT) {
        // Offsets after this jump move: the pass must run again.
        emit->changed = true;
    }
    emit->jump_sizes[idx] = (uint8_t)size;
    if (one_byte) {
        emit_write_bytecode_raw_byte(emit, (uint8_t)v);
    } else {
        if (v < 0 || v > 0x7FFF) {
            if (emit->pass == ZV_PASS_EMIT) {
                emit->overflow = true;
            }
            v = 0;
        }
        uint8_t *c = emit_get_cur_to_write_bytecode(emit, 2);
        c[0] = (uint8_t)(0x80 | (v & 0x7F));
        c[1] = (uint8_t)(v >> 7);
    }
}

// ---- passes -----------------------------------------------------------------

void zv_emit_bc_start_pass(emit_t *emit, zv_pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->pass_serial += 1;
    emit->jump_index = 0;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    emit->overflow = false;
    emit->changed = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->bytecode_offset = 0;
    emit->code_info_offset = 0;
    if (pass == ZV_PASS_SCOPE) {
        return;
    }
    if (pass == ZV_PASS_STACK_SIZE) {
        emit->n_repeats = 0;
    }

    // Signature.
    size_t n_state = (size_t)scope->stack_size + scope->num_locals;
    if (n_state < 1) {
        n_state = 1;
    }
    zv_bc_encode_signature(emit, emit_get_cur_to_write_code_info, n_state - 1, scope->exc_stack_size,
                           scope->scope_flags & ZV_SCOPE_FLAG_BC_MASK, scope->num_pos_args,
                           scope->num_kwonly_args, scope->num_def_pos_args);

    // Size header, with the sizes of the previous pass.
    if (pass >= ZV_PASS_CODE_SIZE) {
        zv_bc_encode_size_header(emit, emit_get_cur_to_write_code_info, emit->n_info, emit->n_cell);
    }
    emit->code_info_start = emit->code_info_offset;

    // Name, then the parameter names by slot.
    emit_write_code_info_qstr(emit, scope->simple_name);
    size_t n_params = (size_t)scope->num_pos_args + scope->num_kwonly_args;
    for (size_t i = 0; i < n_params; ++i) {
        qstr qst = ZV_QSTR__star_;
        for (size_t j = 0; j < scope->id_info_len; ++j) {
            const id_info_t *id = &scope->id_info[j];
            if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == i) {
                qst = id->qst;
                break;
            }
        }
        emit_write_code_info_qstr(emit, qst);
    }
}

bool zv_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return true;
    }
    zv_assert(emit->stack_size == 0);

    emit->n_info = emit->code_info_offset - emit->code_info_start;

    // Cell list: the slots of the locals that inner scopes close over.
    size_t n_cell = 0;
    scope_t *scope = emit->scope;
    for (size_t i = 0; i < scope->id_info_len; ++i) {
        const id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            zv_assert(id->local_num <= 255);
            emit_write_code_info_byte(emit, (uint8_t)id->local_num);
            ++n_cell;
        }
    }
    emit->n_cell = n_cell;

    if (emit->pass == ZV_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        // Bytecode holds no pointers: take it without a collection, falling
        // back to an ordinary allocation rather than failing.
        emit->code_base = (uint8_t *)m_malloc_maybe_without_collect(emit->code_alloc);
        if (!emit->code_base) {
            emit->code_base = (uint8_t *)m_malloc(emit->code_alloc);
        }
    } else if (emit->pass == ZV_PASS_EMIT) {
        if (emit->changed || emit->code_info_offset != emit->code_info_size ||
            emit->bytecode_offset != emit->bytecode_size) {
            if (++emit->n_repeats > EMIT_MAX_REPEATS) {
                zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("bytecode overflow"));
            }
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            size_t need = emit->code_info_size + emit->bytecode_size;
            if (need > emit->code_alloc) {
                emit->code_base = m_renew(uint8_t, emit->code_base, emit->code_alloc, need);
                emit->code_alloc = need;
            }
            return false;
        }
        if (emit->overflow) {
            zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("bytecode overflow"));
        }
        zv_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, emit->emit_common->children,
                                     scope->scope_flags, emit->code_info_size + emit->bytecode_size,
                                     emit->emit_common->ct_cur_child);
    }
    return true;
}

bool zv_emit_bc_last_emit_was_return_value(emit_t *emit) {
    return emit->last_emit_was_return_value;
}

int zv_emit_bc_get_stack_size(emit_t *emit) {
    return emit->stack_size;
}

void zv_emit_bc_adjust_stack_size(emit_t *emit, int delta) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return;
    }
    zv_assert(emit->stack_size + delta >= 0);
    emit->stack_size += delta;
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = (uint16_t)emit->stack_size;
    }
    emit->last_emit_was_return_value = false;
}

void zv_emit_bc_set_source_line(emit_t *emit, size_t source_line) {
    if (emit->pass == ZV_PASS_SCOPE || source_line <= emit->last_source_line) {
        return;
    }
    size_t b = emit->bytecode_offset - emit->last_source_line_offset;
    size_t l = source_line - emit->last_source_line;
    while (b > 0 || l > 0) {
        if (l <= 6 || b > 15) {
            size_t bw = b < 31 ? b : 31;
            size_t lw = b < 32 ? (l < 3 ? l : 3) : 0;
            emit_write_code_info_byte(emit, (uint8_t)((lw << 5) | bw));
            b -= bw;
            l -= lw;
        } else {
            size_t lw = l < 2047 ? l : 2047;
            emit_write_code_info_byte(emit, (uint8_t)(0x80 | ((lw >> 4) & 0x70) | b));
            emit_write_code_info_byte(emit, (uint8_t)(lw & 0xFF));
            b = 0;
            l -= lw;
        }
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = source_line;
}

void zv_emit_bc_label_assign(emit_t *emit, size_t label) {
    if (emit->pass == ZV_PASS_SCOPE) {
        return;
    }
    emit->suppress = false;
    emit->last_emit_was_return_value = false;
    zv_assert(label < emit->max_num_labels);
    if (emit->pass == ZV_PASS_EMIT && emit->label_offsets[label] != emit->bytecode_offset) {
        emit->changed = true;
    }
    zv_assert(emit->pass < ZV_PASS_CODE_SIZE || emit->pass == ZV_PASS_EMIT ||
              emit->bytecode_offset <= emit->label_offsets[label]);
    emit->label_offsets[label] = emit->bytecode_offset;
    emit->label_serial[label] = emit->pass_serial;
}

void zv_emit_bc_start_except_handler(emit_t *emit) {
    zv_emit_bc_adjust_stack_size(emit, 4);
}

void zv_emit_bc_end_except_handler(emit_t *emit) {
    zv_emit_bc_adjust_stack_size(emit, -3);
}

void zv_emit_bc_for_iter_end(emit_t *emit) {
    zv_emit_bc_adjust_stack_size(emit, -4);
}

// ---- instructions -------------------------------------------------------------

void zv_emit_bc_load_const_tok(emit_t *emit, zv_emit_const_tok_t tok) {
    switch (tok) {
        case ZV_EMIT_CONST_FALSE:
            emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_CONST_FALSE);
            break;
        case ZV_EMIT_CONST_NONE:
            emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_CONST_NONE);
            break;
        case ZV_EMIT_CONST_TRUE:
            emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_CONST_TRUE);
            break;
        default:
            emit_write_bytecode_byte_obj(emit, 1, ZV_BC_LOAD_CONST_OBJ, ZV_CONST_ELLIPSIS);
            break;
    }
}

void zv_emit_bc_load_const_small_int(emit_t *emit, int32_t v) {
    zv_assert(ZV_SMALL_INT_FITS(v));
    if (v >= -ZV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS &&
        v < ZV_BC_LOAD_CONST_SMALL_INT_MULTI_NUM - ZV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS) {
        emit_write_bytecode_byte(emit, 1,
                                 (uint8_t)(ZV_BC_LOAD_CONST_SMALL_INT_MULTI + ZV_BC_LOAD_CONST_SMALL_INT_MULTI_EXCESS + v));
        return;
    }
    emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_CONST_SMALL_INT);
    uint8_t buf[6];
    size_t n = zv_encode_sint(v, buf);
    memcpy(emit_get_cur_to_write_bytecode(emit, n), buf, n);
}

void zv_emit_bc_load_const_str(emit_t *emit, qstr qst) {
    emit_write_bytecode_byte_qstr(emit, 1, ZV_BC_LOAD_CONST_STRING, qst);
}

void zv_emit_bc_load_const_obj(emit_t *emit, zv_obj_t obj) {
    emit_write_bytecode_byte_obj(emit, 1, ZV_BC_LOAD_CONST_OBJ, obj);
}

void zv_emit_bc_load_null(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_NULL);
}

void zv_emit_bc_load_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == ZV_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < (size_t)ZV_BC_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, 1, (uint8_t)(ZV_BC_LOAD_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, 1, ZV_BC_LOAD_FAST_N, (uint32_t)local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, 1, ZV_BC_LOAD_DEREF, (uint32_t)local_num);
    }
}

void zv_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 1, kind == ZV_EMIT_IDOP_GLOBAL_NAME ? ZV_BC_LOAD_NAME : ZV_BC_LOAD_GLOBAL, qst);
}

void zv_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    if (is_super) {
        emit_write_bytecode_byte_qstr(emit, -1, ZV_BC_LOAD_SUPER_METHOD, qst);
    } else {
        emit_write_bytecode_byte_qstr(emit, 1, ZV_BC_LOAD_METHOD, qst);
    }
}

void zv_emit_bc_load_build_class(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, ZV_BC_LOAD_BUILD_CLASS);
}

void zv_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == ZV_EMIT_SUBSCR_LOAD) {
        emit_write_bytecode_byte(emit, -1, ZV_BC_LOAD_SUBSCR);
    } else {
        if (kind == ZV_EMIT_SUBSCR_DELETE) {
            zv_emit_bc_load_null(emit);
            zv_emit_bc_rot_three(emit);
        }
        emit_write_bytecode_byte(emit, -3, ZV_BC_STORE_SUBSCR);
    }
}

void zv_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == ZV_EMIT_ATTR_LOAD) {
        emit_write_bytecode_byte_qstr(emit, 0, ZV_BC_LOAD_ATTR, qst);
    } else {
        if (kind == ZV_EMIT_ATTR_DELETE) {
            zv_emit_bc_load_null(emit);
            zv_emit_bc_rot_two(emit);
        }
        emit_write_bytecode_byte_qstr(emit, -2, ZV_BC_STORE_ATTR, qst);
    }
}

void zv_emit_bc_store_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    if (kind == ZV_EMIT_IDOP_LOCAL_FAST) {
        if (local_num < (size_t)ZV_BC_FAST_MULTI_NUM) {
            emit_write_bytecode_byte(emit, -1, (uint8_t)(ZV_BC_STORE_FAST_MULTI + local_num));
        } else {
            emit_write_bytecode_byte_uint(emit, -1, ZV_BC_STORE_FAST_N, (uint32_t)local_num);
        }
    } else {
        emit_write_bytecode_byte_uint(emit, -1, ZV_BC_STORE_DEREF, (uint32_t)local_num);
    }
}

void zv_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, -1, kind == ZV_EMIT_IDOP_GLOBAL_NAME ? ZV_BC_STORE_NAME : ZV_BC_STORE_GLOBAL,
                                  qst);
}

void zv_emit_bc_delete_local(emit_t *emit, qstr qst, size_t local_num, int kind) {
    (void)qst;
    emit_write_bytecode_byte_uint(emit, 0, kind == ZV_EMIT_IDOP_LOCAL_FAST ? ZV_BC_DELETE_FAST : ZV_BC_DELETE_DEREF,
                                  (uint32_t)local_num);
}

void zv_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_write_bytecode_byte_qstr(emit, 0, kind == ZV_EMIT_IDOP_GLOBAL_NAME ? ZV_BC_DELETE_NAME : ZV_BC_DELETE_GLOBAL,
                                  qst);
}

void zv_emit_bc_dup_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, 1, ZV_BC_DUP_TOP);
}

void zv_emit_bc_dup_top_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 2, ZV_BC_DUP_TOP_TWO);
}

void zv_emit_bc_pop_top(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, ZV_BC_POP_TOP);
}

void zv_emit_bc_rot_two(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, ZV_BC_ROT_TWO);
}

void zv_emit_bc_rot_three(emit_t *emit) {
    emit_write_bytecode_byte(emit, 0, ZV_BC_ROT_THREE);
}

void zv_emit_bc_jump(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 0, ZV_BC_JUMP, label);
    emit->suppress = true;
}

void zv_emit_bc_pop_jump_if(emit_t *emit, bool cond, size_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? ZV_BC_POP_JUMP_IF_TRUE : ZV_BC_POP_JUMP_IF_FALSE, label);
}

void zv_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, size_t label) {
    emit_write_bytecode_byte_label(emit, -1, cond ? ZV_BC_JUMP_IF_TRUE_OR_POP : ZV_BC_JUMP_IF_FALSE_OR_POP, label);
}

void zv_emit_bc_unwind_jump(emit_t *emit, size_t label, size_t except_depth) {
    bool from_for = (label & ZV_EMIT_BREAK_FROM_FOR) != 0;
    size_t target = label & ~ZV_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (from_for && !emit->suppress && emit->pass != ZV_PASS_SCOPE) {
            // Drop the iterator's four slots; the code after the loop is
            // accounted as if they were still there.
            for (int i = 0; i < 4; ++i) {
                emit_write_bytecode_raw_byte(emit, ZV_BC_POP_TOP);
            }
        }
        emit_write_bytecode_byte_label(emit, 0, ZV_BC_JUMP, target);
    } else {
        bool was_suppressed = emit->suppress;
        emit_write_bytecode_byte_label(emit, 0, ZV_BC_UNWIND_JUMP, target);
        if (!was_suppressed && emit->pass != ZV_PASS_SCOPE) {
            emit_write_bytecode_raw_byte(emit, (uint8_t)(except_depth | (from_for ? ZV_BC_UNWIND_FOR_FLAG : 0)));
        }
    }
    emit->suppress = true;
}

void zv_emit_bc_setup_block(emit_t *emit, size_t label, int kind) {
    switch (kind) {
        case ZV_EMIT_SETUP_BLOCK_WITH:
            // The context manager becomes __exit__, self and the __enter__ result.
            emit_write_bytecode_byte_label(emit, 2, ZV_BC_SETUP_WITH, label);
            break;
        case ZV_EMIT_SETUP_BLOCK_EXCEPT:
            emit_write_bytecode_byte_label(emit, 0, ZV_BC_SETUP_EXCEPT, label);
            break;
        default:
            emit_write_bytecode_byte_label(emit, 0, ZV_BC_SETUP_FINALLY, label);
            break;
    }
}

void zv_emit_bc_with_cleanup(emit_t *emit, size_t label) {
    zv_emit_bc_load_const_tok(emit, ZV_EMIT_CONST_NONE);
    zv_emit_bc_label_assign(emit, label);
    // Room to call __exit__ with three arguments, then back to one word.
    emit_write_bytecode_byte(emit, 2, ZV_BC_WITH_CLEANUP);
    zv_emit_bc_adjust_stack_size(emit, -4);
}

void zv_emit_bc_end_finally(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, ZV_BC_END_FINALLY);
}

void zv_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    if (use_stack) {
        emit_write_bytecode_byte(emit, 3, ZV_BC_GET_ITER_STACK);
    } else {
        emit_write_bytecode_byte(emit, 0, ZV_BC_GET_ITER);
    }
}

void zv_emit_bc_for_iter(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 1, ZV_BC_FOR_ITER, label);
}

void zv_emit_bc_pop_except_jump(emit_t *emit, size_t label) {
    emit_write_bytecode_byte_label(emit, 0, ZV_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

void zv_emit_bc_unary_op(emit_t *emit, int op) {
    zv_assert(op >= 0 && op < ZV_BC_UNARY_OP_MULTI_NUM);
    emit_write_bytecode_byte(emit, 0, (uint8_t)(ZV_BC_UNARY_OP_MULTI + op));
}

void zv_emit_bc_binary_op(emit_t *emit, int op) {
    bool invert = false;
    if (op == ZV_BINARY_OP_NOT_IN) {
        invert = true;
        op = ZV_BINARY_OP_IN;
    } else if (op == ZV_BINARY_OP_IS_NOT) {
        invert = true;
        op = ZV_BINARY_OP_IS;
    }
    zv_assert(op >= 0 && op < ZV_BC_BINARY_OP_MULTI_NUM);
    emit_write_bytecode_byte(emit, -1, (uint8_t)(ZV_BC_BINARY_OP_MULTI + op));
    if (invert) {
        zv_emit_bc_unary_op(emit, ZV_UNARY_OP_NOT);
    }
}

void zv_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    static constexpr uint8_t ops[] = {ZV_BC_BUILD_TUPLE, ZV_BC_BUILD_LIST, ZV_BC_BUILD_MAP, ZV_BC_BUILD_SET,
                                      ZV_BC_BUILD_SLICE};
    int stack_adj = kind == ZV_EMIT_BUILD_MAP ? 1 : 1 - (int)n_args;
    emit_write_bytecode_byte_uint(emit, stack_adj, ops[kind], (uint32_t)n_args);
}

void zv_emit_bc_store_map(emit_t *emit) {
    emit_write_bytecode_byte(emit, -2, ZV_BC_STORE_MAP);
}

void zv_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    uint32_t t;
    int n;
    if (kind == SCOPE_LIST_COMP) {
        t = 0;
        n = 0;
    } else if (kind == SCOPE_DICT_COMP) {
        t = 1;
        n = 1;
    } else {
        t = 2;
        n = 0;
    }
    emit_write_bytecode_byte_uint(emit, -1 - n, ZV_BC_STORE_COMP,
                                  (uint32_t)(((collection_stack_index + (t & 1)) << 2) | t));
}

void zv_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) {
    emit_write_bytecode_byte_uint(emit, -1 + (int)n_args, ZV_BC_UNPACK_SEQUENCE, (uint32_t)n_args);
}

void zv_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    zv_assert(n_left <= 255 && n_right <= 255);
    emit_write_bytecode_byte_uint(emit, (int)(n_left + n_right), ZV_BC_UNPACK_EX, (uint32_t)(n_left | (n_right << 8)));
}

void zv_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1, ZV_BC_MAKE_FUNCTION, scope->raw_code);
    } else {
        emit_write_bytecode_byte_child(emit, -1, ZV_BC_MAKE_FUNCTION_DEFARGS, scope->raw_code);
    }
}

void zv_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    zv_assert(n_closed_over <= 255);
    if (n_pos_defaults == 0 && n_kw_defaults == 0) {
        emit_write_bytecode_byte_child(emit, 1 - (int)n_closed_over, ZV_BC_MAKE_CLOSURE, scope->raw_code);
    } else {
        emit_write_bytecode_byte_child(emit, -1 - (int)n_closed_over, ZV_BC_MAKE_CLOSURE_DEFARGS, scope->raw_code);
    }
    if (emit->pass != ZV_PASS_SCOPE) {
        emit_write_bytecode_raw_byte(emit, (uint8_t)n_closed_over);
    }
}

static void emit_bc_call_function_method_helper(emit_t *emit, int stack_adj, uint8_t bytecode_base,
                                                size_t n_positional, size_t n_keyword, int star_flags) {
    zv_assert(n_positional <= 255 && n_keyword <= 255);
    uint32_t arg = (uint32_t)(n_positional | (n_keyword << 8));
    int adj = stack_adj - (int)n_positional - 2 * (int)n_keyword;
    if (star_flags) {
        // One more word: the bitmap of starred arguments.
        emit_write_bytecode_byte_uint(emit, adj - 1, (uint8_t)(bytecode_base + 1), arg);
    } else {
        emit_write_bytecode_byte_uint(emit, adj, bytecode_base, arg);
    }
}

void zv_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, int star_flags) {
    emit_bc_call_function_method_helper(emit, 0, ZV_BC_CALL_FUNCTION, n_positional, n_keyword, star_flags);
}

void zv_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, int star_flags) {
    emit_bc_call_function_method_helper(emit, -1, ZV_BC_CALL_METHOD, n_positional, n_keyword, star_flags);
}

void zv_emit_bc_return_value(emit_t *emit) {
    emit_write_bytecode_byte(emit, -1, ZV_BC_RETURN_VALUE);
    emit->suppress = true;
    emit->last_emit_was_return_value = true;
}

void zv_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    static constexpr uint8_t ops[] = {ZV_BC_RAISE_LAST, ZV_BC_RAISE_OBJ, ZV_BC_RAISE_FROM};
    zv_assert(n_args <= 2);
    emit_write_bytecode_byte(emit, -(int)n_args, ops[n_args]);
    emit->suppress = true;
}

void zv_emit_bc_yield(emit_t *emit, int kind) {
    if (kind == ZV_EMIT_YIELD_VALUE) {
        emit_write_bytecode_byte(emit, 0, ZV_BC_YIELD_VALUE);
    } else {
        emit_write_bytecode_byte(emit, -1, ZV_BC_YIELD_FROM);
    }
    emit->scope->scope_flags |= ZV_SCOPE_FLAG_GENERATOR;
}

void zv_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == ZV_EMIT_IMPORT_NAME) {
        emit_write_bytecode_byte_qstr(emit, -1, ZV_BC_IMPORT_NAME, qst);
    } else if (kind == ZV_EMIT_IMPORT_FROM) {
        emit_write_bytecode_byte_qstr(emit, 1, ZV_BC_IMPORT_FROM, qst);
    } else {
        emit_write_bytecode_byte(emit, -1, ZV_BC_IMPORT_STAR);
    }
}

