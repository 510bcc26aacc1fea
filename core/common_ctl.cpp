#include "core/common_ctl.h"

#include "agentlib/hostbase.h"
#include "core/owners.h"

#include <cstring>

int32_t SovVersion = 2;

int GetRegValue(int32_t mask)
{
    owners::RegistryKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE/MIROVAN/SOVAgent/CPL", 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        SovLog(g_debug_flag, "common_ctl", __LINE__, "Open registry failed. \n");
        return 0;
    }
    DWORD type = REG_DWORD;
    DWORD size = sizeof(DWORD);
    DWORD value = 0;
    if (RegQueryValueEx(key.get(), "CplTabView", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size) !=
        ERROR_SUCCESS) {
        key.close();
        SovLog(g_debug_flag, "common_ctl", __LINE__, "Get registry value failed.\n");
        return 0;
    }
    key.close();
    if ((static_cast<DWORD>(mask) & value) != 0)
        return 1;
    SovLog(g_debug_flag, "common_ctl", __LINE__, "dwCheckFlag isn't equal to dwTagView.");
    return 0;
}

int GetCurrentVersion(int32_t *version)
{
    owners::RegistryKey key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "common_ctl", __LINE__,
               "can't open registry for getting CurrentVersion!");
        return 0;
    }
    char text[32];
    std::memset(text, 0, sizeof text);
    DWORD type = REG_NONE;
    DWORD size = sizeof text;
    if (RegQueryValueEx(key.get(), "CurrentVersion", nullptr, &type, reinterpret_cast<BYTE *>(text), &size) !=
        ERROR_SUCCESS) {
        key.close();
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "common_ctl", __LINE__, "RegQueryValueEx error");
        return 0;
    }
    key.close();
    if (std::strncmp(text, "3.8", 3) == 0) {
        *version = 1;
        return 1;
    }
    if (std::strncmp(text, "3.9", 3) == 0) {
        *version = 2;
        return 1;
    }
    SovLog(g_debug_flag | SOV_LOG_CONFIG, "common_ctl", __LINE__, "The current version is not V3.8 or V3.9");
    return 0;
}
