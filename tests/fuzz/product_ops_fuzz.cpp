// Sequences of product-library operations driven by the input, through the
// C interface in a scratch tree: a refused operation changes nothing, an
// accepted one reads back as written, and after every operation the state
// file still loads with every name in it once.
#include "agentlib/prodlib.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lets InfoPtr release what GetProductInfo returns with free() instead of delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using InfoPtr = std::unique_ptr<ProductInfo, FreeDeleter>;

// Takes bytes off the front of the input.
class Input {
public:
    // Keeps the pointer without copying, so the fuzzer's buffer must outlive this object.
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    // Past the end this yields 0, so an operation begun on the last bytes still runs to
    // completion; text() then gives pool[0], "A".
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    DWORD number()
    {
        // Most significant byte first: 00 00 04 09 gives 1033. When the input runs out, the low
        // bytes become zero, so a lone 01 gives 0x01000000.
        DWORD v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
    // A text: most often one of a few names and texts (blanks at the ends
    // included), otherwise raw bytes up to a NUL or 80 bytes.
    std::string text()
    {
        static const char *const pool[] = {"A",        "B",   "Disk Sentinel", "A ",  " A",   "\tA",
                                           "",         "a b", "x;y",           "1.0", "1033", "DS/Events;DS/Alerts",
                                           "DS/Events"};
        uint8_t b = byte();
        // 192 of the 256 byte values pick from the 13 pool entries, so later operations often meet
        // a name used earlier; byte 14 gives 14 % 13 = 1, "B".
        if (b < 0xc0)
            return pool[b % (sizeof pool / sizeof *pool)];
        std::string out;
        // The length runs from 1 for 0xc0 to 64 for 0xff.
        size_t n = b - 0xc0u + 1;
        while (out.size() < n && !empty()) {
            char c = static_cast<char>(byte());
            // The NUL is consumed but not stored, so the text equals its own c_str() and the next
            // field starts after it.
            if (c == '\0')
                break;
            out += c;
        }
        return out;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

std::string stateFile()
{
    // A file that cannot be opened reads as an empty string, so the comparison around a step also
    // works before any state exists.
    std::ifstream f(fuzz::scratchRoot() + "/standin/products/state", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void copyInto(char *array, size_t size, const std::string &text)
{
    // Zeroing first and copying at most size - 1 bytes keeps the array terminated; a longer text
    // is cut. size must be at least 1.
    std::memset(array, 0, size);
    std::memcpy(array, text.data(), std::min(text.size(), size - 1));
}

// Names of a level; the enumeration must succeed and list each name once.
std::set<std::string> names(bool inner)
{
    DWORD count = 0, width = 0;
    char *data = nullptr;
    FUZZ_CHECK((inner ? AMACRTEnumInnerProduct(&count, &width, &data) : AMACRTEnumProduct(&count, &width, &data)) != 0);
    std::set<std::string> out;
    for (DWORD i = 0; i < count; ++i) {
        // Names sit at a fixed stride of width + 1, the extra byte being the terminator: with
        // width 13 the third name starts at offset 28.
        const char *name = data + i * (width + 1);
        FUZZ_CHECK(out.insert(name).second);
        DWORD flag = 0;
        FUZZ_CHECK((inner ? AMACRTCheckInnerProduct(name, &flag) : AMACRTCheckProduct(name, &flag)) != 0 && flag == 1);
    }
    std::free(data);
    return out;
}

bool registered(const std::string &name, bool inner)
{
    // 7 is neither valid answer, so a call that succeeds without setting the flag fails the check
    // below.
    DWORD flag = 7;
    FUZZ_CHECK((inner ? AMACRTCheckInnerProduct(name.c_str(), &flag) : AMACRTCheckProduct(name.c_str(), &flag)) != 0);
    FUZZ_CHECK(flag == 0 || flag == 1);
    return flag == 1;
}

bool sameFields(const ProductInfo &a, const ProductInfo &b)
{
    return std::strcmp(a.szProductName, b.szProductName) == 0 && std::strcmp(a.szProductText1, b.szProductText1) == 0 &&
           std::strcmp(a.szLanguageID, b.szLanguageID) == 0 && std::strcmp(a.szProductNumber, b.szProductNumber) == 0 &&
           std::strcmp(a.szProductText2, b.szProductText2) == 0 && std::strcmp(a.szVersion, b.szVersion) == 0 &&
           std::strcmp(a.szReportTableSource, b.szReportTableSource) == 0;
}

// One operation; true when it was accepted (and its read-back checked).
bool step(Input &in)
{
    // Values 0 to 6 have their own cases and 7 falls to default. The name is drawn before the
    // switch, so every operation consumes its bytes in the same order.
    const uint8_t op = in.byte() % 8;
    const std::string name = in.text();
    switch (op) {
    case 0:
    case 1: { // register or update
        ProductInfo info {};
        copyInto(info.szProductName, sizeof info.szProductName, name);
        copyInto(info.szProductText1, sizeof info.szProductText1, in.text());
        copyInto(info.szProductText2, sizeof info.szProductText2, in.text());
        // About a third of the byte values, and an exhausted input, give language 0, below the 1
        // to 65535 that product_info_fuzz demands of a record that was read.
        copyInto(info.szLanguageID, sizeof info.szLanguageID, std::to_string(in.byte() % 3 == 0 ? 0 : 1033));
        copyInto(info.szProductNumber, sizeof info.szProductNumber, std::to_string(in.byte()));
        copyInto(info.szVersion, sizeof info.szVersion, in.text());
        copyInto(info.szReportTableSource, sizeof info.szReportTableSource, in.text());
        // Must be asked before the call changes the state, and with the name as cut to the array,
        // since that is the one the library sees.
        const bool wasThere = registered(info.szProductName, false);
        dwManual = in.byte() & 1;
        const DWORD rc = op == 0 ? registerPP(&info) : updatePP(&info);
        if (rc == SOV_PP_FAILED)
            return false;
        // An accepted register needs the name to have been absent, an accepted update needs it
        // present; a return code other than 0 or SOV_PP_FAILED fails here.
        FUZZ_CHECK(rc == 0 && wasThere == (op == 1));
        InfoPtr back(GetProductInfo(info.szProductName));
        FUZZ_CHECK(back != nullptr && sameFields(info, *back));
        return true;
    }
    case 2: // outer delete
        if (AMACRTDeleteProduct(name.c_str()) == 0)
            return false;
        FUZZ_CHECK(!registered(name, false));
        return true;
    case 3: { // add to the agent's list
        const bool wasThere = registered(name, true);
        if (AMACRTAddInnerProduct(name.c_str()) == 0)
            return false;
        FUZZ_CHECK(registered(name, true));
        // Adding a name already listed may succeed, but it counts as not accepted, so the caller
        // then requires the state file to be byte for byte the same.
        return !wasThere;
    }
    case 4:
        if (AMACRTDeleteInnerProduct(name.c_str()) == 0)
            return false;
        FUZZ_CHECK(!registered(name, true));
        return true;
    case 5: { // write inner parameters, then read them back
        std::string text1 = in.text(), text2 = in.text(), removeSource = in.text();
        DWORD lang = in.number(), number = in.number(), manual = in.byte() & 1;
        InnerProductParam w {};
        w.dwSize = sizeof w;
        w.lpszProductText1 = text1.data();
        w.lpszProductText2 = text2.data();
        w.lpszRemoveSource = removeSource.data();
        w.lpdwLanguageID = &lang;
        w.lpdwProductNumber = &number;
        w.lpdwManual = &manual;
        if (AMACRTWriteInnerProductParam(1, name.c_str(), &w) == 0)
            return false;
        char t1[256] = {}, t2[256] = {}, rs[508] = {};
        // 9 cannot match the 0 or 1 written, so an output left unset is noticed.
        DWORD gotLang = 0, gotNumber = 0, gotManual = 9;
        InnerProductParam r {};
        r.dwSize = sizeof r;
        // Reading needs the buffer capacities. text() gives at most 64 bytes, so no text is too
        // long for these buffers.
        r.dwProductText1Len = sizeof t1;
        r.lpszProductText1 = t1;
        r.dwProductText2Len = sizeof t2;
        r.lpszProductText2 = t2;
        r.dwRemoveSourceLen = sizeof rs;
        r.lpszRemoveSource = rs;
        r.lpdwLanguageID = &gotLang;
        r.lpdwProductNumber = &gotNumber;
        r.lpdwManual = &gotManual;
        FUZZ_CHECK(AMACRTReadInnerProductParam(0, name.c_str(), &r) != 0);
        FUZZ_CHECK(text1 == t1 && text2 == t2 && removeSource == rs);
        FUZZ_CHECK(gotLang == lang && gotNumber == number && gotManual == manual);
        return true;
    }
    case 6: { // import a report-table source
        const std::string source = in.text();
        if (ExecRTCopy(name.c_str(), SOV_RTCOPY_IMPORT, source.c_str(), static_cast<DWORD>(source.size() + 1), nullptr,
                       0, 1033, 0) == 0)
            return false;
        // RegisterPath holds the source's paths, blanks around each dropped.
        std::vector<std::string> expected;
        if (source.find_first_not_of(" \t") != std::string::npos) {
            size_t pos = 0;
            for (;;) {
                size_t semi = source.find(';', pos);
                std::string part = source.substr(pos, semi == std::string::npos ? semi : semi - pos);
                // For an all-blank part both searches return npos: this erases everything, and the
                // npos + 1 below wraps to 0. The empty string then expected can never appear in
                // got, so a source such as "A;;B" must have been refused.
                part.erase(0, part.find_first_not_of(" \t"));
                part.erase(part.find_last_not_of(" \t") + 1);
                expected.push_back(part);
                if (semi == std::string::npos)
                    break;
                pos = semi + 1;
            }
        }
        char list[254] = {};
        // listSize goes in as the buffer's capacity and comes back as the bound for the walk
        // below.
        DWORD listSize = sizeof list, type = 0;
        FUZZ_CHECK(AMACRTReadInnerSaveParam("RegisterPath", &listSize, &type, list) != 0 && type == 3); // binary
        std::vector<std::string> got;
        // Each item is a path, its NUL and SOV_PATH_ITEM_EXTRA further bytes; an empty path or the
        // end of the data stops the walk.
        for (size_t pos = 0; pos < listSize && list[pos] != '\0';) {
            const size_t len = ::strnlen(list + pos, listSize - pos);
            got.emplace_back(list + pos, len);
            pos += len + 1 + SOV_PATH_ITEM_EXTRA;
        }
        FUZZ_CHECK(got == expected);
        return true;
    }
    default:
        return UpdateSrc(name.c_str()) != 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratchRoot();
    // Every input starts without products; state left from an earlier one would make a failure
    // impossible to reproduce from its input alone.
    fuzz::removeScratch("standin/products");
    fuzz::removeScratch("log");
    Input in(data, size);
    // Each step consumes at least its operation byte, and the cap of 32 bounds the time spent on a
    // long input.
    for (int steps = 0; steps < 32 && !in.empty(); ++steps) {
        const std::string before = stateFile();
        const bool accepted = step(in);
        if (!accepted)
            FUZZ_CHECK(stateFile() == before);
        // The state always loads: both lists enumerate, each name once.
        names(false);
        names(true);
    }
    return 0;
}
