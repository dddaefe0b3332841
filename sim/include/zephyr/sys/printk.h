// The RTOS log: diagnostic lines of the firmware. On the host they go to
// the destination named by TW_LOG ("stderr" or a file path; none by
// default) and to an in-memory record that tests can read.
#pragma once

void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
