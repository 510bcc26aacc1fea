#include "util/journal_library.h"

#include <dlfcn.h>
#include <optional>

namespace journal {

namespace {

template <class F> bool Find(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

std::optional<Library> Loaded()
{
    void *library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    Library l {};
    const bool all =
        Find(library, "sd_journal_sendv", l.sendv) && Find(library, "sd_journal_open", l.open) &&
        Find(library, "sd_journal_close", l.close) && Find(library, "sd_journal_get_usage", l.usage) &&
        Find(library, "sd_journal_add_match", l.addMatch) && Find(library, "sd_journal_seek_head", l.seekHead) &&
        Find(library, "sd_journal_seek_realtime_usec", l.seekRealtime) && Find(library, "sd_journal_next", l.next) &&
        Find(library, "sd_journal_get_realtime_usec", l.realtime) && Find(library, "sd_journal_get_data", l.data);
    if (!all)
        return std::nullopt;
    return l;
}

} // namespace

const Library *Functions()
{
    static const std::optional<Library> library = Loaded();
    return library ? &*library : nullptr;
}

} // namespace journal
