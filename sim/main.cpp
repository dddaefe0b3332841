// Process entry of the board simulator.
//
//   tarnwick [options]                       boot the board; console here
//   tarnwick [options] run FILE.py [args]    run one program and exit
//   tarnwick [options] run -c CODE [args]
//
// Options (before or after `run`): --heap SIZE, --pystack SIZE (bytes, k/m
// suffixes), --heap-stats (run mode: peak heap bytes in use to stderr at
// exit), --root DIR (host directory standing for the drive root; default
// the current directory), --console pty (board mode: make a pseudo-terminal
// and print its path instead of using this terminal). In run mode a reboot
// ends the process with status 0xB0.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/runtime/program_runner.h"
#include "sim/console.h"
#include "sim/sim.h"

int tarnwick_main(void);

namespace {

[[noreturn]] void usage(const char *why) {
    if (why) {
        fprintf(stderr, "tarnwick: %s\n", why);
    }
    fputs("usage: tarnwick [--console pty]\n"
          "       tarnwick run [--heap SIZE] [--pystack SIZE] [--heap-stats] [--root DIR] FILE.py [args...]\n"
          "       tarnwick run [options] -c CODE [args...]\n",
          stderr);
    exit(2);
}

bool read_file(const char *path, std::string *out) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int e = errno;
            close(fd);
            errno = e;
            return false;
        }
        if (n == 0) {
            break;
        }
        out->append(buf, size_t(n));
    }
    close(fd);
    return true;
}

struct Options {
    size_t heap = 0;
    size_t pystack = 0;
    const char *root = ".";
    bool console_pty = false;
    bool heap_stats = false;
};

// Consumes one option at argv[*i] if it is one; false if it is not.
bool take_option(int argc, char **argv, int *i, Options *o) {
    const char *a = argv[*i];
    auto value = [&]() -> const char * {
        if (*i + 1 >= argc) {
            usage((std::string("missing value after ") + a).c_str());
        }
        return argv[++*i];
    };
    if (strcmp(a, "--heap") == 0 || strcmp(a, "--pystack") == 0) {
        const char *v = value();
        size_t n;
        if (!sim::parse_size(v, &n) || n == 0) {
            usage((std::string("bad size for ") + a + ": " + v).c_str());
        }
        (a[2] == 'h' ? o->heap : o->pystack) = n;
        return true;
    }
    if (strcmp(a, "--heap-stats") == 0) {
        o->heap_stats = true;
        return true;
    }
    if (strcmp(a, "--root") == 0) {
        o->root = value();
        return true;
    }
    if (strcmp(a, "--console") == 0) {
        const char *v = value();
        if (strcmp(v, "pty") != 0) {
            usage("--console takes: pty");
        }
        o->console_pty = true;
        return true;
    }
    return false;
}

int run_command(int argc, char **argv, int i, const Options &o) {
    std::string source;
    const char *filename;
    std::vector<const char *> args;
    if (i >= argc) {
        usage("run needs FILE.py or -c CODE");
    }
    if (strcmp(argv[i], "-c") == 0) {
        if (i + 1 >= argc) {
            usage("-c needs CODE");
        }
        source = argv[i + 1];
        filename = "<string>";
        args.push_back("-c");
        i += 2;
    } else {
        filename = argv[i];
        if (!read_file(filename, &source)) {
            fprintf(stderr, "tarnwick: can't open file '%s': [Errno %d] %s\n", filename, errno, strerror(errno));
            return 2;
        }
        args.push_back(filename);
        i += 1;
    }
    for (; i < argc; i++) {
        args.push_back(argv[i]);
    }
    zv_program_run_t req;
    req.source = source.data();
    req.source_len = source.size();
    req.filename = filename;
    req.root_dir = o.root;
    req.heap_size = o.heap;
    req.pystack_size = o.pystack;
    req.argc = int(args.size());
    req.argv = args.data();
    req.heap_stats = o.heap_stats;
    // A heap or Python stack beyond the supervisor's pool comes from the C
    // library's arena: make room for what was asked.
    if (o.heap + o.pystack > 512 * 1024) {
        sim::libc_heap_set_size(o.heap + o.pystack + 128 * 1024);
    }
    // A single program has no run cycle to restart: a reboot ends it.
    setenv("TW_REBOOT", "exit", 0);
    sim::runner_signals_start();
    int status = sim::run_on_main_thread([&] { return zv_program_runner(&req); });
    sim::run_exit_hooks();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    sim::set_process_args(argc, argv);
    sim::ram();  // map simulated RAM before anything else can take the address
    Options o;
    int i = 1;
    while (i < argc && take_option(argc, argv, &i, &o)) {
        i++;
    }
    if (i < argc && strcmp(argv[i], "run") == 0) {
        i++;
        while (i < argc && take_option(argc, argv, &i, &o)) {
            i++;
        }
        return run_command(argc, argv, i, o);
    }
    if (i < argc) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            usage(nullptr);
        }
        usage((std::string("unknown argument: ") + argv[i]).c_str());
    }
    sim::board_devices_init();
    sim::console_start(o.console_pty);
    sim::control_start();
    int status = sim::run_on_main_thread([] { return tarnwick_main(); });
    sim::run_exit_hooks();
    return status;
}
