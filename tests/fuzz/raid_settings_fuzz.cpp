// The RAID settings service over any settings file, through its C interface
// in a scratch tree: a read fills the record (texts NUL-terminated in their
// fields, the caller's reserved bytes untouched, the interval the value of
// Cycle), and a new interval rewrites only that value: every other byte of
// the file stays, and reading again gives the same record with the new
// interval. A refused interval or a broken file leaves the file as it was.
//
// The first two input bytes are the interval asked for (little-endian), the
// rest is the file.
#include "agentlib/mylex_settings.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

struct Range {
    size_t begin, end;
};

// Where the value of Cycle in a "[Linux common]" section stands, found line
// by line: a line "[...]" opens a section, a line "Cycle=" holds the key.
std::optional<Range> cycleValue(const std::string &text)
{
    std::string section;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end > pos && text[end - 1] == '\r' ? end - 1 : end;
        const std::string line = text.substr(pos, stop - pos);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (section == "Linux common" && line.starts_with("Cycle="))
            return Range {pos + 6, stop};
        pos = end + 1;
    }
    return std::nullopt;
}

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Reads the record over a pattern; checks what every successful read must
// give.
int readRecord(SOV_MYLEX_DATA &data)
{
    std::memset(&data, 0x5A, sizeof data);
    const int rc = Mylex_ReadThresholdFromFile(&data);
    for (size_t i = 0; i < sizeof data.reserved; ++i)
        FUZZ_CHECK(static_cast<unsigned char>(data.reserved[i]) == 0x5A);
    if (rc == MYLEX_READ_OK) {
        FUZZ_CHECK(std::memchr(data.drvVer, '\0', sizeof data.drvVer) != nullptr);
        FUZZ_CHECK(std::memchr(data.procDir, '\0', sizeof data.procDir) != nullptr);
        FUZZ_CHECK(std::memchr(data.logFile, '\0', sizeof data.logFile) != nullptr);
        FUZZ_CHECK(std::memchr(data.datFile, '\0', sizeof data.datFile) != nullptr);
    }
    return rc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const LONG cycle = data[0] | (data[1] << 8);
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    fuzz::writeScratch("data/sovraidmon.inf", text);
    const std::string path = fuzz::scratchRoot() + "/data/sovraidmon.inf";

    SOV_MYLEX_DATA before;
    const int read = readRecord(before);
    FUZZ_CHECK(read == MYLEX_READ_OK || read == MYLEX_READ_FAILED);
    const std::optional<Range> at = cycleValue(text);
    if (read == MYLEX_READ_OK) {
        FUZZ_CHECK(at.has_value());
        const std::string value = text.substr(at->begin, at->end - at->begin);
        FUZZ_CHECK(std::to_string(std::strtoll(value.c_str(), nullptr, 10)) == std::to_string(before.cycle));
    }

    const int rc = ResetMylexService(cycle);
    const std::string after = readAll(path);
    if (cycle < MYLEX_CYCLE_MIN || cycle > MYLEX_CYCLE_MAX) {
        FUZZ_CHECK(rc == MYLEX_RESET_RANGE && after == text);
        return 0;
    }
    if (read != MYLEX_READ_OK) {
        FUZZ_CHECK(rc == MYLEX_RESET_WRITE && after == text);
        return 0;
    }
    FUZZ_CHECK(rc == MYLEX_RESET_OK);
    FUZZ_CHECK(after == text.substr(0, at->begin) + std::to_string(cycle) + text.substr(at->end));

    SOV_MYLEX_DATA again;
    FUZZ_CHECK(readRecord(again) == MYLEX_READ_OK);
    FUZZ_CHECK(again.cycle == cycle);
    FUZZ_CHECK(std::memcmp(&again, &before, offsetof(SOV_MYLEX_DATA, reserved)) == 0);
    return 0;
}
