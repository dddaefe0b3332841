// The compiler: parse tree to bytecode.
//
// Every scope of a source goes through four passes (scope analysis, stack
// sizing, code sizing, emitting; the last repeats until the code stops
// shrinking). Compile-time errors are SyntaxErrors carrying one traceback entry
// (source file, line, scope name); only the first one found is reported. The
// parse tree is always cleared before these functions return or raise.
#pragma once

#include "py/emitglue.h"
#include "py/obj.h"
#include "py/parse.h"
#include "py/qstr.h"

// Compiles a whole tree into a function for the module body, bound to a new
// module context whose globals are the current globals.
zv_obj_t zv_compile(zv_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

// Compiles a tree into the raw code of its module body and fills the string and
// constant tables of context (whose module part the caller sets up).
zv_raw_code_t *zv_compile_to_raw_code(zv_parse_tree_t *parse_tree, qstr source_file, bool is_repl,
                                      zv_module_context_t *context);
