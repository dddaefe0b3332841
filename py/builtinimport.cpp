// Import: the tables of built-in modules, the default __import__, and the
// search of sys.path for source (.py) and compiled (.zvy) files.
//
// Paths are built in a fixed 96-byte buffer on the machine stack. A module is
// registered in sys.modules before its code runs (so a circular import finds
// it half-made) and removed again if loading raises.
#include "extmod/vfs.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/parse.h"
#include "py/persistentcode.h"
#include "py/pystack.h"
#include "py/runtime.h"

extern const zv_obj_module_t zv_module_gc;
extern const zv_obj_module_t zv_module_zorvel;
extern const zv_obj_module_t zv_module_struct;
extern const zv_obj_module_t zv_module_errno;
extern const zv_obj_module_t zv_module_collections;
extern const zv_obj_module_t zv_module_io;
extern const zv_obj_module_t zv_module_array;
extern const zv_obj_module_t zv_module_traceback;
extern const zv_obj_module_t zv_module_warnings;

// ---- Built-in module tables ----------------------------------------------------------

static const zv_rom_map_elem_t future_module_globals_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR___name__), ZV_ROM_QSTR(ZV_QSTR___future__)},
};
static ZV_DEFINE_CONST_DICT(future_module_globals, future_module_globals_table);
static const zv_obj_module_t zv_module___future__ = {{&zv_type_module}, (zv_obj_dict_t *)&future_module_globals};

// Searched before any file. Modules of the board's hardware, displays and
// libraries join this table as they are built.
static const zv_rom_map_elem_t builtin_module_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_builtins), ZV_ROM_PTR(&zv_module_builtins)},
    {ZV_ROM_QSTR(ZV_QSTR_gc), ZV_ROM_PTR(&zv_module_gc)},
    {ZV_ROM_QSTR(ZV_QSTR_zorvel), ZV_ROM_PTR(&zv_module_zorvel)},
    {ZV_ROM_QSTR(ZV_QSTR_struct), ZV_ROM_PTR(&zv_module_struct)},
    {ZV_ROM_QSTR(ZV_QSTR_sys), ZV_ROM_PTR(&zv_module_sys)},
    {ZV_ROM_QSTR(ZV_QSTR_traceback), ZV_ROM_PTR(&zv_module_traceback)},
    {ZV_ROM_QSTR(ZV_QSTR_warnings), ZV_ROM_PTR(&zv_module_warnings)},
    {ZV_ROM_QSTR(ZV_QSTR___future__), ZV_ROM_PTR(&zv_module___future__)},
    {ZV_ROM_QSTR(ZV_QSTR___main__), ZV_ROM_PTR(&zv_module___main__)},
};
static ZV_DEFINE_CONST_MAP(zv_builtin_module_map, builtin_module_table);

// Searched after all files, so a file on the drive can replace these.
static const zv_rom_map_elem_t builtin_extensible_module_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_array), ZV_ROM_PTR(&zv_module_array)},
    {ZV_ROM_QSTR(ZV_QSTR_collections), ZV_ROM_PTR(&zv_module_collections)},
    {ZV_ROM_QSTR(ZV_QSTR_errno), ZV_ROM_PTR(&zv_module_errno)},
    {ZV_ROM_QSTR(ZV_QSTR_io), ZV_ROM_PTR(&zv_module_io)},
};
static ZV_DEFINE_CONST_MAP(zv_builtin_extensible_module_map, builtin_extensible_module_table);

zv_obj_t zv_module_get_builtin(qstr module_name, bool extensible) {
    zv_map_t *map = (zv_map_t *)(extensible ? &zv_builtin_extensible_module_map : &zv_builtin_module_map);
    zv_map_elem_t *elem = zv_map_lookup(map, ZV_OBJ_NEW_QSTR(module_name), ZV_MAP_LOOKUP);
    if (elem == nullptr) {
        if (!extensible && module_name == ZV_QSTR_usys) {
            return ZV_OBJ_FROM_PTR(&zv_module_sys);
        }
        return ZV_WORD_NULL;
    }
    // A module with __init__ gets it called on every lookup.
    zv_obj_t dest[2];
    zv_load_method_maybe(elem->value, ZV_QSTR___init__, dest);
    if (dest[0] != ZV_WORD_NULL) {
        zv_call_method_n_kw(0, 0, dest);
    }
    return elem->value;
}

// Names of the built-in modules, for help("modules").
void zv_module_builtin_names(void (*fn)(void *ctx, qstr name), void *ctx) {
    for (const zv_rom_map_elem_t &e : builtin_module_table) {
        fn(ctx, ZV_OBJ_QSTR_VALUE(zv_rom_obj_get(e.key)));
    }
    for (const zv_rom_map_elem_t &e : builtin_extensible_module_table) {
        fn(ctx, ZV_OBJ_QSTR_VALUE(zv_rom_obj_get(e.key)));
    }
}

// ---- Paths -----------------------------------------------------------------------------

namespace {

constexpr size_t kPathMax = 96;

struct PathBuf {
    char buf[kPathMax];
    size_t len;
};

void path_set(PathBuf *p, const char *s, size_t n) {
    if (n >= kPathMax) {
        zv_raise_msg(&zv_type_RuntimeError, nullptr);
    }
    memcpy(p->buf, s, n);
    p->len = n;
    p->buf[n] = '\0';
}

void path_add(PathBuf *p, const char *s, size_t n) {
    if (p->len + n >= kPathMax) {
        zv_raise_msg(&zv_type_RuntimeError, nullptr);
    }
    memcpy(p->buf + p->len, s, n);
    p->len += n;
    p->buf[p->len] = '\0';
}

void path_add_str(PathBuf *p, const char *s) { path_add(p, s, strlen(s)); }

void path_truncate(PathBuf *p, size_t len) {
    p->len = len;
    p->buf[len] = '\0';
}

enum class Found { None, Source, Compiled };

// x.py before x.zvy; the path is left with the extension of what was found.
Found stat_file_py_or_zvy(PathBuf *p) {
    const size_t base = p->len;
    path_add_str(p, ".py");
    if (zv_vfs_import_stat(p->buf) == ZV_IMPORT_STAT_FILE) {
        return Found::Source;
    }
    path_truncate(p, base);
    path_add_str(p, ".zvy");
    if (zv_vfs_import_stat(p->buf) == ZV_IMPORT_STAT_FILE) {
        return Found::Compiled;
    }
    path_truncate(p, base);
    return Found::None;
}

struct ModuleLocation {
    zv_import_stat_t kind;  // NO_EXIST, DIR (package) or FILE
    Found init;             // for a package: its initialiser, if any
    PathBuf file;           // the file to load (module file or package initialiser)
};

// What path names: a package (directory), a module file, or nothing.
void stat_module(const PathBuf *path, ModuleLocation *loc) {
    loc->init = Found::None;
    if (zv_vfs_import_stat(path->buf) == ZV_IMPORT_STAT_DIR) {
        loc->file = *path;
        path_add_str(&loc->file, "/__init__");
        loc->init = stat_file_py_or_zvy(&loc->file);
        if (loc->init != Found::None) {
            loc->kind = ZV_IMPORT_STAT_DIR;
            return;
        }
        loc->file = *path;
        const Found f = stat_file_py_or_zvy(&loc->file);
        if (f != Found::None) {
            loc->kind = ZV_IMPORT_STAT_FILE;
            loc->init = f;
            return;
        }
        loc->kind = ZV_IMPORT_STAT_DIR;  // a package without an initialiser
        return;
    }
    loc->file = *path;
    loc->init = stat_file_py_or_zvy(&loc->file);
    loc->kind = loc->init != Found::None ? ZV_IMPORT_STAT_FILE : ZV_IMPORT_STAT_NO_EXIST;
}

// Runs a source or compiled file in the module's dictionary.
void do_load(zv_obj_t module, const char *file, Found kind) {
    const qstr file_q = qstr_from_str(file);
    zv_obj_dict_t *globals = zv_obj_module_get_globals(module);
    zv_obj_dict_store(ZV_OBJ_FROM_PTR(globals), ZV_OBJ_NEW_QSTR(ZV_QSTR___file__), ZV_OBJ_NEW_QSTR(file_q));
    if (kind == Found::Source) {
        zv_lexer_t *lex = zv_lexer_new_from_file(file_q);
        zv_parse_compile_execute(lex, ZV_PARSE_FILE_INPUT, globals, globals);
        return;
    }
    zv_compiled_module_t cm;
    cm.context = m_new_obj(zv_module_context_t);
    cm.context->module.base.type = &zv_type_module;
    cm.context->module.globals = globals;
    zv_raw_code_load_file(file_q, &cm);
    zv_obj_dict_t *old_globals = zv_globals_get();
    zv_obj_dict_t *old_locals = zv_locals_get();
    zv_globals_set(globals);
    zv_locals_set(globals);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        const zv_obj_t fun = zv_make_function_from_proto_fun(cm.rc, cm.context, nullptr);
        zv_call_function_0(fun);
        nlr_pop();
        zv_globals_set(old_globals);
        zv_locals_set(old_locals);
    } else {
        zv_globals_set(old_globals);
        zv_locals_set(old_locals);
        nlr_jump(nlr.ret_val);
    }
}

ZV_NORETURN void raise_no_module(qstr name) {
    zv_raise_msg_varg(&zv_type_ImportError, ZV_MSG("no module named '%q'"), name);
}

// Creates (or fetches) the module full_name and loads what loc names.
zv_obj_t load_found_module(qstr full_name, const PathBuf *dir_path, const ModuleLocation *loc, zv_obj_t outer,
                           qstr component) {
    const zv_obj_t module = zv_obj_new_module(full_name);
    if (!zv_obj_is_type(module, &zv_type_module)) {
        raise_no_module(full_name);  // sys.modules holds something else under this name
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        if (loc->kind == ZV_IMPORT_STAT_DIR) {
            zv_obj_dict_store(ZV_OBJ_FROM_PTR(zv_obj_module_get_globals(module)), ZV_OBJ_NEW_QSTR(ZV_QSTR___path__),
                              ZV_OBJ_NEW_QSTR(qstr_from_strn(dir_path->buf, dir_path->len)));
            if (loc->init != Found::None) {
                do_load(module, loc->file.buf, loc->init);
            }
        } else {
            do_load(module, loc->file.buf, loc->init);
        }
        nlr_pop();
    } else {
        // A failed import leaves no half-made module behind.
        zv_map_lookup(&ZV_STATE_VM(zv_loaded_modules_dict).map, ZV_OBJ_NEW_QSTR(full_name),
                      ZV_MAP_LOOKUP_REMOVE_IF_FOUND);
        nlr_jump(nlr.ret_val);
    }
    gc_collect();
    if (outer != ZV_WORD_NULL && !zv_obj_module_get_globals(outer)->map.is_fixed) {
        zv_store_attr(outer, component, module);
    }
    return module;
}

// The interned absolute name of a relative import.
qstr resolve_relative(const char *name, size_t name_len, zv_int_t level, zv_obj_t globals_in) {
    zv_obj_dict_t *globals = zv_globals_get();
    if (globals_in != ZV_WORD_NULL && globals_in != ZV_CONST_NONE) {
        if (!zv_obj_is_dict_or_ordereddict(globals_in)) {
            zv_raise_msg(&zv_type_TypeError, nullptr);
        }
        globals = (zv_obj_dict_t *)ZV_OBJ_TO_PTR(globals_in);
    }
    zv_map_elem_t *name_elem = zv_map_lookup(&globals->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___name__), ZV_MAP_LOOKUP);
    size_t this_len = 0;
    const char *this_name = "";
    if (name_elem != nullptr && zv_obj_is_str(name_elem->value)) {
        this_name = zv_obj_str_get_data(name_elem->value, &this_len);
    }
    if (zv_map_lookup(&globals->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___path__), ZV_MAP_LOOKUP) != nullptr) {
        --level;
    }
    size_t end = this_len;
    while (level > 0) {
        while (end > 0 && this_name[end - 1] != '.') {
            --end;
        }
        if (end == 0) {
            zv_raise_msg(&zv_type_ImportError, ZV_MSG("can't perform relative import"));
        }
        --end;  // drop the dot
        --level;
    }
    if (end == 0) {
        zv_raise_msg(&zv_type_ImportError, ZV_MSG("can't perform relative import"));
    }
    const size_t full_len = end + (name_len != 0 ? 1 + name_len : 0);
    char *buf = (char *)zv_pystack_alloc(full_len + 1);
    memcpy(buf, this_name, end);
    if (name_len != 0) {
        buf[end] = '.';
        memcpy(buf + end + 1, name, name_len);
    }
    const qstr q = qstr_from_strn(buf, full_len);
    zv_pystack_free(buf);
    return q;
}

}  // namespace

zv_obj_t zv_builtin___import___default(size_t n_args, const zv_obj_t *args) {
    const zv_obj_t fromlist = n_args > 3 ? args[3] : ZV_CONST_NONE;
    const zv_int_t level = n_args > 4 ? zv_obj_get_int(args[4]) : 0;
    if (level < 0) {
        zv_raise_msg(&zv_type_ValueError, nullptr);
    }
    size_t name_len;
    const char *name = zv_obj_str_get_data(args[0], &name_len);
    qstr full_q;
    if (level > 0) {
        full_q = resolve_relative(name, name_len, level, n_args > 1 ? args[1] : ZV_WORD_NULL);
    } else {
        if (name_len == 0) {
            zv_raise_msg(&zv_type_ValueError, nullptr);
        }
        full_q = qstr_from_strn(name, name_len);
    }
    size_t full_len;
    const char *full = (const char *)qstr_data(full_q, &full_len);

    zv_obj_t path_list = ZV_STATE_VM(sys_mutable)[ZV_SYS_MUTABLE_PATH];
    size_t n_path = 0;
    zv_obj_t *path_items = nullptr;
    if (path_list != ZV_WORD_NULL && zv_obj_is_type(path_list, &zv_type_list)) {
        zv_obj_get_array(path_list, &n_path, &path_items);
    }

    zv_obj_t top = ZV_WORD_NULL, outer = ZV_WORD_NULL;
    size_t start = 0;
    for (size_t i = 0; i <= full_len; ++i) {
        if (i < full_len && full[i] != '.') {
            continue;
        }
        const qstr prefix_q = qstr_from_strn(full, i);
        const qstr comp_q = qstr_from_strn(full + start, i - start);
        start = i + 1;
        zv_obj_t module = ZV_WORD_NULL;
        if (n_path != 0) {
            zv_map_elem_t *elem =
                zv_map_lookup(&ZV_STATE_VM(zv_loaded_modules_dict).map, ZV_OBJ_NEW_QSTR(prefix_q), ZV_MAP_LOOKUP);
            if (elem != nullptr) {
                module = elem->value;
            }
        }
        if (module == ZV_WORD_NULL && outer == ZV_WORD_NULL) {
            module = zv_module_get_builtin(prefix_q, false);
            for (size_t k = 0; module == ZV_WORD_NULL && k < n_path; ++k) {
                size_t entry_len;
                const char *entry = zv_obj_str_get_data(path_items[k], &entry_len);
                PathBuf path;
                path_set(&path, entry, entry_len);
                if (entry_len != 0) {
                    path_add_str(&path, "/");
                }
                path_add(&path, full + (i - qstr_len(comp_q)), qstr_len(comp_q));
                ModuleLocation loc;
                stat_module(&path, &loc);
                if (loc.kind != ZV_IMPORT_STAT_NO_EXIST) {
                    module = load_found_module(prefix_q, &path, &loc, ZV_WORD_NULL, comp_q);
                }
            }
            if (module == ZV_WORD_NULL) {
                module = zv_module_get_builtin(prefix_q, true);
            }
            if (module == ZV_WORD_NULL) {
                raise_no_module(full_q);
            }
        } else if (module == ZV_WORD_NULL) {
            if (!zv_obj_is_type(outer, &zv_type_module)) {
                raise_no_module(full_q);  // a non-module stored in sys.modules
            }
            zv_obj_dict_t *outer_globals = zv_obj_module_get_globals(outer);
            if (outer_globals->map.is_fixed) {
                zv_map_elem_t *elem = zv_map_lookup(&outer_globals->map, ZV_OBJ_NEW_QSTR(comp_q), ZV_MAP_LOOKUP);
                if (elem != nullptr && zv_obj_is_type(elem->value, &zv_type_module)) {
                    module = elem->value;
                }
            }
            if (module == ZV_WORD_NULL) {
                zv_map_elem_t *path_elem =
                    zv_map_lookup(&outer_globals->map, ZV_OBJ_NEW_QSTR(ZV_QSTR___path__), ZV_MAP_LOOKUP);
                if (path_elem == nullptr) {
                    raise_no_module(full_q);
                }
                size_t dir_len;
                const char *dir = zv_obj_str_get_data(path_elem->value, &dir_len);
                PathBuf path;
                path_set(&path, dir, dir_len);
                path_add_str(&path, "/");
                path_add_str(&path, qstr_str(comp_q));
                ModuleLocation loc;
                stat_module(&path, &loc);
                if (loc.kind == ZV_IMPORT_STAT_NO_EXIST) {
                    raise_no_module(full_q);
                }
                module = load_found_module(prefix_q, &path, &loc, outer, comp_q);
            }
        }
        if (top == ZV_WORD_NULL) {
            top = module;
        }
        outer = module;
    }
    return fromlist == ZV_CONST_NONE ? top : outer;
}
