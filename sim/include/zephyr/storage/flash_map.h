// Flash areas (fixed partitions of the device tree). The simulated board
// defines none on its non-volatile memory, so the whole device is free for
// the drive.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <zephyr/device.h>

struct flash_area {
    uint8_t fa_id;
    uint8_t fa_device_id;
    off_t fa_off;
    size_t fa_size;
    const struct device *fa_dev;
};

typedef void (*flash_area_cb_t)(const struct flash_area *fa, void *user_data);

void flash_area_foreach(flash_area_cb_t cb, void *user_data);
// 0 and *fa, or -ENOENT.
int flash_area_open(uint8_t id, const struct flash_area **fa);
void flash_area_close(const struct flash_area *fa);
const struct device *flash_area_get_device(const struct flash_area *fa);
// Offsets are relative to the area; ranges outside it give -EINVAL.
int flash_area_read(const struct flash_area *fa, off_t off, void *dst, size_t len);
int flash_area_write(const struct flash_area *fa, off_t off, const void *src, size_t len);
int flash_area_erase(const struct flash_area *fa, off_t off, size_t len);
