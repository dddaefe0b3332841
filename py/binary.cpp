// Typecode sizes and packed-value conversions.
#include "py/binary.h"

#include "py/objint.h"
#include "py/runtime.h"

size_t zv_binary_get_size(char struct_type, char val_type, size_t *palign) {
    size_t size;
    switch (val_type) {
        case ZV_BYTEARRAY_TYPECODE:
            if (struct_type != '@') {
                goto bad;
            }
            size = 1;
            break;
        case 'B': case 'b': case 'x': size = 1; break;
        case 'H': case 'h': case 'e': size = 2; break;
        case 'I': case 'i': case 'L': case 'l': case 'f': size = 4; break;
        case 'Q': case 'q': case 'd': size = 8; break;
        default: goto bad;
    }
    if (palign != nullptr) {
        *palign = struct_type == '@' ? size : 1;
    }
    return size;
bad:
    zv_raise_ValueError(ZV_MSG("bad typecode"));
}

static bool is_signed_kind(char t) { return t >= 'a' && t <= 'z'; }

uint16_t zv_float_to_half(zv_float_t f) {
    uint32_t b;
    memcpy(&b, &f, sizeof(b));
    const uint16_t sign = (uint16_t)((b >> 16) & 0x8000);
    const int e = (int)((b >> 23) & 0xFF);
    const uint32_t m = b & 0x7FFFFF;
    if (e == 255) {
        uint16_t hm = (uint16_t)(m >> 13);
        if (m != 0 && hm == 0) {
            hm = 0x200;  // a NaN stays a NaN
        }
        return (uint16_t)(sign | 0x7C00 | hm);
    }
    if (e > 142) {
        return (uint16_t)(sign | 0x7C00);
    }
    if (e >= 113) {
        uint32_t h = ((uint32_t)(e - 112) << 10) | (m >> 13);
        h += (m >> 12) & 1;  // round on the next lower bit; a carry raises the exponent
        return (uint16_t)(sign | (h > 0x7C00 ? 0x7C00 : h));
    }
    if (e >= 101) {
        const uint32_t full = 0x400 | (m >> 13);
        const unsigned shift = (unsigned)(113 - e);
        uint32_t h = full >> shift;
        h += (full >> (shift - 1)) & 1;  // the last bit shifted out
        return (uint16_t)(sign | h);
    }
    return sign;
}

zv_float_t zv_half_to_float(uint16_t h) {
    const uint32_t sign = (uint32_t)(h & 0x8000) << 16;
    int e = (h >> 10) & 0x1F;
    uint32_t m = h & 0x3FF;
    uint32_t b;
    if (e == 31) {
        b = sign | 0x7F800000u | (m << 13);
    } else if (e == 0) {
        if (m == 0) {
            b = sign;
        } else {
            int fe = 113;
            while ((m & 0x400) == 0) {
                m <<= 1;
                --fe;
            }
            m &= 0x3FF;
            b = sign | ((uint32_t)fe << 23) | (m << 13);
        }
    } else {
        b = sign | ((uint32_t)(e + 112) << 23) | (m << 13);
    }
    zv_float_t f;
    memcpy(&f, &b, sizeof(f));
    return f;
}

long long zv_binary_get_int(size_t size, bool is_signed, bool big_endian, const byte *src) {
    unsigned long long v = 0;
    for (size_t i = 0; i < size; ++i) {
        const byte b = big_endian ? src[i] : src[size - 1 - i];
        v = (v << 8) | b;
    }
    if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1) {
        v |= ~0ull << (8 * size);  // sign-extend
    }
    return (long long)v;
}

void zv_binary_set_int(size_t dest_sz, byte *dest, size_t val_sz, long long val, bool big_endian) {
    const byte fill = val < 0 ? 0xFF : 0x00;
    for (size_t i = 0; i < dest_sz; ++i) {
        const byte b = i < val_sz && i < 8 ? (byte)((unsigned long long)val >> (8 * i)) : fill;
        dest[big_endian ? dest_sz - 1 - i : i] = b;
    }
}

// The object for a packed value of kind t (native byte order given).
static zv_obj_t value_from_bytes(char t, const byte *p, bool big_endian) {
    switch (t) {
        case 'f': {
            uint32_t b = (uint32_t)zv_binary_get_int(4, false, big_endian, p);
            zv_float_t f;
            memcpy(&f, &b, sizeof(f));
            return zv_obj_new_float(f);
        }
        case 'd': {
            uint64_t b = (uint64_t)zv_binary_get_int(8, false, big_endian, p);
            double d;
            memcpy(&d, &b, sizeof(d));
            return zv_obj_new_float((zv_float_t)d);
        }
        case 'e':
            return zv_obj_new_float(zv_half_to_float((uint16_t)zv_binary_get_int(2, false, big_endian, p)));
        default: break;
    }
    const size_t size = zv_binary_get_size('<', t == ZV_BYTEARRAY_TYPECODE ? 'B' : t, nullptr);
    const long long v = zv_binary_get_int(size, is_signed_kind(t), big_endian, p);
    if (!is_signed_kind(t) && size == 8) {
        return zv_obj_new_int_from_ull((unsigned long long)v);
    }
    return zv_obj_new_int_from_ll(v);
}

zv_obj_t zv_binary_get_val_array(char typecode, const void *p, size_t index) {
    size_t size = zv_binary_get_size('@', typecode, nullptr);
    return value_from_bytes(typecode, (const byte *)p + index * size, false);
}

// Writes an integer object into a size-byte field, raising on overflow.
static void int_to_field(char t, size_t size, zv_obj_t val_in, byte *p, bool big_endian, bool array_ranges) {
    if (array_ranges) {
        // Arrays: the kind's range, "integer out of range" otherwise.
        if (zv_obj_is_small_int(val_in) || zv_obj_is_bool(val_in) || !zv_obj_is_int(val_in)) {
            const zv_int_t v = zv_obj_get_int(val_in);
            bool ok;
            switch (t) {
                case ZV_BYTEARRAY_TYPECODE:
                case 'B': ok = v >= 0 && v <= 255; break;
                case 'H': ok = v >= 0 && v <= 65535; break;
                case 'b': ok = v >= -128 && v <= 127; break;
                case 'h': ok = v >= -32768 && v <= 32767; break;
                case 'I': case 'L': case 'Q': ok = v >= 0; break;
                default: ok = true; break;
            }
            if (!ok) {
                zv_raise_msg(&zv_type_OverflowError, ZV_MSG("integer out of range"));
            }
            zv_binary_set_int(size, p, sizeof(zv_int_t), v, big_endian);
            return;
        }
        if (!is_signed_kind(t) && zv_obj_int_sign(val_in) < 0) {
            zv_raise_msg(&zv_type_OverflowError, ZV_MSG("integer out of range"));
        }
    }
    if (!zv_obj_is_int(val_in) && !zv_obj_is_bool(val_in)) {
        val_in = zv_obj_new_int(zv_obj_get_int(val_in));
    }
    zv_obj_int_to_bytes(val_in, size, p, big_endian, is_signed_kind(t), true);
}

static void value_to_bytes(char t, zv_obj_t val_in, byte *p, bool big_endian, bool array_ranges) {
    switch (t) {
        case 'f': {
            const zv_float_t f = zv_obj_get_float(val_in);
            uint32_t b;
            memcpy(&b, &f, sizeof(b));
            zv_binary_set_int(4, p, 4, b, big_endian);
            return;
        }
        case 'd': {
            const double d = zv_obj_get_float(val_in);
            uint64_t b;
            memcpy(&b, &d, sizeof(b));
            zv_binary_set_int(8, p, 8, (long long)b, big_endian);
            return;
        }
        case 'e':
            zv_binary_set_int(2, p, 2, zv_float_to_half(zv_obj_get_float(val_in)), big_endian);
            return;
        case 'x':
            *p = 0;
            return;
        default: break;
    }
    const size_t size = zv_binary_get_size('<', t == ZV_BYTEARRAY_TYPECODE ? 'B' : t, nullptr);
    int_to_field(t, size, val_in, p, big_endian, array_ranges);
}

void zv_binary_set_val_array(char typecode, void *p, size_t index, zv_obj_t val_in) {
    const size_t size = zv_binary_get_size('@', typecode, nullptr);
    value_to_bytes(typecode, val_in, (byte *)p + index * size, false, true);
}

static byte *aligned(char struct_type, char val_type, byte *p_base, byte *p, size_t *size) {
    size_t align;
    *size = zv_binary_get_size(struct_type, val_type, &align);
    if (struct_type == '@' && align > 1) {
        const size_t off = (size_t)(p - p_base);
        p = p_base + ((off + align - 1) / align) * align;
    }
    return p;
}

zv_obj_t zv_binary_get_val(char struct_type, char val_type, byte *p_base, byte **ptr) {
    size_t size;
    byte *p = aligned(struct_type, val_type, p_base, *ptr, &size);
    *ptr = p + size;
    const bool big_endian = struct_type == '>' || struct_type == '!';
    return value_from_bytes(val_type, p, big_endian);
}

void zv_binary_set_val(char struct_type, char val_type, zv_obj_t val_in, byte *p_base, byte **ptr) {
    size_t size;
    byte *p = aligned(struct_type, val_type, p_base, *ptr, &size);
    *ptr = p + size;
    const bool big_endian = struct_type == '>' || struct_type == '!';
    value_to_bytes(val_type, val_in, p, big_endian, false);
}
