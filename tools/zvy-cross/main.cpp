// zvy-cross FILE.py [-o FILE.zvy]: the off-board cross-compiler. Compiles a
// source file into a compiled module file (default: the same name with .zvy).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "shared/runtime/cross_compile.h"
#include "sim/sim.h"

namespace {

// Reads one source file into memory, compiles it on the simulated main thread and writes the
// resulting image to disk. The compiler hands over its output through a callback whose context is
// the image string, and its messages go to stderr. Bad arguments exit with 2, file errors with 1,
// and a failed compile with the compiler's own status.
void append(void *ctx, const char *data, size_t len) { static_cast<std::string *>(ctx)->append(data, len); }
void to_stderr(void *, const char *data, size_t len) { fwrite(data, 1, len, stderr); }

int usage() {
    fprintf(stderr, "usage: zvy-cross FILE.py [-o FILE.zvy]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-o") == 0) {
            if (++i >= argc) {
                return usage();
            }
            output = argv[i];
        } else if (input.empty()) {
            input = argv[i];
        } else {
            return usage();
        }
    }
    if (input.empty()) {
        return usage();
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fprintf(stderr, "zvy-cross: can't open %s\n", input.c_str());
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string source = ss.str();
    if (output.empty()) {
        output = input;
        const size_t dot = output.rfind('.');
        const size_t slash = output.rfind('/');
        // Only a dot after the last slash starts an extension: "pkg/mod.py" becomes "pkg/mod.zvy",
        // while "dir.d/mod" keeps its dot and becomes "dir.d/mod.zvy".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            output.erase(dot);
        }
        output += ".zvy";
    }
    // The source name stored in the file is the name without directories.
    const size_t slash = input.rfind('/');
    const std::string source_name = slash == std::string::npos ? input : input.substr(slash + 1);

    std::string image;
    const int status = sim::run_on_main_thread([&] {
        zv_cross_compile_t req = {source.data(), source.size(), source_name.c_str(), append, to_stderr, &image};
        return zv_cross_compile(&req);
    });
    // Leaving before the output is opened matters because opening truncates it; a failed compile
    // keeps an existing file as it was.
    if (status != 0) {
        return status;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(image.data(), (std::streamsize)image.size());
    // A failed open also leaves the stream in a failed state and turns the write into a no-op, so
    // this test catches that case too.
    if (!out) {
        fprintf(stderr, "zvy-cross: can't write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
