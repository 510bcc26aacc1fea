/* RAID controller monitoring settings (libdevaccess.so): the settings of the
 * RAID monitor daemon SOVraidmon, kept in its settings file sovraidmon.inf. */
#ifndef SOV_AGENTLIB_MYLEX_SETTINGS_H
#define SOV_AGENTLIB_MYLEX_SETTINGS_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* The daemon's settings as the service reads them. Callers allocate it and
 * need only the interval; the rest is the service's. */
typedef struct {
    LONG clearTime;    /* [ClearTime] ClearTime */
    LONG hdGroup[12];  /* [Hd Group] soft, hard, parity, misc errors: fatal, warning, monitor each */
    LONG limitLogSize; /* [ErrorLog] LimitLogSize */
    LONG truncateSize; /* [ErrorLog] TruncateSize */
    char drvVer[32];   /* [Linux common] DAC960DrvVer, NUL-terminated */
    char procDir[256]; /* DAC960ProcDir */
    char logFile[256]; /* LogFile */
    char datFile[256]; /* DatFile */
    BYTE reserved[60]; /* not written */
    LONG cycle;        /* Cycle: the monitoring interval in seconds */
} SOV_MYLEX_DATA;

/* Results of Mylex_ReadThresholdFromFile. */
#define MYLEX_READ_OK 0
#define MYLEX_READ_OPEN_FAILED 6 /* the settings file cannot be opened */
#define MYLEX_READ_FAILED 7      /* any other failure */

/* Results of ResetMylexService. */
#define MYLEX_RESET_OK 0
#define MYLEX_RESET_RANGE (-3)  /* the interval is out of range */
#define MYLEX_RESET_WRITE (-2)  /* the settings file cannot be written */
#define MYLEX_RESET_DAEMON (-1) /* the daemon cannot be told */

/* Inclusive bounds of the interval. */
#define MYLEX_CYCLE_MIN 10
#define MYLEX_CYCLE_MAX 3600

/* Fills the record from the daemon's settings file. */
int Mylex_ReadThresholdFromFile(SOV_MYLEX_DATA *data);
/* Stores the interval in the settings file and makes the daemon take it. */
int ResetMylexService(LONG cycle);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(SOV_MYLEX_DATA) == 924, "SOV_MYLEX_DATA is 920 bytes of settings and the interval");
static_assert(offsetof(SOV_MYLEX_DATA, clearTime) == 0 && offsetof(SOV_MYLEX_DATA, hdGroup) == 4 &&
                  offsetof(SOV_MYLEX_DATA, limitLogSize) == 52 && offsetof(SOV_MYLEX_DATA, truncateSize) == 56 &&
                  offsetof(SOV_MYLEX_DATA, drvVer) == 60 && offsetof(SOV_MYLEX_DATA, procDir) == 92 &&
                  offsetof(SOV_MYLEX_DATA, logFile) == 348 && offsetof(SOV_MYLEX_DATA, datFile) == 604 &&
                  offsetof(SOV_MYLEX_DATA, reserved) == 860 && offsetof(SOV_MYLEX_DATA, cycle) == 920,
              "SOV_MYLEX_DATA field order: the interval at offset 920");
#endif

#endif
