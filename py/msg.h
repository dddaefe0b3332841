// Compressed message texts: the record type and ZV_MSG.
//
// Every user-facing message is stored once, compressed, in read-only memory
// (see tools/gen_messages.py for the record format). ZV_MSG("text") names the
// record of a text at compile time: the text is looked up by bisection in the
// generated, sorted catalogue during constant evaluation, so a text that the
// generator did not see (not a literal, split over lines, built by a macro)
// fails to compile instead of failing at run time.
//
// Invariants: a record's first byte is its expanded length (0..255); records
// are never written; a zv_rom_error_text_t is either null (no message) or
// points at the first byte of a record.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte of a compressed record. A record is a run of these: the length
// byte, then the bit stream. Declared as a distinct type so that a plain byte
// buffer is never mistaken for a message.
struct compressed_string_t {
    uint8_t value;
};
static_assert(sizeof(compressed_string_t) == 1, "records are byte arrays");

typedef const compressed_string_t *zv_rom_error_text_t;

#include "genhdr/messages.generated.h"

namespace zv_msg_detail {

// Unsigned byte comparison of two NUL-terminated texts (the catalogue order).
constexpr int compare(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

// Deliberately not constexpr: reaching it during constant evaluation is the
// compile error for a text that is missing from the catalogue.
void message_text_is_not_in_the_catalogue();

consteval zv_rom_error_text_t lookup(const char *text) {
    unsigned lo = 0, hi = zv_msg_catalogue::count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        int c = compare(text, zv_msg_catalogue::texts[mid]);
        if (c == 0) {
            return &zv_msg_catalogue::pool[zv_msg_catalogue::offsets[mid]];
        }
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    message_text_is_not_in_the_catalogue();
    return nullptr;
}

}  // namespace zv_msg_detail

// The compressed record of a literal text: ZV_MSG("index out of range").
#define ZV_MSG(text) (zv_msg_detail::lookup(text))
