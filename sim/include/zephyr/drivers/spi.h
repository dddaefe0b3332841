// SPI controller interface. Device: spi131 ("spi@9a6000"). The simulated bus
// clocks the transmit buffers out (0x00 where none is given) and fills the
// receive buffers from the attached target, or 0xFF with no target. The
// asynchronous form raises the poll signal with the result when done.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <zephyr/device.h>
#include <zephyr/kernel.h>

#define SPI_OP_MODE_MASTER 0u
#define SPI_MODE_CPOL (1u << 1)
#define SPI_MODE_CPHA (1u << 2)
#define SPI_MODE_LOOP (1u << 3)
#define SPI_TRANSFER_MSB 0u
#define SPI_TRANSFER_LSB (1u << 4)
#define SPI_WORD_SIZE_SHIFT 5
#define SPI_WORD_SET(n) ((n) << SPI_WORD_SIZE_SHIFT)
#define SPI_WORD_SIZE_GET(op) (((op) >> SPI_WORD_SIZE_SHIFT) & 0x3F)

struct spi_cs_control {
    const struct device *gpio_port;
    uint32_t gpio_pin;
    uint32_t delay;
};

struct spi_config {
    uint32_t frequency;
    uint16_t operation;
    uint16_t slave;
    struct spi_cs_control cs;
};

struct spi_buf {
    void *buf;
    size_t len;
};

struct spi_buf_set {
    const struct spi_buf *buffers;
    size_t count;
};

int spi_transceive(const struct device *dev, const struct spi_config *config, const struct spi_buf_set *tx_bufs,
                   const struct spi_buf_set *rx_bufs);
int spi_transceive_signal(const struct device *dev, const struct spi_config *config,
                          const struct spi_buf_set *tx_bufs, const struct spi_buf_set *rx_bufs,
                          struct k_poll_signal *sig);
int spi_release(const struct device *dev, const struct spi_config *config);
