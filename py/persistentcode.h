// Compiled module files (.zvy): loading them (the firmware) and writing them
// (the off-board cross-compiler).
//
// A .zvy file comes from the drive, so the loader treats it as outside input:
// every count, index and size is checked, and each code unit is validated
// (prelude bounds, string/constant/child indices, local slots, jump targets on
// instruction boundaries) before any of it can run. A malformed file raises
// ValueError "incompatible .zvy file" (or MemoryError / OSError), never reads
// or writes out of bounds.
#pragma once

#include "py/emitglue.h"
#include "py/reader.h"

#define ZV_ZVY_MAGIC (0x54)
#define ZV_ZVY_FOREIGN_MAGIC (0x5A)
#define ZV_ZVY_VERSION (6)
#define ZV_ZVY_SMALL_INT_BITS (31)

enum {
    ZV_PERSISTENT_OBJ_FUN_TABLE = 0,
    ZV_PERSISTENT_OBJ_NONE = 1,
    ZV_PERSISTENT_OBJ_FALSE = 2,
    ZV_PERSISTENT_OBJ_TRUE = 3,
    ZV_PERSISTENT_OBJ_ELLIPSIS = 4,
    ZV_PERSISTENT_OBJ_STR = 5,
    ZV_PERSISTENT_OBJ_BYTES = 6,
    ZV_PERSISTENT_OBJ_INT = 7,
    ZV_PERSISTENT_OBJ_FLOAT = 8,
    ZV_PERSISTENT_OBJ_COMPLEX = 9,
    ZV_PERSISTENT_OBJ_TUPLE = 10,
};

typedef struct _zv_compiled_module_t {
    zv_module_context_t *context;  // its module (and globals) set by the caller
    zv_raw_code_t *rc;             // the module body
} zv_compiled_module_t;

// Loads from a reader, which is closed on every exit.
void zv_raw_code_load(zv_reader_t *reader, zv_compiled_module_t *cm);
void zv_raw_code_load_file(qstr filename, zv_compiled_module_t *cm);
void zv_raw_code_load_mem(const byte *buf, size_t len, zv_compiled_module_t *cm);

// Writes the compiled module (root raw code and the context's tables) in the
// .zvy format through print.
void zv_raw_code_save(const zv_compiled_module_t *cm, const zv_print_t *print);
