// Expansion of compressed message texts.
//
// A message record (py/msg.h) is expanded only when it is shown: into a
// buffer the caller provides (usually on its stack, sized by
// decompress_length), so messages can be reported with the heap exhausted.
// Nothing here allocates.
#pragma once

#include <cstddef>

#include "py/msg.h"

// Bytes needed to hold the expanded text plus its terminating NUL.
static inline size_t decompress_length(zv_rom_error_text_t compressed) {
    return (size_t)compressed[0].value + 1;
}

// Expands compressed into buffer (at least decompress_length bytes) and
// returns buffer, NUL-terminated.
char *decompress(zv_rom_error_text_t compressed, char *buffer);

// Prints a message on the console (the "%S" conversion to standard output).
void serial_write_compressed(zv_rom_error_text_t compressed);
