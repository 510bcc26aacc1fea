/* File-system monitoring settings (libhwprobe.so): the monitor's interval
 * and, per mounted file system, whether it is monitored and its fatal and
 * warning thresholds, kept both as usage percent and as free space. */
#ifndef SOV_AGENTLIB_FILESYSTEM_SETTINGS_H
#define SOV_AGENTLIB_FILESYSTEM_SETTINGS_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

#define SOV_FS_PATH_SIZE 4096
#define SOV_FS_TEXT_SIZE 1024

/* Modes of a record. */
#define SOV_FS_MODE_OFF 2     /* not monitored */
#define SOV_FS_MODE_PERCENT 3 /* thresholds given as usage percent */
#define SOV_FS_MODE_SPACE 4   /* thresholds given as free space in MiB */

/* One file system. A list of them is linked through next; every record of a
 * list is allocated with malloc (the caller's first one too) and the whole
 * list is released with FreeMemofStruct. */
typedef struct SOV_FS_THRESHOLD {
    char path[SOV_FS_PATH_SIZE]; /* mount path, NUL-terminated */
    char text[SOV_FS_TEXT_SIZE]; /* the service's own description */
    LONG fatalReportSpace;       /* free MiB at which the fatal state is reported */
    LONG fatalResetSpace;
    LONG fatalReportPercent; /* usage percent at which the fatal state is reported */
    LONG fatalResetPercent;
    LONG mode; /* SOV_FS_MODE_* */
    LONG warningReportSpace;
    LONG warningResetSpace;
    LONG warningReportPercent;
    LONG warningResetPercent;
    LONG spare;
    struct SOV_FS_THRESHOLD *next;
} SOV_FS_THRESHOLD;

/* Result bits of TestInputFilesysParameter. */
#define FS_ERR_INTERVAL 0x1
#define FS_ERR_FATAL_BIG 0x10
#define FS_ERR_WARNING_SMALL 0x100
#define FS_ERR_ORDER 0x1000
#define FS_ERR_CHECK_FAILED 0x10000

/* Fills the caller's first record with the first file system, appends one
 * record per further file system, and stores the interval. 1 on success. */
int File_ReadThresholdFromFile(SOV_FS_THRESHOLD *first, LONG *interval);
/* 0 when the interval and every record are acceptable, else FS_ERR_* bits. */
int TestInputFilesysParameter(const SOV_FS_THRESHOLD *head, LONG interval);
/* Stores the interval and every record, and makes the file-system monitor
 * reload them. -2 when writing failed; any other result means stored. */
int ResetFilesysService(const SOV_FS_THRESHOLD *head, LONG interval);
/* Frees every record of the list, the first included, and sets *head to
 * null. */
void FreeMemofStruct(SOV_FS_THRESHOLD **head);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(int) == 4, "results are 32-bit");
static_assert(sizeof(void *) == 8, "the record is laid out for 64-bit pointers");
static_assert(sizeof(SOV_FS_THRESHOLD) == 5168, "SOV_FS_THRESHOLD: path, text, ten 32-bit fields, next");
static_assert(offsetof(SOV_FS_THRESHOLD, path) == 0 && offsetof(SOV_FS_THRESHOLD, text) == 4096 &&
                  offsetof(SOV_FS_THRESHOLD, fatalReportSpace) == 5120 &&
                  offsetof(SOV_FS_THRESHOLD, fatalResetSpace) == 5124 &&
                  offsetof(SOV_FS_THRESHOLD, fatalReportPercent) == 5128 &&
                  offsetof(SOV_FS_THRESHOLD, fatalResetPercent) == 5132 && offsetof(SOV_FS_THRESHOLD, mode) == 5136 &&
                  offsetof(SOV_FS_THRESHOLD, warningReportSpace) == 5140 &&
                  offsetof(SOV_FS_THRESHOLD, warningResetSpace) == 5144 &&
                  offsetof(SOV_FS_THRESHOLD, warningReportPercent) == 5148 &&
                  offsetof(SOV_FS_THRESHOLD, warningResetPercent) == 5152 &&
                  offsetof(SOV_FS_THRESHOLD, spare) == 5156 && offsetof(SOV_FS_THRESHOLD, next) == 5160,
              "SOV_FS_THRESHOLD field order");
#endif

#endif
