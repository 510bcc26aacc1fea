// The stand-in services' owner of a registry key of the agent's store
// (HKEY_LOCAL_MACHINE), with typed reads and writes. The key is closed when
// the owner ends.
#pragma once

#include "agentlib/hostbase.h"

#include <string>
#include <utility>

namespace standin {

class RegKey {
public:
    // How a read went. A key that could not be opened holds no values: they
    // read as NotStored, so a new tree needs none.
    enum class Read { Stored, NotStored, Unreadable };

    RegKey() = default;
    ~RegKey() { close(); }
    RegKey(RegKey &&other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegKey &operator=(RegKey &&other) noexcept
    {
        if (this != &other) {
            close();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;

    // RegOpenKeyEx / RegCreateKeyEx of the path under HKEY_LOCAL_MACHINE; the
    // store's result (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
    LONG openResult(const std::string &path);
    // true when opened (false: the key does not exist or cannot be opened).
    bool open(const std::string &path) { return openResult(path) == ERROR_SUCCESS; }
    // true when the key exists or was made.
    bool create(const std::string &path);
    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    void close();

    // A 32-bit number (REG_DWORD). value is written only when Stored.
    Read readNumber(const char *name, DWORD &value) const;
    // The same number as its signed 32-bit pattern (-1 is stored as 4294967295).
    Read readSigned(const char *name, LONG &value) const;
    // A text (REG_SZ) without its NUL, whatever its length.
    Read readText(const char *name, std::string &value) const;

    bool writeNumber(const char *name, DWORD value) const;
    bool writeSigned(const char *name, LONG value) const { return writeNumber(name, static_cast<DWORD>(value)); }
    bool writeText(const char *name, std::string_view text) const;
    // A secret text: its value file is readable by root only (SovRegSetPrivateValue).
    bool writePrivateText(const char *name, std::string_view text) const;

private:
    HKEY key_ = nullptr;
};

} // namespace standin
