// Hardware identity of the board. On the host the device id comes from
// TW_DEVICE_ID (hex digits; fewer than 8 bytes are allowed) and the reset
// cause from TW_RESET_CAUSE (a RESET_* name without the prefix, e.g. "POR",
// "SOFTWARE", "PIN", "BROWNOUT", "WATCHDOG", or a number).
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#define RESET_PIN BIT(0)
#define RESET_SOFTWARE BIT(1)
#define RESET_BROWNOUT BIT(2)
#define RESET_POR BIT(3)
#define RESET_WATCHDOG BIT(4)
#define RESET_DEBUG BIT(5)
#define RESET_SECURITY BIT(6)
#define RESET_LOW_POWER_WAKE BIT(7)
#define RESET_CPU_LOCKUP BIT(8)
#define RESET_PARITY BIT(9)
#define RESET_PLL BIT(10)
#define RESET_CLOCK BIT(11)
#define RESET_HARDWARE BIT(12)
#define RESET_USER BIT(13)
#define RESET_TEMPERATURE BIT(14)

#ifndef BIT
#define BIT(n) (1UL << (n))
#endif

// Copies up to `length` bytes of the identifier; returns how many.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);
// 0, with the RESET_* bits of the last reset in *cause.
int hwinfo_get_reset_cause(uint32_t *cause);
int hwinfo_clear_reset_cause(void);
int hwinfo_get_supported_reset_cause(uint32_t *supported);
