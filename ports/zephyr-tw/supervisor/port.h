// Port hooks of this board that the simulator (or the RTOS glue on the real
// board) provides, plus the supervisor allocator.
//
// Supervisor allocator: memory that outlives an interpreter (heap areas, the
// Python stack, traceback text, next-code request, USB buffers, flash
// cache). A TLSF pool over the free RAM region, at most 778,240 bytes, with
// the RTOS C library's allocator as the fallback when the pool is missing or
// full. Every block, from either allocator, lies in RAM addressable by a
// 32-bit object word. A block is returned to the allocator whose memory
// holds it. Safe from any thread (one mutex); not from interrupt context.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The most the TLSF pool may span.
constexpr size_t tarnvol_max_ram_size = 778240;

// Places the pool over the RAM region; logs what it did. Idempotent: later
// calls do nothing. port_malloc calls it if nobody has yet.
void port_heap_init(void);
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *ptr);
void *port_realloc(void *ptr, size_t size, bool dma_capable);
// Largest block the pool could hand out now; 65536 when there is no pool.
size_t port_heap_get_largest_free_size(void);
// Bytes of the pool now allocated to callers (block sizes, not requests).
size_t port_heap_get_bytes_in_use(void);
// Whether `ptr` lies inside the TLSF pool.
bool port_heap_owns(const void *ptr);

// Fault injection for tests: fail every allocation at or above `size` bytes
// (0 = off), and fail the `nth` allocation from now (1 = the next one; 0 =
// off). Failed allocations return null without trying the fallback.
void port_heap_fail_above(size_t size);
void port_heap_fail_nth(unsigned nth);

// Program output in runner mode (standard output / standard error of the
// process); on the board these go to the console.
void port_stdout_write(const char *s, size_t n);
void port_stderr_write(const char *s, size_t n);

// Serial console of the board (the terminal or a pseudo-terminal on the
// host). The handler runs in interrupt context for every received byte,
// before the byte is queued for port_console_read_byte_timeout; it is where
// CTRL-C is detected. Pass null to remove it.
void port_console_set_rx_handler(void (*handler)(uint8_t byte));
// Next received byte, or -1 after `timeout_ms` (negative = wait for ever,
// 0 = do not wait).
int port_console_read_byte_timeout(int timeout_ms);
void port_console_write(const char *s, size_t n);
// Whether a host is attached to the console.
bool port_console_connected(void);
