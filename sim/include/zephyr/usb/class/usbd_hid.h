// USB HID class device (device HID0 = DEVICE_DT_GET(DT_NODELABEL(hid_dev_0))).
// Input reports submitted after the host configured the device are recorded
// by the simulated host; input_report_done runs after each one.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

#define HID_REPORT_TYPE_INPUT 1
#define HID_REPORT_TYPE_OUTPUT 2
#define HID_REPORT_TYPE_FEATURE 3

struct hid_device_ops {
    void (*iface_ready)(const struct device *dev, const bool ready);
    int (*get_report)(const struct device *dev, const uint8_t type, const uint8_t id, const uint16_t len,
                      uint8_t *const buf);
    int (*set_report)(const struct device *dev, const uint8_t type, const uint8_t id, const uint16_t len,
                      const uint8_t *const buf);
    void (*set_idle)(const struct device *dev, const uint8_t id, const uint32_t duration);
    uint32_t (*get_idle)(const struct device *dev, const uint8_t id);
    void (*set_protocol)(const struct device *dev, const uint8_t proto);
    void (*input_report_done)(const struct device *dev, const uint8_t *const report);
    void (*output_report)(const struct device *dev, const uint16_t len, const uint8_t *const buf);
    void (*sof)(const struct device *dev);
};

// 0; -EALREADY if registered twice; -EINVAL without descriptor or ops.
int hid_device_register(const struct device *dev, const uint8_t *const rdesc, const uint16_t rsize,
                        const struct hid_device_ops *const ops);
// 0; -EACCES before the host configured the device.
int hid_device_submit_report(const struct device *dev, const uint16_t size, const uint8_t *const report);
