// UTF-8 helpers and ASCII character classes.
//
// Text is stored only as UTF-8. A lead byte tells the length of its sequence:
// 0x00-0x7F one byte, 0xC0-0xDF two, 0xE0-0xEF three, 0xF0-0xF7 four. Bytes
// 0x80-0xBF are continuation bytes. Validation accepts overlong forms and
// surrogates (code points up to 0x1FFFFF), but never a cut sequence, so every
// walk over validated text stays inside it.
//
// The character classes are ASCII only: every code point >= 128 is in none of
// them, and case conversion changes only ASCII letters.
#pragma once

#include <cstddef>
#include <cstdint>

// unichar, utf8_get_char, utf8_next_char, utf8_ptr_to_index, utf8_charlen,
// utf8_encode and utf8_is_continuation are declared there; this file defines
// them (unicode.cpp) and adds the rest.
#include "py/misc.h"

// True when none of the len bytes at s is 0x80 or above (checked eight at a
// time): there, byte offsets and code-point indexes coincide.
bool utf8_is_ascii(const uint8_t *s, size_t len);
// The same for the whole text of a str object (immutable while it lives):
// the answer for long texts is remembered, so repeated indexing of one
// long text costs no scan. utf8_ptr_to_index uses what is remembered.
bool utf8_str_text_is_ascii(const uint8_t *s, size_t len);

// Largest code point the encoder and `chr` accept.
constexpr unichar ZV_UNICODE_MAX = 0x10FFFF;

// ---- character classes (ASCII) -------------------------------------------

constexpr bool unichar_isspace(unichar c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool unichar_isdigit(unichar c) { return c >= '0' && c <= '9'; }
constexpr bool unichar_isupper(unichar c) { return c >= 'A' && c <= 'Z'; }
constexpr bool unichar_islower(unichar c) { return c >= 'a' && c <= 'z'; }
constexpr bool unichar_isalpha(unichar c) { return unichar_isupper(c) || unichar_islower(c); }
constexpr bool unichar_isxdigit(unichar c) {
    return unichar_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool unichar_isident(unichar c) { return unichar_isalpha(c) || unichar_isdigit(c) || c == '_'; }
constexpr unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 32 : c; }
constexpr unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 32 : c; }
// Value of a hex digit (caller has checked unichar_isxdigit).
constexpr int unichar_xdigit_value(unichar c) {
    return c <= '9' ? int(c - '0') : int((c | 0x20) - 'a' + 10);
}

// ---- UTF-8 ---------------------------------------------------------------

// Length of the sequence that starts with lead byte b, from its leading one
// bits (1 for ASCII and, defensively, for a stray continuation byte).
constexpr size_t utf8_seq_len(uint8_t b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Byte length of the first n code points of s[0..len), or len when the text
// has fewer. Never ends inside a sequence of valid text.
size_t utf8_prefix_bytes(const uint8_t *s, size_t len, size_t n);

enum zv_unicode_encoding_t : uint8_t {
    ZV_ENCODING_UTF8,
    ZV_ENCODING_ASCII,
};

// True when p[0..len) is valid text in the encoding (see the header note).
bool unicode_encoding_check(zv_unicode_encoding_t encoding, const uint8_t *p, size_t len);
