/* Basic types of the agent's library interface (Win32-style names, fixed widths). */
#ifndef SOV_AGENTLIB_SOVTYPES_H
#define SOV_AGENTLIB_SOVTYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef unsigned char BYTE;
typedef void *HANDLE;
typedef struct sov_regkey *HKEY;

/* 64-bit time stamp as two 32-bit halves, low half first. */
typedef struct {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

#ifdef __cplusplus
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4, "32-bit words");
static_assert(sizeof(FILETIME) == 8, "FILETIME is 8 bytes");
static_assert(offsetof(FILETIME, dwLowDateTime) == 0 && offsetof(FILETIME, dwHighDateTime) == 4,
              "FILETIME: low half first");
#endif

#endif
