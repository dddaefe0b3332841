// The type type, user classes and their instances, super, staticmethod,
// classmethod and property.
#include "py/objtype.h"

#include "py/gc.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objseq.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

// One attribute search through a class and its bases.
struct class_lookup_data {
    zv_obj_instance_t *obj;          // the instance, or null for a lookup on a class
    const zv_obj_type_t *orig_type;  // the class the search started at
    qstr attr;
    // Non-zero makes a native type that fills this slot end the search with the sentinel, before
    // its dictionary is read.
    size_t slot_offset;  // 0, or the native slot that corresponds to attr
    // Two result words, both ZV_WORD_NULL on entry. Afterwards dest[0] is a value with dest[1]
    // null, or a function with dest[1] as its self; or dest[1] is the sentinel, meaning "use the
    // native slot"; or both are still null and nothing was found.
    zv_obj_t *dest;
    // True for a lookup made on a class: members are then converted without an instance.
    bool is_type;
};

// object counts as native here, so tests that want a real native part exclude zv_type_object by
// name.
bool is_native_type(const zv_obj_type_t *t) { return !zv_obj_is_user_class_type(t); }

// An unchecked cast: o must be a type object.
const zv_obj_type_t *as_type(zv_obj_t o) { return (const zv_obj_type_t *)ZV_OBJ_TO_PTR(o); }

// Both kinds of answer count: a value in dest[0], or the sentinel in dest[1] while dest[0] is
// still null.
bool lookup_found(const zv_obj_t *dest) { return dest[0] != ZV_WORD_NULL || dest[1] == ZV_WORD_SENTINEL; }

// Searches type and then its bases. It recurses into the bases before the last and loops into the
// last, so a chain of single bases takes no extra stack. For D(B, C) with B(A) and C(A) the order
// is D, B, A, C, A: a member of A is found before an override of it in C.
void class_lookup(class_lookup_data *lookup, const zv_obj_type_t *type) {
    zv_obj_t *dest = lookup->dest;
    for (;;) {
        // 1. A native type that implements the slot natively answers "use the native slot".
        if (lookup->slot_offset != 0 && is_native_type(type)) {
            // A type can declare its iteration through flags and leave the iter slot index at 0,
            // so that slot has a second test.
            const bool has = zv_obj_type_slot_index_at(type, lookup->slot_offset) != 0 ||
                             (lookup->slot_offset == ZV_OBJ_TYPE_OFFSETOF_SLOT(iter) &&
                              (type->flags & ZV_TYPE_FLAG_ITER_MASK) != 0);
            if (has) {
                dest[1] = ZV_WORD_SENTINEL;
                return;
            }
        }
        // 2. The type's own dictionary.
        if (ZV_OBJ_TYPE_HAS_SLOT(type, locals_dict)) {
            zv_map_t *map = &ZV_OBJ_TYPE_GET_SLOT(type, locals_dict)->map;
            zv_map_elem_t *elem = zv_map_lookup_qstr(map, lookup->attr, ZV_MAP_LOOKUP);
            if (elem != nullptr) {
                const zv_obj_t member = elem->value;
                if (lookup->is_type) {
                    // orig_type and not type, so that a class method found in a base still
                    // receives the class the lookup began at.
                    zv_convert_member_lookup(ZV_WORD_NULL, lookup->orig_type, member, dest);
                } else if (zv_obj_is_type(member, &zv_type_property)) {
                    dest[0] = member;  // the caller applies it
                } else if (lookup->obj != nullptr && is_native_type(type) && type != &zv_type_object) {
                    // A method of the native base works on the instance's native
                    // part (self.append of a list subclass binds to the list).
                    zv_obj_assert_native_inited(lookup->obj->subobj[0]);
                    zv_convert_member_lookup(lookup->obj->subobj[0], type, member, dest);
                } else {
                    zv_convert_member_lookup(ZV_OBJ_FROM_PTR(lookup->obj), type, member, dest);
                }
                return;
            }
        }
        // 3. A native base answers through the instance's native part.
        if (lookup->obj != nullptr && !lookup->is_type && is_native_type(type) && type != &zv_type_object) {
            // Reaches attributes that the native type supplies by means other than the dictionary
            // searched above.
            zv_load_method_maybe(lookup->obj->subobj[0], lookup->attr, dest);
            if (dest[0] != ZV_WORD_NULL) {
                return;
            }
        }
        // 4. The bases, depth first; object is searched last.
        if (!ZV_OBJ_TYPE_HAS_SLOT(type, parent)) {
            // A class made without bases has no parent slot, so its search ends here without
            // visiting object.
            return;
        }
        const zv_obj_t parent = ZV_OBJ_FROM_PTR(ZV_OBJ_TYPE_GET_SLOT(type, parent));
        if (zv_obj_is_type(parent, &zv_type_tuple)) {
            const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(parent);
            // The last base is left to the loop. Passing over object keeps it from answering ahead
            // of a later base: with bases (object, B), B is searched.
            for (size_t i = 0; i + 1 < bases->len; ++i) {
                const zv_obj_type_t *b = as_type(bases->items[i]);
                if (b == &zv_type_object) {
                    continue;
                }
                class_lookup(lookup, b);
                if (lookup_found(dest)) {
                    return;
                }
            }
            if (bases->len == 0) {
                return;
            }
            type = as_type(bases->items[bases->len - 1]);
        } else {
            type = as_type(parent);
        }
    }
}

// Looks up a special method of an instance, seeking the given native slot.
// dest[1] == sentinel: use the native part; dest[0] == null: absent.
void lookup_special(zv_obj_instance_t *self, qstr attr, size_t slot_offset, zv_obj_t *dest) {
    // class_lookup reads these words to tell whether a base has answered, so they must not hold
    // leftovers.
    dest[0] = ZV_WORD_NULL;
    dest[1] = ZV_WORD_NULL;
    class_lookup_data lookup = {self, self->base.type, attr, slot_offset, dest, false};
    class_lookup(&lookup, self->base.type);
}

// Calls a found method (dest[1] non-null: with self first) with n_args values.
zv_obj_t call_found(const zv_obj_t *dest, size_t n_args, const zv_obj_t *args) {
    // There is no self to put in front, as with a static method: the values are the whole argument
    // list.
    if (dest[1] == ZV_WORD_NULL) {
        return zv_call_function_n_kw(dest[0], n_args, 0, args);
    }
    zv_obj_t stack_args[4];
    // Function, self and two values fit the local array, which is enough for the special methods
    // called through here; a longer list would take a heap block.
    zv_obj_t *all = n_args + 2 <= ZV_ARRAY_SIZE(stack_args) ? stack_args : m_new(zv_obj_t, n_args + 2);
    all[0] = dest[0];
    all[1] = dest[1];
    for (size_t i = 0; i < n_args; ++i) {
        all[i + 2] = args[i];
    }
    return zv_call_method_n_kw(n_args, 0, all);
}

// The native base type of a class (the only one in its base graph), and how
// many there are.
size_t count_native_bases(const zv_obj_type_t *type, const zv_obj_type_t **last) {
    // object brings no native part, so it may appear beside a native base.
    if (type == &zv_type_object) {
        return 0;
    }
    if (is_native_type(type)) {
        *last = type;
        return 1;
    }
    if (!ZV_OBJ_TYPE_HAS_SLOT(type, parent)) {
        return 0;
    }
    const zv_obj_t parent = ZV_OBJ_FROM_PTR(ZV_OBJ_TYPE_GET_SLOT(type, parent));
    if (zv_obj_is_type(parent, &zv_type_tuple)) {
        const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(parent);
        size_t n = 0;
        // This counts paths, not distinct types: two user bases that both derive from list add up
        // to 2, and zv_obj_new_type refuses such a class.
        for (size_t i = 0; i < bases->len; ++i) {
            n += count_native_bases(as_type(bases->items[i]), last);
        }
        return n;
    }
    return count_native_bases(as_type(parent), last);
}

const zv_obj_type_t *native_base_of(const zv_obj_type_t *type) {
    // Stays null if there is no native base, as count_native_bases writes it only on finding one.
    const zv_obj_type_t *native = nullptr;
    count_native_bases(type, &native);
    return native;
}

bool is_instance_of_user_class(zv_obj_t o) {
    return zv_obj_is_obj(o) && zv_obj_is_user_class_type(zv_obj_get_type(o));
}

// A read-only, ordered copy of a member map, as a dict.
zv_obj_t readonly_dict_copy(const zv_map_t *src) {
    // The copy is shallow and detached: it shares the values, but later stores in the source don't
    // show in it.
    zv_obj_dict_t *d = zv_obj_malloc(zv_obj_dict_t, &zv_type_dict);
    // Counting first lets the table have exactly n slots. The copy has no gaps, so used and alloc
    // are both n.
    size_t n = 0;
    for (size_t i = 0; i < src->alloc; ++i) {
        if (zv_map_slot_is_filled(src, i)) {
            ++n;
        }
    }
    zv_map_elem_t *table = n != 0 ? m_new(zv_map_elem_t, n) : nullptr;
    size_t k = 0;
    for (size_t i = 0; i < src->alloc; ++i) {
        if (zv_map_slot_is_filled(src, i)) {
            table[k++] = src->table[i];
        }
    }
    d->map.all_keys_are_qstrs = src->all_keys_are_qstrs;
    d->map.is_fixed = 1;
    d->map.is_ordered = 1;
    d->map.used = n;
    d->map.alloc = n;
    d->map.table = table;
    return ZV_OBJ_FROM_PTR(d);
}

// Whether loading name from o (every exception swallowed) finds something.
bool has_attr_protected(zv_obj_t o, qstr name) {
    zv_obj_t dest[2];
    zv_load_method_protected(o, name, dest, true);
    return dest[0] != ZV_WORD_NULL;
}

// Decides whether a class needs ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS, which sends attribute access down
// the longer route. A __setattr__ or __delattr__ hook is known by its key; a property, or an
// object with __get__, __set__ or __delete__, by its value.
bool is_descriptor_member(zv_obj_t key, zv_obj_t value) {
    if (key == ZV_OBJ_NEW_QSTR(ZV_QSTR___setattr__) || key == ZV_OBJ_NEW_QSTR(ZV_QSTR___delattr__)) {
        return true;
    }
    if (zv_obj_is_type(value, &zv_type_property)) {
        return true;
    }
    // Small ints and other immediate words have no such methods, so three protected lookups are
    // spared.
    if (!zv_obj_is_obj(value)) {
        return false;
    }
    return has_attr_protected(value, ZV_QSTR___get__) || has_attr_protected(value, ZV_QSTR___set__) ||
           has_attr_protected(value, ZV_QSTR___delete__);
}

// member.__get__(instance, owner) when the member has one; else the member.
zv_obj_t apply_get(zv_obj_t member, zv_obj_t instance, zv_obj_t owner) {
    // proxy[0] is the getter, and None there stands for a property made without one.
    if (zv_obj_is_type(member, &zv_type_property)) {
        const zv_obj_t getter = ((const zv_obj_property_t *)ZV_OBJ_TO_PTR(member))->proxy[0];
        if (getter == ZV_CONST_NONE) {
            zv_raise_AttributeError(ZV_MSG("unreadable attribute"));
        }
        return zv_call_function_1(getter, instance);
    }
    // Functions and other native members come back unchanged; only instances of user classes are
    // asked for __get__.
    if (zv_obj_is_obj(member) && is_instance_of_user_class(member)) {
        // Room for function, self and two arguments, in the layout zv_call_method_n_kw takes.
        zv_obj_t get[4];
        zv_load_method_maybe(member, ZV_QSTR___get__, get);
        if (get[0] != ZV_WORD_NULL) {
            get[2] = instance;
            get[3] = owner;
            return zv_call_method_n_kw(2, 0, get);
        }
    }
    return member;
}

}  // namespace

// ---- Instances -----------------------------------------------------------------------

// super().__init__(...) of a native base: builds the native part from the
// positional and keyword arguments given (dict(**kw), for instance).
static zv_obj_t native_base_init_wrapper(size_t n_args, const zv_obj_t *args, zv_map_t *kw_args) {
    // Reached as super().__init__ bound to an instance, but callable with
    // anything by code that got hold of it.
    if (!is_instance_of_user_class(args[0])) {
        zv_raise_TypeError(nullptr);
    }
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(args[0]);
    const zv_obj_type_t *native = native_base_of(self->base.type);
    if (native == nullptr) {
        // Without a native base there is nothing to build, so the call simply succeeds.
        return ZV_CONST_NONE;
    }
    // args[0] is the instance, and only what follows it is meant for the native type.
    const size_t n_pos = n_args - 1;
    const size_t n_kw = kw_args->used;
    if (n_kw == 0) {
        // Overwrites the placeholder left by zv_obj_new_instance. A second call builds another
        // native part and drops the first.
        self->subobj[0] = ZV_OBJ_TYPE_GET_SLOT(native, make_new)(native, n_pos, 0, args + 1);
        return ZV_CONST_NONE;
    }
    // make-new takes the positional values followed by the (name, value) pairs.
    const size_t n_words = n_pos + 2 * n_kw;
    // Two positional values and one keyword take 2 + 2 * 1 = 4 words.
    zv_obj_t *all = m_new(zv_obj_t, n_words);
    for (size_t i = 0; i < n_pos; ++i) {
        all[i] = args[1 + i];
    }
    zv_obj_t *pair = all + n_pos;
    for (size_t i = 0; i < kw_args->alloc; ++i) {
        // An ordered map is packed, so its entries are the first used slots; a hashed one has gaps
        // to skip.
        if (kw_args->is_ordered ? i < kw_args->used : zv_map_slot_is_filled(kw_args, i)) {
            *pair++ = kw_args->table[i].key;
            *pair++ = kw_args->table[i].value;
        }
    }
    self->subobj[0] = ZV_OBJ_TYPE_GET_SLOT(native, make_new)(native, n_pos, n_kw, all);
    m_del(zv_obj_t, all, n_words);
    return ZV_CONST_NONE;
}
ZV_DEFINE_CONST_FUN_OBJ_KW(zv_native_base_init_wrapper_obj, 1, native_base_init_wrapper);

// Allocates an instance with an empty member map and room for its native part, if the class has
// one. No constructor runs here. *native_base ends up null when there is no native base.
zv_obj_instance_t *zv_obj_new_instance(const zv_obj_type_t *cls, const zv_obj_type_t **native_base) {
    *native_base = nullptr;
    const size_t num_native = count_native_bases(cls, native_base);
    // Holds because zv_obj_new_type refuses a class with more.
    zv_assert(num_native < 2);
    // Instances of classes with __del__ are finalised by the collector.
    zv_obj_t dest[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
    // The lookup happens once, at allocation, so a __del__ added to the class later doesn't reach
    // instances that already exist.
    class_lookup_data lookup = {nullptr, cls, ZV_QSTR___del__, 0, dest, true};
    class_lookup(&lookup, cls);
    zv_obj_instance_t *o;
    if (dest[0] != ZV_WORD_NULL) {
        o = zv_obj_malloc_var_with_finaliser(zv_obj_instance_t, zv_obj_t, num_native, cls);
    } else {
        o = zv_obj_malloc_var(zv_obj_instance_t, zv_obj_t, num_native, cls);
    }
    zv_map_init(&o->members, 0);
    if (num_native != 0) {
        // A placeholder that means "native part not made yet". zv_obj_assert_native_inited and
        // step 4 of zv_obj_instance_make_new recognise it by its address.
        o->subobj[0] = ZV_OBJ_FROM_PTR(&zv_native_base_init_wrapper_obj);
    }
    return o;
}

// The order is fixed: __new__ or a bare allocation, then __init__, then the native part if
// __init__ has not built it. args holds n_args values followed by n_kw name and value pairs.
zv_obj_t zv_obj_instance_make_new(const zv_obj_type_t *self, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_assert(zv_obj_is_user_class_type(self));
    // Arguments with the class (for __new__) or the instance (for __init__) in front.
    // Short argument lists are copied on the machine stack, longer ones into
    // a heap block.
    const size_t n_total = n_args + 2 * n_kw;
    zv_obj_t short_copy[8];
    zv_obj_t *with_first = nullptr;
    if (n_total != 0) {
        // Strictly less, because one more word goes in front: 7 words fill the array of 8, while 8
        // words need a heap block of 9.
        with_first = n_total < ZV_ARRAY_SIZE(short_copy) ? short_copy : m_new(zv_obj_t, n_total + 1);
        memcpy(with_first + 1, args, n_total * sizeof(zv_obj_t));
    }

    // 1. A Python-level __new__.
    zv_obj_t dest[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
    // With the make_new slot given, a native base that has one ends this search with the sentinel.
    // That means no user class supplies __new__, and the instance is allocated below.
    class_lookup_data lookup = {nullptr, self, ZV_QSTR___new__, ZV_OBJ_TYPE_OFFSETOF_SLOT(make_new), dest, true};
    class_lookup(&lookup, self);
    zv_obj_t o_in;
    const zv_obj_type_t *native_base = native_base_of(self);
    if (dest[0] != ZV_WORD_NULL && dest[1] != ZV_WORD_SENTINEL) {
        zv_obj_t one[1];
        // Without arguments with_first is null, and a single local word is enough to hold the
        // class.
        zv_obj_t *call_args = with_first != nullptr ? with_first : one;
        call_args[0] = ZV_OBJ_FROM_PTR(self);
        o_in = zv_call_function_n_kw(dest[0], n_args + 1, n_kw, call_args);
        // The types must be identical: an object of another class, even a subclass, goes straight
        // back to the caller.
        if (zv_obj_get_type(o_in) != self) {
            return o_in;  // __init__ is not run
        }
    } else {
        // 2. A fresh instance.
        const zv_obj_type_t *nb;
        o_in = ZV_OBJ_FROM_PTR(zv_obj_new_instance(self, &nb));
    }
    zv_obj_instance_t *o = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(o_in);

    // 3. __init__.
    zv_obj_t init[2];
    // The sentinel means that the native base was reached before any user-level __init__; step 4
    // then hands it the arguments.
    lookup_special(o, ZV_QSTR___init__, ZV_OBJ_TYPE_OFFSETOF_SLOT(make_new), init);
    if (init[0] != ZV_WORD_NULL && init[1] != ZV_WORD_SENTINEL) {
        zv_obj_t r;
        if (init[1] == ZV_WORD_NULL) {
            zv_obj_t one[1];
            zv_obj_t *call_args = with_first != nullptr ? with_first : one;
            call_args[0] = o_in;
            r = zv_call_function_n_kw(init[0], n_args + 1, n_kw, call_args);
        } else {
            // Method-call layout: function, self, then the arguments with the keyword pairs last.
            zv_obj_t *margs = m_new(zv_obj_t, n_total + 2);
            margs[0] = init[0];
            margs[1] = init[1];
            if (n_total != 0) {  // args may be null when there are none
                memcpy(margs + 2, args, n_total * sizeof(zv_obj_t));
            }
            r = zv_call_method_n_kw(n_args, n_kw, margs);
            m_del(zv_obj_t, margs, n_total + 2);
        }
        if (r != ZV_CONST_NONE) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("__init__() should return None, not '%s'"),
                              zv_obj_get_type_str(r));
        }
    }

    // 4. The native part, when super().__init__() did not make it.
    if (native_base != nullptr && o->subobj[0] == ZV_OBJ_FROM_PTR(&zv_native_base_init_wrapper_obj)) {
        // Uses the constructor's own arguments: for a class L(list) without __init__, L([1, 2])
        // wraps the list [1, 2]. An instance that __new__ returned with its native part already
        // built keeps that part.
        o->subobj[0] = ZV_OBJ_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    if (with_first != nullptr && with_first != short_copy) {
        m_del(zv_obj_t, with_first, n_total + 1);
    }
    return o_in;
}

// Whether a native value prints the same in str and repr form; false for
// text, bytes and exceptions, which have a text form of their own.
static bool native_str_is_repr(zv_obj_t native) {
    return !zv_obj_is_str(native) && !zv_obj_is_type(native, &zv_type_bytes) &&
           !zv_obj_is_type(native, &zv_type_bytearray) && !zv_obj_is_native_exception_instance(native);
}

// Chooses between a user method, the native part's printer and the default form. str falls back to
// __repr__, but repr doesn't fall back to __str__. Any kind other than PRINT_STR, JSON included,
// asks for __repr__.
static void instance_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    // The flag is taken off so that the comparisons with PRINT_STR below hold.
    const zv_print_kind_t base_kind = (zv_print_kind_t)(kind & ~PRINT_EXC_SUBCLASS);
    zv_obj_t dest[2];
    lookup_special(self, base_kind == PRINT_STR ? ZV_QSTR___str__ : ZV_QSTR___repr__, ZV_OBJ_TYPE_OFFSETOF_SLOT(print),
                   dest);
    if (dest[0] == ZV_WORD_NULL && dest[1] != ZV_WORD_SENTINEL && base_kind == PRINT_STR) {
        lookup_special(self, ZV_QSTR___repr__, ZV_OBJ_TYPE_OFFSETOF_SLOT(print), dest);
    } else if (dest[1] == ZV_WORD_SENTINEL && base_kind == PRINT_STR && native_str_is_repr(self->subobj[0])) {
        // No __str__ in the user classes, and the native base's text form is
        // its repr: a user __repr__ gives the text form too.
        zv_obj_t repr_dest[2];
        lookup_special(self, ZV_QSTR___repr__, ZV_OBJ_TYPE_OFFSETOF_SLOT(print), repr_dest);
        // Replacing both words removes the sentinel, so the native branch below is passed over. If
        // __repr__ ends at the native slot too, dest keeps the sentinel and the native part prints
        // itself.
        if (repr_dest[0] != ZV_WORD_NULL) {
            dest[0] = repr_dest[0];
            dest[1] = repr_dest[1];
        }
    }
    if (dest[1] == ZV_WORD_SENTINEL) {
        const zv_obj_t native = self->subobj[0];
        if (zv_obj_is_native_exception_instance(native)) {
            if (base_kind != PRINT_STR) {
                // The user class's name goes out here, and PRINT_EXC_SUBCLASS passes on to the
                // native printer that this is a subclass.
                zv_printf(print, "%q", (qstr)self->base.type->name);
            }
            zv_obj_print_helper(print, native, (zv_print_kind_t)(base_kind | PRINT_EXC_SUBCLASS));
        } else {
            zv_obj_print_helper(print, native, base_kind);
        }
        return;
    }
    if (dest[0] != ZV_WORD_NULL) {
        const zv_obj_t r = call_found(dest, 0, nullptr);
        // PRINT_STR writes the returned text as it is; the repr form would put quotes around it.
        zv_obj_print_helper(print, r, PRINT_STR);
        return;
    }
    zv_printf(print, "<%q object at %p>", (qstr)self->base.type->name, (void *)self);
}

// Answers without calling anything: a user __call__ counts, and so does a native base that fills
// the call slot.
bool zv_obj_instance_is_callable(zv_obj_t self_in) {
    zv_obj_t dest[2];
    lookup_special((zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in), ZV_QSTR___call__, ZV_OBJ_TYPE_OFFSETOF_SLOT(call), dest);
    return lookup_found(dest);
}

zv_obj_t zv_obj_instance_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t dest[2];
    lookup_special(self, ZV_QSTR___call__, ZV_OBJ_TYPE_OFFSETOF_SLOT(call), dest);
    if (dest[1] == ZV_WORD_SENTINEL) {
        const zv_obj_t native = self->subobj[0];
        // The native part takes the arguments as they came, without the instance in front.
        return ZV_OBJ_TYPE_GET_SLOT(zv_obj_get_type(native), call)(native, n_args, n_kw, args);
    }
    if (dest[0] == ZV_WORD_NULL) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("'%q' object isn't callable"), (qstr)self->base.type->name);
    }
    if (dest[1] == ZV_WORD_NULL) {
        return zv_call_function_n_kw(dest[0], n_args, n_kw, args);
    }
    // A keyword takes two words: a call with (1, k=2) has n_total 3 and needs a block of 5.
    const size_t n_total = n_args + 2 * n_kw;
    zv_obj_t *margs = m_new(zv_obj_t, n_total + 2);
    margs[0] = dest[0];
    margs[1] = dest[1];
    if (n_total != 0) {  // args may be null when there are none
        memcpy(margs + 2, args, n_total * sizeof(zv_obj_t));
    }
    const zv_obj_t r = zv_call_method_n_kw(n_args, n_kw, margs);
    m_del(zv_obj_t, margs, n_total + 2);
    return r;
}

static zv_obj_t instance_unary_op(zv_unary_op_t op, zv_obj_t self_in) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    // An operation outside the runtime range, or one without a method name, gives 0 and is
    // reported as unsupported.
    const qstr name = (size_t)op < ZV_UNARY_OP_NUM_RUNTIME ? (qstr)zv_unary_op_method_name[op] : (qstr)0;
    if (name == 0) {
        return ZV_WORD_NULL;
    }
    zv_obj_t dest[2];
    lookup_special(self, name, ZV_OBJ_TYPE_OFFSETOF_SLOT(unary_op), dest);
    if (dest[1] == ZV_WORD_SENTINEL) {
        return zv_unary_op(op, self->subobj[0]);
    }
    if (dest[0] != ZV_WORD_NULL) {
        zv_obj_t r = call_found(dest, 0, nullptr);
        if (op == ZV_UNARY_OP_HASH) {
            // __hash__ may return an int of any size, so it is cut down to a machine word first.
            r = ZV_OBJ_NEW_SMALL_INT(zv_obj_get_int_truncated(r));
        } else if (op == ZV_UNARY_OP_INT_MAYBE && !zv_obj_is_int(r)) {
            zv_raise_msg(&zv_type_TypeError, nullptr);
        }
        return r;
    }
    if (op == ZV_UNARY_OP_HASH) {
        // Defining __eq__ without __hash__ makes instances unhashable.
        zv_obj_t eq[2];
        lookup_special(self, ZV_QSTR___eq__, 0, eq);
        if (eq[0] != ZV_WORD_NULL) {
            return ZV_WORD_NULL;
        }
        // The default hash is taken from the object word, so it goes by identity and not by
        // content.
        return ZV_OBJ_NEW_SMALL_INT((zv_int_t)self_in);
    }
    return ZV_WORD_NULL;
}

static zv_obj_t instance_binary_op(zv_binary_op_t op, zv_obj_t lhs_in, zv_obj_t rhs_in) {
    zv_obj_instance_t *lhs = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(lhs_in);
    const qstr name = (size_t)op < ZV_BINARY_OP_NUM_RUNTIME ? (qstr)zv_binary_op_method_name[op] : (qstr)0;
    if (name == 0) {
        return ZV_WORD_NULL;
    }
    zv_obj_t dest[2];
    lookup_special(lhs, name, ZV_OBJ_TYPE_OFFSETOF_SLOT(binary_op), dest);
    if (dest[1] == ZV_WORD_SENTINEL) {
        // The native part stands in for the instance on the left only. An instance on the right is
        // passed on whole, and a handler such as zv_obj_tuple_binary_op unwraps it for itself.
        return zv_binary_op(op, lhs->subobj[0], rhs_in);
    }
    if (dest[0] == ZV_WORD_NULL) {
        return ZV_WORD_NULL;
    }
    zv_obj_t r = call_found(dest, 1, &rhs_in);
    // NotImplemented becomes the same "unsupported" answer as a missing method, which leaves the
    // caller free to try something else.
    if (r == ZV_CONST_NOTIMPLEMENTED) {
        return ZV_WORD_NULL;
    }
    if (op == ZV_BINARY_OP_CONTAINS) {
        // A containment test yields a bool, whatever object __contains__ returned.
        r = zv_obj_new_bool(zv_obj_is_true(r));
    }
    return r;
}

static zv_obj_t instance_subscr(zv_obj_t self_in, zv_obj_t index, zv_obj_t value) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    // value encodes the access: the sentinel for a load, null for a delete, and otherwise the
    // value to store.
    const qstr name = value == ZV_WORD_SENTINEL ? ZV_QSTR___getitem__
                      : value == ZV_WORD_NULL   ? ZV_QSTR___delitem__
                                                : ZV_QSTR___setitem__;
    zv_obj_t dest[2];
    lookup_special(self, name, ZV_OBJ_TYPE_OFFSETOF_SLOT(subscr), dest);
    if (dest[1] == ZV_WORD_SENTINEL) {
        // The native part answers for itself.
        return zv_obj_subscr(self->subobj[0], index, value);
    }
    if (dest[0] == ZV_WORD_NULL) {
        return ZV_WORD_NULL;
    }
    if (value == ZV_WORD_SENTINEL || value == ZV_WORD_NULL) {
        const zv_obj_t r = call_found(dest, 1, &index);
        // A null result would read as "unsupported", so a delete, like the store below, returns
        // None once its method has run.
        return value == ZV_WORD_SENTINEL ? r : ZV_CONST_NONE;
    }
    const zv_obj_t args[2] = {index, value};
    call_found(dest, 2, args);
    return ZV_CONST_NONE;
}

zv_obj_t zv_obj_instance_getiter(zv_obj_t self_in, zv_obj_iter_buf_t *iter_buf) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_t dest[2];
    lookup_special(self, ZV_QSTR___iter__, ZV_OBJ_TYPE_OFFSETOF_SLOT(iter), dest);
    if (dest[1] == ZV_WORD_SENTINEL) {
        // The native iterator may be built in the caller's buffer; a user __iter__ brings its own
        // object and leaves the buffer unused.
        return zv_getiter(self->subobj[0], iter_buf);
    }
    if (dest[0] == ZV_WORD_NULL) {
        return ZV_WORD_NULL;  // the run time falls back to __getitem__
    }
    return call_found(dest, 0, nullptr);
}

// Lends out the buffer of the native part, so that an instance of a bytearray subclass works where
// a buffer is wanted. Returns 1, with bufinfo untouched, if no native base offers one.
static zv_int_t instance_get_buffer(zv_obj_t self_in, zv_buffer_info_t *bufinfo, zv_uint_t flags) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    const zv_obj_type_t *native = native_base_of(self->base.type);
    if (native == nullptr || !ZV_OBJ_TYPE_HAS_SLOT(native, buffer)) {
        return 1;
    }
    // Without this, the native slot could be given the placeholder function instead of an object
    // of its own type.
    zv_obj_assert_native_inited(self->subobj[0]);
    return ZV_OBJ_TYPE_GET_SLOT(native, buffer)(self->subobj[0], bufinfo, flags);
}

// Names that are not passed to a user __getattr__. The descriptor checks probe objects for
// __get__, __set__ and their kin, and a __getattr__ that answers to any name would make its object
// pass for a descriptor.
static bool is_unforwarded_name(qstr attr) {
    return attr == ZV_QSTR___getattr__ || attr == ZV_QSTR___get__ || attr == ZV_QSTR___set__ ||
           attr == ZV_QSTR___delete__ || attr == ZV_QSTR___delattr__ || attr == ZV_QSTR___set_name__ ||
           attr == ZV_QSTR___setattr__;
}

// Loads an attribute that the instance's own members don't have: __dict__ first, then the class
// search, then __getattr__. Both words of dest must be null on entry, since the search and the
// tests after it read them.
void zv_obj_instance_load_attr_from_class(zv_obj_instance_t *self, qstr attr, zv_obj_t *dest) {
    if (attr == ZV_QSTR___dict__) {
        dest[0] = readonly_dict_copy(&self->members);
        return;
    }
    const zv_obj_type_t *type = self->base.type;
    class_lookup_data lookup = {self, type, attr, 0, dest, false};
    class_lookup(&lookup, type);
    if (dest[0] != ZV_WORD_NULL) {
        // Properties and members with __get__ apply to the instance.
        if ((type->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS) && dest[1] == ZV_WORD_NULL) {
            dest[0] = apply_get(dest[0], ZV_OBJ_FROM_PTR(self), ZV_OBJ_FROM_PTR(type));
        }
        return;
    }
    if (is_unforwarded_name(attr)) {
        return;
    }
    zv_obj_t getattr[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
    class_lookup_data gl = {self, type, ZV_QSTR___getattr__, 0, getattr, false};
    class_lookup(&gl, type);
    if (getattr[0] != ZV_WORD_NULL) {
        const zv_obj_t name = ZV_OBJ_NEW_QSTR(attr);
        // What __getattr__ returns is a finished value, so no self may be left in dest[1].
        dest[0] = call_found(getattr, 1, &name);
        dest[1] = ZV_WORD_NULL;
    }
}

static void instance_load_attr(zv_obj_instance_t *self, qstr attr, zv_obj_t *dest) {
    // Members come first, so an entry here hides a class attribute of the same name, a property
    // included.
    zv_map_elem_t *elem = zv_map_lookup_qstr(&self->members, attr, ZV_MAP_LOOKUP);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    zv_obj_instance_load_attr_from_class(self, attr, dest);
}

bool zv_obj_instance_load_method(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    dest[0] = ZV_WORD_NULL;
    dest[1] = ZV_WORD_NULL;
    instance_load_attr((zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in), attr, dest);
    return dest[0] != ZV_WORD_NULL;
}

// Stores when dest[1] holds a value and deletes when it is null. Setting dest[0] to null reports
// success; deleting a name that isn't there leaves dest[0] as it was, which the caller takes as
// failure.
static void members_store(zv_obj_instance_t *self, qstr attr, zv_obj_t *dest) {
    if (dest[1] == ZV_WORD_NULL) {
        if (zv_map_lookup(&self->members, ZV_OBJ_NEW_QSTR(attr), ZV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = ZV_WORD_NULL;
        }
        return;
    }
    zv_map_lookup_qstr(&self->members, attr, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = ZV_WORD_NULL;
}

// One entry point for three actions: a null dest[0] asks for a load; otherwise dest[1] is the
// value to store, or null to delete, and dest[0] is set to null on success. For flagged classes a
// store tries a property, then a member with __set__, then the __setattr__ hook, then the member
// map; a delete uses the matching delete methods in the same order.
void zv_obj_instance_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    zv_obj_instance_t *self = (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in);
    if (dest[0] == ZV_WORD_NULL) {
        instance_load_attr(self, attr, dest);
        return;
    }
    const zv_obj_type_t *type = self->base.type;
    // Without the flag there is nothing to consult, and three class searches are avoided. The flag
    // has to cover inherited members as well, which is why zv_obj_new_type takes it over from the
    // bases.
    if (!(type->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS)) {
        members_store(self, attr, dest);
        return;
    }
    const bool is_delete = dest[1] == ZV_WORD_NULL;
    zv_obj_t member[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
    class_lookup_data lookup = {self, type, attr, 0, member, false};
    class_lookup(&lookup, type);
    if (member[0] != ZV_WORD_NULL && zv_obj_is_type(member[0], &zv_type_property)) {
        // The three words are getter, setter and deleter, in that order.
        const zv_obj_t *proxy = ((const zv_obj_property_t *)ZV_OBJ_TO_PTR(member[0]))->proxy;
        const zv_obj_t fn = is_delete ? proxy[2] : proxy[1];
        if (fn != ZV_CONST_NONE) {
            if (is_delete) {
                zv_call_function_1(fn, self_in);
            } else {
                zv_call_function_2(fn, self_in, dest[1]);
            }
            dest[0] = ZV_WORD_NULL;
        }
        // Without a setter or deleter the store fails: "can't set attribute".
        return;
    }
    // A non-null member[1] means a bound method, which is not a descriptor object.
    if (member[0] != ZV_WORD_NULL && member[1] == ZV_WORD_NULL && is_instance_of_user_class(member[0])) {
        zv_obj_t m[4];
        zv_load_method_maybe(member[0], is_delete ? ZV_QSTR___delete__ : ZV_QSTR___set__, m);
        if (m[0] != ZV_WORD_NULL) {
            m[2] = self_in;
            // Null for a delete, but the argument count of 1 then keeps it from being passed.
            m[3] = dest[1];
            zv_call_method_n_kw(is_delete ? 1 : 2, 0, m);
            dest[0] = ZV_WORD_NULL;
            return;
        }
    }
    zv_obj_t hook[2] = {ZV_WORD_NULL, ZV_WORD_NULL};
    class_lookup_data hl = {self, type, is_delete ? ZV_QSTR___delattr__ : ZV_QSTR___setattr__, 0, hook, false};
    class_lookup(&hl, type);
    if (hook[0] != ZV_WORD_NULL) {
        const zv_obj_t args[2] = {ZV_OBJ_NEW_QSTR(attr), dest[1]};
        call_found(hook, is_delete ? 1 : 2, args);
        dest[0] = ZV_WORD_NULL;
        return;
    }
    members_store(self, attr, dest);
}

// ---- The type type ---------------------------------------------------------------------

static void type_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    zv_printf(print, "<class '%q'>", (qstr)as_type(self_in)->name);
}

static zv_obj_t type_make_new(const zv_obj_type_t *type_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type_in;
    zv_arg_check_num(n_args, n_kw, 1, 3, false);
    // One argument asks for the type of a value; three make a class from a name, bases and a
    // dictionary. The range check above lets two through, so the default case rejects them.
    switch (n_args) {
        case 1: return ZV_OBJ_FROM_PTR(zv_obj_get_type(args[0]));
        case 3:
            if (!zv_obj_is_str(args[0])) {
                zv_raise_msg(&zv_type_TypeError, nullptr);
            }
            return zv_obj_new_type(zv_obj_str_get_qstr(args[0]), args[1], args[2]);
        default: zv_raise_TypeError(ZV_MSG("type takes 1 or 3 arguments"));
    }
}

// Calling a type creates an instance through its make_new slot, which for a user class is
// zv_obj_instance_make_new.
static zv_obj_t type_call(zv_obj_t self_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    const zv_obj_type_t *self = as_type(self_in);
    if (!ZV_OBJ_TYPE_HAS_SLOT(self, make_new)) {
        zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("can't create '%q' instances"), (qstr)self->name);
    }
    return ZV_OBJ_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// Follows the dest protocol of zv_obj_instance_attr, with the class dictionary in place of the
// member map. A store or delete that returns with dest[0] unchanged has failed.
static void type_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    zv_obj_type_t *self = (zv_obj_type_t *)ZV_OBJ_TO_PTR(self_in);
    if (dest[0] == ZV_WORD_NULL) {
        if (attr == ZV_QSTR___name__) {
            dest[0] = ZV_OBJ_NEW_QSTR(self->name);
            return;
        }
        if (attr == ZV_QSTR___dict__) {
            if (ZV_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
                // Handing out a copy keeps code from changing the class through __dict__, which
                // would bypass the flag handling at the end of this method.
                dest[0] = readonly_dict_copy(&ZV_OBJ_TYPE_GET_SLOT(self, locals_dict)->map);
            } else {
                dest[0] = ZV_OBJ_FROM_PTR(&zv_const_empty_dict_obj);
            }
            return;
        }
        if (attr == ZV_QSTR___bases__) {
            if (self == &zv_type_object) {
                dest[0] = ZV_CONST_EMPTY_TUPLE;
                return;
            }
            // The parent slot may be absent, a single type or a tuple, but __bases__ is a tuple in
            // each case. A class made without bases reports (object,).
            zv_obj_t base = ZV_OBJ_FROM_PTR(&zv_type_object);
            if (ZV_OBJ_TYPE_HAS_SLOT(self, parent)) {
                base = ZV_OBJ_FROM_PTR(ZV_OBJ_TYPE_GET_SLOT(self, parent));
                if (zv_obj_is_type(base, &zv_type_tuple)) {
                    dest[0] = base;
                    return;
                }
            }
            dest[0] = zv_obj_new_tuple(1, &base);
            return;
        }
        class_lookup_data lookup = {nullptr, self, attr, 0, dest, true};
        class_lookup(&lookup, self);
        return;
    }
    // Store or delete: only in classes whose dictionary is writable.
    if (!ZV_OBJ_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    zv_map_t *map = &ZV_OBJ_TYPE_GET_SLOT(self, locals_dict)->map;
    if (map->is_fixed) {
        // A fixed map takes no changes, so the store fails with dest[0] still set.
        return;
    }
    const zv_obj_t key = ZV_OBJ_NEW_QSTR(attr);
    if (dest[1] == ZV_WORD_NULL) {
        if (zv_map_lookup(map, key, ZV_MAP_LOOKUP_REMOVE_IF_FOUND) != nullptr) {
            dest[0] = ZV_WORD_NULL;
        }
        return;
    }
    // The first descriptor or hook turns the flag on. Subclasses copied the flag when they were
    // created, so for a class already used as a base it is too late: they would go on ignoring the
    // new member. Raising before the store leaves the class unchanged.
    if (!(self->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS) && is_descriptor_member(key, dest[1])) {
        if (self->flags & ZV_TYPE_FLAG_USED_AS_BASE) {
            zv_raise_AttributeError(ZV_MSG("can't add special method to already-subclassed class"));
        }
        self->flags |= ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS;
    }
    zv_map_lookup(map, key, ZV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = ZV_WORD_NULL;
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_type, ZV_QSTR_type, ZV_TYPE_FLAG_NONE,
                         make_new, type_make_new,
                         print, type_print,
                         call, type_call,
                         attr, type_attr);

// Validation and construction come first, so a class that is refused leaves no mark on its bases.
// locals_dict is not copied: it becomes the dictionary of the class, and a plain function stored
// under __new__ is replaced in it.
zv_obj_t zv_obj_new_type(qstr name, zv_obj_t bases_tuple, zv_obj_t locals_dict) {
    // 1. Arguments.
    if (!zv_obj_is_type(bases_tuple, &zv_type_tuple) || !zv_obj_is_dict_or_ordereddict(locals_dict)) {
        zv_raise_msg(&zv_type_TypeError, nullptr);
    }
    const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(bases_tuple);
    // 2. Bases.
    uint16_t inherited = 0;
    for (size_t i = 0; i < bases->len; ++i) {
        if (!zv_obj_is_type(bases->items[i], &zv_type_type)) {
            zv_raise_msg(&zv_type_TypeError, nullptr);
        }
        const zv_obj_type_t *b = as_type(bases->items[i]);
        // zv_obj_instance_make_new calls this slot of a native base without a test, so a type that
        // lacks it can't be a base.
        if (!ZV_OBJ_TYPE_HAS_SLOT(b, make_new)) {
            zv_raise_msg_varg(&zv_type_TypeError, ZV_MSG("type '%q' isn't an acceptable base type"), (qstr)b->name);
        }
        inherited |= b->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS;
    }
    // A type stores its name in 16 bits.
    if (name > 0xFFFF) {
        zv_raise_RuntimeError(ZV_MSG("too many names"));
    }
    // 3. The class.
    zv_obj_full_type_t *o = zv_obj_malloc(zv_obj_full_type_t, &zv_type_type);
    o->flags = (uint16_t)(ZV_TYPE_FLAG_USER_CLASS_INITIAL | inherited);
    o->name = (uint16_t)name;
    // The handlers look up special methods by name when they run, so a method added to the class
    // later takes effect without touching these slots.
    ZV_OBJ_TYPE_SET_SLOT(o, make_new, zv_obj_instance_make_new, ZV_FULL_TYPE_INDEX_make_new);
    ZV_OBJ_TYPE_SET_SLOT(o, print, instance_print, ZV_FULL_TYPE_INDEX_print);
    ZV_OBJ_TYPE_SET_SLOT(o, call, zv_obj_instance_call, ZV_FULL_TYPE_INDEX_call);
    ZV_OBJ_TYPE_SET_SLOT(o, unary_op, instance_unary_op, ZV_FULL_TYPE_INDEX_unary_op);
    ZV_OBJ_TYPE_SET_SLOT(o, binary_op, instance_binary_op, ZV_FULL_TYPE_INDEX_binary_op);
    ZV_OBJ_TYPE_SET_SLOT(o, attr, zv_obj_instance_attr, ZV_FULL_TYPE_INDEX_attr);
    ZV_OBJ_TYPE_SET_SLOT(o, subscr, instance_subscr, ZV_FULL_TYPE_INDEX_subscr);
    ZV_OBJ_TYPE_SET_SLOT(o, iter, zv_obj_instance_getiter, ZV_FULL_TYPE_INDEX_iter);
    ZV_OBJ_TYPE_SET_SLOT(o, buffer, instance_get_buffer, ZV_FULL_TYPE_INDEX_buffer);
    ZV_OBJ_TYPE_SET_SLOT(o, locals_dict, ZV_OBJ_TO_PTR(locals_dict), ZV_FULL_TYPE_INDEX_locals_dict);
    if (bases->len != 0) {
        // A single base is stored directly and several as the tuple itself; class_lookup and the
        // other walks tell the two apart by the object's type.
        const void *parent = bases->len == 1 ? ZV_OBJ_TO_PTR(bases->items[0]) : (const void *)bases;
        ZV_OBJ_TYPE_SET_SLOT(o, parent, parent, ZV_FULL_TYPE_INDEX_parent);
        const zv_obj_type_t *first = as_type(bases->items[0]);
        // There is no special method behind this slot, so it is passed down as it is, and from the
        // first base alone.
        if (ZV_OBJ_TYPE_HAS_SLOT(first, protocol)) {
            ZV_OBJ_TYPE_SET_SLOT(o, protocol, ZV_OBJ_TYPE_GET_SLOT(first, protocol), ZV_FULL_TYPE_INDEX_protocol);
        }
    }
    // 4. Descriptor members and the values that want __set_name__.
    zv_map_t *map = zv_obj_dict_get_map(locals_dict);
    // Name and value pairs, to be called in step 7. Waiting keeps __set_name__, which may store in
    // the class, from changing the map during this walk, and from running for a class that is then
    // refused.
    zv_obj_t set_names = zv_obj_new_list(0, nullptr);
    for (size_t i = 0; i < map->alloc; ++i) {
        if (!zv_map_slot_is_filled(map, i)) {
            continue;
        }
        const zv_obj_t key = map->table[i].key, value = map->table[i].value;
        if (!(o->flags & ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS) && is_descriptor_member(key, value)) {
            o->flags |= ZV_TYPE_FLAG_DESCRIPTOR_MEMBERS;
        }
        if (is_instance_of_user_class(value) && has_attr_protected(value, ZV_QSTR___set_name__)) {
            zv_obj_list_append(set_names, key);
            zv_obj_list_append(set_names, value);
        }
    }
    // 5. At most one native base in the whole base graph.
    const zv_obj_type_t *native = nullptr;
    // Needs the parent slot filled in above. class C(list, dict) counts 2 and is refused.
    if (count_native_bases((const zv_obj_type_t *)o, &native) > 1) {
        zv_raise_TypeError(ZV_MSG("multiple bases have instance lay-out conflict"));
    }
    // 6. A plain-function __new__ is a static method.
    zv_map_elem_t *new_elem = zv_map_lookup(map, ZV_OBJ_NEW_QSTR(ZV_QSTR___new__), ZV_MAP_LOOKUP);
    if (new_elem != nullptr && zv_obj_is_obj(new_elem->value)) {
        const zv_obj_type_t *nt = zv_obj_get_type(new_elem->value);
        // zv_obj_instance_make_new passes the class as an explicit first argument, so the function
        // must not be bound to anything. Native functions and values that are not functions stay
        // as they are.
        if ((nt->flags & ZV_TYPE_FLAG_METHOD_LIKE) && !(nt->flags & ZV_TYPE_FLAG_NATIVE_FUNCTION)) {
            zv_obj_static_class_method_t *sm = zv_obj_malloc(zv_obj_static_class_method_t, &zv_type_staticmethod);
            sm->fun = new_elem->value;
            new_elem->value = ZV_OBJ_FROM_PTR(sm);
        }
    }
    // Creation can no longer fail: mark the user-class bases.
    for (size_t i = 0; i < bases->len; ++i) {
        zv_obj_type_t *b = (zv_obj_type_t *)ZV_OBJ_TO_PTR(bases->items[i]);
        // From this mark on, type_attr refuses to give the base its first descriptor member.
        // Native types carry no such mark.
        if (zv_obj_is_user_class_type(b)) {
            b->flags |= ZV_TYPE_FLAG_USED_AS_BASE;
        }
    }
    // 7. __set_name__, in dictionary order.
    size_t n;
    zv_obj_t *items;
    zv_obj_get_array(set_names, &n, &items);
    // items[i] is the attribute name and items[i + 1] its object, which is called with the new
    // class and that name.
    for (size_t i = 0; i + 1 < n; i += 2) {
        zv_obj_t m[4];
        zv_load_method(items[i + 1], ZV_QSTR___set_name__, m);
        m[2] = ZV_OBJ_FROM_PTR(o);
        m[3] = items[i];
        zv_call_method_n_kw(2, 0, m);
    }
    return ZV_OBJ_FROM_PTR(o);
}

// ---- Subclass tests and native parts --------------------------------------------------

bool zv_obj_is_subclass_fast(zv_obj_t object, zv_obj_t classinfo) {
    // Climbs single parents in the loop and recurses where there are several. Either argument may
    // be any object: one that is not a type gives false unless it is classinfo itself.
    for (;;) {
        if (object == classinfo) {
            return true;
        }
        if (!zv_obj_is_type(object, &zv_type_type)) {
            return false;
        }
        const zv_obj_type_t *self = as_type(object);
        if (!ZV_OBJ_TYPE_HAS_SLOT(self, parent)) {
            return false;
        }
        const zv_obj_t parent = ZV_OBJ_FROM_PTR(ZV_OBJ_TYPE_GET_SLOT(self, parent));
        if (zv_obj_is_type(parent, &zv_type_tuple)) {
            const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(parent);
            for (size_t i = 0; i < bases->len; ++i) {
                if (zv_obj_is_subclass_fast(bases->items[i], classinfo)) {
                    return true;
                }
            }
            return false;
        }
        object = parent;
    }
}

bool zv_obj_is_subclass(zv_obj_t object, zv_obj_t classinfo) {
    size_t len;
    const zv_obj_t *items;
    if (zv_obj_is_type(classinfo, &zv_type_type)) {
        // A lone class is treated as a run of one. An empty tuple leaves the loop below nothing to
        // match and gives false.
        len = 1;
        items = &classinfo;
    } else if (zv_obj_t tuple = zv_seq_as_native(classinfo, &zv_type_tuple); tuple != ZV_WORD_NULL) {
        const zv_obj_tuple_t *t = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(tuple);
        len = t->len;
        items = t->items;
    } else {
        zv_raise_TypeError(ZV_MSG("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    for (size_t i = 0; i < len; ++i) {
        // object has its own test because a class made without bases has no parent slot, so the
        // climb would never arrive there.
        if (items[i] == ZV_OBJ_FROM_PTR(&zv_type_object) || zv_obj_is_subclass_fast(object, items[i])) {
            return true;
        }
    }
    return false;
}

// Finds the object that native code can work on: self_in when its type matches exactly, the native
// part for an instance of a user subclass, and ZV_WORD_NULL for anything unrelated. The part may
// still be the placeholder, which zv_obj_assert_native_inited detects.
zv_obj_t zv_obj_cast_to_native_base(zv_obj_t self_in, const zv_obj_type_t *native_type) {
    const zv_obj_type_t *type = zv_obj_get_type(self_in);
    if (type == native_type) {
        return self_in;
    }
    if (zv_obj_is_user_class_type(type) && zv_obj_is_subclass_fast(ZV_OBJ_FROM_PTR(type), ZV_OBJ_FROM_PTR(native_type))) {
        return ((zv_obj_instance_t *)ZV_OBJ_TO_PTR(self_in))->subobj[0];
    }
    return ZV_WORD_NULL;
}

void zv_obj_assert_native_inited(zv_obj_t native) {
    // In a list subclass, self.append(1) ahead of super().__init__() inside __init__ ends here,
    // because class_lookup makes this check before binding a native method.
    if (native == ZV_OBJ_FROM_PTR(&zv_native_base_init_wrapper_obj)) {
        zv_raise_NotImplementedError(ZV_MSG("Call super().__init__() before accessing native object."));
    }
}

// ---- super ------------------------------------------------------------------------------

static zv_obj_t super_make_new(const zv_obj_type_t *type_in, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    (void)type_in;
    zv_arg_check_num(n_args, n_kw, 2, 2, false);
    if (!zv_obj_is_type(args[0], &zv_type_type)) {
        zv_raise_TypeError(ZV_MSG("first argument to super() must be type"));
    }
    // A class given as the second argument stands for itself, which is the case inside class
    // methods and __new__.
    const zv_obj_t obj_type =
        zv_obj_is_type(args[1], &zv_type_type) ? args[1] : ZV_OBJ_FROM_PTR(zv_obj_get_type(args[1]));
    // Otherwise the bases of an unrelated class would be searched and their methods bound to this
    // object.
    if (!zv_obj_is_subclass_fast(obj_type, args[0])) {
        zv_raise_msg(&zv_type_TypeError, nullptr);
    }
    zv_obj_super_t *o = zv_obj_malloc(zv_obj_super_t, &zv_type_super);
    o->type = args[0];
    o->obj = args[1];
    return ZV_OBJ_FROM_PTR(o);
}

static void super_print(const zv_print_t *print, zv_obj_t self_in, zv_print_kind_t kind) {
    (void)kind;
    const zv_obj_super_t *self = (const zv_obj_super_t *)ZV_OBJ_TO_PTR(self_in);
    zv_print_str(print, "<super: ");
    zv_obj_print_helper(print, self->type, PRINT_STR);
    zv_print_str(print, ", ");
    zv_obj_print_helper(print, self->obj, PRINT_STR);
    zv_print_str(print, ">");
}

// Starts at the bases of type and leaves out type itself, which is how an override reaches the
// version it replaces. What it finds is bound to self->obj, not to the super object.
static void super_attr(zv_obj_t self_in, qstr attr, zv_obj_t *dest) {
    if (dest[0] != ZV_WORD_NULL) {
        return;  // no store or delete through super
    }
    const zv_obj_super_t *self = (const zv_obj_super_t *)ZV_OBJ_TO_PTR(self_in);
    const zv_obj_type_t *type = as_type(self->type);
    const bool obj_is_type = zv_obj_is_type(self->obj, &zv_type_type);
    // Stays null for a class or a native object, as neither has an instance's native part to
    // search.
    zv_obj_instance_t *inst = !obj_is_type && is_instance_of_user_class(self->obj)
                                  ? (zv_obj_instance_t *)ZV_OBJ_TO_PTR(self->obj)
                                  : nullptr;
    const zv_obj_type_t *orig = obj_is_type ? as_type(self->obj) : zv_obj_get_type(self->obj);
    // __init__ alone is given a slot: a native base then answers with the sentinel, and the
    // wrapper below takes over. Other names are looked up as ordinary members.
    class_lookup_data lookup = {inst, orig, attr, attr == ZV_QSTR___init__ ? ZV_OBJ_TYPE_OFFSETOF_SLOT(make_new) : 0,
                                dest, obj_is_type};
    if (ZV_OBJ_TYPE_HAS_SLOT(type, parent)) {
        const zv_obj_t parent = ZV_OBJ_FROM_PTR(ZV_OBJ_TYPE_GET_SLOT(type, parent));
        if (zv_obj_is_type(parent, &zv_type_tuple)) {
            const zv_obj_tuple_t *bases = (const zv_obj_tuple_t *)ZV_OBJ_TO_PTR(parent);
            for (size_t i = 0; i < bases->len && !lookup_found(dest); ++i) {
                // object waits until the other bases have missed, so its members don't hide
                // theirs.
                if (bases->items[i] != ZV_OBJ_FROM_PTR(&zv_type_object)) {
                    class_lookup(&lookup, as_type(bases->items[i]));
                }
            }
        } else {
            class_lookup(&lookup, as_type(parent));
        }
    }
    // This also covers a type without a parent slot, for which nothing has been searched yet.
    if (!lookup_found(dest)) {
        class_lookup(&lookup, &zv_type_object);
    }
    if (dest[1] == ZV_WORD_SENTINEL) {
        if (attr == ZV_QSTR___init__) {
            // The native base builds the native part from the arguments given.
            dest[0] = ZV_OBJ_FROM_PTR(&zv_native_base_init_wrapper_obj);
            // Makes the object the wrapper's args[0], whose native part it will build.
            dest[1] = self->obj;
        } else {
            dest[0] = ZV_WORD_NULL;
            dest[1] = ZV_WORD_NULL;
        }
        return;
    }
    if (dest[0] != ZV_WORD_NULL && dest[1] == ZV_WORD_NULL) {
        // A base's property works through super as well: its getter runs on the original object.
        dest[0] = apply_get(dest[0], self->obj, ZV_OBJ_FROM_PTR(orig));
    }
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_super, ZV_QSTR_super, ZV_TYPE_FLAG_NONE,
                         make_new, super_make_new,
                         print, super_print,
                         attr, super_attr);

// On entry dest[1] is the class and dest[2] the object; on return dest[0] and dest[1] hold the
// method and its self. This gives super().name(...) its method without a super object on the heap.
void zv_obj_super_load_method(qstr attr, zv_obj_t *dest) {
    // The class word comes from the caller's __class__ cell (or, in a
    // compiled file, from anywhere): the lookup treats it as a type.
    if (!zv_obj_is_type(dest[1], &zv_type_type)) {
        zv_raise_TypeError(ZV_MSG("first argument to super() must be type"));
    }
    // A local object is enough because super_attr binds the result to the object held here, not to
    // this one. It also copies dest[1] and dest[2] before the load overwrites dest.
    zv_obj_super_t super = {{&zv_type_super}, dest[1], dest[2]};
    zv_load_method(ZV_OBJ_FROM_PTR(&super), attr, dest);
}

// ---- staticmethod, classmethod ------------------------------------------------------------

static zv_obj_t static_class_method_make_new(const zv_obj_type_t *self, size_t n_args, size_t n_kw,
                                             const zv_obj_t *args) {
    zv_arg_check_num(n_args, n_kw, 1, 1, false);
    // Both wrappers share this maker and layout, and the type passed as self is what tells them
    // apart.
    zv_obj_static_class_method_t *o = zv_obj_malloc(zv_obj_static_class_method_t, self);
    o->fun = args[0];
    return ZV_OBJ_FROM_PTR(o);
}

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_staticmethod, ZV_QSTR_staticmethod, ZV_TYPE_FLAG_NONE,
                         make_new, static_class_method_make_new);
ZV_DEFINE_CONST_OBJ_TYPE(zv_type_classmethod, ZV_QSTR_classmethod, ZV_TYPE_FLAG_NONE,
                         make_new, static_class_method_make_new);

// ---- property --------------------------------------------------------------------------------

static zv_obj_t property_make_new(const zv_obj_type_t *type, size_t n_args, size_t n_kw, const zv_obj_t *args) {
    // These index vals, so their order has to match allowed_args.
    enum { ARG_fget, ARG_fset, ARG_fdel, ARG_doc };
    static const zv_arg_t allowed_args[] = {
        {ZV_QSTR_fget, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
        {ZV_QSTR_fset, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
        {ZV_QSTR_fdel, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
        {ZV_QSTR_doc, ZV_ARG_OBJ, {.u_rom_obj = ZV_ROM_NONE}},
    };
    zv_arg_val_t vals[ZV_ARRAY_SIZE(allowed_args)];
    zv_arg_parse_all_kw_array(n_args, n_kw, args, ZV_ARRAY_SIZE(allowed_args), allowed_args, vals);
    zv_obj_property_t *o = zv_obj_malloc(zv_obj_property_t, type);
    // An omitted function is None, which the attribute code reads as "no such access". doc is
    // accepted but not kept.
    o->proxy[0] = vals[ARG_fget].u_obj;
    o->proxy[1] = vals[ARG_fset].u_obj;
    o->proxy[2] = vals[ARG_fdel].u_obj;
    return ZV_OBJ_FROM_PTR(o);
}

// Returns a changed copy, so using setter on a property inherited from a base leaves the base's
// own property as it was. which is 0 for the getter, 1 for the setter and 2 for the deleter.
static zv_obj_t property_with(zv_obj_t self_in, size_t which, zv_obj_t fn) {
    const zv_obj_property_t *self = (const zv_obj_property_t *)ZV_OBJ_TO_PTR(self_in);
    zv_obj_property_t *o = zv_obj_malloc(zv_obj_property_t, &zv_type_property);
    memcpy(o->proxy, self->proxy, sizeof(o->proxy));
    o->proxy[which] = fn;
    return ZV_OBJ_FROM_PTR(o);
}

static zv_obj_t property_getter(zv_obj_t self_in, zv_obj_t fn) { return property_with(self_in, 0, fn); }
static zv_obj_t property_setter(zv_obj_t self_in, zv_obj_t fn) { return property_with(self_in, 1, fn); }
static zv_obj_t property_deleter(zv_obj_t self_in, zv_obj_t fn) { return property_with(self_in, 2, fn); }
static ZV_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);
static ZV_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);
static ZV_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

static const zv_rom_map_elem_t property_locals_dict_table[] = {
    {ZV_ROM_QSTR(ZV_QSTR_deleter), ZV_ROM_PTR(&property_deleter_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_getter), ZV_ROM_PTR(&property_getter_obj)},
    {ZV_ROM_QSTR(ZV_QSTR_setter), ZV_ROM_PTR(&property_setter_obj)},
};
static ZV_DEFINE_CONST_DICT(property_locals_dict, property_locals_dict_table);

ZV_DEFINE_CONST_OBJ_TYPE(zv_type_property, ZV_QSTR_property, ZV_TYPE_FLAG_NONE,
                         make_new, property_make_new,
                         locals_dict, &property_locals_dict);

// Returns a pointer to getter, setter and deleter inside the object, so it is valid only as long
// as the property lives. self_in must be a property, as nothing here checks it.
const zv_obj_t *zv_obj_property_get(zv_obj_t self_in) {
    return ((const zv_obj_property_t *)ZV_OBJ_TO_PTR(self_in))->proxy;
}
