// Off-board cross-compiler entry: compiles one source text into the .zvy
// format with a fresh interpreter, writing the file's bytes through `out`.
// Compile errors are printed (traceback form) through `err`; the result is 0
// on success, 1 when the source does not compile.
#pragma once

#include <stddef.h>

typedef struct zv_cross_compile_t {
    const char *source;
    size_t source_len;
    const char *source_name;  // stored in the file as its source name
    void (*out)(void *ctx, const char *data, size_t len);
    void (*err)(void *ctx, const char *data, size_t len);
    void *ctx;
} zv_cross_compile_t;

int zv_cross_compile(const zv_cross_compile_t *req);
