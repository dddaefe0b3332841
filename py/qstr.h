// Interned strings (qstrs).
//
// A qstr is the number of an interned byte string: an index into the
// concatenation of all pools, oldest first. 0 is the null qstr (no name) and 1
// the empty string. The static pool (qstrs 0..216, fixed order) and the main
// pool (sorted) are constant data generated at build time; names first seen at
// run time go into pools in the collected heap and are forgotten by
// qstr_reset(). Each entry carries an 8-bit hash (never 0 except for qstr 0)
// and an 8-bit length, so name lookups never touch the text.
//
// Source spelling. Every token ZV_QSTR_<name> in the firmware sources becomes a
// constant of genhdr/qstrdefs.generated.h. A plain identifier stands for
// itself (ZV_QSTR_append is "append", ZV_QSTR___init__ is "__init__",
// ZV_QSTR_ alone is the empty string). Other characters are written as
// escapes of the form _name_:
//
//   _lt_ <    _gt_ >    _slash_ /    _space_ (space)    _star_ *    _dot_ .
//   _dash_ -  _percent_ %    _hash_ #    _comma_ ,    _colon_ :    _equal_ =
//   _paren_open_ (   _paren_close_ )   _bracket_open_ [   _bracket_close_ ]
//   _brace_open_ {   _brace_close_ }   _nl_ (newline)   _plus_ +   _bang_ !
//   _question_ ?     _at_ @    _caret_ ^   _amp_ &   _pipe_ |   _tilde_ ~
//   _semicolon_ ;    _quote_ "    _apos_ '    _backslash_ \    _cr_ (CR)
//   _tab_ (tab)      _dollar_ $
//
// An escape is recognised at an underscore unless the character just before
// it is a literal underscore (so ZV_QSTR___lt__ stays "__lt__" while
// ZV_QSTR__lt_module_gt_ is "<module>" and ZV_QSTR__percent__hash_x is "%#x").
// Names are found by scanning the text of the sources (comments excluded), so
// a name built by token pasting (ZV_QSTR_##x) is not seen: spell every such
// name out in code as well. The constant ZV_QSTRnull is 0 and ZV_QSTRnumber_of the number of qstrs
// known at build time.
#pragma once

#include "py/misc.h"

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

// A pool of interned strings. Read-only pools are constant data; a run-time
// pool is one heap block: header, alloc text pointers, alloc hashes, alloc
// lengths (hashes and lengths point into the same block).
typedef struct _qstr_pool_t {
    const struct _qstr_pool_t *prev;
    size_t total_prev_len : (8 * sizeof(size_t) - 1);
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    const qstr_hash_t *hashes;
    const qstr_len_t *lengths;
    const char *qstrs[];
} qstr_pool_t;

// The two read-only pools (static <- main).
extern const qstr_pool_t zv_qstr_const_pool_static;
extern const qstr_pool_t zv_qstr_const_pool;

#define QSTR_FROM_STR_STATIC(s) (qstr_from_strn((s), sizeof(s) - 1))

void qstr_init(void);
void qstr_reset(void);

qstr_hash_t qstr_compute_hash(const byte *data, size_t len);
qstr qstr_find_strn(const char *str, size_t str_len);  // 0 if not interned
// qstr_find_strn that also gives the text's hash (found or not), so a caller
// making a heap string need not hash the text again; for a text longer than
// any interned string the hash is left to be computed on demand (0).
qstr qstr_find_strn_hashed(const char *str, size_t str_len, qstr_hash_t *hash);

// Words of the presence filter kept in the interpreter state (8192 bits).
#define ZV_CFG_QSTR_FILTER_WORDS (256)
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);

// qstr_hash(q), qstr_len(q), qstr_str(q), qstr_data(q, &len): see the end.

// Totals over the run-time pools: number of pools, qstrs, text bytes, pool
// bytes (for memory reports).
void qstr_pool_info(size_t *n_pool, size_t *n_qstr, size_t *n_str_data_bytes, size_t *n_total_bytes);

// The qstr numbers known at build time (and, in py/qstr.cpp only, the pools).
#include "genhdr/qstrdefs.generated.h"

// ---- accessors ---------------------------------------------------------------
//
// Stored hash, stored length, text pointer, text pointer plus length. Names
// known at build time (most lookups) are found without a call; run-time
// qstrs go through qstr_run_time_pool, which walks the run-time pools and
// stops the firmware for a q that was never handed out.

// The run-time pool holding q (>= ZV_QSTRnumber_of); q becomes its index there.
const qstr_pool_t *qstr_run_time_pool(qstr *q);

// The pool holding q; q becomes its index there.
static inline const qstr_pool_t *qstr_pool_of(qstr *q) {
    if (*q < ZV_QSTRPOOL_STATIC_LEN) {
        return &zv_qstr_const_pool_static;
    }
    if (*q < ZV_QSTRnumber_of) {
        *q -= ZV_QSTRPOOL_STATIC_LEN;
        return &zv_qstr_const_pool;
    }
    return qstr_run_time_pool(q);
}

static inline qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = qstr_pool_of(&q);
    return pool->hashes[q];
}

static inline size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = qstr_pool_of(&q);
    return pool->lengths[q];
}

static inline const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = qstr_pool_of(&q);
    return pool->qstrs[q];
}

static inline const byte *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = qstr_pool_of(&q);
    *len = pool->lengths[q];
    return (const byte *)pool->qstrs[q];
}
