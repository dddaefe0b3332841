// Object words, type objects and the generic object helpers.
#include <random>
#include <string>

#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objset.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/state.h"
#include "tests/unit/zv_fixture.h"

namespace {

// Checks how values are packed into 32-bit object words, how a type object's compact slot table is
// laid out, and what the generic helpers for printing, truth, equality, indexing and conversion
// return or raise. float_bits and bits_float reinterpret floats so that results compare bit by
// bit, and kinds_of turns the word predicates into one mask. Tests that expect an error hand a
// lambda to raised, which catches the exception through catch_exc and returns its printed text.
// The last tests drive nlr regions and jump callbacks directly and check that the thread state's
// region, callback and Python-stack tops return to their earlier values.
uint32_t float_bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// memcpy moves the bit pattern without converting the value; reading it through a cast pointer
// would break the aliasing rules.
float bits_float(uint32_t b) {
    float f;
    memcpy(&f, &b, 4);
    return f;
}

// What a float keeps through a word: the two low mantissa bits are refilled
// from bits 3..2.
uint32_t kept_bits(uint32_t b) {
    // For 0x3F80000D the low four bits are 1101: bits 3..2 are 11, so the refilled nibble is 1111
    // and the result is 0x3F80000F.
    return (b & ~3u) | ((b >> 2) & 3u);
}

// The enumerators are bit positions for kinds_of, not masks: FLOAT is 4, so a float word gives 1
// << 4 = 16.
enum Kind { SMALL_INT, POINTER, QSTR, IMMEDIATE, FLOAT };

// Asks all five predicates about the same word and sets one bit for each that says yes. A result
// equal to 1 << kind therefore proves that the expected predicate matched and the other four did
// not.
int kinds_of(zv_obj_t w) {
    return (zv_obj_is_small_int(w) << SMALL_INT) | (zv_obj_is_obj(w) << POINTER) | (zv_obj_is_qstr(w) << QSTR) |
           (zv_obj_is_immediate_obj(w) << IMMEDIATE) | (zv_obj_is_float(w) << FLOAT);
}

// Compares with literal words, so a changed encoding shows up even if packing and unpacking still
// agree with each other. A small int is value * 2 + 1: 0 gives 0x1 and -1 gives 0xFFFFFFFF. A qstr
// is number << 4 | 6, so 0x7FFFF gives 0x007FFFF6.
TEST(ObjWord, EncodingsAndKinds) {
    struct {
        zv_obj_t word;
        zv_obj_t expected_word;
        // Null and the sentinel are the words 0 and 4 and count as POINTER, so code that follows a
        // pointer word has to rule them out first.
        Kind kind;
    } cases[] = {
        {ZV_OBJ_NEW_SMALL_INT(0), 0x1, SMALL_INT},
        {ZV_OBJ_NEW_SMALL_INT(-1), 0xFFFFFFFF, SMALL_INT},
        {ZV_OBJ_NEW_SMALL_INT(ZV_SMALL_INT_MAX), 0x7FFFFFFF, SMALL_INT},
        {ZV_OBJ_NEW_SMALL_INT(ZV_SMALL_INT_MIN), 0x80000001, SMALL_INT},
        {ZV_OBJ_NEW_QSTR(0x7FFFF), 0x007FFFF6, QSTR},
        {ZV_OBJ_NEW_QSTR(ZV_QSTR_append), (zv_obj_t)(ZV_QSTR_append << 4 | 6), QSTR},
        {ZV_CONST_NONE, 0x0E, IMMEDIATE},
        {ZV_CONST_FALSE, 0x1E, IMMEDIATE},
        {ZV_CONST_TRUE, 0x3E, IMMEDIATE},
        {zv_obj_new_float(__builtin_inff()), 0x00000002, FLOAT},
        {zv_obj_new_float(-__builtin_inff()), 0x80000002, FLOAT},
        {zv_obj_new_float(__builtin_nanf("")), 0x00400002, FLOAT},
        {ZV_WORD_NULL, 0, POINTER},
        {ZV_WORD_SENTINEL, 4, POINTER},
    };
    for (auto &c : cases) {
        EXPECT_EQ(c.word, c.expected_word);
        EXPECT_EQ(kinds_of(c.word), 1 << c.kind) << std::hex << c.word;
    }
    // Unpacking has to restore the sign: the minimum is stored as 0x80000001 and must come back as
    // -1073741824.
    EXPECT_EQ(ZV_OBJ_SMALL_INT_VALUE(ZV_OBJ_NEW_SMALL_INT(ZV_SMALL_INT_MIN)), ZV_SMALL_INT_MIN);
    EXPECT_EQ(ZV_OBJ_SMALL_INT_VALUE(ZV_OBJ_NEW_SMALL_INT(-12345)), -12345);
    EXPECT_EQ(ZV_OBJ_QSTR_VALUE(ZV_OBJ_NEW_QSTR(0x7FFFF)), 0x7FFFFu);
    EXPECT_TRUE(ZV_SMALL_INT_FITS(ZV_SMALL_INT_MIN) && ZV_SMALL_INT_FITS(ZV_SMALL_INT_MAX));
    // One bit of the word is the tag, which leaves 31 bits: -1073741824 to 1073741823. The values
    // one step outside must be refused.
    EXPECT_FALSE(ZV_SMALL_INT_FITS((int64_t)ZV_SMALL_INT_MIN - 1));
    EXPECT_FALSE(ZV_SMALL_INT_FITS((int64_t)ZV_SMALL_INT_MAX + 1));
}

// A word has 30 bits left for the float, so the two lowest mantissa bits are rebuilt from the two
// above them. 0x00000007 ends in 0111; the upper pair 01 is repeated, giving 0101 and so
// 0x00000005. For 0x00000001 the upper pair is 00, and the smallest subnormal reads back as zero.
TEST(ObjWord, FloatRoundTrips) {
    struct {
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {float_bits(1.0f), float_bits(1.0f)},
        {float_bits(1.0f) | 1, float_bits(1.0f)},  // 1 + 2^-23 comes back as 1.0
        {0x3F80000D, 0x3F80000F},                   // mantissa ...1101 -> ...1111
        {0x80000000, 0x80000000},                   // -0.0 keeps its sign
        {0x00000001, 0x00000000},                   // smallest subnormal
        {0x00000007, 0x00000005},
        {0x007FFFFF, 0x007FFFFF},                   // largest subnormal
        {0x7F7FFFFF, 0x7F7FFFFF},                   // largest finite
        {0x7F800000, 0x7F800000},                   // +inf
        {0xFF800000, 0xFF800000},                   // -inf
    };
    for (auto &c : cases) {
        // Compared as bits, because a float comparison would accept 0.0 in place of -0.0 and miss
        // a lost sign.
        EXPECT_EQ(float_bits(zv_obj_float_get(zv_obj_new_float(bits_float(c.in)))), c.out) << std::hex << c.in;
    }
    // Every NaN becomes the one canonical quiet NaN.
    for (uint32_t nan : {0x7FC00000u, 0xFFC00000u, 0x7F800001u, 0xFFFFFFFFu, 0x7FA12345u}) {
        // Infinity is word 2 and the quiet NaN 0x00400002, so other NaN payloads would fall in the
        // low range that qstr and immediate words use. Folding them into one word keeps the kinds
        // apart, at the price of payload and sign.
        zv_obj_t w = zv_obj_new_float(bits_float(nan));
        EXPECT_EQ(w, 0x00400002u);
        EXPECT_EQ(float_bits(zv_obj_float_get(w)), 0x7FC00000u);
    }
}

// Float words can be made at compile time, for constant tables.
static_assert(zv_obj_new_float(__builtin_inff()) == 0x00000002u);
// This fails the build if zv_obj_new_float stops working in constant expressions, which a check at
// run time could not notice.
static_assert(zv_obj_new_float(__builtin_nanf("")) == 0x00400002u);
// 2.5 has zeros in its low mantissa bits, so it passes through the 30-bit encoding exactly and can
// be compared with == below.
const zv_rom_obj_t rom_float = ZV_ROM_FLOAT(2.5f);

TEST(ObjWord, ConstantFloatWords) {
    EXPECT_EQ(zv_obj_float_get(zv_rom_obj_get(rom_float)), 2.5f);
    EXPECT_TRUE(zv_obj_is_float(zv_rom_obj_get(rom_float)));
}

// Samples a million bit patterns and uses kept_bits as an independent model of the round trip. The
// fixed seed makes a failing pattern come up again on the next run.
TEST(ObjWord, EveryNonNanFloatIsAFloatWordAndKeepsThirtyBits) {
    std::mt19937 rng(7);
    for (int i = 0; i < 1000000; ++i) {
        uint32_t b = rng();
        // An exponent of all ones with a nonzero mantissa is a NaN. Infinities have a zero
        // mantissa and stay in the sample; NaNs are left out because they do not keep their bits.
        if ((b & 0x7F800000) == 0x7F800000 && (b & 0x007FFFFF) != 0) {
            continue;  // NaN
        }
        zv_obj_t w = zv_obj_new_float(bits_float(b));
        // ASSERT stops at the first bad pattern, where EXPECT could print up to a million
        // failures.
        ASSERT_EQ(kinds_of(w), 1 << FLOAT) << std::hex << b;
        ASSERT_EQ(float_bits(zv_obj_float_get(w)), kept_bits(b)) << std::hex << b;
    }
}

// The tests that allocate objects or raise exceptions run on this fixture; the word and slot-table
// tests above and below work on constants and are plain TESTs.
class ObjTest : public ZvFixture {};

TEST_F(ObjTest, TypesOfEveryKind) {
    zv_obj_t list = zv_obj_new_list(0, nullptr);
    struct {
        zv_obj_t o;
        const zv_obj_type_t *type;
        const char *name;
    } cases[] = {
        {ZV_OBJ_NEW_SMALL_INT(3), &zv_type_int, "int"},
        {ZV_OBJ_NEW_QSTR(ZV_QSTR_append), &zv_type_str, "str"},
        {ZV_OBJ_NEW_QSTR(ZV_QSTR_args), &zv_type_str, "str"},  // both parities of the qstr number
        {ZV_CONST_NONE, &zv_type_NoneType, "NoneType"},
        {ZV_CONST_FALSE, &zv_type_bool, "bool"},
        {ZV_CONST_TRUE, &zv_type_bool, "bool"},
        {zv_obj_new_float(1.5f), &zv_type_float, "float"},
        {list, &zv_type_list, "list"},
        {ZV_CONST_ELLIPSIS, &zv_type_singleton, ""},
    };
    for (auto &c : cases) {
        EXPECT_EQ(zv_obj_get_type(c.o), c.type) << c.name;
        EXPECT_STREQ(zv_obj_get_type_str(c.o), c.name);
        EXPECT_TRUE(zv_obj_is_type(c.o, c.type));
    }
    // Guards the table above: the lowest qstr bit lands in bit 4 of the word, just above the tag.
    // If the two numbers ever came to share a parity, the table would silently cover one case
    // instead of two.
    EXPECT_NE(ZV_QSTR_append & 1, ZV_QSTR_args & 1);
}

// Slots given out of order, one of them twice would fail to compile.
zv_obj_t t_unary(zv_unary_op_t, zv_obj_t) { return ZV_WORD_NULL; }
// The stubs are there for their addresses; CompactSlotTable compares the pointers and does not
// call them.
void t_print(const zv_print_t *, zv_obj_t, zv_print_kind_t) {}
zv_obj_t t_subscr(zv_obj_t, zv_obj_t, zv_obj_t) { return ZV_WORD_NULL; }
// Slots are stored in argument order, not header order: subscr gets index 1, print 2 and unary_op
// 3. Index 0 stands for a missing slot, so an entry sits at slots[index - 1].
ZV_DEFINE_CONST_OBJ_TYPE(test_type_three, ZV_QSTR_object, ZV_TYPE_FLAG_EQ_ACROSS_TYPES, subscr, t_subscr, print,
                         t_print, unary_op, t_unary);
ZV_DEFINE_CONST_OBJ_TYPE(test_type_none, ZV_QSTR_object, ZV_TYPE_FLAG_NONE);

// All twelve slots, in reverse of the header order.
const int slot_marks[12] = {};
// Each slot points at a different array element, so the address tells which slot was stored.
// locals_dict comes first and gets index 1 with slot_marks[0]; make_new comes last and gets index
// 12 with slot_marks[11].
ZV_DEFINE_CONST_OBJ_TYPE(test_type_full, ZV_QSTR_object, ZV_TYPE_FLAG_NONE, locals_dict, &slot_marks[0], parent,
                         &slot_marks[1], protocol, &slot_marks[2], buffer, &slot_marks[3], iter, &slot_marks[4],
                         subscr, &slot_marks[5], attr, &slot_marks[6], binary_op, &slot_marks[7], unary_op,
                         &slot_marks[8], call, &slot_marks[9], print, &slot_marks[10], make_new, &slot_marks[11]);

TEST(ObjType, TwelveSlots) {
    const zv_obj_type_t *t = &test_type_full;
    // Stepping from the first index field to the others relies on the twelve one-byte fields lying
    // next to each other in the struct.
    const uint8_t *index = &t->slot_index_make_new;  // the twelve bytes in header order
    for (int i = 0; i < 12; ++i) {
        // For i = 1, the print slot, the index is 12 - 1 = 11, and slots[10] holds
        // &slot_marks[10].
        EXPECT_EQ(index[i], 12 - i) << i;
        EXPECT_EQ(t->slots[index[i] - 1], &slot_marks[11 - i]) << i;
    }
    EXPECT_EQ((const void *)ZV_OBJ_TYPE_GET_SLOT(t, locals_dict), &slot_marks[0]);
}

TEST(ObjType, CompactSlotTable) {
    const zv_obj_type_t *t = &test_type_three;
    EXPECT_EQ(t->slot_index_subscr, 1);
    EXPECT_EQ(t->slot_index_print, 2);
    EXPECT_EQ(t->slot_index_unary_op, 3);
    // The index fields are unsigned bytes, so a sum of zero means that each of the nine unused
    // slots is zero.
    EXPECT_EQ(t->slot_index_make_new + t->slot_index_call + t->slot_index_binary_op + t->slot_index_attr +
                  t->slot_index_iter + t->slot_index_buffer + t->slot_index_protocol + t->slot_index_parent +
                  t->slot_index_locals_dict,
              0);
    EXPECT_EQ(ZV_OBJ_TYPE_GET_SLOT(t, subscr), &t_subscr);
    EXPECT_EQ(ZV_OBJ_TYPE_GET_SLOT(t, print), &t_print);
    EXPECT_EQ(ZV_OBJ_TYPE_GET_SLOT(t, unary_op), &t_unary);
    // An absent slot has index 0 and no table entry, so a caller that is unsure asks for the
    // variant that returns null.
    EXPECT_EQ(ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, call), nullptr);
    EXPECT_EQ(t->base.type, &zv_type_type);
    EXPECT_EQ(t->flags, ZV_TYPE_FLAG_EQ_ACROSS_TYPES);
    EXPECT_FALSE(ZV_OBJ_TYPE_HAS_SLOT(&test_type_none, print));
    // The built-in types carry only what they use.
    EXPECT_TRUE(ZV_OBJ_TYPE_HAS_SLOT(&zv_type_NoneType, print));
    EXPECT_FALSE(ZV_OBJ_TYPE_HAS_SLOT(&zv_type_NoneType, unary_op));
    EXPECT_EQ(zv_type_bool.flags, ZV_TYPE_FLAG_EQ_ACROSS_TYPES | ZV_TYPE_FLAG_JSON_PRINTABLE);
    // bool has no parent slot, so its likeness to int comes from its own operations and the
    // EQ_ACROSS_TYPES flag, not from inheritance.
    EXPECT_FALSE(ZV_OBJ_TYPE_HAS_SLOT(&zv_type_bool, parent));
}

// Prints into a growing buffer and copies it out by length, so the text need not end in a NUL.
// Printing may raise; that leaves this function before the std::string exists, and a caller that
// expects it wraps the call in raised.
std::string repr(zv_obj_t o, zv_print_kind_t kind = PRINT_REPR) {
    vstr_t v;
    zv_print_t p;
    vstr_init_print(&v, 16, &p);
    zv_obj_print_helper(&p, o, kind);
    return std::string(v.buf, v.len);
}

// nlr_push returns 0 on the first pass; a raise inside fn comes back to the same point with a
// nonzero result and the exception in ret_val. nlr_pop belongs to the normal path alone, since the
// jump has already unlinked the region. Null means that nothing was raised. The jump skips the
// frames of fn, so fn should hold no locals that need a destructor.
template <class Fn>
zv_obj_t catch_exc(Fn &&fn) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn();
        nlr_pop();
        return ZV_WORD_NULL;
    }
    return ZV_OBJ_FROM_PTR(nlr.ret_val);
}

// The exception raised by fn, printed "Type: message".
template <class Fn>
std::string raised(Fn &&fn) {
    zv_obj_t exc = catch_exc(fn);
    // A fixed text instead of an empty result makes a missing exception readable in the failed
    // comparison.
    if (exc == ZV_WORD_NULL) {
        return "(nothing raised)";
    }
    return std::string(zv_obj_get_type_str(exc)) + ": " + repr(exc, PRINT_STR);
}

TEST_F(ObjTest, Printing) {
    EXPECT_EQ(repr(ZV_WORD_NULL), "(nil)");
    EXPECT_EQ(repr(ZV_CONST_NONE), "None");
    EXPECT_EQ(repr(ZV_CONST_TRUE), "True");
    EXPECT_EQ(repr(ZV_CONST_FALSE, PRINT_STR), "False");
    EXPECT_EQ(repr(ZV_CONST_NONE, PRINT_JSON), "null");
    EXPECT_EQ(repr(ZV_CONST_TRUE, PRINT_JSON), "true");
    EXPECT_EQ(repr(ZV_CONST_FALSE, PRINT_JSON), "false");
    EXPECT_EQ(repr(ZV_CONST_ELLIPSIS), "Ellipsis");
    EXPECT_EQ(repr(ZV_CONST_NOTIMPLEMENTED), "NotImplemented");
    // No print slot: the type name in angle brackets.
    zv_obj_base_t *bare = zv_obj_malloc(zv_obj_base_t, &test_type_none);
    EXPECT_EQ(repr(ZV_OBJ_FROM_PTR(bare)), "<object>");
    zv_obj_t set = zv_obj_new_set(0, nullptr);
    // The lambda takes the set by value and drops the text, since the raise ends repr before it
    // can return.
    EXPECT_EQ(raised([set] { repr(set, PRINT_JSON); }), "TypeError: can't convert set to json");
    // A pending keyboard interrupt stops printing at once (it is raised at
    // the next pending-work check).
    ZV_STATE_THREAD(zv_pending_exception) = ZV_OBJ_FROM_PTR(&ZV_STATE_VM(zv_kbd_exception));
    EXPECT_EQ(repr(ZV_CONST_TRUE), "");
    // Cleared before going on, because a pending exception left here would be raised at a later
    // check. Printing True again shows that output has resumed.
    ZV_STATE_THREAD(zv_pending_exception) = ZV_WORD_NULL;
    EXPECT_EQ(repr(ZV_CONST_TRUE), "True");
}

TEST_F(ObjTest, Truth) {
    zv_obj_t one = ZV_OBJ_NEW_SMALL_INT(1);
    zv_obj_t empty = zv_obj_new_list(0, nullptr);
    zv_obj_t full = zv_obj_new_list(1, &one);
    zv_obj_t bare = ZV_OBJ_FROM_PTR(zv_obj_malloc(zv_obj_base_t, &test_type_none));
    struct {
        zv_obj_t o;
        bool truth;
    } cases[] = {
        {ZV_CONST_NONE, false}, {ZV_CONST_FALSE, false}, {ZV_CONST_TRUE, true},
        {ZV_OBJ_NEW_SMALL_INT(0), false}, {one, true}, {ZV_OBJ_NEW_SMALL_INT(-1), true},
        {empty, false}, {full, true}, {bare, true},  // neither a BOOL answer nor a length
        {ZV_OBJ_NEW_QSTR(ZV_QSTR_), false}, {ZV_OBJ_NEW_QSTR(ZV_QSTR_pop), true},
    };
    // The index names the failing row, as a bare object word would say little.
    for (size_t i = 0; i < ZV_ARRAY_SIZE(cases); ++i) {
        EXPECT_EQ(zv_obj_is_true(cases[i].o), cases[i].truth) << i;
    }
}

// Covers the routes to an answer: identical words, mixed types, equal contents in different
// objects, and types without an equality of their own. Identity alone is not enough, as the NaN
// rows show.
TEST_F(ObjTest, Equality) {
    zv_obj_t nan = zv_obj_new_float(__builtin_nanf(""));
    EXPECT_FALSE(zv_obj_equal(nan, nan));  // unequal to itself although the same word
    EXPECT_EQ(zv_obj_equal_not_equal(ZV_BINARY_OP_NOT_EQUAL, nan, nan), ZV_CONST_TRUE);
    EXPECT_FALSE(zv_obj_equal(ZV_OBJ_NEW_SMALL_INT(1), ZV_OBJ_NEW_QSTR(ZV_QSTR_append)));
    EXPECT_TRUE(zv_obj_equal(ZV_OBJ_NEW_SMALL_INT(7), ZV_OBJ_NEW_SMALL_INT(7)));
    EXPECT_FALSE(zv_obj_equal(ZV_OBJ_NEW_SMALL_INT(7), ZV_OBJ_NEW_SMALL_INT(8)));
    EXPECT_TRUE(zv_obj_equal(ZV_CONST_TRUE, ZV_OBJ_NEW_SMALL_INT(1)));  // bool compares across types
    EXPECT_TRUE(zv_obj_equal(ZV_OBJ_NEW_SMALL_INT(1), ZV_CONST_TRUE));
    // The same text as the qstr but as an object on the heap, so the two words differ and the
    // comparison has to look at the characters.
    zv_obj_t heap_str = zv_obj_new_str_copy(&zv_type_str, (const byte *)"append", 6);
    EXPECT_TRUE(zv_obj_equal(ZV_OBJ_NEW_QSTR(ZV_QSTR_append), heap_str));
    EXPECT_EQ(zv_obj_equal_not_equal(ZV_BINARY_OP_NOT_EQUAL, heap_str, ZV_OBJ_NEW_QSTR(ZV_QSTR_pop)), ZV_CONST_TRUE);
    EXPECT_TRUE(zv_obj_equal(zv_obj_new_list(0, nullptr), zv_obj_new_list(0, nullptr)));
    // Objects whose types have no equality are equal only when identical.
    zv_obj_t a = ZV_OBJ_FROM_PTR(zv_obj_malloc(zv_obj_base_t, &test_type_none));
    zv_obj_t b = ZV_OBJ_FROM_PTR(zv_obj_malloc(zv_obj_base_t, &test_type_none));
    EXPECT_TRUE(zv_obj_equal(a, a));
    EXPECT_FALSE(zv_obj_equal(a, b));
}

// Calls the constructor slot directly with its counts of positional and keyword arguments. No
// argument gives False, 5 gives True, and args + 1 starts at the 0 and gives False.
TEST_F(ObjTest, BoolType) {
    const zv_obj_t args[] = {ZV_OBJ_NEW_SMALL_INT(5), ZV_OBJ_NEW_SMALL_INT(0)};
    zv_make_new_fun_t make_new = ZV_OBJ_TYPE_GET_SLOT(&zv_type_bool, make_new);
    EXPECT_EQ(make_new(&zv_type_bool, 0, 0, args), ZV_CONST_FALSE);
    EXPECT_EQ(make_new(&zv_type_bool, 1, 0, args), ZV_CONST_TRUE);
    EXPECT_EQ(make_new(&zv_type_bool, 1, 0, args + 1), ZV_CONST_FALSE);
    // rfind with start position 0 can match at the beginning alone, so this checks the exception
    // type and leaves the wording open.
    EXPECT_EQ(raised([&] { make_new(&zv_type_bool, 2, 0, args); }).rfind("TypeError", 0), 0u);
    // Keyword arguments are passed as key and value pairs, so these two entries count as one
    // keyword argument.
    const zv_obj_t kw[] = {ZV_OBJ_NEW_QSTR(ZV_QSTR_value), ZV_OBJ_NEW_SMALL_INT(1)};
    EXPECT_EQ(raised([&] { make_new(&zv_type_bool, 0, 1, kw); }).rfind("TypeError", 0), 0u);
    EXPECT_EQ(raised([] { zv_obj_len(ZV_CONST_TRUE); }), "TypeError: object of type 'bool' has no len()");
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_ADD, ZV_CONST_TRUE, ZV_OBJ_NEW_SMALL_INT(1)), ZV_OBJ_NEW_SMALL_INT(2));
    // The operators treat bools as the ints 1 and 0, so True | False gives the int 1, not the
    // object True.
    EXPECT_EQ(zv_binary_op(ZV_BINARY_OP_OR, ZV_CONST_TRUE, ZV_CONST_FALSE), ZV_OBJ_NEW_SMALL_INT(1));
    EXPECT_EQ(zv_unary_op(ZV_UNARY_OP_NEGATIVE, ZV_CONST_TRUE), ZV_OBJ_NEW_SMALL_INT(-1));
}

TEST_F(ObjTest, ObjectType) {
    zv_make_new_fun_t make_new = ZV_OBJ_TYPE_GET_SLOT(&zv_type_object, make_new);
    zv_obj_t o = make_new(&zv_type_object, 0, 0, nullptr);
    EXPECT_EQ(zv_obj_get_type(o), &zv_type_object);
    EXPECT_EQ(gc_nbytes(ZV_OBJ_TO_PTR(o)), 16u);  // just a header
    const zv_obj_t one = ZV_OBJ_NEW_SMALL_INT(1);
    EXPECT_EQ(raised([&] { make_new(&zv_type_object, 1, 0, &one); }).rfind("TypeError", 0), 0u);
    zv_map_t *locals = &ZV_OBJ_TYPE_GET_SLOT(&zv_type_object, locals_dict)->map;
    EXPECT_EQ(locals->used, 4u);
    zv_map_elem_t *e = zv_map_lookup(locals, ZV_OBJ_NEW_QSTR(ZV_QSTR___new__), ZV_MAP_LOOKUP);
    // ASSERT, because the next line reads through e and would crash on a failed lookup.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(zv_obj_get_type(e->value), &zv_type_staticmethod);
    // The dictionary holds a staticmethod wrapper; the function inside is taken out so it can be
    // called without attribute lookup.
    zv_obj_t new_fun = ((zv_obj_static_class_method_t *)ZV_OBJ_TO_PTR(e->value))->fun;
    // Built-in types such as int are refused here; __new__ accepts types defined by the user.
    EXPECT_EQ(raised([&] { zv_call_function_1(new_fun, ZV_OBJ_FROM_PTR(&zv_type_int)); }),
              "TypeError: __new__ arg must be a user-type");
    zv_obj_t setattr = zv_map_lookup(locals, ZV_OBJ_NEW_QSTR(ZV_QSTR___setattr__), ZV_MAP_LOOKUP)->value;
    EXPECT_EQ(raised([&] {
                  const zv_obj_t args[] = {o, ZV_OBJ_NEW_QSTR(ZV_QSTR_x), one};
                  zv_call_function_n_kw(setattr, 3, 0, args);
              }),
              "TypeError: arg must be user-type");
}

// The sequence length is 5. As an index, -1 becomes 5 - 1 = 4 and -5 becomes 0. As a slice bound,
// a value out of range is clamped: -10 + 5 = -5 goes to 0, and 10 goes to 5. The bound 5 itself is
// legal in a slice, and ints too big for a word clamp the same way.
TEST_F(ObjTest, IndexConversion) {
    struct {
        zv_obj_t index;
        bool is_slice;
        size_t expected;
    } cases[] = {
        {ZV_OBJ_NEW_SMALL_INT(2), false, 2}, {ZV_OBJ_NEW_SMALL_INT(-1), false, 4},
        {ZV_OBJ_NEW_SMALL_INT(-5), false, 0}, {ZV_CONST_TRUE, false, 1},
        {ZV_OBJ_NEW_SMALL_INT(-10), true, 0}, {ZV_OBJ_NEW_SMALL_INT(10), true, 5},
        {ZV_OBJ_NEW_SMALL_INT(5), true, 5}, {zv_obj_new_int_from_ll(1ll << 40), true, 5},
        {zv_obj_new_int_from_ll(-(1ll << 40)), true, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(zv_get_index(&zv_type_list, 5, c.index, c.is_slice), c.expected);
    }
    // Without slice rules the valid range for length 5 is -5 to 4, so 5 and -6 are the nearest
    // values that must raise.
    EXPECT_EQ(raised([] { zv_get_index(&zv_type_list, 5, ZV_OBJ_NEW_SMALL_INT(5), false); }),
              "IndexError: index out of range");
    EXPECT_EQ(raised([] { zv_get_index(&zv_type_list, 5, ZV_OBJ_NEW_SMALL_INT(-6), false); }),
              "IndexError: index out of range");
    EXPECT_EQ(raised([] { zv_get_index(&zv_type_list, 5, ZV_OBJ_NEW_QSTR(ZV_QSTR_pop), false); }),
              "TypeError: list indices must be integers, not str");
}

TEST_F(ObjTest, Conversions) {
    zv_int_t v;
    EXPECT_TRUE(zv_obj_get_int_maybe(ZV_CONST_TRUE, &v) && v == 1);
    EXPECT_TRUE(zv_obj_get_int_maybe(ZV_OBJ_NEW_SMALL_INT(-9), &v) && v == -9);
    // 1 << 30 is one more than the largest small int, so this goes through a big int object and
    // still fits the 32-bit result.
    EXPECT_TRUE(zv_obj_get_int_maybe(zv_obj_new_int_from_ll(1ll << 30), &v) && v == (1 << 30));
    EXPECT_FALSE(zv_obj_get_int_maybe(ZV_CONST_NONE, &v));
    EXPECT_EQ(raised([] { zv_obj_get_int(ZV_OBJ_NEW_QSTR(ZV_QSTR_pop)); }), "TypeError: can't convert str to int");
    // 1 << 40 does not fit 32 bits, so the strict conversion raises, while the truncating one
    // below keeps the low bits: 2^40 + 5 leaves 5.
    EXPECT_EQ(raised([] { zv_obj_get_int(zv_obj_new_int_from_ll(1ll << 40)); }).rfind("OverflowError", 0), 0u);
    EXPECT_EQ(zv_obj_get_int_truncated(zv_obj_new_int_from_ll((1ll << 40) + 5)), 5);
    zv_float_t f;
    EXPECT_TRUE(zv_obj_get_float_maybe(ZV_OBJ_NEW_SMALL_INT(3), &f) && f == 3.0f);
    EXPECT_TRUE(zv_obj_get_float_maybe(zv_obj_new_float(0.5f), &f) && f == 0.5f);
    EXPECT_TRUE(zv_obj_get_float_maybe(ZV_CONST_TRUE, &f) && f == 1.0f);
    EXPECT_EQ(raised([] { zv_obj_get_float(ZV_CONST_NONE); }), "TypeError: can't convert NoneType to float");
    zv_float_t re, im;
    EXPECT_TRUE(zv_obj_get_complex_maybe(ZV_OBJ_NEW_SMALL_INT(2), &re, &im) && re == 2.0f && im == 0.0f);
    // The id of these objects is their own word read as a number: small int 1 is 0x3, and None is
    // 0x0E, which is 14.
    EXPECT_EQ(zv_obj_id(ZV_OBJ_NEW_SMALL_INT(1)), ZV_OBJ_NEW_SMALL_INT(3));
    EXPECT_EQ(zv_obj_id(ZV_CONST_NONE), ZV_OBJ_NEW_SMALL_INT(14));
}

TEST_F(ObjTest, ArraysAndGenericIteration) {
    const zv_obj_t items[] = {ZV_OBJ_NEW_SMALL_INT(1), ZV_OBJ_NEW_SMALL_INT(2), ZV_OBJ_NEW_SMALL_INT(3)};
    zv_obj_t tuple = zv_obj_new_tuple(3, items);
    zv_obj_t list = zv_obj_new_list(2, items);
    size_t len;
    zv_obj_t *arr;
    zv_obj_get_array(tuple, &len, &arr);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(arr[2], items[2]);
    zv_obj_get_array(list, &len, &arr);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(raised([] {
                  zv_obj_t *a;
                  zv_obj_get_array(ZV_OBJ_NEW_QSTR(ZV_QSTR_pop), nullptr, &a);
              }),
              "TypeError: object 'str' isn't a tuple or list");
    EXPECT_EQ(raised([list] {
                  zv_obj_t *a;
                  zv_obj_get_array_fixed_n(list, 3, &a);
              }),
              "ValueError: requested length 3 but object has length 2");
    // The generic iterator re-reads the length, so a shrinking list ends early.
    zv_obj_t big = zv_obj_new_list(3, items);
    zv_obj_iter_buf_t buf;
    zv_obj_t it = zv_obj_generic_subscript_getiter(big, &buf);
    // Takes the iternext function out of the iterator object and calls it directly, so each step
    // can be checked on its own.
    zv_iternext_fun_t next = (zv_iternext_fun_t)((zv_obj_polymorph_iter_t *)ZV_OBJ_TO_PTR(it))->iternext;
    EXPECT_EQ(next(it), items[0]);
    ((zv_obj_list_t *)ZV_OBJ_TO_PTR(big))->len = 2;
    // The length is now 2. Index 1 is still inside it, but the third call finds index 2 past the
    // end and gives the stop word instead of the item still in storage.
    EXPECT_EQ(next(it), items[1]);
    EXPECT_EQ(next(it), ZV_WORD_STOP);
}

// The third argument selects the operation: the sentinel word loads, null deletes, and anything
// else is the value to store. The three messages show that each case is told apart on a type
// without subscripts.
TEST_F(ObjTest, Subscription) {
    EXPECT_EQ(raised([] { zv_obj_subscr(ZV_CONST_NONE, ZV_OBJ_NEW_SMALL_INT(0), ZV_WORD_SENTINEL); }),
              "TypeError: 'NoneType' object isn't subscriptable");
    EXPECT_EQ(raised([] { zv_obj_subscr(ZV_CONST_NONE, ZV_OBJ_NEW_SMALL_INT(0), ZV_WORD_NULL); }),
              "TypeError: 'NoneType' object doesn't support item deletion");
    EXPECT_EQ(raised([] { zv_obj_subscr(ZV_CONST_NONE, ZV_OBJ_NEW_SMALL_INT(0), ZV_CONST_TRUE); }),
              "TypeError: 'NoneType' object doesn't support item assignment");
    zv_buffer_info_t info;
    EXPECT_FALSE(zv_get_buffer(ZV_CONST_NONE, &info, ZV_BUFFER_READ));
    EXPECT_EQ(raised([&] { zv_get_buffer_raise(ZV_CONST_NONE, &info, ZV_BUFFER_READ); }),
              "TypeError: object with buffer protocol required");
}

// ---- Non-local return ----------------------------------------------------------

class NlrTest : public ZvFixture {};

// These tests raise small ints, which are not pointers.
zv_obj_t raised_word(const nlr_buf_t &nlr) {
    return (zv_obj_t)(uintptr_t)nlr.ret_val;
}

// Runs counted per callback; each test callback carries its index here in its void pointer
// argument.
int g_callback_runs[4];

void count_callback(void *arg) {
    ++g_callback_runs[(intptr_t)arg];
}

// Kept out of line so that the raise happens in a frame of its own and the jump really leaves a
// function.
__attribute__((noinline)) void raise_value(zv_int_t v) {
    nlr_raise(ZV_OBJ_NEW_SMALL_INT(v));
}

// Registers a callback inside the region, takes Python-stack space and raises.
__attribute__((noinline)) void raise_through_callback(nlr_jump_callback_node_call_function_1_t *node) {
    // The node lives in the caller's frame, which is still active when the jump runs the callback.
    // The 64 bytes taken next are not freed here, so the jump itself has to give them back.
    nlr_push_jump_callback(&node->callback, nlr_call_function_1_callback);
    zv_pystack_alloc(64);
    raise_value(7);
}

// raise_value(1) lands in the inner region, raise_value(2) in the outer one, because the first
// jump has already taken the inner region off the list.
TEST_F(NlrTest, NestedRegionsCatchInnermostFirst) {
    nlr_buf_t outer;
    nlr_buf_t *top_before = ZV_STATE_THREAD(nlr_top);
    if (nlr_push(&outer) == 0) {
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            raise_value(1);
            FAIL() << "raise returned";
        } else {
            EXPECT_EQ(raised_word(inner), ZV_OBJ_NEW_SMALL_INT(1));
            // The region is unlinked before control arrives here, so neither else branch calls
            // nlr_pop.
            EXPECT_EQ(ZV_STATE_THREAD(nlr_top), &outer);
        }
        raise_value(2);
        FAIL() << "raise returned";
    } else {
        EXPECT_EQ(raised_word(outer), ZV_OBJ_NEW_SMALL_INT(2));
    }
    EXPECT_EQ(ZV_STATE_THREAD(nlr_top), top_before);
    nlr_buf_t plain;
    if (nlr_push(&plain) == 0) {
        nlr_pop();  // normal exit unlinks
    }
    EXPECT_EQ(ZV_STATE_THREAD(nlr_top), top_before);
}

// A protected region one frame deeper than its caller (callbacks of the
// caller then lie outside it, at higher addresses).
__attribute__((noinline)) zv_obj_t run_region_with_callback() {
    nlr_buf_t nlr;
    // The last field is the callback's argument, here index 1 of g_callback_runs.
    nlr_jump_callback_node_call_function_1_t inside = {{nullptr, nullptr}, count_callback, (void *)1};
    if (nlr_push(&nlr) == 0) {
        raise_through_callback(&inside);
    }
    // Reached through the jump alone, as raise_through_callback does not return.
    return raised_word(nlr);
}

TEST_F(NlrTest, JumpRunsCallbacksOfTheRegionAndRestoresPythonStack) {
    // The counters are global and would keep their values if the test were repeated in the same
    // process.
    memset(g_callback_runs, 0, sizeof(g_callback_runs));
    // Registered outside the region: a jump to the region must not run it.
    nlr_jump_callback_node_call_function_1_t outside = {{nullptr, nullptr}, count_callback, (void *)0};
    nlr_push_jump_callback(&outside.callback, nlr_call_function_1_callback);
    byte *pystack_before = ZV_STATE_THREAD(pystack_cur);
    EXPECT_EQ(run_region_with_callback(), ZV_OBJ_NEW_SMALL_INT(7));
    EXPECT_EQ(g_callback_runs[1], 1);
    EXPECT_EQ(g_callback_runs[0], 0);
    // The jump has removed the callback of its region from the list and left the outside one on
    // top, still registered and not yet run.
    EXPECT_EQ(ZV_STATE_THREAD(nlr_jump_callback_top), &outside.callback);
    // The 64 bytes taken inside the region are released, because the jump resets the stack
    // position to the one saved at nlr_push.
    EXPECT_EQ(ZV_STATE_THREAD(pystack_cur), pystack_before);
    // Popping a callback on a normal path runs it only when asked.
    nlr_pop_jump_callback(false);
    EXPECT_EQ(g_callback_runs[0], 0);
    nlr_jump_callback_node_call_function_1_t again = {{nullptr, nullptr}, count_callback, (void *)2};
    nlr_push_jump_callback(&again.callback, nlr_call_function_1_callback);
    nlr_pop_jump_callback(true);
    EXPECT_EQ(g_callback_runs[2], 1);
    // Both nodes are locals of this test, so the list must be empty before it returns, or it would
    // point into a dead frame.
    EXPECT_EQ(ZV_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

}  // namespace
