// USB mass-storage class: logical units over disks of the disk access layer.
#pragma once

#include <zephyr/storage/disk_access.h>

struct usbd_msc_lun {
    const char *disk;
    const char *vendor;
    const char *product;
    const char *revision;
};

#define USBD_DEFINE_MSC_LUN(id, disk_name, t_vendor, t_product, t_revision) \
    const struct usbd_msc_lun usbd_msc_lun_##id = {(disk_name), (t_vendor), (t_product), (t_revision)}
