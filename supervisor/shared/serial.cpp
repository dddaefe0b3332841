// The serial console; see serial.h.
#include "supervisor/shared/serial.h"

#include <string.h>

#include <atomic>

#include "ports/zephyr-tw/supervisor/port.h"
#include "py/msg.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "supervisor/shared/background_callback.h"

std::atomic<int> zv_interrupt_char{-1};

static bool _serial_console_early_inited;
static bool _serial_console_up;
static bool _serial_console_write_disabled;
static bool _serial_display_write_disabled;

// Receive bookkeeping. rx_count counts bytes seen by the receive handler,
// read_count bytes taken from the port's queue, both in the same order; a
// byte whose number is at or below discard_through was received before (or
// was) a matched interrupt character and is dropped on reading.
static std::atomic<uint32_t> rx_count;
static std::atomic<uint32_t> discard_through;
static std::atomic<bool> discard_armed;
static uint32_t read_count;
// One byte taken from the port queue but not yet read (for the byte count).
static int peeked = -1;

static vstr_t *capture;
static char last_cooked_byte;

static void console_rx_handler(uint8_t byte) {
    const uint32_t n = rx_count + 1;
    rx_count = n;
    const int interrupt_char = zv_interrupt_char.load();
    if (interrupt_char >= 0 && byte == (uint8_t)interrupt_char) {
        discard_through = n;
        discard_armed = true;
        zv_sched_keyboard_interrupt();
    }
}

void serial_early_init(void) {
    if (_serial_console_early_inited) {
        return;
    }
    _serial_console_early_inited = true;
}

bool serial_console_active(void) { return _serial_console_early_inited; }

void serial_init(void) {
    serial_early_init();
    _serial_console_up = true;
    port_console_set_rx_handler(console_rx_handler);
}

bool serial_connected(void) { return _serial_console_up && port_console_connected(); }

// Takes the next byte that is to be delivered, waiting at most timeout_ms.
static int take_byte(int timeout_ms) {
    for (;;) {
        const int c = port_console_read_byte_timeout(timeout_ms);
        if (c < 0) {
            return -1;
        }
        read_count++;
        if (discard_armed.load() && (int32_t)(read_count - discard_through.load()) <= 0) {
            continue;
        }
        return c;
    }
}

uint32_t serial_bytes_available(void) {
    if (!_serial_console_up) {
        return 0;
    }
    if (peeked < 0) {
        peeked = take_byte(0);
    }
    return peeked >= 0 ? 1 : 0;
}

bool serial_wait_for_input(int timeout_ms) {
    if (!_serial_console_up) {
        return false;
    }
    if (peeked < 0) {
        peeked = take_byte(timeout_ms);
    }
    return peeked >= 0;
}

int serial_read_timeout(int timeout_ms) {
    if (!_serial_console_up) {
        return -1;
    }
    if (peeked >= 0) {
        const int c = peeked;
        peeked = -1;
        return c;
    }
    return take_byte(timeout_ms);
}

char serial_read(void) {
    const int c = serial_read_timeout(0);
    return c < 0 ? (char)0xFF : (char)c;
}

void serial_write_substring(const char *text, uint32_t length) {
    if (length == 0) {
        return;
    }
    if (!_serial_console_early_inited) {
        port_stdout_write(text, length);
        return;
    }
    if (_serial_console_write_disabled || !_serial_console_up) {
        return;
    }
    port_console_write(text, length);
}

void serial_write(const char *text) { serial_write_substring(text, (uint32_t)strlen(text)); }

bool serial_console_write_disable(bool disabled) {
    const bool was = _serial_console_write_disabled;
    _serial_console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    const bool was = _serial_display_write_disabled;
    _serial_display_write_disabled = disabled;
    return was;
}

void serial_set_capture(vstr_t *c) { capture = c; }

static void capture_append(const char *str, size_t len) {
    static const char truncated[] = "[truncated due to length]";
    // Room for the marker, its newline and the final NUL in 512 bytes.
    constexpr size_t limit = 512 - (sizeof(truncated) + 1);
    if (capture->len + len > limit) {
        vstr_add_strn(capture, str, limit - capture->len);
        vstr_add_strn(capture, truncated, sizeof(truncated) - 1);
        vstr_add_byte(capture, '\n');
        capture = nullptr;
        return;
    }
    vstr_add_strn(capture, str, len);
}

void zv_hal_stdout_tx_strn(const char *str, size_t len) {
    if (capture != nullptr && len > 0) {
        capture_append(str, len);
    }
    serial_write_substring(str, (uint32_t)len);
}

void zv_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    if (!_serial_console_early_inited) {
        // Program runner: the host's own line ends.
        port_stdout_write(str, len);
        return;
    }
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        const char prev = i > 0 ? str[i - 1] : last_cooked_byte;
        if (str[i] == '\n' && prev != '\r') {
            zv_hal_stdout_tx_strn(str + start, i - start);
            zv_hal_stdout_tx_strn("\r", 1);
            start = i;
        }
    }
    zv_hal_stdout_tx_strn(str + start, len - start);
    if (len > 0) {
        last_cooked_byte = str[len - 1];
    }
}

void zv_hal_stdout_tx_str(const char *str) { zv_hal_stdout_tx_strn(str, strlen(str)); }

int zv_hal_stdin_rx_chr(void) {
    for (;;) {
        background_callback_run_all();
        zv_handle_pending(ZV_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        // A short wait, so queued callbacks and pending exceptions are
        // served while no byte arrives.
        const int c = serial_read_timeout(10);
        if (c >= 0) {
            return c;
        }
    }
}

uintptr_t zv_hal_stdio_poll(uintptr_t poll_flags) {
    uintptr_t ret = 0;
    if ((poll_flags & ZV_STREAM_POLL_RD) && serial_bytes_available() > 0) {
        ret |= ZV_STREAM_POLL_RD;
    }
    if (poll_flags & ZV_STREAM_POLL_WR) {
        ret |= ZV_STREAM_POLL_WR;
    }
    return ret;
}

void zv_hal_set_interrupt_char(int c) { zv_interrupt_char = c; }

bool zv_hal_is_interrupted(void) { return ZV_STATE_THREAD(zv_pending_exception) != ZV_WORD_NULL; }
