// Bounds of the board's free RAM: from the end of the statically allocated
// data to the top of RAM (what the linker leaves for run-time allocation).
// On the host this is the board-RAM part of the simulated RAM region; its
// size comes from TW_RAM_SIZE.
#pragma once

#include <stdint.h>

uintptr_t z_free_ram_start(void);
uintptr_t z_free_ram_end(void);
