// Serial devices of the simulated board: UARTs (the USB serial ports and the
// board UART), the I2C controller and the SPI controller.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <zephyr/device.h>
#include <zephyr/drivers/i2c.h>
#include <zephyr/drivers/spi.h>
#include <zephyr/drivers/uart.h>

#include "sim/sim.h"

namespace {

// Lock order: interrupt lock, then this lock. Receive callbacks run with
// this lock released.
std::mutex &g_bus_lock = *new std::mutex;

// Only the addresses of these constants matter: they tag the kind of device, and a function
// compares dev->api with one of them before it uses the device. A new kind of device needs an
// object of its own, whatever its value.
const int kUartApi = 1, kI2cApi = 2, kSpiApi = 3;

struct Uart {
    std::deque<uint8_t> rx;
    uart_irq_callback_user_data_t cb;
    void *user_data;
    // Gates the receive interrupt and uart_irq_rx_ready, but neither the queueing in uart_receive
    // nor the reads that empty rx.
    bool rx_enabled;
    bool tx_enabled;
    std::function<void(const char *, size_t)> sink;  // where sent bytes go
    std::string sent;                                // recorded when there is no sink
};

// Allocated and not deleted, so static destruction at exit cannot take a port away from a thread
// that is still running.
Uart &g_uart_console = *new Uart{};
Uart &g_uart_data = *new Uart{};
Uart &g_uart_board = *new Uart{};

// The const device structs below point at these flags, so readiness can change while the program
// runs.
bool g_ready_cdc0 = true, g_ready_cdc1 = true, g_ready_uart136 = true, g_ready_i2c = true, g_ready_spi = true;

}  // namespace

const struct device _sim_device_cdc_acm_uart0 = {"cdc_acm_uart0", &kUartApi, &g_uart_console, &g_ready_cdc0};
const struct device _sim_device_cdc_acm_uart1 = {"cdc_acm_uart1", &kUartApi, &g_uart_data, &g_ready_cdc1};
const struct device _sim_device_uart136 = {"uart@9d5000", &kUartApi, &g_uart_board, &g_ready_uart136};
const struct device _sim_device_i2c130 = {"i2c@9a5000", &kI2cApi, nullptr, &g_ready_i2c};
const struct device _sim_device_spi131 = {"spi@9a6000", &kSpiApi, nullptr, &g_ready_spi};

namespace {

// The tag check must come before the cast, since data is a Uart only for devices of this kind. The
// result is null for a null device or another kind, and callers turn that into their own error
// value.
Uart *uart_of(const struct device *dev) { return (dev && dev->api == &kUartApi) ? (Uart *)dev->data : nullptr; }

// Returns null for an unknown name, which uart_of accepts, so callers can chain the two without a
// test in between.
const struct device *uart_device(const char *name) {
    for (const struct device *d : {&_sim_device_cdc_acm_uart0, &_sim_device_cdc_acm_uart1, &_sim_device_uart136}) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- UART
int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data) {
    Uart *u = uart_of(dev);
    if (!u) {
        return -ENOSYS;
    }
    // Handler and argument change under one lock, so uart_receive cannot copy a new handler with
    // an old argument. A null handler makes uart_receive refuse bytes again.
    std::lock_guard<std::mutex> g(g_bus_lock);
    u->cb = cb;
    u->user_data = user_data;
    return 0;
}

void uart_irq_rx_enable(const struct device *dev) {
    Uart *u = uart_of(dev);
    if (!u) {
        return;
    }
    // The decision is made under the lock but acted on after its release: uart_receive takes the
    // same non-recursive mutex and would deadlock here.
    bool pending;
    {
        std::lock_guard<std::mutex> g(g_bus_lock);
        u->rx_enabled = true;
        pending = !u->rx.empty() && u->cb;
    }
    if (pending) {
        sim::uart_receive(dev->name, nullptr, 0);  // bytes that waited: interrupt now
    }
}

void uart_irq_rx_disable(const struct device *dev) {
    if (Uart *u = uart_of(dev)) {
        std::lock_guard<std::mutex> g(g_bus_lock);
        u->rx_enabled = false;
    }
}

void uart_irq_tx_enable(const struct device *dev) {
    if (Uart *u = uart_of(dev)) {
        std::lock_guard<std::mutex> g(g_bus_lock);
        u->tx_enabled = true;
    }
}

void uart_irq_tx_disable(const struct device *dev) {
    if (Uart *u = uart_of(dev)) {
        std::lock_guard<std::mutex> g(g_bus_lock);
        u->tx_enabled = false;
    }
}

int uart_irq_update(const struct device *dev) { return uart_of(dev) ? 1 : 0; }

// Reports 0 while reception is disabled even if bytes wait, so a handler that turns reception off
// sees nothing more to read.
int uart_irq_rx_ready(const struct device *dev) {
    Uart *u = uart_of(dev);
    if (!u) {
        return 0;
    }
    std::lock_guard<std::mutex> g(g_bus_lock);
    return (u->rx_enabled && !u->rx.empty()) ? 1 : 0;
}

// uart_fifo_fill accepts everything it is given in one call, so there is always room to send.
int uart_irq_tx_ready(const struct device *dev) { return uart_of(dev) ? 1 : 0; }

// Takes the smaller of size and what is queued, oldest first: with 10 bytes waiting and a size of
// 8, successive calls return 8, 2 and 0.
int uart_fifo_read(const struct device *dev, uint8_t *rx_data, const int size) {
    Uart *u = uart_of(dev);
    if (!u || size <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> g(g_bus_lock);
    int n = 0;
    while (n < size && !u->rx.empty()) {
        rx_data[n++] = u->rx.front();
        u->rx.pop_front();
    }
    return n;
}

namespace {
void uart_send(Uart *u, const char *s, size_t n) {
    std::function<void(const char *, size_t)> sink;
    {
        std::lock_guard<std::mutex> g(g_bus_lock);
        // The sink is copied so that it runs without the lock: it may block or use the UART
        // functions itself, and uart_set_output can replace it meanwhile without destroying the
        // copy in use.
        sink = u->sink;
        if (!sink) {
            // The limit of 1048576 bytes is tested before the append, so the last piece may
            // overshoot it. Later output is dropped until uart_take_output empties the record.
            if (u->sent.size() < (1u << 20)) {
                u->sent.append(s, n);
            }
            return;
        }
    }
    sink(s, n);
}
}  // namespace

int uart_fifo_fill(const struct device *dev, const uint8_t *tx_data, int size) {
    Uart *u = uart_of(dev);
    if (!u || size <= 0) {
        return 0;
    }
    uart_send(u, (const char *)tx_data, size_t(size));
    return size;
}

void uart_poll_out(const struct device *dev, unsigned char out_char) {
    if (Uart *u = uart_of(dev)) {
        char c = char(out_char);
        uart_send(u, &c, 1);
    }
}

// Takes from the same queue as uart_fifo_read, so each byte reaches just one of the two. An empty
// queue gives -1, a device that is no UART -ENOSYS.
int uart_poll_in(const struct device *dev, unsigned char *p_char) {
    Uart *u = uart_of(dev);
    if (!u) {
        return -ENOSYS;
    }
    std::lock_guard<std::mutex> g(g_bus_lock);
    if (u->rx.empty()) {
        return -1;
    }
    *p_char = u->rx.front();
    u->rx.pop_front();
    return 0;
}

int uart_line_ctrl_get(const struct device *dev, uint32_t ctrl, uint32_t *val) {
    Uart *u = uart_of(dev);
    if (!u) {
        return -ENOSYS;
    }
    // A host terminal is always attached: DTR asserted.
    *val = (ctrl == UART_LINE_CTRL_DTR) ? 1 : 0;
    return 0;
}

int uart_line_ctrl_set(const struct device *dev, uint32_t ctrl, uint32_t val) {
    (void)ctrl;
    (void)val;
    return uart_of(dev) ? 0 : -ENOSYS;
}

namespace sim {

// The result tells who owns the bytes: false means none were queued and the caller still has them,
// true means they are in rx, even if no interrupt ran. An n of 0 adds nothing and just interrupts
// for bytes already waiting.
bool uart_receive(const char *name, const uint8_t *data, size_t n) {
    const struct device *dev = uart_device(name);
    Uart *u = uart_of(dev);
    if (!u) {
        return false;
    }
    uart_irq_callback_user_data_t cb;
    void *user_data;
    {
        std::lock_guard<std::mutex> g(g_bus_lock);
        if (!u->cb) {
            return false;  // no driver user: the caller may route the bytes elsewhere
        }
        // Queued even while reception is disabled; enabling it interrupts.
        u->rx.insert(u->rx.end(), data, data + n);
        if (!u->rx_enabled) {
            return true;
        }
        cb = u->cb;
        user_data = u->user_data;
    }
    // Interrupt until the handler has drained the FIFO or stops taking bytes.
    for (int rounds = 0; rounds < 64; rounds++) {
        size_t before;
        {
            std::lock_guard<std::mutex> g(g_bus_lock);
            before = u->rx.size();
            if (before == 0 || !u->rx_enabled) {
                break;
            }
        }
        run_isr([&] { cb(dev, user_data); });
        std::lock_guard<std::mutex> g(g_bus_lock);
        // No shrinkage counts as no progress. Bytes queued by another thread during the round
        // count too, so the loop can also end after a handler that did read.
        if (u->rx.size() >= before) {
            break;
        }
    }
    return true;
}

// An empty sink switches back to recording. Output recorded earlier is not passed to a new sink;
// it stays until uart_take_output.
void uart_set_output(const char *name, std::function<void(const char *, size_t)> sink) {
    if (Uart *u = uart_of(uart_device(name))) {
        std::lock_guard<std::mutex> g(g_bus_lock);
        u->sink = std::move(sink);
    }
}

std::string uart_take_output(const char *name) {
    std::string out;
    if (Uart *u = uart_of(uart_device(name))) {
        std::lock_guard<std::mutex> g(g_bus_lock);
        // The swap hands over the text and clears the record in one locked step, so no byte is
        // lost or returned twice.
        out.swap(u->sent);
    }
    return out;
}

bool uart_has_listener(const char *name) {
    Uart *u = uart_of(uart_device(name));
    if (!u) {
        return false;
    }
    std::lock_guard<std::mutex> g(g_bus_lock);
    return u->cb != nullptr;
}

}  // namespace sim

// ---------------------------------------------------------------- I2C
namespace {

struct I2cTarget {
    std::function<int(struct i2c_msg *, uint8_t)> handler;
};
std::map<uint16_t, I2cTarget> &g_i2c_targets = *new std::map<uint16_t, I2cTarget>;
// A plain bool is enough because read_i2c_env runs with g_bus_lock held.
bool g_i2c_env_read;

// A 256-byte register file: a write's first byte sets the pointer.
struct RegFile {
    uint8_t regs[256];
    // Eight bits wide so that it wraps within regs: a two-byte read starting at 255 returns
    // regs[255] and then regs[0].
    uint8_t ptr;
};

// The pointer outlives a message and a transfer. Writing 10 AA BB (hex) stores AA at 0x10 and BB
// at 0x11; writing 10 alone and then reading two bytes returns them. Every write message that has
// data sets the pointer anew, even the second one of a transfer.
int regfile_transfer(RegFile *rf, struct i2c_msg *msgs, uint8_t n) {
    for (uint8_t i = 0; i < n; i++) {
        struct i2c_msg &m = msgs[i];
        if ((m.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ) {
            for (uint32_t k = 0; k < m.len; k++) {
                m.buf[k] = rf->regs[rf->ptr++];
            }
        } else {
            for (uint32_t k = 0; k < m.len; k++) {
                if (k == 0) {
                    rf->ptr = m.buf[0];
                } else {
                    rf->regs[rf->ptr++] = m.buf[k];
                }
            }
        }
    }
    return 0;
}

// The caller holds g_bus_lock. The register file is not freed when its address is detached or
// replaced, because i2c_transfer may still be running a copy of the handler that points to it.
void attach_regfile(uint16_t addr) {
    RegFile *rf = new RegFile{};
    g_i2c_targets[addr] = I2cTarget{[rf](struct i2c_msg *m, uint8_t n) { return regfile_transfer(rf, m, n); }};
}

void read_i2c_env() {
    if (g_i2c_env_read) {
        return;
    }
    g_i2c_env_read = true;
    const char *list = getenv("TW_I2C_DEVICES");
    while (list && *list) {
        char *end;
        // Base 0 accepts decimal and 0x forms, so "0x3c,80" attaches 0x3c and 0x50. Values from
        // 0x80 up are skipped and parsing goes on; text that is no number ends it.
        unsigned long a = strtoul(list, &end, 0);
        if (end == list) {
            break;
        }
        if (a < 0x80) {
            attach_regfile(uint16_t(a));
        }
        list = *end == ',' ? end + 1 : end;
    }
}

}  // namespace

int i2c_configure(const struct device *dev, uint32_t dev_config) {
    (void)dev_config;
    return (dev && dev->api == &kI2cApi) ? 0 : -ENODEV;
}

int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    if (!dev || dev->api != &kI2cApi) {
        return -ENODEV;
    }
    if (!device_is_ready(dev)) {
        return -EIO;
    }
    if (num_msgs == 0 || addr >= 0x80) {
        return -EINVAL;
    }
    // Copied out so that the handler runs unlocked and may itself attach or detach targets,
    // including its own.
    std::function<int(struct i2c_msg *, uint8_t)> handler;
    {
        std::lock_guard<std::mutex> g(g_bus_lock);
        read_i2c_env();
        auto it = g_i2c_targets.find(addr);
        if (it == g_i2c_targets.end()) {
            return -EIO;  // no acknowledge
        }
        handler = it->second.handler;
    }
    return handler(msgs, num_msgs);
}

namespace sim {

void i2c_attach(uint16_t addr, std::function<int(struct i2c_msg *, uint8_t)> handler) {
    std::lock_guard<std::mutex> g(g_bus_lock);
    // The environment list must be loaded before the change: loaded later, it would overwrite this
    // handler or bring back an address just detached.
    read_i2c_env();
    if (handler) {
        g_i2c_targets[addr] = I2cTarget{std::move(handler)};
    } else {
        g_i2c_targets.erase(addr);
    }
}

void i2c_attach_regfile(uint16_t addr) {
    std::lock_guard<std::mutex> g(g_bus_lock);
    read_i2c_env();
    attach_regfile(addr);
}

}  // namespace sim

// ---------------------------------------------------------------- SPI
namespace {

std::function<void(const uint8_t *, uint8_t *, size_t)> &g_spi_target =
    *new std::function<void(const uint8_t *, uint8_t *, size_t)>;
std::string &g_spi_mosi = *new std::string;

// A null set counts as 0 bytes, which lets either direction of a transfer be left out.
size_t set_bytes(const struct spi_buf_set *s) {
    size_t n = 0;
    for (size_t i = 0; s && i < s->count; i++) {
        n += s->buffers[i].len;
    }
    return n;
}

}  // namespace

int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs) {
    if (!dev || dev->api != &kSpiApi || !config) {
        return -EINVAL;
    }
    if (!device_is_ready(dev)) {
        return -EIO;
    }
    // Both directions share one clock, so the longer one sets the length. Sending 1 byte and
    // receiving 4 gives the target that byte and three zeros, and the first received byte belongs
    // to the time of the sent one.
    size_t n = std::max(set_bytes(tx_bufs), set_bytes(rx_bufs));
    std::vector<uint8_t> mosi(n, 0x00), miso(n, 0xFF);
    size_t at = 0;
    for (size_t i = 0; tx_bufs && i < tx_bufs->count; i++) {
        const struct spi_buf &b = tx_bufs->buffers[i];
        if (b.buf) {
            memcpy(mosi.data() + at, b.buf, b.len);
        }
        // A null buffer still advances the position: its bytes go out as zeros here, and in the
        // receive loop below they are discarded.
        at += b.len;
    }
    std::function<void(const uint8_t *, uint8_t *, size_t)> target;
    {
        std::lock_guard<std::mutex> g(g_bus_lock);
        target = g_spi_target;
        if (g_spi_mosi.size() < (1u << 20)) {
            g_spi_mosi.append((const char *)mosi.data(), n);
        }
    }
    // Loopback takes precedence over an attached target. With neither, the receiver reads 0xFF
    // throughout.
    if (config->operation & SPI_MODE_LOOP) {
        miso = mosi;
    } else if (target) {
        target(mosi.data(), miso.data(), n);
    }
    at = 0;
    for (size_t i = 0; rx_bufs && i < rx_bufs->count; i++) {
        const struct spi_buf &b = rx_bufs->buffers[i];
        if (b.buf) {
            memcpy(b.buf, miso.data() + at, b.len);
        }
        at += b.len;
    }
    return 0;
}

// The transfer is finished before this returns, so the signal is already raised on success. On an
// error it is not raised, and a caller must check the result before waiting for it.
int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig) {
    int r = spi_transceive(dev, config, tx_bufs, rx_bufs);
    if (r == 0 && sig) {
        k_poll_signal_raise(sig, 0);
    }
    return r;
}

int spi_release(const struct device *dev, const struct spi_config *config) {
    (void)config;
    return (dev && dev->api == &kSpiApi) ? 0 : -EINVAL;
}

namespace sim {

void spi_attach(std::function<void(const uint8_t *mosi, uint8_t *miso, size_t n)> target) {
    std::lock_guard<std::mutex> g(g_bus_lock);
    g_spi_target = std::move(target);
}

// Returns what was sent since the last call, with the zero padding and without marks between
// transfers.
std::string spi_take_mosi() {
    std::lock_guard<std::mutex> g(g_bus_lock);
    std::string out;
    out.swap(g_spi_mosi);
    return out;
}

}  // namespace sim
