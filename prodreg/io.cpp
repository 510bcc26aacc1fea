// Output and input streams, program state of one run, and the small helpers
// for product information records.
#include "prodreg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace prodreg {

namespace {
FILE *g_out = nullptr;
FILE *g_in = nullptr;
RunState g_state;

FILE *outputStream()
{
    return g_out != nullptr ? g_out : stdout;
}
} // namespace

DWORD dwEnvironmentLanguageID = 0;

void setStreams(FILE *out, FILE *in)
{
    g_out = out;
    g_in = in;
}

FILE *inputStream()
{
    return g_in != nullptr ? g_in : stdin;
}

void say(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(outputStream(), format, ap);
    va_end(ap);
}

void flushOutput()
{
    std::fflush(outputStream());
}

RunState &runState()
{
    return g_state;
}

void resetRunState()
{
    std::free(g_state.outer.data);
    std::free(g_state.inner.data);
    g_state = RunState {};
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
