// Product information files of any content, read through SOVPRGX_readRI in a
// scratch tree: what is read follows the documented field rules, is read
// again the same from a file written from it, and registers and reads back
// unchanged; the 64 KiB limit holds exactly, however big the file.
#include "agentlib/prodlib.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr size_t kLimit = 64 * 1024;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using InfoPtr = std::unique_ptr<ProductInfo, FreeDeleter>;

InfoPtr readFile(std::string_view content)
{
    fuzz::writeScratch("p.inf", content);
    return InfoPtr(SOVPRGX_readRI((fuzz::scratchRoot() + "/p.inf").c_str()));
}

// A text field: terminated inside its array, printable, no blank at either end.
std::string_view field(const char *array, size_t size, size_t max)
{
    size_t len = ::strnlen(array, size);
    FUZZ_CHECK(len < size && len <= max);
    std::string_view t(array, len);
    for (char c : t)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    FUZZ_CHECK(t.empty() || (t.front() != ' ' && t.front() != '\t' && t.back() != ' ' && t.back() != '\t'));
    return t;
}

bool decimal(std::string_view t, unsigned long long low, unsigned long long high)
{
    if (t.empty() || t.size() > 15 || t.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned long long v = std::strtoull(std::string(t).c_str(), nullptr, 10);
    return v >= low && v <= high;
}

bool sameFields(const ProductInfo &a, const ProductInfo &b)
{
    return std::strcmp(a.szProductName, b.szProductName) == 0 && std::strcmp(a.szProductText1, b.szProductText1) == 0 &&
           std::strcmp(a.szLanguageID, b.szLanguageID) == 0 && std::strcmp(a.szProductNumber, b.szProductNumber) == 0 &&
           std::strcmp(a.szProductText2, b.szProductText2) == 0 && std::strcmp(a.szVersion, b.szVersion) == 0 &&
           std::strcmp(a.szReportTableSource, b.szReportTableSource) == 0;
}

void checkRules(const ProductInfo &info)
{
    field(info.szProductName, sizeof info.szProductName, SOV_PRODUCT_NAME_MAX);
    field(info.szProductText1, sizeof info.szProductText1, 255);
    field(info.szProductText2, sizeof info.szProductText2, 255);
    FUZZ_CHECK(decimal(field(info.szLanguageID, sizeof info.szLanguageID, 15), 1, 65535));
    FUZZ_CHECK(decimal(field(info.szProductNumber, sizeof info.szProductNumber, 15), 0, 2147483647));
    std::string_view version = field(info.szVersion, sizeof info.szVersion, 31);
    size_t pos = 0;
    for (;;) {
        size_t dot = version.find('.', pos);
        std::string_view part = version.substr(pos, dot == std::string_view::npos ? dot : dot - pos);
        FUZZ_CHECK(!part.empty() && part.size() <= 9 && part.find_first_not_of("0123456789") == std::string_view::npos);
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    std::string_view source = field(info.szReportTableSource, sizeof info.szReportTableSource, 253);
    if (!source.empty()) {
        FUZZ_CHECK(source.find(";;") == std::string_view::npos && source.front() != ';' && source.back() != ';');
    }
}

std::string fileOf(const ProductInfo &info)
{
    std::string out = "[Product]\n";
    auto put = [&](const char *key, const char *value) { out.append(key).append("=").append(value).append("\n"); };
    put("Name", info.szProductName);
    put("Text1", info.szProductText1);
    put("Text2", info.szProductText2);
    put("LanguageID", info.szLanguageID);
    put("ProductNumber", info.szProductNumber);
    put("Version", info.szVersion);
    put("ReportTable", info.szReportTableSource);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::scratchRoot();
    fuzz::removeScratch("standin/products");
    fuzz::removeScratch("log"); // the libraries log every refusal
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    InfoPtr info = readFile(input);
    if (size > kLimit) {
        FUZZ_CHECK(info == nullptr);
        return 0;
    }
    if (input.find('\0') != std::string_view::npos)
        FUZZ_CHECK(info == nullptr);

    // A comment line that fills the file up to the limit changes nothing; one
    // byte more and the file is refused, and so is the file grown (sparse)
    // to 1 GiB, at once.
    if (size + 2 <= kLimit) {
        std::string padded(input);
        padded += "\n#";
        padded.resize(kLimit, 'x');
        InfoPtr same = readFile(padded);
        FUZZ_CHECK((same == nullptr) == (info == nullptr));
        if (info)
            FUZZ_CHECK(sameFields(*info, *same));
        padded += 'x';
        FUZZ_CHECK(readFile(padded) == nullptr);
        int fd = ::open((fuzz::scratchRoot() + "/p.inf").c_str(), O_WRONLY);
        FUZZ_CHECK(fd >= 0 && ::ftruncate(fd, off_t {1} << 30) == 0);
        ::close(fd);
        FUZZ_CHECK(SOVPRGX_readRI((fuzz::scratchRoot() + "/p.inf").c_str()) == nullptr);
    }
    if (!info)
        return 0;

    checkRules(*info);
    // Written out again and read back: the same information.
    InfoPtr again = readFile(fileOf(*info));
    FUZZ_CHECK(again != nullptr && sameFields(*info, *again));

    // A named product registers and reads back unchanged, once only.
    if (info->szProductName[0] != '\0') {
        dwManual = 1;
        FUZZ_CHECK(registerPP(info.get()) == 0);
        FUZZ_CHECK(registerPP(info.get()) == SOV_PP_FAILED);
        InfoPtr stored(GetProductInfo(info->szProductName));
        FUZZ_CHECK(stored != nullptr && sameFields(*info, *stored));
        DWORD count = 0, width = 0;
        char *names = nullptr;
        FUZZ_CHECK(AMACRTEnumProduct(&count, &width, &names) != 0 && count == 1);
        FUZZ_CHECK(std::strcmp(names, info->szProductName) == 0);
        std::free(names);
    }
    return 0;
}
