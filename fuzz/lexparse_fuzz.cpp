// Lexer and parser on arbitrary bytes: every token of the input, then a
// parse as a file (or, chosen by the first byte, as an expression or a
// single interactive statement), and the parse tree released.
#include "fuzz/driver.h"
#include "py/lexer.h"
#include "py/parse.h"
#include "py/qstr.h"

const FuzzLimits fuzz_limits = {64 * 1024, 4 * 1024, 100, 1000, 1000000};

void fuzz_target_run(const uint8_t *data, size_t size) {
    qstr name = qstr_from_str("<fuzz>");
    zv_lexer_t *lex = zv_lexer_new_from_str_len(name, (const char *)data, size, 0);
    // Every token kind is returned once the source ends; bound the walk in
    // case a fault made the lexer repeat itself.
    for (size_t n = 0; lex->tok_kind != ZV_TOKEN_END; n++) {
        if (n > 4 * size + 64) {
            __builtin_trap();
        }
        zv_lexer_to_next(lex);
    }
    zv_lexer_free(lex);

    zv_parse_input_kind_t kind = ZV_PARSE_FILE_INPUT;
    if (size > 0 && data[0] == '\x01') {
        kind = ZV_PARSE_EVAL_INPUT;
    } else if (size > 0 && data[0] == '\x02') {
        kind = ZV_PARSE_SINGLE_INPUT;
    }
    lex = zv_lexer_new_from_str_len(name, (const char *)data, size, 0);
    zv_parse_tree_t tree = zv_parse(lex, kind);
    zv_parse_tree_clear(&tree);
}
