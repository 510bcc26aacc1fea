// Registry value files of any content: a read never writes past the buffer it
// is given (exact-size buffers), reports a size that fits, and what it read
// is stored and read back the same.
#include "agentlib/hostbase.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the value into an exact-size buffer of capacity bytes.
LONG readInto(HKEY key, DWORD capacity, DWORD &type, std::vector<BYTE> &out)
{
    std::unique_ptr<BYTE[]> buffer(new BYTE[capacity == 0 ? 1 : capacity]);
    DWORD got = capacity;
    LONG rc = RegQueryValueEx(key, "V", nullptr, &type, capacity == 0 ? buffer.get() : buffer.get(), &got);
    if (rc == ERROR_SUCCESS) {
        FUZZ_CHECK(got <= capacity);
        out.assign(buffer.get(), buffer.get() + got);
    }
    return rc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratchRoot();
    fuzz::writeScratch("registry/HKEY_LOCAL_MACHINE/FUZZ/V_V",
                       std::string_view(reinterpret_cast<const char *>(data), size));
    HKEY key = nullptr;
    FUZZ_CHECK(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "FUZZ", 0, KEY_READ, &key) == ERROR_SUCCESS);

    // The size a read needs, then reads at several buffer sizes.
    DWORD type = 0, needed = 0;
    LONG sized = RegQueryValueEx(key, "V", nullptr, &type, nullptr, &needed);
    std::vector<BYTE> value;
    bool read = false;
    for (DWORD capacity : {DWORD {0}, DWORD {1}, DWORD {4}, needed, needed + 1, DWORD {1024}}) {
        DWORD t = 0;
        std::vector<BYTE> got;
        LONG rc = readInto(key, capacity, t, got);
        if (rc == ERROR_SUCCESS) {
            FUZZ_CHECK(sized == ERROR_SUCCESS && got.size() == needed && t == type);
            value = got;
            read = true;
        } else {
            FUZZ_CHECK(rc == ERROR_MORE_DATA ? capacity < needed : sized != ERROR_SUCCESS);
        }
    }

    // Stored again and read back: the same type and bytes (a text with a NUL
    // inside is stored up to the NUL, so it is left out).
    const bool plainText =
        type != REG_SZ ||
        (!value.empty() && std::strlen(reinterpret_cast<const char *>(value.data())) + 1 == value.size());
    if (read && plainText && type != REG_NONE) {
        HKEY writable = nullptr;
        DWORD disposition = 0;
        FUZZ_CHECK(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "FUZZ", 0, "", 0, KEY_ALL_ACCESS, nullptr, &writable,
                                  &disposition) == ERROR_SUCCESS);
        FUZZ_CHECK(RegSetValueEx(writable, "V", 0, type, value.empty() ? nullptr : value.data(),
                                 static_cast<DWORD>(value.size())) == ERROR_SUCCESS);
        DWORD again = 0;
        std::vector<BYTE> back;
        FUZZ_CHECK(readInto(writable, 1024 + static_cast<DWORD>(value.size()), again, back) == ERROR_SUCCESS);
        FUZZ_CHECK(again == type && back == value);
        RegCloseKey(writable);
    }
    RegCloseKey(key);
    return 0;
}
