/* LAN monitoring settings (libhwprobe.so): the network-interface monitor's
 * interval and its hardware-error, retry and abort thresholds. */
#ifndef SOV_AGENTLIB_LAN_SETTINGS_H
#define SOV_AGENTLIB_LAN_SETTINGS_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

typedef struct {
    LONG interval; /* seconds between checks */
    LONG hwError;  /* hardware-error threshold */
    LONG retry;    /* retry threshold */
    LONG abort;    /* abort threshold */
} SOV_LAN_DATA;

/* Result bits of TestInputLanParameter, one per field out of its bounds. */
#define LAN_ERR_INTERVAL 0x0001
#define LAN_ERR_HW 0x0010
#define LAN_ERR_RETRY 0x0100
#define LAN_ERR_ABORT 0x1000

/* Inclusive bounds the service accepts. */
#define LAN_INTERVAL_MIN 1
#define LAN_INTERVAL_MAX 3600
#define LAN_HW_MIN 0
#define LAN_HW_MAX 100
#define LAN_RETRY_MIN 10
#define LAN_RETRY_MAX 50
#define LAN_ABORT_MIN 10
#define LAN_ABORT_MAX 50

/* Fills the record; 1 means the settings cannot be read (the record is then
 * left as it was), any other value success. */
int GetLanDataFromRegistry(SOV_LAN_DATA *data);
/* 0 when every field lies within its bounds, else LAN_ERR_* bits. */
int TestInputLanParameter(const SOV_LAN_DATA *data);
/* Stores the record; nonzero on success, 0 on failure (an invalid record
 * included: nothing is stored then). */
int PutLanThreshold(const SOV_LAN_DATA *data);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(SOV_LAN_DATA) == 16, "SOV_LAN_DATA is four 32-bit fields");
static_assert(offsetof(SOV_LAN_DATA, interval) == 0 && offsetof(SOV_LAN_DATA, hwError) == 4 &&
                  offsetof(SOV_LAN_DATA, retry) == 8 && offsetof(SOV_LAN_DATA, abort) == 12,
              "SOV_LAN_DATA field order");
#endif

#endif
