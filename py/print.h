// Print sinks and the formatted-print engine.
//
// All text output goes through a zv_print_t: a data pointer handed back to a
// function taking bytes and a length. zv_printf formats into a sink; padding is
// written in chunks from constant strings, never allocated. Integer and float
// conversions stay on the stack except for integers too long for a 16-byte
// buffer.
#pragma once

#include <cstdarg>

#include "py/misc.h"

typedef uint32_t zv_obj_t;

typedef void (*zv_print_strn_t)(void *data, const char *str, size_t len);

typedef struct zv_print_t {
    void *data;
    zv_print_strn_t print_strn;
} zv_print_t;

// Format flags of padded writes.
enum : unsigned {
    ZV_PF_FLAG_LEFT_ADJUST = 0x001,
    ZV_PF_FLAG_SHOW_SIGN = 0x002,
    ZV_PF_FLAG_SPACE_SIGN = 0x004,
    ZV_PF_FLAG_SHOW_PREFIX = 0x008,
    ZV_PF_FLAG_PAD_AFTER_SIGN = 0x010,
    ZV_PF_FLAG_CENTER_ADJUST = 0x020,
    ZV_PF_FLAG_ADD_PERCENT = 0x040,
    ZV_PF_FLAG_SHOW_OCTAL_LETTER = 0x080,
    ZV_PF_FLAG_ALWAYS_DECIMAL = 0x100,
    ZV_PF_FLAG_SEP_POS = 9,  // bits 9..16: digit-grouping character, 0 for none
};
#define ZV_PF_FLAG_SEP(ch) ((unsigned)(byte)(ch) << ZV_PF_FLAG_SEP_POS)
#define ZV_PF_FLAG_GET_SEP(flags) ((char)(((flags) >> ZV_PF_FLAG_SEP_POS) & 0xFF))

// The console sink (cooked: "\n" becomes "\r\n") and the sys.stdout sink.
extern const zv_print_t zv_plat_print;
extern const zv_print_t zv_sys_stdout_print;

// Console output, provided by the serial console layer.
void zv_hal_stdout_tx_strn_cooked(const char *str, size_t len);

int zv_print_str(const zv_print_t *print, const char *str);
int zv_print_strn(const zv_print_t *print, const char *str, size_t len, unsigned flags, char fill, int width);
// x is an integer object (other objects go through the integer accessor).
int zv_print_zv_int(const zv_print_t *print, zv_obj_t x, unsigned base, int base_char, unsigned flags, char fill, int width, int prec);
int zv_print_float(const zv_print_t *print, zv_float_t f, char fmt, unsigned flags, char fill, int width, int prec);

int zv_printf(const zv_print_t *print, const char *fmt, ...);
int zv_vprintf(const zv_print_t *print, const char *fmt, va_list args);
// The format is a compressed message.
int zv_cprintf(const zv_print_t *print, zv_rom_error_text_t compressed_fmt, ...);
int zv_vcprintf(const zv_print_t *print, zv_rom_error_text_t compressed_fmt, va_list args);
