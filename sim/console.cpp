// Serial console and control signals; see console.h.
#include "sim/console.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <zephyr/device.h>

#include "ports/zephyr-tw/supervisor/port.h"
#include "sim/sim.h"

namespace {

constexpr uint8_t kLeaveSimulator = 0x1d;  // CTRL-]
constexpr size_t kQueueCap = 4096;

std::atomic<void (*)(uint8_t)> g_rx_handler;
std::mutex &g_q_lock = *new std::mutex;
std::condition_variable &g_q_cv = *new std::condition_variable;
std::deque<uint8_t> &g_queue = *new std::deque<uint8_t>;

int g_in_fd = 0;
int g_out_fd = 1;
bool g_board_mode;
std::once_flag g_reader_once;

bool g_tty_saved;
struct termios g_tty_saved_mode;

void restore_terminal() {
    if (g_tty_saved) {
        tcsetattr(g_in_fd, TCSAFLUSH, &g_tty_saved_mode);
        g_tty_saved = false;
    }
}

// A crash or a kill must not leave the user's terminal raw. tcsetattr is
// async-signal-safe; the handler then lets the signal take its course.
void restore_terminal_on_signal(int sig) {
    tcsetattr(0, TCSANOW, &g_tty_saved_mode);
    signal(sig, SIG_DFL);
    raise(sig);
}

void restore_terminal_on_fatal_signals() {
    static const int kSignals[] = {
        SIGABRT, SIGTERM, SIGHUP, SIGQUIT,
#if !ZV_CHECKED
        // The sanitizers report these themselves; their handlers stay.
        SIGSEGV, SIGBUS, SIGFPE, SIGILL,
#endif
    };
    for (int sig : kSignals) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = restore_terminal_on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND;
        sigaction(sig, &sa, nullptr);
    }
}

void write_all(int fd, const char *s, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // host side gone: the byte is dropped, as on an unread port
        }
        s += w;
        n -= size_t(w);
    }
}

// One received chunk (a USB packet). The console's two faces are one
// stream: bytes go to the port console path when the supervisor listens
// there (a receive handler is set), else to the USB console UART when a
// driver uses it, else they wait in the port console queue.
void deliver(const uint8_t *data, size_t n) {
    if (!g_rx_handler.load() && sim::uart_receive("cdc_acm_uart0", data, n)) {
        return;
    }
    for (size_t i = 0; i < n; i++) {
        uint8_t byte = data[i];
        void (*h)(uint8_t) = g_rx_handler.load();
        if (h) {
            sim::run_isr([h, byte] { h(byte); });
        }
        std::unique_lock<std::mutex> lk(g_q_lock);
        g_q_cv.wait(lk, [] { return g_queue.size() < kQueueCap; });
        g_queue.push_back(byte);
        lk.unlock();
        g_q_cv.notify_all();
    }
}

void reader() {
    uint8_t buf[64];  // one USB packet at a time
    for (;;) {
        ssize_t n = read(g_in_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0 && errno == EIO && g_board_mode) {
                // Pseudo-terminal with nobody attached: wait for a client.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            return;  // end of input
        }
        if (g_board_mode) {
            void *leave = memchr(buf, kLeaveSimulator, size_t(n));
            if (leave) {
                deliver(buf, size_t((uint8_t *)leave - buf));
                sim::run_exit_hooks();
                _exit(0);
            }
        }
        deliver(buf, size_t(n));
    }
}

void start_reader() {
    std::call_once(g_reader_once, [] { std::thread(reader).detach(); });
}

// The USB console's sent bytes go where the console writes.
void wire_console_uart() {
    sim::uart_set_output("cdc_acm_uart0", [](const char *s, size_t n) { write_all(g_out_fd, s, n); });
}

}  // namespace

namespace sim {

void console_start(bool pty) {
    g_board_mode = true;
    // Signals: SIGUSR1 presses reset. Blocked before any thread starts so
    // that only the signal thread takes it.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig;
        while (sigwait(&set, &sig) == 0) {
            if (sig == SIGUSR1) {
                restart_process("PIN");
            }
        }
    }).detach();
    if (pty) {
        // After a reset the console keeps its pseudo-terminal (the harness
        // stays attached): the descriptor survives the restart.
        int master = -1;
        if (const char *fd_text = getenv("TW_CONSOLE_FD")) {
            master = atoi(fd_text);
            if (master <= 2 || ptsname(master) == nullptr) {
                master = -1;
            }
        }
        if (master < 0) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
                fprintf(stderr, "tarnwick: cannot make a pseudo-terminal: %s\n", strerror(errno));
                exit(2);
            }
            char num[16];
            snprintf(num, sizeof num, "%d", master);
            setenv("TW_CONSOLE_FD", num, 1);
        }
        const char *name = ptsname(master);
        // Keep the slave open so reads on the master do not fail while no
        // client is attached; make it raw so no line discipline rewrites
        // the bytes.
        int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave >= 0) {
            struct termios t;
            tcgetattr(slave, &t);
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
        printf("tarnwick: console on %s\n", name);
        fflush(stdout);
        g_in_fd = master;
        g_out_fd = master;
    } else if (isatty(0)) {
        if (tcgetattr(0, &g_tty_saved_mode) == 0) {
            g_tty_saved = true;
            struct termios t = g_tty_saved_mode;
            cfmakeraw(&t);
            tcsetattr(0, TCSAFLUSH, &t);
            add_exit_hook(restore_terminal);
            atexit(restore_terminal);
            restore_terminal_on_fatal_signals();
        }
    }
    wire_console_uart();
    start_reader();
}

void runner_signals_start() {
    wire_console_uart();
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig;
        while (sigwait(&set, &sig) == 0) {
            void (*h)(uint8_t) = g_rx_handler.load();
            if (!h) {
                // Nobody listens for CTRL-C: end as the default action would.
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, SIGINT);
                signal(SIGINT, SIG_DFL);
                pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
                raise(SIGINT);
            }
            sim::run_isr([h] { h(0x03); });
        }
    }).detach();
}

}  // namespace sim

void port_console_set_rx_handler(void (*handler)(uint8_t byte)) { g_rx_handler.store(handler); }

int port_console_read_byte_timeout(int timeout_ms) {
    start_reader();
    std::unique_lock<std::mutex> lk(g_q_lock);
    auto ready = [] { return !g_queue.empty(); };
    if (timeout_ms < 0) {
        g_q_cv.wait(lk, ready);
    } else if (!g_q_cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), ready)) {
        return -1;
    }
    uint8_t b = g_queue.front();
    g_queue.pop_front();
    lk.unlock();
    g_q_cv.notify_all();
    return b;
}

void port_console_write(const char *s, size_t n) { write_all(g_out_fd, s, n); }

// Runner mode: the process's standard output and error. Board mode: both go
// to the console.
void port_stdout_write(const char *s, size_t n) { write_all(g_board_mode ? g_out_fd : 1, s, n); }
void port_stderr_write(const char *s, size_t n) { write_all(g_board_mode ? g_out_fd : 2, s, n); }

// The console is the USB serial port: attached while its device is ready
// (the control channel's "ready cdc_acm_uart0 0" unplugs it).
bool port_console_connected(void) { return device_is_ready(&_sim_device_cdc_acm_uart0); }
