// produpdate.dll: product information files, version comparison and the
// outer registration (registerPP, updatePP), and UpdateSrc.
#include "../prodtable/store.h"
#include "hostbase.h"
#include "prodlib.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads a product information file into a ProductInfo record, compares two records by version, and
// adds, replaces or links products in a stored list. The functions that change the list check or
// convert their argument first, then load the state with write access, edit it in memory and
// report success only once the save has succeeded. registerPP has to come before updatePP for a
// given name, because each refuses what the other accepts. Return values differ: those two give 0
// for success, while UpdateSrc gives 1 for success and 0 for failure.
constexpr const char *kSource = "produpdate";

// An information file is a few lines; anything bigger is not one.
constexpr size_t kMaxInfoFile = 64 * 1024;

// A null record, an unusable version field and text that does not parse all end as nullopt, so the
// caller needs one check for the three cases.
std::optional<std::vector<uint32_t>> versionOf(const ProductInfo *info)
{
    if (info == nullptr)
        return std::nullopt;
    auto text = prodstore::arrayText(info->szVersion, sizeof info->szVersion);
    return text ? prodstore::parseVersion(*text) : std::nullopt;
}

// The information file's text, or nullopt (logged). Only a regular file is
// read, and never more than the limit and one byte: a device, a FIFO or a
// huge file is refused at once instead of hanging or filling the memory. The
// open does not wait for a FIFO's writer.
std::optional<std::string> readInfoFile(const char *path)
{
    // O_NOCTTY keeps a terminal opened by mistake from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "SOVPRGX_readRI: cannot read %s: %s", path,
               std::strerror(errno));
        return std::nullopt;
    }
    // Closes the descriptor on each return below, and also if allocating the buffer throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};
    struct stat info {};
    // The check uses the open descriptor, not the path, so the file judged is the file read even
    // if the path is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "SOVPRGX_readRI: %s is not a regular file", path);
        return std::nullopt;
    }
    // The extra byte reveals an oversized file: 65536 bytes leave got at 65536 and pass, while
    // 65537 or more fill the buffer and are refused.
    std::string text(kMaxInfoFile + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        // A read may return less than asked for, so each one appends at got until end of file or a
        // full buffer.
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "SOVPRGX_readRI: cannot read %s: %s", path,
                   std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > kMaxInfoFile) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "SOVPRGX_readRI: %s is larger than %zu bytes", path,
               kMaxInfoFile);
        return std::nullopt;
    }
    // Cuts off the unused zero bytes so that the parser sees only what was read. An empty file
    // yields an empty string, not nullopt.
    text.resize(got);
    return text;
}

} // namespace

extern "C" ProductInfo *SOVPRGX_readRI(const char *path)
{
    return prodstore::guard<ProductInfo *>(nullptr, kSource, "SOVPRGX_readRI", [&]() -> ProductInfo * {
        if (path == nullptr || prodstore::faulted(kSource, "SOVPRGX_readRI"))
            return nullptr;
        auto text = readInfoFile(path);
        if (!text)
            return nullptr;
        std::string error;
        auto product = prodstore::parseInfoFile(*text, error);
        if (!product) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "SOVPRGX_readRI: %s %s", path, error.c_str());
            return nullptr;
        }
        return prodstore::newProductInfo(*product);
    });
}

// Returns 1 only for a strictly newer version. 0 also covers equal versions and unreadable ones,
// so it does not prove that the installed product is up to date.
extern "C" DWORD SOVPRGX_PPVersionNewer(const ProductInfo *newer, const ProductInfo *installed)
{
    return prodstore::guard<DWORD>(0, kSource, "SOVPRGX_PPVersionNewer", [&]() -> DWORD {
        if (prodstore::faulted(kSource, "SOVPRGX_PPVersionNewer"))
            return 0;
        auto a = versionOf(newer);
        auto b = versionOf(installed);
        if (!a || !b)
            return 0;
        // Missing trailing numbers count as 0: "2.1" equals "2.1.0".
        size_t n = std::max(a->size(), b->size());
        // Vectors compare element by element and a shorter prefix counts as less, so without
        // padding {2,1,0} would beat {2,1}. Elements compare as numbers: {2,10} is newer than
        // {2,9}.
        a->resize(n, 0);
        b->resize(n, 0);
        return *a > *b ? 1 : 0;
    });
}

extern "C" DWORD registerPP(const ProductInfo *info)
{
    return prodstore::guard<DWORD>(SOV_PP_FAILED, kSource, "registerPP", [&]() -> DWORD {
        if (info == nullptr || prodstore::faulted(kSource, "registerPP"))
            return SOV_PP_FAILED;
        std::string error;
        auto product = prodstore::productFromInfo(*info, error);
        if (!product) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "registerPP: %s", error.c_str());
            return SOV_PP_FAILED;
        }
        auto st = prodstore::load(kSource, "registerPP", prodstore::Access::Write);
        if (!st)
            return SOV_PP_FAILED;
        // The name identifies a product, so a duplicate is refused and the stored entry stays
        // untouched.
        if (st->product(product->name) != nullptr) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "registerPP: %s is registered already",
                   product->name.c_str());
            return SOV_PP_FAILED;
        }
        // Only the exact value 1 marks the product as manual. updatePP later carries this flag
        // over instead of reading dwManual again.
        product->manual = dwManual == 1;
        product->time = prodstore::now();
        st->products.push_back(std::move(*product));
        return prodstore::save(*st, kSource, "registerPP") ? 0 : SOV_PP_FAILED;
    });
}

extern "C" DWORD updatePP(const ProductInfo *info)
{
    return prodstore::guard<DWORD>(SOV_PP_FAILED, kSource, "updatePP", [&]() -> DWORD {
        if (info == nullptr || prodstore::faulted(kSource, "updatePP"))
            return SOV_PP_FAILED;
        std::string error;
        auto product = prodstore::productFromInfo(*info, error);
        if (!product) {
            SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "updatePP: %s", error.c_str());
            return SOV_PP_FAILED;
        }
        auto st = prodstore::load(kSource, "updatePP", prodstore::Access::Write);
        if (!st)
            return SOV_PP_FAILED;
        // This points into the loaded state, so assigning through it is what changes the entry
        // that save writes.
        prodstore::Product *old = st->product(product->name);
        if (old == nullptr)
            return SOV_PP_FAILED;
        // An update always moves the time stamp on, so that a link made before
        // it no longer matches.
        product->manual = old->manual;
        // With a stored time of 1000, a clock showing 990 or 1000 gives 1001, and one showing 1005
        // gives 1005.
        product->time = std::max(prodstore::now(), old->time + 1);
        *old = std::move(*product);
        return prodstore::save(*st, kSource, "updatePP") ? 0 : SOV_PP_FAILED;
    });
}

// Records in the agent's list the report-table source the product was
// linked from.
extern "C" DWORD UpdateSrc(const char *name)
{
    return prodstore::guard<DWORD>(0, kSource, "UpdateSrc", [&]() -> DWORD {
        auto n = prodstore::arg(name);
        if (!n)
            return 0;
        auto st = prodstore::open(kSource, "UpdateSrc", prodstore::Access::Write);
        if (!st)
            return 0;
        // The same name must exist both as a registered product and as a link; if either is
        // absent, nothing is saved.
        const prodstore::Product *outer = st->product(*n);
        prodstore::Linked *inner = st->link(*n);
        if (outer == nullptr || inner == nullptr)
            return 0;
        inner->source = outer->reportTable;
        return prodstore::save(*st, kSource, "UpdateSrc") ? 1 : 0;
    });
}
