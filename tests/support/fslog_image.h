// Byte images of the file-system monitor's log "SOVFs.log" for tests of
// volrecfix, built from the record layouts' byte offsets (not from the
// tool's own structures), together with the short-path file expected from
// a log.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fslog {

// One monitored file system: its two paths and ten values.
struct Entry {
    std::string path1, path2;
    std::array<uint32_t, 10> values; // 16- or 32-bit by field; higher bits of 16-bit ones ignored
};

// Path field size: 4095 or 4096 (long) or 255 (short).
struct Layout {
    size_t pathField;
    size_t offsets[10]; // value 1..10
    size_t size;
};
inline constexpr Layout k4095 = {4095, {0, 2, 8194, 8196, 8200, 8204, 8208, 8212, 8214, 8216}, 8220};
inline constexpr Layout k4096 = {4096, {0, 2, 8196, 8200, 8204, 8208, 8212, 8216, 8218, 8220}, 8224};
inline constexpr Layout k255 = {255, {0, 2, 514, 516, 520, 524, 528, 532, 534, 536}, 540};
inline constexpr size_t kValueWidth[10] = {2, 2, 2, 4, 4, 4, 4, 2, 2, 4};
inline constexpr size_t kHeader = 52;
inline constexpr size_t kGeneral = 108;

inline void putLE(std::string &buf, size_t at, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        buf[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A header with a recognisable byte pattern and count at bytes 8-11.
inline std::string header(uint32_t count)
{
    std::string h(kHeader, '\0');
    for (size_t i = 0; i < kHeader; ++i)
        h[i] = static_cast<char>(0xA0 + i);
    putLE(h, 8, count, 4);
    return h;
}

inline std::string general(size_t index)
{
    std::string g(kGeneral, '\0');
    for (size_t i = 0; i < kGeneral; ++i)
        g[i] = static_cast<char>(index * 31 + i * 7 + 1);
    return g;
}

// A path record. In a long record, the bytes behind each path's NUL and the
// 4096 layout's filler hold junk that must not reach the short record; a
// short record keeps at most 254 characters and zeros after them.
inline std::string record(const Layout &layout, const Entry &e)
{
    const bool isShort = layout.pathField == 255;
    std::string r(layout.size, isShort ? '\0' : '\xEE');
    auto putPath = [&](size_t at, const std::string &path) {
        size_t n = std::min(path.size(), isShort ? size_t {254} : layout.pathField);
        r.replace(at, n, path, 0, n);
        if (n < layout.pathField)
            r[at + n] = '\0';
    };
    putPath(4, e.path1);
    putPath(4 + layout.pathField, e.path2);
    for (size_t v = 0; v < 10; ++v)
        putLE(r, layout.offsets[v], e.values[v], kValueWidth[v]);
    return r;
}

// A whole log; count defaults to the number of entries.
inline std::string log(const Layout &layout, const std::vector<Entry> &entries, int64_t count = -1)
{
    std::string out = header(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    for (size_t i = 0; i < entries.size(); ++i)
        out += general(i);
    for (const Entry &e : entries)
        out += record(layout, e);
    return out;
}

// Distinct values for entry i, so that a value read from a wrong offset or
// into a wrong field shows.
inline std::array<uint32_t, 10> values(uint32_t i)
{
    return {0x1101 + i,      0x2202 + i,      0x3303 + i, 0x44040404u + i, 0x55050505u + i,
            0x66060606u + i, 0x77070707u + i, 0x8808 + i, 0x9909 + i,      0xAA0A0A0Au + i};
}

} // namespace fslog
