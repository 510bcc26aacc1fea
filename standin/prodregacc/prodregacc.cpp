// prodregacc.dll: the agent's list of linked products (inner registrations)
// with their inner parameters, the agent's report table and the saved values.
// State in <tree>/standin/products/state (see prodtable/store.h).
#include "agentlib/hostbase.h"
#include "agentlib/prodlib.h"
#include "standin/prodtable/store.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr standin::Log kLog("prodregacc");

using prodstore::Linked;

// A text field of a write: NUL-terminated, or at most length bytes when a
// length is given.
std::string_view writtenText(DWORD length, const char *text)
{
    return std::string_view(text, length == 0 ? std::strlen(text) : ::strnlen(text, length));
}

// Copies text with its NUL into a caller's buffer of capacity bytes and
// stores the length written. Checked beforehand by fits().
void copyOut(const std::string &text, DWORD &capacity, char *buffer)
{
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    capacity = static_cast<DWORD>(text.size());
}

bool fits(const char *buffer, DWORD capacity, size_t needed) { return buffer == nullptr || needed <= capacity; }

void removeEntries(prodstore::State &st, std::string_view product, const std::vector<std::string> *only)
{
    st.entries.eraseIf([&](const prodstore::Entry &e) {
        return e.product == product &&
               (only == nullptr || std::find(only->begin(), only->end(), e.path) != only->end());
    });
}

// Runs body(state, linked) on the named [Linked] record whose parameter
// record is whole: failure when the name or record is missing or too short,
// the state cannot be read or the product is not in the list.
template <class Body> DWORD withLinked(const char *operation, prodstore::Access access, const char *name,
                                       const InnerProductParam *param, Body &&body)
{
    return standin::guarded(kLog.source(), operation, DWORD {0}, [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || param == nullptr || param->dwSize < sizeof(InnerProductParam))
            return 0;
        auto st = prodstore::open(kLog, operation, access);
        if (!st)
            return 0;
        const Linked *l = (*st)->linked.find(*n);
        return l != nullptr ? body(*st, *l) : 0;
    });
}

// Runs body(state, name) under the exclusive lock for a valid product name.
template <class Body> DWORD changeNamed(const char *operation, const char *name, Body &&body)
{
    return standin::guarded(kLog.source(), operation, DWORD {0}, [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || !prodstore::validName(*n))
            return 0;
        auto st = prodstore::open(kLog, operation, prodstore::Access::Write);
        return st ? body(*st, *n) : 0;
    });
}

} // namespace

extern "C" DWORD AMACRTEnumInnerProduct(DWORD *count, DWORD *width, char **data)
{
    return prodstore::enumerate(prodstore::Level::Inner, kLog, "AMACRTEnumInnerProduct", count, width, data);
}

extern "C" DWORD AMACRTCheckInnerProduct(const char *name, DWORD *linked)
{
    return prodstore::check(prodstore::Level::Inner, kLog, "AMACRTCheckInnerProduct", name, linked);
}

extern "C" DWORD AMACRTIsManualInnerProduct(const char *name)
{
    return prodstore::isManual(prodstore::Level::Inner, kLog, "AMACRTIsManualInnerProduct", name);
}

extern "C" DWORD AMACRTReadInnerProductParam(DWORD, const char *name, InnerProductParam *param)
{
    if (auto chosen = prodstore::watched("AMACRTReadInnerProductParam", [&] { return prodstore::textArgument(name); }))
        return *chosen;
    return withLinked("AMACRTReadInnerProductParam", prodstore::Access::Read, name, param,
                      [&](prodstore::Locked &, const Linked &l) -> DWORD {
                          const std::string list = prodstore::encodePathList(l.paths);
                          InnerProductParam &p = *param;
                          // Nothing is written unless every wanted field fits its buffer.
                          if (!fits(p.lpszRemoveSource, p.dwRemoveSourceLen, l.removeSource.size() + 1) ||
                              !fits(p.lpszProductName, p.dwProductNameLen, l.name.size() + 1) ||
                              !fits(p.chInnerTablePath, p.dwInnerTablePathLen, list.size()) ||
                              !fits(p.lpszProductText1, p.dwProductText1Len, l.text1.size() + 1) ||
                              !fits(p.lpszProductText2, p.dwProductText2Len, l.text2.size() + 1)) {
                              kLog.config(__LINE__, "AMACRTReadInnerProductParam: a buffer is too small for " + l.name);
                              return 0;
                          }
                          if (p.lpszRemoveSource != nullptr)
                              copyOut(l.removeSource, p.dwRemoveSourceLen, p.lpszRemoveSource);
                          if (p.lpInnerTime != nullptr)
                              *p.lpInnerTime = prodstore::toFileTime(l.time);
                          if (p.lpszProductName != nullptr)
                              copyOut(l.name, p.dwProductNameLen, p.lpszProductName);
                          if (p.chInnerTablePath != nullptr) {
                              std::memcpy(p.chInnerTablePath, list.data(), list.size());
                              p.dwInnerTablePathLen = static_cast<DWORD>(list.size());
                          }
                          if (p.lpszProductText1 != nullptr)
                              copyOut(l.text1, p.dwProductText1Len, p.lpszProductText1);
                          if (p.lpdwLanguageID != nullptr)
                              *p.lpdwLanguageID = l.languageID;
                          if (p.lpdwProductNumber != nullptr)
                              *p.lpdwProductNumber = l.productNumber;
                          if (p.lpszProductText2 != nullptr)
                              copyOut(l.text2, p.dwProductText2Len, p.lpszProductText2);
                          if (p.lpdwManual != nullptr)
                              *p.lpdwManual = l.manual ? 1 : 0;
                          return 1;
                      });
}

extern "C" DWORD AMACRTWriteInnerProductParam(DWORD, const char *name, const InnerProductParam *param)
{
    if (auto chosen = prodstore::watched("AMACRTWriteInnerProductParam", [&] {
            return prodstore::textArgument(name) + ", " + prodstore::innerParamArguments(param);
        }))
        return *chosen;
    return withLinked(
        "AMACRTWriteInnerProductParam", prodstore::Access::Write, name, param,
        [&](prodstore::Locked &st, const Linked &l) -> DWORD {
            const InnerProductParam &p = *param;
            Linked updated = l;
            bool ok = true;
            auto text = [&](DWORD length, const char *value, size_t max, std::string &out) {
                if (value == nullptr)
                    return;
                std::string_view t = writtenText(length, value);
                if (prodstore::validText(t, max))
                    out = t;
                else
                    ok = false;
            };
            text(p.dwRemoveSourceLen, p.lpszRemoveSource, 507, updated.removeSource);
            if (p.lpInnerTime != nullptr)
                updated.time = prodstore::fromFileTime(*p.lpInnerTime);
            if (p.lpszProductName != nullptr && writtenText(p.dwProductNameLen, p.lpszProductName) != l.name)
                ok = false; // the name is the key: it cannot be changed by a write
            if (p.chInnerTablePath != nullptr) {
                auto paths = prodstore::decodePathList(p.chInnerTablePath, p.dwInnerTablePathLen);
                if (paths && prodstore::encodePathList(*paths).size() <= prodstore::kPathListCapacity &&
                    std::all_of(paths->begin(), paths->end(),
                                [](const std::string &s) { return prodstore::validText(s, 253); }))
                    updated.paths = *paths;
                else
                    ok = false;
            }
            text(p.dwProductText1Len, p.lpszProductText1, 255, updated.text1);
            if (p.lpdwLanguageID != nullptr)
                updated.languageID = *p.lpdwLanguageID;
            if (p.lpdwProductNumber != nullptr)
                updated.productNumber = *p.lpdwProductNumber;
            text(p.dwProductText2Len, p.lpszProductText2, 255, updated.text2);
            if (p.lpdwManual != nullptr)
                updated.manual = *p.lpdwManual == 1;
            if (!ok) {
                kLog.config(__LINE__, "AMACRTWriteInnerProductParam: a field for " + l.name + " is not valid");
                return 0;
            }
            // Same name: the record keeps its place in the list and its key.
            *st.change().linked.find(updated.name) = std::move(updated);
            return prodstore::save(st, kLog, "AMACRTWriteInnerProductParam") ? 1 : 0;
        });
}

extern "C" DWORD AMACRTReadInnerSaveParam(const char *valueName, DWORD *size, DWORD *type, char *buffer)
{
    if (auto chosen =
            prodstore::watched("AMACRTReadInnerSaveParam", [&] { return prodstore::textArgument(valueName); }))
        return *chosen;
    return standin::guarded(kLog.source(), "AMACRTReadInnerSaveParam", DWORD {0}, [&]() -> DWORD {
        auto n = prodstore::arg(valueName);
        if (!n || size == nullptr || buffer == nullptr)
            return 0;
        auto st = prodstore::open(kLog, "AMACRTReadInnerSaveParam", prodstore::Access::Read);
        if (!st)
            return 0;
        const prodstore::Saved *s = (*st)->saved.find(*n);
        if (s == nullptr) {
            kLog.config(__LINE__, "AMACRTReadInnerSaveParam: no value " + std::string(*n));
            return 0;
        }
        const std::string list = prodstore::encodePathList(s->paths);
        if (list.size() > *size)
            return 0;
        std::memcpy(buffer, list.data(), list.size());
        *size = static_cast<DWORD>(list.size());
        if (type != nullptr)
            *type = REG_BINARY;
        return 1;
    });
}

extern "C" DWORD AMACRTAddInnerProduct(const char *name)
{
    if (auto chosen = prodstore::watched("AMACRTAddInnerProduct", [&] { return prodstore::textArgument(name); }))
        return *chosen;
    return changeNamed("AMACRTAddInnerProduct", name, [](prodstore::Locked &st, std::string_view n) -> DWORD {
        if (st->linked.find(n) != nullptr)
            return 1;
        Linked l;
        l.name = n;
        l.manual = dwManual == 1;
        st.change().linked.add(std::move(l));
        return prodstore::save(st, kLog, "AMACRTAddInnerProduct") ? 1 : 0;
    });
}

extern "C" DWORD AMACRTDeleteInnerProduct(const char *name)
{
    return prodstore::erase(prodstore::Level::Inner, kLog, "AMACRTDeleteInnerProduct", name);
}

namespace {

// Adds the product's entries for the paths and records them as the last
// import; false, logged, when an entry belongs to another product.
bool importEntries(prodstore::State &st, std::string_view name, const std::vector<std::string> &paths, DWORD languageID)
{
    for (const std::string &path : paths) {
        prodstore::Entry *e = st.entries.find(path);
        if (e == nullptr) {
            st.entries.add({path, std::string(name), languageID});
        } else if (e->product != name) {
            kLog.config(__LINE__, "ExecRTCopy: entry " + path + " belongs to " + e->product);
            return false;
        } else {
            e->languageID = languageID;
        }
    }
    prodstore::Saved *saved = st.saved.find("RegisterPath");
    if (saved == nullptr) {
        st.saved.add({"RegisterPath", {}});
        saved = st.saved.find("RegisterPath");
    }
    saved->paths = paths;
    return true;
}

} // namespace

extern "C" DWORD ExecRTCopy(const char *name, DWORD mode, const char *source, DWORD sourceLen, const char *oldTable,
                            DWORD oldTableLen, DWORD languageID, DWORD)
{
    if (auto chosen = prodstore::watched("ExecRTCopy", [&] {
            const std::string text =
                source == nullptr ? "null" : "[" + std::string(source, ::strnlen(source, sourceLen)) + "]";
            return prodstore::textArgument(name) + ", " + std::to_string(mode) + ", " + text + ", " +
                   std::to_string(sourceLen) + ", " + prodstore::pathListArgument(oldTable, oldTableLen) + ", " +
                   std::to_string(languageID);
        }))
        return *chosen;
    return changeNamed("ExecRTCopy", name, [&](prodstore::Locked &st, std::string_view n) -> DWORD {
        if (mode == SOV_RTCOPY_REMOVE) {
            // The removal source is kept for the agent; the stand-in removes every
            // entry the product owns.
            removeEntries(st.change(), n, nullptr);
            return prodstore::save(st, kLog, "ExecRTCopy") ? 1 : 0;
        }
        if (mode != SOV_RTCOPY_IMPORT && mode != SOV_RTCOPY_REIMPORT) {
            kLog.config(__LINE__, "ExecRTCopy: unknown mode " + std::to_string(mode));
            return 0;
        }
        if (source == nullptr)
            return 0;
        auto paths = prodstore::parseSource(std::string_view(source, ::strnlen(source, sourceLen)));
        if (!paths) {
            kLog.config(__LINE__, "ExecRTCopy: report-table source of " + std::string(n) + " is not valid");
            return 0;
        }
        std::optional<std::vector<std::string>> old;
        if (mode == SOV_RTCOPY_REIMPORT) {
            old = oldTable != nullptr ? prodstore::decodePathList(oldTable, oldTableLen) : std::nullopt;
            if (!old) {
                kLog.config(__LINE__, "ExecRTCopy: old table of " + std::string(n) + " is not a path list");
                return 0;
            }
        }
        prodstore::State &changed = st.change();
        if (old)
            removeEntries(changed, n, &*old);
        if (!importEntries(changed, n, *paths, languageID))
            return 0;
        return prodstore::save(st, kLog, "ExecRTCopy") ? 1 : 0;
    });
}
