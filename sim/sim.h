// Simulator services that are not part of the RTOS interface: the simulated
// RAM region, the firmware's main thread, the interrupt dispatcher, the log
// record and host I/O. Used by sim/ itself, the process entry and unit
// tests; firmware code never includes this header.
//
// Simulated RAM: one mapping at a fixed address below 4 GiB (so every
// pointer into it fits a 32-bit object word), laid out as
//   guard | main thread stack | guard | board RAM (supervisor allocator) |
//   guard | C library heap
// Pages are reserved, not committed, until touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct i2c_msg;

namespace sim {

// 0x60000000 .. 0x70000000: clear of the program break, below the address
// sanitizer's shadow (from 0x7fff8000) and above the address where valgrind
// loads its tools (0x58000000), so instruction counts can be taken.
constexpr uintptr_t kRamBase = 0x60000000u;
constexpr size_t kRamReserve = size_t(256) << 20;
static_assert(kRamBase + kRamReserve <= 0x7fff8000u, "the sanitizer's shadow starts there");

struct RamLayout {
    uintptr_t stack_lo, stack_hi;        // main thread stack
    uintptr_t board_lo, board_hi;        // free RAM handed to port_heap_init
    uintptr_t libc_lo, libc_hi;          // C library heap arena
};

// Maps the region (once; thread-safe); exits the process with a message if
// the fixed address is not available. Sizes come from TW_STACK_SIZE and
// TW_RAM_SIZE (bytes, k/m suffixes allowed) read at the first call.
const RamLayout &ram();
bool in_ram(const void *p);

// Size of the C library's arena (the supervisor allocator's fallback);
// only before its first allocation (false after).
bool libc_heap_set_size(size_t bytes);

// Blocks of simulated RAM outside the board's memory, for tests that need
// more than the board has (a large heap for deep compiles). Thread-safe.
void *test_block_alloc(size_t bytes);
void test_block_free(void *p);

// Runs `fn` on a new thread whose stack is the main thread stack in
// simulated RAM, registered as the RTOS main thread; waits and returns its
// result. Only one such thread at a time.
int run_on_main_thread(const std::function<int()> &fn);

// Runs `fn` now in interrupt context: with the interrupt lock held and
// k_is_in_isr() true. Used by the simulated devices (console receive).
void run_isr(const std::function<void()> &fn);

// Number of running kernel timers (e.g. to check that the supervisor tick
// runs only while something needs it).
int active_timer_count();

// The log record: every printk line is appended (up to a cap).
std::string log_take();
void log_write(const char *s, size_t n);

// Parses "123", "16k", "2m" (also "K"/"M"); false on junk or overflow.
bool parse_size(const char *text, size_t *out);

// Arguments of this process, for a reboot that starts it again.
void set_process_args(int argc, char **argv);

// Starts this process again from the top (a board reset) with the given
// reset cause name; with TW_REBOOT=exit ends it with status 0xB0 instead.
[[noreturn]] void restart_process(const char *cause);

// Called before the process image is replaced or ends (restores the
// terminal, flushes the log).
void add_exit_hook(void (*hook)());
void run_exit_hooks();

// ---- Board devices, harness side (see <zephyr/device.h>) ----
// Switches a device's readiness; false if there is no such device.
bool set_device_ready(const char *name, bool ready);
// Drives a GPIO input from outside: level 0/1, or -1 to let go. Edge
// callbacks run (in interrupt context) before it returns. 0 or -errno.
int gpio_drive(const char *port_name, unsigned pin, int level);
// Output latch of a pin configured as output, else -1 (or -EINVAL).
int gpio_output(const char *port_name, unsigned pin);
// Output changes since the last call, one "t=SECONDS P9_00 1" line each.
std::string gpio_log_take();
// Makes the nth next flash operation of a kind (0 read, 1 write, 2 erase)
// fail with -EIO; nth = 0 clears. TW_FLASH_FAIL="write@3,erase@1" does the
// same from the start of the process.
void flash_fail_nth(int kind, unsigned long nth);
// Operation counts of the non-volatile memory; with TW_FLASH_STRICT=1 (NOR
// rules: a write may only clear bits) the writes that needed an erase.
struct FlashStats {
    unsigned long reads, writes, erases, violations;
};
FlashStats flash_stats();
void flash_set_strict(bool strict);
unsigned long flash_page_erases(size_t page);
// Delivers received bytes to a UART ("cdc_acm_uart0", "cdc_acm_uart1",
// "uart@9d5000"): queued in its FIFO and, with reception enabled, its
// callback runs in interrupt context. False if no driver user has a
// callback on it (the bytes are not taken).
bool uart_receive(const char *name, const uint8_t *data, size_t n);
bool uart_has_listener(const char *name);
// Where bytes the firmware sends go; without a sink they are recorded for
// uart_take_output.
void uart_set_output(const char *name, std::function<void(const char *, size_t)> sink);
std::string uart_take_output(const char *name);

// I2C targets on the board bus: a handler for the messages of a transfer
// (returns 0 or -errno; null handler detaches), or a 256-byte register file.
void i2c_attach(uint16_t addr, std::function<int(struct i2c_msg *, uint8_t)> handler);
void i2c_attach_regfile(uint16_t addr);
// The SPI target: fills miso from mosi (n bytes); null detaches (reads 0xFF).
void spi_attach(std::function<void(const uint8_t *mosi, uint8_t *miso, size_t n)> target);
// Every byte clocked out since the last call.
std::string spi_take_mosi();

// Simulated USB host: runs a job on the USB thread (the context of the disk
// and message callbacks), sends a bus event to the enabled device
// (usbd_msg_type value), and reports what the host saw.
void usb_run_on_host_thread(std::function<void()> job, bool wait);
void usb_host_event(int usbd_msg_type, int status);
bool usb_configured();
std::vector<std::string> hid_take_reports();

// Starts the control channel when TW_CONTROL names a socket path (see
// sim/control.cpp for the commands).
void control_start();

// Applies power-on settings of the board (TW_BUTTON=pressed holds P0_08).
void board_devices_init();

}  // namespace sim
