// Agent paths, time stamps and the core service probe.
#include "agentlib/hostbase.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

namespace {
// A process id and its line end; a process name (at most 16 bytes).
constexpr size_t kPidFileCap = 64;
constexpr size_t kCommCap = 64;
} // namespace

extern "C" DWORD ExpandEnvironmentStrings(const char *source, char *destination, DWORD size)
{
    return standin::guarded("paths", "ExpandEnvironmentStrings", DWORD {0}, [&]() -> DWORD {
        if (source == nullptr)
            return 0;
        static constexpr std::string_view kVar = "%SovDir%";
        std::string out;
        std::string_view in(source);
        for (size_t i = 0; i < in.size();) {
            if (in.compare(i, kVar.size(), kVar) == 0) {
                out += standin::agentDir();
                i += kVar.size();
            } else {
                out += in[i++];
            }
        }
        DWORD needed = static_cast<DWORD>(out.size() + 1);
        if (destination != nullptr && size >= needed)
            std::memcpy(destination, out.c_str(), needed);
        return needed;
    });
}

extern "C" DWORD GetSovRootPath(char *buffer, DWORD size)
{
    return standin::guarded("paths", "GetSovRootPath", DWORD {0}, [&]() -> DWORD {
        std::string root = standin::agentDir();
        if (buffer == nullptr || size == 0)
            return static_cast<DWORD>(root.size());
        size_t n = root.size() < size - 1 ? root.size() : size - 1;
        std::memcpy(buffer, root.data(), n);
        buffer[n] = '\0';
        return static_cast<DWORD>(n);
    });
}

extern "C" LONG CompareFileTime(const FILETIME *first, const FILETIME *second)
{
    auto value = [](const FILETIME *t) -> uint64_t {
        return t == nullptr ? 0 : (static_cast<uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    };
    uint64_t a = value(first), b = value(second);
    return a == b ? 0 : (a < b ? -1 : 1);
}

extern "C" int CheckNTserverReady(void)
{
    return standin::guarded("paths", "CheckNTserverReady", -1, [] {
        auto pidText = standin::readFile(standin::treePath("run/SOVcoresrv.pid"), kPidFileCap);
        if (!pidText)
            return -1;
        auto pid = standin::parseNumber<long>(standin::trim(standin::firstLine(*pidText)));
        if (!pid || *pid <= 0 || *pid > 0x3fffffff)
            return -1;
        if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno != EPERM)
            return -1;
        // A /proc file reports size 0; the read is bounded all the same.
        auto comm = standin::readFile("/proc/" + std::to_string(*pid) + "/comm", kCommCap, standin::Links::Follow);
        if (!comm)
            return -1;
        return standin::trim(standin::firstLine(*comm)) == "SOVcoresrv" ? 0 : -1;
    });
}
