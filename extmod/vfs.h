// The virtual file system front: what import, the source reader and open()
// use to reach files. Until FAT volumes are mounted, the one file tree is the
// host folder of the program runner (read-only); mounts plug in here.
#pragma once

#include "py/obj.h"

typedef enum {
    ZV_IMPORT_STAT_NO_EXIST = 0,
    ZV_IMPORT_STAT_DIR = 1,
    ZV_IMPORT_STAT_FILE = 2,
} zv_import_stat_t;

zv_import_stat_t zv_vfs_import_stat(const char *path);
// open(file, mode="r", buffering=-1, encoding=None): only file and mode count.
zv_obj_t zv_vfs_open(size_t n_args, const zv_obj_t *pos_args, zv_map_t *kw_args);
extern const zv_obj_fun_builtin_var_t zv_builtin_open_obj;

extern const zv_obj_type_t zv_type_fileio;
extern const zv_obj_type_t zv_type_textio;
