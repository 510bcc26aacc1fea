/* IPMI temperature and voltage sensors (libdevaccessipmi.so): sensor names,
 * thresholds and their limits, and whether the agent monitors each sensor. */
#ifndef SOV_AGENTLIB_IPMI_H
#define SOV_AGENTLIB_IPMI_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* In a threshold field: the sensor has no such threshold. In MonitorFlag:
 * the sensor cannot be monitored. */
#define SOV_IPMI_NOT_PRESENT 0xFFFFFFu

/* Room the callers give the tables. The location calls list at most as many
 * sensors as the name table holds; a threshold call refuses a count larger
 * than its threshold table holds. */
#define SOV_IPMI_TEMP_RECORDS 164      /* temperature names and thresholds */
#define SOV_IPMI_VOLT_NAME_RECORDS 144 /* voltage names */
#define SOV_IPMI_VOLT_RECORDS 128      /* voltage thresholds */

/* One temperature sensor's name; the tail belongs to the service. */
typedef struct {
    char SensorName[128]; /* NUL-terminated display name */
    BYTE ServiceData[32];
} TEMPSENSORTABLE;

/* One temperature sensor's thresholds, at the index of its name record. The
 * Reserved fields belong to the service. Thresholds and limits are signed;
 * absent thresholds hold SOV_IPMI_NOT_PRESENT. */
typedef struct {
    DWORD Reserved0;
    DWORD Reserved4;
    DWORD ChangeFlag;  /* 1: the thresholds are to be written */
    DWORD MonitorFlag; /* 1 monitored, 0 not, SOV_IPMI_NOT_PRESENT not available */
    DWORD Reserved16;
    DWORD Reserved20;
    LONG UpperFatal;
    LONG UpperWarning;
    LONG LowerWarning;
    LONG LowerFatal;
    LONG Reserved40;
    LONG UpperMax; /* bounds of the two upper thresholds, inclusive */
    LONG UpperMin;
    LONG LowerMax; /* bounds of the two lower thresholds, inclusive */
    LONG LowerMin;
    BYTE Reserved60;
    BYTE Settable; /* 1: the thresholds may be changed */
    BYTE Reserved62[2];
} SOVAIPMITEMPTHRESHDATA;

/* One voltage sensor's name; the tail belongs to the service. */
typedef struct {
    char SensorName[128];
    BYTE ServiceData[16];
} VOLTSENSORTABLE;

/* One voltage sensor's thresholds: the temperature record's fields up to
 * LowerMin, then Settable at offset 64. */
typedef struct {
    DWORD Reserved0;
    DWORD Reserved4;
    DWORD ChangeFlag;
    DWORD MonitorFlag;
    DWORD Reserved16;
    DWORD Reserved20;
    LONG UpperFatal;
    LONG UpperWarning;
    LONG LowerWarning;
    LONG LowerFatal;
    LONG Reserved40;
    LONG UpperMax;
    LONG UpperMin;
    LONG LowerMax;
    LONG LowerMin;
    DWORD Reserved60;
    BYTE Settable;
    BYTE Reserved65[15];
} SOVAIPMIVOLTTHRESHDATA;

/* Fills the name table and the count; nonzero on success. */
int GetIpmiTempLocation(DWORD *count, TEMPSENSORTABLE *names);
/* Fills one threshold record per listed sensor (names as the location call
 * left them); greater than 0 on success. */
int TempGetIpmiThreshold(TEMPSENSORTABLE *names, SOVAIPMITEMPTHRESHDATA *data, DWORD count);
/* Applies MonitorFlag of every record and the thresholds of the records whose
 * ChangeFlag is 1; greater than 0 on success, nothing applied on failure. */
int TempSetIpmiThreshold(SOVAIPMITEMPTHRESHDATA *data, DWORD count);

/* The same for the voltage sensors; nonzero on success. */
int GetIpmiVoltLocation(DWORD *count, VOLTSENSORTABLE *names);
int VoltGetIpmiThreshold(VOLTSENSORTABLE *names, SOVAIPMIVOLTTHRESHDATA *data, DWORD count);
int VoltpSetIpmiThreshold(SOVAIPMIVOLTTHRESHDATA *data, DWORD count);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(TEMPSENSORTABLE) == 160, "TEMPSENSORTABLE is 160 bytes");
static_assert(offsetof(TEMPSENSORTABLE, SensorName) == 0 && offsetof(TEMPSENSORTABLE, ServiceData) == 128,
              "TEMPSENSORTABLE: name, then the service's bytes");
static_assert(sizeof(VOLTSENSORTABLE) == 144, "VOLTSENSORTABLE is 144 bytes");
static_assert(offsetof(VOLTSENSORTABLE, SensorName) == 0 && offsetof(VOLTSENSORTABLE, ServiceData) == 128,
              "VOLTSENSORTABLE: name, then the service's bytes");

#define SOV_IPMI_COMMON_OFFSETS(T)                                                                                     \
    static_assert(offsetof(T, Reserved0) == 0 && offsetof(T, Reserved4) == 4, #T ": service fields");                  \
    static_assert(offsetof(T, ChangeFlag) == 8, #T ": ChangeFlag at 8");                                               \
    static_assert(offsetof(T, MonitorFlag) == 12, #T ": MonitorFlag at 12");                                           \
    static_assert(offsetof(T, Reserved16) == 16 && offsetof(T, Reserved20) == 20, #T ": service fields");              \
    static_assert(offsetof(T, UpperFatal) == 24, #T ": UpperFatal at 24");                                             \
    static_assert(offsetof(T, UpperWarning) == 28, #T ": UpperWarning at 28");                                         \
    static_assert(offsetof(T, LowerWarning) == 32, #T ": LowerWarning at 32");                                         \
    static_assert(offsetof(T, LowerFatal) == 36, #T ": LowerFatal at 36");                                             \
    static_assert(offsetof(T, Reserved40) == 40, #T ": service field at 40");                                          \
    static_assert(offsetof(T, UpperMax) == 44, #T ": UpperMax at 44");                                                 \
    static_assert(offsetof(T, UpperMin) == 48, #T ": UpperMin at 48");                                                 \
    static_assert(offsetof(T, LowerMax) == 52, #T ": LowerMax at 52");                                                 \
    static_assert(offsetof(T, LowerMin) == 56, #T ": LowerMin at 56")

SOV_IPMI_COMMON_OFFSETS(SOVAIPMITEMPTHRESHDATA);
static_assert(sizeof(SOVAIPMITEMPTHRESHDATA) == 64, "SOVAIPMITEMPTHRESHDATA is 64 bytes");
static_assert(offsetof(SOVAIPMITEMPTHRESHDATA, Reserved60) == 60, "temperature: service byte at 60");
static_assert(offsetof(SOVAIPMITEMPTHRESHDATA, Settable) == 61, "temperature: Settable at 61");
static_assert(offsetof(SOVAIPMITEMPTHRESHDATA, Reserved62) == 62, "temperature: service bytes at 62");

SOV_IPMI_COMMON_OFFSETS(SOVAIPMIVOLTTHRESHDATA);
static_assert(sizeof(SOVAIPMIVOLTTHRESHDATA) == 80, "SOVAIPMIVOLTTHRESHDATA is 80 bytes");
static_assert(offsetof(SOVAIPMIVOLTTHRESHDATA, Reserved60) == 60, "voltage: service field at 60");
static_assert(offsetof(SOVAIPMIVOLTTHRESHDATA, Settable) == 64, "voltage: Settable at 64");
static_assert(offsetof(SOVAIPMIVOLTTHRESHDATA, Reserved65) == 65, "voltage: service bytes from 65");

#undef SOV_IPMI_COMMON_OFFSETS
#endif

#endif
