// The board's serial console on the host: this terminal (raw mode, restored
// on exit) or a pseudo-terminal. Received bytes go to the firmware's receive
// handler (port_console_set_rx_handler) in interrupt context and then to a
// queue read by port_console_read_byte_timeout; with no such handler but a
// driver on the USB console UART (cdc_acm_uart0), they go to that UART. CTRL-] on the terminal leaves the
// simulator; SIGUSR1 presses the reset button (the process starts again
// with reset cause "PIN").
#pragma once

namespace sim {

// Board mode: take over this terminal, or make a pseudo-terminal and print
// its path (pty = true). Also starts the signal thread.
void console_start(bool pty);

// Runner mode: SIGINT (CTRL-C in the terminal) reaches the firmware as a
// received 0x03 when it has a receive handler, else ends the process.
void runner_signals_start();

}  // namespace sim
