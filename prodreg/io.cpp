// Output and input streams, program state of one run, and the small helpers
// for product information records.
#include "agentlib/hostbase.h"
#include "prodreg/prodreg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace prodreg {

namespace {
FILE *g_out = nullptr;
FILE *g_in = nullptr;
RunState g_state;
std::string g_reason;        // the latest line logged in this run
std::string g_failure;       // what the first failed repair of a check logged
bool g_repairFailed = false; // a repair of the check failed (it may have logged nothing)

// What a failing result means when the run logged nothing about it (the
// product libraries log their own details in the agent log).
const char *meaningOf(int command, int result)
{
    switch (result) {
    case kExitInit:
        return "the product libraries refused the agent's registry number";
    case kExitInfoFile:
        return "the information file is missing, unreadable or not valid, or names no product";
    case 17:
        return "the product could not be registered";
    case 18:
        return "the product could not be linked with the agent";
    case 19:
        return "the product's report table could not be imported";
    default:
        break;
    }
    if (command == kCheck || command == kCheckCorrect)
        return g_repairFailed ? "a correction failed" : "the product lists cannot be read";
    if (command == kList || command == kListEntry || command == kListJson)
        return "the product list cannot be read";
    return "the product libraries reported a failure";
}

FILE *outputStream() { return g_out != nullptr ? g_out : stdout; }
} // namespace

DWORD dwEnvironmentLanguageID = 0;

void setStreams(FILE *out, FILE *in)
{
    g_out = out;
    g_in = in;
}

FILE *inputStream() { return g_in != nullptr ? g_in : stdin; }

void say(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(outputStream(), format, ap);
    va_end(ap);
}

void flushOutput() { std::fflush(outputStream()); }

RunState &runState() { return g_state; }

void resetRunState()
{
    std::free(g_state.outer.data);
    std::free(g_state.inner.data);
    g_state = RunState {};
    g_reason.clear();
    g_failure.clear();
    g_repairFailed = false;
}

void clearReason() { g_reason.clear(); }

void keepReason()
{
    if (!g_repairFailed)
        g_failure = g_reason;
    g_repairFailed = true;
}

void logReason(int line, const char *format, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    SovLog(g_debug_flag, "sovprodreg", line, "%s", text);
    g_reason = text;
    while (!g_reason.empty() && (g_reason.back() == '\n' || g_reason.back() == '\r'))
        g_reason.pop_back();
}

void tellWhy(int command, int result, FILE *err)
{
    // -c and -cc report findings in their bits; only bit 16 is a failure.
    bool check = command == kCheck || command == kCheckCorrect;
    bool failed = check ? (result & kCorrectionFailed) != 0 : result >= 16;
    if (!failed || err == nullptr)
        return;
    // A check fails by a repair, or by a product list it could not read
    // (the enumerator's line is then the latest).
    const std::string &reason = check && g_repairFailed ? g_failure : g_reason;
    char root[256] = {};
    GetSovRootPath(root, sizeof root);
    std::fprintf(err, "sovprodreg: %s; see %s/log/SOVagent.log\n",
                 reason.empty() ? meaningOf(command, result) : reason.c_str(), root);
    std::fflush(err);
}

void terminateInfo(ProductInfo *info)
{
    if (info == nullptr)
        return;
    info->szProductName[sizeof info->szProductName - 1] = '\0';
    info->szProductText1[sizeof info->szProductText1 - 1] = '\0';
    info->szLanguageID[sizeof info->szLanguageID - 1] = '\0';
    info->szProductNumber[sizeof info->szProductNumber - 1] = '\0';
    info->szProductText2[sizeof info->szProductText2 - 1] = '\0';
}

long decimalField(const char *field, size_t size)
{
    char text[32] = {};
    std::memcpy(text, field, std::min(::strnlen(field, size), sizeof text - 1));
    return std::strtol(text, nullptr, 10);
}

} // namespace prodreg
