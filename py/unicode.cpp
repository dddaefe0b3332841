// UTF-8 helpers: decoding, walking, counting and validation.
#include "py/unicode.h"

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

size_t utf8_ptr_to_index(const uint8_t *s, const uint8_t *p) {
    size_t n = 0;
    for (; s < p; ++s) {
        n += !utf8_is_continuation(*s);
    }
    return n;
}

size_t utf8_charlen(const uint8_t *s, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) {
        n += !utf8_is_continuation(s[i]);
    }
    return n;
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
