// I2C controller interface. Device: i2c130 ("i2c@9a5000"). Targets on the
// simulated bus are attached by the simulator (TW_I2C_DEVICES="0x3c,0x68"
// attaches register-file targets: a write sets the register pointer then
// stores bytes, a read returns bytes from the pointer on). A transfer to an
// address nobody answers gives -EIO.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

#define I2C_MSG_WRITE 0u
#define I2C_MSG_READ (1u << 0)
#define I2C_MSG_RW_MASK (1u << 0)
#define I2C_MSG_STOP (1u << 1)
#define I2C_MSG_RESTART (1u << 2)
#define I2C_MSG_ADDR_10_BITS (1u << 3)

#define I2C_SPEED_STANDARD 1u
#define I2C_SPEED_FAST 2u
#define I2C_SPEED_SET(speed) (((speed) << 1) & (7u << 1))
#define I2C_MODE_CONTROLLER (1u << 4)

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

// 0, -EIO (no acknowledge), -EINVAL, -ENODEV.
int i2c_transfer(const struct device *dev, struct i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);
int i2c_configure(const struct device *dev, uint32_t dev_config);
