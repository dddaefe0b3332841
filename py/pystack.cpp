// The Python stack (see py/pystack.h).
#include "py/pystack.h"

#include "py/runtime.h"

void zv_pystack_init(void *start, void *end) {
    ZV_STATE_THREAD(pystack_start) = (byte *)start;
    ZV_STATE_THREAD(pystack_end) = (byte *)end;
    ZV_STATE_THREAD(pystack_cur) = (byte *)start;
}

void *zv_pystack_alloc(size_t n_bytes) {
    n_bytes = ZV_ALIGN_UP(n_bytes, (size_t)ZV_PYSTACK_ALIGN);
    byte *cur = (byte *)ZV_STATE_THREAD(pystack_cur);
    byte *end = (byte *)ZV_STATE_THREAD(pystack_end);
    if (ZV_UNLIKELY(n_bytes > (size_t)(end - cur))) {
        // The argument is a plain string so that no allocation is needed to
        // report the overflow.
        zv_raise_msg(&zv_type_RuntimeError, ZV_MSG("pystack exhausted"));
    }
    ZV_STATE_THREAD(pystack_cur) = cur + n_bytes;
    return cur;
}

void zv_pystack_free(void *p) {
    zv_check((byte *)p >= (byte *)ZV_STATE_THREAD(pystack_start) && (byte *)p <= (byte *)ZV_STATE_THREAD(pystack_cur));
    ZV_STATE_THREAD(pystack_cur) = (byte *)p;
}

size_t zv_pystack_usage(void) {
    return (size_t)((byte *)ZV_STATE_THREAD(pystack_cur) - (byte *)ZV_STATE_THREAD(pystack_start));
}

size_t zv_pystack_limit(void) {
    return (size_t)((byte *)ZV_STATE_THREAD(pystack_end) - (byte *)ZV_STATE_THREAD(pystack_start));
}
