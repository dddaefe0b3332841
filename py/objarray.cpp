// array, bytearray and memoryview.
#include "py/objarray.h"

#include "py/binary.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objseq.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Implements three sequence types over one struct, zv_obj_array_t: storage in items, a length in
// elements, a typecode and the field free. In an array or bytearray, free counts spare elements
// after the live ones; in a memoryview it is the view's start, in elements from items. Growth goes
// through set_storage, which may leave older views on the previous block, while views share
// storage and cannot be resized. Construction, slicing, comparison and extension exchange raw
// bytes through the buffer slot, and other iterables are stored element by element. The iterator
// below re-reads the array's length at each step.
struct zv_obj_array_it_t {
    zv_obj_base_t base;
    zv_obj_array_t *array;
    size_t offset;
    size_t cur;
};
// The iterator is built inside the caller's zv_obj_iter_buf_t by array_getiter, so a struct larger
// than that buffer would write past its end.
static_assert(sizeof(zv_obj_array_it_t) <= sizeof(zv_obj_iter_buf_t));

// Largest value written to free where it is checked or clamped: view starts above it raise
// OverflowError, and spare room left by a shrinking slice store is capped to it.
constexpr uint32_t kMaxFree = 0xFFFFFF;

// Performs no type check, so the caller must already know that the object is an array, bytearray
// or memoryview.
zv_obj_array_t *as_array(zv_obj_t o) { return (zv_obj_array_t *)ZV_OBJ_TO_PTR(o); }

// The typecode field of a memoryview can also carry the RW flag, so the low seven bits are masked
// out before the code is used for sizes, reads or writes.
char elem_typecode(const zv_obj_array_t *o) { return (char)(o->typecode & 0x7F); }

size_t elem_size(const zv_obj_array_t *o) { return zv_binary_get_size('@', elem_typecode(o), nullptr); }

bool is_memoryview(const zv_obj_array_t *o) { return o->base.type == &zv_type_memoryview; }

// Makes the two meanings of free harmless to shared code: a view yields its start, while an array
// or bytearray yields 0 and its spare count never shifts an index.
size_t view_start(const zv_obj_array_t *o) { return is_memoryview(o) ? o->free : 0; }

// Index is relative to the object, not to the storage. For a view with start 2 and two-byte
// elements, index 3 gives byte offset (2 + 3) * 2 = 10. No bounds check is made.
byte *elem_ptr(const zv_obj_array_t *o, size_t index) {
    return (byte *)o->items + (view_start(o) + index) * elem_size(o);
}

// Refuses a byte count above half of SIZE_MAX by dividing before multiplying, so the product
// cannot wrap. With a 32-bit size_t and sz 4, n may be at most 0x1FFFFFFF. The test for sz 0
// avoids a division by zero.
size_t checked_bytes(size_t n, size_t sz) {
    if (sz != 0 && n > (SIZE_MAX / 2) / sz) {
        m_malloc_fail(SIZE_MAX);
    }
    return n * sz;
}

// Replaces the storage of an array or bytearray by one of exactly n_alloc
// elements holding the current contents. The old block is never freed here:
// a memoryview may still point into it.
void set_storage(zv_obj_array_t *o, size_t n_alloc) {
    // Neither len nor free is changed here. Both must still describe the old block on entry,
    // because its size is worked out from their sum; callers adjust free afterwards.
    const size_t sz = elem_size(o);
    const size_t new_bytes = checked_bytes(n_alloc, sz);
    const size_t old_bytes = checked_bytes(o->len + o->free, sz);
    if (new_bytes <= old_bytes) {
        return;  // shrinking keeps the block (spare room is simply unused)
    }
    // First tries to enlarge the block where it stands; the false argument rules out a move. If
    // that gives null, a new block is taken and the live elements are copied, leaving the old one
    // intact for views.
    void *grown = o->items != nullptr ? m_realloc_maybe(o->items, new_bytes, false) : nullptr;
    if (grown == nullptr) {
        grown = m_malloc(new_bytes);
        if (o->items != nullptr && old_bytes != 0) {
            // Copies len elements rather than the whole old block, since the spare ones hold no
            // contents.
            memcpy(grown, o->items, o->len * sz);
        }
    }
    // After a move, existing memoryviews keep pointing at the old block, so later writes through
    // the array no longer show up in them.
    o->items = grown;
}

// The elements start as zeros, which zv_obj_new_bytearray_of_zeros relies on, and there is no
// spare room. The typecode passes through byte first, so a negative char does not sign-extend into
// the field.
zv_obj_array_t *array_new(const zv_obj_type_t *type, char typecode, size_t n) {
    zv_obj_array_t *o = zv_obj_malloc(zv_obj_array_t, type);
    o->typecode = (uint32_t)(byte)typecode;
    o->free = 0;
    o->len = n;
    const size_t bytes = checked_bytes(n, zv_binary_get_size('@', typecode, nullptr));
    // An empty array still asks for one byte, so items comes from a real allocation even when n is
    // 0.
    o->items = m_malloc(bytes == 0 ? 1 : bytes);
    memset(o->items, 0, bytes);
    return o;
}

// Picks the result type for multiplication, where the left side may be a view. The choice rests on
// the view's typecode, since the view does not record which object it was made from.
const zv_obj_type_t *owner_type(const zv_obj_array_t *o) {
    // Results of operations on a memoryview are arrays or bytearrays.
    if (is_memoryview(o)) {
        return elem_typecode(o) == ZV_BYTEARRAY_TYPECODE ? &zv_type_bytearray : &zv_type_array;
    }
    return o->base.type;
}

// Grows by eight elements when no room is left, so a run of appends reallocates once in eight
// calls. With len 5 and free 0, storage becomes 13 elements and free 8; after the store len is 6
// and free 7.
void array_append_value(zv_obj_array_t *o, zv_obj_t value) {
    if (o->free == 0) {
        const size_t sz = elem_size(o);
        set_storage(o, o->len + 8);
        memset((byte *)o->items + o->len * sz, 0, 8 * sz);
        o->free = 8;
    }
    // The value is written to the first spare slot before the counters move. If the conversion
    // raises, len and free still describe the old contents.
    zv_binary_set_val_array(elem_typecode(o), o->items, o->len, value);
    ++o->len;
    --o->free;
}

// Takes raw bytes when other offers a buffer, without converting between typecodes: extending an
// 'H' array from four bytes adds two elements. Otherwise each item is converted and appended in
// turn.
void array_extend_from(zv_obj_array_t *o, zv_obj_t other) {
    zv_buffer_info_t info;
    if (zv_get_buffer(other, &info, ZV_BUFFER_READ)) {
        const size_t sz = elem_size(o);
        // Whole elements only: three bytes into a two-byte array give n = 1, and the odd byte is
        // not copied.
        const size_t n = info.len / sz;
        // When spare room is short, storage is sized to exactly len + n and free drops to 0, so
        // the next append allocates again. When it suffices, the new elements simply use up part
        // of it.
        if (o->free < n) {
            set_storage(o, o->len + n);
            o->free = 0;
        } else {
            o->free -= (uint32_t)n;
        }
        // Extending with itself: read its buffer after the reallocation.
        if (other == ZV_OBJ_FROM_PTR(o)) {
            info.buf = o->items;
        }
        // The source may be this object or a view of it, hence memmove. The byte count was fixed
        // before the growth, so self-extension doubles the contents once and does not chase its
        // own end.
        memmove((byte *)o->items + o->len * sz, info.buf, n * sz);
        o->len += n;
        return;
    }
    zv_obj_iter_buf_t iter_buf;
    const zv_obj_t iter = zv_getiter(other, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
        array_append_value(o, item);
    }
}

// Fills a new array or bytearray from an initializer (typecode checked).
zv_obj_t array_from_initializer(const zv_obj_type_t *type, char typecode, zv_obj_t init) {
    const size_t sz = zv_binary_get_size('@', typecode, nullptr);
    zv_buffer_info_t info;
    // Bytes are copied raw for a bytearray from any buffer, and for an array from bytes or
    // bytearray. An array built from another array goes by element value instead: a 'B' array with
    // items 1, 2 becomes an 'H' array with items 1, 2 rather than one merged element.
    const bool raw = (type == &zv_type_bytearray && zv_get_buffer(init, &info, ZV_BUFFER_READ)) ||
                     ((zv_obj_is_type(init, &zv_type_bytes) || zv_obj_is_type(init, &zv_type_bytearray)) &&
                      zv_get_buffer(init, &info, ZV_BUFFER_READ));
    if (raw) {
        if (info.len % sz != 0) {
            zv_raise_ValueError(ZV_MSG("bytes length not a multiple of item size"));
        }
        zv_obj_array_t *o = array_new(type, typecode, info.len / sz);
        memcpy(o->items, info.buf, info.len);
        return ZV_OBJ_FROM_PTR(o);
    }
    // A known length lets the storage be allocated once, but it is only a hint: the loop below
    // copes with an iterable that yields more or fewer items than it promised.
    const zv_obj_t len_in = zv_obj_len_maybe(init);
    if (len_in != ZV_WORD_NULL) {
        const size_t n = (size_t)ZV_OBJ_SMALL_INT_VALUE(len_in);
        zv_obj_array_t *o = array_new(type, typecode, n);
        zv_obj_iter_buf_t iter_buf;
        const zv_obj_t iter = zv_getiter(init, &iter_buf);
        zv_obj_t item;
        size_t i = 0;
        while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
            if (i < o->len) {
                zv_binary_set_val_array(typecode, o->items, i++, item);
            } else {
                array_append_value(o, item);  // the iterable grew while being read
                ++i;
            }
        }
        // Fewer items arrived than announced, so the unused tail becomes spare room. With 10
        // announced and 7 read, len becomes 7 and free grows by 3.
        if (i < o->len) {
            o->free += (uint32_t)(o->len - i);
            o->len = i;
        }
        return ZV_OBJ_FROM_PTR(o);
    }
    // Without a length, start empty and let array_extend_from consume the iterator, growing as it
    // goes.
    zv_obj_array_t *o = array_new(type, typecode, 0);
    array_extend_from(o, init);
    return ZV_OBJ_FROM_PTR(o);
}

// Uses the first character of the string; the length test comes first so that an empty string is
// refused before s[0] is looked at.
char typecode_of(zv_obj_t arg) {
    size_t len;
    const char *s = zv_obj_str_get_data(arg, &len);
    if (len == 0) {
        zv_raise_ValueError(ZV_MSG("bad typecode"));
    }
    return s[0];
}

}  // namespace

// ---- Construction ----------------------------------------------------------------------

zv_obj_t zv_obj_new_bytearray(size_t n, const void *items) {
    // Allocates its own block and copies, so the caller's memory is not referenced afterwards.
    // With n equal to 0, items is not read and may be null.
    zv_obj_array_t *o = array_new(&zv_type_bytearray, ZV_BYTEARRAY_TYPECODE, n);
    if (n != 0) {
        memcpy(o->items, items, n);
    }
    return ZV_OBJ_FROM_PTR(o);
}

zv_obj_t zv_obj_new_bytearray_of_zeros(size_t n) {
    return ZV_OBJ_FROM_PTR(array_new(&zv_type_bytearray, ZV_BYTEARRAY_TYPECODE, n));
}

// Wraps the caller's block without copying: writes through the bytearray land in it, and it must
// stay valid for as long as the object uses it.
zv_obj_t zv_obj_new_bytearray_by_ref(size_t n, void *items) {
    zv_obj_array_t *o = zv_obj_malloc(zv_obj_array_t, &zv_type_bytearray);
    o->typecode = ZV_BYTEARRAY_TYPECODE;
    o->free = 0;
    o->len = n;
    o->items = items;
    return ZV_OBJ_FROM_PTR(o);
}

// Wraps items without copying and starts the window at element 0; callers that need another start
// set free on the result. The typecode may include the RW flag, and without it the view is
// read-only.
zv_obj_t zv_obj_new_memoryview(byte typecode, size_t nitems, void *items) {
    zv_obj_array_t *o = zv_obj_malloc(zv_obj_array_t, &zv_type_memoryview);
    o->typecode = typecode;
    o->free = 0;
    o->len = nitems;
    o->items = items;
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t array_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_arg_check_num(n_args, n_kw, 1, 2, false);
    const char typecode = typecode_of(args[0]);
    if (typecode == 'x') {
        zv_raise_ValueError(ZV_MSG("bad typecode"));
    }
    // Called for its check of the typecode; the size itself is not needed here.
    zv_binary_get_size('@', typecode, nullptr);
    if (n_args == 1) {
        return ZV_OBJ_FROM_PTR(array_new(type, typecode, 0));
    }
    return array_from_initializer(type, typecode, args[1]);
}

static zv_obj_t bytearray_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return zv_obj_new_bytearray_of_zeros(0);
    }
    const zv_obj_t arg = args[0];
    // A string needs a second argument to be accepted. The encoding's value is not consulted: the
    // string's stored bytes are copied as they are.
    if (zv_obj_is_str(arg) || zv_obj_is_type(arg, &zv_type_str)) {
        if (n_args == 1) {
            zv_raise_TypeError(ZV_MSG("string argument without an encoding"));
        }
        size_t len;
        const char *data = zv_obj_str_get_data(arg, &len);
        return zv_obj_new_bytearray(len, data);
    }
    // An integer is a size, not an element: bytearray(3) gives three zero bytes. This test has to
    // precede the initializer path, which expects a buffer or an iterable.
    if (zv_obj_is_small_int(arg) || zv_obj_is_int(arg)) {
        if (n_args != 1) {
            zv_raise_TypeError(ZV_MSG("wrong number of arguments"));
        }
        const zv_int_t n = zv_obj_get_int(arg);
        if (n < 0) {
            zv_raise_ValueError(nullptr);
        }
        return zv_obj_new_bytearray_of_zeros((size_t)n);
    }
    if (n_args != 1) {
        zv_raise_TypeError(ZV_MSG("wrong number of arguments"));
    }
    return array_from_initializer(&zv_type_bytearray, ZV_BYTEARRAY_TYPECODE, arg);
}

static zv_obj_t memoryview_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    zv_arg_check_num(n_args, n_kw, 1, 1, false);
    zv_buffer_info_t info;
    zv_get_buffer_raise(args[0], &info, ZV_BUFFER_READ);
    const byte tc = (byte)(info.typecode & 0x7F);
    const size_t sz = zv_binary_get_size('@', (char)tc, nullptr);
    zv_obj_array_t *o;
    if (zv_obj_is_type(args[0], &zv_type_memoryview)) {
        // A view of a view keeps the source's storage and start.
        const zv_obj_array_t *src = as_array(args[0]);
        // Copying the whole typecode field carries the RW flag along, so a view of a read-only
        // view stays read-only.
        o = as_array(zv_obj_new_memoryview((byte)src->typecode, src->len, src->items));
        o->free = src->free;
    } else {
        o = as_array(zv_obj_new_memoryview(tc, info.len / sz, info.buf));
        zv_buffer_info_t winfo;
        // Writability is found by asking the source for a read-write buffer; a refusal is not an
        // error and just leaves the view read-only.
        if (zv_get_buffer(args[0], &winfo, ZV_BUFFER_RW)) {
            o->typecode |= ZV_OBJ_ARRAY_TYPECODE_FLAG_RW;
        }
    }
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Printing -------------------------------------------------------------------------

static void array_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_array_t *o = as_array(self_in);
    if (o->base.type == &zv_type_bytearray) {
        zv_print_str(print, "bytearray(b");
        zv_str_print_quoted(print, (const byte *)o->items, o->len, true);
        zv_print_str(print, ")");
        return;
    }
    // Prints array('H', [1, 2]), or array('H') alone when there are no elements.
    zv_printf(print, "array('%c'", (int)elem_typecode(o));
    if (o->len != 0) {
        zv_print_str(print, ", [");
        for (size_t i = 0; i < o->len; ++i) {
            if (i != 0) {
                zv_print_str(print, ", ");
            }
            zv_obj_print_helper(print, zv_binary_get_val_array(elem_typecode(o), o->items, i), PRINT_REPR);
        }
        zv_print_str(print, "]");
    }
    zv_print_str(print, ")");
}

// ---- Operators ------------------------------------------------------------------------

static zv_obj_t array_unary_op(zv_unary_op_t op, zv_obj_t self_in) {
    const zv_obj_array_t *o = as_array(self_in);
    switch (op) {
        case ZV_UNARY_OP_BOOL: return zv_obj_new_bool(o->len != 0);
        case ZV_UNARY_OP_LEN: return ZV_OBJ_NEW_SMALL_INT((zv_int_t)o->len);
        default: return ZV_WORD_NULL;  // unhashable, among others
    }
}

// Lets a bytearray, which has its own internal typecode, compare as plain unsigned bytes 'B'. The
// RW flag is masked off as well.
static char normalised_typecode(int tc) {
    tc &= 0x7F;
    if (tc == ZV_BYTEARRAY_TYPECODE) {
        return 'B';
    }
    return (char)tc;
}

static zv_obj_t array_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    zv_obj_array_t *lhs = as_array(lhs_in);
    switch (op) {
        case ZV_BINARY_OP_ADD: {
            // Returning ZV_WORD_NULL reports the operation as unsupported, the same answer as the
            // default case gives.
            if (is_memoryview(lhs)) {
                return ZV_WORD_NULL;
            }
            zv_buffer_info_t info;
            zv_get_buffer_raise(rhs_in, &info, ZV_BUFFER_READ);
            const size_t sz = elem_size(lhs);
            const size_t n = info.len / sz;
            // The result takes the left operand's type and typecode; the right one contributes
            // only raw bytes, cut down to whole elements.
            zv_obj_array_t *r = array_new(lhs->base.type, elem_typecode(lhs), lhs->len + n);
            memcpy(r->items, lhs->items, lhs->len * sz);
            memcpy((byte *)r->items + lhs->len * sz, info.buf, n * sz);
            return ZV_OBJ_FROM_PTR(r);
        }
        case ZV_BINARY_OP_INPLACE_ADD:
            if (is_memoryview(lhs)) {
                return ZV_WORD_NULL;
            }
            array_extend_from(lhs, rhs_in);
            return lhs_in;
        case ZV_BINARY_OP_MULTIPLY:
        case ZV_BINARY_OP_INPLACE_MULTIPLY: {
            zv_int_t n;
            if (!zv_obj_get_int_maybe(rhs_in, &n)) {
                return ZV_WORD_NULL;
            }
            // A negative count behaves like 0 and gives an empty result.
            if (n < 0) {
                n = 0;
            }
            if (op == ZV_BINARY_OP_INPLACE_MULTIPLY && is_memoryview(lhs)) {
                return ZV_WORD_NULL;
            }
            const size_t sz = elem_size(lhs);
            const size_t total = zv_seq_multiply_len(lhs->len, (size_t)n);
            if (op == ZV_BINARY_OP_MULTIPLY) {
                zv_obj_array_t *r = array_new(owner_type(lhs), elem_typecode(lhs), total);
                // elem_ptr is used because the left side may be a view whose window starts past
                // items. The in-place path below can use items directly, since views have been
                // turned away by then.
                zv_seq_multiply(elem_ptr(lhs, 0), sz, lhs->len, (size_t)n, r->items);
                return ZV_OBJ_FROM_PTR(r);
            }
            const size_t bytes = checked_bytes(total, sz);
            // The copies are built in a separate block because lhs->items is still being read. The
            // object is switched over only once the new block is complete.
            void *items = m_malloc(bytes == 0 ? 1 : bytes);
            zv_seq_multiply(lhs->items, sz, lhs->len, (size_t)n, items);
            lhs->items = items;  // the old block stays for any view of it
            lhs->len = total;
            lhs->free = 0;
            return lhs_in;
        }
        case ZV_BINARY_OP_CONTAINS: {
            // A buffer on the right is searched for as a run of bytes, and only within a
            // bytearray. Numeric membership raises NotImplementedError, while other operands
            // simply count as absent.
            zv_buffer_info_t needle;
            if (zv_get_buffer(rhs_in, &needle, ZV_BUFFER_READ)) {
                if (lhs->base.type != &zv_type_bytearray) {
                    return ZV_CONST_FALSE;
                }
                const byte *hay = (const byte *)lhs->items;
                if (needle.len == 0) {
                    return ZV_CONST_TRUE;
                }
                // Adding needle.len to i, rather than subtracting it from the length, keeps the
                // unsigned test correct when the needle is longer: with 3 bytes and a needle of 5,
                // 0 + 5 <= 3 fails at once.
                for (size_t i = 0; i + needle.len <= lhs->len; ++i) {
                    if (memcmp(hay + i, needle.buf, needle.len) == 0) {
                        return ZV_CONST_TRUE;
                    }
                }
                return ZV_CONST_FALSE;
            }
            if (zv_obj_is_int(rhs_in) || zv_obj_is_float(rhs_in)) {
                zv_raise_msg(&zv_type_NotImplementedError, nullptr);
            }
            return ZV_CONST_FALSE;
        }
        case ZV_BINARY_OP_LESS:
        case ZV_BINARY_OP_MORE:
        case ZV_BINARY_OP_EQUAL:
        case ZV_BINARY_OP_LESS_EQUAL:
        case ZV_BINARY_OP_MORE_EQUAL: {
            zv_buffer_info_t l, r;
            if (!zv_get_buffer(rhs_in, &r, ZV_BUFFER_READ)) {
                return ZV_CONST_FALSE;
            }
            // The result can be ignored: array_get_buffer refuses only write requests, and this is
            // a read.
            zv_get_buffer(lhs_in, &l, ZV_BUFFER_READ);
            const char lt = normalised_typecode(l.typecode), rt = normalised_typecode(r.typecode);
            // Setting bit 0x20 folds upper and lower case together, so 'B' and 'b' count as the
            // same element kind, while 'B' against 'H' is refused. Floats are refused because
            // equal bytes are not the same as equal values: 0.0 and -0.0 are equal yet differ in
            // their bits.
            const char lf = (char)(lt | 0x20), rf = (char)(rt | 0x20);
            if (lf != rf || lf == 'f' || lf == 'd' || lf == 'e') {
                zv_raise_msg(&zv_type_NotImplementedError, nullptr);
            }
            // Ordering needs an upper-case typecode on at least one side; two lower-case ones
            // support only equality.
            if (op != ZV_BINARY_OP_EQUAL && !(lt >= 'A' && lt <= 'Z') && !(rt >= 'A' && rt <= 'Z')) {
                zv_raise_msg(&zv_type_NotImplementedError, nullptr);
            }
            return zv_obj_new_bool(
                zv_seq_cmp_bytes(op, (const byte *)l.buf, l.len, (const byte *)r.buf, r.len));
        }
        default: return ZV_WORD_NULL;
    }
}

// ---- Subscription -------------------------------------------------------------------------

static zv_obj_t array_subscr(zv_obj_t self_in, zv_obj_t index, zv_obj_t value) {
    // One entry point serves three operations, told apart by value: ZV_WORD_NULL deletes,
    // ZV_WORD_SENTINEL loads, and anything else is stored.
    zv_obj_array_t *o = as_array(self_in);
    if (value == ZV_WORD_NULL) {
        return ZV_WORD_NULL;  // deleting is not supported
    }
    const char tc = elem_typecode(o);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        zv_bound_slice_t s;
        if (!zv_seq_get_fast_slice_indexes((zv_uint_t)o->len, index, &s)) {
            zv_raise_NotImplementedError(ZV_MSG("only slices with step=1 (aka None) are supported"));
        }
        // The unsigned subtraction relies on the slice helper returning stop no smaller than
        // start. Both are element positions within o->len, not byte offsets.
        const size_t start = (size_t)s.start, stop = (size_t)s.stop, slice_len = stop - start;
        const size_t sz = elem_size(o);
        if (value == ZV_WORD_SENTINEL) {
            if (is_memoryview(o)) {
                // Slicing a view makes another view on the same storage, with the starts added up:
                // a view starting at 2, sliced [3:5], starts at 5 with length 2. The typecode is
                // passed on whole, so writability is inherited.
                const size_t new_start = o->free + start;
                if (new_start > kMaxFree) {
                    zv_raise_msg(&zv_type_OverflowError, ZV_MSG("memoryview offset too large"));
                }
                zv_obj_array_t *v = as_array(zv_obj_new_memoryview((byte)o->typecode, slice_len, o->items));
                v->free = (uint32_t)new_start;
                return ZV_OBJ_FROM_PTR(v);
            }
            // Slicing an array or bytearray copies, so the result does not share storage with its
            // source.
            zv_obj_array_t *r = array_new(o->base.type, tc, slice_len);
            memcpy(r->items, elem_ptr(o, start), slice_len * sz);
            return ZV_OBJ_FROM_PTR(r);
        }
        // Slice store.
        const byte *src;
        size_t src_len;
        if (zv_obj_is_type(value, &zv_type_array) || zv_obj_is_type(value, &zv_type_bytearray) ||
            zv_obj_is_type(value, &zv_type_memoryview)) {
            const zv_obj_array_t *sa = as_array(value);
            // Only the element sizes have to agree. An 'h' array may be stored into an 'H' array,
            // and its bytes are taken over unchanged.
            if (elem_size(sa) != sz) {
                zv_raise_ValueError(ZV_MSG("lhs and rhs should be compatible"));
            }
            src = elem_ptr(sa, 0);
            src_len = sa->len;
        } else if (zv_obj_is_type(value, &zv_type_bytes)) {
            if (sz != 1) {
                zv_raise_ValueError(ZV_MSG("lhs and rhs should be compatible"));
            }
            size_t l;
            src = (const byte *)zv_obj_str_get_data(value, &l);
            src_len = l;
        } else {
            zv_raise_NotImplementedError(ZV_MSG("array/bytes required on right side"));
        }
        // Change in element count: positive grows the object, negative shrinks it, and zero
        // overwrites in place.
        const long d = (long)src_len - (long)slice_len;
        if (is_memoryview(o)) {
            // A view cannot change the size of the storage it looks at, so only a source of
            // exactly the slice's length fits, and only if the view is writable.
            if (!(o->typecode & ZV_OBJ_ARRAY_TYPECODE_FLAG_RW) || d != 0) {
                zv_raise_ValueError(ZV_MSG("lhs and rhs should be compatible"));
            }
            memmove(elem_ptr(o, start), src, src_len * sz);
            return ZV_CONST_NONE;
        }
        if (d > 0) {
            // Detects a source inside this object's own storage, such as a[1:1] = a or a view of
            // it, and notes its byte offset before set_storage can move the block.
            const bool same = src >= (const byte *)o->items &&
                              src < (const byte *)o->items + (o->len + o->free) * sz;
            const size_t src_off = same ? (size_t)(src - (const byte *)o->items) : 0;
            if (o->free < (size_t)d) {
                set_storage(o, o->len + (size_t)d);
                o->free = 0;
            } else {
                o->free -= (uint32_t)d;
            }
            if (same) {
                src = (const byte *)o->items + src_off;  // follow the storage
            }
            byte *items = (byte *)o->items;
            // Copy the source out first when it overlaps the tail being moved.
            byte small[64];
            // Up to 64 bytes are held on the stack and larger sources go to the heap. Without this
            // copy, shifting the tail could overwrite source bytes before they are read.
            byte *tmp = src_len * sz <= sizeof(small) ? small : (byte *)m_malloc(src_len * sz);
            memcpy(tmp, src, src_len * sz);
            // Opens the gap by moving the tail up, then fills it. For len 4 and a[1:2] set to
            // three items, d is 2: elements 2 and 3 move to 4 and 5, the new items fill 1 to 3,
            // and len becomes 6.
            memmove(items + (stop + (size_t)d) * sz, items + stop * sz, (o->len - stop) * sz);
            memcpy(items + start * sz, tmp, src_len * sz);
            o->len += (size_t)d;
        } else {
            byte *items = (byte *)o->items;
            // The source is written first because it may lie in the tail, which the next line
            // moves. It cannot damage the tail, as it ends at or before stop. For len 6 and a[1:4]
            // set to one item, elements 4 and 5 move to 2 and 3, and len becomes 4.
            memmove(items + start * sz, src, src_len * sz);
            memmove(items + (start + src_len) * sz, items + stop * sz, (o->len - stop) * sz);
            o->len -= (size_t)(-d);
            // Elements given up become spare room for later growth. Beyond the cap the excess is
            // just not counted.
            const size_t new_free = o->free + (size_t)(-d);
            o->free = (uint32_t)(new_free > kMaxFree ? kMaxFree : new_free);
        }
        return ZV_CONST_NONE;
    }
    const size_t i = zv_get_index(o->base.type, o->len, index, false);
    if (value == ZV_WORD_SENTINEL) {
        return zv_binary_get_val_array(tc, o->items, view_start(o) + i);
    }
    // Item assignment to a read-only view is reported as unsupported, whereas the slice store
    // above raises ValueError.
    if (is_memoryview(o) && !(o->typecode & ZV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return ZV_WORD_NULL;
    }
    zv_binary_set_val_array(tc, o->items, view_start(o) + i, value);
    return ZV_CONST_NONE;
}

// ---- Iteration and buffer --------------------------------------------------------------------

static zv_obj_t array_it_iternext(zv_obj_t self_in) {
    zv_obj_array_it_t *it = (zv_obj_array_it_t *)ZV_OBJ_TO_PTR(self_in);
    // The length is read afresh on every call, and so is items below, so elements appended during
    // a loop are visited and a storage move does no harm.
    if (it->cur >= it->array->len) {
        return ZV_WORD_STOP;
    }
    return zv_binary_get_val_array(elem_typecode(it->array), it->array->items, it->offset + it->cur++);
}

static ZV_DEFINE_CONST_OBJ_TYPE(zv_type_array_it, ZV_QSTR_iterator, ZV_TYPE_ITER_SLOT_NEXT,
                                iter, array_it_iternext);

static zv_obj_t array_getiter(zv_obj_t self_in, zv_obj_iter_buf_t *iter_buf) {
    zv_obj_array_t *o = as_array(self_in);
    zv_obj_array_it_t *it = (zv_obj_array_it_t *)iter_buf;
    it->base.type = &zv_type_array_it;
    it->array = o;
    // The view's start is captured once. For an array or bytearray it is 0, so changes to its
    // spare count during iteration do not shift the position.
    it->offset = view_start(o);
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

// Returns 0 on success and 1 when writing is asked of a read-only view. The length is in bytes,
// and buf already includes a view's start. The pointer refers to the current storage, so callers
// that grow the object must fetch it again.
static zv_int_t array_get_buffer(zv_obj_t self_in, zv_buffer_info_t *info, zv_uint_t flags) {
    zv_obj_array_t *o = as_array(self_in);
    if (is_memoryview(o) && (flags & ZV_BUFFER_WRITE) && !(o->typecode & ZV_OBJ_ARRAY_TYPECODE_FLAG_RW)) {
        return 1;
    }
    info->buf = elem_ptr(o, 0);
    info->len = o->len * elem_size(o);
    info->typecode = elem_typecode(o);
    return 0;
}

// ---- Methods ----------------------------------------------------------------------------------

static zv_obj_t array_append(zv_obj_t self_in, zv_obj_t value) {
    array_append_value(as_array(self_in), value);
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_2(array_append_obj, array_append);

static zv_obj_t array_extend(zv_obj_t self_in, zv_obj_t other) {
    array_extend_from(as_array(self_in), other);
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_2(array_extend_obj, array_extend);

// Reinterprets the same bytes with another element size, so both length and start are converted. A
// 'B' view of 6 bytes starting at 2, cast to 'H', gets 3 elements and start 1; starting at 1
// instead, it is refused.
static zv_obj_t memoryview_cast(zv_obj_t self_in, zv_obj_t typecode_in) {
    zv_obj_array_t *o = as_array(self_in);
    const char tc = typecode_of(typecode_in);
    const size_t new_sz = zv_binary_get_size('@', tc, nullptr);
    const size_t old_sz = elem_size(o);
    const size_t total = o->len * old_sz;
    if (total % new_sz != 0) {
        zv_raise_TypeError(ZV_MSG("memoryview: length is not a multiple of itemsize"));
    }
    // A start that does not fall on an element of the new size cannot be
    // represented: refuse rather than move the window.
    if ((o->free * old_sz) % new_sz != 0) {
        zv_raise_TypeError(ZV_MSG("memoryview: length is not a multiple of itemsize"));
    }
    // The RW flag is merged into the new typecode, so a cast neither grants nor removes write
    // access.
    zv_obj_array_t *v = as_array(zv_obj_new_memoryview(
        (byte)((byte)tc | (o->typecode & ZV_OBJ_ARRAY_TYPECODE_FLAG_RW)), total / new_sz, o->items));
    const size_t start = o->free * old_sz / new_sz;
    if (start > kMaxFree) {
        zv_raise_msg(&zv_type_OverflowError, ZV_MSG("memoryview offset too large"));
    }
    v->free = (uint32_t)start;
    return ZV_OBJ_FROM_PTR(v);
}
static ZV_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

static const zv_rom_map_elem_t array_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_append), ZV_ROM_PTR(&array_append_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_extend), ZV_ROM_PTR(&array_extend_obj)},
};
static ZV_DEFINE_CONST_DICT(array_locals_dict, array_locals_dict_table);

static const zv_rom_map_elem_t memoryview_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_cast), ZV_ROM_PTR(&memoryview_cast_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_hex), ZV_ROM_PTR(&zv_str_bytes_hex_obj)},
};
static ZV_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_dict_table);

// Class-level access (bytearray.fromhex) finds these; instances find the
// rest of the shared string methods through the attribute slot.
static const zv_rom_map_elem_t bytearray_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_append), ZV_ROM_PTR(&array_append_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_decode), ZV_ROM_PTR(&zv_str_bytes_decode_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_extend), ZV_ROM_PTR(&array_extend_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_fromhex), ZV_ROM_PTR(&zv_str_bytes_fromhex_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_hex), ZV_ROM_PTR(&zv_str_bytes_hex_obj)},
};
static ZV_DEFINE_CONST_DICT(bytearray_locals_dict, bytearray_locals_dict_table);

// bytearray shares the string methods from hex to islower.
static zv_map_t bytearray_str_methods = {
    1, 1, 1, ZV_STR_LOCALS_ISLOWER - ZV_STR_LOCALS_HEX + 1, ZV_STR_LOCALS_ISLOWER - ZV_STR_LOCALS_HEX + 1,
    (zv_map_elem_t *)(const zv_rom_map_elem_t *)(zv_str_bytes_locals_table + ZV_STR_LOCALS_HEX)};

// A non-null dest[0] means the request is not a plain load, and dest is then left untouched. Loads
// search the shared string methods first.
static void bytearray_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;
    }
    // The map is a window on the shared table from ZV_STR_LOCALS_HEX to ZV_STR_LOCALS_ISLOWER,
    // both included. Whatever entry is placed between those two positions therefore becomes a
    // bytearray method too.
    zv_map_elem_t *elem = zv_map_lookup(&bytearray_str_methods, ZV_OBJ_NEW_QSTR(attr), ZV_MAP_LOOKUP);
    if (elem != nullptr) {
        zv_convert_member_lookup(self_in, &zv_type_bytearray, elem->value, dest);
        return;
    }
    dest[1] = ZV_WORD_SENTINEL;  // continue with append and extend
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_array, ZV_QSTR_array, ZV_TYPE_FLAG_NONE,
                         make_new, array_make_new,
                         print, array_print,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         subscr, array_subscr,
                         iter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &array_locals_dict);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_bytearray, ZV_QSTR_bytearray,
                         ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_STACK_SLICE_OK,
                         make_new, bytearray_make_new,
                         print, array_print,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         attr, bytearray_attr,
                         subscr, array_subscr,
                         iter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &bytearray_locals_dict);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_memoryview, ZV_QSTR_memoryview,
                         ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_STACK_SLICE_OK,
                         make_new, memoryview_make_new,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         subscr, array_subscr,
                         iter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &memoryview_locals_dict);

// ---- The array module ---------------------------------------------------------------------------

static const zv_rom_map_elem_t array_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_array)},
    {ZV_ROM_QSTR(ZV_QSTR_array), ZV_ROM_PTR(&zv_type_array)},
};
static ZV_DEFINE_CONST_DICT(array_module_globals, array_module_globals_table);

const zv_obj_module_t zv_module_array = {{&zv_type_module}, (zv_obj_dict_t *)&array_module_globals};
