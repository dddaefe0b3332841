// The serial console: the supervisor's text channel.
//
// Output goes to the display terminal (when one runs) and the board console
// (the USB serial console once serial_init has run; nothing before). Input
// comes from the console. The receive handler runs in interrupt context for
// every byte: a byte equal to the interrupt character (CTRL-C while code
// runs) drops what is queued before it, schedules a KeyboardInterrupt and is
// itself never delivered.
//
// Until serial_early_init runs (single-program runner mode, unit tests),
// program output goes raw to the process's standard output: the cooked form
// adds no carriage returns there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "py/misc.h"

void serial_early_init(void);
// Whether the board's console is in use (false in runner mode).
bool serial_console_active(void);
void serial_init(void);
bool serial_connected(void);
// Bytes waiting to be read.
uint32_t serial_bytes_available(void);
// The next byte, or 0xFF when none is waiting.
char serial_read(void);
// The next byte, waiting at most timeout_ms (negative: for ever); -1 if none.
int serial_read_timeout(int timeout_ms);
// Waits at most timeout_ms for a byte without taking it; true when one is
// waiting.
bool serial_wait_for_input(int timeout_ms);
void serial_write(const char *text);
void serial_write_substring(const char *text, uint32_t length);
// Set a flag and return its previous value.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);
// serial_write_compressed (a compressed message through sys.stdout) is
// declared with the message expansion in supervisor/shared/translate.h.

// While set, every console write is also appended to this string (the boot
// output capture), at most 511 bytes in all: a write that would pass 485
// bytes is cut there and "[truncated due to length]\n" ends the capture.
void serial_set_capture(vstr_t *capture);

// The interpreter's console hooks.
void zv_hal_stdout_tx_strn(const char *str, size_t len);
void zv_hal_stdout_tx_strn_cooked(const char *str, size_t len);
void zv_hal_stdout_tx_str(const char *str);
// Waits for a byte, running background callbacks and raising a pending
// exception while it waits (only with an interpreter up).
int zv_hal_stdin_rx_chr(void);
uintptr_t zv_hal_stdio_poll(uintptr_t poll_flags);
// -1: no interrupt character.
void zv_hal_set_interrupt_char(int c);
bool zv_hal_is_interrupted(void);

// Read by the receive handler in interrupt context.
extern std::atomic<int> zv_interrupt_char;
