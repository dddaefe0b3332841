// Retained memory: RAM that keeps its contents through warm resets (a
// reboot, the reset button) and holds noise after power-on. On the host the
// contents travel to the restarted process; a fresh process is a power-on.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

ssize_t retained_mem_size(const struct device *dev);
// 0, or -EINVAL for a range beyond the memory.
int retained_mem_read(const struct device *dev, off_t offset, uint8_t *buffer, size_t size);
int retained_mem_write(const struct device *dev, off_t offset, const uint8_t *buffer, size_t size);
int retained_mem_clear(const struct device *dev);
