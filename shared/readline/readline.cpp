// The line editor; see readline.h.
#include "shared/readline/readline.h"

#include <string.h>

#include "py/gc.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared/runtime/interactive.h"
#include "supervisor/shared/serial.h"

namespace {

constexpr int kHistSize = ZV_READLINE_HIST_SIZE;
constexpr int kIndent = 4;

enum : uint8_t {
    AUTO_INDENT_ENABLED = 0x01,   // editing began on an empty buffer
    AUTO_INDENT_JUST_ADDED = 0x02,  // spaces were just inserted
};

enum { ESEQ_NONE = 0, ESEQ_ESC, ESEQ_ESC_BRACKET, ESEQ_ESC_BRACKET_DIGIT, ESEQ_ESC_O };

// State of the one line being edited. It outlives a single readline call, and readline_init leaves
// last_nl as it was.
struct readline_t {
    vstr_t *line;
    // Byte length of the text already in the buffer when editing began. Cursor moves and deletions
    // stop here, so earlier lines of a multi-line entry stay untouched.
    size_t orig_line_len;
    int escape_seq;
    // Index into the history, where 0 is the newest entry; -1 means no entry is being shown.
    int hist_cur;
    // Byte offset into the whole buffer, not a screen column. chars_in turns byte ranges into the
    // character counts that the terminal moves need.
    size_t cursor_pos;
    uint8_t utf8_cont_chars;
    char escape_seq_buf[1];
    // The line ending that finished the last line, or 0 once another key has arrived; used to
    // treat CR LF as one ending.
    char last_nl;
    uint8_t auto_indent_state;
    const char *prompt;
};

readline_t rl;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, which is 0x80 to 0xBF.
inline bool is_cont(char c) { return ((uint8_t)c & 0xC0) == 0x80; }

// Characters (not continuation bytes) in buf[0..n).
unsigned chars_in(const char *buf, size_t n) {
    unsigned count = 0;
    for (size_t i = 0; i < n; i++) {
        count += !is_cont(buf[i]);
    }
    return count;
}

void out(const char *s, size_t n) { zv_hal_stdout_tx_strn(s, n); }
void out_str(const char *s) { zv_hal_stdout_tx_strn(s, strlen(s)); }

char *buf() { return rl.line->buf; }
size_t len() { return rl.line->len; }

// Rewrites the text from the cursor to the end (erasing what is left over
// when the line got shorter) and puts the terminal cursor back.
void redraw_tail(bool erase) {
    if (erase) {
        // Clears from the cursor to the end of the row, since a shortened tail would leave its
        // last characters on the screen.
        out_str("\x1b[K");
    }
    out(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    zv_hal_move_cursor_back(chars_in(buf() + rl.cursor_pos, len() - rl.cursor_pos));
}

// Goes back to the start of the editable text, not of the buffer, so the terminal cursor stops
// just after the prompt.
void cursor_home() {
    zv_hal_move_cursor_back(chars_in(buf() + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len));
    rl.cursor_pos = rl.orig_line_len;
}

// Printing the rest of the line is what moves the terminal cursor to the end.
void cursor_end() {
    out(buf() + rl.cursor_pos, len() - rl.cursor_pos);
    rl.cursor_pos = len();
}

void insert_bytes(const char *s, size_t n) {
    for (size_t i = 0; i < n; i++) {
        vstr_ins_byte(rl.line, rl.cursor_pos + i, (byte)s[i]);
    }
    // Printing the new bytes moves the terminal cursor past them. The tail is then drawn again
    // without erasing, because the line only got longer.
    out(buf() + rl.cursor_pos, n);
    rl.cursor_pos += n;
    redraw_tail(false);
}

// Removes n bytes before the cursor.
void delete_before(size_t n) {
    // Count before the cut, while the bytes are still in the buffer. The caller must make sure
    // that n bytes lie between orig_line_len and the cursor.
    const unsigned chars = chars_in(buf() + rl.cursor_pos - n, n);
    vstr_cut_out_bytes(rl.line, rl.cursor_pos - n, n);
    rl.cursor_pos -= n;
    zv_hal_move_cursor_back(chars);
    redraw_tail(true);
}

// Replaces the current line with `text` (a history entry or empty).
void replace_line(const char *text) {
    // The old width has to be measured before the text is dropped, and cursor_home also needs the
    // old bytes to know how far to move back.
    const unsigned old_chars = chars_in(buf() + rl.orig_line_len, len() - rl.orig_line_len);
    cursor_home();
    rl.line->len = rl.orig_line_len;
    vstr_add_str(rl.line, text);
    const unsigned new_chars = chars_in(buf() + rl.orig_line_len, len() - rl.orig_line_len);
    // Writing over a longer line leaves its end visible: going from 10 characters to 3 would leave
    // 7 behind. The cursor is at the start of the text here, so the erase clears the old line
    // before cursor_end prints the new one.
    if (new_chars < old_chars) {
        out_str("\x1b[K");
    }
    cursor_end();
}

void backspace() {
    if (rl.cursor_pos <= rl.orig_line_len) {
        return;
    }
    // Counts the spaces at the start of the editable text, up to the cursor. Only when nothing
    // else precedes the cursor does backspace remove a whole indent step.
    size_t spaces = 0;
    while (rl.orig_line_len + spaces < rl.cursor_pos && buf()[rl.orig_line_len + spaces] == ' ') {
        spaces++;
    }
    size_t n;
    if (rl.orig_line_len + spaces == rl.cursor_pos) {
        // With 6 leading spaces this removes 4 and leaves 2; the next backspace then removes just
        // 1.
        n = spaces >= (size_t)kIndent ? kIndent : 1;
    } else {
        n = 1;
        // Widens the cut back to the lead byte so that a character is never split. For the bytes
        // C3 A9, n goes from 1 to 2.
        while (rl.cursor_pos - n > rl.orig_line_len && is_cont(buf()[rl.cursor_pos - n])) {
            n++;
        }
    }
    delete_before(n);
}

void delete_under_cursor() {
    if (rl.cursor_pos >= len()) {
        return;
    }
    // Takes the byte under the cursor plus the continuation bytes after it, so a multi-byte
    // character goes as a whole. The cursor offset stays the same.
    size_t n = 1;
    while (rl.cursor_pos + n < len() && is_cont(buf()[rl.cursor_pos + n])) {
        n++;
    }
    vstr_cut_out_bytes(rl.line, rl.cursor_pos, n);
    redraw_tail(true);
}

void cursor_left() {
    if (rl.cursor_pos > rl.orig_line_len) {
        // Steps over continuation bytes to land on a lead byte, yet moves the terminal by one
        // column, as the bytes form one character.
        do {
            rl.cursor_pos--;
        } while (rl.cursor_pos > rl.orig_line_len && is_cont(buf()[rl.cursor_pos]));
        zv_hal_move_cursor_back(1);
    }
}

void cursor_right() {
    if (rl.cursor_pos < len()) {
        size_t n = 1;
        while (rl.cursor_pos + n < len() && is_cont(buf()[rl.cursor_pos + n])) {
            n++;
        }
        // Printing the character again moves the terminal cursor over it.
        out(buf() + rl.cursor_pos, n);
        rl.cursor_pos += n;
    }
}

// Steps from -1 to 0 first, the newest entry, and stops at the last slot or the first empty one.
// The text being typed is not saved when an entry replaces it.
void history_older() {
    if (rl.hist_cur + 1 < kHistSize && ZV_STATE_VM(readline_hist)[rl.hist_cur + 1] != nullptr) {
        rl.hist_cur++;
        replace_line(ZV_STATE_VM(readline_hist)[rl.hist_cur]);
    }
}

// Stepping newer than entry 0 returns hist_cur to -1 and shows an empty line.
void history_newer() {
    if (rl.hist_cur >= 0) {
        rl.hist_cur--;
        replace_line(rl.hist_cur >= 0 ? ZV_STATE_VM(readline_hist)[rl.hist_cur] : "");
    }
}

// Number of continuation bytes a lead byte announces.
int utf8_expected(uint8_t lead) {
    if (lead >= 0xF0) {
        return 3;
    }
    if (lead >= 0xE0) {
        return 2;
    }
    if (lead >= 0xC0) {
        return 1;
    }
    return 0;
}

// Lead and continuation bytes go into the buffer without being printed until the character is
// complete, so the terminal does not receive half a character with the tail drawn in between.
void insert_char(uint8_t c) {
    if (c >= 0x80 && c < 0xC0) {
        // Continuation byte: goes after those already received; the
        // character shows once complete.
        vstr_ins_byte(rl.line, rl.cursor_pos, c);
        rl.cursor_pos++;
        rl.utf8_cont_chars++;
        // For C3 A9 typed at offset 0, the cursor is now 2 and the count 1, which gives lead
        // position 0. If the subtraction goes below zero it wraps to a huge value, which the len()
        // test below catches.
        const size_t lead_pos = rl.cursor_pos - 1 - rl.utf8_cont_chars;
        if (lead_pos < rl.orig_line_len || lead_pos >= len()) {
            return;
        }
        if (rl.utf8_cont_chars >= utf8_expected((uint8_t)buf()[lead_pos])) {
            out(buf() + lead_pos, rl.cursor_pos - lead_pos);
            redraw_tail(false);
            rl.utf8_cont_chars = 0;
        }
        return;
    }
    rl.utf8_cont_chars = 0;
    if (c >= 0xC0) {
        vstr_ins_byte(rl.line, rl.cursor_pos, c);
        rl.cursor_pos++;
        // Nothing is drawn yet; the continuation bytes that follow trigger the output.
        return;
    }
    const char ch = (char)c;
    insert_bytes(&ch, 1);
}

// Only the text between orig_line_len and the cursor is offered for completion. A positive result
// is the number of bytes to insert, a negative one means that a list was printed, and 0 changes
// nothing.
void complete() {
    const char *completion;
    const size_t line_start = rl.orig_line_len;
    const int n = zv_repl_autocomplete(buf() + line_start, rl.cursor_pos - line_start, &zv_plat_print, &completion);
    if (n > 0) {
        insert_bytes(completion, (size_t)n);
    } else if (n < 0) {
        // A list was printed: show the prompt and the line again.
        out_str(rl.prompt);
        out(buf() + line_start, len() - line_start);
        zv_hal_move_cursor_back(chars_in(buf() + rl.cursor_pos, len() - rl.cursor_pos));
    }
}

// Auto-indent for a new continuation line: same depth as the previous line,
// one step deeper after ":"; nothing after two blank lines in a row.
void auto_indent() {
    // Applies only when the buffer ends in a newline, so an empty buffer at a first prompt gets no
    // indent.
    if (len() < 2 || buf()[len() - 1] != '\n') {
        return;
    }
    const size_t end = len() - 1;  // the last line is [start, end)
    size_t start = end;
    while (start > 0 && buf()[start - 1] != '\n') {
        start--;
    }
    auto only_spaces = [](const char *p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            if (p[i] != ' ') {
                return false;
            }
        }
        return true;
    };
    // A blank last line alone does not stop the indent; the line before it must be blank too.
    // start - 1 is the newline that ends that earlier line.
    if (only_spaces(buf() + start, end - start) && start > 0) {
        size_t prev_start = start - 1;
        while (prev_start > 0 && buf()[prev_start - 1] != '\n') {
            prev_start--;
        }
        if (only_spaces(buf() + prev_start, start - 1 - prev_start)) {
            return;
        }
    }
    size_t leading = 0;
    while (start + leading < end && buf()[start + leading] == ' ') {
        leading++;
    }
    // Rounds down to whole steps: 6 leading spaces give 4. For "if x:" with no leading spaces this
    // is 0, and the colon below makes it 4.
    size_t n = kIndent * (leading / kIndent);
    if (end > start && buf()[end - 1] == ':') {
        n += kIndent;
    }
    for (size_t i = 0; i < n; i++) {
        vstr_add_byte(rl.line, ' ');
    }
    // cursor_pos still marks the old end of the buffer, so this prints just the added spaces. They
    // lie beyond orig_line_len, so the user can delete them.
    out(buf() + rl.cursor_pos, n);
    rl.cursor_pos += n;
    // Only inserted spaces may be taken back by the SPACE rule.
    if (n > 0) {
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

bool line_is_empty() { return len() == rl.orig_line_len; }

}  // namespace

// n counts columns. Up to four are sent as backspaces; a larger move uses an escape sequence, so
// 12 is sent as ESC [ 12 D.
void zv_hal_move_cursor_back(unsigned int n) {
    if (n == 0) {
        return;
    }
    if (n <= 4) {
        out("\b\b\b\b", n);
    } else {
        zv_printf(&zv_plat_print, "\x1b[%u", n);
        out("D", 1);
    }
}

void readline_init0(void) {
    for (int i = 0; i < kHistSize; i++) {
        ZV_STATE_VM(readline_hist)[i] = nullptr;
    }
}

const char *readline_get_history(size_t n) {
    return n < (size_t)kHistSize ? ZV_STATE_VM(readline_hist)[n] : nullptr;
}

// Stores a private copy, because the caller's buffer goes on changing. Empty lines and repeats of
// the newest entry are skipped, and if memory runs out the line is just not recorded.
void readline_push_history(const char *line) {
    if (line[0] == '\0') {
        return;
    }
    const char **hist = ZV_STATE_VM(readline_hist);
    if (hist[0] != nullptr && strcmp(hist[0], line) == 0) {
        return;
    }
    const size_t n = strlen(line);
    char *copy = (char *)m_malloc_maybe(n + 1);
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, line, n + 1);
    // Shifts from the oldest slot down so that no entry is overwritten before it has been moved.
    // The entry in the last slot drops out.
    for (int i = kHistSize - 1; i > 0; i--) {
        hist[i] = hist[i - 1];
    }
    hist[0] = copy;
}

// Text already in line is treated as earlier lines and kept out of editing. Only a start on an
// empty buffer turns auto-indent on; later calls with text in the buffer inherit that setting.
void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = line->len;
    rl.utf8_cont_chars = 0;
    rl.prompt = prompt;
    out_str(prompt);
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    } else {
        rl.auto_indent_state &= AUTO_INDENT_ENABLED;
    }
    if (rl.auto_indent_state & AUTO_INDENT_ENABLED) {
        auto_indent();
    }
}

// Handles one input byte and returns -1 while editing goes on, 0 when the line is finished, or the
// code of a control key the caller must act on.
int readline_process_char(int c) {
    if (c != '\r' && c != '\n') {
        rl.last_nl = 0;
    }
    const bool just_indented = (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) != 0;
    // The flag lasts for one key only, so a space or tab typed later acts normally.
    rl.auto_indent_state &= (uint8_t)~AUTO_INDENT_JUST_ADDED;

    if (rl.escape_seq == ESEQ_NONE) {
        // On an empty line these control keys are passed to the caller. Otherwise CTRL-A and
        // CTRL-E move the cursor, CTRL-C is still returned, and CTRL-B and CTRL-D are ignored.
        if (c >= CHAR_CTRL_A && c <= CHAR_CTRL_E && line_is_empty()) {
            return c;
        }
        switch (c) {
            case CHAR_CTRL_A:
                cursor_home();
                return -1;
            case CHAR_CTRL_C:
                return CHAR_CTRL_C;
            case CHAR_CTRL_E:
                cursor_end();
                return -1;
            case 0x0C:  // CTRL-L: clear the screen, show the line again
                out_str("\x1b[;H\x1b[2J");
                out_str(rl.prompt);
                out(buf() + rl.orig_line_len, len() - rl.orig_line_len);
                zv_hal_move_cursor_back(chars_in(buf() + rl.cursor_pos, len() - rl.cursor_pos));
                return -1;
            case '\r':
            case '\n':
                // The second half may arrive during the next readline call, which is why last_nl
                // survives readline_init. Two equal endings in a row count as two lines.
                if (rl.last_nl != 0 && rl.last_nl != c) {
                    // Second half of a CR LF or LF CR pair.
                    rl.last_nl = 0;
                    return -1;
                }
                rl.last_nl = (char)c;
                out_str("\r\n");
                // The offset skips earlier lines, so only the text edited in this call enters the
                // history. The terminator is needed because the history code reads a C string.
                readline_push_history(vstr_null_terminated_str(rl.line) + rl.orig_line_len);
                return 0;
            case 0x1B:
                rl.escape_seq = ESEQ_ESC;
                return -1;
            case 0x08:
            case 0x7F:
                backspace();
                return -1;
            case '\t': {
                // The indent is already in place, so a tab right after it, as in pasted code, is
                // dropped.
                if (just_indented) {
                    return -1;
                }
                const char before = rl.cursor_pos > rl.orig_line_len ? buf()[rl.cursor_pos - 1] : 0;
                // After "import " the space is where module names begin:
                // complete them rather than indenting.
                const bool import_line = len() - rl.orig_line_len >= 7 &&
                                         strncmp(buf() + rl.orig_line_len, "import ", 7) == 0;
                // After a space or tab there is no word to complete, so Tab inserts one indent
                // step instead. Typing "x = " and Tab adds four spaces, while "import " and Tab
                // asks for completions.
                if (!line_is_empty() && !import_line && (before == ' ' || before == '\t')) {
                    insert_bytes("    ", kIndent);
                } else {
                    complete();
                }
                return -1;
            }
            default:
                break;
        }
        if (c == ' ' && just_indented) {
            // Pasted indentation: the first space typed after an indent
            // takes back three of the inserted spaces instead.
            delete_before(kIndent - 1);
            return -1;
        }
        if (c >= 0x20) {
            insert_char((uint8_t)c);
        }
        return -1;
    }

    // Escape sequences arrive a byte at a time, with escape_seq remembering the progress between
    // calls. The Delete key's ESC [ 3 ~ passes through ESEQ_ESC, ESEQ_ESC_BRACKET and
    // ESEQ_ESC_BRACKET_DIGIT before it acts.
    switch (rl.escape_seq) {
        case ESEQ_ESC:
            rl.escape_seq = c == '[' ? ESEQ_ESC_BRACKET : c == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
            break;
        case ESEQ_ESC_BRACKET:
            if (c >= '0' && c <= '9') {
                rl.escape_seq_buf[0] = (char)c;
                rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
                break;
            }
            // Reset first, since a letter ends the sequence whether or not it is one handled here.
            rl.escape_seq = ESEQ_NONE;
            switch (c) {
                case 'A':
                    history_older();
                    break;
                case 'B':
                    history_newer();
                    break;
                case 'C':
                    cursor_right();
                    break;
                case 'D':
                    cursor_left();
                    break;
                case 'F':
                    cursor_end();
                    break;
                case 'H':
                    cursor_home();
                    break;
                default:
                    break;
            }
            break;
        case ESEQ_ESC_BRACKET_DIGIT:
            if (c == '~') {
                switch (rl.escape_seq_buf[0]) {
                    case '1':
                    case '7':
                        cursor_home();
                        break;
                    case '3':
                        delete_under_cursor();
                        break;
                    case '4':
                    case '8':
                        cursor_end();
                        break;
                    default:
                        break;
                }
            }
            rl.escape_seq = ESEQ_NONE;
            break;
        case ESEQ_ESC_O:
            if (c == 'F') {
                cursor_end();
            } else if (c == 'H') {
                cursor_home();
            }
            rl.escape_seq = ESEQ_NONE;
            break;
        default:
            rl.escape_seq = ESEQ_NONE;
            break;
    }
    return -1;
}

// Blocks until the line ends or a control key is returned. The edited text is left in line,
// without the final newline.
int readline(vstr_t *line, const char *prompt) {
    if (!serial_console_active()) {
        // No console to edit on (a single program run on the host): the
        // input ends at once, as CTRL-D on an empty line.
        return CHAR_CTRL_D;
    }
    readline_init(line, prompt);
    for (;;) {
        const int r = readline_process_char(zv_hal_stdin_rx_chr());
        if (r >= 0) {
            return r;
        }
    }
}
