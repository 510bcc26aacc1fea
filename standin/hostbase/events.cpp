// Named events: a FIFO per event under <agent>/events, read by the listener
// (SOVcoresrv). Setting an event writes one byte into it.
#include "agentlib/hostbase.h"
#include "standin/base/logging.h"
#include "standin/base/tree.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {
struct EventHandle {
    static constexpr uint32_t kMagic = 0x45564e54; // "EVNT"
    uint32_t magic = kMagic;
    int fd = -1;
};

bool validName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
           name.find('/') == std::string_view::npos;
}

EventHandle *asEvent(HANDLE h)
{
    auto *e = static_cast<EventHandle *>(h);
    return e != nullptr && e->magic == EventHandle::kMagic ? e : nullptr;
}

} // namespace

extern "C" HANDLE OpenEvent(DWORD, BOOL, const char *name)
{
    return standin::guarded("events", "OpenEvent", HANDLE {nullptr}, [&]() -> HANDLE {
        if (name == nullptr || !validName(name))
            return nullptr;
        if (standin::faultRequested("OpenEvent"))
            return nullptr;
        // No reader: the open fails (ENXIO), nobody listens for this event.
        int fd = standin::openFifo(standin::treePath("events/") + name, O_WRONLY);
        if (fd < 0)
            return nullptr;
        auto *e = new (std::nothrow) EventHandle;
        if (e == nullptr) {
            ::close(fd);
            return nullptr;
        }
        e->fd = fd;
        return e;
    });
}

extern "C" BOOL SetEvent(HANDLE handle)
{
    EventHandle *e = asEvent(handle);
    if (e == nullptr)
        return 0;
    const char byte = 1;
    ssize_t n;
    do {
        n = ::write(e->fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
    // A full pipe means the listener already has a wake-up pending.
    return n == 1 || (n < 0 && errno == EAGAIN) ? 1 : 0;
}

extern "C" BOOL CloseHandle(HANDLE handle)
{
    EventHandle *e = asEvent(handle);
    if (e == nullptr)
        return 0;
    ::close(e->fd);
    e->magic = 0;
    delete e;
    return 1;
}
