// What the exported C functions share: faults, arguments, name lists,
// product information records and time stamps.
#include "standin/prodtable/store.h"

#include "standin/base/tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace prodstore {

bool faulted(const standin::Log &log, const char *operation)
{
    if (!standin::faultRequested(operation))
        return false;
    log.info(__LINE__, std::string(operation) + ": failing as standin/faults asks");
    return true;
}

std::optional<std::string_view> arg(const char *text)
{
    if (text == nullptr)
        return std::nullopt;
    return std::string_view(text);
}

std::optional<std::string_view> arrayText(const char *array, size_t size)
{
    size_t len = ::strnlen(array, size);
    if (len == size)
        return std::nullopt;
    return std::string_view(array, len);
}

DWORD makeNameList(const std::vector<std::string> &names, DWORD *count, DWORD *width, char **data)
{
    if (count == nullptr || width == nullptr || data == nullptr)
        return 0;
    size_t w = 0;
    for (const std::string &n : names)
        w = std::max(w, n.size());
    *count = static_cast<DWORD>(names.size());
    *width = static_cast<DWORD>(names.empty() ? 0 : w);
    *data = nullptr;
    if (names.empty())
        return 1;
    char *block = static_cast<char *>(std::calloc(names.size(), w + 1));
    if (block == nullptr)
        return 0;
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(block + i * (w + 1), names[i].data(), names[i].size());
    *data = block;
    return 1;
}

ProductInfo *newProductInfo(const Product &p)
{
    auto *info = static_cast<ProductInfo *>(std::calloc(1, sizeof(ProductInfo)));
    if (info == nullptr)
        return nullptr;
    auto copy = [](char *dst, size_t size, const std::string &src) {
        std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
    };
    copy(info->szProductName, sizeof info->szProductName, p.name);
    copy(info->szProductText1, sizeof info->szProductText1, p.text1);
    copy(info->szLanguageID, sizeof info->szLanguageID, p.languageID);
    copy(info->szProductNumber, sizeof info->szProductNumber, p.productNumber);
    copy(info->szProductText2, sizeof info->szProductText2, p.text2);
    copy(info->szVersion, sizeof info->szVersion, p.version);
    copy(info->szReportTableSource, sizeof info->szReportTableSource, p.reportTable);
    return info;
}

std::optional<Product> productFromInfo(const ProductInfo &info, std::string &error)
{
    auto name = arrayText(info.szProductName, sizeof info.szProductName);
    auto text1 = arrayText(info.szProductText1, sizeof info.szProductText1);
    auto lang = arrayText(info.szLanguageID, sizeof info.szLanguageID);
    auto number = arrayText(info.szProductNumber, sizeof info.szProductNumber);
    auto text2 = arrayText(info.szProductText2, sizeof info.szProductText2);
    auto version = arrayText(info.szVersion, sizeof info.szVersion);
    auto source = arrayText(info.szReportTableSource, sizeof info.szReportTableSource);
    if (!name || !text1 || !lang || !number || !text2 || !version || !source) {
        error = "a field of the product information is not terminated";
        return std::nullopt;
    }
    if (!validName(*name)) {
        error = "the product name is empty, not printable or has a blank at either end";
        return std::nullopt;
    }
    if (!validText(*text1, 255) || !validText(*text2, 255) || !validText(*source, 253)) {
        error = "a product text is not printable or has a blank at either end";
        return std::nullopt;
    }
    Product p;
    p.name = *name;
    p.text1 = *text1;
    p.text2 = *text2;
    p.languageID = *lang;
    p.productNumber = *number;
    p.version = *version;
    p.reportTable = *source;
    if (const char *why = productValuesError(p)) {
        error = why;
        return std::nullopt;
    }
    return p;
}

uint64_t now()
{
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    constexpr uint64_t kEpochDiff = 116444736000000000ull; // 1601 to 1970 in 100 ns
    return kEpochDiff + static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

FILETIME toFileTime(uint64_t value)
{
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(value & 0xffffffffu);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

uint64_t fromFileTime(const FILETIME &time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace prodstore
