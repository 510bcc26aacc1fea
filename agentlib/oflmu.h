/* Off-line maintenance utility OFLMU (libdevaccessipmi.so): whether the
 * utility is installed, and whether it starts at the server's next boot. */
#ifndef SOV_AGENTLIB_OFLMU_H
#define SOV_AGENTLIB_OFLMU_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Results of GetInstallStatus. Any other value than these two also means
 * installed. */
#define OFLMU_STATUS_UNREADABLE (-1)
#define OFLMU_NOT_INSTALLED 0

/* Boot mode filled in by GetUtlBootMode: the utility starts at the next boot. */
#define OFLMU_BOOT_UTILITY 1

/* The mode pairs OFLMUSetMode takes (first, second). */
#define OFLMU_MODE_REBOOT_NOW_FIRST 0x11 /* with 1: start the utility, a reboot follows at once */
#define OFLMU_MODE_NEXT_BOOT_FIRST 1     /* with 1: start the utility at the next boot */
#define OFLMU_MODE_OFF_FIRST 0           /* with 0: boot the system as usual */

/* -1 when the status cannot be read, 0 not installed, anything else
 * installed. */
LONG GetInstallStatus(void);
/* Stores the boot mode through the pointer; 0 on failure (nothing stored),
 * any other result success. */
LONG GetUtlBootMode(LONG *mode);
/* Sets the mode of the next boot; 0 on success, any other result failure. */
LONG OFLMUSetMode(LONG first, LONG second);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(LONG) == 4, "results, the boot mode and the mode values are signed 32-bit");
#endif

#endif
