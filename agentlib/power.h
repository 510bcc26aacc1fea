/* Shutdown monitoring and watchdog timer settings (sovsensor.dll): whether
 * each is on, its timeout (and the watchdog's update interval), and the
 * action taken when it expires, as one action code that the service
 * translates to and from the console's two list positions. */
#ifndef SOV_AGENTLIB_POWER_H
#define SOV_AGENTLIB_POWER_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Shutdown monitoring. The last word belongs to the service: pass it back
 * to SetAllofShutDown as GetAllofShutDown left it. */
typedef struct {
    LONG Enable;    /* nonzero: monitoring on */
    DWORD Timeout;  /* seconds */
    LONG Action;    /* action code (GetTimeoutAct, SetTimeoutAct) */
    DWORD Reserved; /* service word */
} SHUTDOWNDATA;

/* Watchdog timer. The last word belongs to the service, as above. */
typedef struct {
    LONG Enable;    /* nonzero: watchdog on */
    DWORD Interval; /* seconds between updates of the timer */
    DWORD Timeout;  /* seconds */
    LONG Action;    /* action code */
    DWORD Reserved; /* service word */
} WDTDATA;

/* Positions in the console's two action lists. */
#define SOV_WHEN_NOTHING 0 /* at timeout: nothing */
#define SOV_WHEN_NMI 1     /* at timeout: a non-maskable interrupt */
#define SOV_AFTER_NONE 0   /* then: no action */
#define SOV_AFTER_RESET 1
#define SOV_AFTER_POWEROFF 2
#define SOV_AFTER_POWERCYCLE 3

/* Fill the record; nonzero on success, 0 on failure. */
int GetAllofShutDown(SHUTDOWNDATA *data);
int GetAllofWDT(WDTDATA *data);
/* Store the record; 0 on success, anything else on failure. */
int SetAllofShutDown(SHUTDOWNDATA *data);
int SetAllofWDT(WDTDATA *data);

/* Sets both list positions from an action code; nonzero on success, 0 (the
 * positions untouched) for a code that stands for no pair. */
int GetTimeoutAct(LONG *when, LONG *after, LONG action);
/* Sets the action code from the two list positions; nonzero on success, 0
 * (the code untouched) for positions outside the lists. */
int SetTimeoutAct(LONG when, LONG after, LONG *action);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(int) == 4, "results are 32-bit");
static_assert(sizeof(SHUTDOWNDATA) == 16, "SHUTDOWNDATA is four 32-bit words");
static_assert(offsetof(SHUTDOWNDATA, Enable) == 0 && offsetof(SHUTDOWNDATA, Timeout) == 4 &&
                  offsetof(SHUTDOWNDATA, Action) == 8 && offsetof(SHUTDOWNDATA, Reserved) == 12,
              "SHUTDOWNDATA word order");
static_assert(sizeof(WDTDATA) == 20, "WDTDATA is five 32-bit words");
static_assert(offsetof(WDTDATA, Enable) == 0 && offsetof(WDTDATA, Interval) == 4 && offsetof(WDTDATA, Timeout) == 8 &&
                  offsetof(WDTDATA, Action) == 12 && offsetof(WDTDATA, Reserved) == 16,
              "WDTDATA word order");
#endif

#endif
