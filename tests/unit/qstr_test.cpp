// Interned strings: the generated pools, hashing, lookup, interning and the
// run-time pools.
#include <string>
#include <vector>

#include "py/msg.h"
#include "py/objexcept.h"
#include "py/qstr.h"
#include "py/state.h"
#include "tests/unit/zv_fixture.h"

namespace {

class QstrTest : public ZvFixture {};

std::string text(qstr q) {
    size_t len;
    const byte *d = qstr_data(q, &len);
    return std::string((const char *)d, len);
}

TEST(QstrHash, Values) {
    struct {
        const char *s;
        size_t len;
        qstr_hash_t hash;
    } cases[] = {
        {"", 0, 5},
        {"a", 1, 196},   // (5*33) ^ 'a'
        {"ab", 2, (qstr_hash_t)(((196 * 33) ^ 'b') & 0xFF)},
        {"\xa5", 1, 1},  // (5*33) ^ 0xA5 is 0, which is stored as 1
    };
    for (auto &c : cases) {
        EXPECT_EQ(qstr_compute_hash((const byte *)c.s, c.len), c.hash) << c.s;
    }
}

TEST_F(QstrTest, StaticPoolHasItsFixedNumbers) {
    struct {
        qstr q;
        const char *text;
    } cases[] = {
        {ZV_QSTR_, ""},
        {ZV_QSTR___dir__, "__dir__"},
        {ZV_QSTR__nl_, "\n"},
        {ZV_QSTR__space_, " "},
        {ZV_QSTR__star_, "*"},
        {ZV_QSTR__slash_, "/"},
        {ZV_QSTR__lt_module_gt_, "<module>"},
        {ZV_QSTR__, "_"},
        {ZV_QSTR___call__, "__call__"},
        {ZV_QSTR_ArithmeticError, "ArithmeticError"},
        {ZV_QSTR_utf_dash_8, "utf-8"},
        {ZV_QSTR__lt_dictcomp_gt_, "<dictcomp>"},
        {ZV_QSTR___xor__, "__xor__"},
    };
    const qstr numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 161, 166, 216};
    for (size_t i = 0; i < ZV_ARRAY_SIZE(cases); ++i) {
        EXPECT_EQ(cases[i].q, numbers[i]) << cases[i].text;
        EXPECT_EQ(text(cases[i].q), cases[i].text);
        EXPECT_EQ(qstr_len(cases[i].q), strlen(cases[i].text));
        EXPECT_EQ(qstr_hash(cases[i].q), qstr_compute_hash((const byte *)cases[i].text, strlen(cases[i].text)));
    }
    EXPECT_EQ(qstr_hash(0), 0);
    EXPECT_EQ(qstr_len(0), 0u);
    EXPECT_EQ(ZV_QSTRPOOL_STATIC_LEN, 217);
}

TEST_F(QstrTest, EscapedSpellingsDecode) {
    EXPECT_EQ(text(ZV_QSTR___lt__), "__lt__");
    EXPECT_EQ(text(ZV_QSTR__percent__hash_x), "%#x");
    EXPECT_EQ(text(ZV_QSTR__lt_stdin_gt_), "<stdin>");
    EXPECT_EQ(text(ZV_QSTR__slash_lib), "/lib");
}

TEST_F(QstrTest, MainPoolIsSortedAndEveryEntryIsFound) {
    const qstr_pool_t *main_pool = &zv_qstr_const_pool;
    ASSERT_TRUE(main_pool->is_sorted);
    ASSERT_EQ(main_pool->total_prev_len, 217u);
    ASSERT_EQ(main_pool->prev, &zv_qstr_const_pool_static);
    for (size_t i = 1; i < main_pool->len; ++i) {
        ASSERT_LT(strcmp(main_pool->qstrs[i - 1], main_pool->qstrs[i]), 0) << main_pool->qstrs[i];
    }
    // Bisection must land on every entry, including those that are prefixes
    // of their neighbours.
    for (qstr q = 1; q < ZV_QSTRnumber_of; ++q) {
        size_t len;
        const char *s = (const char *)qstr_data(q, &len);
        ASSERT_EQ(qstr_find_strn(s, len), q) << s;
    }
    EXPECT_EQ(qstr_find_strn("__dir_", 6), 0u);
    EXPECT_EQ(qstr_find_strn("zzzzzzzz_not_a_name", 19), 0u);
}

TEST_F(QstrTest, InterningFindsExistingAndAddsNew) {
    EXPECT_EQ(qstr_from_strn("", 0), ZV_QSTR_);
    EXPECT_EQ(qstr_from_str("append"), ZV_QSTR_append);
    EXPECT_EQ(qstr_from_str("__init__"), ZV_QSTR___init__);
    EXPECT_EQ(qstr_find_strn("brand_new_name", 14), 0u);
    qstr q = qstr_from_str("brand_new_name");
    EXPECT_EQ(q, (qstr)ZV_QSTRnumber_of);
    EXPECT_EQ(qstr_from_str("brand_new_name"), q);
    EXPECT_EQ(qstr_find_strn("brand_new_name", 14), q);
    EXPECT_EQ(text(q), "brand_new_name");
    EXPECT_EQ(qstr_hash(q), qstr_compute_hash((const byte *)"brand_new_name", 14));
    // Text with an embedded NUL and non-ASCII bytes.
    qstr odd = qstr_from_strn("a\0b\xff", 4);
    EXPECT_EQ(text(odd), std::string("a\0b\xff", 4));
    EXPECT_EQ(qstr_find_strn("a\0b\xff", 4), odd);
    EXPECT_EQ(qstr_find_strn("a", 1), 0u);
}

TEST_F(QstrTest, LookupsOfAbsentTextsNeverHideInternedOnes) {
    // Many texts, half interned and half only looked up, with hashes and
    // lengths colliding freely: each interned one is found with its hash, each
    // other one is reported absent with the hash it would have.
    char name[16];
    std::vector<qstr> made;
    for (int i = 0; i < 600; ++i) {
        int n = snprintf(name, sizeof(name), "w%d", i);
        qstr_hash_t hash = 0;
        EXPECT_EQ(qstr_find_strn_hashed(name, n, &hash), 0u) << name;
        EXPECT_EQ(hash, qstr_compute_hash((const byte *)name, n));
        if (i % 2 == 0) {
            made.push_back(qstr_from_strn(name, n));
        }
    }
    for (int i = 0; i < 600; ++i) {
        int n = snprintf(name, sizeof(name), "w%d", i);
        qstr_hash_t hash = 0;
        qstr q = qstr_find_strn_hashed(name, n, &hash);
        EXPECT_EQ(q, i % 2 == 0 ? made[i / 2] : 0u) << name;
        EXPECT_EQ(hash, qstr_compute_hash((const byte *)name, n));
    }
    qstr_hash_t hash = 0;
    EXPECT_EQ(qstr_find_strn_hashed("", 0, &hash), ZV_QSTR_);
    EXPECT_EQ(hash, 5u);
}

TEST_F(QstrTest, OneCharacterTextsAreForgottenByReset) {
    // Find every ASCII character once (the read-only ones are found, the
    // rest made), then reset: the made ones are unknown again and come back
    // with new numbers.
    qstr first_made = 0;
    for (int c = 1; c < 128; ++c) {
        char t = (char)c;
        qstr q = qstr_find_strn(&t, 1);
        if (q == 0) {
            q = qstr_from_strn(&t, 1);
            ASSERT_GE(q, (qstr)ZV_QSTRnumber_of);
            if (first_made == 0) {
                first_made = q;
            }
        }
        ASSERT_EQ(qstr_find_strn(&t, 1), q);
        ASSERT_EQ(text(q), std::string(1, t));
    }
    ASSERT_NE(first_made, 0u);
    char made = text(first_made)[0];
    qstr_reset();
    EXPECT_EQ(qstr_find_strn(&made, 1), 0u);
    qstr other = qstr_from_str("zz_taken_first");
    EXPECT_EQ(other, (qstr)ZV_QSTRnumber_of);
    qstr again = qstr_from_strn(&made, 1);
    EXPECT_EQ(again, (qstr)ZV_QSTRnumber_of + 1);
    EXPECT_EQ(qstr_find_strn(&made, 1), again);
    EXPECT_EQ(qstr_find_strn(" ", 1), ZV_QSTR__space_);
}

TEST_F(QstrTest, LengthLimit) {
    std::string n255(255, 'n');
    qstr q = qstr_from_strn(n255.data(), n255.size());
    EXPECT_EQ(qstr_len(q), 255u);
    EXPECT_EQ(text(q), n255);
    std::string n256(256, 'n');
    const char *p = n256.data();
    zv_obj_t exc = zv_catch([p] { qstr_from_strn(p, 256); });
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_RuntimeError);
    EXPECT_EQ(qstr_find_strn(p, 256), 0u);
}

TEST_F(QstrTest, RunTimePoolsDoubleAndResetForgetsThem) {
    const qstr first = ZV_QSTRnumber_of;
    char name[32];
    for (int i = 0; i < 61; ++i) {
        snprintf(name, sizeof(name), "rt_name_%d", i);
        ASSERT_EQ(qstr_from_str(name), first + (qstr)i);
    }
    // 20 in the first run-time pool, 40 in the second, then a third of 80.
    const qstr_pool_t *p3 = ZV_STATE_VM(last_pool);
    ASSERT_EQ(p3->alloc, 80u);
    ASSERT_EQ(p3->total_prev_len, first + 60);
    const qstr_pool_t *p2 = p3->prev;
    EXPECT_EQ(p2->alloc, 40u);
    EXPECT_EQ(p2->total_prev_len, first + 20);
    EXPECT_EQ(p2->prev->alloc, 20u);
    EXPECT_EQ(p2->prev->prev, &zv_qstr_const_pool);
    // Every name is still readable across the pools, and the texts survive a
    // collection (pools and chunks are reachable only through the state).
    gc_collect();
    for (int i = 0; i < 61; ++i) {
        snprintf(name, sizeof(name), "rt_name_%d", i);
        ASSERT_EQ(text(first + (qstr)i), name);
        ASSERT_EQ(qstr_find_strn(name, strlen(name)), first + (qstr)i);
    }
    qstr_reset();
    EXPECT_EQ(qstr_find_strn("rt_name_3", 9), 0u);
    EXPECT_EQ(qstr_from_str("rt_name_40"), first);
}

TEST_F(QstrTest, ChunkGrowsInPlaceAndPacksTexts) {
    qstr a = qstr_from_str("chunk_a");
    qstr b = qstr_from_str("chunk_b");
    // Both texts share one chunk, back to back.
    EXPECT_EQ(qstr_str(b), qstr_str(a) + 8);
    // A long text that does not fit the 128-byte chunk still interns.
    std::string long_text(200, 'x');
    qstr c = qstr_from_strn(long_text.data(), long_text.size());
    EXPECT_EQ(text(c), long_text);
    EXPECT_EQ(text(a), "chunk_a");
}

TEST_F(QstrTest, NumbersStopAtNineteenBits) {
    // Pretend the run-time pools already reach just below the largest number
    // an object word can carry.
    alignas(qstr_pool_t) byte storage[sizeof(qstr_pool_t) + sizeof(const char *)] = {};
    qstr_pool_t *fake = (qstr_pool_t *)storage;
    static const qstr_hash_t hashes[1] = {(qstr_hash_t)((5 * 33) ^ '?')};
    static const qstr_len_t lengths[1] = {1};
    qstr before = qstr_from_str("before_the_swap");
    fake->prev = ZV_STATE_VM(last_pool);
    fake->total_prev_len = ZV_CFG_QSTR_MAX_NUMBER - 2;
    fake->alloc = 1;
    fake->len = 1;
    fake->hashes = hashes;
    fake->lengths = lengths;
    fake->qstrs[0] = "?";
    const qstr_pool_t *saved = ZV_STATE_VM(last_pool);
    ZV_STATE_VM(last_pool) = fake;
    // A pool chain the lookup has not seen grow is still searched in full.
    EXPECT_EQ(qstr_find_strn("?", 1), ZV_CFG_QSTR_MAX_NUMBER - 2);
    EXPECT_EQ(qstr_from_str("near_the_top_1"), ZV_CFG_QSTR_MAX_NUMBER - 1);
    EXPECT_EQ(qstr_from_str("near_the_top_2"), ZV_CFG_QSTR_MAX_NUMBER);
    EXPECT_TRUE(zv_obj_is_qstr(ZV_OBJ_NEW_QSTR(ZV_CFG_QSTR_MAX_NUMBER)));
    zv_obj_t exc = zv_catch([] { qstr_from_str("one_too_many"); });
    ASSERT_NE(exc, ZV_WORD_NULL);
    EXPECT_EQ(zv_obj_get_type(exc), &zv_type_RuntimeError);
    EXPECT_EQ(text(ZV_CFG_QSTR_MAX_NUMBER), "near_the_top_2");
    ZV_STATE_VM(last_pool) = saved;
    EXPECT_EQ(qstr_find_strn("before_the_swap", 15), before);
    EXPECT_EQ(qstr_find_strn("near_the_top_1", 14), 0u);
    ZV_STATE_VM(qstr_last_chunk) = nullptr;
}

}  // namespace
