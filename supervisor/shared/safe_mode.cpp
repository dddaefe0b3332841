// Safe-mode reason, retained request word and explanation; see safe_mode.h.
#include "supervisor/shared/safe_mode.h"

#include <zephyr/device.h>
#include <zephyr/drivers/retained_mem.h>
#include <zephyr/kernel.h>
#include <zephyr/sys/printk.h>
#include <zephyr/sys/reboot.h>

#include "py/msg.h"
#include "py/print.h"
#include "supervisor/shared/port_hooks.h"
#include "supervisor/shared/serial.h"

// Keeps one reason in RAM for the current boot and passes another across a warm reset in a 32-bit
// retained word. A request is tagged and written by safe_mode_on_next_reset; after the restart
// safe_mode_take_saved_reason checks the tag, returns the reason and blanks it, and set_safe_mode
// makes a reason current. reset_into_safe_mode joins the two: it compares the current reason with
// the requested one, then either writes and reboots or stays put. print_safe_mode_message works
// from its argument and does not look at the current reason.
static constexpr uint32_t saved_word_mask = 0xFF0000FF;
// The tag fills the top and bottom bytes and leaves bits 23-8 zero, so a reason can be or-ed in:
// SAFE_MODE_PROGRAMMATIC (10) gives 0xAD000AAF. Masking that word gives the tag back.
static constexpr uint32_t saved_word_valid = 0xAD0000AF;

static safe_mode_t _safe_mode;

safe_mode_t get_safe_mode(void) { return _safe_mode; }

void set_safe_mode(safe_mode_t reason) { _safe_mode = reason; }

static const struct device *retained(void) {
    const struct device *dev = DEVICE_DT_GET(DT_NODELABEL(retained_mem0));
    // A device that is not ready becomes null, which turns a write into a no-op and a read into 0.
    return device_is_ready(dev) ? dev : nullptr;
}

static uint32_t port_get_saved_word(void) {
    // Zero does not carry the tag, so without a ready device the caller sees "no saved reason".
    uint32_t word = 0;
    if (const struct device *dev = retained()) {
        retained_mem_read(dev, 0, (uint8_t *)&word, sizeof word);
    }
    return word;
}

static void port_set_saved_word(uint32_t word) {
    if (const struct device *dev = retained()) {
        retained_mem_write(dev, 0, (const uint8_t *)&word, sizeof word);
    }
}

void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(saved_word_valid | ((uint32_t)reason << 8));
}

safe_mode_t safe_mode_take_saved_reason(void) {
    const uint32_t word = port_get_saved_word();
    if ((word & saved_word_mask) != saved_word_valid) {
        return SAFE_MODE_NONE;
    }
    const safe_mode_t reason = (safe_mode_t)((word >> 8) & 0xFF);
    // Writing back the bare tag leaves reason 0, so a request serves one start-up and the next
    // reset is a normal one. When the reason is already 0 the word would not change and the write
    // is skipped.
    if (reason != SAFE_MODE_NONE) {
        port_set_saved_word(saved_word_valid);
    }
    return reason;
}

void reset_into_safe_mode(safe_mode_t reason) {
    // The reboot goes ahead if either side is NONE or BROWNOUT. With HARD_FAULT current and
    // WATCHDOG requested, all four tests fail and the code below idles; with HARD_FAULT current
    // and NONE requested, it restarts without a reason.
    if (_safe_mode == SAFE_MODE_NONE || _safe_mode == SAFE_MODE_BROWNOUT || reason == SAFE_MODE_NONE ||
        reason == SAFE_MODE_BROWNOUT) {
        // The word must be stored before the reboot, since _safe_mode itself is not what carries
        // the reason across.
        safe_mode_on_next_reset(reason);
        sys_reboot(SYS_REBOOT_WARM);
    }
    printk("Already in safe mode\n");
    printk("Reason: %d\n", (int)reason);
    printk("Current safe mode: %d\n", (int)_safe_mode);
    // An interrupt ends one idle call, so the loop goes back to idling and keeps the noreturn
    // promise.
    for (;;) {
        port_idle_until_interrupt();
    }
}

void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    const zv_print_t *p = &zv_plat_print;
    zv_cprintf(p, ZV_MSG("\r\nYou are in safe mode because:\r\n"));
    switch (reason) {
        case SAFE_MODE_BROWNOUT:
            zv_cprintf(p, ZV_MSG("Power dipped. Make sure you are providing enough power."));
            break;
        case SAFE_MODE_NO_TARNVOL:
            zv_cprintf(p, ZV_MSG("TARNVOL drive could not be found or created."));
            break;
        case SAFE_MODE_PROGRAMMATIC:
            zv_cprintf(p, ZV_MSG("The `microcontroller` module was used to boot into safe mode."));
            break;
        case SAFE_MODE_STACK_OVERFLOW:
            zv_cprintf(p, ZV_MSG("Stack overflow. Increase stack size."));
            break;
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            zv_cprintf(p, ZV_MSG("Boot device must be first (interface #0)."));
            break;
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            zv_cprintf(p, ZV_MSG("USB devices need more endpoints than are available."));
            break;
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            zv_cprintf(p, ZV_MSG("USB devices specify too many interface names."));
            break;
        case SAFE_MODE_USER:
            zv_cprintf(p, ZV_MSG("You pressed the BOOT button at start up"));
            break;
        case SAFE_MODE_WATCHDOG:
            zv_cprintf(p, ZV_MSG("Internal watchdog timer expired."));
            break;
        // Reasons without a case above share the crash heading and the request to file an issue;
        // the inner switch supplies just the sentence between them.
        default:
            zv_cprintf(p, ZV_MSG("Tarnwick core code crashed hard. Whoops!\r\n"));
            switch (reason) {
                case SAFE_MODE_FLASH_WRITE_FAIL:
                    zv_cprintf(p, ZV_MSG("Failed to write internal flash."));
                    break;
                case SAFE_MODE_GC_ALLOC_OUTSIDE_VM:
                    zv_cprintf(p, ZV_MSG("Heap allocation when VM not running."));
                    break;
                case SAFE_MODE_HARD_FAULT:
                    zv_cprintf(p, ZV_MSG("Hard fault: memory access or instruction error."));
                    break;
                case SAFE_MODE_INTERRUPT_ERROR:
                    zv_cprintf(p, ZV_MSG("Interrupt error."));
                    break;
                case SAFE_MODE_NLR_JUMP_FAIL:
                    zv_cprintf(p, ZV_MSG("NLR jump failed. Likely memory corruption."));
                    break;
                case SAFE_MODE_NO_HEAP:
                    zv_cprintf(p, ZV_MSG("Unable to allocate to the heap."));
                    break;
                case SAFE_MODE_SDK_FATAL_ERROR:
                    zv_cprintf(p, ZV_MSG("Third-party firmware fatal error."));
                    break;
                default:
                    zv_cprintf(p, ZV_MSG("Unknown reason."));
                    break;
            }
            zv_cprintf(p, ZV_MSG("\r\nPlease file an issue with your program at "));
            zv_print_str(p, "https://issues.tarnwick.example/firmware");
            zv_print_str(p, ".");
            break;
    }
    zv_cprintf(p, ZV_MSG("\r\nPress reset to exit safe mode.\r\n"));
}
