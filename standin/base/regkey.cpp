#include "standin/base/regkey.h"

#include "standin/hostbase/standin_registry.h"

#include <cstring>
#include <vector>

namespace standin {

namespace {
const HKEY kRoot = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

LONG RegKey::openResult(const std::string &path)
{
    close();
    return RegOpenKeyEx(kRoot, path.c_str(), 0, KEY_READ, &key_);
}

bool RegKey::create(const std::string &path)
{
    close();
    DWORD disposition = 0;
    return RegCreateKeyEx(kRoot, path.c_str(), 0, "", 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition) == ERROR_SUCCESS;
}

void RegKey::close()
{
    if (key_ != nullptr)
        RegCloseKey(std::exchange(key_, nullptr));
}

RegKey::Read RegKey::readNumber(const char *name, DWORD &value) const
{
    if (key_ == nullptr)
        return Read::NotStored;
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key_, name, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return Read::NotStored;
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data)
        return Read::Unreadable;
    value = data;
    return Read::Stored;
}

RegKey::Read RegKey::readSigned(const char *name, LONG &value) const
{
    DWORD pattern = 0;
    Read r = readNumber(name, pattern);
    if (r == Read::Stored)
        value = static_cast<LONG>(pattern);
    return r;
}

RegKey::Read RegKey::readText(const char *name, std::string &value) const
{
    if (key_ == nullptr)
        return Read::NotStored;
    DWORD type = REG_NONE;
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key_, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND)
        return Read::NotStored;
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return Read::Unreadable;
    std::vector<char> buffer(size);
    rc = RegQueryValueEx(key_, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size);
    if (rc != ERROR_SUCCESS || type != REG_SZ || size == 0 || size > buffer.size())
        return Read::Unreadable;
    value.assign(buffer.data(), strnlen(buffer.data(), size));
    return Read::Stored;
}

bool RegKey::writeNumber(const char *name, DWORD value) const
{
    return RegSetValueEx(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool RegKey::writeText(const char *name, std::string_view text) const
{
    std::string data(text);
    return RegSetValueEx(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                         static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool RegKey::writePrivateText(const char *name, std::string_view text) const
{
    std::string data(text);
    return SovRegSetPrivateValue(key_, name, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

} // namespace standin
