// Control channel of the simulated board, for test harnesses: a Unix
// socket at the path in TW_CONTROL, one text command per line, one reply
// line per command ("ok [data]" or "err <reason>"). Commands:
//
//   button down|up              the boot button (P0_08)
//   gpio PORT PIN 0|1|z         drive an input (PORT 0, 6 or 9; z lets go)
//   gpio? PORT PIN              output latch: "ok 0|1|-1"
//   ready NAME 0|1              device readiness (e.g. cdc_acm_uart0)
//   usb EVENT                   suspend, resume, reset, configure, unconfigure, detach, attach
//   usb?                        "ok configured" / "ok unconfigured"
//   disk status NAME            "ok <status>"
//   disk read NAME LBA COUNT    "ok <hex>" (blocks of 512 bytes)
//   disk write NAME LBA HEX     whole blocks
//   disk sync NAME
//   hid?                        "ok <hex> <hex> ..." reports since the last call
//   log?                        "ok <hex>" log text since the last call
//   flash?                      "ok <reads> <writes> <erases> <strict-mode violations>"
//   reset                       the reset button (no reply)
//
// Disk and USB commands run on the USB thread, as the host's requests do.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/usbd.h>

#include "sim/sim.h"

namespace {

std::string to_hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool from_hex(const std::string &hex, std::string *out) {
    if (hex.size() % 2) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char *end;
        unsigned long v = strtoul(pair, &end, 16);
        if (*end) {
            return false;
        }
        *out += char(v);
    }
    return true;
}

const char *port_name(int port) {
    switch (port) {
        case 0: return "gpio@938000";
        case 6: return "gpio@938c00";
        case 9: return "gpio@939200";
        default: return nullptr;
    }
}

std::string execute(const std::string &line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    if (cmd == "button") {
        std::string how;
        in >> how;
        if (how != "down" && how != "up") {
            return "err button down|up";
        }
        sim::gpio_drive("gpio@938000", 8, how == "down" ? 0 : -1);
        return "ok";
    }
    if (cmd == "gpio" || cmd == "gpio?") {
        int port = -1, pin = -1;
        std::string level;
        in >> port >> pin;
        const char *name = port_name(port);
        if (!name || pin < 0) {
            return "err bad pin";
        }
        if (cmd == "gpio?") {
            return "ok " + std::to_string(sim::gpio_output(name, unsigned(pin)));
        }
        in >> level;
        int v = level == "0" ? 0 : level == "1" ? 1 : level == "z" ? -1 : -2;
        if (v == -2) {
            return "err level 0|1|z";
        }
        return sim::gpio_drive(name, unsigned(pin), v) == 0 ? "ok" : "err bad pin";
    }
    if (cmd == "ready") {
        std::string name;
        int v = -1;
        in >> name >> v;
        return (v == 0 || v == 1) && sim::set_device_ready(name.c_str(), v == 1) ? "ok" : "err no such device";
    }
    if (cmd == "usb") {
        std::string ev;
        in >> ev;
        struct {
            const char *name;
            int type, status;
        } const events[] = {
            {"suspend", USBD_MSG_SUSPEND, 0},         {"resume", USBD_MSG_RESUME, 0},
            {"reset", USBD_MSG_RESET, 0},             {"configure", USBD_MSG_CONFIGURATION, 1},
            {"unconfigure", USBD_MSG_CONFIGURATION, 0}, {"detach", USBD_MSG_VBUS_REMOVED, 0},
            {"attach", USBD_MSG_VBUS_READY, 0},
        };
        for (const auto &e : events) {
            if (ev == e.name) {
                sim::usb_host_event(e.type, e.status);
                return "ok";
            }
        }
        return "err unknown usb event";
    }
    if (cmd == "usb?") {
        return sim::usb_configured() ? "ok configured" : "ok unconfigured";
    }
    if (cmd == "disk") {
        std::string op, name;
        in >> op >> name;
        std::string reply = "err bad disk command";
        if (op == "status") {
            sim::usb_run_on_host_thread([&] {
                int s = disk_access_status(name.c_str());
                reply = s < 0 ? "err " + std::to_string(s) : "ok " + std::to_string(s);
            }, true);
        } else if (op == "read") {
            unsigned long lba = 0, count = 0;
            in >> lba >> count;
            if (count == 0 || count > 256) {
                return "err count 1..256";
            }
            sim::usb_run_on_host_thread([&] {
                std::string data(count * 512, '\0');
                int r = disk_access_read(name.c_str(), (uint8_t *)data.data(), uint32_t(lba), uint32_t(count));
                reply = r ? "err " + std::to_string(r) : "ok " + to_hex(data);
            }, true);
        } else if (op == "write") {
            unsigned long lba = 0;
            std::string hex, data;
            in >> lba >> hex;
            if (!from_hex(hex, &data) || data.empty() || data.size() % 512) {
                return "err data must be whole blocks in hex";
            }
            sim::usb_run_on_host_thread([&] {
                int r = disk_access_write(name.c_str(), (const uint8_t *)data.data(), uint32_t(lba),
                                          uint32_t(data.size() / 512));
                reply = r ? "err " + std::to_string(r) : "ok";
            }, true);
        } else if (op == "sync") {
            sim::usb_run_on_host_thread([&] {
                int r = disk_access_ioctl(name.c_str(), DISK_IOCTL_CTRL_SYNC, nullptr);
                reply = r ? "err " + std::to_string(r) : "ok";
            }, true);
        }
        return reply;
    }
    if (cmd == "hid?") {
        std::string reply = "ok";
        for (const std::string &r : sim::hid_take_reports()) {
            reply += " " + to_hex(r);
        }
        return reply;
    }
    if (cmd == "flash?") {
        sim::FlashStats st = sim::flash_stats();
        return "ok " + std::to_string(st.reads) + " " + std::to_string(st.writes) + " " +
               std::to_string(st.erases) + " " + std::to_string(st.violations);
    }
    if (cmd == "log?") {
        return "ok " + to_hex(sim::log_take());
    }
    if (cmd == "reset") {
        sim::restart_process("PIN");
    }
    return "err unknown command";
}

void serve(int listener) {
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::string pending;
        char buf[4096];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            pending.append(buf, size_t(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                if (line.empty()) {
                    continue;
                }
                std::string reply = execute(line) + "\n";
                if (write(fd, reply.data(), reply.size()) < 0) {
                    break;
                }
            }
        }
        close(fd);
    }
}

}  // namespace

namespace sim {

void control_start() {
    const char *path = getenv("TW_CONTROL");
    if (!path || !*path) {
        return;
    }
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof addr.sun_path) {
        fprintf(stderr, "tarnwick: TW_CONTROL path too long\n");
        exit(2);
    }
    strcpy(addr.sun_path, path);
    unlink(path);  // a socket left by the previous boot
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || bind(listener, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(listener, 4) != 0) {
        fprintf(stderr, "tarnwick: cannot listen on %s: %s\n", path, strerror(errno));
        exit(2);
    }
    std::thread(serve, listener).detach();
}

}  // namespace sim
