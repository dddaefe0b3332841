// The str and bytes types: creation, access, operators, methods and the two
// formatting languages (str.format and %).
//
// Methods receive self as a str, a bytes or (through the shared method table)
// a bytearray; "bytes-like" below means bytes or bytearray. Code-point work
// (indexing, iteration, repr) lives in objstrunicode.cpp.
#include <cstring>

#include "py/objstr.h"
#include "py/msg.h"
#include "py/objarray.h"
#include "py/objint.h"
#include "py/objlist.h"
#include "py/objseq.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"

// ---- small helpers --------------------------------------------------------------

static inline const zv_obj_str_t *str_obj(zv_obj_t o) {
    // The value must be an object laid out as zv_obj_str_t. An interned str is a bare qstr word
    // with no object behind it, so callers test for that form first.
    return static_cast<const zv_obj_str_t *>(ZV_OBJ_TO_PTR(o));
}

// Content of a value already known to be a string (qstr word or string object).
static inline const byte *str_data_len(zv_obj_t o, size_t *len) {
    // A str has two forms: an interned one, whose text is found through the qstr tables, and a
    // heap object with its own length and data pointer. Code that reads string content has to
    // handle both, which is why it goes through this helper.
    if (zv_obj_is_qstr(o)) {
        return qstr_data(ZV_OBJ_QSTR_VALUE(o), len);
    }
    *len = str_obj(o)->len;
    return str_obj(o)->data;
}

// For an instance of a user subclass of str, bytes or bytearray, its native
// part (which the methods and operators work on); any other value unchanged.
static zv_obj_t native_part(zv_obj_t o) {
    if (zv_obj_is_obj(o) && zv_obj_is_user_class_type(zv_obj_get_type(o))) {
        static const zv_obj_type_t *const bases[] = {&zv_type_str, &zv_type_bytes, &zv_type_bytearray};
        // The three bases are tried in turn and the first native part found is returned. An
        // instance of a user class with none of them falls out of the loop and comes back
        // unchanged, so callers still have to check the type they get.
        for (const zv_obj_type_t *t : bases) {
            zv_obj_t native = zv_obj_cast_to_native_base(o, t);
            if (native != ZV_WORD_NULL) {
                zv_obj_assert_native_inited(native);
                return native;
            }
        }
    }
    return o;
}

// A str value: qstr word or object whose type is str (or a subclass of it).
static bool is_str_value(zv_obj_t o) {
    // Whatever zv_obj_is_str_or_bytes accepts counts as a str here unless its type is exactly
    // bytes. A new type that shares zv_str_binary_op would therefore be treated as text, with
    // lengths and indexes in code points.
    return zv_obj_is_qstr(o) || (zv_obj_is_str_or_bytes(o) && zv_obj_get_type(o) != &zv_type_bytes);
}

// The type a method's results take: always str, bytes or bytearray, so a
// result is never laid out as some other type. Any other buffer (memoryview)
// counts as bytes.
static const zv_obj_type_t *self_kind(zv_obj_t self) {
    // Unwrapping comes first so that an instance of a user subclass reports the built-in kind. Its
    // method results are then plain str, bytes or bytearray values, not instances of the subclass.
    self = native_part(self);
    if (zv_obj_is_qstr(self)) {
        return &zv_type_str;
    }
    const zv_obj_type_t *t = zv_obj_get_type(self);
    if (t == &zv_type_str || t == &zv_type_bytes || t == &zv_type_bytearray) {
        return t;
    }
    return is_str_value(self) ? &zv_type_str : &zv_type_bytes;
}

// Content of a method's self: a string value or a bytearray (through its buffer).
static const byte *self_data(zv_obj_t self, size_t *len) {
    // The pointer is borrowed. For a bytearray it points into storage that a resize may move, so
    // it must not be held across a call that can run Python code. str_join reads it late for this
    // reason, and template_data makes a copy.
    self = native_part(self);
    if (zv_obj_is_str_or_bytes(self)) {
        return str_data_len(self, len);
    }
    zv_buffer_info_t info;
    zv_get_buffer(self, &info, ZV_BUFFER_READ | ZV_BUFFER_RAISE_IF_UNSUPPORTED);
    *len = info.len;
    return static_cast<const byte *>(info.buf);
}

// An argument that must be of the same kind as self: a str for a str self; a
// bytes or bytearray for a bytes-like self. Anything else raises the
// implicit-conversion error.
static const byte *arg_data_of_kind(const zv_obj_type_t *kind, zv_obj_t arg, size_t *len) {
    // The argument is unwrapped as well, so a subclass of str is accepted wherever a str is. The
    // returned pointer is borrowed from the argument, or from its buffer in the case of a
    // bytearray.
    arg = native_part(arg);
    if (kind == &zv_type_str) {
        if (is_str_value(arg)) {
            return str_data_len(arg, len);
        }
    } else if (zv_obj_is_str_or_bytes(arg)) {
        if (!is_str_value(arg)) {
            return str_data_len(arg, len);
        }
    } else if (zv_obj_is_type(arg, &zv_type_bytearray)) {
        return self_data(arg, len);
    }
    // Reached for a mixed pair such as a bytes separator on a str, and also for other buffers such
    // as a memoryview. The call does not return, so no length is ever reported for a refused
    // argument.
    zv_raise_str_implicit_conversion(arg);
}

// Empty str and bytes results are shared constants, which works because neither can change. An
// empty bytearray has to be a new object each time, or two results would share later edits.
static zv_obj_t empty_of_kind(const zv_obj_type_t *kind) {
    if (kind == &zv_type_str) {
        return ZV_OBJ_NEW_QSTR(ZV_QSTR_);
    }
    if (kind == &zv_type_bytes) {
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    return zv_obj_new_str_of_type(kind, nullptr, 0);
}

// A result that may be self unchanged: for an immutable self that is self, for
// a bytearray a fresh copy (the caller must not get an alias of mutable data).
static zv_obj_t self_or_copy(zv_obj_t self, const zv_obj_type_t *kind) {
    if (kind == &zv_type_bytearray) {
        size_t len;
        const byte *data = self_data(self, &len);
        return zv_obj_new_str_of_type(kind, data, len);
    }
    return self;
}

// The message names the type that was wanted as the opposite of what was given. A bytes value
// passed to a str method reads "can't convert 'bytes' object to str implicitly", while a str value
// is reported as not convertible to bytes.
ZV_NORETURN void zv_raise_str_implicit_conversion(zv_obj_t self_in) {
    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't convert '%q' object to %q implicitly"),
                      (qstr)zv_obj_get_type(self_in)->name,
                      is_str_value(self_in) ? ZV_QSTR_bytes : ZV_QSTR_str);
}

ZV_NORETURN static void raise_unicode_error(void) {
    zv_raise_msg(&zv_type_UnicodeError, nullptr);
}

// ---- creation ------------------------------------------------------------------

ZV_DEFINE_BYTES_OBJ(zv_const_empty_bytes_obj, "");

// The hash a new heap string starts with: computed for texts short enough to
// be interned (they are hashed for the interned lookup anyway and are the
// usual keys), left to be computed on demand (0) for longer ones, which are
// rarely hashed at all.
static inline size_t creation_hash(const byte *data, size_t len) {
    return len <= ZV_CFG_QSTR_MAX_LEN ? qstr_compute_hash(data, len) : 0;
}

// A heap copy of data whose hash the caller already has (0: none yet).
static zv_obj_str_t *new_str_copy_hashed(const zv_obj_type_t *type, const byte *data, size_t len, size_t hash) {
    // Text only: the collector need not scan it.
    byte *buf = static_cast<byte *>(m_malloc_without_collect(len + 1));
    zv_obj_str_t *o = zv_obj_malloc(zv_obj_str_t, type);
    o->len = len;
    o->hash = hash;
    // With null data the buffer is left unfilled apart from its final zero byte, and the caller
    // must write the content before the object is used. The extra byte from len + 1 lets the text
    // be passed on as a C string.
    if (data != nullptr) {
        memcpy(buf, data, len);
    }
    buf[len] = '\0';
    o->data = buf;
    return o;
}

// With null data there is no content to hash yet, so the hash stays 0 and is worked out on demand.
// A hash taken now would describe bytes that the caller is about to overwrite.
zv_obj_str_t *zv_obj_new_str_copy_obj(const zv_obj_type_t *type, const byte *data, size_t len) {
    return new_str_copy_hashed(type, data, len, data != nullptr ? creation_hash(data, len) : 0);
}

zv_obj_t zv_obj_new_str_copy(const zv_obj_type_t *type, const byte *data, size_t len) {
    return ZV_OBJ_FROM_PTR(zv_obj_new_str_copy_obj(type, data, len));
}

// A str of valid UTF-8: the interned word when the text is interned, else a copy.
static zv_obj_t new_valid_str(const byte *data, size_t len) {
    // The text must already be valid UTF-8, as no check is made here. The interned lookup hands
    // back the hash it computed, and the copy stores it, so the text is hashed just once.
    qstr_hash_t hash;
    qstr q = qstr_find_strn_hashed(reinterpret_cast<const char *>(data), len, &hash);
    if (q != ZV_QSTRnull) {
        return ZV_OBJ_NEW_QSTR(q);
    }
    return ZV_OBJ_FROM_PTR(new_str_copy_hashed(&zv_type_str, data, len, hash));
}

zv_obj_t zv_obj_new_str(const char *data, size_t len) {
    const byte *d = reinterpret_cast<const byte *>(data);
    // This is the checked way in for text of unknown origin. Callers inside this file that cut
    // pieces out of an existing str skip the check by going through zv_obj_new_str_of_type.
    if (!unicode_encoding_check(ZV_ENCODING_UTF8, d, len)) {
        raise_unicode_error();
    }
    return new_valid_str(d, len);
}

// Interns the text whether or not it was interned before and makes no UTF-8 check of its own.
// Interned text lives as long as the interpreter, so this suits names that recur better than
// one-off data.
zv_obj_t zv_obj_new_str_via_qstr(const char *data, size_t len) {
    return ZV_OBJ_NEW_QSTR(qstr_from_strn(data, len));
}

zv_obj_t zv_obj_new_bytes(const byte *data, size_t len) {
    // Empty results share one constant object, so no allocation is made for them. Callers must not
    // expect two empty bytes values to be distinct objects.
    if (len == 0) {
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    return zv_obj_new_str_copy(&zv_type_bytes, data, len);
}

zv_obj_t zv_obj_new_bytes_of_zeros(size_t len) {
    if (len == 0) {
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    // Null data asks for an unfilled buffer and leaves the hash at 0. That order matters: the
    // zeros are written afterwards, and no stored hash goes stale. The const_cast is sound at this
    // point because nobody else has seen the object yet.
    zv_obj_str_t *o = zv_obj_new_str_copy_obj(&zv_type_bytes, nullptr, len);
    memset(const_cast<byte *>(o->data), 0, len);
    return ZV_OBJ_FROM_PTR(o);
}

// For a str the data must be valid UTF-8, since this path does not check it. Any type other than
// str and bytearray gives a bytes object, which is how pieces of a memoryview come out as bytes.
zv_obj_t zv_obj_new_str_of_type(const zv_obj_type_t *type, const byte *data, size_t len) {
    if (type == &zv_type_str) {
        return new_valid_str(data, len);
    }
    if (type == &zv_type_bytearray) {
        return zv_obj_new_bytearray(len, data);
    }
    return zv_obj_new_bytes(data, len);
}

// Turns a finished vstr into an object and uses the vstr up. Its buffer is released when a shared
// object is returned instead, copied when it is fixed caller storage, and otherwise handed to the
// new object without copying the text. For a str the content must already be valid UTF-8.
zv_obj_t zv_obj_new_str_type_from_vstr(const zv_obj_type_t *type, vstr_t *vstr) {
    size_t len = vstr->len;
    size_t hash = 0;
    if (type == &zv_type_str) {
        qstr_hash_t h;
        qstr q = qstr_find_strn_hashed(vstr->buf, len, &h);
        if (q != ZV_QSTRnull) {
            vstr_clear(vstr);
            return ZV_OBJ_NEW_QSTR(q);
        }
        hash = h;
    } else if (len == 0 && type == &zv_type_bytes) {
        vstr_clear(vstr);
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    if (vstr->fixed_buf) {
        // Caller storage (often the stack) cannot be owned by an object.
        return zv_obj_new_str_of_type(type, reinterpret_cast<const byte *>(vstr->buf), len);
    }
    byte *data = reinterpret_cast<byte *>(vstr->buf);
    // Trims the spare room that growth left behind, or adds the one byte needed for the final
    // zero. A vstr of length 5 with 16 bytes allocated ends up with exactly 6.
    if (vstr->alloc != len + 1) {
        data = m_renew(byte, data, vstr->alloc, len + 1);
    }
    data[len] = '\0';
    // The object about to be made owns this buffer. Detaching it from the vstr keeps a later clear
    // of the vstr from touching storage that is now in use elsewhere.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    if (type == &zv_type_bytearray) {
        return zv_obj_new_bytearray_by_ref(len, data);
    }
    zv_obj_str_t *o = zv_obj_malloc(zv_obj_str_t, type);
    o->len = len;
    o->data = data;
    // A str reuses the hash from the failed interned lookup. For bytes no lookup was made and hash
    // is still 0, so creation_hash decides by length whether to compute one now.
    o->hash = hash != 0 ? hash : creation_hash(data, len);
    return ZV_OBJ_FROM_PTR(o);
}

zv_obj_t zv_obj_new_str_from_vstr(vstr_t *vstr) {
    // The buffer is cleared before raising because control does not come back here afterwards.
    // Output of unknown origin, such as what a user class prints in str(), has to come this way
    // rather than through zv_obj_new_str_from_utf8_vstr.
    if (!unicode_encoding_check(ZV_ENCODING_UTF8, reinterpret_cast<const byte *>(vstr->buf), vstr->len)) {
        vstr_clear(vstr);
        raise_unicode_error();
    }
    return zv_obj_new_str_type_from_vstr(&zv_type_str, vstr);
}

zv_obj_t zv_obj_new_str_from_utf8_vstr(vstr_t *vstr) {
    // Skips the encoding check, so the caller must have built the content from whole UTF-8 text.
    // Hex digits and the output of the formatting functions meet that condition.
    return zv_obj_new_str_type_from_vstr(&zv_type_str, vstr);
}

zv_obj_t zv_obj_new_bytes_from_vstr(vstr_t *vstr) {
    return zv_obj_new_str_type_from_vstr(&zv_type_bytes, vstr);
}

// ---- access ----------------------------------------------------------------------

bool zv_obj_is_str_or_bytes(zv_obj_t o) {
    if (zv_obj_is_qstr(o)) {
        return true;
    }
    if (!zv_obj_is_obj(o)) {
        return false;
    }
    const zv_obj_type_t *t = zv_obj_get_type(o);
    // Other types are recognised by sharing zv_str_binary_op in their operator slot, which goes
    // with the same object layout. The two exact comparisons in front are shortcuts, since str and
    // bytes fill that slot with the same function.
    return t == &zv_type_str || t == &zv_type_bytes || ZV_OBJ_TYPE_GET_SLOT_OR_NULL(t, binary_op) == zv_str_binary_op;
}

// Accepts both str and bytes, so a caller that needs real text has to rule out bytes itself, as
// zv_obj_str_intern_checked does. The pointer is borrowed from the object or from the qstr tables.
const char *zv_obj_str_get_data(zv_obj_t self_in, size_t *len) {
    self_in = native_part(self_in);
    if (!zv_obj_is_str_or_bytes(self_in)) {
        zv_raise_str_implicit_conversion(self_in);
    }
    return reinterpret_cast<const char *>(str_data_len(self_in, len));
}

const char *zv_obj_str_get_str(zv_obj_t self_in) {
    size_t len;
    // The length is dropped, so whoever uses the result as a C string sees the text just up to its
    // first zero byte. Use zv_obj_str_get_data where the content may hold zero bytes.
    return zv_obj_str_get_data(self_in, &len);
}

qstr zv_obj_str_get_qstr(zv_obj_t self_in) {
    // An interned value already is its qstr, so this path needs no table search. Any other string
    // is looked up by content and interned if it was not there.
    if (zv_obj_is_qstr(self_in)) {
        return ZV_OBJ_QSTR_VALUE(self_in);
    }
    size_t len;
    const char *data = zv_obj_str_get_data(self_in, &len);
    return qstr_from_strn(data, len);
}

zv_obj_t zv_obj_str_intern(zv_obj_t str) {
    return ZV_OBJ_NEW_QSTR(zv_obj_str_get_qstr(str));
}

zv_obj_t zv_obj_str_intern_checked(zv_obj_t obj) {
    obj = native_part(obj);
    // The plain version would also take bytes, because zv_obj_str_get_data does. This test is what
    // limits interning to real str values.
    if (!is_str_value(obj)) {
        zv_raise_str_implicit_conversion(obj);
    }
    return zv_obj_str_intern(obj);
}

size_t zv_obj_str_get_hash(zv_obj_t self_in) {
    if (zv_obj_is_qstr(self_in)) {
        return qstr_hash(ZV_OBJ_QSTR_VALUE(self_in));
    }
    const zv_obj_str_t *s = str_obj(self_in);
    // A hash computed here is not written back, so a long string with no stored hash is hashed
    // again on each call. The value 0 means "not computed" throughout this file.
    return s->hash != 0 ? s->hash : qstr_compute_hash(s->data, s->len);
}

size_t zv_obj_str_get_len(zv_obj_t self_in) {
    size_t len;
    const byte *data = str_data_len(self_in, &len);
    // For bytes the count of bytes is the answer, for a str the count of code points. The single
    // letter é takes two bytes in UTF-8, so it has length 1 as a str and 2 once encoded.
    if (!is_str_value(self_in)) {
        return len;
    }
    // ASCII text (the usual case, remembered for long texts) needs no count.
    return utf8_str_text_is_ascii(data, len) ? len : utf8_charlen(data, len);
}

// Content, length and stored hash (0: not computed) of a string value.
static inline const byte *str_data_len_hash(zv_obj_t o, size_t *len, size_t *hash) {
    if (zv_obj_is_qstr(o)) {
        qstr q = ZV_OBJ_QSTR_VALUE(o);
        // qstr_pool_of takes q by address and turns it into an index within the pool it returns.
        // After this call q must be used with that pool's arrays and no longer as a global qstr
        // number.
        const qstr_pool_t *pool = qstr_pool_of(&q);
        *len = pool->lengths[q];
        *hash = pool->hashes[q];
        return reinterpret_cast<const byte *>(pool->qstrs[q]);
    }
    *len = str_obj(o)->len;
    *hash = str_obj(o)->hash;
    return str_obj(o)->data;
}

// Compares content alone and does not look at the types, so a str and a bytes value with the same
// bytes would count as equal. zv_str_binary_op sorts out that pairing before it calls here.
bool zv_obj_str_equal(zv_obj_t s1, zv_obj_t s2) {
    if (s1 == s2) {
        return true;  // one value: same content
    }
    // Each text is interned once, so two different qstr words cannot hold the same text. An
    // interned string may still equal a heap string, and that case goes on to the full comparison.
    if (zv_obj_is_qstr(s1) && zv_obj_is_qstr(s2)) {
        return false;
    }
    // Lengths and hashes (when both are known) rule out most unequal texts
    // before any byte is compared.
    size_t l1, l2, h1, h2;
    const byte *d1 = str_data_len_hash(s1, &l1, &h1);
    const byte *d2 = str_data_len_hash(s2, &l2, &h2);
    // A hash of 0 says nothing and must not be compared. The test depends on interned and heap
    // strings using the same hash function, since otherwise equal texts in the two forms would be
    // told apart.
    if (l1 != l2 || (h1 != 0 && h2 != 0 && h1 != h2)) {
        return false;
    }
    return memcmp(d1, d2, l1) == 0;
}

// ---- encodings -----------------------------------------------------------------

// The encoding named by arg (None or absent: UTF-8). Only UTF-8 and ASCII exist.
static zv_unicode_encoding_t get_encoding(zv_obj_t arg) {
    if (arg == ZV_WORD_NULL || arg == ZV_CONST_NONE) {
        return ZV_ENCODING_UTF8;
    }
    size_t len;
    // The name must be a str: a bytes name raises the conversion error instead of the LookupError
    // below. Spellings are compared byte for byte, so 'utf-8' and 'utf8' are known and 'UTF-8' is
    // not.
    const char *name = reinterpret_cast<const char *>(arg_data_of_kind(&zv_type_str, arg, &len));
    if ((len == 5 && memcmp(name, "utf-8", 5) == 0) || (len == 4 && memcmp(name, "utf8", 4) == 0)) {
        return ZV_ENCODING_UTF8;
    }
    if (len == 5 && memcmp(name, "ascii", 5) == 0) {
        return ZV_ENCODING_ASCII;
    }
    zv_raise_msg_varg(&zv_type_LookupError, ZV_MSG("unknown encoding: %q"), zv_obj_str_get_qstr(arg));
}

// bytes -> str. The content of an exact bytes object is shared, not copied.
static zv_obj_t decode_to_str(zv_obj_t src, zv_obj_t encoding) {
    zv_unicode_encoding_t enc = get_encoding(encoding);
    size_t len;
    const byte *data;
    // Sharing is limited to exact bytes objects because their content cannot change. A bytearray
    // can be edited later, which would alter a str that pointed into it, so its text is copied.
    bool share = zv_obj_is_type(src, &zv_type_bytes);
    if (zv_obj_is_str_or_bytes(src)) {
        data = str_data_len(src, &len);
    } else {
        zv_buffer_info_t info;
        zv_get_buffer(src, &info, ZV_BUFFER_READ | ZV_BUFFER_RAISE_IF_UNSUPPORTED);
        data = static_cast<const byte *>(info.buf);
        len = info.len;
    }
    // The check comes before the interned lookup and before any object is made. Text that passes
    // the ASCII test is valid UTF-8 too, so both encodings can go on along the same path.
    if (!unicode_encoding_check(enc, data, len)) {
        raise_unicode_error();
    }
    qstr q = qstr_find_strn(reinterpret_cast<const char *>(data), len);
    if (q != ZV_QSTRnull) {
        return ZV_OBJ_NEW_QSTR(q);
    }
    if (!share) {
        return zv_obj_new_str_copy(&zv_type_str, data, len);
    }
    zv_obj_str_t *o = zv_obj_malloc(zv_obj_str_t, &zv_type_str);
    o->len = len;
    o->data = data;
    // The bytes are the same, so the source's hash is valid for the new str as well. It is stored
    // even for long texts, which otherwise start with no hash.
    o->hash = zv_obj_str_get_hash(src);
    return ZV_OBJ_FROM_PTR(o);
}

// str -> bytes, sharing the content (interned text lives as long as the
// interpreter, so it can be shared too).
static zv_obj_t encode_to_bytes(zv_obj_t src, zv_obj_t encoding) {
    zv_unicode_encoding_t enc = get_encoding(encoding);
    size_t len;
    const byte *data = str_data_len(src, &len);
    // A str holds UTF-8 already, so encoding to UTF-8 needs no test and no conversion. ASCII needs
    // the test because a str may contain code points above 127, and then UnicodeError is raised.
    if (enc == ZV_ENCODING_ASCII && !unicode_encoding_check(enc, data, len)) {
        raise_unicode_error();
    }
    if (len == 0) {
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    zv_obj_str_t *o = zv_obj_malloc(zv_obj_str_t, &zv_type_bytes);
    o->len = len;
    o->data = data;
    o->hash = zv_obj_str_get_hash(src);
    return ZV_OBJ_FROM_PTR(o);
}

ZV_NORETURN static void raise_kw_not_implemented(void) {
    zv_raise_msg(&zv_type_NotImplementedError,
                 ZV_MSG("keyword argument(s) not implemented - use normal args instead"));
}

ZV_NORETURN static void raise_wrong_number_of_arguments(void) {
    zv_raise_TypeError(ZV_MSG("wrong number of arguments"));
}

// ---- constructors -----------------------------------------------------------------

static zv_obj_t str_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    if (n_kw != 0) {
        raise_kw_not_implemented();
    }
    zv_obj_t result;
    switch (n_args) {
        case 0:
            result = ZV_OBJ_NEW_QSTR(ZV_QSTR_);
            break;
        case 1:
            // A str argument comes back as the very same value, which is fine because strings
            // cannot change. Nothing is printed or copied for it.
            if (zv_obj_is_str(args[0])) {
                result = args[0];
            } else if (zv_obj_is_small_int(args[0])) {
                // Decimal digits straight into a small buffer: no print machinery.
                zv_int_t v = ZV_OBJ_SMALL_INT_VALUE(args[0]);
                // The buffer is filled from its end, because division yields the lowest digit
                // first. For -120 the writes are '0', '2', '1' and then '-', and p ends up on the
                // first character of the text.
                byte buf[16];
                byte *p = buf + sizeof(buf);
                // The sign is removed in unsigned arithmetic. Negating the signed value would
                // overflow for the most negative integer, whereas 0 - v wraps to the right
                // magnitude.
                zv_uint_t u = v < 0 ? 0u - static_cast<zv_uint_t>(v) : static_cast<zv_uint_t>(v);
                // The digit is written before the test, so 0 still gives one character.
                do {
                    *--p = static_cast<byte>('0' + u % 10);
                    u /= 10;
                } while (u != 0);
                if (v < 0) {
                    *--p = '-';
                }
                result = new_valid_str(p, buf + sizeof(buf) - p);
            } else {
                vstr_t vstr;
                zv_print_t print;
                vstr_init_print(&vstr, 16, &print);
                zv_obj_print_helper(&print, args[0], PRINT_STR);
                // The checked constructor is used here because the printed text can come from a
                // user class, so its encoding is not known to be valid.
                result = zv_obj_new_str_from_vstr(&vstr);
            }
            break;
        case 2:
        case 3:
            // The errors argument is accepted and ignored.
            result = decode_to_str(args[0], args[1]);
            break;
        default:
            raise_wrong_number_of_arguments();
    }
    // A user subclass keeps this native str as its native part, so the
    // result is always of type str itself.
    (void)type;
    return result;
}

static zv_obj_t bytes_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type;
    if (n_kw != 0) {
        raise_kw_not_implemented();
    }
    if (n_args == 0) {
        return ZV_OBJ_FROM_PTR(&zv_const_empty_bytes_obj);
    }
    // The tests below run from specific to general, and the order decides the meaning: text, exact
    // bytes, a count, a __bytes__ method, a buffer, and at last an iterable. An integer has to be
    // caught before the iteration, since bytes(3) means three zero bytes.
    zv_obj_t arg = native_part(args[0]);
    if (is_str_value(arg)) {
        // A str has no bytes of its own without an encoding, so bytes('ab') raises while
        // bytes('ab', 'utf-8') works. A third argument is accepted and not used.
        if (n_args < 2) {
            zv_raise_TypeError(ZV_MSG("string argument without an encoding"));
        }
        if (n_args > 3) {
            raise_wrong_number_of_arguments();
        }
        return encode_to_bytes(arg, args[1]);
    }
    if (n_args > 1) {
        raise_wrong_number_of_arguments();
    }
    if (zv_obj_is_type(arg, &zv_type_bytes)) {
        return arg;
    }
    zv_int_t n;
    if (zv_obj_get_int_maybe(arg, &n)) {
        if (n < 0) {
            zv_raise_ValueError(nullptr);
        }
        return zv_obj_new_bytes_of_zeros(static_cast<size_t>(n));
    }
    if (zv_obj_is_obj(arg) && (zv_obj_get_type(arg)->flags & ZV_TYPE_FLAG_USER_CLASS)) {
        zv_obj_t dest[2];
        // Tried before the buffer and iterator paths, so a user class can decide its own byte
        // form. A class without the method goes on to those paths.
        zv_load_method_maybe(arg, ZV_QSTR___bytes__, dest);
        if (dest[0] != ZV_WORD_NULL) {
            return zv_call_method_n_kw(0, 0, dest);
        }
    }
    zv_buffer_info_t info;
    // Without the raise flag an unsupported object just gives false, and control moves on to
    // iterate over it.
    if (zv_get_buffer(arg, &info, ZV_BUFFER_READ)) {
        return zv_obj_new_bytes(static_cast<const byte *>(info.buf), info.len);
    }
    // An iterable of ints 0-255.
    vstr_t vstr;
    zv_obj_t len_in = zv_obj_len_maybe(arg);
    // The length, when the object has one, just sets the first allocation. The vstr can still grow
    // if the iterator delivers more, and an object without a length starts at 16 bytes.
    vstr_init(&vstr, len_in == ZV_WORD_NULL ? 16 : static_cast<size_t>(ZV_OBJ_SMALL_INT_VALUE(len_in)));
    zv_obj_iter_buf_t iter_buf;
    zv_obj_t iter = zv_getiter(arg, &iter_buf);
    zv_obj_t item;
    while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
        zv_int_t v = zv_obj_get_int(item);
        // Testing the whole integer before the cast matters, since the cast alone would turn 256
        // into 0 without notice.
        if (v < 0 || v > 255) {
            zv_raise_ValueError(ZV_MSG("bytes value out of range"));
        }
        vstr_add_byte(&vstr, static_cast<byte>(v));
    }
    return zv_obj_new_bytes_from_vstr(&vstr);
}

// ---- printing ---------------------------------------------------------------------

static void str_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    size_t len;
    const byte *data = str_data_len(self, &len);
    bool is_bytes = !is_str_value(self);
    // The subclass flag is a bit added on top of the print kind. It is removed first because the
    // tests below compare kind for equality.
    kind = static_cast<zv_print_kind_t>(kind & ~PRINT_EXC_SUBCLASS);
    // A raw print writes the content as it is, for bytes too. For bytes the other kinds, including
    // str and JSON, end in the quoted form with a leading b.
    if (kind == PRINT_RAW || (!is_bytes && (kind == PRINT_STR || kind == PRINT_EXC))) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else if (!is_bytes && kind == PRINT_JSON) {
        zv_str_print_json(print, data, len);
    } else {
        if (is_bytes) {
            print->print_strn(print->data, "b", 1);
        }
        zv_str_print_quoted(print, data, len, is_bytes);
    }
}

void zv_str_print_json(const zv_print_t *print, const byte *data, size_t len) {
    print->print_strn(print->data, "\"", 1);
    const byte *run = data;
    const byte *end = data + len;
    // Characters that need no escape are not written one by one. run marks the start of the
    // pending stretch, which goes out in one call when an escape is met. For a"b the calls write
    // a, then the escaped quote, then b at the end.
    for (const byte *p = data; p < end; ++p) {
        byte c = *p;
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        print->print_strn(print->data, reinterpret_cast<const char *>(run), p - run);
        run = p + 1;
        if (c == '"' || c == '\\') {
            char esc[2] = {'\\', static_cast<char>(c)};
            print->print_strn(print->data, esc, 2);
        } else if (c == '\n') {
            print->print_strn(print->data, "\\n", 2);
        } else if (c == '\r') {
            print->print_strn(print->data, "\\r", 2);
        } else if (c == '\t') {
            print->print_strn(print->data, "\\t", 2);
        } else {
            zv_printf(print, "\\u%04x", c);
        }
    }
    print->print_strn(print->data, reinterpret_cast<const char *>(run), end - run);
    print->print_strn(print->data, "\"", 1);
}

// ---- operators ----------------------------------------------------------------------

static zv_obj_t str_unary_op(zv_unary_op_t op, zv_obj_t self) {
    switch (op) {
        case ZV_UNARY_OP_BOOL: {
            size_t len;
            // Emptiness needs just the byte count. Counting code points here would cost time and
            // give the same answer.
            str_data_len(self, &len);
            return zv_obj_new_bool(len != 0);
        }
        case ZV_UNARY_OP_LEN:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(zv_obj_str_get_len(self)));
        case ZV_UNARY_OP_HASH:
            return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(zv_obj_str_get_hash(self)));
        default:
            // Null reports that the operator is not handled for strings, and the caller decides
            // what follows.
            return ZV_WORD_NULL;
    }
}

// Forward or backward search of needle in haystack; null when absent. An empty
// needle matches at the start (forward) or the end (backward).
static const byte *find_subbytes(const byte *haystack, size_t hlen, const byte *needle, size_t nlen,
                                 bool forward) {
    // This test has to come first: hlen and nlen are unsigned, and the subtraction hlen - nlen
    // below would wrap for a needle longer than the haystack.
    if (nlen > hlen) {
        return nullptr;
    }
    if (nlen == 0) {
        return forward ? haystack : haystack + hlen;
    }
    if (forward) {
        // Candidate positions come from memchr on the first byte.
        const byte *last = haystack + (hlen - nlen);
        for (const byte *p = haystack; p <= last; ++p) {
            // The search for the first byte stops at last, the final place where the whole needle
            // fits, so the comparison cannot read past the haystack. For 'ab' in 'aab' last is 1:
            // position 0 fails on the second byte, and position 1 matches.
            p = static_cast<const byte *>(memchr(p, needle[0], last - p + 1));
            if (p == nullptr) {
                return nullptr;
            }
            if (memcmp(p + 1, needle + 1, nlen - 1) == 0) {
                return p;
            }
        }
    } else {
        for (const byte *p = haystack + (hlen - nlen);; --p) {
            if (memcmp(p, needle, nlen) == 0) {
                return p;
            }
            // Tested before the decrement, so p never moves in front of the haystack. The for
            // statement has no condition of its own, and this break is its way out when nothing
            // matches.
            if (p == haystack) {
                break;
            }
        }
    }
    return nullptr;
}

// Data of a needle for a bytes-like haystack: bytes, bytearray or, when
// allow_int, an int 0-255 stored in *byte_store.
static const byte *bytes_needle(const zv_obj_type_t *kind, zv_obj_t needle, size_t *len, byte *byte_store,
                                bool allow_int) {
    // For a bytes-like haystack an integer stands for one byte, so b'abc'.find(98) gives 1. The
    // value is kept in the caller's byte_store, which must live as long as the returned pointer is
    // in use.
    if (allow_int && kind != &zv_type_str && (zv_obj_is_small_int(needle) || zv_obj_is_int(needle))) {
        zv_int_t v = zv_obj_get_int(needle);
        if (v < 0 || v > 255) {
            zv_raise_ValueError(ZV_MSG("bytes value out of range"));
        }
        *byte_store = static_cast<byte>(v);
        *len = 1;
        return byte_store;
    }
    return arg_data_of_kind(kind, needle, len);
}

static zv_obj_t str_concat(zv_obj_t lhs, const zv_obj_type_t *kind, const byte *d1, size_t l1, zv_obj_t rhs,
                           const byte *d2, size_t l2) {
    // An empty operand lets the other be returned without a copy, but rhs qualifies only if it
    // already has the result's kind. For b'' + bytearray(b'x') the result must be bytes, so that
    // case goes on to build a new object.
    if (l1 == 0 && self_kind(rhs) == kind && zv_obj_is_str_or_bytes(rhs)) {
        return rhs;
    }
    if (l2 == 0) {
        return lhs;
    }
    vstr_t vstr;
    vstr_init_len(&vstr, l1 + l2);
    memcpy(vstr.buf, d1, l1);
    memcpy(vstr.buf + l1, d2, l2);
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}

zv_obj_t zv_str_binary_op(zv_binary_op_t op, zv_obj_t lhs, zv_obj_t rhs) {
    // Both operands are reduced to their native parts before the kinds are read, so subclass
    // instances behave as the built-in types do and the result is a plain value.
    lhs = native_part(lhs);
    rhs = native_part(rhs);
    const zv_obj_type_t *kind = self_kind(lhs);
    bool lhs_is_str = kind == &zv_type_str;
    size_t l1;
    const byte *d1 = str_data_len(lhs, &l1);

    // Formatting is split off first because its right operand may be of any type. The checks below
    // would turn away a tuple or a number.
    if (op == ZV_BINARY_OP_MODULO || op == ZV_BINARY_OP_INPLACE_MODULO) {
        return zv_str_modulo_format(lhs, rhs);
    }
    if (op == ZV_BINARY_OP_MULTIPLY || op == ZV_BINARY_OP_INPLACE_MULTIPLY ||
        op == ZV_BINARY_OP_REVERSE_MULTIPLY) {
        zv_int_t n;
        // The repeat count must be an integer, and any other operand leaves the operator
        // unanswered. A count of 0 or below gives the empty value, so 'ab' * -1 is ''.
        if (!zv_obj_get_int_maybe(rhs, &n)) {
            return ZV_WORD_NULL;
        }
        if (n <= 0 || l1 == 0) {
            return empty_of_kind(kind);
        }
        if (n == 1) {
            return lhs;
        }
        size_t total = zv_seq_multiply_len(l1, static_cast<size_t>(n));
        vstr_t vstr;
        vstr_init_len(&vstr, total);
        zv_seq_multiply(d1, 1, l1, static_cast<size_t>(n), vstr.buf);
        return zv_obj_new_str_type_from_vstr(kind, &vstr);
    }

    // The other operand's content, when it is of a compatible kind.
    size_t l2 = 0;
    const byte *d2 = nullptr;
    if (lhs_is_str) {
        if (is_str_value(rhs)) {
            d2 = str_data_len(rhs, &l2);
        } else if (op == ZV_BINARY_OP_CONTAINS) {
            zv_raise_str_implicit_conversion(rhs);
        } else {
            return ZV_WORD_NULL;
        }
    } else {
        // An integer on the left of "in" asks for one byte value, as in 98 in b'abc'. It has to be
        // handled ahead of the buffer request below, which looks for content and not for a number.
        if (op == ZV_BINARY_OP_CONTAINS && (zv_obj_is_small_int(rhs) || zv_obj_is_int(rhs))) {
            byte b;
            d2 = bytes_needle(kind, rhs, &l2, &b, true);
            return zv_obj_new_bool(find_subbytes(d1, l1, d2, l2, true) != nullptr);
        }
        if (zv_obj_is_str_or_bytes(rhs)) {
            d2 = str_data_len(rhs, &l2);
        } else {
            zv_buffer_info_t info;
            // Any object with a readable buffer can be the right operand, so bytes can be joined
            // to or compared with a bytearray. Without a buffer the operator is left unanswered.
            if (!zv_get_buffer(rhs, &info, ZV_BUFFER_READ)) {
                return ZV_WORD_NULL;
            }
            d2 = static_cast<const byte *>(info.buf);
            l2 = info.len;
        }
        if (is_str_value(rhs) && op != ZV_BINARY_OP_ADD && op != ZV_BINARY_OP_INPLACE_ADD &&
            op != ZV_BINARY_OP_CONTAINS) {
            // bytes compared with str: never equal, not ordered.
            return ZV_WORD_NULL;
        }
    }

    switch (op) {
        case ZV_BINARY_OP_ADD:
        case ZV_BINARY_OP_INPLACE_ADD:
            return str_concat(lhs, kind, d1, l1, rhs, d2, l2);
        case ZV_BINARY_OP_CONTAINS:
            return zv_obj_new_bool(find_subbytes(d1, l1, d2, l2, true) != nullptr);
        case ZV_BINARY_OP_EQUAL:
            // Two string values go through zv_obj_str_equal, where lengths and stored hashes can
            // settle the answer before the bytes are read. Other buffers carry no hash and take
            // the byte comparison below.
            if (zv_obj_is_str_or_bytes(rhs)) {
                return zv_obj_new_bool(zv_obj_str_equal(lhs, rhs));
            }
            [[fallthrough]];
        case ZV_BINARY_OP_NOT_EQUAL:
        case ZV_BINARY_OP_LESS:
        case ZV_BINARY_OP_LESS_EQUAL:
        case ZV_BINARY_OP_MORE:
        case ZV_BINARY_OP_MORE_EQUAL:
            return zv_obj_new_bool(zv_seq_cmp_bytes(op, d1, l1, d2, l2));
        default:
            return ZV_WORD_NULL;
    }
}

// ---- buffer ------------------------------------------------------------------------

static zv_int_t str_get_buffer(zv_obj_t self, zv_buffer_info_t *info, zv_uint_t flags) {
    // A string may share its content with other objects or be interned, so a writable view would
    // change them as well. A non-zero result refuses the request.
    if (flags & ZV_BUFFER_WRITE) {
        return 1;  // read-only
    }
    size_t len;
    // The info structure wants a non-const pointer, hence the cast. Requests for writing were
    // turned away above, so the buffer goes out for reading alone.
    info->buf = const_cast<byte *>(str_data_len(self, &len));
    info->len = len;
    info->typecode = 'B';
    return 0;
}

// ---- search methods -------------------------------------------------------------------

// The byte range [*begin, *end) of self selected by optional start and end
// arguments: code-point indexes for str, byte indexes otherwise, clamped like
// slice bounds; None means the whole.
// Returns false when the start lies beyond the end: such a range selects
// nothing, not even an empty match at the end.
static bool get_range(const zv_obj_type_t *kind, const byte *data, size_t len, size_t n_args,
                      const zv_obj_t *args, size_t first, const byte **begin, const byte **end) {
    bool selects = true;
    *begin = data;
    *end = data + len;
    // first is the position of the start argument in args, and the end argument follows it. Both
    // are converted to pointers here, so the search code works on bytes for str and bytes alike.
    if (n_args > first && args[first] != ZV_CONST_NONE) {
        if (kind == &zv_type_str) {
            *begin = str_index_to_ptr(kind, data, len, args[first], true);
        } else {
            *begin = data + zv_get_index(kind, len, args[first], true);
        }
        // After clamping, a start at the very end may have been given as exactly the length or as
        // something larger, and the two differ for an empty needle: 'abc'.find('', 3) is 3, but
        // 'abc'.find('', 4) is -1. The original argument is therefore looked at again.
        if (*begin == data + len) {
            zv_int_t i;
            if (zv_obj_is_int(args[first]) && !zv_obj_is_small_int(args[first])) {
                selects = zv_obj_int_sign(args[first]) <= 0;  // a huge start selects nothing
            } else if (zv_obj_get_int_maybe(args[first], &i) && i > 0 &&
                static_cast<size_t>(i) > (kind == &zv_type_str ? utf8_charlen(data, len) : len)) {
                selects = false;
            }
        }
    }
    if (n_args > first + 1 && args[first + 1] != ZV_CONST_NONE) {
        if (kind == &zv_type_str) {
            *end = str_index_to_ptr(kind, data, len, args[first + 1], true);
        } else {
            *end = data + zv_get_index(kind, len, args[first + 1], true);
        }
    }
    // The order of the two pointers is tested as well, so 'abc'.find('', 2, 1) finds nothing. When
    // false is returned, end - begin may be negative, and callers must not use it as a length.
    return selects && *begin <= *end;
}

// Serves find, rfind, index and rindex. forward picks the first or the last match, and is_index
// decides whether a miss raises ValueError or returns -1.
static zv_obj_t str_finder(size_t n_args, const zv_obj_t *args, bool forward, bool is_index) {
    const zv_obj_type_t *kind = self_kind(args[0]);
    size_t hlen, nlen;
    const byte *haystack = self_data(args[0], &hlen);
    byte b;
    // b supplies the storage when the needle is an integer, so it is declared beside the needle
    // and lives until the search is done.
    const byte *needle = bytes_needle(kind, args[1], &nlen, &b, true);
    const byte *begin, *end;
    const byte *p = nullptr;
    if (get_range(kind, haystack, hlen, n_args, args, 2, &begin, &end)) {
        p = find_subbytes(begin, end - begin, needle, nlen, forward);
    }
    if (p == nullptr) {
        if (is_index) {
            zv_raise_ValueError(ZV_MSG("substring not found"));
        }
        return ZV_OBJ_NEW_SMALL_INT(-1);
    }
    // The position is counted from the start of the whole string, even when a range was given. In
    // 'héllo' the first l is at byte 3, as é takes two bytes, and the result for a str is 2.
    size_t pos = kind == &zv_type_str ? utf8_ptr_to_index(haystack, p) : static_cast<size_t>(p - haystack);
    return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(pos));
}

static zv_obj_t str_find(size_t n_args, const zv_obj_t *args) { return str_finder(n_args, args, true, false); }
static zv_obj_t str_rfind(size_t n_args, const zv_obj_t *args) { return str_finder(n_args, args, false, false); }
static zv_obj_t str_index(size_t n_args, const zv_obj_t *args) { return str_finder(n_args, args, true, true); }
static zv_obj_t str_rindex(size_t n_args, const zv_obj_t *args) { return str_finder(n_args, args, false, true); }
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_find_obj, 2, 4, str_find);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rfind_obj, 2, 4, str_rfind);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_index_obj, 2, 4, str_index);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rindex_obj, 2, 4, str_rindex);

static zv_obj_t str_count(size_t n_args, const zv_obj_t *args) {
    const zv_obj_type_t *kind = self_kind(args[0]);
    size_t hlen, nlen;
    const byte *haystack = self_data(args[0], &hlen);
    byte b;
    const byte *needle = bytes_needle(kind, args[1], &nlen, &b, true);
    const byte *begin, *end;
    if (!get_range(kind, haystack, hlen, n_args, args, 2, &begin, &end)) {
        return ZV_OBJ_NEW_SMALL_INT(0);
    }
    size_t n = 0;
    if (nlen == 0) {
        // An empty needle matches before each character and once at the end of the range, so
        // 'abc'.count('') is 4.
        n = (kind == &zv_type_str ? utf8_charlen(begin, end - begin) : static_cast<size_t>(end - begin)) + 1;
    } else {
        // Non-overlapping matches, left to right. Searching every byte finds
        // the same matches as stepping a str by code points: a str needle
        // starts with a byte that begins a code point, so it can only match
        // where one begins.
        for (const byte *p = begin; (p = find_subbytes(p, end - p, needle, nlen, true)) != nullptr; p += nlen) {
            ++n;
        }
    }
    return ZV_OBJ_NEW_SMALL_INT(static_cast<zv_int_t>(n));
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_count_obj, 2, 4, str_count);

static zv_obj_t str_starts_ends_with(size_t n_args, const zv_obj_t *args, bool at_start) {
    const zv_obj_type_t *kind = self_kind(args[0]);
    size_t len;
    const byte *data = self_data(args[0], &len);
    const byte *begin, *end;
    // The answer is kept for later instead of returning at once, so a prefix of the wrong type
    // still raises when the range selects nothing.
    bool selects = get_range(kind, data, len, n_args, args, 2, &begin, &end);
    size_t n_cand = 1;
    const zv_obj_t *cands = &args[1];
    // A tuple gives several candidates and the first match ends the loop. Any other argument is
    // treated as a single candidate through the pointer to args[1]. An empty tuple leaves no
    // candidates, and the result is False.
    zv_obj_t cand_tuple = zv_seq_as_native(args[1], &zv_type_tuple);
    if (cand_tuple != ZV_WORD_NULL) {
        zv_obj_t *items;
        zv_obj_tuple_get(cand_tuple, &n_cand, &items);
        cands = items;
    }
    for (size_t i = 0; i < n_cand; ++i) {
        size_t plen;
        const byte *prefix = arg_data_of_kind(kind, cands[i], &plen);
        // A candidate longer than the range cannot match. Skipping it here also keeps end - plen
        // and the comparison inside the data.
        if (!selects || static_cast<size_t>(end - begin) < plen) {
            continue;
        }
        const byte *at = at_start ? begin : end - plen;
        if (memcmp(at, prefix, plen) == 0) {
            return ZV_CONST_TRUE;
        }
    }
    return ZV_CONST_FALSE;
}

static zv_obj_t str_startswith(size_t n_args, const zv_obj_t *args) { return str_starts_ends_with(n_args, args, true); }
static zv_obj_t str_endswith(size_t n_args, const zv_obj_t *args) { return str_starts_ends_with(n_args, args, false); }
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_startswith_obj, 2, 4, str_startswith);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_endswith_obj, 2, 4, str_endswith);

// ---- splitting and joining ----------------------------------------------------------------

// Whitespace splitting: the start of the next word at or after s (top if none)
// and the end of the word starting at s.
static inline const byte *skip_space(const byte *s, const byte *top) {
    // The test is made on single bytes. The limit is checked before the byte is read, so both
    // helpers can be called with s equal to top.
    while (s < top && unichar_isspace(*s)) {
        ++s;
    }
    return s;
}
static inline const byte *skip_word(const byte *s, const byte *top) {
    while (s < top && !unichar_isspace(*s)) {
        ++s;
    }
    return s;
}

// Both passes must walk the text in the same way, because the list is created with the number of
// pieces the first pass counted. A change to the rules in one pass has to be made in the other
// too.
static zv_obj_t split_impl(zv_obj_t self, zv_obj_t sep, zv_int_t maxsplit) {
    const zv_obj_type_t *kind = self_kind(self);
    size_t len;
    const byte *s = self_data(self, &len);
    const byte *top = s + len;
    // A first pass counts the pieces, so the list is allocated once at its
    // final size and filled in place (no growth while the pieces are made).
    size_t n = 0;
    const byte *sep_data = nullptr;
    size_t sep_len = 0;
    if (sep == ZV_CONST_NONE) {
        // Runs of whitespace separate words; no empty words; once maxsplit
        // words are cut, the rest from the next word start is the last piece.
        zv_int_t left = maxsplit;
        for (const byte *p = skip_space(s, top); p < top; ++n) {
            if (left == 0) {
                ++n;
                break;
            }
            // Steps over a word and the space after it, so p is at the next word or at top. For 'a
            // b c' with maxsplit 1 the first round counts 'a', the second finds left at 0 and
            // counts the rest 'b c' as one piece, giving 2.
            p = skip_space(skip_word(p, top), top);
            if (left > 0) {
                --left;
            }
        }
    } else {
        sep_data = arg_data_of_kind(kind, sep, &sep_len);
        // An empty separator would match without moving p forward, so the counting loop below
        // would not end for an unlimited split.
        if (sep_len == 0) {
            zv_raise_ValueError(ZV_MSG("empty separator"));
        }
        // There is one more piece than there are cuts, so the count starts at 1. An empty text
        // with a separator thus gives one empty piece, while whitespace splitting gives an empty
        // list.
        n = 1;
        zv_int_t left = maxsplit;
        // A negative limit is never counted down and so never reaches 0, which makes it mean "no
        // limit". 'a,b,c' with limit 1 makes one cut and ends with n at 2.
        for (const byte *p = s; left != 0; ++n) {
            p = find_subbytes(p, top - p, sep_data, sep_len, true);
            if (p == nullptr) {
                break;
            }
            p += sep_len;
            if (left > 0) {
                --left;
            }
        }
    }
    zv_obj_t res = zv_obj_new_list(n, nullptr);
    if (n == 0) {
        return res;
    }
    size_t res_len;
    zv_obj_t *items;
    zv_obj_list_get(res, &res_len, &items);
    // Slots not yet filled hold null, which the collector skips.
    if (sep == ZV_CONST_NONE) {
        const byte *p = skip_space(s, top);
        for (size_t i = 0; i + 1 < n; ++i) {
            // The last piece is left out of this loop because it may contain whitespace when the
            // limit was reached.
            const byte *end = skip_word(p, top);
            items[i] = zv_obj_new_str_of_type(kind, p, end - p);
            p = skip_space(end, top);
        }
        // The last piece is a word, or with maxsplit reached the whole rest.
        const byte *end = static_cast<zv_int_t>(n) - 1 == maxsplit ? top : skip_word(p, top);
        items[n - 1] = zv_obj_new_str_of_type(kind, p, end - p);
        return res;
    }
    const byte *p = s;
    for (size_t i = 0; i + 1 < n; ++i) {
        // No null test is needed, since the counting pass found at least n - 1 separators by the
        // same steps over the same data.
        const byte *cut = find_subbytes(p, top - p, sep_data, sep_len, true);
        items[i] = zv_obj_new_str_of_type(kind, p, cut - p);
        p = cut + sep_len;
    }
    // The rest of the text becomes the last piece, whatever separators it still holds. When the
    // text ends in a separator, p equals top and the piece is empty.
    items[n - 1] = zv_obj_new_str_of_type(kind, p, top - p);
    return res;
}

// Shared by split and rsplit, and the order here fixes the order of the parsed values: 0 is the
// separator, 1 the limit. The defaults ask for whitespace splitting without a limit.
static const zv_arg_t split_allowed_args[] = {
    {ZV_QSTR_sep, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
    {ZV_QSTR_maxsplit, ZV_ARG_INT, {.u_int = -1}},
};

static zv_obj_t str_split(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    zv_arg_val_t vals[2];
    // self is passed over, so the first parsed position is sep.
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, split_allowed_args, vals);
    return split_impl(pos_args[0], vals[0].u_obj, vals[1].u_int);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(str_split_obj, 1, str_split);

static zv_obj_t str_rsplit(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    zv_arg_val_t vals[2];
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, split_allowed_args, vals);
    zv_obj_t self = pos_args[0];
    zv_obj_t sep = vals[0].u_obj;
    zv_int_t maxsplit = vals[1].u_int;
    // Without a limit the cut is made by the forward splitter. What follows handles a limit of 0
    // or more, where the side the cutting starts from decides which pieces stay whole.
    if (maxsplit < 0) {
        return split_impl(self, sep, maxsplit);
    }
    if (sep == ZV_CONST_NONE) {
        zv_raise_NotImplementedError(ZV_MSG("rsplit(None,n)"));
    }
    const zv_obj_type_t *kind = self_kind(self);
    size_t len, sep_len;
    const byte *s = self_data(self, &len);
    const byte *sep_data = arg_data_of_kind(kind, sep, &sep_len);
    if (sep_len == 0) {
        zv_raise_ValueError(ZV_MSG("empty separator"));
    }
    // Cut from the right into a list sized for the worst case, then drop the
    // unused front slots.
    // At most len / sep_len cuts are possible, whatever maxsplit asks.
    size_t n = static_cast<size_t>(maxsplit);
    if (n > len / sep_len) {
        n = len / sep_len;
    }
    // One slot more than the number of cuts. 'a,b,c' with limit 9 is bounded to 5 cuts and gets 6
    // slots, while with limit 1 it gets 2 and becomes 'a,b' and 'c'.
    n += 1;
    zv_obj_t res = zv_obj_new_list(n, nullptr);
    size_t res_len;
    zv_obj_t *items;
    zv_obj_list_get(res, &res_len, &items);
    const byte *top = s + len;
    size_t idx = n;
    // Slot 0 is kept free for the piece left of the last cut, so the loop ends at 1 even if more
    // separators remain.
    while (idx > 1) {
        const byte *p = find_subbytes(s, top - s, sep_data, sep_len, false);
        if (p == nullptr) {
            break;
        }
        zv_obj_t piece = zv_obj_new_str_of_type(kind, p + sep_len, top - (p + sep_len));
        // The item pointer is fetched again after each piece is created, so no pointer taken
        // before an allocation is used after it.
        zv_obj_list_get(res, &res_len, &items);
        items[--idx] = piece;
        // The search area now ends where the separator began, so the next backward search sees
        // just the text to its left.
        top = p;
    }
    zv_obj_t first = zv_obj_new_str_of_type(kind, s, top - s);
    zv_obj_list_get(res, &res_len, &items);
    items[--idx] = first;
    // Fewer cuts than slots leave a gap in front. In the 'a,b,c' example with 6 slots the pieces
    // sit in slots 3 to 5. They are moved down to 0 to 2, and the list is cut to length 3.
    if (idx > 0) {
        memmove(items, items + idx, (n - idx) * sizeof(zv_obj_t));
        zv_obj_list_set_len(res, n - idx);
    }
    return res;
}
ZV_DEFINE_CONST_FUN_OBJ_KW(str_rsplit_obj, 1, str_rsplit);

static zv_obj_t str_splitlines(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    static const zv_arg_t allowed[] = {
        {ZV_QSTR_keepends, ZV_ARG_BOOL, {.u_bool = false}},
    };
    zv_arg_val_t vals[1];
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 1, allowed, vals);
    bool keepends = vals[0].u_bool;
    const zv_obj_type_t *kind = self_kind(pos_args[0]);
    size_t len;
    const byte *s = self_data(pos_args[0], &len);
    const byte *top = s + len;
    zv_obj_t res = zv_obj_new_list(0, nullptr);
    // The loop runs as long as text remains, so a final line break adds no empty line: 'a\n' gives
    // one piece. An empty text gives an empty list.
    while (s < top) {
        const byte *e = s;
        while (e < top && *e != '\n' && *e != '\r') {
            ++e;
        }
        const byte *next = e;
        if (next < top) {
            // A carriage return followed by a newline is one line end of two bytes. Taken
            // separately, 'a\r\nb' would gain an empty line in the middle.
            next += (*next == '\r' && next + 1 < top && next[1] == '\n') ? 2 : 1;
        }
        // next includes the line end and e stops before it, so the flag just chooses where the
        // piece ends. Scanning goes on from next in both cases.
        zv_obj_list_append(res, zv_obj_new_str_of_type(kind, s, (keepends ? next : e) - s));
        s = next;
    }
    return res;
}
ZV_DEFINE_CONST_FUN_OBJ_KW(str_splitlines_obj, 1, str_splitlines);

static zv_obj_t str_partitioner(zv_obj_t self, zv_obj_t sep, bool forward) {
    const zv_obj_type_t *kind = self_kind(self);
    size_t len, sep_len;
    const byte *s = self_data(self, &len);
    const byte *sep_data = arg_data_of_kind(kind, sep, &sep_len);
    if (sep_len == 0) {
        zv_raise_ValueError(ZV_MSG("empty separator"));
    }
    zv_obj_t items[3];
    // partition cuts at the first separator and rpartition at the last. Without a separator the
    // whole text goes to the side where the search began: ('abc', '', '') for partition and ('',
    // '', 'abc') for rpartition.
    const byte *p = find_subbytes(s, len, sep_data, sep_len, forward);
    if (p == nullptr) {
        // Empty parts of a bytearray must be distinct objects: each is mutable.
        items[0] = forward ? self_or_copy(self, kind) : empty_of_kind(kind);
        items[1] = empty_of_kind(kind);
        items[2] = forward ? empty_of_kind(kind) : self_or_copy(self, kind);
        return zv_obj_new_tuple(3, items);
    }
    items[0] = zv_obj_new_str_of_type(kind, s, p - s);
    // The separator object itself is reused when it has the kind of the result. A bytearray
    // separator on a bytes self has to be converted, so that the three parts agree in type.
    items[1] = self_kind(sep) == kind ? sep : zv_obj_new_str_of_type(kind, sep_data, sep_len);
    items[2] = zv_obj_new_str_of_type(kind, p + sep_len, s + len - (p + sep_len));
    return zv_obj_new_tuple(3, items);
}

static zv_obj_t str_partition(zv_obj_t self, zv_obj_t sep) { return str_partitioner(self, sep, true); }
static zv_obj_t str_rpartition(zv_obj_t self, zv_obj_t sep) { return str_partitioner(self, sep, false); }
ZV_DEFINE_CONST_FUN_OBJ_2(str_partition_obj, str_partition);
ZV_DEFINE_CONST_FUN_OBJ_2(str_rpartition_obj, str_rpartition);

static zv_obj_t str_join(zv_obj_t self, zv_obj_t iterable) {
    const zv_obj_type_t *kind = self_kind(self);
    size_t n;
    zv_obj_t *items;
    // The items are needed twice, once for sizing and once for copying, and an iterator can be run
    // just once. Anything other than a list or tuple is therefore collected into a list first.
    if (!zv_obj_is_type(iterable, &zv_type_list) && !zv_obj_is_type(iterable, &zv_type_tuple)) {
        zv_obj_t list = zv_obj_new_list(0, nullptr);
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t iter = zv_getiter(iterable, &iter_buf);
        zv_obj_t item;
        while ((item = zv_iternext(iter)) != ZV_WORD_STOP) {
            zv_obj_list_append(list, item);
        }
        iterable = list;
    }
    zv_obj_get_array(iterable, &n, &items);
    // Read after the iteration: Python code run by it may resize a bytearray self.
    size_t sep_len;
    const byte *sep = self_data(self, &sep_len);
    // First pass: check the kinds and size the result.
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        // The kind is checked on the native part, so subclass instances can be joined. The error
        // is raised before the output buffer is allocated.
        zv_obj_t item = native_part(items[i]);
        bool ok = kind == &zv_type_str ? is_str_value(item)
                                       : ((zv_obj_is_str_or_bytes(item) && !is_str_value(item)) ||
                                          zv_obj_is_type(item, &zv_type_bytearray));
        if (!ok) {
            zv_raise_TypeError(ZV_MSG("join expects a list of str/bytes objects consistent with self object"));
        }
        size_t l;
        self_data(items[i], &l);
        // The separator counts for each item except the first. Joining 'a' and 'bc' with ', '
        // needs 1 + 2 + 2 = 5 bytes.
        total += l + (i > 0 ? sep_len : 0);
    }
    // A single item of the right kind is its own result. This is ruled out for a bytearray, whose
    // caller would then hold an alias of the item.
    if (n == 1 && kind != &zv_type_bytearray && self_kind(items[0]) == kind) {
        return items[0];
    }
    vstr_t vstr;
    // The copying below has no bounds checks and relies on the total from the first pass. Nothing
    // that could change an item's size may be placed between the two.
    vstr_init_len(&vstr, total);
    char *out = vstr.buf;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            memcpy(out, sep, sep_len);
            out += sep_len;
        }
        size_t l;
        const byte *d = self_data(items[i], &l);
        memcpy(out, d, l);
        out += l;
    }
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_2(str_join_obj, str_join);

// ---- transformations --------------------------------------------------------------------

enum strip_kind_t { STRIP_LEFT = 1, STRIP_RIGHT = 2, STRIP_BOTH = 3 };

// Is the code point at p (clen bytes) one of the code points in chars?
static bool in_strip_set(const byte *p, size_t clen, const byte *chars, size_t chars_len) {
    const byte *top = chars + chars_len;
    for (const byte *c = chars; c < top;) {
        // The set is walked one code point at a time, so a match cannot start in the middle of a
        // character. Comparing the lengths first also keeps memcmp within the character at p.
        size_t n = utf8_seq_len(*c);
        if (n == clen && memcmp(c, p, n) == 0) {
            return true;
        }
        c += n;
    }
    return false;
}

// A set of bytes to strip, one bit per byte value.
struct strip_byte_set_t {
    uint32_t bits[8];
    // The word is chosen by the value divided by 32 and the bit by the remainder. The letter a,
    // 97, is bit 1 of word 3.
    bool has(byte b) const { return (bits[b / 32] >> (b % 32)) & 1; }
};

static zv_obj_t str_uni_strip(strip_kind_t type, size_t n_args, const zv_obj_t *args) {
    static constexpr strip_byte_set_t whitespace = {{(1u << '\t') | (1u << '\n') | (1u << '\v') | (1u << '\f') | (1u << '\r'),
                                                     1u << (' ' - 32), 0, 0, 0, 0, 0, 0}};
    const zv_obj_type_t *kind = self_kind(args[0]);
    bool is_str = kind == &zv_type_str;
    size_t len;
    const byte *s = self_data(args[0], &len);
    const byte *chars = nullptr;
    size_t chars_len = 0;
    // Matching is per byte with a byte set, except for a str whose chars hold
    // a non-ASCII code point, which is matched per code point. (A set of
    // ASCII chars can never match a code point above 127, and no byte of one
    // is below 128, so the byte test gives the same answer for a str.)
    strip_byte_set_t set = whitespace;
    bool per_byte = true;
    if (n_args > 1 && args[1] != ZV_CONST_NONE) {
        chars = arg_data_of_kind(kind, args[1], &chars_len);
        per_byte = !is_str || utf8_is_ascii(chars, chars_len);
        // Explicit chars replace the whitespace set instead of adding to it, so the default bits
        // are cleared here. In the code-point case the set stays empty and is not consulted.
        set = {};
        for (size_t i = 0; per_byte && i < chars_len; ++i) {
            set.bits[chars[i] / 32] |= 1u << (chars[i] % 32);
        }
    }
    const byte *begin = s, *end = s + len;
    if (per_byte) {
        // The kinds are bit flags: STRIP_BOTH is 3, which contains both 1 and 2, and so takes both
        // branches.
        if (type & STRIP_LEFT) {
            while (begin < end && set.has(*begin)) {
                ++begin;
            }
        }
        if (type & STRIP_RIGHT) {
            // The bound is the moved begin, not s. When everything is stripped the two pointers
            // meet and cannot cross, so the length below is 0 and not negative.
            while (end > begin && set.has(end[-1])) {
                --end;
            }
        }
    } else {
        if (type & STRIP_LEFT) {
            while (begin < end) {
                size_t n = utf8_seq_len(*begin);
                if (!in_strip_set(begin, n, chars, chars_len)) {
                    break;
                }
                begin += n;
            }
        }
        if (type & STRIP_RIGHT) {
            while (end > begin) {
                const byte *last = end - 1;
                // Goes back from the last byte to the lead byte of its character. For é, stored as
                // C3 A9, last moves from A9 to C3 and the two bytes are compared as one character.
                while (last > begin && utf8_is_continuation(*last)) {
                    --last;
                }
                if (!in_strip_set(last, end - last, chars, chars_len)) {
                    break;
                }
                end = last;
            }
        }
    }
    // Comes before the unchanged case, so an empty text gives the shared empty value and, for a
    // bytearray, a new object.
    if (begin == end) {
        return empty_of_kind(kind);
    }
    if (begin == s && end == s + len) {
        return self_or_copy(args[0], kind);
    }
    return zv_obj_new_str_of_type(kind, begin, end - begin);
}

static zv_obj_t str_strip(size_t n_args, const zv_obj_t *args) { return str_uni_strip(STRIP_BOTH, n_args, args); }
static zv_obj_t str_lstrip(size_t n_args, const zv_obj_t *args) { return str_uni_strip(STRIP_LEFT, n_args, args); }
static zv_obj_t str_rstrip(size_t n_args, const zv_obj_t *args) { return str_uni_strip(STRIP_RIGHT, n_args, args); }
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_strip_obj, 1, 2, str_strip);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_lstrip_obj, 1, 2, str_lstrip);
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_rstrip_obj, 1, 2, str_rstrip);

static zv_obj_t str_replace(size_t n_args, const zv_obj_t *args) {
    const zv_obj_type_t *kind = self_kind(args[0]);
    bool is_str = kind == &zv_type_str;
    // -1 stands for no limit. A negative count from the caller has the same effect, since the
    // limit is tested only when max_rep is at least 0.
    zv_int_t max_rep = -1;
    if (n_args == 4) {
        max_rep = zv_obj_get_int(args[3]);
        if (max_rep == 0) {
            return self_or_copy(args[0], kind);
        }
    }
    size_t len, old_len, new_len;
    const byte *s = self_data(args[0], &len);
    const byte *old = arg_data_of_kind(kind, args[1], &old_len);
    const byte *nw = arg_data_of_kind(kind, args[2], &new_len);
    // The text cannot contain something longer than itself. An empty text with an empty old passes
    // this test and gets one replacement.
    if (len < old_len) {
        return self_or_copy(args[0], kind);
    }
    const byte *top = s + len;
    // Two passes: count and size, then build. An empty `old` matches before
    // every code point (byte for bytes) and at the end.
    size_t n_rep = 0;
    vstr_t vstr;
    char *out = nullptr;
    // out tells the passes apart: it is null while counting and points into the new buffer while
    // building. The same loop serves both, so the size and the writing cannot disagree about where
    // the matches are.
    for (int pass = 0; pass < 2; ++pass) {
        size_t done = 0;
        const byte *p = s;
        const byte *copied = s;
        for (;;) {
            if (max_rep >= 0 && done == static_cast<size_t>(max_rep)) {
                break;
            }
            const byte *hit;
            if (old_len == 0) {
                if (p > top) {
                    break;
                }
                // An empty old matches at p without a search. Replacing '' by '-' in 'ab' hits
                // before a, before b and at the end, giving '-a-b-' with 3 replacements.
                hit = p;
            } else {
                hit = find_subbytes(p, top - p, old, old_len, true);
                if (hit == nullptr) {
                    break;
                }
            }
            if (out != nullptr) {
                memcpy(out, copied, hit - copied);
                out += hit - copied;
                memcpy(out, nw, new_len);
                out += new_len;
            }
            // copied marks how much of the source has been dealt with. The next hit writes the
            // stretch from there up to itself and then the replacement, so the old text is left
            // out.
            copied = hit + old_len;
            ++done;
            if (old_len == 0) {
                // The match at the very end is the last one. Stopping here also keeps p from being
                // moved past the end of the text.
                if (hit == top) {
                    break;
                }
                // For a str the step covers a whole code point, so nothing is inserted between the
                // bytes of one character.
                p = is_str ? utf8_next_char(hit) : hit + 1;
            } else {
                p = copied;
            }
        }
        if (pass == 0) {
            n_rep = done;
            if (n_rep == 0) {
                return self_or_copy(args[0], kind);
            }
            // Replacing ',' by '--' in 'a,b,c' gives 5 + 2 * 2 - 2 * 1 = 7 bytes. The total is
            // used for the allocation only after the limit test that follows.
            size_t total = len + n_rep * new_len - n_rep * old_len;
            // Written as a division so that the test itself cannot overflow. It limits the growth
            // for each replacement to what still fits below ZV_SMALL_INT_MAX, and a result that
            // does not grow needs no test.
            if (new_len > old_len && (new_len - old_len) > (static_cast<size_t>(ZV_SMALL_INT_MAX) - len) / n_rep) {
                zv_raise_msg(&zv_type_OverflowError, ZV_MSG("small int overflow"));
            }
            vstr_init_len(&vstr, total);
            out = vstr.buf;
        } else {
            // What follows the last match has not been written yet, because the loop copies text
            // just in front of a hit.
            memcpy(out, copied, top - copied);
        }
    }
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(str_replace_obj, 3, 4, str_replace);

static zv_obj_t str_center(zv_obj_t self, zv_obj_t width_in) {
    const zv_obj_type_t *kind = self_kind(self);
    size_t len;
    const byte *s = self_data(self, &len);
    zv_int_t width = zv_obj_get_int(width_in);
    // The width is compared with characters, while the buffer is sized in bytes. For a str with é
    // the two differ, which is why len + pad is used for the allocation and not width.
    size_t n_chars = kind == &zv_type_str ? utf8_charlen(s, len) : len;
    if (width <= 0 || n_chars >= static_cast<size_t>(width)) {
        return self_or_copy(self, kind);
    }
    size_t pad = static_cast<size_t>(width) - n_chars;
    vstr_t vstr;
    vstr_init_len(&vstr, len + pad);
    // An odd amount of padding puts the extra space on the right: 'ab' in width 5 has a pad of 3,
    // one space in front and two behind.
    size_t left = pad / 2;
    memset(vstr.buf, ' ', left);
    memcpy(vstr.buf + left, s, len);
    memset(vstr.buf + left + len, ' ', pad - left);
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_2(str_center_obj, str_center);

static zv_obj_t str_caseconv(zv_obj_t self, bool upper) {
    const zv_obj_type_t *kind = self_kind(self);
    size_t len;
    const byte *s = self_data(self, &len);
    // Text with no letter to change is its own result (a fresh copy for a
    // bytearray or a subclass instance, which must not come back).
    size_t i = 0;
    while (i < len && !(upper ? unichar_islower(s[i]) : unichar_isupper(s[i]))) {
        ++i;
    }
    // The type test keeps the shortcut to exact values. An instance of a subclass falls through,
    // and with i equal to len the copy below builds a plain value with the same text.
    if (i == len && (zv_obj_is_qstr(self) || zv_obj_get_type(self) == kind)) {
        return self_or_copy(self, kind);
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len);
    // The first i bytes were found to need no change, so they are copied in one go and conversion
    // starts at the first letter that differs.
    memcpy(vstr.buf, s, i);
    for (; i < len; ++i) {
        vstr.buf[i] = static_cast<char>(upper ? unichar_toupper(s[i]) : unichar_tolower(s[i]));
    }
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}

static zv_obj_t str_lower(zv_obj_t self) { return str_caseconv(self, false); }
static zv_obj_t str_upper(zv_obj_t self) { return str_caseconv(self, true); }
ZV_DEFINE_CONST_FUN_OBJ_1(str_lower_obj, str_lower);
ZV_DEFINE_CONST_FUN_OBJ_1(str_upper_obj, str_upper);

// ---- classification ------------------------------------------------------------------------

static zv_obj_t str_uni_istype(zv_obj_t self, bool (*f)(unichar)) {
    size_t len;
    const byte *s = self_data(self, &len);
    // An empty text has no character of the class, so it is False. Without this line the loop
    // would be skipped and the result would be True.
    if (len == 0) {
        return ZV_CONST_FALSE;
    }
    // The predicate receives the bytes one at a time, not decoded code points, and the first
    // failure ends the scan.
    for (size_t i = 0; i < len; ++i) {
        if (!f(s[i])) {
            return ZV_CONST_FALSE;
        }
    }
    return ZV_CONST_TRUE;
}

// isupper / islower: every letter has the case and there is at least one letter.
static zv_obj_t str_uni_iscase(zv_obj_t self, bool upper) {
    size_t len;
    const byte *s = self_data(self, &len);
    bool seen = false;
    for (size_t i = 0; i < len; ++i) {
        // Characters that are not letters are passed over, so 'A1'.isupper() is True, while '123'
        // has no letter and gives False.
        if (unichar_isalpha(s[i])) {
            if ((upper ? unichar_isupper(s[i]) : unichar_islower(s[i])) == false) {
                return ZV_CONST_FALSE;
            }
            seen = true;
        }
    }
    return zv_obj_new_bool(seen);
}

// str_uni_istype takes a pointer to a function of exactly this signature. The three wrappers
// supply one for each classification method below.
static bool isspace_fn(unichar c) { return unichar_isspace(c); }
static bool isalpha_fn(unichar c) { return unichar_isalpha(c); }
static bool isdigit_fn(unichar c) { return unichar_isdigit(c); }
static zv_obj_t str_isspace(zv_obj_t self) { return str_uni_istype(self, isspace_fn); }
static zv_obj_t str_isalpha(zv_obj_t self) { return str_uni_istype(self, isalpha_fn); }
static zv_obj_t str_isdigit(zv_obj_t self) { return str_uni_istype(self, isdigit_fn); }
static zv_obj_t str_isupper(zv_obj_t self) { return str_uni_iscase(self, true); }
static zv_obj_t str_islower(zv_obj_t self) { return str_uni_iscase(self, false); }
ZV_DEFINE_CONST_FUN_OBJ_1(str_isspace_obj, str_isspace);
ZV_DEFINE_CONST_FUN_OBJ_1(str_isalpha_obj, str_isalpha);
ZV_DEFINE_CONST_FUN_OBJ_1(str_isdigit_obj, str_isdigit);
ZV_DEFINE_CONST_FUN_OBJ_1(str_isupper_obj, str_isupper);
ZV_DEFINE_CONST_FUN_OBJ_1(str_islower_obj, str_islower);

// ---- conversions ----------------------------------------------------------------------------

static const zv_arg_t codec_allowed_args[] = {
    {ZV_QSTR_encoding, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
    {ZV_QSTR_errors, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
};

static zv_obj_t str_encode(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    zv_arg_val_t vals[2];
    // The errors argument is parsed so that calls which pass it are accepted, but its value is not
    // used. vals[0] is the encoding, and None there means UTF-8.
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, codec_allowed_args, vals);
    return encode_to_bytes(pos_args[0], vals[0].u_obj);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_str_encode_obj, 1, str_encode);

static zv_obj_t bytes_decode(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args) {
    zv_arg_val_t vals[2];
    zv_arg_parse_all(n_args - 1, pos_args + 1, kw_args, 2, codec_allowed_args, vals);
    // The source may be bytes or another readable buffer, since decode_to_str deals with both and
    // shares the content only for exact bytes.
    return decode_to_str(pos_args[0], vals[0].u_obj);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_str_bytes_decode_obj, 1, bytes_decode);

// hex([sep]): also serves bytearray and memoryview (any readable buffer).
static zv_obj_t bytes_hex(size_t n_args, const zv_obj_t *args) {
    zv_buffer_info_t info;
    zv_get_buffer(args[0], &info, ZV_BUFFER_READ | ZV_BUFFER_RAISE_IF_UNSUPPORTED);
    const byte *data = static_cast<const byte *>(info.buf);
    // 0 marks "no separator", both when the argument is absent and when it is None.
    char sep = 0;
    if (n_args > 1 && args[1] != ZV_CONST_NONE) {
        size_t sep_len;
        const byte *sep_data = static_cast<const byte *>(static_cast<const void *>(
            zv_obj_str_get_data(args[1], &sep_len)));
        if (sep_len == 0) {
            zv_raise_ValueError(ZV_MSG("sep must be length 1."));
        }
        // The separator goes between ASCII digits of a str result, so it must
        // be one whole character: an ASCII byte.
        if (sep_data[0] >= 0x80) {
            zv_raise_ValueError(ZV_MSG("sep must be ASCII."));
        }
        sep = static_cast<char>(sep_data[0]);
    }
    // Handled apart because info.len - 1 in the size below would wrap for an empty buffer.
    if (info.len == 0) {
        return ZV_OBJ_NEW_QSTR(ZV_QSTR_);
    }
    // Two digits for a byte and one separator between neighbours: three bytes with a separator
    // need 6 + 2 = 8 characters, as in '01:ab:ff'. The loop fills exactly this many without a
    // bounds check.
    size_t out_len = info.len * 2 + (sep != 0 ? info.len - 1 : 0);
    vstr_t vstr;
    vstr_init_len(&vstr, out_len);
    static const char digits[] = "0123456789abcdef";
    char *out = vstr.buf;
    for (size_t i = 0; i < info.len; ++i) {
        if (i > 0 && sep != 0) {
            *out++ = sep;
        }
        *out++ = digits[data[i] >> 4];
        *out++ = digits[data[i] & 0xF];
    }
    // The output is hex digits and an ASCII separator, so it is valid UTF-8 and the check can be
    // left out.
    return zv_obj_new_str_from_utf8_vstr(&vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(zv_str_bytes_hex_obj, 1, 2, bytes_hex);

static zv_obj_t bytes_fromhex(zv_obj_t type_in, zv_obj_t str_in) {
    // As a class method this receives the class and not an instance. The result is a bytearray
    // only for exactly that class, and a subclass gets a plain bytes object.
    const zv_obj_type_t *type = static_cast<const zv_obj_type_t *>(ZV_OBJ_TO_PTR(type_in));
    size_t len;
    const byte *s = reinterpret_cast<const byte *>(zv_obj_str_get_data(str_in, &len));
    const byte *top = s + len;
    vstr_t vstr;
    // Two digits make one byte, so half the text length is enough room for the result. Spaces in
    // the text just leave some of it unused.
    vstr_init(&vstr, len / 2);
    for (;;) {
        while (s < top && unichar_isspace(*s)) {
            ++s;
        }
        if (s == top) {
            break;
        }
        // Whitespace is allowed between pairs but not inside one. '0a 1f' gives two bytes, whereas
        // '0 a' fails because the character after 0 is no digit. A single digit left at the end
        // fails on the length test.
        if (top - s < 2 || !unichar_isxdigit(s[0]) || !unichar_isxdigit(s[1])) {
            vstr_clear(&vstr);
            zv_raise_ValueError(ZV_MSG("non-hex digit"));
        }
        vstr_add_byte(&vstr, static_cast<byte>((unichar_xdigit_value(s[0]) << 4) | unichar_xdigit_value(s[1])));
        s += 2;
    }
    return zv_obj_new_str_type_from_vstr(type == &zv_type_bytearray ? type : &zv_type_bytes, &vstr);
}
static ZV_DEFINE_CONST_FUN_OBJ_2(bytes_fromhex_fun_obj, bytes_fromhex);
ZV_DEFINE_CONST_CLASSMETHOD_OBJ(zv_str_bytes_fromhex_obj, &bytes_fromhex_fun_obj);

// ---- str.format -------------------------------------------------------------------------

// Text of any object in the str form: the content of a str directly, else the
// object printed into tmp.
static const byte *obj_as_text(zv_obj_t arg, zv_print_kind_t kind, vstr_t *tmp, size_t *len) {
    // The caller must set tmp->buf to null beforehand. It stays null when the text is borrowed
    // from the object. Otherwise the result points into tmp, which the caller clears after its
    // last use of the text.
    if (kind == PRINT_STR && is_str_value(arg)) {
        return str_data_len(arg, len);
    }
    zv_print_t print;
    vstr_init_print(tmp, 16, &print);
    zv_obj_print_helper(&print, arg, kind);
    *len = tmp->len;
    return reinterpret_cast<const byte *>(tmp->buf);
}

// Decimal digits at *s (saturating well below the int range); -1 when none.
static int parse_decimal(const byte **s, const byte *top) {
    if (*s >= top || !unichar_isdigit(**s)) {
        return -1;
    }
    int v = 0;
    while (*s < top && unichar_isdigit(**s)) {
        // Digits beyond the limit are still consumed but no longer added, so the value cannot
        // overflow an int. Nine nines give 99999999: after eight digits the value is above
        // 26843545, and the ninth is dropped.
        if (v < 0x0FFFFFFF / 10) {
            v = v * 10 + (**s - '0');
        }
        ++*s;
    }
    return v;
}

ZV_NORETURN static void raise_unknown_format_code(char type, qstr type_name) {
    zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("unknown format code '%c' for object of type '%q'"), type,
                      type_name);
}

ZV_NORETURN static void raise_index_out_of_range(void) {
    zv_raise_msg_varg(&zv_type_IndexError, ZV_MSG("%q index out of range"), ZV_QSTR_tuple);
}

static inline bool is_align_char(byte c) {
    return c == '<' || c == '>' || c == '=' || c == '^';
}

// Formats one argument by a (fully expanded) spec into print.
static void format_one(const zv_print_t *print, zv_obj_t arg, const byte *spec, const byte *top) {
    char fill = 0, align = 0, sign = 0, type = 0;
    unsigned flags = 0;
    // With a spec, an int or float subclass instance formats as its number.
    arg = zv_obj_number_native(arg);
    // A bool formats as an integer once a spec is given. Without a spec the caller prints it
    // directly, and this function is not reached.
    bool is_int = zv_obj_is_int(arg) || zv_obj_is_bool(arg);
    bool is_number = is_int || zv_obj_is_float(arg);
    const byte *s = spec;
    // The second character is tested first, so that an alignment character can serve as fill:
    // '<<5' means fill '<' and align left. '*>5' fills with stars on the left of the text.
    if (top - s >= 2 && is_align_char(s[1])) {
        fill = static_cast<char>(s[0]);
        align = static_cast<char>(s[1]);
        s += 2;
    } else if (s < top && is_align_char(*s)) {
        align = static_cast<char>(*s++);
    }
    if (s < top && (*s == '+' || *s == '-' || *s == ' ')) {
        sign = static_cast<char>(*s++);
        if (sign == '+') {
            flags |= ZV_PF_FLAG_SHOW_SIGN;
        } else if (sign == ' ') {
            flags |= ZV_PF_FLAG_SPACE_SIGN;
        }
    }
    if (s < top && *s == '#') {
        flags |= ZV_PF_FLAG_SHOW_PREFIX;
        ++s;
    }
    // A leading 0 sets the fill unless one was given, and for numbers it also pads between sign
    // and digits: 42 with '05' gives 00042. For text the alignment is left as it was, so 'ab' with
    // '05' gives ab000.
    if (s < top && *s == '0') {
        if (align == 0 && is_number) {
            align = '=';
        }
        if (fill == 0) {
            fill = '0';
        }
        ++s;
    }
    // Returns -1 when there are no digits, which is turned into 0 further down. The leading 0 has
    // been consumed by now, so '010' is a zero fill with width 10.
    int width = parse_decimal(&s, top);
    if (s < top && (*s == ',' || *s == '_')) {
        flags |= ZV_PF_FLAG_SEP(*s);
        ++s;
    }
    int precision = -1;
    if (s < top && *s == '.') {
        ++s;
        // A point must be followed by digits here, unlike in % formatting, where a lone point
        // means a precision of 0.
        precision = parse_decimal(&s, top);
        if (precision < 0) {
            zv_raise_ValueError(ZV_MSG("invalid format specifier"));
        }
    }
    // strchr also finds the terminating zero of its string, so a zero byte in the spec would pass
    // as a type. The extra test rules that out.
    if (s < top && strchr("bcdeEfFgGnosxX%", *s) != nullptr && *s != 0) {
        type = static_cast<char>(*s++);
    }
    // The parts were read in a fixed order and each is optional. Anything left over is unknown or
    // in the wrong place, so the whole spec is refused.
    if (s < top) {
        zv_raise_ValueError(ZV_MSG("invalid format specifier"));
    }
    if (sign != 0) {
        if (type == 's') {
            zv_raise_ValueError(ZV_MSG("sign not allowed in string format specifier"));
        }
        if (type == 'c') {
            zv_raise_ValueError(ZV_MSG("sign not allowed with integer format specifier 'c'"));
        }
    }
    if (width < 0) {
        width = 0;
    }
    switch (align) {
        case '<': flags |= ZV_PF_FLAG_LEFT_ADJUST; break;
        case '^': flags |= ZV_PF_FLAG_CENTER_ADJUST; break;
        case '=': flags |= ZV_PF_FLAG_PAD_AFTER_SIGN; break;
        case '>': break;
        // Without an alignment, numbers go to the right and everything else to the left. No flag
        // is needed for the right, as that is what the printing code does when no adjustment is
        // set.
        default:
            if (!is_number) {
                flags |= ZV_PF_FLAG_LEFT_ADJUST;
            }
            break;
    }

    if (is_int) {
        unsigned base = 10;
        int base_char = 'a';
        switch (type) {
            case 0: case 'd': case 'n': break;
            case 'x': base = 16; break;
            case 'X': base = 16; base_char = 'A'; break;
            case 'b': base = 2; break;
            case 'o': base = 8; flags |= ZV_PF_FLAG_SHOW_OCTAL_LETTER; break;
            case 'c': {
                zv_uint_t c = static_cast<zv_uint_t>(zv_obj_get_int(arg));
                // c is unsigned, so a negative integer has become a very large value. One
                // comparison covers both ends of the range.
                if (c > ZV_UNICODE_MAX) {
                    zv_raise_msg(&zv_type_OverflowError, ZV_MSG("char not in range(0x110000)"));
                }
                byte buf[4];
                size_t n = utf8_encode(c, buf);
                zv_print_strn(print, reinterpret_cast<const char *>(buf), n, flags, fill, width);
                return;
            }
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case '%':
                // Base 0 marks an integer that asked for a float format. It skips the integer
                // printing below and is converted in the number branch, as with 3 and '.1f'.
                base = 0;  // formatted as a float below
                break;
            default:
                raise_unknown_format_code(type, zv_obj_get_type_qstr(arg));
        }
        if (base != 0) {
            if (fill == '0' && ZV_PF_FLAG_GET_SEP(flags) != 0 && align != '=') {
                // Grouped zero padding belongs between the sign and the
                // digits only; on any other side the zeros are plain fill.
                vstr_t tmp;
                zv_print_t tmp_print;
                vstr_init_print(&tmp, 16, &tmp_print);
                // The number is printed without width or fill into tmp, including its grouping,
                // and is then padded as text. 1234 with '<08,' gives '1,234' and then three zeros
                // behind it.
                zv_print_zv_int(&tmp_print, arg, base, base_char,
                                flags & ~(ZV_PF_FLAG_LEFT_ADJUST | ZV_PF_FLAG_CENTER_ADJUST), ' ', 0, 0);
                zv_print_strn(print, tmp.buf, tmp.len, flags & (ZV_PF_FLAG_LEFT_ADJUST | ZV_PF_FLAG_CENTER_ADJUST),
                              fill, width);
                vstr_clear(&tmp);
                return;
            }
            zv_print_zv_int(print, arg, base, base_char, flags, fill, width, 0);
            return;
        }
    }

    if (is_number) {
        zv_float_t f = zv_obj_get_float(arg);
        switch (type) {
            // A number without a type letter prints in the general form, and 'n' is treated the
            // same way.
            case 0: case 'n': type = 'g'; break;
            case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': break;
            case '%':
                // The value is scaled by 100 and printed in fixed form with the sign added behind
                // it, so 0.25 with '.1%' gives 25.0%.
                type = 'f';
                f *= 100.0f;
                flags |= ZV_PF_FLAG_ADD_PERCENT;
                break;
            default:
                raise_unknown_format_code(type, ZV_QSTR_float);
        }
        zv_print_float(print, f, type, flags, fill, width, precision);
        return;
    }

    // Everything else is text.
    if (align == '=') {
        zv_raise_ValueError(ZV_MSG("'=' alignment not allowed in string format specifier"));
    }
    // Only s or no letter at all fits text. This is also where a numeric format for a str is
    // reported.
    if (type != 0 && type != 's') {
        raise_unknown_format_code(type, zv_obj_get_type_qstr(arg));
    }
    vstr_t tmp;
    // obj_as_text leaves tmp alone when the text is borrowed, so this null is what later shows
    // whether there is anything to clear.
    tmp.buf = nullptr;
    size_t len;
    const byte *text = obj_as_text(arg, PRINT_STR, &tmp, &len);
    if (precision >= 0) {
        // Counted in code points so that a cut never splits a character.
        len = utf8_prefix_bytes(text, len, static_cast<size_t>(precision));
    }
    zv_print_strn(print, reinterpret_cast<const char *>(text), len, flags, fill, width);
    if (tmp.buf != nullptr) {
        vstr_clear(&tmp);
    }
}

// Expands the template [str, top) into vstr. arg_i counts automatically
// numbered fields (> 0) or is -1 once a field was numbered by hand.
static void zv_obj_str_format_helper(const zv_print_t *print, vstr_t *vstr, const byte *str, const byte *top,
                                     int *arg_i, size_t n_args, const zv_obj_t *args, zv_map_t *kwargs) {
    // vstr and print lead to the same output, as the callers tie them together with
    // vstr_init_print. Literal text is added through vstr and fields through print, and they come
    // out in template order.
    while (str < top) {
        const byte *run = str;
        while (str < top && *str != '{' && *str != '}') {
            ++str;
        }
        vstr_add_strn(vstr, reinterpret_cast<const char *>(run), str - run);
        if (str >= top) {
            break;
        }
        if (*str == '}') {
            // A doubled closing brace stands for one brace. A single one outside a field has no
            // opening partner and is an error.
            if (str + 1 < top && str[1] == '}') {
                vstr_add_byte(vstr, '}');
                str += 2;
                continue;
            }
            zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("unmatched '%c' in format"), '}');
        }
        // *str == '{'
        ++str;
        if (str < top && *str == '{') {
            vstr_add_byte(vstr, '{');
            ++str;
            continue;
        }
        const byte *field_name = str;
        // The name ends at the conversion, the spec or the closing brace, whichever comes first.
        // It may be empty, and then the field is numbered automatically.
        while (str < top && *str != '}' && *str != '!' && *str != ':') {
            ++str;
        }
        if (str >= top) {
            zv_raise_msg_varg(&zv_type_ValueError, ZV_MSG("unmatched '%c' in format"), '{');
        }
        const byte *field_name_top = str;
        char conversion = 0;
        if (*str == '!') {
            ++str;
            if (str < top && (*str == 'r' || *str == 's')) {
                conversion = static_cast<char>(*str++);
            } else {
                zv_raise_ValueError(ZV_MSG("bad conversion specifier"));
            }
        }
        const byte *spec = nullptr, *spec_top = nullptr;
        if (str < top && *str == ':') {
            spec = ++str;
            // Braces inside the spec are counted, so the field ends at its own closing brace. In
            // '{:{}}' the inner pair raises the depth to 2 and lowers it to 1, the last brace
            // brings it to 0, and the spec is '{}'.
            int depth = 1;
            while (str < top) {
                if (*str == '{') {
                    ++depth;
                } else if (*str == '}' && --depth == 0) {
                    break;
                }
                ++str;
            }
            spec_top = str;
        }
        if (str >= top || *str != '}') {
            zv_raise_ValueError(ZV_MSG("expected ':' after format specifier"));
        }
        ++str;

        // The argument.
        zv_obj_t arg = ZV_WORD_NULL;
        const byte *name_end = field_name;
        // An attribute or index part is cut off, so the argument is found by the name in front of
        // it. Such a part is refused further down, after the argument has been looked up.
        while (name_end < field_name_top && *name_end != '.' && *name_end != '[') {
            ++name_end;
        }
        if (name_end > field_name) {
            const byte *p = field_name;
            int index = parse_decimal(&p, name_end);
            // The name is a position only if it consists of digits to the end. '0a' leaves p short
            // of name_end and is looked up as a keyword.
            if (p == name_end) {
                if (*arg_i > 0) {
                    zv_raise_ValueError(
                        ZV_MSG("can't switch from automatic field numbering to manual field specification"));
                }
                *arg_i = -1;
                // args[0] is the template itself, so field 0 is args[1] and the index is compared
                // after adding 1.
                if (static_cast<size_t>(index) + 1 >= n_args) {
                    raise_index_out_of_range();
                }
                arg = args[index + 1];
            } else {
                zv_map_elem_t *e = nullptr;
                // The name is looked up among interned strings without being added. A name that
                // was never interned cannot be a key in kwargs, so it goes straight to the
                // KeyError without growing the table.
                qstr q = qstr_find_strn(reinterpret_cast<const char *>(field_name), name_end - field_name);
                if (kwargs != nullptr && q != ZV_QSTRnull) {
                    e = zv_map_lookup(kwargs, ZV_OBJ_NEW_QSTR(q), ZV_MAP_LOOKUP);
                }
                if (e == nullptr) {
                    zv_raise_type_arg(&zv_type_KeyError,
                                      zv_obj_new_str(reinterpret_cast<const char *>(field_name),
                                                     name_end - field_name));
                }
                arg = e->value;
            }
        } else {
            if (*arg_i < 0) {
                zv_raise_ValueError(
                    ZV_MSG("can't switch from manual field specification to automatic field numbering"));
            }
            if (static_cast<size_t>(*arg_i) + 1 >= n_args) {
                raise_index_out_of_range();
            }
            // The counter is raised after use: the first empty field takes args[1] and leaves
            // arg_i at 1. From then on a numbered field is refused, since arg_i is above 0.
            arg = args[1 + (*arg_i)++];
        }
        if (name_end < field_name_top) {
            zv_raise_NotImplementedError(ZV_MSG("attributes not supported"));
        }

        vstr_t tmp;
        tmp.buf = nullptr;
        // Without a spec the text is added as it is and the field is finished. With a conversion
        // and a spec, the text becomes a new str that the spec is applied to: '{!r:>5}' with 'a'
        // pads the three characters of the repr to five.
        if (conversion != 0 || spec == nullptr || spec == spec_top) {
            size_t len;
            const byte *text = obj_as_text(arg, conversion == 'r' ? PRINT_REPR : PRINT_STR, &tmp, &len);
            if (spec == nullptr || spec == spec_top) {
                vstr_add_strn(vstr, reinterpret_cast<const char *>(text), len);
                if (tmp.buf != nullptr) {
                    vstr_clear(&tmp);
                }
                continue;
            }
            // The text may lie in tmp, so a str of its own is made before tmp is cleared.
            arg = new_valid_str(text, len);
            if (tmp.buf != nullptr) {
                vstr_clear(&tmp);
            }
        }
        // Nested fields inside the format specifier are expanded first.
        if (memchr(spec, '{', spec_top - spec) != nullptr) {
            // The expansion calls this function again, and nesting depth comes from the template,
            // so the stack is tested before going deeper.
            zv_stack_check();
            vstr_t expanded;
            zv_print_t expanded_print;
            vstr_init_print(&expanded, 16, &expanded_print);
            // The same arg_i is passed on, so nested fields continue the numbering. In '{:{}}' the
            // outer field has already taken args[1], and the inner one takes args[2].
            zv_obj_str_format_helper(&expanded_print, &expanded, spec, spec_top, arg_i, n_args, args, kwargs);
            const byte *e = reinterpret_cast<const byte *>(expanded.buf);
            format_one(print, arg, e, e + expanded.len);
            vstr_clear(&expanded);
        } else {
            format_one(print, arg, spec, spec_top);
        }
    }
}

// The template of a formatting operation. A bytearray template is copied
// first: printing an argument runs Python code that could resize it.
static const byte *template_data(zv_obj_t pattern, const zv_obj_type_t *kind, size_t *len) {
    // The length is read together with the pointer and stays valid for the copy, which has the
    // same content.
    const byte *data = self_data(pattern, len);
    if (kind == &zv_type_bytearray) {
        data = str_obj(zv_obj_new_str_copy(&zv_type_bytes, data, *len))->data;
    }
    return data;
}

zv_obj_t zv_obj_str_format(size_t n_args, const zv_obj_t *args, zv_map_t *kwargs) {
    const zv_obj_type_t *kind = self_kind(args[0]);
    size_t len;
    const byte *str = template_data(args[0], kind, &len);
    // 0 means that no field has been numbered in either way yet, so the first field in the
    // template decides which style is allowed.
    int arg_i = 0;
    vstr_t vstr;
    zv_print_t print;
    // The template's length plus 16 is a first guess at the output size, and the vstr grows when
    // the fields need more.
    vstr_init_print(&vstr, len + 16, &print);
    zv_obj_str_format_helper(&print, &vstr, str, str + len, &arg_i, n_args, args, kwargs);
    if (kind == &zv_type_str) {
        // Every piece is whole UTF-8 text: template runs, printed objects and
        // code-point-cut precisions.
        return zv_obj_new_str_from_utf8_vstr(&vstr);
    }
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}
ZV_DEFINE_CONST_FUN_OBJ_KW(str_format_obj, 1, zv_obj_str_format);

// ---- % formatting --------------------------------------------------------------------------

static bool is_tuple_like(zv_obj_t o) {
    // The test compares the iterator slot with the one of tuple, so a type is accepted by sharing
    // that function and not by its name.
    return zv_obj_is_obj(o) &&
           ZV_OBJ_TYPE_GET_SLOT_OR_NULL(zv_obj_get_type(o), iter) == reinterpret_cast<const void *>(zv_obj_tuple_getiter);
}

ZV_NORETURN static void raise_needs_more_arguments(void) {
    zv_raise_TypeError(ZV_MSG("format string needs more arguments"));
}

// Integer conversion of %: with zero fill, the precision (minimum digit count)
// becomes the zero-padded width counted after the sign and the prefix, so
// neither one eats a digit ('%+03.3d' % 7 is '+007').
static void percent_int(const zv_print_t *print, zv_obj_t arg, unsigned base, int base_char, unsigned flags,
                        char fill, int width, int prec) {
    if (fill == '0' && prec > 0) {
        // The comparison goes through the general operator because arg may be an integer too large
        // for a machine word.
        bool negative = zv_obj_is_true(zv_binary_op(ZV_BINARY_OP_LESS, arg, ZV_OBJ_NEW_SMALL_INT(0)));
        int extra = (negative || (flags & (ZV_PF_FLAG_SHOW_SIGN | ZV_PF_FLAG_SPACE_SIGN))) ? 1 : 0;
        // A prefix takes two characters. '%#0.4x' with 255 needs four digits and the prefix, so
        // the width is raised to 6. Base 10 has no prefix.
        if ((flags & ZV_PF_FLAG_SHOW_PREFIX) && base != 10) {
            extra += 2;
        }
        if (width < prec + extra) {
            width = prec + extra;
        }
        // The width now guarantees the digit count, so the precision must not be applied a second
        // time.
        prec = 0;
    }
    zv_print_zv_int(print, arg, base, base_char, flags, fill, width, prec);
}

// An integer argument of %d: a float is truncated first.
static zv_obj_t int_of_float(zv_obj_t arg) {
    // %d of 3.7 prints 3. The cases for o, x and X pass their argument on without this step.
    if (zv_obj_is_float(arg)) {
        return zv_obj_new_int_from_float(zv_obj_float_get(arg));
    }
    return arg;
}

zv_obj_t zv_str_modulo_format(zv_obj_t pattern, zv_obj_t rhs) {
    const zv_obj_type_t *kind = self_kind(pattern);
    bool is_bytes = kind != &zv_type_str;
    size_t plen;
    const byte *str = template_data(pattern, kind, &plen);
    const byte *top = str + plen;

    size_t n_args = 1;
    zv_obj_t *items = nullptr;
    // By default the right operand is the one argument, whatever its type. A tuple supplies
    // several instead, so to print a tuple as one value it has to be wrapped in another.
    const zv_obj_t *args = &rhs;
    zv_obj_t dict = ZV_WORD_NULL;
    // A tuple, a named tuple, or an instance of a class derived from tuple.
    zv_obj_t arg_tuple = is_tuple_like(rhs) ? rhs : zv_seq_as_native(rhs, &zv_type_tuple);
    if (arg_tuple != ZV_WORD_NULL) {
        zv_obj_get_array(arg_tuple, &n_args, &items);
        args = items;
    } else if (zv_obj_is_type(rhs, &zv_type_dict)) {
        // Only a plain dict allows keys in the template. It also remains the single argument, so
        // '%s' with a dict prints the dict.
        dict = rhs;
    }
    size_t arg_i = 0;

    vstr_t vstr;
    zv_print_t print;
    vstr_init_print(&vstr, plen + 16, &print);
    const byte *s = str;
    while (s < top) {
        const byte *run = s;
        while (s < top && *s != '%') {
            ++s;
        }
        vstr_add_strn(&vstr, reinterpret_cast<const char *>(run), s - run);
        if (s >= top) {
            break;
        }
        // Steps onto the character after the percent sign. A template that ends there has no
        // conversion to carry out.
        if (++s >= top) {
            zv_raise_ValueError(ZV_MSG("incomplete format"));
        }
        if (*s == '%') {
            vstr_add_byte(&vstr, '%');
            ++s;
            continue;
        }
        zv_obj_t arg = ZV_WORD_NULL;
        if (*s == '(') {
            if (dict == ZV_WORD_NULL) {
                zv_raise_TypeError(ZV_MSG("format needs a dict"));
            }
            const byte *key = ++s;
            while (s < top && *s != ')') {
                ++s;
            }
            if (s >= top) {
                zv_raise_ValueError(ZV_MSG("incomplete format key"));
            }
            // The key has the kind of the template, so a bytes or bytearray template looks up
            // bytes keys. The bytearray kind cannot be used as it is, since the key must not be
            // mutable.
            zv_obj_t key_obj = zv_obj_new_str_of_type(kind == &zv_type_str ? kind : &zv_type_bytes, key, s - key);
            arg = zv_obj_subscr(dict, key_obj, ZV_WORD_SENTINEL);
            ++s;
            // Marks the one argument, the dict, as used. A later conversion without a key then
            // fails with "needs more arguments" instead of printing the whole dict.
            arg_i = 1;
        }
        unsigned flags = 0;
        char fill = ' ';
        // Flags may come in any order and be repeated. A 0 among them is a flag, so the width that
        // follows starts with another digit.
        for (; s < top; ++s) {
            if (*s == '-') {
                flags |= ZV_PF_FLAG_LEFT_ADJUST;
            } else if (*s == '+') {
                flags |= ZV_PF_FLAG_SHOW_SIGN;
            } else if (*s == ' ') {
                flags |= ZV_PF_FLAG_SPACE_SIGN;
            } else if (*s == '#') {
                flags |= ZV_PF_FLAG_SHOW_PREFIX;
            } else if (*s == '0') {
                flags |= ZV_PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        if (flags & ZV_PF_FLAG_LEFT_ADJUST) {
            // Zeros after the digits would change the number: '-' wins.
            fill = ' ';
            flags &= ~ZV_PF_FLAG_PAD_AFTER_SIGN;
        }
        // Each optional part may be the end of the template, so the position is tested again
        // before the next character is read.
        if (s >= top) {
            zv_raise_ValueError(ZV_MSG("incomplete format"));
        }
        int width = 0;
        if (*s == '*') {
            // A star takes its number from the arguments, ahead of the value: '%*d' with (5, 42)
            // uses 5 as the width and prints 42 after three spaces.
            if (arg_i >= n_args) {
                raise_needs_more_arguments();
            }
            width = zv_obj_get_int(args[arg_i++]);
            ++s;
        } else {
            width = parse_decimal(&s, top);
            if (width < 0) {
                width = 0;
            }
        }
        if (s >= top) {
            zv_raise_ValueError(ZV_MSG("incomplete format"));
        }
        int prec = -1;
        if (*s == '.') {
            ++s;
            if (s < top && *s == '*') {
                if (arg_i >= n_args) {
                    raise_needs_more_arguments();
                }
                prec = zv_obj_get_int(args[arg_i++]);
                ++s;
            } else {
                prec = parse_decimal(&s, top);
                // A point without digits means a precision of 0, whereas no point at all leaves
                // -1, which stands for no precision.
                if (prec < 0) {
                    prec = 0;
                }
            }
        }
        if (s >= top) {
            zv_raise_ValueError(ZV_MSG("incomplete format"));
        }
        // arg is already set when a key was given. Taking it this late keeps the order of the
        // arguments as width, precision, value.
        if (arg == ZV_WORD_NULL) {
            if (arg_i >= n_args) {
                raise_needs_more_arguments();
            }
            arg = args[arg_i++];
        }
        byte conv = *s++;
        switch (conv) {
            case 'c': {
                byte buf[4];
                size_t n;
                size_t alen;
                if (zv_obj_is_str_or_bytes(arg) && (str_data_len(arg, &alen), alen == 1)) {
                    buf[0] = *str_data_len(arg, &alen);
                    n = 1;
                } else if (zv_obj_is_int(arg) || zv_obj_is_bool(arg)) {
                    zv_uint_t c = static_cast<zv_uint_t>(zv_obj_get_int(arg));
                    // A bytes result holds single bytes, so the limit is 255 and the value is
                    // stored directly. A str takes any code point up to ZV_UNICODE_MAX and encodes
                    // it in up to four bytes. Negative values have become large unsigned ones and
                    // fail both limits.
                    if (is_bytes) {
                        if (c > 255) {
                            zv_raise_msg_varg(&zv_type_OverflowError, ZV_MSG("%%c arg not in range(256)"));
                        }
                        buf[0] = static_cast<byte>(c);
                        n = 1;
                    } else {
                        if (c > ZV_UNICODE_MAX) {
                            zv_raise_msg(&zv_type_OverflowError, ZV_MSG("char not in range(0x110000)"));
                        }
                        n = utf8_encode(c, buf);
                    }
                } else {
                    zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("%%c needs int or char"));
                }
                zv_print_strn(&print, reinterpret_cast<const char *>(buf), n, flags & ZV_PF_FLAG_LEFT_ADJUST, ' ',
                              width);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
                percent_int(&print, int_of_float(arg), 10, 'a', flags, fill, width, prec);
                break;
            case 'o':
                if (flags & ZV_PF_FLAG_SHOW_PREFIX) {
                    // This flag is set only together with #, and it belongs to the prefix that #
                    // asks for.
                    flags |= ZV_PF_FLAG_SHOW_OCTAL_LETTER;
                }
                percent_int(&print, arg, 8, 'a', flags, fill, width, prec);
                break;
            case 'x':
            case 'X':
                // Turns the letter into the first digit above 9: 'x' is 120 and 120 - 23 is 97,
                // 'a', while 'X' is 88 and gives 65, 'A'.
                percent_int(&print, arg, 16, conv - ('X' - 'A'), flags, fill, width, prec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                zv_print_float(&print, zv_obj_get_float(arg), static_cast<char>(conv), flags, fill, width, prec);
                break;
            case 'r':
            case 's': {
                vstr_t tmp;
                tmp.buf = nullptr;
                size_t len;
                const byte *text;
                if (conv == 's' && is_bytes && !is_str_value(arg) && zv_obj_is_str_or_bytes(arg)) {
                    text = str_data_len(arg, &len);  // the raw bytes
                } else {
                    text = obj_as_text(arg, conv == 'r' ? PRINT_REPR : PRINT_STR, &tmp, &len);
                }
                if (prec >= 0) {
                    // Bytes are cut by bytes and a str by code points. '%.2s' with 'héllo' keeps
                    // 'hé', which is three bytes, so the character stays whole.
                    len = is_bytes ? (static_cast<size_t>(prec) < len ? static_cast<size_t>(prec) : len)
                                   : utf8_prefix_bytes(text, len, static_cast<size_t>(prec));
                }
                // Only the left adjustment is passed on and the fill is a space, so sign and zero
                // flags have no effect on text.
                zv_print_strn(&print, reinterpret_cast<const char *>(text), len, flags & ZV_PF_FLAG_LEFT_ADJUST, ' ',
                              width);
                if (tmp.buf != nullptr) {
                    vstr_clear(&tmp);
                }
                break;
            }
            default: {
                // s has already moved past the conversion character, so 1 is taken off to report
                // where that character stands.
                size_t index = (s - 1) - str;
                if (conv < 0x80) {
                    zv_raise_msg_varg(&zv_type_ValueError,
                                      ZV_MSG("unsupported format character '%c' (0x%x) at index %d"), conv, conv,
                                      static_cast<int>(index));
                }
                // Report a whole character so the message stays valid text.
                const byte *c = s - 1;
                unichar cp = is_bytes ? conv : utf8_get_char(c);
                // For bytes the length is 0, so no raw byte above 127 gets into the message. The
                // hex code still identifies it.
                size_t clen = is_bytes ? 0 : utf8_seq_len(conv);
                zv_raise_msg_varg(&zv_type_ValueError,
                                  ZV_MSG("unsupported format character '%.*s' (0x%x) at index %d"),
                                  static_cast<int>(clen), reinterpret_cast<const char *>(c), cp,
                                  static_cast<int>(index));
            }
        }
    }
    // A leftover argument is an error, so 'abc' % 5 raises: one argument, none used. A dict is
    // exempt, because a template need not use its keys or any of it.
    if (dict == ZV_WORD_NULL && arg_i != n_args) {
        zv_raise_TypeError(ZV_MSG("format string didn't convert all arguments"));
    }
    if (!is_bytes) {
        return zv_obj_new_str_from_utf8_vstr(&vstr);
    }
    return zv_obj_new_str_type_from_vstr(kind, &vstr);
}

// ---- types ----------------------------------------------------------------------------------

// Shared method table; see py/objstr.h for which runs each type uses.
const zv_rom_map_elem_t zv_str_bytes_locals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_hex), ZV_ROM_PTR(&zv_str_bytes_hex_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_fromhex), ZV_ROM_PTR(&zv_str_bytes_fromhex_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_decode), ZV_ROM_PTR(&zv_str_bytes_decode_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_find), ZV_ROM_PTR(&str_find_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_rfind), ZV_ROM_PTR(&str_rfind_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_index), ZV_ROM_PTR(&str_index_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_rindex), ZV_ROM_PTR(&str_rindex_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_join), ZV_ROM_PTR(&str_join_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_split), ZV_ROM_PTR(&str_split_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_splitlines), ZV_ROM_PTR(&str_splitlines_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_rsplit), ZV_ROM_PTR(&str_rsplit_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_startswith), ZV_ROM_PTR(&str_startswith_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_endswith), ZV_ROM_PTR(&str_endswith_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_strip), ZV_ROM_PTR(&str_strip_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_lstrip), ZV_ROM_PTR(&str_lstrip_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_rstrip), ZV_ROM_PTR(&str_rstrip_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_format), ZV_ROM_PTR(&str_format_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_replace), ZV_ROM_PTR(&str_replace_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_count), ZV_ROM_PTR(&str_count_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_partition), ZV_ROM_PTR(&str_partition_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_rpartition), ZV_ROM_PTR(&str_rpartition_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_center), ZV_ROM_PTR(&str_center_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_lower), ZV_ROM_PTR(&str_lower_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_upper), ZV_ROM_PTR(&str_upper_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isspace), ZV_ROM_PTR(&str_isspace_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isalpha), ZV_ROM_PTR(&str_isalpha_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isdigit), ZV_ROM_PTR(&str_isdigit_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isupper), ZV_ROM_PTR(&str_isupper_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_islower), ZV_ROM_PTR(&str_islower_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_encode), ZV_ROM_PTR(&zv_str_encode_obj)},
};
// Ties the table to the constants that mark positions in it. The runs below are cut by those
// constants, so an entry added or removed without updating them stops the build when the total
// differs.
static_assert(ZV_ARRAY_SIZE(zv_str_bytes_locals_table) == ZV_STR_LOCALS_LEN);

// Fixed dictionaries over runs of the shared table.
#define STR_LOCALS_RUN(dict_name, first, n)                                   \
    static const zv_obj_dict_t dict_name = {                                  \
        {&zv_type_dict},                                                      \
        {1, 1, 1, (n), (n),                                                   \
         (zv_map_elem_t *)(const zv_rom_map_elem_t *)(zv_str_bytes_locals_table + (first))}}

// Starts at find, so hex, fromhex and decode are left out for str, and runs to the end of the
// table, which includes encode.
STR_LOCALS_RUN(str_locals_dict, ZV_STR_LOCALS_FIND, ZV_STR_LOCALS_LEN - ZV_STR_LOCALS_FIND);
// Starts at hex and ends with islower, so bytes gets the three methods that str lacks but not
// encode, the last entry. The order of the table is therefore part of its meaning.
STR_LOCALS_RUN(bytes_locals_dict, ZV_STR_LOCALS_HEX, ZV_STR_LOCALS_ISLOWER + 1 - ZV_STR_LOCALS_HEX);

// str and bytes subscription keeps no reference to a slice it is given.
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_str, ZV_QSTR_str,
                         ZV_TYPE_FLAG_JSON_PRINTABLE | ZV_TYPE_ITER_SLOT_GETITER | ZV_TYPE_FLAG_STACK_SLICE_OK,
                         make_new, str_make_new,
                         print, str_print,
                         unary_op, str_unary_op,
                         binary_op, zv_str_binary_op,
                         subscr, zv_obj_str_subscr,
                         iter, zv_obj_str_getiter,
                         buffer, str_get_buffer,
                         locals_dict, &str_locals_dict);

// Shares printing, operators, iteration and buffer access with str. What differs is the
// constructor, the subscript function and the run of methods, so a change to a shared function
// affects both types.
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_bytes, ZV_QSTR_bytes, ZV_TYPE_ITER_SLOT_GETITER | ZV_TYPE_FLAG_STACK_SLICE_OK,
                         make_new, bytes_make_new,
                         print, str_print,
                         unary_op, str_unary_op,
                         binary_op, zv_str_binary_op,
                         subscr, zv_obj_bytes_subscr,
                         iter, zv_obj_str_getiter,
                         buffer, str_get_buffer,
                         locals_dict, &bytes_locals_dict);
