// The storage settings service over any device list and settings file,
// through its C interface in a scratch tree. A read that succeeds lists the
// devices the documented rules give (one name per line, blank lines and '#'
// comments skipped, a carriage return before the line end dropped, names of
// 1 to 29 bytes with no blank at either end and no control character, sorted,
// each once), NUL-padded in their entries, with an interval of 1 to 3600 and
// enable flags of 1 or 2; the table past them is not written. Writing back
// what was read is accepted, reads back the same, and writing it once more
// leaves the file byte for byte.
//
// The input up to its first NUL is the device list, the rest the settings
// file; with no NUL, the list is "sda" and "sdb" and the input the file.
#include "agentlib/storage_settings.h"
#include "tests/fuzz/framing.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMax = SOV_STORAGE_MAX_DEVICES;

std::vector<std::string> expectedDevices(const std::string &list)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = std::min(list.find('\n', pos), list.size());
        std::string line = list.substr(pos, end - pos);
        // A CR belongs to the line end only directly before an LF.
        if (end < list.size() && !line.empty() && line.back() == '\r')
            line.pop_back();
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line.size() > 29 || line.front() == ' ' || line.back() == ' ')
            continue;
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
            continue;
        names.push_back(line);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if (names.size() > kMax)
        names.resize(kMax);
    return names;
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct Tables {
    LONG interval = -5, count = -5;
    std::unique_ptr<SOV_STORAGE_NAME[]> names {new SOV_STORAGE_NAME[kMax]};
    std::unique_ptr<SOV_STORAGE_THRESHOLD[]> values {new SOV_STORAGE_THRESHOLD[kMax]};
    Tables()
    {
        std::memset(names.get(), 0x5A, kMax * sizeof(SOV_STORAGE_NAME));
        std::memset(values.get(), 0x5A, kMax * sizeof(SOV_STORAGE_THRESHOLD));
    }
    int read() { return ReadThresholdFromFile(&interval, &count, names.get(), values.get()); }
};

bool sameRead(const Tables &a, const Tables &b)
{
    return a.interval == b.interval && a.count == b.count &&
           std::memcmp(a.names.get(), b.names.get(), static_cast<size_t>(a.count) * sizeof(SOV_STORAGE_NAME)) == 0 &&
           std::memcmp(a.values.get(), b.values.get(), static_cast<size_t>(a.count) * sizeof(SOV_STORAGE_THRESHOLD)) ==
               0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string list = nul == std::string::npos ? "sda\nsdb\n" : input.substr(0, nul);
    const std::string file = nul == std::string::npos ? input : input.substr(nul + 1);
    fuzz::writeScratch("standin/storage_devices", list);
    fuzz::writeScratch("standin/storage", file);
    const std::string path = fuzz::scratchRoot() + "/standin/storage";

    Tables first;
    if (first.read() == 0) {
        FUZZ_CHECK(first.interval == -5 && first.count == -5);
        FUZZ_CHECK(readAll(path) == file);
        return 0;
    }
    FUZZ_CHECK(!fuzz::cutShort(file, "storage-settings"));
    const std::vector<std::string> devices = expectedDevices(list);
    FUZZ_CHECK(first.count == static_cast<LONG>(devices.size()));
    FUZZ_CHECK(first.interval >= 1 && first.interval <= 3600);
    for (size_t i = 0; i < devices.size(); ++i) {
        std::string entry(first.names[i], SOV_STORAGE_NAME_SIZE);
        FUZZ_CHECK(entry == devices[i] + std::string(SOV_STORAGE_NAME_SIZE - devices[i].size(), '\0'));
        for (const SOV_STORAGE_KIND &k : first.values[i].kind)
            FUZZ_CHECK(k.enable == SOV_STORAGE_MONITORED || k.enable == SOV_STORAGE_NOT_MONITORED);
    }
    for (size_t i = devices.size(); i < kMax; ++i)
        FUZZ_CHECK(static_cast<unsigned char>(first.names[i][0]) == 0x5A &&
                   static_cast<unsigned char>(reinterpret_cast<const char *>(&first.values[i])[0]) == 0x5A);

    FUZZ_CHECK(WriteThreshold(first.interval, first.count, first.names.get(), first.values.get()) == 0);
    Tables second;
    FUZZ_CHECK(second.read() == 1 && sameRead(first, second));
    const std::string written = readAll(path);
    FUZZ_CHECK(fuzz::writtenWhole(written, "storage-settings"));
    FUZZ_CHECK(WriteThreshold(second.interval, second.count, second.names.get(), second.values.get()) == 0);
    FUZZ_CHECK(readAll(path) == written);
    return 0;
}
