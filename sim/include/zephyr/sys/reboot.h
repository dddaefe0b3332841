// Board reboot. On the host a warm reboot starts the process again from the
// top with the same arguments (reset cause "software"); with TW_REBOOT=exit
// the process ends with status 0xB0 instead, for an outside harness.
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

[[noreturn]] void sys_reboot(int type);
