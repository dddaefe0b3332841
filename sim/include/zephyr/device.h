// Device model: every peripheral is a `struct device` found by its device
// tree node label (DEVICE_DT_GET(DT_NODELABEL(x))) or by name
// (device_get_binding). Devices of the simulated board:
//
//   node label        name                   what
//   gpio0             "gpio@938000"          GPIO port 0 (P0_00..P0_11)
//   gpio6             "gpio@938c00"          GPIO port 6 (P6_00..P6_13)
//   gpio9             "gpio@939200"          GPIO port 9 (P9_00..P9_05)
//   mram_controller   "mram-controller"      non-volatile memory (flash API)
//   retained_mem0     "retained-mem"         retained RAM (32 bytes)
//   cdc_acm_uart0     "cdc_acm_uart0"        USB serial "Tarnwick Console" (the console)
//   cdc_acm_uart1     "cdc_acm_uart1"        USB serial "Tarnwick Data"
//   uart136           "uart@9d5000"          board UART
//   i2c130            "i2c@9a5000"           board I2C controller
//   spi131            "spi@9a6000"           board SPI controller
//   usbhs             "usbhs"                USB device controller
//   hid_dev_0         "HID0"                 USB HID device
//
// A device's `api` is non-null when a driver is bound. Readiness can be
// switched by the simulator (unplugging, failed drivers).
#pragma once

#include <stdbool.h>
#include <stddef.h>

struct device {
    const char *name;
    const void *api;
    void *data;
    bool *ready;
};

#define DT_NODELABEL(label) label
#define _SIM_DEVICE_OF(node) (&_sim_device_##node)
#define DEVICE_DT_GET(node) _SIM_DEVICE_OF(node)  // expands DT_NODELABEL first
#define DEVICE_DT_GET_OR_NULL(node) DEVICE_DT_GET(node)

extern const struct device _sim_device_gpio0;
extern const struct device _sim_device_gpio6;
extern const struct device _sim_device_gpio9;
extern const struct device _sim_device_mram_controller;
extern const struct device _sim_device_retained_mem0;
extern const struct device _sim_device_cdc_acm_uart0;
extern const struct device _sim_device_cdc_acm_uart1;
extern const struct device _sim_device_uart136;
extern const struct device _sim_device_i2c130;
extern const struct device _sim_device_spi131;
extern const struct device _sim_device_usbhs;
extern const struct device _sim_device_hid_dev_0;

bool device_is_ready(const struct device *dev);
// The device with that name, or null (also when it is not ready).
const struct device *device_get_binding(const char *name);
