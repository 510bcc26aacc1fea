// prodregacc.dll: the agent's list of linked products (inner registrations)
// with their inner parameters, the agent's report table and the saved values.
// State in <tree>/standin/products/state (see prodtable/store.h).
#include "../prodtable/store.h"
#include "hostbase.h"
#include "prodlib.h"

#include <algorithm>
#include <cstring>

namespace {

// Keeps the linked products with their parameters, the report-table entries they own and the saved
// path lists, all in one stored state. The functions check their arguments, open the state for
// reading or writing, work on it in memory and, for a change, finish with prodstore::save; a
// return before save leaves the change unsaved. A product has to be linked by
// AMACRTAddInnerProduct before its parameters can be read or written. ExecRTCopy goes by the owner
// name of each entry and does not ask for a link.
constexpr const char *kSource = "prodregacc";

using prodstore::Linked;

// A text field of a write: NUL-terminated, or at most length bytes when a
// length is given.
std::string_view writtenText(DWORD length, const char *text)
{
    // A length of 0 means that no length was given, not that the text is empty; the text must then
    // end in a NUL. With length 3, "abcdef" gives "abc"; with length 10, "abc" gives "abc".
    return std::string_view(text, length == 0 ? std::strlen(text) : ::strnlen(text, length));
}

// Copies text with its NUL into a caller's buffer of capacity bytes and
// stores the length written. Checked beforehand by fits().
void copyOut(const std::string &text, DWORD &capacity, char *buffer)
{
    // capacity goes in as the buffer size and comes out as the text length without the NUL. For
    // "abc" a capacity of 4 becomes 3, so a caller that reuses the structure must set its
    // capacities again.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    capacity = static_cast<DWORD>(text.size());
}

// A null buffer marks a field the caller does not want, so it always fits. needed has to include
// the NUL where one is written.
bool fits(const char *buffer, DWORD capacity, size_t needed) { return buffer == nullptr || needed <= capacity; }

// With only null, all entries of the product go; otherwise just those whose path is in the list,
// and an empty list removes nothing. Entries of another product stay even when their path is
// listed.
void removeEntries(prodstore::State &st, std::string_view product, const std::vector<std::string> *only)
{
    auto &v = st.entries;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const prodstore::Entry &e) {
                               return e.product == product &&
                                      (only == nullptr || std::find(only->begin(), only->end(), e.path) != only->end());
                           }),
            v.end());
}

} // namespace

// The list logic is in prodstore::enumerate; Level::Inner selects the registrations it works on.
extern "C" DWORD AMACRTEnumInnerProduct(DWORD *count, DWORD *width, char **data)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTEnumInnerProduct", [&]() -> DWORD {
        return prodstore::enumerate(prodstore::Level::Inner, kSource, "AMACRTEnumInnerProduct", count, width, data);
    });
}

extern "C" DWORD AMACRTCheckInnerProduct(const char *name, DWORD *linked)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTCheckInnerProduct", [&]() -> DWORD {
        return prodstore::check(prodstore::Level::Inner, kSource, "AMACRTCheckInnerProduct", name, linked);
    });
}

extern "C" DWORD AMACRTIsManualInnerProduct(const char *name)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTIsManualInnerProduct", [&]() -> DWORD {
        return prodstore::isManual(prodstore::Level::Inner, kSource, "AMACRTIsManualInnerProduct", name);
    });
}

// The caller sets dwSize, the pointers of the fields it wants and their capacities. Returns 0,
// with the structure untouched, when the product is not linked or a buffer is too small. The first
// argument is not used.
extern "C" DWORD AMACRTReadInnerProductParam(DWORD, const char *name, InnerProductParam *param)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTReadInnerProductParam", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || param == nullptr || param->dwSize < sizeof(InnerProductParam))
            return 0;
        auto st = prodstore::open(kSource, "AMACRTReadInnerProductParam", prodstore::Access::Read);
        if (!st)
            return 0;
        const Linked *l = st->link(*n);
        if (l == nullptr)
            return 0;
        // Encoded once, so that the size tested below is the size copied later. The list is copied
        // as it is, without an added NUL, which is why its test has no + 1.
        const std::string list = prodstore::encodePathList(l->paths);
        InnerProductParam &p = *param;
        // Nothing is written unless every wanted field fits its buffer.
        if (!fits(p.lpszRemoveSource, p.dwRemoveSourceLen, l->removeSource.size() + 1) ||
            !fits(p.lpszProductName, p.dwProductNameLen, l->name.size() + 1) ||
            !fits(p.chInnerTablePath, p.dwInnerTablePathLen, list.size()) ||
            !fits(p.lpszProductText1, p.dwProductText1Len, l->text1.size() + 1) ||
            !fits(p.lpszProductText2, p.dwProductText2Len, l->text2.size() + 1)) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__,
                   "AMACRTReadInnerProductParam: a buffer is too small for %s", l->name.c_str());
            return 0;
        }
        if (p.lpszRemoveSource != nullptr)
            copyOut(l->removeSource, p.dwRemoveSourceLen, p.lpszRemoveSource);
        if (p.lpInnerTime != nullptr)
            *p.lpInnerTime = prodstore::toFileTime(l->time);
        if (p.lpszProductName != nullptr)
            copyOut(l->name, p.dwProductNameLen, p.lpszProductName);
        if (p.chInnerTablePath != nullptr) {
            std::memcpy(p.chInnerTablePath, list.data(), list.size());
            p.dwInnerTablePathLen = static_cast<DWORD>(list.size());
        }
        if (p.lpszProductText1 != nullptr)
            copyOut(l->text1, p.dwProductText1Len, p.lpszProductText1);
        if (p.lpdwLanguageID != nullptr)
            *p.lpdwLanguageID = l->languageID;
        if (p.lpdwProductNumber != nullptr)
            *p.lpdwProductNumber = l->productNumber;
        if (p.lpszProductText2 != nullptr)
            copyOut(l->text2, p.dwProductText2Len, p.lpszProductText2);
        if (p.lpdwManual != nullptr)
            *p.lpdwManual = l->manual ? 1 : 0;
        return 1;
    });
}

// Changes only the fields whose pointer is set; the others keep their stored values. The product
// must already be linked, and one invalid field refuses the whole write.
extern "C" DWORD AMACRTWriteInnerProductParam(DWORD, const char *name, const InnerProductParam *param)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTWriteInnerProductParam", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || param == nullptr || param->dwSize < sizeof(InnerProductParam))
            return 0;
        auto st = prodstore::open(kSource, "AMACRTWriteInnerProductParam", prodstore::Access::Write);
        if (!st)
            return 0;
        Linked *l = st->link(*n);
        if (l == nullptr)
            return 0;
        const InnerProductParam &p = *param;
        // Changes go to a copy that replaces the stored product only after each field has passed,
        // so a bad later field cannot leave the earlier ones applied.
        Linked updated = *l;
        bool ok = true;
        // Clears ok instead of returning, so the remaining fields are still gone through and the
        // one test at the end decides.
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
        if (p.lpszProductName != nullptr && writtenText(p.dwProductNameLen, p.lpszProductName) != *n)
            ok = false; // the name is the key: it cannot be changed by a write
        if (p.chInnerTablePath != nullptr) {
            // The list is encoded again to measure it, because the limit applies to the form that
            // AMACRTReadInnerProductParam hands out. Each path also has to pass validText on its
            // own.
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
        // Only the value 1 sets the flag; any other number clears it.
        if (p.lpdwManual != nullptr)
            updated.manual = *p.lpdwManual == 1;
        if (!ok) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__,
                   "AMACRTWriteInnerProductParam: a field for %s is not valid", l->name.c_str());
            return 0;
        }
        *l = std::move(updated);
        return prodstore::save(*st, kSource, "AMACRTWriteInnerProductParam") ? 1 : 0;
    });
}

// size goes in as the capacity of buffer and comes out as the length of the encoded path list.
// When the buffer is too small the result is 0 and size stays as it was, so the needed length is
// not reported. type may be null; otherwise it is set to REG_BINARY.
extern "C" DWORD AMACRTReadInnerSaveParam(const char *valueName, DWORD *size, DWORD *type, char *buffer)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTReadInnerSaveParam", [&]() -> DWORD {
        auto n = prodstore::arg(valueName);
        if (!n || size == nullptr || buffer == nullptr)
            return 0;
        auto st = prodstore::open(kSource, "AMACRTReadInnerSaveParam", prodstore::Access::Read);
        if (!st)
            return 0;
        const prodstore::Saved *s = st->savedValue(*n);
        if (s == nullptr) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "AMACRTReadInnerSaveParam: no value %s",
                   std::string(*n).c_str());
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
    return prodstore::guard<DWORD>(0, kSource, "AMACRTAddInnerProduct", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || !prodstore::validName(*n))
            return 0;
        auto st = prodstore::open(kSource, "AMACRTAddInnerProduct", prodstore::Access::Write);
        if (!st)
            return 0;
        // Adding a linked product again succeeds without a save and leaves its parameters and
        // manual flag as they are.
        if (st->link(*n) != nullptr)
            return 1;
        Linked l;
        l.name = *n;
        // dwManual is not an argument but a variable from outside this function, so it must hold
        // the wanted value before the call. The other parameters are left to
        // AMACRTWriteInnerProductParam.
        l.manual = dwManual == 1;
        st->linked.push_back(std::move(l));
        return prodstore::save(*st, kSource, "AMACRTAddInnerProduct") ? 1 : 0;
    });
}

extern "C" DWORD AMACRTDeleteInnerProduct(const char *name)
{
    return prodstore::guard<DWORD>(0, kSource, "AMACRTDeleteInnerProduct", [&]() -> DWORD {
        return prodstore::erase(prodstore::Level::Inner, kSource, "AMACRTDeleteInnerProduct", name);
    });
}

// Removes, imports or replaces the report-table entries of one product, depending on mode. An
// import takes its paths from source; oldTable is read only for a reimport, and the last argument
// is not used.
extern "C" DWORD ExecRTCopy(const char *name, DWORD mode, const char *source, DWORD sourceLen, const char *oldTable,
                            DWORD oldTableLen, DWORD languageID, DWORD)
{
    return prodstore::guard<DWORD>(0, kSource, "ExecRTCopy", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n || !prodstore::validName(*n))
            return 0;
        auto st = prodstore::open(kSource, "ExecRTCopy", prodstore::Access::Write);
        if (!st)
            return 0;
        if (mode == SOV_RTCOPY_REMOVE) {
            // The removal source is kept for the agent; the stand-in removes every
            // entry the product owns.
            removeEntries(*st, *n, nullptr);
            return prodstore::save(*st, kSource, "ExecRTCopy") ? 1 : 0;
        }
        if (mode != SOV_RTCOPY_IMPORT && mode != SOV_RTCOPY_REIMPORT) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "ExecRTCopy: unknown mode %u", mode);
            return 0;
        }
        if (source == nullptr)
            return 0;
        // Unlike in writtenText, a sourceLen of 0 gives an empty text here.
        auto paths = prodstore::parseSource(std::string_view(source, ::strnlen(source, sourceLen)));
        if (!paths) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__,
                   "ExecRTCopy: report-table source of %s is not valid", std::string(*n).c_str());
            return 0;
        }
        if (mode == SOV_RTCOPY_REIMPORT) {
            // A missing old table is treated like one that cannot be decoded: the reimport is
            // refused before any entry is removed.
            auto old = oldTable != nullptr ? prodstore::decodePathList(oldTable, oldTableLen) : std::nullopt;
            if (!old) {
                SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__,
                       "ExecRTCopy: old table of %s is not a path list", std::string(*n).c_str());
                return 0;
            }
            // Taking out the old paths first makes those absent from the new source disappear:
            // with A and B in the old table and B and C in the source, B and C remain.
            removeEntries(*st, *n, &*old);
        }
        for (const std::string &path : *paths) {
            // A path has one owner. A new path is added for this product, and one it already owns
            // only gets the new language, so a path repeated in the source does no harm. A path
            // owned by another product ends the call before save, which also leaves the earlier
            // additions and removals unsaved.
            auto it = std::find_if(st->entries.begin(), st->entries.end(),
                                   [&](const prodstore::Entry &e) { return e.path == path; });
            if (it == st->entries.end()) {
                st->entries.push_back({path, std::string(*n), languageID});
            } else if (it->product != *n) {
                SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "ExecRTCopy: entry %s belongs to %s",
                       path.c_str(), it->product.c_str());
                return 0;
            } else {
                it->languageID = languageID;
            }
        }
        // RegisterPath holds the paths of the latest import of any product, not a running total.
        // AMACRTReadInnerSaveParam returns it under this name.
        prodstore::Saved *saved = st->savedValue("RegisterPath");
        if (saved == nullptr) {
            st->saved.push_back({"RegisterPath", {}});
            // The pointer is taken after push_back, which may move the elements.
            saved = &st->saved.back();
        }
        saved->paths = *paths;
        return prodstore::save(*st, kSource, "ExecRTCopy") ? 1 : 0;
    });
}
