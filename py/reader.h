// Byte sources for the lexer and the compiled-module loader.
//
// A reader is passed by value: an opaque state pointer plus two functions.
// readbyte returns the next byte (0-255) or ZV_READER_EOF (all bits set);
// close releases the state and is called exactly once by the reader's owner.
//
// Memory reader: reads a buffer in place. free_len says who owns the buffer:
// 0 someone else, ZV_READER_FREE_LEN_ROM read-only data that lives for ever,
// anything else a heap block of that many bytes that close frees.
//
// File reader: a stream opened through the virtual file system with mode
// "rb" and a small buffer (9..255 bytes, 25 when the stream has no preferred
// size) in the same allocation as the state. Only a read of 0 bytes ends the
// input; a failed read, first or later, raises OSError with its error number,
// so an I/O error can never look like a shorter, valid source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/misc.h"
#include "py/qstr.h"

typedef uintptr_t zv_reader_byte_t;  // a byte, or ZV_READER_EOF
#define ZV_READER_EOF ((zv_reader_byte_t)(-1))
#define ZV_READER_FREE_LEN_ROM ((size_t)(-1))

typedef struct _zv_reader_t {
    void *data;
    zv_reader_byte_t (*readbyte)(void *data);
    void (*close)(void *data);
} zv_reader_t;

// Memory reader state: four words on the collected heap.
typedef struct _zv_reader_mem_t {
    size_t free_len;
    const byte *beg;
    const byte *cur;
    const byte *end;
} zv_reader_mem_t;

void zv_reader_new_mem(zv_reader_t *reader, const byte *buf, size_t len, size_t free_len);

// File reader state; buf[] follows the three size bytes in the same block.
typedef struct _zv_reader_vfs_t {
    void *file;  // the open stream object (a zv_obj_t held pointer-wide)
    byte bufpos;
    byte buflen;
    byte bufsize;
    byte buf[];
} zv_reader_vfs_t;

// Opens filename (a qstr) for reading; raises what the file system raises.
void zv_reader_new_file(zv_reader_t *reader, qstr filename);
// A file reader over an already open binary stream object (its read and
// close methods); the reader owns it and closes it.
void zv_reader_new_stream(zv_reader_t *reader, uint32_t file);

// Minimum, default and maximum file-reader buffer sizes.
#define ZV_READER_VFS_MIN_BUF (9)
#define ZV_READER_VFS_DEFAULT_BUF (25)
#define ZV_READER_VFS_MAX_BUF (255)
