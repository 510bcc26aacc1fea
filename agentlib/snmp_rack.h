/* SNMP and rack settings (libdevaccess.so): the agent's two SNMP flags, the
 * SNMP community it uses (one of those the SNMP daemon's configuration
 * defines) and the server's rack ID. */
#ifndef SOV_AGENTLIB_SNMP_RACK_H
#define SOV_AGENTLIB_SNMP_RACK_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Buffer sizes, NUL included. */
#define SOV_COMMUNITY_RECORD_NAME 100 /* name field of a community record */
#define SOV_COMMUNITY_NAME_SIZE 32    /* the agent's community: at most 31 characters */
#define SOV_RACK_ID_SIZE 256          /* the rack ID: at most 255 characters */

/* The agent's SNMP flags. permit is never 1 while enable is 0. */
typedef struct {
    LONG enable; /* 1 the agent answers SNMP, 0 not */
    LONG permit; /* 1 settings may be changed by SNMP SET, 0 not */
} SOV_SNMP_FLAGS;

/* One community of a singly linked list. Every record is a separate block
 * from the C library's heap (malloc), so that FreeCommnityStruct can free a
 * list that the caller added records to. */
typedef struct SOV_COMMUNITY {
    LONG index;                           /* position in the list, from 0 */
    char name[SOV_COMMUNITY_RECORD_NAME]; /* NUL-terminated */
    struct SOV_COMMUNITY *next;           /* null at the end */
} SOV_COMMUNITY;

/* Unless said otherwise: 1 means failure, any other result success. */

/* Fills the SOV_RACK_ID_SIZE-byte buffer with the current rack ID. */
int GetCurrentRackId(char *rackId);
/* Fills both flags. */
int GetSnmpFlagsfromReg(SOV_SNMP_FLAGS *flags);
/* Fills first (its next preset to null) with the first community of the SNMP
 * daemon's configuration and links one new record after it for each further
 * one; indexes 0, 1, 2 ... in list order. 0: no community (first then holds
 * nothing to use). Otherwise the number of communities. */
int GetCommunityNamefromConf(SOV_COMMUNITY *first);
/* Fills the SOV_COMMUNITY_NAME_SIZE-byte buffer with the agent's community. */
int GetCommunityNamefromReg(char *name);
/* 0 when current is the name of a record of the list (its index is then
 * stored through position); not 0 when no record has that name. */
int TestCurrentSameasBefore(const char *current, const SOV_COMMUNITY *head, LONG *position);
/* Stores the rack ID and makes the agent use it. */
int ApplyRackmount(const char *rackId);
/* Stores both flags. */
int SetSnmpFlagstoReg(const SOV_SNMP_FLAGS *flags);
/* Stores the name as the agent's community. */
int SetCommunityNametoReg(const char *name);
/* Frees every record of the list *head and sets *head to null. */
void FreeCommnityStruct(SOV_COMMUNITY **head);

#pragma GCC visibility pop
#ifdef __cplusplus
}

static_assert(sizeof(int) == 4, "results are 32-bit");
static_assert(sizeof(void *) == 8, "the community record's layout is that of a 64-bit build");
static_assert(sizeof(SOV_SNMP_FLAGS) == 8, "SOV_SNMP_FLAGS is two 32-bit fields");
static_assert(offsetof(SOV_SNMP_FLAGS, enable) == 0 && offsetof(SOV_SNMP_FLAGS, permit) == 4,
              "SOV_SNMP_FLAGS field order");
static_assert(sizeof(SOV_COMMUNITY) == 112, "SOV_COMMUNITY: 4 + 100 bytes, then an 8-byte aligned pointer");
static_assert(offsetof(SOV_COMMUNITY, index) == 0 && offsetof(SOV_COMMUNITY, name) == 4 &&
                  offsetof(SOV_COMMUNITY, next) == 104,
              "SOV_COMMUNITY field order");
#endif

#endif
