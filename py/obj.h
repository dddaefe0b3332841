// The object model: object words, type objects and the generic object helpers.
//
// Every Python value is one 32-bit word, zv_obj_t. Its low bits select the kind:
//   small int   ...xxxx1   (v << 1) | 1, v in -2^30 .. 2^30-1
//   pointer     ...xxx00   address of an object whose first member is its type
//   qstr        (q << 4) | 0x6, q at most 19 bits ((w & 0xFF80000F) == 0x6)
//   immediate   (v << 4) | 0xE: None 0x0E, False 0x1E, True 0x3E
//   float       ...xxx10 and (w & 0xFF800007) != 0x6: binary32 with the two
//               lowest mantissa bits dropped, offset by 0x80800000
// Word 0 is the null word (no object / stop-iteration result), word 4 the
// sentinel. Every pointer stored in a word fits 32 bits: on the host the heap,
// the Python stack and the interpreter's machine stack live in one region
// below 4 GiB, and constant tables are below 4 GiB (non-PIE binary).
//
// Constant tables hold pointer-wide zv_rom_obj_t words so that addresses can be
// constant-initialised; on the little-endian host the low 32 bits of such a
// word are the zv_obj_t, which lets fixed map tables be read as zv_map_elem_t.
//
// Type objects have a fixed header with twelve slot-index bytes and a compact
// slot array holding only the slots the type has (index byte 0 = absent).
#pragma once

#include <bit>
#include <cstring>

#include "py/misc.h"
#include "py/qstr.h"
#include "py/print.h"

// ---- Object words --------------------------------------------------------------

typedef uint32_t zv_obj_t;

#if UINTPTR_MAX > 0xFFFFFFFFu
#define ZV_HOST_64BIT (1)
// Pads a 32-bit word to pointer width so heap and constant layouts agree.
#define ZV_WORD_PAD(name) uint32_t name;
#else
#define ZV_HOST_64BIT (0)
#define ZV_WORD_PAD(name)
#endif

// A read-only object word in constant data: a pointer or a ready-made word.
typedef union _zv_rom_obj_t {
    const void *ptr;
    uintptr_t word;
} zv_rom_obj_t;

#define ZV_WORD_NULL ((zv_obj_t)0)
#define ZV_WORD_STOP ((zv_obj_t)0)
#define ZV_WORD_SENTINEL ((zv_obj_t)4)

#define ZV_CONST_NONE ((zv_obj_t)0x0E)
#define ZV_CONST_FALSE ((zv_obj_t)0x1E)
#define ZV_CONST_TRUE ((zv_obj_t)0x3E)

#define ZV_SMALL_INT_MIN ((zv_int_t)(-0x40000000))
#define ZV_SMALL_INT_MAX ((zv_int_t)0x3FFFFFFF)
// Whether a machine integer (of any width) fits a small int.
#define ZV_SMALL_INT_FITS(n) ((n) >= ZV_SMALL_INT_MIN && (n) <= ZV_SMALL_INT_MAX)
#define ZV_SMALL_INT_POSITIVE_MASK (0x7FFFFFFFu)

static constexpr inline bool zv_obj_is_small_int(zv_obj_t o) { return (o & 1) != 0; }
static constexpr inline bool zv_obj_is_obj(zv_obj_t o) { return (o & 3) == 0; }
static constexpr inline bool zv_obj_is_qstr(zv_obj_t o) { return (o & 0xFF80000Fu) == 0x6; }
static constexpr inline bool zv_obj_is_immediate_obj(zv_obj_t o) { return (o & 0xFF80000Fu) == 0xE; }
static constexpr inline bool zv_obj_is_float(zv_obj_t o) { return (o & 3) == 2 && (o & 0xFF800007u) != 0x6; }

#define ZV_OBJ_NEW_SMALL_INT(v) ((zv_obj_t)(((zv_uint_t)(zv_int_t)(v) << 1) | 1u))
#define ZV_OBJ_SMALL_INT_VALUE(o) (((zv_int_t)(o)) >> 1)
#define ZV_OBJ_NEW_QSTR(q) ((zv_obj_t)((((zv_uint_t)(q)) << 4) | 0x6u))
#define ZV_OBJ_QSTR_VALUE(o) ((qstr)(((zv_uint_t)(o)) >> 4))
#define ZV_OBJ_NEW_IMMEDIATE_OBJ(v) ((zv_obj_t)((((zv_uint_t)(v)) << 4) | 0xEu))
#define ZV_OBJ_IMMEDIATE_OBJ_VALUE(o) (((zv_uint_t)(o)) >> 4)

static inline zv_obj_t zv_obj_new_bool(bool b) { return b ? ZV_CONST_TRUE : ZV_CONST_FALSE; }

// Pointer <-> word. The checked build verifies that the address fits 32 bits
// and is word aligned.
static inline void *zv_obj_to_ptr(zv_obj_t o) { return (void *)(uintptr_t)o; }
static inline zv_obj_t zv_obj_from_ptr(const void *p) {
    zv_assert(((uintptr_t)p >> 16 >> 16) == 0 && ((uintptr_t)p & 3) == 0);
    return (zv_obj_t)(uintptr_t)p;
}
#define ZV_OBJ_TO_PTR(o) (zv_obj_to_ptr(o))
#define ZV_OBJ_FROM_PTR(p) (zv_obj_from_ptr(p))

// ---- Floats in words -------------------------------------------------------------

static constexpr inline zv_obj_t zv_obj_new_float(zv_float_t f) {
    if (f != f) {
        return 0x00400002u;  // the one canonical NaN
    }
    uint32_t b = std::bit_cast<uint32_t>(f);
    return ((b & ~3u) | 2u) + 0x80800000u;
}

static inline zv_float_t zv_obj_float_get(zv_obj_t o) {
    uint32_t t = o + 0x7F800000u;
    uint32_t b = (t & ~3u) | ((t >> 2) & 3u);
    zv_float_t f;
    memcpy(&f, &b, sizeof(f));
    return f;
}

// ---- Constant-table words ------------------------------------------------------------

#define ZV_ROM_PTR(p) {.ptr = (const void *)(p)}
#define ZV_ROM_WORD(w) {.word = (uintptr_t)(zv_obj_t)(w)}
#define ZV_ROM_QSTR(q) ZV_ROM_WORD(ZV_OBJ_NEW_QSTR(q))
#define ZV_ROM_INT(n) ZV_ROM_WORD(ZV_OBJ_NEW_SMALL_INT(n))
#define ZV_ROM_NONE ZV_ROM_WORD(ZV_CONST_NONE)
#define ZV_ROM_TRUE ZV_ROM_WORD(ZV_CONST_TRUE)
#define ZV_ROM_FALSE ZV_ROM_WORD(ZV_CONST_FALSE)
#define ZV_ROM_NULL ZV_ROM_WORD(ZV_WORD_NULL)
// A float constant, packed at compile time (e.g. ZV_ROM_FLOAT(3.14159265f)).
#define ZV_ROM_FLOAT(f) ZV_ROM_WORD(zv_obj_new_float(f))

// The low 32 bits: constant tables hold words or addresses below 4 GiB. (A
// union that was last written through a 32-bit member may carry stale upper
// bits on the host; they are not part of the value.)
static inline zv_obj_t zv_rom_obj_get(zv_rom_obj_t r) {
    return (zv_obj_t)r.word;
}

// ---- Objects and types ------------------------------------------------------------

struct _zv_obj_type_t;
typedef struct _zv_obj_type_t zv_obj_type_t;

typedef struct _zv_obj_base_t {
    const zv_obj_type_t *type;
} zv_obj_base_t;

// Print kinds.
typedef enum {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    PRINT_EXC_SUBCLASS = 0x80,
} zv_print_kind_t;

typedef enum {
    ZV_UNARY_OP_POSITIVE,
    ZV_UNARY_OP_NEGATIVE,
    ZV_UNARY_OP_INVERT,
    ZV_UNARY_OP_NOT,
    ZV_UNARY_OP_BOOL,
    ZV_UNARY_OP_LEN,
    ZV_UNARY_OP_HASH,
    ZV_UNARY_OP_ABS,
    ZV_UNARY_OP_INT_MAYBE,
    ZV_UNARY_OP_FLOAT_MAYBE,
    ZV_UNARY_OP_COMPLEX_MAYBE,
    ZV_UNARY_OP_SIZEOF,
    ZV_UNARY_OP_NUM_RUNTIME,
} zv_unary_op_t;

typedef enum {
    ZV_BINARY_OP_LESS,
    ZV_BINARY_OP_MORE,
    ZV_BINARY_OP_EQUAL,
    ZV_BINARY_OP_LESS_EQUAL,
    ZV_BINARY_OP_MORE_EQUAL,
    ZV_BINARY_OP_NOT_EQUAL,
    ZV_BINARY_OP_IN,
    ZV_BINARY_OP_IS,
    ZV_BINARY_OP_EXCEPTION_MATCH,

    ZV_BINARY_OP_INPLACE_OR,  // 9
    ZV_BINARY_OP_INPLACE_XOR,
    ZV_BINARY_OP_INPLACE_AND,
    ZV_BINARY_OP_INPLACE_LSHIFT,
    ZV_BINARY_OP_INPLACE_RSHIFT,
    ZV_BINARY_OP_INPLACE_ADD,
    ZV_BINARY_OP_INPLACE_SUBTRACT,
    ZV_BINARY_OP_INPLACE_MULTIPLY,
    ZV_BINARY_OP_INPLACE_MAT_MULTIPLY,
    ZV_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    ZV_BINARY_OP_INPLACE_TRUE_DIVIDE,
    ZV_BINARY_OP_INPLACE_MODULO,
    ZV_BINARY_OP_INPLACE_POWER,

    ZV_BINARY_OP_OR,  // 22
    ZV_BINARY_OP_XOR,
    ZV_BINARY_OP_AND,
    ZV_BINARY_OP_LSHIFT,
    ZV_BINARY_OP_RSHIFT,
    ZV_BINARY_OP_ADD,
    ZV_BINARY_OP_SUBTRACT,
    ZV_BINARY_OP_MULTIPLY,
    ZV_BINARY_OP_MAT_MULTIPLY,
    ZV_BINARY_OP_FLOOR_DIVIDE,
    ZV_BINARY_OP_TRUE_DIVIDE,
    ZV_BINARY_OP_MODULO,
    ZV_BINARY_OP_POWER,
    ZV_BINARY_OP_DIVMOD,  // 35

    ZV_BINARY_OP_CONTAINS,  // 36

    ZV_BINARY_OP_REVERSE_OR,  // 37
    ZV_BINARY_OP_REVERSE_XOR,
    ZV_BINARY_OP_REVERSE_AND,
    ZV_BINARY_OP_REVERSE_LSHIFT,
    ZV_BINARY_OP_REVERSE_RSHIFT,
    ZV_BINARY_OP_REVERSE_ADD,
    ZV_BINARY_OP_REVERSE_SUBTRACT,
    ZV_BINARY_OP_REVERSE_MULTIPLY,
    ZV_BINARY_OP_REVERSE_MAT_MULTIPLY,
    ZV_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    ZV_BINARY_OP_REVERSE_TRUE_DIVIDE,
    ZV_BINARY_OP_REVERSE_MODULO,
    ZV_BINARY_OP_REVERSE_POWER,  // 49

    ZV_BINARY_OP_NOT_IN,  // 50
    ZV_BINARY_OP_IS_NOT,  // 51

    ZV_BINARY_OP_NUM_BYTECODE = ZV_BINARY_OP_CONTAINS,
    ZV_BINARY_OP_NUM_RUNTIME = ZV_BINARY_OP_NOT_IN,
} zv_binary_op_t;

static_assert(ZV_BINARY_OP_INPLACE_OR == ZV_BINARY_OP_OR - 13);
static_assert(ZV_BINARY_OP_REVERSE_OR == ZV_BINARY_OP_OR + 15);
static_assert(ZV_BINARY_OP_REVERSE_POWER == 49 && ZV_BINARY_OP_IS_NOT == 51);

// Buffer access (zv_get_buffer flags and buffer slot access bits).
#define ZV_BUFFER_READ (1)
#define ZV_BUFFER_WRITE (2)
#define ZV_BUFFER_RW (ZV_BUFFER_READ | ZV_BUFFER_WRITE)
#define ZV_BUFFER_RAISE_IF_UNSUPPORTED (4)

typedef struct _zv_buffer_info_t {
    void *buf;       // start of the data
    size_t len;      // length in bytes
    int typecode;    // array type character of the elements
} zv_buffer_info_t;

// Caller-provided storage in which an iterator can be built without heap
// allocation: the object header plus three words (pointer-wide on the host).
typedef struct _zv_obj_iter_buf_t {
    zv_obj_base_t base;
    uintptr_t buf[3];
} zv_obj_iter_buf_t;
// Number of 32-bit value-stack words an iterator buffer occupies.
#define ZV_OBJ_ITER_BUF_NSLOTS ((sizeof(zv_obj_iter_buf_t) + sizeof(zv_obj_t) - 1) / sizeof(zv_obj_t))

// Slot function types.
typedef zv_obj_t (*zv_make_new_fun_t)(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args);
typedef void (*zv_print_fun_t)(const zv_print_t *print, zv_obj_t o, zv_print_kind_t kind);
typedef zv_obj_t (*zv_call_fun_t)(zv_obj_t fun, size_t n_args, size_t n_kw, const zv_obj_t *args);
typedef zv_obj_t (*zv_unary_op_fun_t)(zv_unary_op_t op, zv_obj_t o);
typedef zv_obj_t (*zv_binary_op_fun_t)(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs);
typedef void (*zv_attr_fun_t)(zv_obj_t self_in, qstr attr, zv_obj_t *dest);
typedef zv_obj_t (*zv_subscr_fun_t)(zv_obj_t self_in, zv_obj_t index, zv_obj_t value);
typedef zv_obj_t (*zv_getiter_fun_t)(zv_obj_t self_in, zv_obj_iter_buf_t *iter_buf);
typedef zv_obj_t (*zv_iternext_fun_t)(zv_obj_t self_in);
typedef zv_int_t (*zv_buffer_fun_t)(zv_obj_t obj, zv_buffer_info_t *bufinfo, zv_uint_t flags);

typedef struct _zv_getiter_iternext_custom_t {
    zv_getiter_fun_t getiter;
    zv_iternext_fun_t iternext;
} zv_getiter_iternext_custom_t;

struct _zv_obj_dict_t;

// Slot value types, by slot name (used by the slot access macros).
typedef zv_make_new_fun_t zv_slot_type_make_new;
typedef zv_print_fun_t zv_slot_type_print;
typedef zv_call_fun_t zv_slot_type_call;
typedef zv_unary_op_fun_t zv_slot_type_unary_op;
typedef zv_binary_op_fun_t zv_slot_type_binary_op;
typedef zv_attr_fun_t zv_slot_type_attr;
typedef zv_subscr_fun_t zv_slot_type_subscr;
typedef const void *zv_slot_type_iter;  // meaning chosen by ZV_TYPE_FLAG_ITER_* bits
typedef zv_buffer_fun_t zv_slot_type_buffer;
typedef const void *zv_slot_type_protocol;  // record whose first member is a 16-bit qstr
typedef const void *zv_slot_type_parent;    // a type, or a tuple of types
typedef struct _zv_obj_dict_t *zv_slot_type_locals_dict;

// Type flags.
#define ZV_TYPE_FLAG_NONE (0x0000)
#define ZV_TYPE_FLAG_USED_AS_BASE (0x0001)
#define ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS (0x0002)
#define ZV_TYPE_FLAG_EQ_NOT_BY_IDENTITY (0x0004)
#define ZV_TYPE_FLAG_EQ_ACROSS_TYPES (0x0008)
#define ZV_TYPE_FLAG_OWN_NE (0x0010)
#define ZV_TYPE_FLAG_METHOD_LIKE (0x0020)
#define ZV_TYPE_FLAG_NATIVE_FUNCTION (0x0040)
#define ZV_TYPE_FLAG_ITER_MASK (0x0180)
#define ZV_TYPE_ITER_SLOT_GETITER (0x0000)
#define ZV_TYPE_ITER_SLOT_NEXT (0x0080)
#define ZV_TYPE_ITER_SLOT_PAIR (0x0100)
#define ZV_TYPE_ITER_SLOT_STREAM (0x0180)
#define ZV_TYPE_FLAG_USER_CLASS (0x0200)
#define ZV_TYPE_FLAG_STACK_SLICE_OK (0x0400)
#define ZV_TYPE_FLAG_JSON_PRINTABLE (0x0800)
// Flags a new user class starts with.
#define ZV_TYPE_FLAG_USER_CLASS_INITIAL \
    (ZV_TYPE_FLAG_USER_CLASS | ZV_TYPE_FLAG_EQ_NOT_BY_IDENTITY | ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_OWN_NE)

#define ZV__OBJ_TYPE_HEADER              \
    zv_obj_base_t base;                  \
    uint16_t flags;                      \
    uint16_t name;                       \
    uint8_t slot_index_make_new;         \
    uint8_t slot_index_print;            \
    uint8_t slot_index_call;             \
    uint8_t slot_index_unary_op;         \
    uint8_t slot_index_binary_op;        \
    uint8_t slot_index_attr;             \
    uint8_t slot_index_subscr;           \
    uint8_t slot_index_iter;             \
    uint8_t slot_index_buffer;           \
    uint8_t slot_index_protocol;         \
    uint8_t slot_index_parent;           \
    uint8_t slot_index_locals_dict;

// A type: fixed header, then only the slots the type has. Slot k (index byte
// k, 1-based) is slots[k - 1].
struct _zv_obj_type_t {
    ZV__OBJ_TYPE_HEADER
#if defined(__clang__)
    // Clang refuses to initialise a flexible array in C++: its builds (the
    // fuzzing flavour) give every constant type room for all slots.
    const void *slots[12];
#else
    const void *slots[];
#endif
};

// A type with room for all twelve slots, for types made at run time (user
// classes). The index bytes of user classes are fixed: see ZV_FULL_TYPE_*.
typedef struct _zv_obj_full_type_t {
    ZV__OBJ_TYPE_HEADER
    const void *slots[12];
} zv_obj_full_type_t;

static_assert(offsetof(zv_obj_full_type_t, slots) == offsetof(zv_obj_type_t, slots));

// Slot positions of user classes.
enum {
    ZV_FULL_TYPE_INDEX_make_new = 1,
    ZV_FULL_TYPE_INDEX_print = 2,
    ZV_FULL_TYPE_INDEX_call = 3,
    ZV_FULL_TYPE_INDEX_unary_op = 4,
    ZV_FULL_TYPE_INDEX_binary_op = 5,
    ZV_FULL_TYPE_INDEX_attr = 6,
    ZV_FULL_TYPE_INDEX_subscr = 7,
    ZV_FULL_TYPE_INDEX_iter = 8,
    ZV_FULL_TYPE_INDEX_buffer = 9,
    ZV_FULL_TYPE_INDEX_locals_dict = 10,
    ZV_FULL_TYPE_INDEX_parent = 11,
    ZV_FULL_TYPE_INDEX_protocol = 12,
};

#define ZV_OBJ_TYPE_HAS_SLOT(t, f) ((t)->slot_index_##f != 0)
#define ZV_OBJ_TYPE_GET_SLOT(t, f) ((zv_slot_type_##f)(t)->slots[(t)->slot_index_##f - 1])
#define ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, f) \
    (ZV_OBJ_TYPE_HAS_SLOT(t, f) ? ZV_OBJ_TYPE_GET_SLOT(t, f) : (zv_slot_type_##f)NULL)
// For run-time (full) types: place value v at slot position n (1-based).
#define ZV_OBJ_TYPE_SET_SLOT(t, f, v, n) \
    do { (t)->slot_index_##f = (n); (t)->slots[(n) - 1] = (const void *)(v); } while (0)
// Offset of a slot's index byte inside the type header, for code that selects
// a slot at run time.
#define ZV_OBJ_TYPE_OFFSETOF_SLOT(f) (offsetof(zv_obj_type_t, slot_index_##f))
static inline size_t zv_obj_type_slot_index_at(const zv_obj_type_t *t, size_t slot_offset) {
    return ((const uint8_t *)t)[slot_offset];
}

// Compile-time slot numbering for ZV_DEFINE_CONST_OBJ_TYPE.
enum {
    ZV_SLOT_ID_make_new,
    ZV_SLOT_ID_print,
    ZV_SLOT_ID_call,
    ZV_SLOT_ID_unary_op,
    ZV_SLOT_ID_binary_op,
    ZV_SLOT_ID_attr,
    ZV_SLOT_ID_subscr,
    ZV_SLOT_ID_iter,
    ZV_SLOT_ID_buffer,
    ZV_SLOT_ID_protocol,
    ZV_SLOT_ID_parent,
    ZV_SLOT_ID_locals_dict,
};

namespace zv_type_detail {
void slot_given_twice();  // not constexpr: naming it in a constant evaluation fails the build
template <typename... Ids>
consteval uint8_t slot_position(int wanted, Ids... ids) {
    const int list[] = {ids..., -1};
    uint8_t found = 0;
    for (size_t i = 0; i < sizeof...(ids); ++i) {
        for (size_t j = i + 1; j < sizeof...(ids); ++j) {
            if (list[i] == list[j]) {
                slot_given_twice();
            }
        }
        if (list[i] == wanted) {
            found = (uint8_t)(i + 1);
        }
    }
    return found;
}
}  // namespace zv_type_detail

// Argument counting and pair splitting for up to twelve slot/value pairs.
#define ZV__NARGS(...) ZV__NARGS_(__VA_ARGS__ __VA_OPT__(, ) 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define ZV__NARGS_(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, N, ...) N
#define ZV__CAT(a, b) ZV__CAT_(a, b)
#define ZV__CAT_(a, b) a##b

#define ZV__KEYS(...) ZV__CAT(ZV__KEYS_, ZV__NARGS(__VA_ARGS__))(__VA_ARGS__)
#define ZV__KEYS_0()
#define ZV__KEYS_2(k, v) , ZV_SLOT_ID_##k
#define ZV__KEYS_4(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_2(__VA_ARGS__)
#define ZV__KEYS_6(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_4(__VA_ARGS__)
#define ZV__KEYS_8(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_6(__VA_ARGS__)
#define ZV__KEYS_10(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_8(__VA_ARGS__)
#define ZV__KEYS_12(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_10(__VA_ARGS__)
#define ZV__KEYS_14(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_12(__VA_ARGS__)
#define ZV__KEYS_16(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_14(__VA_ARGS__)
#define ZV__KEYS_18(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_16(__VA_ARGS__)
#define ZV__KEYS_20(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_18(__VA_ARGS__)
#define ZV__KEYS_22(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_20(__VA_ARGS__)
#define ZV__KEYS_24(k, v, ...) , ZV_SLOT_ID_##k ZV__KEYS_22(__VA_ARGS__)

#define ZV__VALS(...) ZV__CAT(ZV__VALS_, ZV__NARGS(__VA_ARGS__))(__VA_ARGS__)
#define ZV__VALS_0()
#define ZV__VALS_2(k, v) (const void *)(v)
#define ZV__VALS_4(k, v, ...) (const void *)(v), ZV__VALS_2(__VA_ARGS__)
#define ZV__VALS_6(k, v, ...) (const void *)(v), ZV__VALS_4(__VA_ARGS__)
#define ZV__VALS_8(k, v, ...) (const void *)(v), ZV__VALS_6(__VA_ARGS__)
#define ZV__VALS_10(k, v, ...) (const void *)(v), ZV__VALS_8(__VA_ARGS__)
#define ZV__VALS_12(k, v, ...) (const void *)(v), ZV__VALS_10(__VA_ARGS__)
#define ZV__VALS_14(k, v, ...) (const void *)(v), ZV__VALS_12(__VA_ARGS__)
#define ZV__VALS_16(k, v, ...) (const void *)(v), ZV__VALS_14(__VA_ARGS__)
#define ZV__VALS_18(k, v, ...) (const void *)(v), ZV__VALS_16(__VA_ARGS__)
#define ZV__VALS_20(k, v, ...) (const void *)(v), ZV__VALS_18(__VA_ARGS__)
#define ZV__VALS_22(k, v, ...) (const void *)(v), ZV__VALS_20(__VA_ARGS__)
#define ZV__VALS_24(k, v, ...) (const void *)(v), ZV__VALS_22(__VA_ARGS__)

#define ZV__SLOT_POS(slot, ...) ::zv_type_detail::slot_position(ZV_SLOT_ID_##slot ZV__KEYS(__VA_ARGS__))

// Defines a read-only type: ZV_DEFINE_CONST_OBJ_TYPE(zv_type_list, ZV_QSTR_list,
// ZV_TYPE_FLAG_NONE, make_new, list_make_new, print, list_print, ...). Only the
// slots given are stored; the index bytes are computed at compile time and a
// slot named twice fails the build. Prefix with `static` for a file-local type.
#define ZV_DEFINE_CONST_OBJ_TYPE(sym, name_qstr, type_flags, ...)                                      \
    const zv_obj_type_t sym = {                                                                      \
        {&zv_type_type}, (uint16_t)(type_flags), (uint16_t)(name_qstr),                               \
        ZV__SLOT_POS(make_new, __VA_ARGS__), ZV__SLOT_POS(print, __VA_ARGS__),                       \
        ZV__SLOT_POS(call, __VA_ARGS__), ZV__SLOT_POS(unary_op, __VA_ARGS__),                        \
        ZV__SLOT_POS(binary_op, __VA_ARGS__), ZV__SLOT_POS(attr, __VA_ARGS__),                       \
        ZV__SLOT_POS(subscr, __VA_ARGS__), ZV__SLOT_POS(iter, __VA_ARGS__),                          \
        ZV__SLOT_POS(buffer, __VA_ARGS__), ZV__SLOT_POS(protocol, __VA_ARGS__),                      \
        ZV__SLOT_POS(parent, __VA_ARGS__), ZV__SLOT_POS(locals_dict, __VA_ARGS__),                   \
        {ZV__VALS(__VA_ARGS__)}}

// ---- Hash maps ----------------------------------------------------------------------
//
// Element layout: key then value, each a 32-bit word padded to pointer width
// on the host. Fixed tables in constant data are zv_rom_map_elem_t (two
// zv_rom_obj_t) and are read through the same zv_map_elem_t view; on the
// 32-bit target both are 4 + 4 bytes.

typedef struct _zv_map_elem_t {
    zv_obj_t key;
    ZV_WORD_PAD(key_pad)
    zv_obj_t value;
    ZV_WORD_PAD(value_pad)
} zv_map_elem_t;

typedef struct _zv_rom_map_elem_t {
    zv_rom_obj_t key;
    zv_rom_obj_t value;
} zv_rom_map_elem_t;

static_assert(sizeof(zv_map_elem_t) == sizeof(zv_rom_map_elem_t));
static_assert(offsetof(zv_map_elem_t, value) == offsetof(zv_rom_map_elem_t, value));

// First word: flags in bits 0..2, used in the bits above.
typedef struct _zv_map_t {
    size_t all_keys_are_qstrs : 1;
    size_t is_fixed : 1;    // read-only table: never grown, shrunk or freed
    size_t is_ordered : 1;  // insertion-ordered array searched linearly
    size_t used : (8 * sizeof(size_t) - 3);
    size_t alloc;
    zv_map_elem_t *table;
} zv_map_t;

typedef enum _zv_map_lookup_kind_t {
    ZV_MAP_LOOKUP = 0,
    ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    ZV_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
} zv_map_lookup_kind_t;

// Slot i of a hashed table is live when its key is neither null nor the
// sentinel (deleted).
static inline bool zv_map_slot_is_filled(const zv_map_t *map, size_t pos) {
    zv_assert(pos < map->alloc);
    return map->table[pos].key != ZV_WORD_NULL && map->table[pos].key != ZV_WORD_SENTINEL;
}

void zv_map_init(zv_map_t *map, size_t n);
// Wraps a read-only table of n entries: fixed, ordered, all-qstr.
void zv_map_init_fixed_table(zv_map_t *map, size_t n, const zv_map_elem_t *table);
void zv_map_init_fixed_rom_table(zv_map_t *map, size_t n, const zv_rom_map_elem_t *table);
// A fixed map over n_kw (name qstr word, value) pairs of a call's argument
// array. The pairs are copied into scratch (n_kw elements, caller storage)
// because map elements are pointer-wide on the host.
void zv_map_init_kw_pairs(zv_map_t *map, size_t n_kw, const zv_obj_t *pairs, zv_map_elem_t *scratch);
zv_map_t *zv_map_new(size_t n);
void zv_map_deinit(zv_map_t *map);
void zv_map_free(zv_map_t *map);
zv_map_elem_t *zv_map_lookup(zv_map_t *map, zv_obj_t index, zv_map_lookup_kind_t lookup_kind);
void zv_map_rehash(zv_map_t *map);
void zv_map_clear(zv_map_t *map);
// The capacity the allocation-size list gives for a request of x slots.
size_t zv_map_alloc_size(size_t x);

// Open-addressing set of words (for set and frozenset).
typedef struct _zv_set_t {
    size_t alloc;
    size_t used;
    zv_obj_t *table;
} zv_set_t;

static inline bool zv_set_slot_is_filled(const zv_set_t *set, size_t pos) {
    return set->table[pos] != ZV_WORD_NULL && set->table[pos] != ZV_WORD_SENTINEL;
}

void zv_set_init(zv_set_t *set, size_t n);
zv_obj_t zv_set_lookup(zv_set_t *set, zv_obj_t index, zv_map_lookup_kind_t lookup_kind);
void zv_set_rehash(zv_set_t *set);
zv_obj_t zv_set_remove_first(zv_set_t *set);
void zv_set_clear(zv_set_t *set);

// ---- Common object layouts ------------------------------------------------------------

typedef struct _zv_obj_dict_t {
    zv_obj_base_t base;
    zv_map_t map;
} zv_obj_dict_t;

// Fixed dictionaries in constant data, from a zv_rom_map_elem_t array:
// `static ZV_DEFINE_CONST_DICT(list_locals_dict, list_locals_dict_table);`.
// ZV_DEFINE_CONST_DICT is for tables keyed only by qstrs (the checked build
// verifies this on lookup); tables with other keys use the _ANY_KEYS form.
#define ZV__DEFINE_CONST_DICT(dict_name, table_name, qstr_keys)                             \
    const zv_obj_dict_t dict_name = {                                                      \
        {&zv_type_dict},                                                                   \
        {(qstr_keys), 1, 1, ZV_ARRAY_SIZE(table_name), ZV_ARRAY_SIZE(table_name),          \
         (zv_map_elem_t *)(const zv_rom_map_elem_t *)(table_name)}}
#define ZV_DEFINE_CONST_DICT(dict_name, table_name) ZV__DEFINE_CONST_DICT(dict_name, table_name, 1)
#define ZV_DEFINE_CONST_DICT_ANY_KEYS(dict_name, table_name) ZV__DEFINE_CONST_DICT(dict_name, table_name, 0)
// The same, for a map embedded elsewhere (no dict header).
#define ZV_DEFINE_CONST_MAP(map_name, table_name) \
    const zv_map_t map_name = {1, 1, 1, ZV_ARRAY_SIZE(table_name), ZV_ARRAY_SIZE(table_name), (zv_map_elem_t *)(const zv_rom_map_elem_t *)(table_name)}

typedef struct _zv_obj_tuple_t {
    zv_obj_base_t base;
    size_t len;
    zv_obj_t items[];
} zv_obj_tuple_t;

typedef struct _zv_obj_list_t {
    zv_obj_base_t base;
    size_t alloc;
    size_t len;
    zv_obj_t *items;  // slots beyond len are kept null
} zv_obj_list_t;

// Heap str and bytes.
typedef struct _zv_obj_str_t {
    zv_obj_base_t base;
    size_t hash;  // qstr hash of the bytes, 0 while not computed
    size_t len;   // in bytes
    const byte *data;  // followed by a NUL; never modified after creation
} zv_obj_str_t;

typedef struct _zv_obj_module_t {
    zv_obj_base_t base;
    zv_obj_dict_t *globals;
} zv_obj_module_t;

// Ellipsis, NotImplemented.
typedef struct _zv_obj_singleton_t {
    zv_obj_base_t base;
    qstr name;
} zv_obj_singleton_t;

// staticmethod / classmethod wrapper. The read-only form stores its function
// pointer-wide so it can be constant-initialised; both read alike.
typedef struct _zv_obj_static_class_method_t {
    zv_obj_base_t base;
    zv_obj_t fun;
    ZV_WORD_PAD(fun_pad)
} zv_obj_static_class_method_t;
typedef struct _zv_rom_obj_static_class_method_t {
    zv_obj_base_t base;
    zv_rom_obj_t fun;
} zv_rom_obj_static_class_method_t;
static_assert(sizeof(zv_obj_static_class_method_t) == sizeof(zv_rom_obj_static_class_method_t));

// ---- Native functions -----------------------------------------------------------------

typedef zv_obj_t (*zv_fun_0_t)(void);
typedef zv_obj_t (*zv_fun_1_t)(zv_obj_t);
typedef zv_obj_t (*zv_fun_2_t)(zv_obj_t, zv_obj_t);
typedef zv_obj_t (*zv_fun_3_t)(zv_obj_t, zv_obj_t, zv_obj_t);
typedef zv_obj_t (*zv_fun_var_t)(size_t n, const zv_obj_t *);
typedef zv_obj_t (*zv_fun_kw_t)(size_t n, const zv_obj_t *, zv_map_t *);

typedef struct _zv_obj_fun_builtin_fixed_t {
    zv_obj_base_t base;
    union {
        zv_fun_0_t _0;
        zv_fun_1_t _1;
        zv_fun_2_t _2;
        zv_fun_3_t _3;
    } fun;
} zv_obj_fun_builtin_fixed_t;

// sig: bit 0 takes keywords, bits 1..16 maximum positional, bits 17..31 minimum.
typedef struct _zv_obj_fun_builtin_var_t {
    zv_obj_base_t base;
    uint32_t sig;
    union {
        zv_fun_var_t var;
        zv_fun_kw_t kw;
    } fun;
} zv_obj_fun_builtin_var_t;

#define ZV_OBJ_FUN_ARGS_MAX (0xFFFF)
#define ZV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, takes_kw) \
    ((uint32_t)((((uint32_t)(n_args_min)) << 17) | (((uint32_t)(n_args_max)) << 1) | ((takes_kw) ? 1 : 0)))
#define ZV_OBJ_FUN_SIG_TAKES_KW(sig) (((sig) & 1) != 0)
#define ZV_OBJ_FUN_SIG_MAX(sig) ((size_t)(((sig) >> 1) & 0xFFFF))
#define ZV_OBJ_FUN_SIG_MIN(sig) ((size_t)((sig) >> 17))

#define ZV_DECLARE_CONST_FUN_OBJ_0(obj_name) extern const zv_obj_fun_builtin_fixed_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_1(obj_name) extern const zv_obj_fun_builtin_fixed_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_2(obj_name) extern const zv_obj_fun_builtin_fixed_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_3(obj_name) extern const zv_obj_fun_builtin_fixed_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_VAR(obj_name) extern const zv_obj_fun_builtin_var_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name) extern const zv_obj_fun_builtin_var_t obj_name
#define ZV_DECLARE_CONST_FUN_OBJ_KW(obj_name) extern const zv_obj_fun_builtin_var_t obj_name

#define ZV_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    const zv_obj_fun_builtin_fixed_t obj_name = {{&zv_type_fun_builtin_0}, {._0 = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    const zv_obj_fun_builtin_fixed_t obj_name = {{&zv_type_fun_builtin_1}, {._1 = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    const zv_obj_fun_builtin_fixed_t obj_name = {{&zv_type_fun_builtin_2}, {._2 = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    const zv_obj_fun_builtin_fixed_t obj_name = {{&zv_type_fun_builtin_3}, {._3 = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name)                                     \
    const zv_obj_fun_builtin_var_t obj_name = {{&zv_type_fun_builtin_var},                              \
                                               ZV_OBJ_FUN_MAKE_SIG(n_args_min, ZV_OBJ_FUN_ARGS_MAX, false), \
                                               {.var = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name) \
    const zv_obj_fun_builtin_var_t obj_name = {{&zv_type_fun_builtin_var},              \
                                               ZV_OBJ_FUN_MAKE_SIG(n_args_min, n_args_max, false), {.var = fun_name}}
#define ZV_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name)                                     \
    const zv_obj_fun_builtin_var_t obj_name = {{&zv_type_fun_builtin_var},                             \
                                               ZV_OBJ_FUN_MAKE_SIG(n_args_min, ZV_OBJ_FUN_ARGS_MAX, true), \
                                               {.kw = fun_name}}

#define ZV_DEFINE_CONST_STATICMETHOD_OBJ(obj_name, fun_name) \
    const zv_rom_obj_static_class_method_t obj_name = {{&zv_type_staticmethod}, ZV_ROM_PTR(fun_name)}
#define ZV_DEFINE_CONST_CLASSMETHOD_OBJ(obj_name, fun_name) \
    const zv_rom_obj_static_class_method_t obj_name = {{&zv_type_classmethod}, ZV_ROM_PTR(fun_name)}

// ---- Argument tables for native functions ------------------------------------------------

typedef enum {
    ZV_ARG_BOOL = 0x001,
    ZV_ARG_INT = 0x002,
    ZV_ARG_OBJ = 0x003,
    ZV_ARG_KIND_MASK = 0x0FF,
    ZV_ARG_REQUIRED = 0x100,
    ZV_ARG_KW_ONLY = 0x200,
} zv_arg_flag_t;

// Defaults in constant tables are written through u_rom_obj (pointer-wide
// on the host); after parsing, object values are read through u_obj, which
// holds both given arguments and copied defaults.
typedef union _zv_arg_val_t {
    bool u_bool;
    zv_int_t u_int;
    zv_obj_t u_obj;
    zv_rom_obj_t u_rom_obj;
} zv_arg_val_t;

typedef struct _zv_arg_t {
    uint16_t qst;
    uint16_t flags;
    zv_arg_val_t defval;
} zv_arg_t;

void zv_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
void zv_arg_parse_all(size_t n_pos, const zv_obj_t *pos, zv_map_t *kws, size_t n_allowed, const zv_arg_t *allowed, zv_arg_val_t *out_vals);
void zv_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const zv_obj_t *args, size_t n_allowed, const zv_arg_t *allowed, zv_arg_val_t *out_vals);

// ---- Built-in types and constant objects -------------------------------------------------

extern const zv_obj_type_t zv_type_type;
extern const zv_obj_type_t zv_type_object;
extern const zv_obj_type_t zv_type_NoneType;
extern const zv_obj_type_t zv_type_bool;
extern const zv_obj_type_t zv_type_int;
extern const zv_obj_type_t zv_type_str;
extern const zv_obj_type_t zv_type_bytes;
extern const zv_obj_type_t zv_type_bytearray;
extern const zv_obj_type_t zv_type_memoryview;
extern const zv_obj_type_t zv_type_float;
extern const zv_obj_type_t zv_type_complex;
extern const zv_obj_type_t zv_type_tuple;
extern const zv_obj_type_t zv_type_list;
extern const zv_obj_type_t zv_type_dict;
extern const zv_obj_type_t zv_type_ordereddict;
extern const zv_obj_type_t zv_type_set;
extern const zv_obj_type_t zv_type_frozenset;
extern const zv_obj_type_t zv_type_range;
extern const zv_obj_type_t zv_type_slice;
extern const zv_obj_type_t zv_type_module;
extern const zv_obj_type_t zv_type_singleton;
extern const zv_obj_type_t zv_type_fun_builtin_0;
extern const zv_obj_type_t zv_type_fun_builtin_1;
extern const zv_obj_type_t zv_type_fun_builtin_2;
extern const zv_obj_type_t zv_type_fun_builtin_3;
extern const zv_obj_type_t zv_type_fun_builtin_var;
extern const zv_obj_type_t zv_type_staticmethod;
extern const zv_obj_type_t zv_type_classmethod;
extern const zv_obj_type_t zv_type_property;
extern const zv_obj_type_t zv_type_polymorph_iter;

extern const zv_obj_singleton_t zv_const_ellipsis_obj;
extern const zv_obj_singleton_t zv_const_notimplemented_obj;
extern const zv_obj_tuple_t zv_const_empty_tuple_obj;
extern const zv_obj_dict_t zv_const_empty_dict_obj;

#define ZV_CONST_ELLIPSIS (ZV_OBJ_FROM_PTR(&zv_const_ellipsis_obj))
#define ZV_CONST_NOTIMPLEMENTED (ZV_OBJ_FROM_PTR(&zv_const_notimplemented_obj))
#define ZV_CONST_EMPTY_TUPLE (ZV_OBJ_FROM_PTR(&zv_const_empty_tuple_obj))

// ---- Type tests ---------------------------------------------------------------------------

// Types of qstr and immediate words, by bits 4..3 of the word.
extern const zv_obj_type_t *const zv_obj_immediate_types[4];

static inline const zv_obj_type_t *zv_obj_get_type(zv_obj_t o) {
    if (zv_obj_is_small_int(o)) {
        return &zv_type_int;
    }
    if (zv_obj_is_obj(o)) {
        zv_assert(o != ZV_WORD_NULL);
        return ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(o))->type;
    }
    if ((o & 0xFF800007u) == 0x6) {
        return zv_obj_immediate_types[(o >> 3) & 3];
    }
    return &zv_type_float;
}

// Exact type test (no subclasses).
static inline bool zv_obj_is_type(zv_obj_t o, const zv_obj_type_t *t) {
    return zv_obj_get_type(o) == t;
}
// Exact type test that only looks at heap or constant objects.
static inline bool zv_obj_is_exact_obj_type(zv_obj_t o, const zv_obj_type_t *t) {
    return zv_obj_is_obj(o) && ((const zv_obj_base_t *)ZV_OBJ_TO_PTR(o))->type == t;
}
static inline bool zv_obj_is_bool(zv_obj_t o) { return o == ZV_CONST_FALSE || o == ZV_CONST_TRUE; }
static inline bool zv_obj_is_int(zv_obj_t o) {
    return zv_obj_is_small_int(o) || zv_obj_is_exact_obj_type(o, &zv_type_int);
}
static inline bool zv_obj_is_str(zv_obj_t o) {
    return zv_obj_is_qstr(o) || zv_obj_is_exact_obj_type(o, &zv_type_str);
}
static inline bool zv_obj_is_dict_or_ordereddict(zv_obj_t o) {
    return zv_obj_is_obj(o) && ZV_OBJ_TYPE_GET_SLOT_OR_NULL(((const zv_obj_base_t *)ZV_OBJ_TO_PTR(o))->type, make_new) ==
                                   ZV_OBJ_TYPE_GET_SLOT_OR_NULL(&zv_type_dict, make_new);
}
static inline bool zv_obj_is_user_class_type(const zv_obj_type_t *t) {
    return (t->flags & ZV_TYPE_FLAG_USER_CLASS) != 0;
}

// ---- Generic object helpers -----------------------------------------------------------------

// Allocation of objects: zeroed bytes from the collected heap (raising on
// exhaustion) with the type pointer stored.
void *zv_obj_malloc_helper(size_t num_bytes, const zv_obj_type_t *type);
void *zv_obj_malloc_with_finaliser_helper(size_t num_bytes, const zv_obj_type_t *type);
#define zv_obj_malloc(struct_type, obj_type) ((struct_type *)zv_obj_malloc_helper(sizeof(struct_type), (obj_type)))
#define zv_obj_malloc_var(struct_type, var_type, var_num, obj_type) \
    ((struct_type *)zv_obj_malloc_helper(sizeof(struct_type) + sizeof(var_type) * (var_num), (obj_type)))
#define zv_obj_malloc_with_finaliser(struct_type, obj_type) \
    ((struct_type *)zv_obj_malloc_with_finaliser_helper(sizeof(struct_type), (obj_type)))
#define zv_obj_malloc_var_with_finaliser(struct_type, var_type, var_num, obj_type) \
    ((struct_type *)zv_obj_malloc_with_finaliser_helper(sizeof(struct_type) + sizeof(var_type) * (var_num), (obj_type)))

const char *zv_obj_get_type_str(zv_obj_t o);
qstr zv_obj_get_type_qstr(zv_obj_t o);

void zv_obj_print_helper(const zv_print_t *print, zv_obj_t o, zv_print_kind_t kind);
void zv_obj_print(zv_obj_t o, zv_print_kind_t kind);

bool zv_obj_is_true(zv_obj_t o);
bool zv_obj_is_callable(zv_obj_t o);
zv_obj_t zv_obj_equal_not_equal(zv_binary_op_t op, zv_obj_t o1, zv_obj_t o2);
bool zv_obj_equal(zv_obj_t o1, zv_obj_t o2);

bool zv_obj_get_int_maybe(zv_obj_t o, zv_int_t *value);
zv_int_t zv_obj_get_int(zv_obj_t o);
zv_int_t zv_obj_get_int_truncated(zv_obj_t o);
bool zv_obj_get_float_maybe(zv_obj_t o, zv_float_t *value);
zv_float_t zv_obj_get_float(zv_obj_t o);
bool zv_obj_get_complex_maybe(zv_obj_t o, zv_float_t *real, zv_float_t *imag);
void zv_obj_get_complex(zv_obj_t o, zv_float_t *real, zv_float_t *imag);
void zv_obj_get_array(zv_obj_t o, size_t *len, zv_obj_t **items);
void zv_obj_get_array_fixed_n(zv_obj_t o, size_t len, zv_obj_t **items);
size_t zv_get_index(const zv_obj_type_t *type, size_t len, zv_obj_t index, bool is_slice);
zv_obj_t zv_obj_id(zv_obj_t o);
zv_obj_t zv_obj_len(zv_obj_t o);
zv_obj_t zv_obj_len_maybe(zv_obj_t o);
zv_obj_t zv_obj_subscr(zv_obj_t base, zv_obj_t index, zv_obj_t val);
zv_obj_t zv_obj_generic_subscript_getiter(zv_obj_t obj, zv_obj_iter_buf_t *iter_buf);
bool zv_get_buffer(zv_obj_t obj, zv_buffer_info_t *bufinfo, zv_uint_t flags);
void zv_get_buffer_raise(zv_obj_t obj, zv_buffer_info_t *bufinfo, zv_uint_t flags);
const void *zv_proto_get(uint16_t name, zv_obj_t obj);
const void *zv_proto_get_or_throw(uint16_t name, zv_obj_t obj);
zv_obj_t zv_identity(zv_obj_t self);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_identity_obj);

// Polymorphic iterator: an object whose second member is its next-step function.
typedef struct _zv_obj_polymorph_iter_t {
    zv_obj_base_t base;
    zv_fun_1_t iternext;
} zv_obj_polymorph_iter_t;

// ---- Helpers owned by other areas that the generic helpers call ----------------------------

// Text equality of two strings (qstr words or str objects).
bool zv_obj_str_equal(zv_obj_t str1, zv_obj_t str2);
// Value of an int object; raises OverflowError when it does not fit.
zv_int_t zv_obj_int_get_checked(zv_obj_t self_in);
zv_int_t zv_obj_int_get_truncated(zv_obj_t self_in);
zv_float_t zv_obj_int_as_float(zv_obj_t self_in);
zv_obj_t zv_obj_new_int_from_uint(zv_uint_t value);
void zv_obj_complex_get(zv_obj_t self_in, zv_float_t *real, zv_float_t *imag);
