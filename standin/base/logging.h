// The stand-in services' one way to the agent log (SovLog in libhostbase.so):
// a line with the service's source name, who changed a setting, a bounded
// report of skipped lines, and the guard that keeps C++ exceptions inside a
// library's exported operations.
#pragma once

#include "agentlib/hostbase.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

// 1 the first time this process asks with these size bytes, 0 after: what is
// logged once per process whichever of the stand-in's libraries logs it
// (libhostbase.so keeps it, for them all).
#pragma GCC visibility push(default)
extern "C" int SovStandinFirstTime(const char *what, size_t size);
#pragma GCC visibility pop

namespace standin {

// One agent log line from a service (source) at the severity bits given
// (0, SOV_LOG_SYSFAIL, SOV_LOG_CONFIG), with the agent's debug flags.
void logLine(const char *source, DWORD severity, int line, std::string_view message);

// A service's log: its source name, bound once.
class Log {
public:
    constexpr explicit Log(const char *source) : source_(source) {}
    const char *source() const { return source_; }
    void info(int line, std::string_view message) const { logLine(source_, 0, line, message); }
    void config(int line, std::string_view message) const { logLine(source_, SOV_LOG_CONFIG, line, message); }
    void sysfail(int line, std::string_view message) const { logLine(source_, SOV_LOG_SYSFAIL, line, message); }

private:
    const char *source_;
};

// Who changes a stored setting, for its log line: "by uid 0", or
// "by uid 0 (sudo: alice)" when SUDO_USER names the person behind sudo.
std::string changedBy();

// Logs the first few of a reader's skipped or unusable lines, each on its own
// line, and then one line with how many more there were: a file of a million
// bad lines costs a handful of log lines per call.
class SkippedLines {
public:
    static constexpr size_t kShown = 3;
    SkippedLines(const char *source, std::string what) : source_(source), what_(std::move(what)) {}
    ~SkippedLines();
    SkippedLines(const SkippedLines &) = delete;
    SkippedLines &operator=(const SkippedLines &) = delete;
    // "<what> line <number>: <why>" while fewer than kShown were logged.
    void add(int sourceLine, size_t number, std::string_view why);
    size_t count() const { return count_; }

private:
    const char *source_;
    std::string what_;
    size_t count_ = 0;
};

// Runs body, the whole of an exported operation; a C++ exception never
// leaves it: it is logged ("<operation>: failed: <what>") and the
// operation's failure result is returned.
template <class Result, class Body>
Result guarded(const char *source, const char *operation, Result failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &e) {
        try {
            logLine(source, SOV_LOG_SYSFAIL, __LINE__, std::string(operation) + ": failed: " + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            logLine(source, SOV_LOG_SYSFAIL, __LINE__, std::string(operation) + ": failed");
        } catch (...) {
        }
    }
    return failure;
}

} // namespace standin
