// UART driver interface (interrupt-driven receive, polled send).
// Devices: cdc_acm_uart0 (the USB console, "Tarnwick Console": wired to the
// simulator's console), cdc_acm_uart1 ("Tarnwick Data"), uart136 (the board
// UART "uart@9d5000"). The receive callback runs in interrupt context when
// bytes arrive and reception is enabled; it drains the FIFO with
// uart_irq_update / uart_irq_rx_ready / uart_fifo_read.
#pragma once

#include <stdint.h>
#include <zephyr/device.h>

typedef void (*uart_irq_callback_user_data_t)(const struct device *dev, void *user_data);

// 0, or -ENOSYS when the device is not a UART.
int uart_irq_callback_user_data_set(const struct device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const struct device *dev);
void uart_irq_rx_disable(const struct device *dev);
void uart_irq_tx_enable(const struct device *dev);
void uart_irq_tx_disable(const struct device *dev);
// 1 (interrupt state latched).
int uart_irq_update(const struct device *dev);
// 1 when a received byte waits in the FIFO.
int uart_irq_rx_ready(const struct device *dev);
int uart_irq_tx_ready(const struct device *dev);
// Bytes moved (0..size).
int uart_fifo_read(const struct device *dev, uint8_t *rx_data, const int size);
int uart_fifo_fill(const struct device *dev, const uint8_t *tx_data, int size);
// Sends one byte, blocking while the host side does not take it.
void uart_poll_out(const struct device *dev, unsigned char out_char);
// 0 and a byte, or -1 when none waits.
int uart_poll_in(const struct device *dev, unsigned char *p_char);

#define UART_LINE_CTRL_DTR (1u << 2)
#define UART_LINE_CTRL_DCD (1u << 3)
#define UART_LINE_CTRL_DSR (1u << 4)
int uart_line_ctrl_get(const struct device *dev, uint32_t ctrl, uint32_t *val);
int uart_line_ctrl_set(const struct device *dev, uint32_t ctrl, uint32_t val);
