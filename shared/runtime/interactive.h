// Helpers of the interactive prompt: whether a typed buffer needs another
// line before it can run, and tab completion of names.
#pragma once

#include <stddef.h>

#include "py/print.h"

// True while a triple-quoted string is open, brackets are unbalanced, the
// text ends in a backslash, or it begins with a compound statement keyword
// (or a decorator) and does not yet end in a newline.
bool zv_repl_continue_with_input(const char *input);

// Completes the word that ends the `len` bytes at `str` (the line up to the
// cursor). Returns the number of bytes to insert (at *compl_str), 0 for
// nothing, or -1 after printing the list of candidates to `print`.
int zv_repl_autocomplete(const char *str, size_t len, const zv_print_t *print, const char **compl_str);
