// Named tuples and attribute tuples.
#include <cstring>

#include "py/objnamedtuple.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objseq.h"
#include "py/msg.h"
#include "py/runtime.h"

// Implements two kinds of tuple whose items can be read by name. A named-tuple type keeps its
// field names after its own type object, so instances look them up through their type, while an
// attribute tuple carries a pointer to its names in one hidden slot after its items. Both print
// and resolve attributes through the shared print_fields and fields_attr, and both use the tuple's
// own functions for operators, indexing and iteration. namedtuple_fun gathers the names from
// Python, zv_obj_new_namedtuple_type builds the type from them, and calling that type runs
// namedtuple_make_new.
static inline zv_obj_tuple_t *tuple_ptr(zv_obj_t o) {
    return static_cast<zv_obj_tuple_t *>(ZV_OBJ_TO_PTR(o));
}

// Prints "(f1=v1, f2=v2)" for the n fields, each value in repr form.
static void print_fields(const zv_print_t *print, const qstr *fields, size_t n, const zv_obj_t *items) {
    zv_print_str(print, "(");
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
            zv_print_str(print, ", ");
        }
        // Values go through the general object printer in repr form whatever kind the caller was
        // asked for, so a string item shows its quotes.
        zv_printf(print, "%q=", fields[i]);
        zv_obj_print_helper(print, items[i], PRINT_REPR);
    }
    zv_print_str(print, ")");
}

// Loads the field named attr; stores and deletes fail with AttributeError.
static void fields_attr(const qstr *fields, size_t n, const zv_obj_t *items, qstr attr, zv_obj_t *dest) {
    // A non-null dest[0] on entry marks a store or delete, and null marks a load. On return,
    // dest[0] holds the value found, or the sentinel in dest[1] asks the caller to go on looking
    // in the type's dictionary.
    if (dest[0] != ZV_WORD_NULL) {
        zv_raise_msg(&zv_type_AttributeError, ZV_MSG("can't set attribute"));
    }
    for (size_t i = 0; i < n; ++i) {
        // Names are interned, so comparing their numbers is enough. The first match wins if a name
        // occurs twice, and a field called count or index hides the tuple method of that name.
        if (fields[i] == attr) {
            dest[0] = items[i];
            return;
        }
    }
    // Not a field: continue with the tuple methods.
    dest[1] = ZV_WORD_SENTINEL;
}

// ---- named tuples ---------------------------------------------------------------

static inline const zv_obj_namedtuple_type_t *nt_type(const zv_obj_type_t *t) {
    // The cast holds because base is the first member of the struct. It may be used only on types
    // built by zv_obj_new_namedtuple_type, as other type objects have no field names behind them.
    return reinterpret_cast<const zv_obj_namedtuple_type_t *>(t);
}

static void namedtuple_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_tuple_t *o = tuple_ptr(self);
    // Field names and their count come from the instance's type, so instances carry nothing beyond
    // a plain tuple.
    const zv_obj_namedtuple_type_t *t = nt_type(o->base.type);
    zv_printf(print, "%q", static_cast<qstr>(t->base.name));
    print_fields(print, t->fields, t->n_fields, o->items);
}

static void namedtuple_attr(zv_obj_t self, qstr attr, zv_obj_t *dest) {
    zv_obj_tuple_t *o = tuple_ptr(self);
    const zv_obj_namedtuple_type_t *t = nt_type(o->base.type);
    fields_attr(t->fields, t->n_fields, o->items, attr, dest);
}

// Positional values fill the first slots, then each keyword value goes to the slot of its name.
// Checking the total first and refusing unknown and repeated names together guarantee that each
// field gets exactly one value.
static zv_obj_t namedtuple_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_namedtuple_type_t *t = nt_type(type);
    size_t n = t->n_fields;
    // With three fields, one positional and two keyword arguments pass, since 1 + 2 = 3. There are
    // no default values, so a smaller total is refused too.
    if (n_args + n_kw != n) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function takes %d positional arguments but %d were given"),
                          static_cast<int>(n), static_cast<int>(n_args + n_kw));
    }
    // Slots not yet given a value must read as null here, because the duplicate check in the
    // keyword loop depends on it.
    zv_obj_t tuple = zv_obj_new_tuple(n, nullptr);
    zv_obj_tuple_t *o = tuple_ptr(tuple);
    zv_words_copy(o->items, args, n_args);
    for (size_t k = 0; k < n_kw; ++k) {
        // Keyword arguments follow the positional ones as name and value pairs. With n_args = 1
        // and k = 1, the name is args[3] and the value args[4].
        qstr name = zv_obj_str_get_qstr(args[n_args + 2 * k]);
        size_t i = 0;
        while (i < n && t->fields[i] != name) {
            ++i;
        }
        if (i == n) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("unexpected keyword argument '%q'"), name);
        }
        // A filled slot means the field was already given by position or by an earlier keyword.
        if (o->items[i] != ZV_WORD_NULL) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("function got multiple values for argument '%q'"), name);
        }
        o->items[i] = args[n_args + 2 * k + 1];
    }
    // The object was created as a plain tuple and becomes an instance of the named type only once
    // its slots are filled.
    o->base.type = type;
    return tuple;
}

// Allocates the type object and its names in one block, then fills the slots. Only creation,
// printing and attribute access are specific to named tuples; the remaining behaviour is borrowed
// from tuple.
zv_obj_namedtuple_type_t *zv_obj_new_namedtuple_type(qstr name, size_t n_fields, const qstr *fields) {
    zv_obj_namedtuple_type_t *t = zv_obj_malloc_var(zv_obj_namedtuple_type_t, qstr, n_fields, &zv_type_type);
    zv_obj_full_type_t *ft = &t->base;
    ft->flags = ZV_TYPE_FLAG_EQ_ACROSS_TYPES;
    // The name is kept in 16 bits, so the interned string's number has to fit that width.
    ft->name = static_cast<uint16_t>(name);
    ZV_OBJ_TYPE_SET_SLOT(ft, make_new, namedtuple_make_new, ZV_FULL_TYPE_INDEX_make_new);
    ZV_OBJ_TYPE_SET_SLOT(ft, print, namedtuple_print, ZV_FULL_TYPE_INDEX_print);
    ZV_OBJ_TYPE_SET_SLOT(ft, unary_op, zv_obj_tuple_unary_op, ZV_FULL_TYPE_INDEX_unary_op);
    ZV_OBJ_TYPE_SET_SLOT(ft, binary_op, zv_obj_tuple_binary_op, ZV_FULL_TYPE_INDEX_binary_op);
    ZV_OBJ_TYPE_SET_SLOT(ft, attr, namedtuple_attr, ZV_FULL_TYPE_INDEX_attr);
    ZV_OBJ_TYPE_SET_SLOT(ft, subscr, zv_obj_tuple_subscr, ZV_FULL_TYPE_INDEX_subscr);
    ZV_OBJ_TYPE_SET_SLOT(ft, iter, zv_obj_tuple_getiter, ZV_FULL_TYPE_INDEX_iter);
    ZV_OBJ_TYPE_SET_SLOT(ft, parent, &zv_type_tuple, ZV_FULL_TYPE_INDEX_parent);
    t->n_fields = n_fields;
    // The names are copied, which lets namedtuple_fun free its array as soon as this function
    // returns.
    memcpy(t->fields, fields, n_fields * sizeof(qstr));
    // The class dictionary holds _fields, the tuple of the field names, so both
    // the type and its instances answer it, and the tuple methods (attribute
    // lookup on built-in objects reads only the type's own table).
    zv_obj_t names = zv_obj_new_tuple(n_fields, nullptr);
    for (size_t i = 0; i < n_fields; ++i) {
        tuple_ptr(names)->items[i] = ZV_OBJ_NEW_QSTR(fields[i]);
    }
    // Sized for the three entries stored below.
    zv_obj_t locals = zv_obj_new_dict(3);
    zv_obj_dict_store(locals, ZV_OBJ_NEW_QSTR(ZV_QSTR__fields), names);
    zv_obj_dict_store(locals, ZV_OBJ_NEW_QSTR(ZV_QSTR_count), ZV_OBJ_FROM_PTR(&zv_obj_tuple_count_obj));
    zv_obj_dict_store(locals, ZV_OBJ_NEW_QSTR(ZV_QSTR_index), ZV_OBJ_FROM_PTR(&zv_obj_tuple_index_obj));
    ZV_OBJ_TYPE_SET_SLOT(ft, locals_dict, ZV_OBJ_TO_PTR(locals), ZV_FULL_TYPE_INDEX_locals_dict);
    return t;
}

static inline bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Collects the field names into a growing array, from either one string or an iterable of strings,
// and hands them to the type builder.
static zv_obj_t namedtuple_fun(zv_obj_t name_in, zv_obj_t fields_in) {
    qstr name = zv_obj_str_get_qstr(name_in);
    size_t n = 0, alloc = 4;
    qstr *fields = m_new(qstr, alloc);
    if (zv_obj_is_str(fields_in)) {
        // A string names the fields separated by whitespace.
        size_t len;
        const char *s = zv_obj_str_get_data(fields_in, &len);
        size_t i = 0;
        while (i < len) {
            while (i < len && is_ascii_space(s[i])) {
                ++i;
            }
            size_t start = i;
            while (i < len && !is_ascii_space(s[i])) {
                ++i;
            }
            // Trailing whitespace leaves start equal to i, and this test keeps it from producing
            // an empty name. For "x  y " the loop yields x, then y, then nothing.
            if (i > start) {
                // The array starts with room for 4 names, so the fifth one doubles it to 8.
                if (n == alloc) {
                    fields = m_renew(qstr, fields, alloc, alloc * 2);
                    alloc *= 2;
                }
                fields[n++] = qstr_from_strn(s + start, i - start);
            }
        }
    } else {
        zv_obj_iter_buf_t iter_buf;
        zv_obj_t it = zv_getiter(fields_in, &iter_buf);
        zv_obj_t item;
        while ((item = zv_iternext(it)) != ZV_WORD_STOP) {
            if (n == alloc) {
                fields = m_renew(qstr, fields, alloc, alloc * 2);
                alloc *= 2;
            }
            fields[n++] = zv_obj_str_get_qstr(item);
        }
    }
    zv_obj_namedtuple_type_t *t = zv_obj_new_namedtuple_type(name, n, fields);
    // Freed by its capacity, not by the number of names in use.
    m_del(qstr, fields, alloc);
    return ZV_OBJ_FROM_PTR(t);
}
ZV_DEFINE_CONST_FUN_OBJ_2(zv_namedtuple_obj, namedtuple_fun);

// ---- attribute tuples -------------------------------------------------------------

static inline const qstr *attrtuple_fields(zv_obj_tuple_t *o) {
    // The hidden slot sits at index len, which len itself does not count, so code that walks the
    // items up to len does not meet it.
    return static_cast<const qstr *>(ZV_OBJ_TO_PTR(o->items[o->len]));
}

static void attrtuple_print(const zv_print_t *print, zv_obj_t self, zv_print_kind_t kind) {
    (void)kind;
    zv_obj_tuple_t *o = tuple_ptr(self);
    print_fields(print, attrtuple_fields(o), o->len, o->items);
}

static void attrtuple_attr(zv_obj_t self, qstr attr, zv_obj_t *dest) {
    zv_obj_tuple_t *o = tuple_ptr(self);
    fields_attr(attrtuple_fields(o), o->len, o->items, attr, dest);
}

zv_obj_t zv_obj_new_attrtuple(const qstr *fields, size_t n, const zv_obj_t *items) {
    // One slot more than n, for the pointer to the names.
    zv_obj_tuple_t *o = zv_obj_malloc_var(zv_obj_tuple_t, zv_obj_t, n + 1, &zv_type_attrtuple);
    o->len = n;
    zv_words_copy(o->items, items, n);
    // Only the pointer is stored, as an object word, and attrtuple_fields turns it back into a
    // table of names.
    o->items[n] = ZV_OBJ_FROM_PTR(fields);
    return ZV_OBJ_FROM_PTR(o);
}

// Holds just the two tuple methods; unlike a named-tuple type, there is no _fields entry.
static const zv_rom_map_elem_t attrtuple_locals_dict_table[] = {
    { ZV_ROM_QSTR(ZV_QSTR_count), ZV_ROM_PTR(&zv_obj_tuple_count_obj) },
    { ZV_ROM_QSTR(ZV_QSTR_index), ZV_ROM_PTR(&zv_obj_tuple_index_obj) },
};
static ZV_DEFINE_CONST_DICT(attrtuple_locals_dict, attrtuple_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(
    zv_type_attrtuple,
    ZV_QSTR_tuple,
    ZV_TYPE_FLAG_EQ_ACROSS_TYPES,
    print, attrtuple_print,
    unary_op, zv_obj_tuple_unary_op,
    binary_op, zv_obj_tuple_binary_op,
    attr, attrtuple_attr,
    subscr, zv_obj_tuple_subscr,
    iter, zv_obj_tuple_getiter,
    parent, &zv_type_tuple,
    locals_dict, &attrtuple_locals_dict
    );
