// Text and byte strings: the `str` and `bytes` types.
//
// A string value is either an interned string carried in the object word (a
// qstr word, always of type str) or a heap object zv_obj_str_t. Every
// operation accepts both forms.
//
// Invariants:
// - Content is immutable after creation and followed by a NUL byte, so it can
//   be shared: a bytes made from a str (and the reverse) points at the other
//   object's data.
// - A str holds valid UTF-8 (unicode_encoding_check); lengths and indexes of
//   a str count code points.
// - A str made through the creation functions below is never a heap copy of
//   text that is already interned: they return the interned word instead, so
//   two interned strings are equal exactly when they are the same word.
// - `hash` is the interned-string hash of the bytes, or 0 when not yet
//   computed.
#pragma once

#include "py/obj.h"
#include "py/unicode.h"

// zv_obj_str_t (base, hash, len, data) is laid out in py/obj.h.

// A read-only string object in constant data (hash computed on demand).
#define ZV_DEFINE_STR_OBJ(obj_name, str) \
    const zv_obj_str_t obj_name = {{&zv_type_str}, 0, sizeof(str) - 1, (const byte *)(str)}
#define ZV_DEFINE_BYTES_OBJ(obj_name, str) \
    const zv_obj_str_t obj_name = {{&zv_type_bytes}, 0, sizeof(str) - 1, (const byte *)(str)}

extern const zv_obj_type_t zv_type_str;
extern const zv_obj_type_t zv_type_bytes;
// b"" (bytes() and every empty bytes result).
extern const zv_obj_str_t zv_const_empty_bytes_obj;

// The binary operation slot shared by str and bytes; a type whose binary_op
// slot is this function is a string type (str, bytes and their subclasses).
zv_obj_t zv_str_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs);

// True for a qstr word or an object of a string type (str, bytes, subclasses).
bool zv_obj_is_str_or_bytes(zv_obj_t o);
// zv_obj_is_str (qstr word or exactly type str) is in py/obj.h.

// ---- creation ----------------------------------------------------------------

// Checks UTF-8 (UnicodeError), returns the interned string when one exists,
// else a heap copy.
zv_obj_t zv_obj_new_str(const char *data, size_t len);
// Always interns.
zv_obj_t zv_obj_new_str_via_qstr(const char *data, size_t len);
// A heap copy of any string type with its hash computed; a null data leaves
// the content for the caller to fill (only len is set; the NUL is written).
zv_obj_str_t *zv_obj_new_str_copy_obj(const zv_obj_type_t *type, const byte *data, size_t len);
zv_obj_t zv_obj_new_str_copy(const zv_obj_type_t *type, const byte *data, size_t len);
// Take over the buffer of a vstr (which the caller must not use afterwards);
// the first checks UTF-8, the second trusts it.
zv_obj_t zv_obj_new_str_from_vstr(vstr_t *vstr);
zv_obj_t zv_obj_new_str_from_utf8_vstr(vstr_t *vstr);
zv_obj_t zv_obj_new_bytes(const byte *data, size_t len);
zv_obj_t zv_obj_new_bytes_from_vstr(vstr_t *vstr);
zv_obj_t zv_obj_new_bytes_of_zeros(size_t len);
// str, bytes or bytearray of the given content (str content must already be
// valid UTF-8).
zv_obj_t zv_obj_new_str_of_type(const zv_obj_type_t *type, const byte *data, size_t len);
// Takes over the vstr's buffer: for str an existing interned string is
// returned and the buffer freed; otherwise the buffer is shrunk to len + 1,
// NUL-terminated and owned by the new object (a bytearray refers to it).
// str content must already be valid UTF-8.
zv_obj_t zv_obj_new_str_type_from_vstr(const zv_obj_type_t *type, vstr_t *vstr);

// ---- access -----------------------------------------------------------------

// Content of a string value (str, bytes, their subclasses; for an instance of
// a user subclass, its native part); anything else raises "can't convert '%q'
// object to %q implicitly". The text is NUL-terminated.
const char *zv_obj_str_get_data(zv_obj_t self_in, size_t *len);
const char *zv_obj_str_get_str(zv_obj_t self_in);
// Interns the content.
qstr zv_obj_str_get_qstr(zv_obj_t self_in);
// The interned word of a str or bytes value (content interned on the way).
zv_obj_t zv_obj_str_intern(zv_obj_t str);
// As zv_obj_str_intern, but the argument must be a str (TypeError otherwise).
zv_obj_t zv_obj_str_intern_checked(zv_obj_t obj);
// Content equality of two string values (see the invariants).
bool zv_obj_str_equal(zv_obj_t s1, zv_obj_t s2);
// Hash of a string value (the interned-string hash of its bytes).
size_t zv_obj_str_get_hash(zv_obj_t self_in);
// len(): code points for a str, bytes for a bytes.
size_t zv_obj_str_get_len(zv_obj_t self_in);

// Raises "can't convert '%q' object to %q implicitly" for self_in.
ZV_NORETURN void zv_raise_str_implicit_conversion(zv_obj_t self_in);

// ---- printing ---------------------------------------------------------------

// Writes data as a quoted literal: with the str escapes, or the bytes escapes
// (without the leading b) when is_bytes is set.
void zv_str_print_quoted(const zv_print_t *print, const byte *data, size_t len, bool is_bytes);
// Writes data in the JSON string form.
void zv_str_print_json(const zv_print_t *print, const byte *data, size_t len);

// ---- formatting -------------------------------------------------------------

// str.format(*args, **kwargs); args[0] is the template.
zv_obj_t zv_obj_str_format(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs);
// template % rhs for a str or bytes template.
zv_obj_t zv_str_modulo_format(zv_obj_t pattern, zv_obj_t rhs);

// ---- indexing ---------------------------------------------------------------

// Pointer to the code point at `index` in valid UTF-8 text; see str slicing.
// With is_slice the position is clamped to the ends instead of raising.
const byte *str_index_to_ptr(const zv_obj_type_t *type, const byte *self_data, size_t self_len,
                             zv_obj_t index, bool is_slice);

// ---- methods ----------------------------------------------------------------
//
// One method table serves bytearray, bytes and str: bytes uses the entries of
// zv_str_bytes_locals_table from `hex` to `islower`, str those from `find` to
// `encode`, and bytearray (py/objarray.cpp) adds `append` and `extend` to the
// bytes run. Methods accept a bytearray self and then return bytearrays.
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_str_bytes_hex_obj);
extern const zv_rom_obj_static_class_method_t zv_str_bytes_fromhex_obj;
ZV_DECLARE_CONST_FUN_OBJ_KW(zv_str_bytes_decode_obj);
ZV_DECLARE_CONST_FUN_OBJ_KW(zv_str_encode_obj);
extern const zv_rom_map_elem_t zv_str_bytes_locals_table[];
// Index of `hex`, `find` and `encode` in zv_str_bytes_locals_table, and its length.
enum : size_t {
    ZV_STR_LOCALS_HEX = 0,
    ZV_STR_LOCALS_FIND = 3,
    ZV_STR_LOCALS_ISLOWER = 28,
    ZV_STR_LOCALS_ENCODE = 29,
    ZV_STR_LOCALS_LEN = 30,
};

// Subscription slots: str (code points, slices with step 1) and bytes.
zv_obj_t zv_obj_str_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value);
zv_obj_t zv_obj_bytes_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value);

// Iterator over a str (one-character interned strings) or a bytes (ints).
zv_obj_t zv_obj_str_getiter(zv_obj_t o_in, zv_obj_iter_buf_t *iter_buf);
