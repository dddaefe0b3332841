// Continuation rule and tab completion of the prompt; see interactive.h.
#include "shared/runtime/interactive.h"

#include <string.h>

#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Names of the built-in modules (both tables).
void zv_module_builtin_names(void (*fn)(void *ctx, qstr name), void *ctx);

namespace {

// Bytes from 0x80 up count as identifier characters, so a multi-byte UTF-8 letter is never split
// from its word. The cast is needed because plain char may be signed, which would make those bytes
// negative.
bool is_ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           ((unsigned char)c >= 0x80);
}

bool starts_with_word(const char *s, const char *word) {
    const size_t n = strlen(word);
    // s[n] is read only after n bytes have matched, so at worst it is the terminator. It keeps
    // "iffy" from counting as "if", while "if(" does count.
    return strncmp(s, word, n) == 0 && !is_ident_char(s[n]);
}

}  // namespace

// Makes one pass over the whole buffer, tracking the open quote and the bracket depth, then
// decides from what is still open at the end. The checks after the loop rely on the input not
// being empty, which the first test ensures.
bool zv_repl_continue_with_input(const char *input) {
    if (input[0] == '\0') {
        return false;
    }
    static const char *const compound_keywords[] = {"if", "while", "for", "try", "with", "def", "class", "async"};
    bool starts_compound = input[0] == '@';
    for (const char *kw : compound_keywords) {
        starts_compound = starts_compound || starts_with_word(input, kw);
    }

    enum { Q_NONE, Q_1_SINGLE, Q_1_DOUBLE, Q_3_SINGLE, Q_3_DOUBLE } quote = Q_NONE;
    int depth = 0;
    const char *p = input;
    for (; *p != '\0'; p++) {
        const char c = *p;
        if (quote == Q_NONE) {
            if (c == '#') {
                // A comment runs to the end of its line; brackets and quotes
                // in it do not count.
                while (p[1] != '\0' && p[1] != '\n') {
                    p++;
                }
            } else if (c == '\'' || c == '"') {
                // p[2] is looked at only when p[1] is a quote too, so the test never reads past
                // the terminator. An empty string '' is not triple: it opens here and closes on
                // the next character.
                const bool triple = p[1] == c && p[2] == c;
                if (triple) {
                    quote = c == '\'' ? Q_3_SINGLE : Q_3_DOUBLE;
                    p += 2;
                } else {
                    quote = c == '\'' ? Q_1_SINGLE : Q_1_DOUBLE;
                }
            } else if (c == '(' || c == '[' || c == '{') {
                depth++;
            } else if (c == ')' || c == ']' || c == '}') {
                // Surplus closing brackets take the depth below zero, which does not ask for
                // another line; the text then goes on to the parser.
                depth--;
            }
        } else {
            // Skips the escaped character, so \' does not close the string and an escaped newline
            // does not end a one-line string.
            if (c == '\\' && p[1] != '\0') {
                p++;
                continue;
            }
            if (quote == Q_1_SINGLE || quote == Q_1_DOUBLE) {
                // A newline also ends a one-line string, so a forgotten quote does not hide the
                // brackets and quotes of later lines.
                if (c == (quote == Q_1_SINGLE ? '\'' : '"') || c == '\n') {
                    quote = Q_NONE;
                }
            } else {
                const char q = quote == Q_3_SINGLE ? '\'' : '"';
                if (c == q && p[1] == q && p[2] == q) {
                    quote = Q_NONE;
                    p += 2;
                }
            }
        }
    }
    const size_t n = (size_t)(p - input);
    if (quote == Q_3_SINGLE || quote == Q_3_DOUBLE) {
        return true;
    }
    if (depth > 0) {
        return true;
    }
    if (input[n - 1] == '\\') {
        return true;
    }
    // The prompt adds a newline before it reads each further line, so an empty line leaves the
    // buffer ending in one, and that closes the block. "if x:" and "if x:\n  y" ask for more; "if
    // x:\n  y\n" runs.
    return starts_compound && input[n - 1] != '\n';
}

namespace {

constexpr size_t kSlot = 16;
constexpr size_t kLineMax = 64;

// What the candidates are attributes of.
struct Scope {
    zv_obj_t obj;        // an object, or null for the main module
    bool modules;        // candidates are built-in module names
};

// At the top level the main module's names are tried before the builtins. On an object this is a
// real attribute load, and a null dest[0] means the name is absent.
bool has_attr(const Scope &scope, qstr q) {
    if (scope.obj == ZV_WORD_NULL) {
        const zv_obj_t key = ZV_OBJ_NEW_QSTR(q);
        if (zv_map_lookup(&ZV_STATE_VM(dict_main).map, key, ZV_MAP_LOOKUP) != nullptr) {
            return true;
        }
        // Names of the builtins complete at the top level too.
        return zv_map_lookup(&zv_module_builtins.globals->map, key, ZV_MAP_LOOKUP) != nullptr;
    }
    zv_obj_t dest[2];
    zv_load_method_protected(scope.obj, q, dest, true);
    return dest[0] != ZV_WORD_NULL;
}

struct ModuleMatch {
    const char *partial;
    size_t partial_len;
    qstr q;
    bool found;
};

// The walk over the module names cannot be stopped from here, so a hit is only recorded and later
// names leave it set.
void module_is(void *ctx, qstr name) {
    ModuleMatch *m = (ModuleMatch *)ctx;
    if (name == m->q) {
        m->found = true;
    }
}

// The prefix is compared first because it is cheap, while the attribute load at the end can run
// user code. Names that begin with an underscore are left out until at least one character has
// been typed.
bool is_candidate(const Scope &scope, qstr q, const char *partial, size_t partial_len) {
    size_t qlen;
    const byte *qdata = qstr_data(q, &qlen);
    if (qlen < partial_len || memcmp(qdata, partial, partial_len) != 0) {
        return false;
    }
    if (partial_len == 0 && qlen > 0 && qdata[0] == '_') {
        return false;
    }
    if (scope.modules) {
        ModuleMatch m = {partial, partial_len, q, false};
        zv_module_builtin_names(module_is, &m);
        return m.found;
    }
    return has_attr(scope, q);
}

// One past the highest string number in use: the newest pool's own length plus that of all the
// pools before it. The count moves when new strings are interned, so the caller takes it once and
// uses it for both of its passes.
size_t qstr_total(void) {
    const qstr_pool_t *pool = ZV_STATE_VM(last_pool);
    return pool->total_prev_len + pool->len;
}

}  // namespace

// Candidates come from the table of interned strings, each tested against the scope that the
// dotted prefix leads to. For "sys.st" the scope becomes the object sys and the part to complete
// is "st". The text at *compl_str is not cut off at the returned length, so a caller must insert
// exactly that many bytes.
int zv_repl_autocomplete(const char *str, size_t len, const zv_print_t *print, const char **compl_str) {
    // The word before the cursor: letters, digits, "_" and ".".
    size_t word_start = len;
    while (word_start > 0 && (is_ident_char(str[word_start - 1]) || str[word_start - 1] == '.')) {
        word_start--;
    }
    Scope scope = {ZV_WORD_NULL, false};
    if (len >= 7 && strncmp(str, "import ", 7) == 0) {
        scope.modules = true;
    }

    // Walk the dotted components before the last one.
    const char *part = str + word_start;
    const char *end = str + len;
    for (;;) {
        const char *dot = (const char *)memchr(part, '.', (size_t)(end - part));
        // After "import " the typed word stays whole, dots included, and is matched against
        // complete module names.
        if (dot == nullptr || scope.modules) {
            break;
        }
        // Only looks the text up, without interning it. A component that was never interned gives
        // 0, and there is nothing to complete.
        const qstr q = qstr_find_strn(part, (size_t)(dot - part));
        if (q == 0) {
            return 0;
        }
        zv_obj_t next;
        if (scope.obj == ZV_WORD_NULL) {
            zv_map_elem_t *e = zv_map_lookup(&ZV_STATE_VM(dict_main).map, ZV_OBJ_NEW_QSTR(q), ZV_MAP_LOOKUP);
            if (e == nullptr) {
                e = zv_map_lookup(&zv_module_builtins.globals->map, ZV_OBJ_NEW_QSTR(q), ZV_MAP_LOOKUP);
            }
            if (e == nullptr) {
                return 0;
            }
            next = e->value;
        } else {
            zv_obj_t dest[2];
            zv_load_method_protected(scope.obj, q, dest, true);
            if (dest[0] == ZV_WORD_NULL) {
                return 0;
            }
            // A bound method's object is the attribute itself for completion.
            next = dest[0];
        }
        scope.obj = next;
        part = dot + 1;
    }
    const char *partial = part;
    const size_t partial_len = (size_t)(end - part);

    // Lookups may run user code (properties); no warnings while completing.
    const zv_uint_t saved_warnings = ZV_STATE_THREAD(warnings_action);
    ZV_STATE_THREAD(warnings_action) = WARNINGS_IGNORE;

    const size_t total = qstr_total();
    size_t n_match = 0;
    qstr first = 0;
    size_t common_len = 0;
    // Number 0 is skipped because it stands for "not found". The first match sets the common
    // length and each later one can only shorten it. With "en" typed, "encode" and "encoding"
    // share "encod", so common_len ends at 5 and 3 bytes are inserted.
    for (qstr q = 1; q < total; q++) {
        if (!is_candidate(scope, q, partial, partial_len)) {
            continue;
        }
        size_t qlen;
        const byte *qdata = qstr_data(q, &qlen);
        if (n_match == 0) {
            first = q;
            common_len = qlen;
        } else {
            size_t flen;
            const byte *fdata = qstr_data(first, &flen);
            // Starts after the typed part, which is_candidate has already found equal in both
            // names.
            size_t i = partial_len;
            while (i < common_len && i < qlen && fdata[i] == qdata[i]) {
                i++;
            }
            common_len = i;
        }
        n_match++;
    }

    if (n_match == 0) {
        ZV_STATE_THREAD(warnings_action) = saved_warnings;
        // The start of "import " at the line start completes to it.
        static const char import_str[] = "import ";
        // Reached only when no name matched. "im" gives the 5 bytes "port ", and a full "import"
        // gives just the space.
        if (word_start == 0 && len >= 1 && len <= 6 && strncmp(str, import_str, len) == 0) {
            *compl_str = import_str + len;
            return (int)(sizeof(import_str) - 1 - len);
        }
        return 0;
    }
    // A single match that is already typed in full returns 0, so nothing is inserted. Several
    // matches get this far only if they agree on at least one more byte.
    if (n_match == 1 || common_len > partial_len) {
        ZV_STATE_THREAD(warnings_action) = saved_warnings;
        *compl_str = qstr_str(first) + partial_len;
        return (int)(common_len - partial_len);
    }

    // Several candidates: print them in 16-column slots, 64 columns a line.
    size_t col = kLineMax;  // forces a new line before the first
    // The candidates are tested again instead of being kept from the first pass, so a listing
    // needs no storage however many there are.
    for (qstr q = 1; q < total; q++) {
        if (!is_candidate(scope, q, partial, partial_len)) {
            continue;
        }
        size_t qlen;
        const char *qtext = (const char *)qstr_data(q, &qlen);
        size_t target = 2;
        // Finds the first slot start (2, 18, 34, 50) at least two columns past the last name.
        // After a 5-byte name from column 2, col is 7 and the next name goes to 18.
        while (target < col + 2) {
            target += kSlot;
        }
        // A name that would run past column 64 opens a new line at column 2. One too long for any
        // line is still printed whole, and the next name then starts a fresh line.
        if (col >= kLineMax || target + qlen > kLineMax) {
            zv_print_str(print, "\n  ");
            col = 2;
        } else {
            for (; col < target; col++) {
                zv_print_str(print, " ");
            }
        }
        zv_print_strn(print, qtext, qlen, 0, ' ', 0);
        col += qlen;
    }
    zv_print_str(print, "\n");
    ZV_STATE_THREAD(warnings_action) = saved_warnings;
    return -1;
}
