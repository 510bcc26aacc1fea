#include "standin/base/logging.h"

#include <cstdlib>
#include <unistd.h>

namespace standin {

void logLine(const char *source, DWORD severity, int line, std::string_view message)
{
    SovLog(g_debug_flag | severity, source, line, "%.*s", static_cast<int>(message.size()), message.data());
}

std::string changedBy()
{
    std::string out = "by uid " + std::to_string(::getuid());
    const char *sudo = std::getenv("SUDO_USER");
    if (sudo != nullptr && sudo[0] != '\0')
        out += std::string(" (sudo: ") + sudo + ")";
    return out;
}

void SkippedLines::add(int sourceLine, size_t number, std::string_view why)
{
    if (count_++ < kShown)
        logLine(source_, SOV_LOG_CONFIG, sourceLine,
                what_ + " line " + std::to_string(number) + ": " + std::string(why));
}

SkippedLines::~SkippedLines()
{
    if (count_ <= kShown)
        return;
    try {
        logLine(source_, SOV_LOG_CONFIG, __LINE__,
                what_ + ": " + std::to_string(count_ - kShown) + " more lines skipped (" + std::to_string(count_) +
                    " in all)");
    } catch (...) {
    }
}

} // namespace standin
