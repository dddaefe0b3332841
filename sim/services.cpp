// Log (printk), reboot, hardware identity, program output and exit hooks.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/kernel.h>
#include <zephyr/sys/printk.h>
#include <zephyr/sys/reboot.h>

#include "ports/zephyr-tw/supervisor/port.h"
#include "sim/sim.h"

namespace {

// Held across both the append to the record and the file write, so output from several threads
// does not mix and the first-use opening of the file happens once.
std::mutex g_log_lock;
std::string g_log_record;
constexpr size_t kLogRecordCap = 1 << 20;
FILE *g_log_file;
bool g_log_opened;

// The vector is built on the first call, so a hook added from another file's static initialiser
// finds it constructed whatever order those initialisers run in.
std::vector<void (*)()> &exit_hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

int g_argc;
char **g_argv;

}  // namespace

namespace sim {

void log_write(const char *s, size_t n) {
    std::lock_guard<std::mutex> g(g_log_lock);
    // A write that would pass 1 MiB (1 << 20 bytes) is left out of the record whole, never cut,
    // but it still goes to the file below.
    if (g_log_record.size() + n <= kLogRecordCap) {
        g_log_record.append(s, n);
    }
    // TW_LOG is read at the first write only. If fopen fails, the pointer stays null and no second
    // attempt is made, so file output stays off while the record still fills.
    if (!g_log_opened) {
        g_log_opened = true;
        const char *dest = getenv("TW_LOG");
        if (dest && strcmp(dest, "stderr") == 0) {
            g_log_file = stderr;
        } else if (dest && *dest) {
            g_log_file = fopen(dest, "a");
        }
    }
    if (g_log_file) {
        fwrite(s, 1, n, g_log_file);
        fflush(g_log_file);
    }
}

std::string log_take() {
    std::lock_guard<std::mutex> g(g_log_lock);
    std::string out;
    // Swapping hands over the text and leaves the record empty, so each call returns only what was
    // logged since the last one.
    out.swap(g_log_record);
    return out;
}

void set_process_args(int argc, char **argv) {
    g_argc = argc;
    g_argv = argv;
}

void add_exit_hook(void (*hook)()) { exit_hooks().push_back(hook); }

void run_exit_hooks() {
    // Hooks run last added first, so a hook can still rely on what was set up before it.
    for (auto it = exit_hooks().rbegin(); it != exit_hooks().rend(); ++it) {
        (*it)();
    }
}

}  // namespace sim

void printk(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length the full text needed, not what it stored. A 600-character line
    // therefore gives n = 600, and only the 511 characters held in buf are written.
    sim::log_write(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

void sim::restart_process(const char *cause) {
    run_exit_hooks();
    const char *mode = getenv("TW_REBOOT");
    // Without saved arguments there is nothing to pass to execv, so the process ends instead.
    // _exit skips atexit handlers and static destructors, which is why the hooks run first.
    if ((mode && strcmp(mode, "exit") == 0) || !g_argv) {
        _exit(0xB0);
    }
    // The environment survives execv, so the new process image reads this name back in
    // reset_cause_from_env.
    setenv("TW_RESET_CAUSE", cause, 1);
    execv("/proc/self/exe", g_argv);
    fprintf(stderr, "tarnwick: reboot failed: %s\n", strerror(errno));
    _exit(0xB0);
}

void sys_reboot(int type) {
    (void)type;
    sim::restart_process("SOFTWARE");
}

// ---------------------------------------------------------------- hwinfo
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    static const uint8_t kDefaultId[8] = {0x54, 0x57, 0x4b, 0x01, 0x9a, 0x5e, 0x20, 0x27};
    uint8_t id[8];
    size_t n = 0;
    const char *hex = getenv("TW_DEVICE_ID");
    if (hex && *hex) {
        // Takes two hex digits per byte, up to 8 bytes, and stops at the first bad pair or a lone
        // last digit. "0a1b2" gives 0x0A and 0x1B with n = 2.
        for (; n < sizeof id && hex[0] && hex[1]; hex += 2) {
            char pair[3] = {hex[0], hex[1], 0};
            char *end;
            unsigned long v = strtoul(pair, &end, 16);
            if (*end) {
                break;
            }
            id[n++] = uint8_t(v);
        }
    } else {
        memcpy(id, kDefaultId, sizeof id);
        n = sizeof id;
    }
    if (n > length) {
        n = length;
    }
    memcpy(buffer, id, n);
    return ssize_t(n);
}

namespace {
uint32_t g_reset_cause_cleared;

uint32_t reset_cause_from_env() {
    const char *v = getenv("TW_RESET_CAUSE");
    if (!v || !*v) {
        return RESET_POR;
    }
    static const struct {
        const char *name;
        uint32_t bits;
    } kNames[] = {
        {"PIN", RESET_PIN},           {"SOFTWARE", RESET_SOFTWARE}, {"BROWNOUT", RESET_BROWNOUT},
        {"POR", RESET_POR},           {"WATCHDOG", RESET_WATCHDOG}, {"DEBUG", RESET_DEBUG},
        {"SECURITY", RESET_SECURITY}, {"CPU_LOCKUP", RESET_CPU_LOCKUP}, {"HARDWARE", RESET_HARDWARE},
        {"USER", RESET_USER},
    };
    for (const auto &e : kNames) {
        if (strcasecmp(v, e.name) == 0) {
            return e.bits;
        }
    }
    // Text that matches no name is read as a number of reset bits, with base 0 accepting decimal,
    // octal or hex. "0x10" gives 16, and text that is no number gives 0.
    return uint32_t(strtoul(v, nullptr, 0));
}
}  // namespace

int hwinfo_get_reset_cause(uint32_t *cause) {
    *cause = g_reset_cause_cleared ? 0 : reset_cause_from_env();
    return 0;
}

int hwinfo_clear_reset_cause(void) {
    g_reset_cause_cleared = 1;
    return 0;
}

int hwinfo_get_supported_reset_cause(uint32_t *supported) {
    *supported = RESET_PIN | RESET_SOFTWARE | RESET_BROWNOUT | RESET_POR | RESET_WATCHDOG;
    return 0;
}
