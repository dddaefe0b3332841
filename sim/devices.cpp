// Devices of the simulated board: GPIO ports, the non-volatile memory
// behind the flash API, retained RAM. See <zephyr/device.h>.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <zephyr/device.h>
#include <zephyr/drivers/flash.h>
#include <zephyr/drivers/gpio.h>
#include <zephyr/drivers/retained_mem.h>
#include <zephyr/storage/flash_map.h>

#include "sim/sim.h"

namespace {

// ---------------------------------------------------------------- GPIO state
struct GpioPort {
    // Prefix of the log lines: port 0, pin 8 appears as P0_08.
    int port_number;
    // Exclusive limit for pin numbers. Callers check it before shifting or indexing, which also
    // keeps them inside the 32-entry arrays.
    unsigned pin_count;
    gpio_flags_t flags[32];
    gpio_flags_t int_flags[32];
    // Physical levels, not logical ones. A bit can be set while its pin is an input; it reaches
    // the line once the pin becomes an output.
    uint32_t out_raw;       // output latch
    uint32_t driven_mask;   // pins driven from outside
    // Meaningful only where driven_mask has the bit set; releasing a pin leaves a stale value
    // here.
    uint32_t driven_level;  // their levels
    // Head of a linked list threaded through the callers' own gpio_callback structs, so a struct
    // must stay alive while it is registered.
    struct gpio_callback *callbacks;
};

GpioPort g_gpio0{0, 12, {}, {}, 0, 0, 0, nullptr};
GpioPort g_gpio6{6, 14, {}, {}, 0, 0, 0, nullptr};
GpioPort g_gpio9{9, 6, {}, {}, 0, 0, 0, nullptr};

// Kept apart from the device structs because those are const; each struct points to its flag, and
// sim::set_device_ready writes through that pointer.
bool g_ready_gpio0 = true, g_ready_gpio6 = true, g_ready_gpio9 = true;
bool g_ready_mram = true, g_ready_retained = true;

// Non-null driver interface markers: the device kind is told by `api`.
const int kGpioApi = 1, kFlashApi = 2, kRetainedApi = 3;

// Allocated and not deleted, so both objects stay usable while exit hooks and static destructors
// run. The mutex is recursive because some API calls here call others with it held.
std::recursive_mutex &g_dev_lock = *new std::recursive_mutex;
std::string &g_gpio_log = *new std::string;

}  // namespace

// The name is the key find_device matches, api tells the device kind, and data points to the port
// state that gpio_of hands out.
const struct device _sim_device_gpio0 = {"gpio@938000", &kGpioApi, &g_gpio0, &g_ready_gpio0};
const struct device _sim_device_gpio6 = {"gpio@938c00", &kGpioApi, &g_gpio6, &g_ready_gpio6};
const struct device _sim_device_gpio9 = {"gpio@939200", &kGpioApi, &g_gpio9, &g_ready_gpio9};
const struct device _sim_device_mram_controller = {"mram-controller", &kFlashApi, nullptr, &g_ready_mram};
const struct device _sim_device_retained_mem0 = {"retained-mem", &kRetainedApi, nullptr, &g_ready_retained};

namespace {

// Lookup by name covers just this table, so a new device has to be added here before
// device_get_binding or the harness can find it.
const struct device *const kDevices[] = {
    &_sim_device_gpio0,        &_sim_device_gpio6,     &_sim_device_gpio9,         &_sim_device_mram_controller,
    &_sim_device_retained_mem0, &_sim_device_cdc_acm_uart0, &_sim_device_cdc_acm_uart1, &_sim_device_uart136,
    &_sim_device_i2c130,       &_sim_device_spi131,    &_sim_device_usbhs,         &_sim_device_hid_dev_0,
};

// Ignores readiness on purpose of its callers: the harness must reach a device marked not ready,
// while device_get_binding adds that check itself.
const struct device *find_device(const char *name) {
    for (const struct device *d : kDevices) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

// The api comparison guards the cast: data is a GpioPort only for devices carrying kGpioApi. Null
// and other kinds give nullptr, which callers turn into an error.
GpioPort *gpio_of(const struct device *dev) {
    return (dev && dev->api == &kGpioApi) ? (GpioPort *)dev->data : nullptr;
}

// Physical level of a pin as an input sees it.
int raw_level(const GpioPort *p, unsigned pin) {
    uint32_t bit = 1u << pin;
    gpio_flags_t f = p->flags[pin];
    // For an output the latch wins over an outside driver, except on an open-drain pin that is
    // released high.
    if (f & GPIO_OUTPUT) {
        bool out_high = p->out_raw & bit;
        if (p->driven_mask & bit) {
            // Open drain lets an outside driver pull the line low.
            if ((f & GPIO_OPEN_DRAIN) == GPIO_OPEN_DRAIN && out_high) {
                // GPIO_OPEN_DRAIN is a combination of bits, hence the comparison with the full
                // mask above. With the latch at 1 the outside level decides; with the latch at 0
                // the pin itself holds the line low.
                return (p->driven_level & bit) ? 1 : 0;
            }
        }
        return out_high ? 1 : 0;
    }
    if (p->driven_mask & bit) {
        return (p->driven_level & bit) ? 1 : 0;
    }
    // An undriven input floats to its pull; without a pull-up it reads 0.
    return (f & GPIO_PULL_UP) ? 1 : 0;
}

uint32_t raw_levels(const GpioPort *p) {
    uint32_t v = 0;
    for (unsigned i = 0; i < p->pin_count; i++) {
        v |= uint32_t(raw_level(p, i)) << i;
    }
    return v;
}

double seconds_since_start() {
    return double(k_uptime_ticks()) / CONFIG_SYS_CLOCK_TICKS_PER_SEC;
}

// Called with g_dev_lock held, which also protects g_gpio_log. It compares line levels, not
// latches, so setting an output to the level it already has logs nothing.
void log_outputs(const GpioPort *p, uint32_t before, uint32_t after) {
    uint32_t changed = before ^ after;
    for (unsigned i = 0; i < p->pin_count; i++) {
        // The flags are those after the change, so a pin just turned from a low input into a high
        // output is logged.
        if ((changed >> i) & 1 && (p->flags[i] & GPIO_OUTPUT)) {
            char line[64];
            snprintf(line, sizeof line, "t=%.6f P%d_%02u %u\n", seconds_since_start(), p->port_number, i,
                     (after >> i) & 1);
            // Caps the in-memory log at about 1 MiB if nobody calls gpio_log_take. The size is
            // tested before appending, so the last line may run slightly past it.
            if (g_gpio_log.size() < (1 << 20)) {
                g_gpio_log += line;
            }
            // Opened once, at the first logged change; later changes to the variable have no
            // effect. Null means no file logging.
            static FILE *log_file = [] {
                const char *path = getenv("TW_GPIO_LOG");
                return path && *path ? fopen(path, "a") : nullptr;
            }();
            if (log_file) {
                fputs(line, log_file);
                // Flushing each line keeps the file complete up to the last change even if the
                // process ends abruptly.
                fflush(log_file);
            }
        }
    }
}

// Pins whose level change matches their edge interrupt setting.
uint32_t edges_fired(const GpioPort *p, uint32_t before, uint32_t after) {
    uint32_t fired = 0;
    uint32_t changed = before ^ after;
    for (unsigned i = 0; i < p->pin_count; i++) {
        uint32_t bit = 1u << i;
        gpio_flags_t f = p->int_flags[i];
        // Without a level change nothing fires, so an interrupt setting is not triggered by a
        // level that merely persists.
        if (!(changed & bit) || !(f & GPIO_INT_ENABLE)) {
            continue;
        }
        bool rose = after & bit;
        // With logical levels on an active-low pin, a physical fall is a rise to active. Example:
        // pin 8 goes from 0x100 to 0x000, rose is first false, then flipped to true, and
        // GPIO_INT_HIGH_1 matches.
        if ((f & GPIO_INT_LEVELS_LOGICAL) && (p->flags[i] & GPIO_ACTIVE_LOW)) {
            rose = !rose;
        }
        if ((rose && (f & GPIO_INT_HIGH_1)) || (!rose && (f & GPIO_INT_LOW_0))) {
            fired |= bit;
        }
    }
    return fired;
}

// Applies a change to a port, logs outputs, then runs the edge callbacks in
// interrupt context. The device lock is released first: interrupt-context
// code takes the interrupt lock before the device lock.
template <class Change>
int gpio_change(const struct device *dev, Change change) {
    // All level changes to a port go through here, so logging and interrupts behave alike for
    // firmware calls and for the harness's gpio_drive.
    GpioPort *p = gpio_of(dev);
    if (!p) {
        return -ENODEV;
    }
    uint32_t fired;
    {
        // Both snapshots and the change share one lock hold; otherwise another thread's change
        // could be logged or fired twice.
        std::lock_guard<std::recursive_mutex> g(g_dev_lock);
        uint32_t before = raw_levels(p);
        int err = change(p);
        // A change that fails must do so before touching the port, since nothing is rolled back,
        // logged or fired.
        if (err) {
            return err;
        }
        uint32_t after = raw_levels(p);
        log_outputs(p, before, after);
        fired = edges_fired(p, before, after);
    }
    // The fired mask was computed under the lock and is carried out of that scope; each handler
    // gets just the bits it subscribed to.
    if (fired) {
        sim::run_isr([&] {
            for (struct gpio_callback *cb = p->callbacks; cb; cb = cb->next) {
                if (cb->pin_mask & fired) {
                    cb->handler(dev, cb, cb->pin_mask & fired);
                }
            }
        });
    }
    return 0;
}

}  // namespace

bool device_is_ready(const struct device *dev) { return dev && dev->ready && *dev->ready; }

// An unknown name and a device that is not ready look the same to the caller: both give nullptr.
const struct device *device_get_binding(const char *name) {
    const struct device *d = name ? find_device(name) : nullptr;
    return device_is_ready(d) ? d : nullptr;
}

// ---------------------------------------------------------------- GPIO API
int gpio_pin_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    return gpio_change(port, [&](GpioPort *p) {
        if (pin >= p->pin_count) {
            return -EINVAL;
        }
        uint32_t bit = 1u << pin;
        if (flags & GPIO_OUTPUT) {
            // Without an initial level the latch keeps its earlier value, and that value appears
            // on the line.
            if (flags & (GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH)) {
                bool high = flags & GPIO_OUTPUT_INIT_HIGH;
                // Example: GPIO_OUTPUT_INIT_HIGH with logical levels on an active-low pin means
                // active, so high turns false and the latch bit is cleared.
                if ((flags & GPIO_OUTPUT_INIT_LOGICAL) && (flags & GPIO_ACTIVE_LOW)) {
                    high = !high;
                }
                p->out_raw = high ? (p->out_raw | bit) : (p->out_raw & ~bit);
            }
        }
        // Replaces the old flags entirely, including polarity and pulls. Interrupt settings live
        // in int_flags and are left alone.
        p->flags[pin] = flags;
        return 0;
    });
}

int gpio_pin_interrupt_configure(const struct device *port, gpio_pin_t pin, gpio_flags_t flags) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    if (pin >= p->pin_count) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Zero lacks GPIO_INT_ENABLE, so edges_fired skips the pin.
    p->int_flags[pin] = (flags & GPIO_INT_DISABLE) ? 0 : flags;
    return 0;
}

int gpio_add_callback(const struct device *port, struct gpio_callback *callback) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Linking a registered struct again would make the list loop back on itself and the walk in
    // gpio_change would not end, so a duplicate counts as success.
    for (struct gpio_callback *c = p->callbacks; c; c = c->next) {
        if (c == callback) {
            return 0;
        }
    }
    // New callbacks go to the front, so the latest one added runs first.
    callback->next = p->callbacks;
    p->callbacks = callback;
    return 0;
}

int gpio_remove_callback(const struct device *port, struct gpio_callback *callback) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Walks the links rather than the nodes, so removing the head needs no special case.
    for (struct gpio_callback **pp = &p->callbacks; *pp; pp = &(*pp)->next) {
        if (*pp == callback) {
            *pp = callback->next;
            return 0;
        }
    }
    return -EINVAL;
}

int gpio_port_get_raw(const struct device *port, gpio_port_value_t *value) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    *value = raw_levels(p);
    return 0;
}

int gpio_port_set_bits_raw(const struct device *port, gpio_port_pins_t pins) {
    return gpio_change(port, [&](GpioPort *p) {
        // Bits of input pins change the latch without changing the line, so they cause no log
        // entry or edge.
        p->out_raw |= pins;
        return 0;
    });
}

int gpio_port_clear_bits_raw(const struct device *port, gpio_port_pins_t pins) {
    return gpio_change(port, [&](GpioPort *p) {
        p->out_raw &= ~pins;
        return 0;
    });
}

int gpio_port_toggle_bits(const struct device *port, gpio_port_pins_t pins) {
    return gpio_change(port, [&](GpioPort *p) {
        p->out_raw ^= pins;
        return 0;
    });
}

int gpio_pin_get_raw(const struct device *port, gpio_pin_t pin) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    if (pin >= p->pin_count) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    return raw_level(p, pin);
}

int gpio_pin_get(const struct device *port, gpio_pin_t pin) {
    // Errors are negative and must return before the inversion below, which would turn them into
    // 0.
    int v = gpio_pin_get_raw(port, pin);
    if (v < 0) {
        return v;
    }
    return (gpio_of(port)->flags[pin] & GPIO_ACTIVE_LOW) ? !v : v;
}

int gpio_pin_set_raw(const struct device *port, gpio_pin_t pin, int value) {
    return gpio_change(port, [&](GpioPort *p) {
        if (pin >= p->pin_count) {
            return -EINVAL;
        }
        p->out_raw = value ? (p->out_raw | (1u << pin)) : (p->out_raw & ~(1u << pin));
        return 0;
    });
}

int gpio_pin_set(const struct device *port, gpio_pin_t pin, int value) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    if (pin >= p->pin_count) {
        return -EINVAL;
    }
    // Example: value 1 on an active-low pin becomes 0, so the line goes low. The raw setter then
    // does the work under the lock.
    if (p->flags[pin] & GPIO_ACTIVE_LOW) {
        value = !value;
    }
    return gpio_pin_set_raw(port, pin, value);
}

int gpio_pin_toggle(const struct device *port, gpio_pin_t pin) {
    GpioPort *p = gpio_of(port);
    if (!p) {
        return -ENODEV;
    }
    if (pin >= p->pin_count) {
        return -EINVAL;
    }
    // Inverting the latch is the same in logical and physical terms, so polarity does not matter
    // here.
    return gpio_port_toggle_bits(port, 1u << pin);
}

// ---------------------------------------------------------------- flash
namespace {

struct FlashImage {
    // Set by the first attempt, even a failed one; mem staying null is what marks the failure.
    bool opened;
    bool strict;  // NOR rules: programming only clears bits
    uint8_t *mem;
    size_t size;
    size_t page;
    unsigned long counts[3];     // reads, writes, erases
    // Compared with the running total in counts, not with the calls since it was set.
    unsigned long fail_at[3];    // n-th operation of that kind fails (0 = never)
    unsigned long violations;    // strict mode: writes that needed an erase
    uint32_t *page_erases;       // erase count per page
};
FlashImage g_flash;
const struct flash_parameters kFlashParams = {16, 0xFF};

size_t env_size_or(const char *name, size_t dflt) {
    size_t v;
    const char *s = getenv(name);
    // Unset, empty, unparsable and zero values all fall back to the default; v is read only after
    // parsing succeeded.
    return (s && *s && sim::parse_size(s, &v) && v > 0) ? v : dflt;
}

void parse_flash_failures() {
    const char *spec = getenv("TW_FLASH_FAIL");  // e.g. "write@3,erase@1"
    if (!spec) {
        return;
    }
    static const char *const kinds[3] = {"read@", "write@", "erase@"};
    for (int k = 0; k < 3; k++) {
        const char *at = strstr(spec, kinds[k]);
        if (at) {
            // strtoul stops at the comma, so "write@3,erase@1" gives fail_at = {0, 3, 1}.
            g_flash.fail_at[k] = strtoul(at + strlen(kinds[k]), nullptr, 10);
        }
    }
}

// Opens the image on first use; callers hold g_dev_lock. Later calls just report whether the
// mapping exists.
bool flash_open() {
    if (g_flash.opened) {
        return g_flash.mem != nullptr;
    }
    // Set before anything can fail, so a bad configuration is reported once and not retried on
    // each flash call.
    g_flash.opened = true;
    size_t size = env_size_or("TW_FLASH_SIZE", size_t(1) << 20);
    size_t page = env_size_or("TW_FLASH_PAGE", 4096);
    // Whole pages are needed because page counts and page_erases use size / page; the defaults
    // give 1048576 / 4096 = 256 pages.
    if (page < 512 || size % page) {
        fprintf(stderr, "tarnwick: TW_FLASH_SIZE must be a multiple of TW_FLASH_PAGE (>= 512)\n");
        return false;
    }
    std::string path;
    if (const char *p = getenv("TW_FLASH_IMAGE")) {
        path = p;
    } else {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink does not terminate the string; the spare byte is for this zero. On failure the
        // path is empty and the image becomes ./flash.img.
        exe[n > 0 ? n : 0] = 0;
        path = exe;
        size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/flash.img";
    }
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        fprintf(stderr, "tarnwick: cannot open the flash image %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    fstat(fd, &st);
    bool fresh = st.st_size == 0;
    // Works both ways: a larger file is cut to the configured size and loses its tail. st keeps
    // the old size, which the fill below needs.
    if (size_t(st.st_size) != size && ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        return false;
    }
    // MAP_SHARED carries writes into the file, so contents survive to the next run. The mapping
    // stays valid after the descriptor is closed.
    void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) {
        return false;
    }
    g_flash.mem = (uint8_t *)m;
    g_flash.size = size;
    g_flash.page = page;
    // ftruncate extends with zeros, which would read as programmed data. Example: a 512 KiB image
    // grown to 1 MiB is filled with 0xFF from offset 524288 on.
    if (fresh || size_t(st.st_size) < size) {
        // New memory reads as erased.
        size_t from = fresh ? 0 : size_t(st.st_size);
        memset(g_flash.mem + from, kFlashParams.erase_value, size - from);
    }
    parse_flash_failures();
    const char *strict = getenv("TW_FLASH_STRICT");
    g_flash.strict = strict && strcmp(strict, "1") == 0;
    g_flash.page_erases = new uint32_t[size / page]();
    return true;
}

// The kind is checked first, so passing some other device does not open or create the image.
bool flash_dev(const struct device *dev) { return dev && dev->api == &kFlashApi && flash_open(); }

bool in_range(off_t off, size_t len) {
    // Subtracting instead of adding off and len avoids overflow. An empty range exactly at the end
    // is accepted.
    return off >= 0 && size_t(off) <= g_flash.size && len <= g_flash.size - size_t(off);
}

// Counts an operation of kind k; true if it is the one set to fail.
bool count_op(int k) {
    g_flash.counts[k]++;
    // Matches a single call: with fail_at 3 the third operation fails and the fourth works again.
    return g_flash.fail_at[k] && g_flash.counts[k] == g_flash.fail_at[k];
}

}  // namespace

int flash_read(const struct device *dev, off_t offset, void *data, size_t len) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!flash_dev(dev) || !in_range(offset, len)) {
        return -EINVAL;
    }
    // Rejected arguments return earlier and are not counted; an injected failure is counted but
    // copies nothing.
    if (count_op(0)) {
        return -EIO;
    }
    memcpy(data, g_flash.mem + offset, len);
    return 0;
}

int flash_write(const struct device *dev, off_t offset, const void *data, size_t len) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!flash_dev(dev) || !in_range(offset, len)) {
        return -EINVAL;
    }
    if (count_op(1)) {
        return -EIO;
    }
    if (g_flash.strict) {
        // NOR memory: a write can only clear bits; setting one needs an
        // erase first. Flag it and store what the memory would hold.
        const uint8_t *src = (const uint8_t *)data;
        uint8_t *dst = g_flash.mem + offset;
        bool flagged = false;
        for (size_t i = 0; i < len; i++) {
            // Example: memory 0xF0, source 0x3C: 0x3C & 0x0F is 0x0C, so bits would have to be
            // set; the byte stored is 0x30. One call counts as one violation however many bytes
            // are affected.
            if (src[i] & ~dst[i] && !flagged) {
                flagged = true;
                g_flash.violations++;
                fprintf(stderr, "tarnwick: flash write without erase at 0x%lx\n", (unsigned long)(offset + off_t(i)));
            }
            dst[i] &= src[i];
        }
        return 0;
    }
    memcpy(g_flash.mem + offset, data, len);
    return 0;
}

int flash_erase(const struct device *dev, off_t offset, size_t size) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Both start and length must be whole pages, otherwise neighbouring data in a page would be
    // wiped.
    if (!flash_dev(dev) || !in_range(offset, size) || size_t(offset) % g_flash.page || size % g_flash.page) {
        return -EINVAL;
    }
    if (count_op(2)) {
        return -EIO;
    }
    memset(g_flash.mem + offset, kFlashParams.erase_value, size);
    // The end page is exclusive: with 4096-byte pages, offset 8192 and size 8192 count pages 2 and
    // 3.
    for (size_t p = size_t(offset) / g_flash.page; p < (size_t(offset) + size) / g_flash.page; p++) {
        g_flash.page_erases[p]++;
    }
    return 0;
}

const struct flash_parameters *flash_get_parameters(const struct device *dev) {
    (void)dev;
    return &kFlashParams;
}

size_t flash_get_page_count(const struct device *dev) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    return flash_dev(dev) ? g_flash.size / g_flash.page : 0;
}

int flash_get_page_info_by_idx(const struct device *dev, uint32_t page_index, struct flash_pages_info *info) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!flash_dev(dev) || page_index >= g_flash.size / g_flash.page) {
        return -EINVAL;
    }
    info->start_offset = off_t(page_index * g_flash.page);
    info->size = g_flash.page;
    info->index = page_index;
    return 0;
}

int flash_get_page_info_by_offs(const struct device *dev, off_t offset, struct flash_pages_info *info) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!flash_dev(dev) || offset < 0 || size_t(offset) >= g_flash.size) {
        return -EINVAL;
    }
    // Takes g_dev_lock a second time, which the recursive mutex allows.
    return flash_get_page_info_by_idx(dev, uint32_t(size_t(offset) / g_flash.page), info);
}

// No fixed partitions on this board.
void flash_area_foreach(flash_area_cb_t cb, void *user_data) {
    (void)cb;
    (void)user_data;
}

int flash_area_open(uint8_t id, const struct flash_area **fa) {
    (void)id;
    *fa = nullptr;
    return -ENOENT;
}

void flash_area_close(const struct flash_area *fa) { (void)fa; }

const struct device *flash_area_get_device(const struct flash_area *fa) { return fa ? fa->fa_dev : nullptr; }

namespace {
bool area_range(const struct flash_area *fa, off_t off, size_t len) {
    // Bounds are relative to the area; the callers add fa_off afterwards, and the flash call then
    // checks against the whole device.
    return fa && off >= 0 && size_t(off) <= fa->fa_size && len <= fa->fa_size - size_t(off);
}
}  // namespace

int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len) {
    return area_range(fa, off, len) ? flash_read(fa->fa_dev, fa->fa_off + off, dst, len) : -EINVAL;
}

int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len) {
    return area_range(fa, off, len) ? flash_write(fa->fa_dev, fa->fa_off + off, src, len) : -EINVAL;
}

int flash_area_erase(const struct flash_area *fa, off_t off, size_t len) {
    return area_range(fa, off, len) ? flash_erase(fa->fa_dev, fa->fa_off + off, len) : -EINVAL;
}

// ---------------------------------------------------------------- retained RAM
namespace {

constexpr size_t kRetainedBytes = 32;
uint8_t g_retained[kRetainedBytes];
bool g_retained_loaded;

void retained_save() {
    char hex[kRetainedBytes * 2 + 1];
    for (size_t i = 0; i < kRetainedBytes; i++) {
        // Each call writes two digits and a zero that the next one overwrites: byte 3 fills
        // positions 6 and 7. The last zero lands at 64, the final element.
        snprintf(hex + 2 * i, 3, "%02x", g_retained[i]);
    }
    setenv("TW_RETAINED", hex, 1);
}

void retained_load() {
    if (g_retained_loaded) {
        return;
    }
    // Loading once keeps later reads from replacing values written in the meantime.
    g_retained_loaded = true;
    const char *hex = getenv("TW_RETAINED");
    // Any other length, or no variable, counts as a power-on, and the bytes start out random.
    if (hex && strlen(hex) == kRetainedBytes * 2) {
        for (size_t i = 0; i < kRetainedBytes; i++) {
            char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
            g_retained[i] = uint8_t(strtoul(pair, nullptr, 16));
        }
    } else if (getrandom(g_retained, sizeof g_retained, 0) != ssize_t(sizeof g_retained)) {
        memset(g_retained, 0x5a, sizeof g_retained);  // power-on noise
    }
    // Registered only once the memory has been used, so a run that does not touch it leaves
    // TW_RETAINED as it was.
    sim::add_exit_hook(retained_save);
}

bool retained_dev(const struct device *dev) { return dev && dev->api == &kRetainedApi; }

}  // namespace

ssize_t retained_mem_size(const struct device *dev) {
    return retained_dev(dev) ? ssize_t(kRetainedBytes) : -ENODEV;
}

int retained_mem_read(const struct device *dev, off_t offset, uint8_t *buffer, size_t size) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!retained_dev(dev) || offset < 0 || size_t(offset) > kRetainedBytes || size > kRetainedBytes - size_t(offset)) {
        return -EINVAL;
    }
    retained_load();
    memcpy(buffer, g_retained + offset, size);
    return 0;
}

int retained_mem_write(const struct device *dev, off_t offset, const uint8_t *buffer, size_t size) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!retained_dev(dev) || offset < 0 || size_t(offset) > kRetainedBytes || size > kRetainedBytes - size_t(offset)) {
        return -EINVAL;
    }
    // Must come before the copy: a first load afterwards would overwrite the bytes just written.
    retained_load();
    memcpy(g_retained + offset, buffer, size);
    return 0;
}

int retained_mem_clear(const struct device *dev) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    if (!retained_dev(dev)) {
        return -ENODEV;
    }
    retained_load();
    memset(g_retained, 0, sizeof g_retained);
    return 0;
}

// ---------------------------------------------------------------- harness side
namespace sim {

// Affects device_is_ready and device_get_binding; the GPIO, flash and retained calls here do not
// look at the flag.
bool set_device_ready(const char *name, bool ready) {
    const struct device *d = find_device(name);
    if (!d) {
        return false;
    }
    *d->ready = ready;
    return true;
}

int gpio_drive(const char *port_name, unsigned pin, int level) {
    const struct device *d = find_device(port_name);
    // An unknown port name arrives as nullptr and yields -ENODEV.
    return gpio_change(d, [&](GpioPort *p) {
        if (pin >= p->pin_count) {
            return -EINVAL;
        }
        uint32_t bit = 1u << pin;
        // A negative level lets go of the pin, so it falls back to its latch or pull; 0 drives it
        // low, anything else high.
        if (level < 0) {
            p->driven_mask &= ~bit;
        } else {
            p->driven_mask |= bit;
            p->driven_level = level ? (p->driven_level | bit) : (p->driven_level & ~bit);
        }
        return 0;
    });
}

int gpio_output(const char *port_name, unsigned pin) {
    GpioPort *p = gpio_of(find_device(port_name));
    if (!p || pin >= p->pin_count) {
        return -EINVAL;
    }
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Reports the latch, not the line: an open-drain pin pulled low from outside still gives 1. A
    // pin that is not an output gives -1.
    return (p->flags[pin] & GPIO_OUTPUT) ? int((p->out_raw >> pin) & 1) : -1;
}

std::string gpio_log_take() {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    std::string out;
    // Swapping empties the log, so each line is handed out once.
    out.swap(g_gpio_log);
    return out;
}

void flash_fail_nth(int kind, unsigned long nth) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // Opening first matters: the first open parses TW_FLASH_FAIL and could overwrite the value set
    // below.
    flash_open();
    // nth counts from now: after 5 writes, nth 2 makes write 7 fail. Zero switches the failure
    // off.
    g_flash.fail_at[kind] = nth ? g_flash.counts[kind] + nth : 0;
}

void flash_set_strict(bool strict) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // The first open sets strict from the environment, so it has to happen before the override.
    flash_open();
    g_flash.strict = strict;
}

FlashStats flash_stats() {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    flash_open();
    return FlashStats{g_flash.counts[0], g_flash.counts[1], g_flash.counts[2], g_flash.violations};
}

unsigned long flash_page_erases(size_t page) {
    std::lock_guard<std::recursive_mutex> g(g_dev_lock);
    // An unavailable image and a page out of range both report 0, like a page that was not erased.
    if (!flash_open() || page >= g_flash.size / g_flash.page) {
        return 0;
    }
    return g_flash.page_erases[page];
}

void board_devices_init() {
    // The boot button (P0_08) held from power-on: TW_BUTTON=pressed.
    const char *b = getenv("TW_BUTTON");
    if (b && strcmp(b, "pressed") == 0) {
        // gpio_pin_configure leaves driven_mask alone, so the pin keeps reading 0 as an input,
        // even with a pull-up, until the harness releases it.
        gpio_drive("gpio@938000", 8, 0);
    }
}

}  // namespace sim
