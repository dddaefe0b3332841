// UTF-8 helpers: decoding, walking, counting and validation.
#include "py/unicode.h"

#include <cstring>

#include "py/gc.h"
#include "py/state.h"

// Continuation bytes (10xxxxxx) among the 8 bytes of w: bit 7 set and bit 6
// clear in the same byte.
static inline unsigned continuation_bytes_in_word(uint64_t w) {
    uint64_t c = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
    // One per byte: the multiply sums the bytes into the top byte.
    return (unsigned)((c * 0x0101010101010101ull) >> 56);
}

// Continuation bytes in [s, s + len), eight bytes at a time.
static size_t count_continuation_bytes(const uint8_t *s, size_t len) {
    size_t n = 0;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        n += continuation_bytes_in_word(w);
    }
    for (; i < len; ++i) {
        n += utf8_is_continuation(s[i]);
    }
    return n;
}

unichar utf8_get_char(const uint8_t *p) {
    uint8_t lead = *p++;
    if (lead < 0x80) {
        return lead;
    }
    // Payload bits of the lead byte: strip the leading ones and the zero after them.
    unichar c;
    if (lead >= 0xF0) {
        c = lead & 0x07;
    } else if (lead >= 0xE0) {
        c = lead & 0x0F;
    } else {
        c = lead & 0x1F;
    }
    while (utf8_is_continuation(*p)) {
        c = (c << 6) | (*p++ & 0x3F);
    }
    return c;
}

const uint8_t *utf8_next_char(const uint8_t *p) {
    ++p;
    while (utf8_is_continuation(*p)) {
        ++p;
    }
    return p;
}

// Texts shorter than this are checked each time: cheaper than the cache.
static constexpr size_t ascii_cache_min_len = 64;
static constexpr size_t ascii_cache_entries = sizeof(ZV_STATE_VM(utf8_ascii_cache)) / sizeof(ZV_STATE_VM(utf8_ascii_cache)[0]);
// A cached text starts an allocation of this many blocks or more, so its
// entry is trusted exactly while the heap's release epoch stands.
static_assert((ascii_cache_min_len + 1 + ZV_GC_BYTES_PER_BLOCK - 1) / ZV_GC_BYTES_PER_BLOCK >= GC_RELEASE_EPOCH_MIN_BLOCKS,
              "cached texts must be long enough for the release epoch to cover them");

// True when the cache knows the n bytes at s to be ASCII.
static bool cached_ascii_prefix(const uint8_t *s, size_t n) {
    uint32_t epoch = gc_release_epoch();
    for (size_t k = 0; k < ascii_cache_entries; ++k) {
        const auto &e = ZV_STATE_VM(utf8_ascii_cache)[k];
        if (e.data == s && n <= e.len && e.epoch == epoch) {
            return e.ascii;
        }
    }
    return false;
}

bool utf8_str_text_is_ascii(const uint8_t *s, size_t len) {
    if (len < ascii_cache_min_len) {
        return utf8_is_ascii(s, len);
    }
    uint32_t epoch = gc_release_epoch();
    for (size_t k = 0; k < ascii_cache_entries; ++k) {
        const auto &e = ZV_STATE_VM(utf8_ascii_cache)[k];
        if (e.data == s && e.len == len && e.epoch == epoch) {
            return e.ascii;
        }
    }
    bool ascii = utf8_is_ascii(s, len);
    auto &e = ZV_STATE_VM(utf8_ascii_cache)[ZV_STATE_VM(utf8_ascii_cache_next)++ % ascii_cache_entries];
    e.data = s;
    e.len = len;
    e.epoch = epoch;
    e.ascii = ascii;
    return ascii;
}

size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *p) {
    if (p <= s) {
        return 0;
    }
    size_t len = (size_t)(p - s);
    if (len >= ascii_cache_min_len && cached_ascii_prefix(s, len)) {
        return len;
    }
    return len - count_continuation_bytes(s, len);
}

size_t utf8_charlen(const uint8_t *s, size_t len) {
    return len - count_continuation_bytes(s, len);
}

bool utf8_is_ascii(const uint8_t *s, size_t len) {
    uint64_t acc = 0;
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        uint64_t w[4];
        memcpy(w, s + i, 32);
        acc |= w[0] | w[1] | w[2] | w[3];
    }
    for (; i + 8 <= len; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        acc |= w;
    }
    for (; i < len; ++i) {
        acc |= s[i];
    }
    return (acc & 0x8080808080808080ull) == 0;
}

size_t utf8_prefix_bytes(const uint8_t *s, size_t len, size_t n) {
    size_t i = 0;
    while (i < len) {
        if (!utf8_is_continuation(s[i])) {
            if (n == 0) {
                return i;
            }
            --n;
        }
        ++i;
    }
    return len;
}

size_t utf8_encode(unichar c, byte *out) {
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = uint8_t(0xF0 | ((c >> 18) & 0x07));
    out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (c & 0x3F));
    return 4;
}

bool unicode_encoding_check(zv_unicode_encoding_t encoding, const uint8_t *p, size_t len) {
    const uint8_t *end = p + len;
    if (encoding == ZV_ENCODING_ASCII) {
        for (; p < end; ++p) {
            if (*p >= 0x80) {
                return false;
            }
        }
        return true;
    }
    while (p < end) {
        uint8_t b = *p++;
        size_t need;
        if (b < 0x80) {
            continue;
        } else if (b < 0xC0) {
            return false; // stray continuation byte
        } else if (b < 0xE0) {
            need = 1;
        } else if (b < 0xF0) {
            need = 2;
        } else if (b < 0xF8) {
            need = 3;
        } else {
            return false;
        }
        if (size_t(end - p) < need) {
            return false; // text ends inside a sequence
        }
        for (; need > 0; --need) {
            if (!utf8_is_continuation(*p++)) {
                return false;
            }
        }
    }
    return true;
}
