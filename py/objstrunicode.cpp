// Code-point work on str and the byte-wise counterparts for bytes: indexing
// and slicing, iteration and the quoted (repr) form.
//
// Every walk relies on the str invariant (valid UTF-8, NUL after the content),
// so stepping over a sequence never leaves the object.
#include <cstring>

#include "py/objstr.h"
#include "py/msg.h"
#include "py/objint.h"
#include "py/objseq.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "py/unicode.h"

// Turns code-point positions in UTF-8 text into byte pointers, and on that basis serves
// subscripts, slices, iteration and repr for str, with bytes variants that take one byte as one
// item. The subscript and iterator methods fetch content and length through data_len, since an
// interned string is a qstr word with no object to read. str_index_to_ptr does the position work
// for single subscripts and slice bounds alike; its is_slice flag picks clamping over IndexError.
// Iterators keep a byte offset, not a code-point index, so a step costs the same anywhere in the
// text. Quoting works directly on a pointer and length.
static inline const byte *data_len(zv_obj_t o, size_t *len) {
    if (zv_obj_is_qstr(o)) {
        return qstr_data(ZV_OBJ_QSTR_VALUE(o), len);
    }
    const zv_obj_str_t *s = static_cast<const zv_obj_str_t *>(ZV_OBJ_TO_PTR(o));
    *len = s->len;
    return s->data;
}

// ---- indexing ---------------------------------------------------------------------

ZV_NORETURN static void raise_string_index(void) {
    zv_raise_IndexError(ZV_MSG("string index out of range"));
}

// Returns the first byte of code point index. An ASCII text, prefix or tail gives it by
// arithmetic; other text is walked. Out of range, a slice bound is clamped to the nearer end and a
// subscript raises IndexError. A slice bound may come back as the end of the text, a subscript
// never does, so its caller can read the byte.
const byte *str_index_to_ptr(const zv_obj_type_t *type, const byte *self_data, size_t self_len, zv_obj_t index,
                             bool is_slice) {
    (void)type;
    zv_int_t i;
    if (zv_obj_is_small_int(index)) {
        i = ZV_OBJ_SMALL_INT_VALUE(index);
    } else if (zv_obj_is_int(index)) {
        // An int too big for a small int lies past one end of any text.
        if (!is_slice) {
            raise_string_index();
        }
        // So text[10**30:] comes out empty and text[-10**30:] is the whole text.
        return zv_obj_int_sign(index) > 0 ? self_data + self_len : self_data;
    } else if (!zv_obj_get_int_maybe(index, &i)) {
        zv_raise_TypeError_varg(ZV_MSG("string indices must be integers, not %s"), zv_obj_get_type_str(index));
    }
    const byte *top = self_data + self_len;
    const byte *s;
    // Over ASCII bytes an index is a byte offset: no walk needed.
    if (utf8_str_text_is_ascii(self_data, self_len)) {
        // Widening to 64 bits before negating keeps the smallest value from overflowing where
        // zv_int_t has 32 bits. For -2 over 5 bytes, back is 2 and the result is offset 3.
        size_t back = i < 0 ? (size_t)(-(int64_t)i) : 0;
        if (i >= 0 && (size_t)i > self_len) {
            s = top;
        } else if (back > self_len) {
            s = self_data;
        } else {
            s = i >= 0 ? self_data + i : top - back;
            // An index equal to self_len lands on top, which a slice bound may use and a subscript
            // may not.
            if (s < top || is_slice) {
                return s;
            }
        }
        if (!is_slice) {
            raise_string_index();
        }
        return s;
    }
    // With i bytes of ASCII in front, code point i starts at byte i whatever follows: in 'abé'
    // index 2 is offset 2, though the text as a whole is not ASCII.
    if (i >= 0 && (size_t)i <= self_len && utf8_is_ascii(self_data, (size_t)i)) {
        s = self_data + i;
        if (s >= top && !is_slice) {
            raise_string_index();
        }
        return s;
    }
    // The same from the end: if the last |i| bytes are ASCII, they are the last |i| code points.
    // In 'éab' (4 bytes), -2 gives offset 2.
    if (i < 0 && (size_t)(-(int64_t)i) <= self_len && utf8_is_ascii(top - (size_t)(-(int64_t)i), (size_t)(-(int64_t)i))) {
        return top - (size_t)(-(int64_t)i);
    }
    if (i < 0) {
        // Back |i| code points from the end, skipping continuation bytes.
        s = top;
        for (; i < 0; ++i) {
            if (s == self_data) {
                if (is_slice) {
                    return self_data;
                }
                raise_string_index();
            }
            // For 'aéb' (bytes 61 C3 A9 62) and -2, the first round stops at offset 3; the second
            // passes over A9 and stops at C3, offset 1.
            --s;
            while (s > self_data && utf8_is_continuation(*s)) {
                --s;
            }
        }
    } else {
        s = self_data;
        for (; i > 0; --i) {
            if (s >= top) {
                if (is_slice) {
                    return top;
                }
                raise_string_index();
            }
            s = utf8_next_char(s);
        }
        // The walk can finish exactly at the end with no further round to notice it: index 3 of
        // 'aéb' gets here with s == top.
        if (s >= top && !is_slice) {
            raise_string_index();
        }
    }
    return s;
}

ZV_NORETURN static void raise_slice_step(void) {
    zv_raise_NotImplementedError(ZV_MSG("only slices with step=1 (aka None) are supported"));
}

// A slice bound (None or a small int) over ASCII text of len bytes, clamped to
// [0, len]; None gives dflt.
static inline size_t ascii_slice_bound(zv_obj_t bound, size_t len, size_t dflt) {
    if (bound == ZV_CONST_NONE) {
        return dflt;
    }
    zv_int_t i = ZV_OBJ_SMALL_INT_VALUE(bound);
    // With len 5, a bound of -2 gives 3 and -9 gives 0.
    if (i < 0) {
        size_t back = (size_t)(-(int64_t)i);
        return back >= len ? 0 : len - back;
    }
    return (size_t)i > len ? len : (size_t)i;
}

// A slice becomes two byte pointers, both on code-point boundaries, so the bytes between them are
// valid UTF-8 by themselves.
zv_obj_t zv_obj_str_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    if (value != ZV_WORD_SENTINEL) {
        return ZV_WORD_NULL;  // no item assignment or deletion
    }
    size_t len;
    const byte *data = data_len(self, &len);
    const zv_obj_type_t *type = zv_obj_get_type(self);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        zv_obj_t start, stop, step;
        zv_obj_slice_get(index, &start, &stop, &step);
        if (step != ZV_CONST_NONE && step != ZV_OBJ_NEW_SMALL_INT(1)) {
            raise_slice_step();
        }
        const byte *pstart, *pstop;
        if ((start == ZV_CONST_NONE || zv_obj_is_small_int(start)) && (stop == ZV_CONST_NONE || zv_obj_is_small_int(stop)) &&
            utf8_str_text_is_ascii(data, len)) {
            // Small-int bounds over ASCII text are byte offsets: one text check
            // serves both bounds.
            pstart = data + ascii_slice_bound(start, len, 0);
            pstop = data + ascii_slice_bound(stop, len, len);
        } else {
            // Big-int bounds and non-ASCII text take the general lookup, which clamps the same way
            // as ascii_slice_bound.
            pstart = start == ZV_CONST_NONE ? data : str_index_to_ptr(type, data, len, start, true);
            pstop = stop == ZV_CONST_NONE ? data + len : str_index_to_ptr(type, data, len, stop, true);
        }
        // Crossed bounds, as in text[3:1], give the empty string. The test also keeps the length
        // computed below positive.
        if (pstop <= pstart) {
            return ZV_OBJ_NEW_QSTR(ZV_QSTR_);
        }
        // Text is immutable, so a slice over all of it can share the object.
        if (pstart == data && pstop == data + len && zv_obj_is_str(self)) {
            return self;
        }
        return zv_obj_new_str_of_type(&zv_type_str, pstart, pstop - pstart);
    }
    // Empty text raises here whatever the index, so *s below is a lead byte of a real sequence.
    const byte *s = str_index_to_ptr(type, data, len, index, false);
    return zv_obj_new_str_via_qstr(reinterpret_cast<const char *>(s), utf8_seq_len(*s));
}

// Needs no UTF-8 work: a subscript gives an int from 0 to 255 and a slice a new bytes object.
zv_obj_t zv_obj_bytes_subscr(zv_obj_t self, zv_obj_t index, zv_obj_t value) {
    if (value != ZV_WORD_SENTINEL) {
        return ZV_WORD_NULL;
    }
    size_t len;
    const byte *data = data_len(self, &len);
    const zv_obj_type_t *type = zv_obj_get_type(self);
    if (zv_obj_is_type(index, &zv_type_slice)) {
        zv_bound_slice_t bound;
        if (!zv_seq_get_fast_slice_indexes(static_cast<zv_uint_t>(len), index, &bound)) {
            raise_slice_step();
        }
        return zv_obj_new_bytes(data + bound.start, static_cast<size_t>(bound.stop - bound.start));
    }
    size_t i = zv_get_index(type, len, index, false);
    return ZV_OBJ_NEW_SMALL_INT(data[i]);
}

// ---- iteration -------------------------------------------------------------------

typedef struct _zv_obj_str_it_t {
    zv_obj_base_t base;
    // Set by zv_obj_str_getiter to the str or the bytes stepper, so one struct and one iterator
    // type serve both.
    zv_fun_1_t iternext;
    zv_obj_t str;
    size_t cur;  // byte offset of the next item
} zv_obj_str_it_t;

static_assert(sizeof(zv_obj_str_it_t) <= sizeof(zv_obj_iter_buf_t), "string iterators fit an iterator buffer");

// cur stays on a lead byte: it starts at 0 and grows by the full length of the sequence returned.
// For 'aéb' it runs 0, 1, 3, 4.
static zv_obj_t str_it_iternext(zv_obj_t self_in) {
    zv_obj_str_it_t *it = static_cast<zv_obj_str_it_t *>(ZV_OBJ_TO_PTR(self_in));
    size_t len;
    const byte *data = data_len(it->str, &len);
    if (it->cur >= len) {
        return ZV_WORD_STOP;
    }
    const byte *s = data + it->cur;
    size_t n = utf8_seq_len(*s);
    it->cur += n;
    return zv_obj_new_str_via_qstr(reinterpret_cast<const char *>(s), n);
}

static zv_obj_t bytes_it_iternext(zv_obj_t self_in) {
    zv_obj_str_it_t *it = static_cast<zv_obj_str_it_t *>(ZV_OBJ_TO_PTR(self_in));
    size_t len;
    const byte *data = data_len(it->str, &len);
    if (it->cur >= len) {
        return ZV_WORD_STOP;
    }
    return ZV_OBJ_NEW_SMALL_INT(data[it->cur++]);
}

// Builds the iterator in iter_buf if given, and it then lives no longer than that buffer;
// otherwise it goes on the heap.
zv_obj_t zv_obj_str_getiter(zv_obj_t o_in, zv_obj_iter_buf_t *iter_buf) {
    zv_obj_str_it_t *it = iter_buf != nullptr ? reinterpret_cast<zv_obj_str_it_t *>(iter_buf)
                                              : zv_obj_malloc(zv_obj_str_it_t, &zv_type_polymorph_iter);
    it->base.type = &zv_type_polymorph_iter;
    // A str may be a qstr word, so the test for a real object comes first.
    bool is_bytes = zv_obj_is_obj(o_in) && zv_obj_get_type(o_in) == &zv_type_bytes;
    it->iternext = is_bytes ? bytes_it_iternext : str_it_iternext;
    it->str = o_in;
    it->cur = 0;
    return ZV_OBJ_FROM_PTR(it);
}

// ---- quoted form -------------------------------------------------------------------

// Code points that repr shows as escapes, beyond the ASCII controls.
static bool str_needs_x_escape(unichar c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD;
}
static bool str_needs_u_escape(unichar c) {
    return (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF) ||
           c == 0xFFFF;
}

// Writes the text in runs: only a code point that needs an escape flushes what came before it, so
// plain text takes one print call between the quotes. An é is printed as it is for str, and as
// \xc3\xa9 for bytes.
void zv_str_print_quoted(const zv_print_t *print, const byte *data, size_t len, bool is_bytes) {
    // The apostrophe, unless the text has one and no double quote.
    bool has_single = memchr(data, '\'', len) != nullptr;
    bool has_double = memchr(data, '"', len) != nullptr;
    // it's is printed as "it's"; text with both kinds of quote gets apostrophes outside and a
    // backslash before those inside.
    char quote = (has_single && !has_double) ? '"' : '\'';
    print->print_strn(print->data, &quote, 1);
    const byte *top = data + len;
    const byte *run = data;  // start of a run of bytes printed as they are
    for (const byte *s = data; s < top;) {
        unichar c;
        const byte *next;
        if (is_bytes || *s < 0x80) {
            c = *s;
            next = s + 1;
        } else {
            c = utf8_get_char(s);
            next = utf8_next_char(s);
        }
        bool plain;
        if (c == static_cast<unichar>(quote) || c == '\\') {
            plain = false;
        } else if (is_bytes) {
            plain = c >= 0x20 && c < 0x7F;
        } else {
            plain = !str_needs_x_escape(c) && !str_needs_u_escape(c) && c != 0x1FFFF && c < 0x110000;
        }
        if (plain) {
            s = next;
            continue;
        }
        print->print_strn(print->data, reinterpret_cast<const char *>(run), s - run);
        if (c == static_cast<unichar>(quote) || c == '\\') {
            char esc[2] = {'\\', static_cast<char>(c)};
            print->print_strn(print->data, esc, 2);
        } else if (c == '\n') {
            print->print_strn(print->data, "\\n", 2);
        } else if (c == '\r') {
            print->print_strn(print->data, "\\r", 2);
        } else if (c == '\t') {
            print->print_strn(print->data, "\\t", 2);
        } else if (is_bytes || str_needs_x_escape(c)) {
            // Newline, carriage return and tab also satisfy str_needs_x_escape, so their short
            // forms have to be tested before this.
            zv_printf(print, "\\x%02x", static_cast<unsigned>(c));
        } else if (str_needs_u_escape(c)) {
            zv_printf(print, "\\u%04x", static_cast<unsigned>(c));
        } else {
            zv_printf(print, "\\U%08x", static_cast<unsigned>(c));
        }
        s = next;
        run = next;
    }
    // The tail after the last escape. It is empty when the text ends in an escape, as run then
    // equals top.
    print->print_strn(print->data, reinterpret_cast<const char *>(run), top - run);
    print->print_strn(print->data, &quote, 1);
}
