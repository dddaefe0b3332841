// Safe-mode reasons, the current reason of this boot and the explanation
// printed on the console. The reason is fixed at start-up and changes only
// through a reset; a reason requested for the next reset travels in a word
// of retained RAM (valid when (word & 0xFF0000FF) == 0xAD0000AF, reason in
// bits 15-8).
#pragma once

#include <stdint.h>

typedef enum {
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT = 1,
    SAFE_MODE_FLASH_WRITE_FAIL = 2,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM = 3,
    SAFE_MODE_HARD_FAULT = 4,
    SAFE_MODE_INTERRUPT_ERROR = 5,
    SAFE_MODE_MANUAL = 6,
    SAFE_MODE_NLR_JUMP_FAIL = 7,
    SAFE_MODE_NO_TARNVOL = 8,
    SAFE_MODE_NO_HEAP = 9,
    SAFE_MODE_PROGRAMMATIC = 10,
    SAFE_MODE_SAFEMODE_PY_ERROR = 11,
    SAFE_MODE_SDK_FATAL_ERROR = 12,
    SAFE_MODE_STACK_OVERFLOW = 13,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO = 14,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS = 15,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES = 16,
    SAFE_MODE_USER = 17,
    SAFE_MODE_WATCHDOG = 18,
} safe_mode_t;

safe_mode_t get_safe_mode(void);
void set_safe_mode(safe_mode_t reason);

// Stores `reason` in the retained word for the next start-up.
void safe_mode_on_next_reset(safe_mode_t reason);
// Restarts into safe mode with `reason`; when already in a serious safe mode
// it logs and idles instead, so a crash cannot loop. Never returns.
[[noreturn]] void reset_into_safe_mode(safe_mode_t reason);
// Takes a valid reason left in the retained word (clearing it there), or
// none. Start-up asks this before anything else chooses a reason.
safe_mode_t safe_mode_take_saved_reason(void);

// The explanation of the waiting banner; nothing for SAFE_MODE_NONE.
void print_safe_mode_message(safe_mode_t reason);
