// USB device stack ("device_next") as the firmware uses it: one device
// context with string descriptors and configurations, class instances
// registered by name per speed, a message callback. On the host there is no
// bus: usbd_enable makes the simulated host enumerate the device from the
// USB thread shortly afterwards (USBD_MSG_VBUS_READY, USBD_MSG_RESET,
// USBD_MSG_CONFIGURATION), unless TW_USB_HOST=none. Class instances known to
// this stack: "cdc_acm_0", "cdc_acm_1", "msc_0", "hid_0".
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>

enum usbd_speed {
    USBD_SPEED_FS = 1,
    USBD_SPEED_HS = 2,
    USBD_SPEED_SS = 3,
};

enum usbd_str_desc_utype {
    USBD_DUT_STRING_LANG,
    USBD_DUT_STRING_MANUFACTURER,
    USBD_DUT_STRING_PRODUCT,
    USBD_DUT_STRING_SERIAL_NUMBER,
    USBD_DUT_STRING_CONFIG,
    USBD_DUT_STRING_INTERFACE,
};

struct usbd_desc_node {
    struct usbd_desc_node *next;
    enum usbd_str_desc_utype utype;
    const char *text;  // null for the language descriptor
    uint16_t lang;
};

#define USB_SCD_SELF_POWERED (1u << 6)
#define USB_SCD_REMOTE_WAKEUP (1u << 5)
#define USB_SCD_RESERVED (1u << 7)

struct usbd_config_node {
    struct usbd_config_node *next;
    uint8_t attributes;
    uint8_t max_power;  // units of 2 mA
    struct usbd_desc_node *desc;
    uint8_t value;
};

enum usbd_msg_type {
    USBD_MSG_VBUS_READY,
    USBD_MSG_VBUS_REMOVED,
    USBD_MSG_RESUME,
    USBD_MSG_SUSPEND,
    USBD_MSG_RESET,
    USBD_MSG_SOF,
    USBD_MSG_UDC_ERROR,
    USBD_MSG_STACK_ERROR,
    USBD_MSG_CDC_ACM_LINE_CODING,
    USBD_MSG_CDC_ACM_CONTROL_LINE_STATE,
    USBD_MSG_DFU_APP_DETACH,
    USBD_MSG_DFU_DOWNLOAD_COMPLETED,
    USBD_MSG_CONFIGURATION,
    USBD_MSG_MAX_NUMBER,
};

struct usbd_msg {
    enum usbd_msg_type type;
    union {
        int status;
        const struct device *dev;
    };
};

struct usbd_context;
typedef void (*usbd_msg_cb_t)(struct usbd_context *const ctx, const struct usbd_msg *const msg);

#define USBD_MAX_CLASSES 8

struct usbd_context {
    const char *name;
    const struct device *dev;  // the controller
    uint16_t vid, pid;
    uint16_t bcd_device;
    uint8_t code_triple[3][3];  // [speed][class, subclass, protocol]
    bool self_powered;
    bool initialised;
    bool enabled;
    bool configured;
    bool suspended;
    usbd_msg_cb_t msg_cb;
    struct usbd_desc_node *descriptors;
    struct usbd_config_node *configs[3];
    const char *classes[3][USBD_MAX_CLASSES];
};

#define USBD_DEVICE_DEFINE(device_name, udc_dev, vid_, pid_) \
    struct usbd_context device_name = {#device_name, (udc_dev), (vid_), (pid_), 0, {}, false, false, false, false, false, nullptr, nullptr, {}, {}}

#define USBD_DESC_LANG_DEFINE(name) struct usbd_desc_node name = {nullptr, USBD_DUT_STRING_LANG, nullptr, 0x0409}
#define USBD_DESC_STRING_DEFINE(name, string, type) struct usbd_desc_node name = {nullptr, (type), (string), 0}
#define USBD_DESC_MANUFACTURER_DEFINE(name, string) USBD_DESC_STRING_DEFINE(name, string, USBD_DUT_STRING_MANUFACTURER)
#define USBD_DESC_PRODUCT_DEFINE(name, string) USBD_DESC_STRING_DEFINE(name, string, USBD_DUT_STRING_PRODUCT)
#define USBD_DESC_SERIAL_NUMBER_DEFINE(name) USBD_DESC_STRING_DEFINE(name, "", USBD_DUT_STRING_SERIAL_NUMBER)
#define USBD_DESC_CONFIG_DEFINE(name, string) USBD_DESC_STRING_DEFINE(name, string, USBD_DUT_STRING_CONFIG)
#define USBD_CONFIGURATION_DEFINE(name, attrib, power, desc_nd) \
    struct usbd_config_node name = {nullptr, (uint8_t)(attrib), (uint8_t)(power), (desc_nd), 0}

// All return 0 or a negative errno: -EALREADY when added twice or after
// usbd_init where not allowed, -ENOENT for an unknown class name, -EPERM
// when the device is not initialised (enable) or already enabled.
int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *dn);
int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cd);
int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg);
int usbd_unregister_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg);
int usbd_device_set_code_triple(struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class,
                                uint8_t subclass, uint8_t protocol);
int usbd_device_set_vid(struct usbd_context *ctx, uint16_t vid);
int usbd_device_set_pid(struct usbd_context *ctx, uint16_t pid);
int usbd_device_set_bcd_device(struct usbd_context *ctx, uint16_t bcd);
int usbd_self_powered(struct usbd_context *ctx, bool status);
int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb);
int usbd_init(struct usbd_context *ctx);
int usbd_enable(struct usbd_context *ctx);
int usbd_disable(struct usbd_context *ctx);
int usbd_shutdown(struct usbd_context *ctx);
bool usbd_can_detect_vbus(struct usbd_context *ctx);
enum usbd_speed usbd_caps_speed(struct usbd_context *ctx);
bool usbd_is_suspended(struct usbd_context *ctx);
const char *usbd_msg_type_string(enum usbd_msg_type type);
