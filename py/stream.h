// The stream protocol: every byte-oriented I/O object (files, console streams,
// serial channels, in-memory files) provides read, write and control functions
// in a record its type's protocol slot points to. The generic Python methods
// and the native helpers here are built once on that record.
//
// Invariants: a function a type does not provide is null, and such a type
// lists only the generic methods whose functions it has. Error 11 (EAGAIN)
// is never raised by the generic methods: it becomes None or a short result.
#pragma once

#include "py/obj.h"

#define ZV_STREAM_ERROR ((zv_uint_t)-1)

// Control requests.
#define ZV_STREAM_FLUSH (1)
#define ZV_STREAM_SEEK (2)
#define ZV_STREAM_POLL (3)
#define ZV_STREAM_CLOSE (4)
#define ZV_STREAM_GET_BUFFER_SIZE (11)

#define ZV_STREAM_POLL_RD (0x0001)
#define ZV_STREAM_POLL_WR (0x0004)

#define ZV_EAGAIN (11)
#define ZV_EINVAL (22)
#define ZV_EFBIG (27)

typedef int32_t zv_off_t;

typedef struct _zv_stream_seek_t {
    zv_off_t offset;
    int whence;
} zv_stream_seek_t;

typedef struct _zv_stream_p_t {
    uint16_t name;  // 0: the stream protocol
    zv_uint_t (*read)(zv_obj_t obj, void *buf, zv_uint_t size, int *errcode);
    zv_uint_t (*write)(zv_obj_t obj, const void *buf, zv_uint_t size, int *errcode);
    zv_uint_t (*ioctl)(zv_obj_t obj, zv_uint_t request, uintptr_t arg, int *errcode);
    uint8_t is_text : 1;
    uint8_t pyserial_readinto_compatibility : 1;
    uint8_t pyserial_read_compatibility : 1;
    uint8_t pyserial_dont_return_none_compatibility : 1;
} zv_stream_p_t;

// zv_get_stream_raise flags.
#define ZV_STREAM_OP_READ (1)
#define ZV_STREAM_OP_WRITE (2)
#define ZV_STREAM_OP_IOCTL (4)

// zv_stream_rw flags.
#define ZV_STREAM_RW_READ (0)
#define ZV_STREAM_RW_WRITE (2)
#define ZV_STREAM_RW_ONCE (1)

const zv_stream_p_t *zv_get_stream(zv_obj_t obj);
const zv_stream_p_t *zv_get_stream_raise(zv_obj_t obj, int flags);
zv_uint_t zv_stream_rw(zv_obj_t obj, void *buf, zv_uint_t size, int *errcode, byte flags);
zv_obj_t zv_stream_write(zv_obj_t obj, const void *buf, size_t len, byte flags);
void zv_stream_write_adaptor(void *self, const char *buf, size_t len);
zv_off_t zv_stream_seek(zv_obj_t obj, zv_off_t offset, int whence, int *errcode);
zv_obj_t zv_stream_close(zv_obj_t obj);
zv_obj_t zv_stream_flush(zv_obj_t obj);
zv_obj_t zv_stream_unbuffered_iter(zv_obj_t self);

ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_read_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_readinto_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_unbuffered_readline_obj);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_stream_unbuffered_readlines_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_write_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream_seek_obj);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_stream_tell_obj);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_stream_flush_obj);
ZV_DECLARE_CONST_FUN_OBJ_1(zv_stream_close_obj);
ZV_DECLARE_CONST_FUN_OBJ_VAR_BETWEEN(zv_stream___exit___obj);
