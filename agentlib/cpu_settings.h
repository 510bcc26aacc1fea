/* CPU load monitoring settings (libhwprobe.so): the sampling cycle and, per
 * row (0 = the whole machine, k = processor k), whether load is monitored and
 * its report and reset thresholds. */
#ifndef SOV_AGENTLIB_CPU_SETTINGS_H
#define SOV_AGENTLIB_CPU_SETTINGS_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* What GetCpuDataFromRegistry reports. */
typedef struct {
    LONG sampling;    /* sampling setting (one of the console's choices) */
    LONG period;      /* averaging period in seconds */
    LONG startRow;    /* row the reported thresholds belong to */
    LONG enable;      /* nonzero: that row is monitored */
    LONG cpuCount;    /* processors; rows 1..cpuCount are CPU1..CPUn */
    LONG fatalReport; /* thresholds of row startRow */
    LONG fatalReset;
    LONG warningReport;
    LONG warningReset;
    LONG reserved; /* zeroed by the caller, not read back */
} SOV_CPU_DATA;

/* One row's settings. */
typedef struct {
    LONG enable; /* 1 monitored, 0 not */
    LONG fatalReport;
    LONG fatalReset;
    LONG warningReport;
    LONG warningReset;
} SOV_CPU_THRESHOLD;

/* Sampling cycle. */
typedef struct {
    LONG sampling;
    LONG period; /* seconds */
} SOV_CPU_CYCLE;

/* Result bits of TestInputCpuParameter. */
#define CPU_ERR_FATAL_BIG 0x001
#define CPU_ERR_WARNING_SMALL 0x010
#define CPU_ERR_ORDER 0x100

/* Fills the record; 1 means the settings cannot be read, any other value
 * success. */
int GetCpuDataFromRegistry(SOV_CPU_DATA *data);
/* Fills the record with the row's settings; nonzero on success. */
int GetCpuThreshold(int row, SOV_CPU_THRESHOLD *threshold);
/* 0 when the thresholds are acceptable, else CPU_ERR_* bits. */
int TestInputCpuParameter(const SOV_CPU_THRESHOLD *threshold);
/* Stores the row's settings; nonzero on success, 0 on failure. */
int PutCpuThreshold(int row, const SOV_CPU_THRESHOLD *threshold);
/* Stores the sampling cycle; nonzero on success, 0 on failure. */
int PutCycletoReg(const SOV_CPU_CYCLE *cycle);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(int) == 4, "results and row numbers are 32-bit");
static_assert(sizeof(SOV_CPU_DATA) == 40, "SOV_CPU_DATA is ten 32-bit fields");
static_assert(offsetof(SOV_CPU_DATA, sampling) == 0 && offsetof(SOV_CPU_DATA, period) == 4 &&
                  offsetof(SOV_CPU_DATA, startRow) == 8 && offsetof(SOV_CPU_DATA, enable) == 12 &&
                  offsetof(SOV_CPU_DATA, cpuCount) == 16 && offsetof(SOV_CPU_DATA, fatalReport) == 20 &&
                  offsetof(SOV_CPU_DATA, fatalReset) == 24 && offsetof(SOV_CPU_DATA, warningReport) == 28 &&
                  offsetof(SOV_CPU_DATA, warningReset) == 32 && offsetof(SOV_CPU_DATA, reserved) == 36,
              "SOV_CPU_DATA field order");
static_assert(sizeof(SOV_CPU_THRESHOLD) == 20, "SOV_CPU_THRESHOLD is five 32-bit fields");
static_assert(offsetof(SOV_CPU_THRESHOLD, enable) == 0 && offsetof(SOV_CPU_THRESHOLD, fatalReport) == 4 &&
                  offsetof(SOV_CPU_THRESHOLD, fatalReset) == 8 && offsetof(SOV_CPU_THRESHOLD, warningReport) == 12 &&
                  offsetof(SOV_CPU_THRESHOLD, warningReset) == 16,
              "SOV_CPU_THRESHOLD field order");
static_assert(sizeof(SOV_CPU_CYCLE) == 8, "SOV_CPU_CYCLE is two 32-bit fields");
static_assert(offsetof(SOV_CPU_CYCLE, sampling) == 0 && offsetof(SOV_CPU_CYCLE, period) == 4,
              "SOV_CPU_CYCLE field order");
#endif

#endif
