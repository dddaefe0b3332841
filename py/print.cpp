// The formatted-print engine: padding, integers, floats and zv_printf.
#include "py/print.h"

#include "py/gc.h"
#include "py/obj.h"
#include "py/objint.h"
#include "supervisor/shared/translate.h"

#if __has_include("py/formatfloat.h")
#include "py/formatfloat.h"
#else
// Float-to-text formatter of the float type: writes at most buf_size bytes
// (NUL included) and returns the text length.
int zv_format_float(zv_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign);
#endif

static const char pad_spaces[] = "                ";
static const char pad_common[] = "0000000000000000_000,00";
static_assert(sizeof(pad_spaces) - 1 == 16 && sizeof(pad_common) - 1 == 23);

// ---- Sinks ---------------------------------------------------------------------

static void plat_print_strn(void *data, const char *str, size_t len) {
    (void)data;
    zv_hal_stdout_tx_strn_cooked(str, len);
}

const zv_print_t zv_plat_print = {nullptr, plat_print_strn};

int zv_print_str(const zv_print_t *print, const char *str) {
    size_t len = strlen(str);
    if (len != 0) {
        print->print_strn(print->data, str, len);
    }
    return (int)len;
}

// ---- Padding ---------------------------------------------------------------------

// Writes n characters of padding: chunks of `chunk` characters taken from src
// (every chunk starts at src again, so a periodic source repeats seamlessly),
// or n copies of a single character when chunk is 0.
static void write_padding(const zv_print_t *print, const char *src, int chunk, char single, int n) {
    if (chunk == 0) {
        while (n-- > 0) {
            print->print_strn(print->data, &single, 1);
        }
        return;
    }
    while (n > 0) {
        int k = n < chunk ? n : chunk;
        print->print_strn(print->data, src, (size_t)k);
        n -= k;
    }
}

int zv_print_strn(const zv_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width) {
    int pad = width - (int)len;
    int total = (int)len;
    if (pad > 0) {
        const char *src = nullptr;
        int chunk = 0;
        char sep = ZV_PF_FLAG_GET_SEP(flags);
        if (fill == 0 || fill == ' ') {
            src = pad_spaces;
            chunk = 16;
        } else if (fill == '0' && sep == 0) {
            src = pad_common;
            chunk = 16;
        } else if (fill == '0') {
            // Zeros with grouping separators: "0000_" (period 5) or "000,"
            // (period 4), started where the separators line up with the
            // groups of the digits that follow.
            int period = sep == '_' ? 5 : 4;
            const char *pattern = sep == '_' ? pad_common + 12 : pad_common + 17;
            if (width % period == 0) {
                // Padding never begins with a separator.
                ++width;
                ++pad;
            }
            src = pattern + (period - 1 - width % period);
            chunk = period;
        }
        int before;
        int after;
        if (flags & ZV_PF_FLAG_CENTER_ADJUST) {
            before = pad / 2;
            after = pad - before;
        } else if (flags & ZV_PF_FLAG_LEFT_ADJUST) {
            before = 0;
            after = pad;
        } else {
            before = pad;
            after = 0;
        }
        write_padding(print, src, chunk, fill, before);
        if (len > 0) {
            print->print_strn(print->data, str, len);
        }
        write_padding(print, src, chunk, fill, after);
        return total + pad;
    }
    if (len > 0) {
        print->print_strn(print->data, str, len);
    }
    return total;
}

// ---- Machine integers (zv_printf conversions) ------------------------------------------

static int print_machine_int(const zv_print_t *print, uintmax_t x, bool neg, unsigned base, char base_char,
                             unsigned flags, char fill, int width) {
    char buf[24];
    char *b = buf + sizeof(buf);
    if (x == 0) {
        *--b = '0';
    } else {
        while (x != 0) {
            unsigned d = (unsigned)(x % base);
            x /= base;
            *--b = (char)(d < 10 ? '0' + d : base_char + d - 10);
        }
    }
    char sign = 0;
    if (neg) {
        sign = '-';
    } else if (flags & ZV_PF_FLAG_SHOW_SIGN) {
        sign = '+';
    } else if (flags & ZV_PF_FLAG_SPACE_SIGN) {
        sign = ' ';
    }
    int len = 0;
    if (sign != 0) {
        if (flags & ZV_PF_FLAG_PAD_AFTER_SIGN) {
            print->print_strn(print->data, &sign, 1);
            len = 1;
            --width;
        } else {
            *--b = sign;
        }
    }
    return len + zv_print_strn(print, b, (size_t)(buf + sizeof(buf) - b), flags, fill, width);
}

// ---- Integer objects -----------------------------------------------------------------------

int zv_print_zv_int(const zv_print_t *print, zv_obj_t x, unsigned base, int base_char, unsigned flags, char fill,
                    int width, int prec) {
    zv_assert(base == 2 || base == 8 || base == 10 || base == 16);
    if (!zv_obj_is_int(x)) {
        zv_int_t v = zv_obj_get_int(x);
        x = ZV_SMALL_INT_FITS(v) ? ZV_OBJ_NEW_SMALL_INT(v) : zv_obj_new_int(v);
    }
    if (!(flags & (ZV_PF_FLAG_LEFT_ADJUST | ZV_PF_FLAG_CENTER_ADJUST)) && fill == '0') {
        if (prec > width) {
            width = prec;
        }
        prec = 0;
    }

    char prefix_buf[4];
    char *pfx = prefix_buf;
    bool non_negative = zv_obj_is_small_int(x) ? ZV_OBJ_SMALL_INT_VALUE(x) >= 0 : zv_obj_int_sign(x) >= 0;
    if (non_negative) {
        if (flags & ZV_PF_FLAG_SHOW_SIGN) {
            *pfx++ = '+';
        } else if (flags & ZV_PF_FLAG_SPACE_SIGN) {
            *pfx++ = ' ';
        }
    }
    if (flags & ZV_PF_FLAG_SHOW_PREFIX) {
        if (base == 2) {
            *pfx++ = '0';
            *pfx++ = (char)(base_char + 1);
        } else if (base == 8) {
            *pfx++ = '0';
            if (flags & ZV_PF_FLAG_SHOW_OCTAL_LETTER) {
                *pfx++ = (char)(base_char + 14);
            }
        } else if (base == 16) {
            *pfx++ = '0';
            *pfx++ = (char)(base_char + 23);
        }
    }
    *pfx = '\0';
    int prefix_len = (int)(pfx - prefix_buf);

    if (prec > 1) {
        flags |= ZV_PF_FLAG_PAD_AFTER_SIGN;
    }
    char sign = 0;
    char stack_buf[ZV_PRINT_INT_BUF_SIZE];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size = 0;
    char comma = ZV_PF_FLAG_GET_SEP(flags);
    char *str;
    if (flags & ZV_PF_FLAG_PAD_AFTER_SIGN) {
        str = zv_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, nullptr, (char)base_char, comma);
        if (*str == '-') {
            sign = *str++;
            fmt_size--;
        }
    } else {
        str = zv_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, prefix_buf, (char)base_char, comma);
    }

    int spaces_before = 0;
    int spaces_after = 0;
    if (prec > 1) {
        int num_len = ((int)fmt_size > prec ? (int)fmt_size : prec) + (sign != 0 ? 1 : 0) + prefix_len;
        if (num_len < width) {
            if (flags & ZV_PF_FLAG_LEFT_ADJUST) {
                spaces_after = width - num_len;
            } else {
                spaces_before = width - num_len;
            }
        }
        fill = '0';
        flags &= ~ZV_PF_FLAG_LEFT_ADJUST;
    }

    int len = 0;
    if (spaces_before > 0) {
        len += zv_print_strn(print, "", 0, 0, ' ', spaces_before);
    }
    if (flags & ZV_PF_FLAG_PAD_AFTER_SIGN) {
        if (sign != 0) {
            len += zv_print_strn(print, &sign, 1, 0, 0, 0);
            width--;
        }
        if (prefix_len > 0) {
            len += zv_print_strn(print, prefix_buf, (size_t)prefix_len, 0, 0, 0);
            width -= prefix_len;
        }
    }
    if (prec > 1) {
        width = prec;
    }
    len += zv_print_strn(print, str, fmt_size, flags, fill, width);
    if (spaces_after > 0) {
        len += zv_print_strn(print, "", 0, 0, ' ', spaces_after);
    }
    if (buf != stack_buf) {
        m_del(char, buf, buf_size);
    }
    return len;
}

// ---- Floats ------------------------------------------------------------------------------------

int zv_print_float(const zv_print_t *print, zv_float_t f, char fmt, unsigned flags, char fill, int width, int prec) {
    // Room for the formatter's text plus ".0" and '%'.
    char buf[ZV_PRINT_FLOAT_BUF_SIZE + 3];
    char sign = (flags & ZV_PF_FLAG_SHOW_SIGN) ? '+' : (flags & ZV_PF_FLAG_SPACE_SIGN) ? ' ' : 0;
    int len = zv_format_float(f, buf, ZV_PRINT_FLOAT_BUF_SIZE, fmt, prec, sign);
    if (len < 0) {
        len = 0;
    }
    buf[len] = '\0';
    if ((flags & ZV_PF_FLAG_ALWAYS_DECIMAL) && strpbrk(buf, ".eEnN") == nullptr) {
        buf[len++] = '.';
        buf[len++] = '0';
    }
    if (flags & ZV_PF_FLAG_ADD_PERCENT) {
        buf[len++] = '%';
    }
    buf[len] = '\0';
    const char *s = buf;
    int total = 0;
    if ((flags & ZV_PF_FLAG_PAD_AFTER_SIGN) && len > 0 && buf[0] < '0') {
        print->print_strn(print->data, buf, 1);
        total = 1;
        ++s;
        --len;
        --width;
    }
    return total + zv_print_strn(print, s, (size_t)len, flags, fill, width);
}

// ---- The formatter ---------------------------------------------------------------------------------

int zv_vprintf(const zv_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *f = fmt;
        while (*f != '\0' && *f != '%') {
            ++f;
        }
        if (f > fmt) {
            print->print_strn(print->data, fmt, (size_t)(f - fmt));
            chrs += (int)(f - fmt);
            fmt = f;
        }
        if (*fmt == '\0') {
            break;
        }
        ++fmt;  // the '%'

        unsigned flags = 0;
        char fill = ' ';
        for (;; ++fmt) {
            if (*fmt == '-') {
                flags |= ZV_PF_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= ZV_PF_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= ZV_PF_FLAG_SPACE_SIGN;
            } else if (*fmt == '0') {
                flags |= ZV_PF_FLAG_PAD_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        while (*fmt >= '0' && *fmt <= '9') {
            width = width * 10 + (*fmt++ - '0');
        }
        int prec = -1;
        if (*fmt == '.') {
            ++fmt;
            if (*fmt == '*') {
                ++fmt;
                prec = va_arg(args, int);
                if (prec < 0) {
                    prec = 0;
                }
            } else {
                prec = 0;
                while (*fmt >= '0' && *fmt <= '9') {
                    prec = prec * 10 + (*fmt++ - '0');
                }
            }
        }
        if (*fmt == 'l') {
            ++fmt;
        }
        if (*fmt == '\0') {
            break;
        }

        // Integer-like arguments are read as 32-bit words: the firmware
        // passes qstrs, sizes and counts of the target's machine width.
        switch (*fmt) {
            case '%':
                print->print_strn(print->data, "%", 1);
                chrs += 1;
                break;
            case 'c': {
                char c = (char)va_arg(args, int);
                chrs += zv_print_strn(print, &c, 1, flags, fill, width);
                break;
            }
            case 's': {
                const char *s = va_arg(args, const char *);
                if (s == nullptr) {
                    s = "(null)";
                }
                size_t len = prec >= 0 ? strnlen(s, (size_t)prec) : strlen(s);
                chrs += zv_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'q': {
                qstr q = (qstr)va_arg(args, unsigned);
                size_t len;
                const char *s = (const char *)qstr_data(q, &len);
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += zv_print_strn(print, s, len, flags, fill, width);
                break;
            }
            case 'S': {
                zv_rom_error_text_t msg = va_arg(args, zv_rom_error_text_t);
                char text[256];
                size_t len = 0;
                if (msg != nullptr) {
                    decompress(msg, text);
                    len = strlen(text);
                }
                if (prec >= 0 && (size_t)prec < len) {
                    len = (size_t)prec;
                }
                chrs += zv_print_strn(print, text, len, flags, fill, width);
                break;
            }
            case 'b': {
                const char *s = va_arg(args, int) ? "true" : "false";
                chrs += zv_print_strn(print, s, strlen(s), flags, fill, width);
                break;
            }
            case 'd': {
                int v = va_arg(args, int);
                bool neg = v < 0;
                uintmax_t mag = neg ? (uintmax_t)(-(intmax_t)v) : (uintmax_t)v;
                chrs += print_machine_int(print, mag, neg, 10, 'a', flags, fill, width);
                break;
            }
            case 'u':
                chrs += print_machine_int(print, va_arg(args, unsigned), false, 10, 'a', flags, fill, width);
                break;
            case 'x':
            case 'X':
                chrs += print_machine_int(print, va_arg(args, unsigned), false, 16, *fmt == 'x' ? 'a' : 'A', flags,
                                          fill, width);
                break;
            case 'p':
            case 'P': {
                uintptr_t p = (uintptr_t)va_arg(args, void *);
                chrs += zv_print_strn(print, "0x", 2, flags, fill, width);
                chrs += print_machine_int(print, p, false, 16, *fmt == 'p' ? 'a' : 'A', flags, fill, width);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                double d = va_arg(args, double);
                chrs += zv_print_float(print, (zv_float_t)d, *fmt, flags, fill, width, prec);
                break;
            }
            default:
                // Never used by the firmware's formats: show it as written.
                print->print_strn(print->data, fmt, 1);
                chrs += 1;
                break;
        }
        ++fmt;
    }
    return chrs;
}

int zv_printf(const zv_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = zv_vprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

int zv_vcprintf(const zv_print_t *print, zv_rom_error_text_t compressed_fmt, va_list args) {
    // Expanded on the stack so that messages print with the heap exhausted.
    char fmt[256];
    decompress(compressed_fmt, fmt);
    return zv_vprintf(print, fmt, args);
}

int zv_cprintf(const zv_print_t *print, zv_rom_error_text_t compressed_fmt, ...) {
    va_list ap;
    va_start(ap, compressed_fmt);
    int ret = zv_vcprintf(print, compressed_fmt, ap);
    va_end(ap);
    return ret;
}
