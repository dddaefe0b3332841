// Decoder for compressed message records; the table layout and the symbol
// meanings are those produced by tools/gen_messages.py.
#define ZV_MSG_DECODING_TABLES 1
#include "supervisor/shared/translate.h"

#include <cstdint>
#include <cstring>

#include "py/print.h"
#include "py/qstr.h"

namespace {

constexpr unsigned kMaxCodeLen = 13;
constexpr unsigned kQstrBits = 11;
constexpr unsigned kQstrSymbol = 1;
constexpr unsigned kWordBase = 128;
constexpr unsigned kWordCount = 100;

using namespace zv_msg_tables;

static_assert(sizeof(lengths[0]) == kMaxCodeLen, "one count per code length");

// Class of the last byte produced; see the class table of the generator.
inline unsigned context_class(int last) {
    if (last < 0 || last == ' ') {
        return 0;
    }
    if (last >= 'a' && last <= 'z') {
        return 1;
    }
    if (last >= 'A' && last <= 'Z') {
        return 2;
    }
    if (last >= '0' && last <= '9') {
        return 3;
    }
    if (last == '%') {
        return 5;
    }
    if (last >= 0x80) {
        return 6;
    }
    return 4;
}

struct bit_reader {
    const uint8_t *data;
    size_t bit;

    unsigned next() {
        unsigned b = (data[bit >> 3] >> (7 - (bit & 7))) & 1;
        ++bit;
        return b;
    }
};

// Output cursor that never writes past the expanded length, so a damaged
// record cannot overrun the caller's buffer.
struct text_out {
    char *buf;
    size_t len;
    size_t cap;  // expanded length, without the NUL

    void put(uint8_t c) {
        if (len < cap) {
            buf[len++] = (char)c;
        }
    }
    int last() const {
        return len == 0 ? -1 : (int)(uint8_t)buf[len - 1];
    }
};

void put_symbol(text_out &out, unsigned sym) {
    if (sym >= kWordBase && sym < kWordBase + kWordCount) {
        unsigned n = sym - kWordBase;
        size_t pos = 0;
        unsigned k = 0;
        while (k < sizeof(wlencount) && n >= wlencount[k]) {
            n -= wlencount[k];
            pos += (size_t)wlencount[k] * (k + 2);
            ++k;
        }
        if (k == sizeof(wlencount)) {
            return;  // no such word
        }
        const unsigned word_len = k + 2;
        const uint8_t *w = &words[pos + (size_t)n * word_len];
        for (unsigned i = 0; i < word_len; ++i) {
            // Stored words hold no word codes; expanding them as plain
            // characters keeps this non-recursive.
            unsigned c = w[i];
            if (c < 0x80) {
                out.put((uint8_t)c);
            } else {
                out.put((uint8_t)(0xC0 | (c >> 6)));
                out.put((uint8_t)(0x80 | (c & 0x3F)));
            }
        }
    } else if (sym < 0x80) {
        out.put((uint8_t)sym);
    } else {
        out.put((uint8_t)(0xC0 | (sym >> 6)));
        out.put((uint8_t)(0x80 | (sym & 0x3F)));
    }
}

}  // namespace

char *decompress(zv_rom_error_text_t compressed, char *buffer) {
    const uint8_t *rec = &compressed[0].value;
    text_out out{buffer, 0, rec[0]};
    bit_reader in{rec + 1, 0};
    while (out.len < out.cap) {
        const unsigned table = class_map[context_class(out.last())];
        const uint8_t *counts = lengths[table];
        unsigned code = 0, len = 0, limit = counts[0], base = counts[0];
        for (;;) {
            code = (code << 1) | in.next();
            ++len;
            if (code < limit) {
                break;
            }
            if (len >= kMaxCodeLen) {
                // Not a valid code: stop rather than read on.
                buffer[out.len] = '\0';
                return buffer;
            }
            limit = 2 * limit + counts[len];
            base += counts[len];
        }
        const unsigned sym = values[values_offset[table] + base - limit + code];
        if (sym == kQstrSymbol) {
            unsigned q = 0;
            for (unsigned i = 0; i < kQstrBits; ++i) {
                q = (q << 1) | in.next();
            }
            size_t qlen;
            const uint8_t *qtext = (const uint8_t *)qstr_data(q, &qlen);
            for (size_t i = 0; i < qlen; ++i) {
                out.put(qtext[i]);
            }
        } else {
            put_symbol(out, sym);
        }
    }
    buffer[out.len] = '\0';
    return buffer;
}

void serial_write_compressed(zv_rom_error_text_t compressed) {
    zv_printf(&zv_sys_stdout_print, "%S", compressed);
}
