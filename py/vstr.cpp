// Growable byte buffer.
#include <cstdarg>

#include "py/misc.h"
#include "py/msg.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/runtime.h"

// Sets up the rule the other functions rely on: len counts the bytes in use and stays at or below
// alloc. No terminator is stored, and a request for 0 bytes is raised to 1.
void vstr_init(vstr_t *vstr, size_t alloc) {
    if (alloc == 0) {
        alloc = 1;
    }
    vstr->alloc = alloc;
    vstr->len = 0;
    // Text only: the collector need not scan it.
    vstr->buf = static_cast<char *>(m_malloc_without_collect(alloc));
    vstr->fixed_buf = false;
}

void vstr_init_len(vstr_t *vstr, size_t len) {
    // For SIZE_MAX, len + 1 would wrap to 0 and vstr_init would allocate a single byte for a huge
    // length.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    // The extra byte lets vstr_null_terminated_str add its '\0' without growing. The len bytes are
    // not filled here; the caller writes them.
    vstr_init(vstr, len + 1);
    vstr->len = len;
}

// The caller keeps ownership of buf: vstr_clear and vstr_free leave it alone, and growing past
// alloc raises an error.
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf) {
    vstr->alloc = alloc;
    vstr->len = 0;
    vstr->buf = buf;
    vstr->fixed_buf = true;
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn((vstr_t *)data, str, len);
}

// print holds a plain pointer to vstr, so vstr must stay alive and in place for as long as print
// is used.
void vstr_init_print(vstr_t *vstr, size_t alloc, zv_print_t *print) {
    vstr_init(vstr, alloc);
    print->data = vstr;
    print->print_strn = vstr_print_strn;
}

void vstr_clear(vstr_t *vstr) {
    if (!vstr->fixed_buf) {
        m_del(char, vstr->buf, vstr->alloc);
    }
    // Only buf is reset; len and alloc keep their old values, so initialise again before reuse.
    vstr->buf = nullptr;
}

vstr_t *vstr_new(size_t alloc) {
    vstr_t *vstr = m_new_obj(vstr_t);
    vstr_init(vstr, alloc);
    return vstr;
}

void vstr_free(vstr_t *vstr) {
    if (vstr != nullptr) {
        if (!vstr->fixed_buf) {
            m_del(char, vstr->buf, vstr->alloc);
        }
        m_del_obj(vstr_t, vstr);
    }
}

// This must not return: its callers would go on to call m_renew on memory supplied by someone
// else.
ZV_NORETURN static void vstr_fixed_overflow(void) {
    zv_raise_msg(&zv_type_RuntimeError, nullptr);
}

// Grows by exactly size and returns the start of the new room, which is the old alloc, not len.
// len does not change.
char *vstr_extend(vstr_t *vstr, size_t size) {
    if (vstr->fixed_buf) {
        vstr_fixed_overflow();
    }
    char *new_buf = m_renew(char, vstr->buf, vstr->alloc, vstr->alloc + size);
    char *p = new_buf + vstr->alloc;
    vstr->alloc += size;
    vstr->buf = new_buf;
    return p;
}

void vstr_ensure_extra(vstr_t *vstr, size_t size) {
    if (vstr->len + size > vstr->alloc) {
        if (vstr->fixed_buf) {
            vstr_fixed_overflow();
        }
        // Leaves 17 to 24 spare bytes so that short appends seldom reallocate. With len 10, size 5
        // and alloc 12, the need is 15, which rounds down to 8 and gives 32.
        size_t new_alloc = ((vstr->len + size) & ~(size_t)7) + 24;
        vstr->buf = m_renew(char, vstr->buf, vstr->alloc, new_alloc);
        vstr->alloc = new_alloc;
    }
}

void vstr_hint_size(vstr_t *vstr, size_t size) {
    vstr_ensure_extra(vstr, size);
}

// The new bytes already count in len, so the caller must fill them, and do so before another call
// that may move buf.
char *vstr_add_len(vstr_t *vstr, size_t len) {
    vstr_ensure_extra(vstr, len);
    char *p = vstr->buf + vstr->len;
    vstr->len += len;
    return p;
}

// The '\0' sits just past len and is not counted, so the next append overwrites it. A full fixed
// buffer raises an error here.
char *vstr_null_terminated_str(vstr_t *vstr) {
    if (vstr->len >= vstr->alloc) {
        vstr_ensure_extra(vstr, 1);
    }
    vstr->buf[vstr->len] = '\0';
    return vstr->buf;
}

void vstr_add_byte(vstr_t *vstr, byte b) {
    *vstr_add_len(vstr, 1) = (char)b;
}

void vstr_add_char(vstr_t *vstr, unichar c) {
    byte enc[4];
    size_t n = utf8_encode(c, enc);
    memcpy(vstr_add_len(vstr, n), enc, n);
}

void vstr_add_str(vstr_t *vstr, const char *str) {
    vstr_add_strn(vstr, str, strlen(str));
}

// str must not point into this buffer, because growing may move the buffer before the copy.
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len) {
    if (len != 0) {
        memcpy(vstr_add_len(vstr, len), str, len);
    }
}

// Opens a gap that still holds old bytes for the caller to overwrite. In "abcd", position 1 and
// length 2 move "bcd" to offset 3 and make len 6.
void vstr_ins_blank_bytes(vstr_t *vstr, size_t byte_pos, size_t byte_len) {
    size_t l = vstr->len;
    if (byte_pos > l) {
        byte_pos = l;
    }
    if (byte_len > 0) {
        vstr_ensure_extra(vstr, byte_len);
        memmove(vstr->buf + byte_pos + byte_len, vstr->buf + byte_pos, l - byte_pos);
        vstr->len += byte_len;
    }
}

void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b) {
    if (byte_pos > vstr->len) {
        byte_pos = vstr->len;
    }
    vstr_ins_blank_bytes(vstr, byte_pos, 1);
    vstr->buf[byte_pos] = (char)b;
}

void vstr_ins_char(vstr_t *vstr, size_t char_pos, unichar chr) {
    byte enc[4];
    size_t n = utf8_encode(chr, enc);
    if (char_pos > vstr->len) {
        char_pos = vstr->len;
    }
    vstr_ins_blank_bytes(vstr, char_pos, n);
    memcpy(vstr->buf + char_pos, enc, n);
}

void vstr_cut_head_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    if (bytes_to_cut >= vstr->len) {
        vstr->len = 0;
        return;
    }
    memmove(vstr->buf, vstr->buf + bytes_to_cut, vstr->len - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut) {
    vstr->len = bytes_to_cut > vstr->len ? 0 : vstr->len - bytes_to_cut;
}

void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut) {
    if (byte_pos >= vstr->len) {
        return;
    }
    // Comparing with the remaining length avoids computing byte_pos + bytes_to_cut, which could
    // overflow.
    if (bytes_to_cut >= vstr->len - byte_pos) {
        vstr->len = byte_pos;
        return;
    }
    memmove(vstr->buf + byte_pos, vstr->buf + byte_pos + bytes_to_cut, vstr->len - byte_pos - bytes_to_cut);
    vstr->len -= bytes_to_cut;
}

void vstr_printf(vstr_t *vstr, const char *fmt, ...) {
    zv_print_t print = {vstr, vstr_print_strn};
    va_list ap;
    va_start(ap, fmt);
    zv_vprintf(&print, fmt, ap);
    va_end(ap);
}
