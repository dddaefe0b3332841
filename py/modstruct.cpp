// The struct module: pack and unpack values described by a format string.
//
// A format is an optional layout character ('@' native, '<', '>', '!'), then
// items: an optional decimal count and a typecode. Counts and sizes are
// computed with overflow checks, so a hostile format raises instead of
// wrapping around.
#include "py/binary.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// Upper bound of a packed size: keeps every offset well inside a machine word.
constexpr size_t kMaxPacked = 0x3FFFFFFF;

// A cursor over the format text. p moves towards end as format_next consumes items, and end is
// needed because parsing stops by position, not at a terminator.
struct Format {
    const char *p;
    const char *end;
    // Layout character for the whole format; '@' when the text names none.
    char layout;
};

ZV_NORETURN void raise_too_big() {
    zv_raise_msg(&zv_type_OverflowError, ZV_MSG("overflow converting long int to machine word"));
}

// Consumes the optional layout character, so the first format_next call starts at a count or
// typecode. The cursor points into the data of fmt_in, which must outlive it. Each pass over a
// format starts with a fresh call, as the cursor cannot rewind.
Format format_begin(zv_obj_t fmt_in) {
    size_t len;
    const char *s = zv_obj_str_get_data(fmt_in, &len);
    Format f = {s, s + len, '@'};
    // The end test comes first, so an empty format is not read and simply yields no items.
    if (f.p < f.end && (*f.p == '@' || *f.p == '<' || *f.p == '>' || *f.p == '!' || *f.p == '=')) {
        f.layout = *f.p++;
    }
    return f;
}

// Next item: its count (1 when absent) and typecode; false at the end.
bool format_next(Format *f, size_t *count, char *typecode) {
    if (f->p >= f->end) {
        return false;
    }
    size_t n = 0;
    bool has_count = false;
    while (f->p < f->end && *f->p >= '0' && *f->p <= '9') {
        n = n * 10 + (size_t)(*f->p++ - '0');
        has_count = true;
        if (n > kMaxPacked) {
            raise_too_big();
        }
    }
    // A count with nothing after it, as in "3", is an error, not an implied item.
    if (f->p >= f->end) {
        zv_raise_ValueError(ZV_MSG("bad typecode"));
    }
    *count = has_count ? n : 1;
    *typecode = *f->p++;
    return true;
}

// Size and alignment of one unit of an item. For 's' the unit is a single byte and the count is
// the string's length, so it is answered here and not passed to zv_binary_get_size.
size_t item_size(char layout, char tc, size_t *align) {
    if (tc == 's') {
        *align = 1;
        return 1;
    }
    return zv_binary_get_size(layout, tc, align);
}

// Packed size, and the number of values the format takes.
size_t calc_size(zv_obj_t fmt_in, size_t *n_values) {
    Format f = format_begin(fmt_in);
    size_t size = 0, values = 0, count;
    char tc;
    while (format_next(&f, &count, &tc)) {
        size_t align;
        const size_t sz = item_size(f.layout, tc, &align);
        if (tc == 's') {
            // Neither term exceeds kMaxPacked, so the sum stays below 2^31 and cannot wrap before
            // the test after the branches. "5s" adds five bytes but one value.
            size += count;
            values += 1;
        } else {
            for (size_t i = 0; i < count; ++i) {
                // Native layout pads before an item, measured from the start of the packed data:
                // with align 4, a size of 1 becomes (1 + 3) / 4 * 4 = 4. Nothing is added after
                // the last item.
                if (f.layout == '@' && align > 1) {
                    size = (size + align - 1) / align * align;
                }
                size += sz;
                // Tested after each unit, so a large count stops as soon as the total passes the
                // limit.
                if (size > kMaxPacked) {
                    raise_too_big();
                }
            }
            // Pad bytes take up space but stand for no value: "2x3sHH" takes three values, one for
            // the string and two for the H items.
            if (tc != 'x') {
                values += count;
            }
        }
        if (size > kMaxPacked) {
            raise_too_big();
        }
    }
    // Callers that need just the size pass nullptr.
    if (n_values != nullptr) {
        *n_values = values;
    }
    return size;
}

// Writes the values at p; returns how many were consumed.
size_t pack_values(zv_obj_t fmt_in, byte *p_base, byte *p, size_t n_args, const zv_obj_t *args) {
    // The caller must have sized the room at p with calc_size for the same format, as nothing here
    // checks the space left. p_base marks where the packed data starts and stays fixed while p
    // advances.
    Format f = format_begin(fmt_in);
    size_t used = 0, count;
    char tc;
    while (format_next(&f, &count, &tc)) {
        if (tc == 's') {
            if (used >= n_args) {
                return used;
            }
            zv_buffer_info_t info;
            zv_get_buffer_raise(args[used++], &info, ZV_BUFFER_READ);
            // Data shorter than the field is filled up with zeros and longer data is cut: "4s"
            // with two bytes writes those two and two zeros, "2s" with four bytes writes the first
            // two.
            const size_t n = info.len < count ? info.len : count;
            memcpy(p, info.buf, n);
            memset(p + n, 0, count - n);
            p += count;
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            if (tc == 'x') {
                // A pad consumes no argument, so a null word stands in for the value and used
                // stays as it is.
                zv_binary_set_val(f.layout, tc, ZV_WORD_NULL, p_base, &p);
                continue;
            }
            if (used >= n_args) {
                return used;  // the remaining fields stay as they are
            }
            zv_binary_set_val(f.layout, tc, args[used++], p_base, &p);
        }
    }
    return used;
}

// Builds the result tuple in two passes over the format: calc_size counts the values, then the
// loop decodes them. Both must count alike (one per 's', none for 'x', count for the rest), or k
// would leave the tuple. Callers first make sure that data holds the whole packed size.
zv_obj_t unpack_at(zv_obj_t fmt_in, const byte *data) {
    size_t n_values;
    calc_size(fmt_in, &n_values);
    zv_obj_t tuple = zv_obj_new_tuple(n_values, nullptr);
    zv_obj_t *items = ((zv_obj_tuple_t *)ZV_OBJ_TO_PTR(tuple))->items;
    Format f = format_begin(fmt_in);
    byte *p_base = (byte *)data;
    byte *p = p_base;
    size_t k = 0, count;
    char tc;
    while (format_next(&f, &count, &tc)) {
        if (tc == 's') {
            // The whole field is returned, including any zeros that padded a short string.
            items[k++] = zv_obj_new_bytes(p, count);
            p += count;
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            if (tc == 'x') {
                size_t align;
                p += item_size(f.layout, tc, &align);
                continue;
            }
            items[k++] = zv_binary_get_val(f.layout, tc, p_base, &p);
        }
    }
    return tuple;
}

// A negative offset counts from the end; the packed size must fit after it.
size_t checked_offset(zv_int_t offset, size_t buf_len, size_t need, bool lower_case_message) {
    // With a buffer of 10 bytes, -4 becomes 6, and -11 becomes -1 and raises.
    if (offset < 0) {
        offset += (zv_int_t)buf_len;
        if (offset < 0) {
            zv_raise_RuntimeError(ZV_MSG("Buffer too small"));
        }
    }
    // The first test keeps the subtraction in the second from wrapping. An offset equal to the
    // buffer length passes when need is 0. With 10 bytes and offset 6, a need of 4 fits and 5
    // raises.
    if ((size_t)offset > buf_len || buf_len - (size_t)offset < need) {
        if (lower_case_message) {
            zv_raise_RuntimeError(ZV_MSG("buffer too small"));
        }
        zv_raise_RuntimeError(ZV_MSG("Buffer too small"));
    }
    return (size_t)offset;
}

void check_value_count(size_t used, size_t n_args, size_t n_values) {
    if (used != n_args || n_args != n_values) {
        zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("%q length must be %d"), ZV_QSTR_values, (int)n_values);
    }
}

}  // namespace

static zv_obj_t struct_calcsize(zv_obj_t fmt_in) {
    // calc_size returns at most kMaxPacked, so the cast to a signed integer cannot turn negative.
    return ZV_OBJ_NEW_SMALL_INT((zv_int_t)calc_size(fmt_in, nullptr));
}
static ZV_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

static zv_obj_t struct_pack(size_t n_args, const zv_obj_t *args) {
    size_t n_values;
    const size_t size = calc_size(args[0], &n_values);
    // Check the count before allocating: a hostile format cannot make us
    // fill a large buffer only to fail.
    check_value_count(n_args - 1, n_args - 1, n_values);
    // Starting from zeros means that bytes no item writes, such as alignment gaps, have a defined
    // value.
    zv_obj_t b = zv_obj_new_bytes_of_zeros(size);
    // Writing into the bytes object is acceptable only here, before anything else can refer to it.
    byte *p = (byte *)((zv_obj_str_t *)ZV_OBJ_TO_PTR(b))->data;
    pack_values(args[0], p, p, n_args - 1, args + 1);
    return b;
}
static ZV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

static zv_obj_t struct_pack_into(size_t n_args, const zv_obj_t *args) {
    size_t n_values;
    const size_t size = calc_size(args[0], &n_values);
    zv_buffer_info_t info;
    zv_get_buffer_raise(args[1], &info, ZV_BUFFER_WRITE);
    // The whole packed size must fit after the offset before any byte is stored, since pack_values
    // does no bounds checks of its own.
    const size_t off = checked_offset(zv_obj_get_int(args[2]), info.len, size, false);
    // The value count is checked before anything is written.
    check_value_count(n_args - 3, n_args - 3, n_values);
    byte *p = (byte *)info.buf + off;
    pack_values(args[0], p, p, n_args - 3, args + 3);
    return ZV_CONST_NONE;
}
// At least three arguments (format, buffer, offset) are required, so args[2] exists and n_args - 3
// cannot wrap.
static ZV_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

static zv_obj_t struct_unpack(zv_obj_t fmt_in, zv_obj_t buffer) {
    const size_t size = calc_size(fmt_in, nullptr);
    zv_buffer_info_t info;
    zv_get_buffer_raise(buffer, &info, ZV_BUFFER_READ);
    // The length must match exactly; unpack_from is the variant that accepts extra bytes around
    // the packed data.
    if (info.len != size) {
        zv_raise_RuntimeError(ZV_MSG("buffer size must match format"));
    }
    return unpack_at(fmt_in, (const byte *)info.buf);
}
static ZV_DEFINE_CONST_FUN_OBJ_2(struct_unpack_obj, struct_unpack);

static zv_obj_t struct_unpack_from(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    enum { ARG_format, ARG_buffer, ARG_offset };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_format, ZV_ARG_REQUIRED | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NULL}},
        {ZV_QSTR_buffer, ZV_ARG_REQUIRED | ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NULL}},
        {ZV_QSTR_offset, ZV_ARG_INT, {.u_int = 0}},
    };
    zv_arg_val_t args[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all(n_args, pos_args, kw_args, ZV_ARRAY_SIZE(allowed_args), allowed_args, args);
    const size_t size = calc_size(args[ARG_format].u_obj, nullptr);
    zv_buffer_info_t info;
    zv_get_buffer_raise(args[ARG_buffer].u_obj, &info, ZV_BUFFER_READ);
    // Unlike unpack, this allows bytes before and after the packed data. Alignment still counts
    // from the offset, because unpack_at takes the address passed to it as the base.
    const size_t off = checked_offset(args[ARG_offset].u_int, info.len, size, true);
    return unpack_at(args[ARG_format].u_obj, (const byte *)info.buf + off);
}
static ZV_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 2, struct_unpack_from);

static const zv_rom_map_elem_t struct_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_struct)},
    {ZV_ROM_QSTR(ZV_QSTR_calcsize), ZV_ROM_PTR(&struct_calcsize_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_pack), ZV_ROM_PTR(&struct_pack_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_pack_into), ZV_ROM_PTR(&struct_pack_into_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_unpack), ZV_ROM_PTR(&struct_unpack_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_unpack_from), ZV_ROM_PTR(&struct_unpack_from_obj)},
};
static ZV_DEFINE_CONST_DICT(struct_module_globals, struct_module_globals_table);

extern const zv_obj_module_t zv_module_struct;
const zv_obj_module_t zv_module_struct = {{&zv_type_module}, (zv_obj_dict_t *)&struct_module_globals};
