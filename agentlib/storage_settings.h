/* Storage monitoring settings (libdevaccess.so): the storage monitor's
 * interval and, per disk device, the error counts at which each of four error
 * kinds raises a fatal or a warning state. The caller owns the tables; the
 * service reads and writes them in this layout. */
#ifndef SOV_AGENTLIB_STORAGE_SETTINGS_H
#define SOV_AGENTLIB_STORAGE_SETTINGS_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Table sizes: the most devices the tables hold, and the bytes of one device
 * name (at most 29 characters and a NUL). */
#define SOV_STORAGE_MAX_DEVICES 1024
#define SOV_STORAGE_NAME_SIZE 30
#define SOV_STORAGE_KIND_COUNT 4

/* Error kinds, in table order. */
#define SOV_STORAGE_RECOVERED 0
#define SOV_STORAGE_NOT_READY 1
#define SOV_STORAGE_MEDIUM 2
#define SOV_STORAGE_HARDWARE 3

/* Enable flag of an error kind. */
#define SOV_STORAGE_MONITORED 1
#define SOV_STORAGE_NOT_MONITORED 2

/* The failures that WriteThreshold, ResetStorageService and
 * SetDefaultStorageService report; any other result is success. */
#define SOV_STORAGE_ERR_MONITOR (-1) /* the storage monitor did not take it */
#define SOV_STORAGE_ERR_WRITE (-2)   /* the settings could not be stored */

/* One device name, NUL-terminated within the 30 bytes. */
typedef char SOV_STORAGE_NAME[SOV_STORAGE_NAME_SIZE];

/* One error kind of one device. Thresholds are error counts. */
typedef struct {
    LONG fatal;   /* count that raises the fatal state */
    LONG warning; /* count that raises the warning */
    LONG enable;  /* SOV_STORAGE_MONITORED or SOV_STORAGE_NOT_MONITORED */
} SOV_STORAGE_KIND;

/* One device's thresholds: recovered, not-ready, medium, hardware errors. */
typedef struct {
    SOV_STORAGE_KIND kind[SOV_STORAGE_KIND_COUNT];
} SOV_STORAGE_THRESHOLD;

/* Fills the interval, the device count (0 to 1024), the first count names of
 * HD and the first count records of value. 0 on failure, nonzero on
 * success. HD and value hold SOV_STORAGE_MAX_DEVICES entries. */
int ReadThresholdFromFile(LONG *interval, LONG *count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value);

/* Stores the interval and the first count devices (names in HD, thresholds
 * in value) for the storage monitor. SOV_STORAGE_ERR_MONITOR or
 * SOV_STORAGE_ERR_WRITE on failure. */
int WriteThreshold(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, const SOV_STORAGE_THRESHOLD *value);

/* Resets device number (1-based, in the order of ReadThresholdFromFile) in
 * the storage monitor. Result codes as WriteThreshold. */
int ResetStorageService(int number);

/* Restores the default thresholds of device index (0-based): writes them into
 * value[index] and stores that device alone, then makes the storage monitor
 * take them. Result codes as WriteThreshold. */
int SetDefaultStorageService(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value,
                             int index);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(int) == 4, "results and device numbers are 32-bit");
static_assert(sizeof(SOV_STORAGE_NAME) == 30, "a device name is 30 bytes");
static_assert(sizeof(SOV_STORAGE_NAME[SOV_STORAGE_MAX_DEVICES]) == 30720, "the name table is 1024 x 30 bytes");
static_assert(alignof(SOV_STORAGE_NAME) == 1, "names are packed one after the other");
static_assert(sizeof(SOV_STORAGE_KIND) == 12, "SOV_STORAGE_KIND is three 32-bit fields");
static_assert(offsetof(SOV_STORAGE_KIND, fatal) == 0 && offsetof(SOV_STORAGE_KIND, warning) == 4 &&
                  offsetof(SOV_STORAGE_KIND, enable) == 8,
              "SOV_STORAGE_KIND field order");
static_assert(sizeof(SOV_STORAGE_THRESHOLD) == 48, "SOV_STORAGE_THRESHOLD is four error kinds");
static_assert(offsetof(SOV_STORAGE_THRESHOLD, kind[SOV_STORAGE_RECOVERED]) == 0 &&
                  offsetof(SOV_STORAGE_THRESHOLD, kind[SOV_STORAGE_NOT_READY]) == 12 &&
                  offsetof(SOV_STORAGE_THRESHOLD, kind[SOV_STORAGE_MEDIUM]) == 24 &&
                  offsetof(SOV_STORAGE_THRESHOLD, kind[SOV_STORAGE_HARDWARE]) == 36,
              "SOV_STORAGE_THRESHOLD kind order");
static_assert(sizeof(SOV_STORAGE_THRESHOLD[SOV_STORAGE_MAX_DEVICES]) == 49152,
              "the threshold table is 1024 x 4 x 3 32-bit fields");
#endif

#endif
