// volrecfix over raw and size-shaped logs in a scratch tree. The expected
// short-path file is computed here from the record layouts' byte offsets
// (tests/support/fslog_image.h), not from the tool's structures: a log is
// converted exactly when its size is the header's count of records in one
// long layout, the output is then the header, the general records unchanged
// and each path record shortened (values bit for bit, each path cut at its
// first NUL or 254 characters, zeros after it), and the log itself is never
// changed. Each long record is also shortened in memory through
// ShortenRecord, against the same bytes.
//
// First input byte: bit 0 clear = the rest is the log as it is; set = the
// rest shapes a log: bit 1 picks the 4096 layout over 4095, bits 2-3 a
// damage (none, count one too high, one byte added, last byte dropped); the
// second byte is the record count (0-3), the third and fourth place a NUL in
// each path, and the remaining bytes fill header and records in turn.
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"
#include "tests/support/fslog_image.h"
#include "tools/volrecfix.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

uint32_t getLE(const std::string &buf, size_t at, size_t width)
{
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(buf[at + i])) << (8 * i);
    return v;
}

// The short record for one long record's bytes.
std::string expectedShort(const fslog::Layout &layout, const std::string &in)
{
    std::string out(fslog::k255.size, '\0');
    for (size_t v = 0; v < 10; ++v)
        fslog::putLE(out, fslog::k255.offsets[v], getLE(in, layout.offsets[v], fslog::kValueWidth[v]),
                     fslog::kValueWidth[v]);
    for (size_t p = 0; p < 2; ++p) {
        const size_t from = 4 + p * layout.pathField, to = 4 + p * fslog::k255.pathField;
        size_t n = 0;
        while (n < 254 && in[from + n] != '\0')
            ++n;
        out.replace(to, n, in, from, n);
    }
    return out;
}

// Fills bytes from the input in turn (zeros when there is none).
struct Filler {
    const uint8_t *data;
    size_t size, at = 0;
    std::string take(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n && size > 0; ++i, at = (at + 1) % size)
            s[i] = static_cast<char>(data[at]);
        return s;
    }
};

std::string shapedLog(const uint8_t *data, size_t size)
{
    const bool wide = (data[0] & 2) != 0;
    const unsigned damage = (data[0] >> 2) & 3;
    const fslog::Layout &layout = wide ? fslog::k4096 : fslog::k4095;
    const uint32_t count = size > 1 ? data[1] % 4 : 0;
    const size_t nul1 = size > 2 ? data[2] * 17u % (layout.pathField + 1) : layout.pathField;
    const size_t nul2 = size > 3 ? data[3] * 17u % (layout.pathField + 1) : layout.pathField;
    Filler fill {data + std::min<size_t>(size, 4), size - std::min<size_t>(size, 4)};

    std::string log = fill.take(fslog::kHeader);
    fslog::putLE(log, 8, count + (damage == 1 ? 1 : 0), 4);
    log += fill.take(count * fslog::kGeneral);
    for (uint32_t i = 0; i < count; ++i) {
        std::string r = fill.take(layout.size);
        if (nul1 < layout.pathField)
            r[4 + nul1] = '\0';
        if (nul2 < layout.pathField)
            r[4 + layout.pathField + nul2] = '\0';
        log += r;
    }
    if (damage == 2)
        log += fill.take(1);
    if (damage == 3)
        log.pop_back();
    return log;
}

// The tool's messages go to standard output: kept out of the fuzzer's.
int runQuietly(const std::string &path)
{
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FUZZ_CHECK(saved >= 0 && null >= 0);
    ::dup2(null, 1);
    ::close(null);
    int status = volrecfix::RunVolRecFix(path);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return status;
}

template <typename Long> void checkInMemory(const fslog::Layout &layout, const std::string &bytes)
{
    static_assert(sizeof(Long) == 8220 || sizeof(Long) == 8224);
    Long in;
    std::memcpy(&in, bytes.data(), sizeof in);
    volrecfix::plFsLinuxTbl_255 out;
    std::memset(&out, 0x5A, sizeof out); // whatever was there must not show through
    volrecfix::ShortenRecord(in, out);
    FUZZ_CHECK(std::string(reinterpret_cast<const char *>(&out), sizeof out) == expectedShort(layout, bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string log =
        (data[0] & 1) != 0 ? shapedLog(data, size) : std::string(reinterpret_cast<const char *>(data + 1), size - 1);
    fuzz::writeScratch("log/SOVFs.log", log);
    const std::string logPath = fuzz::scratchRoot() + "/log/SOVFs.log";
    const std::string outPath = logPath + ".n";
    fuzz::removeScratch("log/SOVFs.log.n");

    // Which layout, if any, the size and the count describe.
    const fslog::Layout *layout = nullptr;
    if (log.size() >= fslog::kHeader) {
        const uint64_t count = getLE(log, 8, 4);
        for (const fslog::Layout *l : {&fslog::k4095, &fslog::k4096})
            if (layout == nullptr && log.size() == fslog::kHeader + count * (fslog::kGeneral + l->size))
                layout = l;
    }

    const int status = runQuietly(logPath);
    FUZZ_CHECK(readAll(logPath) == log);
    if (layout == nullptr) {
        FUZZ_CHECK(status == -1);
        FUZZ_CHECK(!std::filesystem::exists(outPath));
        return 0;
    }
    FUZZ_CHECK(status == 0);

    const size_t count = getLE(log, 8, 4);
    std::string expected = log.substr(0, fslog::kHeader + count * fslog::kGeneral);
    for (size_t i = 0; i < count; ++i) {
        const std::string record =
            log.substr(fslog::kHeader + count * fslog::kGeneral + i * layout->size, layout->size);
        expected += expectedShort(*layout, record);
        if (layout == &fslog::k4095)
            checkInMemory<volrecfix::plFsLinuxTbl_4095>(*layout, record);
        else
            checkInMemory<volrecfix::plFsLinuxTbl_4096>(*layout, record);
    }
    FUZZ_CHECK(readAll(outPath) == expected);
    return 0;
}
