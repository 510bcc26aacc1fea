/* Base layer of the agent (libhostbase.so): log, registry store, named events,
 * agent paths, core service probe. */
#ifndef SOV_AGENTLIB_HOSTBASE_H
#define SOV_AGENTLIB_HOSTBASE_H

#include "agentlib/sovtypes.h"

#ifdef __cplusplus
extern "C" {
#endif
/* Exported by the agent's libraries, whatever their default visibility. */
#pragma GCC visibility push(default)

/* Log severity bits, OR-ed with g_debug_flag. */
#define SOV_LOG_SYSFAIL 1u /* a failed system service: allocation, open, read */
#define SOV_LOG_CONFIG 2u  /* missing configuration or unexpected data */

extern DWORD g_debug_flag;

void SovLogInit(const char *module);
void SovLog(DWORD level, const char *source, int line, const char *format, ...) __attribute__((format(printf, 4, 5)));

/* -1 when the core service SOVcoresrv is not running, 0 when it is. */
int CheckNTserverReady(void);

/* Expands "%SovDir%" to the agent directory. Returns the length needed
 * including the NUL; the buffer is left untouched when it is too small. */
DWORD ExpandEnvironmentStrings(const char *source, char *destination, DWORD size);
/* The install root, NUL-terminated (cut to fit). Returns its length. */
DWORD GetSovRootPath(char *buffer, DWORD size);

/* 0 when equal, -1 when the first is earlier, 1 when later. */
LONG CompareFileTime(const FILETIME *first, const FILETIME *second);

/* Registry store. Each program that uses it defines the global root key
 * handle with the value below. */
#define SOV_HKEY_LOCAL_MACHINE_VALUE ((HKEY)(uintptr_t)0x80000002u)
extern HKEY HKEY_LOCAL_MACHINE;

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_BINARY 3u
#define REG_DWORD 4u

#define KEY_READ 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_INVALID_DATA 13
#define ERROR_WRITE_FAULT 29
#define ERROR_INVALID_PARAMETER 87
#define ERROR_MORE_DATA 234

LONG RegOpenKeyEx(HKEY root, const char *subKey, DWORD options, DWORD access, HKEY *result);
LONG RegCreateKeyEx(HKEY root, const char *subKey, DWORD reserved, const char *keyClass, DWORD options, DWORD access,
                    void *security, HKEY *result, DWORD *disposition);
LONG RegQueryValueEx(HKEY key, const char *valueName, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);
LONG RegSetValueEx(HKEY key, const char *valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LONG RegCloseKey(HKEY key);

/* Named events. OpenEvent returns 0 when nothing listens for the event. */
HANDLE OpenEvent(DWORD access, BOOL inherit, const char *name);
BOOL SetEvent(HANDLE event);
BOOL CloseHandle(HANDLE handle);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif

#endif
