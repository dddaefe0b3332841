// Interrupt locking (see kernel.h).
#pragma once
#include <zephyr/kernel.h>
