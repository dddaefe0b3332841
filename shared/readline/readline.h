// The prompt's line editor over a VT100 terminal: cursor keys, home/end,
// delete, backspace (a whole indentation step at once), 8 lines of history,
// auto-indent after ":" and tab completion.
//
// The edited buffer may hold earlier continuation lines: only the part from
// orig_line_len on is the current line, and editing never reaches before it.
// The cursor is a byte index that always sits on a character boundary.
// History lives in the interpreter state (copies on the collected heap), so
// it lasts until the interpreter is torn down.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "py/misc.h"

#define CHAR_CTRL_A (1)
#define CHAR_CTRL_B (2)
#define CHAR_CTRL_C (3)
#define CHAR_CTRL_D (4)
#define CHAR_CTRL_E (5)

// Clears the history.
void readline_init0(void);
// Edits one line into `line` (appended after what it holds). 0 when the
// line is complete; 1..5 for CTRL-A..CTRL-E on an empty line; 3 also for
// CTRL-C on a non-empty line.
int readline(vstr_t *line, const char *prompt);
void readline_init(vstr_t *line, const char *prompt);
// -1 to keep going, else a result as readline's.
int readline_process_char(int c);
void readline_push_history(const char *line);
// The newest history entry n steps back (0 = newest), or null.
const char *readline_get_history(size_t n);

// Moves the terminal cursor n columns left.
void zv_hal_move_cursor_back(unsigned int n);
