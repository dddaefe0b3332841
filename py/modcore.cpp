// The small core modules: gc (heap control and statistics), zorvel (the const
// marker), errno (error numbers and their names) and collections (container
// types under their module names). Their dictionaries are fixed tables.
#include "py/gc.h"
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objnamedtuple.h"
#include "py/runtime.h"

// ---- gc ---------------------------------------------------------------------------

static zv_obj_t gc_module_collect(void) {
    gc_collect();
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_collect_obj, gc_module_collect);

static zv_obj_t gc_module_disable(void) {
    ZV_STATE_MEM(gc_auto_collect_enabled) = 0;
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_disable_obj, gc_module_disable);

static zv_obj_t gc_module_enable(void) {
    ZV_STATE_MEM(gc_auto_collect_enabled) = 1;
    return ZV_CONST_NONE;
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_enable_obj, gc_module_enable);

static zv_obj_t gc_module_isenabled(void) {
    return zv_obj_new_bool(ZV_STATE_MEM(gc_auto_collect_enabled) != 0);
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_isenabled_obj, gc_module_isenabled);

static zv_obj_t gc_module_mem_free(void) {
    gc_info_t info;
    gc_info(&info);
    return zv_obj_new_int_from_uint((zv_uint_t)(info.free + info.max_new_split));
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_mem_free_obj, gc_module_mem_free);

static zv_obj_t gc_module_mem_alloc(void) {
    gc_info_t info;
    gc_info(&info);
    return zv_obj_new_int_from_uint((zv_uint_t)info.used);
}
static ZV_DEFINE_CONST_FUN_OBJ_0(gc_mem_alloc_obj, gc_module_mem_alloc);

static const zv_rom_map_elem_t gc_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_gc)},
    {ZV_ROM_QSTR(ZV_QSTR_collect), ZV_ROM_PTR(&gc_collect_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_disable), ZV_ROM_PTR(&gc_disable_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_enable), ZV_ROM_PTR(&gc_enable_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_isenabled), ZV_ROM_PTR(&gc_isenabled_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_mem_free), ZV_ROM_PTR(&gc_mem_free_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_mem_alloc), ZV_ROM_PTR(&gc_mem_alloc_obj)},
};
static ZV_DEFINE_CONST_DICT(gc_module_globals, gc_module_globals_table);
extern const zv_obj_module_t zv_module_gc;
const zv_obj_module_t zv_module_gc = {{&zv_type_module}, (zv_obj_dict_t *)&gc_module_globals};

// ---- zorvel -------------------------------------------------------------------------

static const zv_rom_map_elem_t zorvel_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_zorvel)},
    {ZV_ROM_QSTR(ZV_QSTR_const), ZV_ROM_PTR(&zv_identity_obj)},
};
static ZV_DEFINE_CONST_DICT(zorvel_module_globals, zorvel_module_globals_table);
extern const zv_obj_module_t zv_module_zorvel;
const zv_obj_module_t zv_module_zorvel = {{&zv_type_module}, (zv_obj_dict_t *)&zorvel_module_globals};

// ---- errno --------------------------------------------------------------------------

// Number -> name, in the module's order; keyed by small integers, not qstrs.
static const zv_rom_map_elem_t errorcode_table[] = {
    {ZV_ROM_INT(1), ZV_ROM_QSTR(ZV_QSTR_EPERM)},
    {ZV_ROM_INT(2), ZV_ROM_QSTR(ZV_QSTR_ENOENT)},
    {ZV_ROM_INT(5), ZV_ROM_QSTR(ZV_QSTR_EIO)},
    {ZV_ROM_INT(9), ZV_ROM_QSTR(ZV_QSTR_EBADF)},
    {ZV_ROM_INT(11), ZV_ROM_QSTR(ZV_QSTR_EAGAIN)},
    {ZV_ROM_INT(12), ZV_ROM_QSTR(ZV_QSTR_ENOMEM)},
    {ZV_ROM_INT(13), ZV_ROM_QSTR(ZV_QSTR_EACCES)},
    {ZV_ROM_INT(17), ZV_ROM_QSTR(ZV_QSTR_EEXIST)},
    {ZV_ROM_INT(19), ZV_ROM_QSTR(ZV_QSTR_ENODEV)},
    {ZV_ROM_INT(21), ZV_ROM_QSTR(ZV_QSTR_EISDIR)},
    {ZV_ROM_INT(22), ZV_ROM_QSTR(ZV_QSTR_EINVAL)},
    {ZV_ROM_INT(28), ZV_ROM_QSTR(ZV_QSTR_ENOSPC)},
    {ZV_ROM_INT(30), ZV_ROM_QSTR(ZV_QSTR_EROFS)},
    {ZV_ROM_INT(95), ZV_ROM_QSTR(ZV_QSTR_EOPNOTSUPP)},
    {ZV_ROM_INT(112), ZV_ROM_QSTR(ZV_QSTR_EADDRINUSE)},
    {ZV_ROM_INT(113), ZV_ROM_QSTR(ZV_QSTR_ECONNABORTED)},
    {ZV_ROM_INT(104), ZV_ROM_QSTR(ZV_QSTR_ECONNRESET)},
    {ZV_ROM_INT(105), ZV_ROM_QSTR(ZV_QSTR_ENOBUFS)},
    {ZV_ROM_INT(128), ZV_ROM_QSTR(ZV_QSTR_ENOTCONN)},
    {ZV_ROM_INT(116), ZV_ROM_QSTR(ZV_QSTR_ETIMEDOUT)},
    {ZV_ROM_INT(111), ZV_ROM_QSTR(ZV_QSTR_ECONNREFUSED)},
    {ZV_ROM_INT(118), ZV_ROM_QSTR(ZV_QSTR_EHOSTUNREACH)},
    {ZV_ROM_INT(120), ZV_ROM_QSTR(ZV_QSTR_EALREADY)},
    {ZV_ROM_INT(119), ZV_ROM_QSTR(ZV_QSTR_EINPROGRESS)},
};
static ZV_DEFINE_CONST_DICT_ANY_KEYS(errorcode_dict, errorcode_table);

static const zv_rom_map_elem_t errno_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_errno)},
    {ZV_ROM_QSTR(ZV_QSTR_errorcode), ZV_ROM_PTR(&errorcode_dict)},
    {ZV_ROM_QSTR(ZV_QSTR_EPERM), ZV_ROM_INT(1)},
    {ZV_ROM_QSTR(ZV_QSTR_ENOENT), ZV_ROM_INT(2)},
    {ZV_ROM_QSTR(ZV_QSTR_EIO), ZV_ROM_INT(5)},
    {ZV_ROM_QSTR(ZV_QSTR_EBADF), ZV_ROM_INT(9)},
    {ZV_ROM_QSTR(ZV_QSTR_EAGAIN), ZV_ROM_INT(11)},
    {ZV_ROM_QSTR(ZV_QSTR_ENOMEM), ZV_ROM_INT(12)},
    {ZV_ROM_QSTR(ZV_QSTR_EACCES), ZV_ROM_INT(13)},
    {ZV_ROM_QSTR(ZV_QSTR_EEXIST), ZV_ROM_INT(17)},
    {ZV_ROM_QSTR(ZV_QSTR_ENODEV), ZV_ROM_INT(19)},
    {ZV_ROM_QSTR(ZV_QSTR_EISDIR), ZV_ROM_INT(21)},
    {ZV_ROM_QSTR(ZV_QSTR_EINVAL), ZV_ROM_INT(22)},
    {ZV_ROM_QSTR(ZV_QSTR_ENOSPC), ZV_ROM_INT(28)},
    {ZV_ROM_QSTR(ZV_QSTR_EROFS), ZV_ROM_INT(30)},
    {ZV_ROM_QSTR(ZV_QSTR_EOPNOTSUPP), ZV_ROM_INT(95)},
    {ZV_ROM_QSTR(ZV_QSTR_EADDRINUSE), ZV_ROM_INT(112)},
    {ZV_ROM_QSTR(ZV_QSTR_ECONNABORTED), ZV_ROM_INT(113)},
    {ZV_ROM_QSTR(ZV_QSTR_ECONNRESET), ZV_ROM_INT(104)},
    {ZV_ROM_QSTR(ZV_QSTR_ENOBUFS), ZV_ROM_INT(105)},
    {ZV_ROM_QSTR(ZV_QSTR_ENOTCONN), ZV_ROM_INT(128)},
    {ZV_ROM_QSTR(ZV_QSTR_ETIMEDOUT), ZV_ROM_INT(116)},
    {ZV_ROM_QSTR(ZV_QSTR_ECONNREFUSED), ZV_ROM_INT(111)},
    {ZV_ROM_QSTR(ZV_QSTR_EHOSTUNREACH), ZV_ROM_INT(118)},
    {ZV_ROM_QSTR(ZV_QSTR_EALREADY), ZV_ROM_INT(120)},
    {ZV_ROM_QSTR(ZV_QSTR_EINPROGRESS), ZV_ROM_INT(119)},
};
static ZV_DEFINE_CONST_DICT(errno_module_globals, errno_module_globals_table);
extern const zv_obj_module_t zv_module_errno;
const zv_obj_module_t zv_module_errno = {{&zv_type_module}, (zv_obj_dict_t *)&errno_module_globals};

qstr zv_errno_to_str(zv_obj_t errno_val) {
    zv_map_elem_t *elem = zv_map_lookup((zv_map_t *)&errorcode_dict.map, errno_val, ZV_MAP_LOOKUP);
    return elem == nullptr ? (qstr)0 : ZV_OBJ_QSTR_VALUE(elem->value);
}

// ---- collections ----------------------------------------------------------------------

static const zv_rom_map_elem_t collections_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR_collections)},
    {ZV_ROM_QSTR(ZV_QSTR_deque), ZV_ROM_PTR(&zv_type_deque)},
    {ZV_ROM_QSTR(ZV_QSTR_namedtuple), ZV_ROM_PTR(&zv_namedtuple_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_OrderedDict), ZV_ROM_PTR(&zv_type_ordereddict)},
};
static ZV_DEFINE_CONST_DICT(collections_module_globals, collections_module_globals_table);
extern const zv_obj_module_t zv_module_collections;
const zv_obj_module_t zv_module_collections = {{&zv_type_module}, (zv_obj_dict_t *)&collections_module_globals};
