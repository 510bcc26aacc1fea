#include "tests/unit/fake_prodlib.h"

#include "agentlib/hostbase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// Read by AMACRTAddInnerProduct and registerPP at the moment of the call: a new entry is marked
// manual when this is 1.
DWORD dwManual = 0;
DWORD g_debug_flag = 0;
}

namespace fake {

namespace {

Agent g_agent;

// Records the call; true when the test asked this call to fail.
bool fails(const char *operation, const char *name = nullptr)
{
    // Recorded before the failure check, so a refused call shows up too. The product name is not
    // part of the entry.
    g_agent.calls.push_back(operation);
    if (g_agent.failing.count(operation) != 0)
        return true;
    return name != nullptr && g_agent.failing.count(std::string(operation) + ":" + name) != 0;
}

// Lays paths out as the library's list: each text, its zero byte, SOV_PATH_ITEM_EXTRA more zero
// bytes, and one zero byte to end the list. "T/A" and "T/B" take 2 * (3 + 1 + SOV_PATH_ITEM_EXTRA)
// + 1 bytes, an empty list takes one.
std::string encode(const std::vector<std::string> &paths)
{
    std::string out;
    for (const std::string &p : paths) {
        out += p;
        out.append(1 + SOV_PATH_ITEM_EXTRA, '\0');
    }
    out += '\0';
    return out;
}

// The reverse of encode(), bounded by `size`, so a list without its final zero byte is not read
// past its end.
std::vector<std::string> decode(const char *data, size_t size)
{
    std::vector<std::string> paths;
    size_t pos = 0;
    while (pos < size) {
        size_t len = ::strnlen(data + pos, size - pos);
        // A length of 0 is the end mark. A text that fills all the remaining bytes has no zero
        // byte after it and is dropped as incomplete.
        if (len == 0 || len == size - pos)
            break;
        paths.emplace_back(data + pos, len);
        pos += len + 1 + SOV_PATH_ITEM_EXTRA;
    }
    return paths;
}

// Builds a table of equal rows, each one byte longer than the longest name. "AB" and "CDEF" give
// width 4 and rows of 5 bytes, the second at offset 5. The table comes from calloc and is not kept
// here, so releasing it is up to the caller.
DWORD nameList(const std::vector<std::string> &names, DWORD *count, DWORD *width, char **data)
{
    size_t w = 0;
    for (const std::string &n : names)
        w = std::max(w, n.size());
    *count = static_cast<DWORD>(names.size());
    *width = static_cast<DWORD>(w);
    *data = nullptr;
    // No names is a success with a null table and both counts 0.
    if (names.empty())
        return 1;
    *data = static_cast<char *>(std::calloc(names.size(), w + 1));
    // The zero fill from calloc ends each name, so only the characters are copied.
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(*data + i * (w + 1), names[i].data(), names[i].size());
    return 1;
}

FILETIME toFileTime(uint64_t v) { return FILETIME {static_cast<DWORD>(v & 0xffffffffu), static_cast<DWORD>(v >> 32)}; }

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t fromFileTime(const FILETIME &t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Cuts text that does not fit and leaves the rest of the field zero. `size` must be at least 1, or
// size - 1 would wrap around.
void copyText(char *dst, size_t size, const std::string &src)
{
    std::memset(dst, 0, size);
    std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// The record has no place for `manual` and `time`, so they hold Product's defaults until
// registerPP or updatePP sets them.
Product fromInfo(const ProductInfo &info)
{
    Product p;
    p.name = info.szProductName;
    p.text1 = info.szProductText1;
    p.languageID = info.szLanguageID;
    p.productNumber = info.szProductNumber;
    p.text2 = info.szProductText2;
    p.version = info.szVersion;
    p.source = info.szReportTableSource;
    return p;
}

// "T/A;T/B" gives two paths and an empty source gives none. A trailing semicolon adds an empty
// last item.
std::vector<std::string> splitSource(const std::string &source)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (!source.empty()) {
        size_t semi = source.find(';', pos);
        out.push_back(source.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos));
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    return out;
}

} // namespace

Agent &agent() { return g_agent; }

void reset()
{
    g_agent = Agent {};
    // dwManual lives outside the Agent, so replacing the Agent does not reset it.
    dwManual = 0;
}

// Returns the first match, or null. The pointer leads into the vector, so adding or deleting
// products can make it invalid.
Product *Agent::product(const std::string &name)
{
    for (Product &p : products)
        if (p.name == name)
            return &p;
    return nullptr;
}

Link *Agent::link(const std::string &name)
{
    for (Link &l : links)
        if (l.name == name)
            return &l;
    return nullptr;
}

void Agent::addComplete(const Product &p, std::vector<std::string> paths)
{
    // Goes straight to the vectors, so preparing a test this way leaves nothing in `calls`.
    products.push_back(p);
    Link l;
    l.name = p.name;
    l.manual = p.manual;
    l.time = p.time;
    l.paths = std::move(paths);
    links.push_back(l);
}

bool Agent::called(const std::string &operation) const
{
    // Compares with the bare operation name; "ExecRTCopy:name" is a form for `failing` and is not
    // found here.
    return std::find(calls.begin(), calls.end(), operation) != calls.end();
}

// Matches a whole log message, not a part of one.
bool Agent::logged(const std::string &text) const { return std::find(log.begin(), log.end(), text) != log.end(); }

// The record comes from calloc, so it is released with free(). Texts longer than their field are
// cut by copyText.
ProductInfo *newInfo(const Product &p)
{
    auto *info = static_cast<ProductInfo *>(std::calloc(1, sizeof(ProductInfo)));
    copyText(info->szProductName, sizeof info->szProductName, p.name);
    copyText(info->szProductText1, sizeof info->szProductText1, p.text1);
    copyText(info->szLanguageID, sizeof info->szLanguageID, p.languageID);
    copyText(info->szProductNumber, sizeof info->szProductNumber, p.productNumber);
    copyText(info->szProductText2, sizeof info->szProductText2, p.text2);
    copyText(info->szVersion, sizeof info->szVersion, p.version);
    copyText(info->szReportTableSource, sizeof info->szReportTableSource, p.source);
    return info;
}

} // namespace fake

using fake::g_agent;

extern "C" {

void SovLogInit(const char *) {}

void SovLog(DWORD, const char *, int, const char *format, ...)
{
    // Just the formatted text is kept, without the arguments before it; a message longer than 1023
    // characters is cut.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_agent.log.push_back(text);
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b)
{
    uint64_t x = fake::fromFileTime(*a), y = fake::fromFileTime(*b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

DWORD AMACEXSetRegistryNumber(DWORD) { return fake::fails("AMACEXSetRegistryNumber") ? 0 : 1; }

DWORD AMACRTReadLanguageID(DWORD *id)
{
    // Clearing languageReadable fails the read without naming the operation in `failing`. The
    // check comes second, so the call is recorded either way.
    if (fake::fails("AMACRTReadLanguageID") || !g_agent.languageReadable)
        return 0;
    *id = g_agent.languageID;
    return 1;
}

DWORD AMACRTEnumProduct(DWORD *count, DWORD *width, char **data)
{
    if (fake::fails("AMACRTEnumProduct"))
        return 0;
    std::vector<std::string> names;
    for (const auto &p : g_agent.products)
        names.push_back(p.name);
    return fake::nameList(names, count, width, data);
}

DWORD AMACRTEnumInnerProduct(DWORD *count, DWORD *width, char **data)
{
    if (fake::fails("AMACRTEnumInnerProduct"))
        return 0;
    std::vector<std::string> names;
    for (const auto &l : g_agent.links)
        names.push_back(l.name);
    return fake::nameList(names, count, width, data);
}

// The return value tells whether the check worked, `flag` whether the product exists. An unknown
// name therefore returns 1 with the flag set to 0.
DWORD AMACRTCheckProduct(const char *name, DWORD *flag)
{
    if (fake::fails("AMACRTCheckProduct", name))
        return 0;
    *flag = g_agent.product(name) != nullptr;
    return 1;
}

// Like the stand-in, a failed check leaves the flag alone.
DWORD AMACRTCheckInnerProduct(const char *name, DWORD *flag)
{
    if (fake::fails("AMACRTCheckInnerProduct", name))
        return 0;
    *flag = g_agent.link(name) != nullptr;
    return 1;
}

// 0 has three meanings here: the call failed, the product is unknown, or it is not manual.
DWORD AMACRTIsManualProduct(const char *name)
{
    if (fake::fails("AMACRTIsManualProduct", name))
        return 0;
    auto *p = g_agent.product(name);
    return p != nullptr && p->manual ? 1 : 0;
}

DWORD AMACRTIsManualInnerProduct(const char *name)
{
    if (fake::fails("AMACRTIsManualInnerProduct", name))
        return 0;
    auto *l = g_agent.link(name);
    return l != nullptr && l->manual ? 1 : 0;
}

// Each non-null pointer in the parameter block asks for one value, and null ones are skipped. The
// caller must set dwSize to the size of the block.
DWORD AMACRTReadInnerProductParam(DWORD, const char *name, InnerProductParam *p)
{
    if (fake::fails("AMACRTReadInnerProductParam", name))
        return 0;
    auto *l = g_agent.link(name);
    if (l == nullptr || p->dwSize != sizeof *p)
        return 0;
    if (p->lpInnerTime != nullptr)
        *p->lpInnerTime = fake::toFileTime(l->time);
    if (p->chInnerTablePath != nullptr) {
        std::string list = fake::encode(l->paths);
        // dwInnerTablePathLen goes in as the buffer's capacity and comes out as the bytes used.
        // When the list does not fit, nothing of it is copied, though a requested time has already
        // been filled in.
        if (list.size() > p->dwInnerTablePathLen)
            return 0;
        std::memcpy(p->chInnerTablePath, list.data(), list.size());
        p->dwInnerTablePathLen = static_cast<DWORD>(list.size());
    }
    if (p->lpszRemoveSource != nullptr) {
        if (l->removeSource.size() + 1 > p->dwRemoveSourceLen)
            return 0;
        std::memcpy(p->lpszRemoveSource, l->removeSource.c_str(), l->removeSource.size() + 1);
    }
    return 1;
}

// Changes just the values whose pointers are set and records what was asked. The link must exist
// already, so AMACRTAddInnerProduct has to come first.
DWORD AMACRTWriteInnerProductParam(DWORD, const char *name, const InnerProductParam *p)
{
    if (fake::fails("AMACRTWriteInnerProductParam", name))
        return 0;
    auto *l = g_agent.link(name);
    if (l == nullptr || p->dwSize != sizeof *p)
        return 0;
    fake::InnerWrite w;
    w.name = name;
    if (p->lpszRemoveSource != nullptr) {
        w.removeSourceSet = true;
        w.removeSource = p->lpszRemoveSource;
        l->removeSource = w.removeSource;
    }
    if (p->lpInnerTime != nullptr) {
        w.timeSet = true;
        w.time = fake::fromFileTime(*p->lpInnerTime);
        l->time = w.time;
    }
    if (p->chInnerTablePath != nullptr) {
        w.pathsSet = true;
        // The length is kept next to the decoded paths, because decode() hides how many bytes the
        // caller passed.
        w.pathsLen = p->dwInnerTablePathLen;
        w.paths = fake::decode(p->chInnerTablePath, p->dwInnerTablePathLen);
        l->paths = w.paths;
    }
    // The product fields count only when all six pointers are given. They go into the write record
    // and leave the link's own fields unchanged.
    if (p->lpszProductName != nullptr && p->lpszProductText1 != nullptr && p->lpszProductText2 != nullptr &&
        p->lpdwLanguageID != nullptr && p->lpdwProductNumber != nullptr && p->lpdwManual != nullptr) {
        w.productFieldsSet = std::string(p->lpszProductName) == name;
        w.text1 = p->lpszProductText1;
        w.text2 = p->lpszProductText2;
        w.languageID = *p->lpdwLanguageID;
        w.productNumber = *p->lpdwProductNumber;
        w.manual = *p->lpdwManual;
    }
    // Reached by successful writes only; a refused one shows in `calls` but not in `writes`.
    g_agent.writes.push_back(w);
    return 1;
}

DWORD AMACRTReadProductParam(DWORD, const char *name, ProductParam *p)
{
    if (fake::fails("AMACRTReadProductParam", name))
        return 0;
    auto *prod = g_agent.product(name);
    if (prod == nullptr || p->dwSize != sizeof *p || prod->source.size() + 1 > p->dwSourceLen)
        return 0;
    std::memcpy(p->lpszSource, prod->source.c_str(), prod->source.size() + 1);
    return 1;
}

DWORD AMACRTReadInnerSaveParam(const char *value, DWORD *size, DWORD *type, char *buffer)
{
    // fails() stands first, so the call is recorded even when another value than "RegisterPath" is
    // asked for.
    if (fake::fails("AMACRTReadInnerSaveParam") || std::string(value) != "RegisterPath")
        return 0;
    std::string list = fake::encode(g_agent.registerPath);
    if (list.size() > *size)
        return 0;
    std::memcpy(buffer, list.data(), list.size());
    *size = static_cast<DWORD>(list.size());
    *type = 3;
    return 1;
}

DWORD AMACRTGetProductTime(const char *name, FILETIME *t)
{
    if (fake::fails("AMACRTGetProductTime", name))
        return 0;
    auto *p = g_agent.product(name);
    if (p == nullptr)
        return 0;
    *t = fake::toFileTime(p->time);
    return 1;
}

DWORD AMACRTAddInnerProduct(const char *name)
{
    if (fake::fails("AMACRTAddInnerProduct", name))
        return 0;
    fake::Link l;
    l.name = name;
    l.manual = dwManual == 1;
    // A new link starts at time 0, which differs from a registered product's time until a
    // parameter write sets it.
    l.time = 0;
    g_agent.links.push_back(l);
    return 1;
}

DWORD AMACRTDeleteProduct(const char *name)
{
    if (fake::fails("AMACRTDeleteProduct", name))
        return 0;
    auto &v = g_agent.products;
    auto n = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const fake::Product &p) { return p.name == name; }), v.end());
    // Success means that something was removed, so deleting an unknown name returns 0. The link of
    // the same name stays.
    return v.size() != n;
}

DWORD AMACRTDeleteInnerProduct(const char *name)
{
    if (fake::fails("AMACRTDeleteInnerProduct", name))
        return 0;
    auto &v = g_agent.links;
    auto n = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [&](const fake::Link &l) { return l.name == name; }), v.end());
    return v.size() != n;
}

DWORD ExecRTCopy(const char *name, DWORD mode, const char *source, DWORD sourceLen, const char *oldTable,
                 DWORD oldTableLen, DWORD languageID, DWORD)
{
    fake::Copy c;
    c.name = name;
    c.mode = mode;
    // Stops at the first zero byte or at sourceLen, so the source may come without an end mark.
    c.source.assign(source, ::strnlen(source, sourceLen));
    c.sourceLen = sourceLen;
    c.oldTable = fake::decode(oldTable, oldTableLen);
    c.oldTableLen = oldTableLen;
    c.languageID = languageID;
    // Stored before the failure check, so a test can inspect the arguments of a copy that was made
    // to fail.
    g_agent.copies.push_back(c);
    if (fake::fails("ExecRTCopy", name))
        return 0;
    // A copy makes its source list the new RegisterPath, which AMACRTReadInnerSaveParam then
    // returns. Removing leaves the old one in place.
    if (mode != SOV_RTCOPY_REMOVE)
        g_agent.registerPath = fake::splitSource(c.source);
    return 1;
}

DWORD UpdateSrc(const char *name) { return fake::fails("UpdateSrc", name) ? 0 : 1; }

DWORD registerPP(const ProductInfo *info)
{
    if (fake::fails("registerPP", info->szProductName))
        return SOV_PP_FAILED;
    fake::Product p = fake::fromInfo(*info);
    p.manual = dwManual == 1;
    // The clock advances by one per registration or update, so times never repeat: the first after
    // reset() is 1001.
    p.time = ++g_agent.clock;
    g_agent.products.push_back(p);
    return 0;
}

DWORD updatePP(const ProductInfo *info)
{
    if (fake::fails("updatePP", info->szProductName))
        return SOV_PP_FAILED;
    auto *old = g_agent.product(info->szProductName);
    if (old == nullptr)
        return SOV_PP_FAILED;
    fake::Product p = fake::fromInfo(*info);
    // An update keeps the manual mark of the installed product, whatever dwManual says, but takes
    // a new time, so the link's time no longer matches until it is written again.
    p.manual = old->manual;
    p.time = ++g_agent.clock;
    *old = p;
    return 0;
}

ProductInfo *SOVPRGX_readRI(const char *path)
{
    if (fake::fails("SOVPRGX_readRI"))
        return nullptr;
    auto it = g_agent.infoFiles.find(path);
    return it == g_agent.infoFiles.end() ? nullptr : fake::newInfo(it->second);
}

DWORD SOVPRGX_PPVersionNewer(const ProductInfo *newer, const ProductInfo *installed)
{
    if (fake::fails("SOVPRGX_PPVersionNewer"))
        return 0;
    // Versions compare as decimal numbers: "1.10" is 1.1 and so not newer than "1.9". Equal
    // versions give 0.
    return std::strtod(newer->szVersion, nullptr) > std::strtod(installed->szVersion, nullptr) ? 1 : 0;
}

ProductInfo *GetProductInfo(const char *name)
{
    if (fake::fails("GetProductInfo", name))
        return nullptr;
    auto *p = g_agent.product(name);
    return p != nullptr ? fake::newInfo(*p) : nullptr;
}

} // extern "C"

// The agent directory, for the log path that a failing run names.
extern "C" DWORD GetSovRootPath(char *buffer, DWORD size)
{
    // The result is the full length of the path, even when the buffer is too small to hold it.
    return static_cast<DWORD>(std::snprintf(buffer, size, "%s", "/opt/mirovan/sorvane_hw"));
}
