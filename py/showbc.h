// A disassembler for code units: one line per instruction, for tests and
// debugging. Operands are shown decoded: string-table indexes as the string,
// constants by repr, jumps as the absolute bytecode offset of their target.
//
// Line format: "<offset> <NAME>[ <operand>]" where offset counts from the
// first instruction. Children (nested code units) are printed after their
// parent when printing a raw code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/emitglue.h"
#include "py/print.h"

// Prints one instruction at ip (code_start = first instruction); returns the
// address of the next one.
const uint8_t *zv_bytecode_print_instr(const zv_print_t *print, const uint8_t *code_start, const uint8_t *ip,
                                       const zv_module_constants_t *cm);

// Prints the prelude summary and every instruction of a code unit of len bytes.
void zv_bytecode_print_code(const zv_print_t *print, const uint8_t *code, size_t len,
                            const zv_module_constants_t *cm);

// Prints a raw code and, recursively, its children.
void zv_bytecode_print(const zv_print_t *print, const zv_raw_code_t *rc, const zv_module_constants_t *cm);

// Length in bytes of the instruction at ip.
size_t zv_bytecode_instr_len(const uint8_t *ip);
