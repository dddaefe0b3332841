// Basic types and helpers shared by the whole interpreter core.
//
// - Fixed-width scalar types of the object model (zv_int_t is the signed
//   machine word of the 32-bit target, zv_float_t single precision).
// - zv_assert: internal consistency checks, active only in the checked build;
//   zv_check: cheap corruption checks that stop the firmware in every build.
// - The m_new family: typed front ends over the collected heap (py/gc.h).
// - vstr_t: the growable byte buffer used wherever text or bytes are built.
// - UTF-8 helpers.
//
// Nothing here may throw C++ exceptions or allocate outside the collected heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "py/zvconfig.h"

typedef int32_t zv_int_t;    // signed machine word of the target
typedef uint32_t zv_uint_t;  // unsigned machine word of the target
typedef float zv_float_t;    // every float of the system is binary32
typedef uint8_t byte;
typedef uint32_t unichar;    // a Unicode code point

#define ZV_ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
#define ZV_ALIGN_UP(x, a) (((x) + ((a) - 1)) & ~((a) - 1))
#define ZV_LIKELY(x) __builtin_expect(!!(x), 1)
#define ZV_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define ZV_NORETURN [[noreturn]]
#define ZV_WEAK __attribute__((weak))
#define ZV_NOINLINE __attribute__((noinline))

// Compressed message record; its layout belongs to the message-text layer
// (supervisor/shared/translate.h). Formats and messages are passed around as
// pointers to these records.
struct compressed_string_t;
typedef const compressed_string_t *zv_rom_error_text_t;

// Stops the firmware after an internal inconsistency. Never returns.
ZV_NORETURN void zv_internal_error(const char *file, int line, const char *what);

// Always-on check for corrupted state (freeing a non-head block, a bad qstr...).
#define zv_check(cond) \
    do { if (ZV_UNLIKELY(!(cond))) { zv_internal_error(__FILE__, __LINE__, #cond); } } while (0)

#if ZV_CHECKED
#define zv_assert(cond) zv_check(cond)
#else
#define zv_assert(cond) ((void)0)
#endif

// ---- Collected-heap allocation front ends -------------------------------------

void *m_malloc(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_with_finaliser(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
// flags: ZV_M_MALLOC_RAISE_ERROR | ZV_M_MALLOC_COLLECT | ZV_M_MALLOC_WITH_FINALISER
void *m_malloc_helper(size_t num_bytes, unsigned flags);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
ZV_NORETURN void m_malloc_fail(size_t num_bytes);

enum {
    ZV_M_MALLOC_RAISE_ERROR = 2,
    ZV_M_MALLOC_COLLECT = 4,
    ZV_M_MALLOC_WITH_FINALISER = 8,
};

// Tracked raw allocations: blocks kept alive through the interpreter state's
// m_tracked_head list until freed explicitly (for native code that holds a
// block only in memory the collector does not scan).
void *m_tracked_calloc(size_t nmemb, size_t size);
void m_tracked_free(void *ptr);

#define m_new(type, num) ((type *)(m_malloc(sizeof(type) * (num))))
#define m_new_maybe(type, num) ((type *)(m_malloc_maybe(sizeof(type) * (num))))
#define m_new0(type, num) ((type *)(m_malloc0(sizeof(type) * (num))))
#define m_new_obj(type) (m_new(type, 1))
#define m_new_obj_maybe(type) (m_new_maybe(type, 1))
#define m_new_obj_with_finaliser(type) ((type *)(m_malloc_with_finaliser(sizeof(type))))
#define m_new_obj_var(obj_type, var_type, var_num) \
    ((obj_type *)m_malloc(sizeof(obj_type) + sizeof(var_type) * (var_num)))
#define m_new_obj_var_maybe(obj_type, var_type, var_num) \
    ((obj_type *)m_malloc_maybe(sizeof(obj_type) + sizeof(var_type) * (var_num)))
#define m_renew(type, ptr, old_num, new_num) \
    ((type *)(m_realloc((ptr), sizeof(type) * (new_num))))
#define m_renew_maybe(type, ptr, old_num, new_num, allow_move) \
    ((type *)(m_realloc_maybe((ptr), sizeof(type) * (new_num), (allow_move))))
#define m_del(type, ptr, num) ((void)(num), m_free(ptr))
#define m_del_obj(type, ptr) (m_del(type, ptr, 1))
#define m_del_var(obj_type, var_type, var_num, ptr) ((void)(var_num), m_free(ptr))

// ---- Growable byte buffer ----------------------------------------------------
//
// Invariant: len <= alloc; buf holds alloc bytes (heap or caller storage). A
// fixed buffer never grows: a request beyond alloc raises RuntimeError.

struct zv_print_t;

typedef struct _vstr_t {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
} vstr_t;

// Declares a vstr backed by a stack array of the given size.
#define VSTR_FIXED(vstr, alloc) \
    vstr_t vstr;                \
    char vstr##_buf[(alloc)];   \
    vstr_init_fixed_buf(&vstr, (alloc), vstr##_buf);

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, zv_print_t *print);
void vstr_clear(vstr_t *vstr);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
static inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
static inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
static inline size_t vstr_len(vstr_t *vstr) { return vstr->len; }
void vstr_hint_size(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
void vstr_add_byte(vstr_t *vstr, byte v);
void vstr_add_char(vstr_t *vstr, unichar chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr);
void vstr_ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t byte_len);
void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);
void vstr_printf(vstr_t *vstr, const char *fmt, ...);

// ---- UTF-8 -------------------------------------------------------------------

// Decodes the sequence at s: lead-byte payload, then continuation bytes
// (0x80-0xBF) while they follow.
unichar utf8_get_char(const byte *s);
const byte *utf8_next_char(const byte *s);
// Code points before ptr.
size_t utf8_ptr_to_index(const byte *s, const byte *ptr);
// Number of code points in len bytes (bytes that are not continuation bytes).
size_t utf8_charlen(const byte *str, size_t len);
static inline bool utf8_is_nonascii(byte ch) { return ch & 0x80; }
static inline bool utf8_is_continuation(byte ch) { return (ch & 0xC0) == 0x80; }
// Writes the UTF-8 form of c into buf (at least 4 bytes); returns its length.
size_t utf8_encode(unichar c, byte *buf);
