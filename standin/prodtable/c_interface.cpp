// What the exported C functions share: faults, arguments, name lists,
// product information records and time stamps.
#include "standin/prodtable/store.h"

#include "standin/base/calls.h"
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

std::optional<DWORD> watched(const char *operation, const std::function<std::string()> &arguments)
{
    auto chosen = standin::watchCall(operation, arguments);
    return chosen ? std::optional<DWORD>(static_cast<DWORD>(*chosen)) : std::nullopt;
}

std::string textArgument(const char *text) { return text == nullptr ? "null" : text; }

std::string pathListArgument(const char *list, DWORD size)
{
    if (list == nullptr)
        return "null";
    std::string out = std::to_string(size) + " [";
    if (size != 0) {
        auto paths = decodePathList(list, size);
        if (!paths)
            return out + "not a path list]";
        for (size_t i = 0; i < paths->size(); ++i)
            out += (i == 0 ? "" : ";") + (*paths)[i];
    }
    return out + "]";
}

std::string innerParamArguments(const InnerProductParam *param)
{
    if (param == nullptr)
        return "null";
    const InnerProductParam &p = *param;
    std::string out;
    auto add = [&](const std::string &field) { out += (out.empty() ? "" : ", ") + field; };
    auto text = [](DWORD length, const char *value) {
        return "[" + std::string(value, length == 0 ? std::strlen(value) : ::strnlen(value, length)) + "]";
    };
    if (p.lpszRemoveSource != nullptr)
        add("remove " + text(p.dwRemoveSourceLen, p.lpszRemoveSource));
    if (p.lpInnerTime != nullptr)
        add("time " + std::to_string(fromFileTime(*p.lpInnerTime)));
    if (p.lpszProductName != nullptr)
        add("name " + text(p.dwProductNameLen, p.lpszProductName));
    if (p.chInnerTablePath != nullptr)
        add("paths " + pathListArgument(p.chInnerTablePath, p.dwInnerTablePathLen));
    if (p.lpszProductText1 != nullptr)
        add("text1 " + text(p.dwProductText1Len, p.lpszProductText1));
    if (p.lpdwLanguageID != nullptr)
        add("language " + std::to_string(*p.lpdwLanguageID));
    if (p.lpdwProductNumber != nullptr)
        add("number " + std::to_string(*p.lpdwProductNumber));
    if (p.lpszProductText2 != nullptr)
        add("text2 " + text(p.dwProductText2Len, p.lpszProductText2));
    if (p.lpdwManual != nullptr)
        add("manual " + std::to_string(*p.lpdwManual));
    return out;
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
