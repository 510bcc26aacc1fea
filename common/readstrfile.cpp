#include "readstrfile.h"

#include "autowin.h"
#include "hostbase.h"
#include "owners.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

char ReadString[kReadStringSize];
char *SOV_RcFileBuf = nullptr;

namespace {
constexpr int kValueMax = kReadStringSize - 1;
char deststr[kReadStringSize];
constexpr char kNoSuchName[] = "No Such Name";
} // namespace

FILE *OpenStrFile(const char *relativePath, int32_t *size)
{
    char dir[1024];
    std::memset(dir, 0, sizeof dir);
    ExpandEnvironmentStrings("%SovDir%", dir, sizeof dir);
    if (dir[0] == '\0') {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "readstrfile", __LINE__, "ExpandEnvironmentStrings failed!\n");
        return nullptr;
    }
    size_t len = std::strlen(dir) + std::strlen(relativePath) + 1;
    char *path = static_cast<char *>(std::malloc(len));
    if (path == nullptr) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__, "System malloc failed!\n");
        return nullptr;
    }
    std::snprintf(path, len, "%s%s", dir, relativePath);
    owners::File fp(std::fopen(path, "r"));
    if (!fp) {
        std::free(path);
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__,
               "System fopen failed. Can't open the rc file!\n");
        return nullptr;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) {
        std::free(path);
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__,
               "System stat failed. Can't get information of rc file.\n");
        return nullptr;
    }
    // The size is a 32-bit count; a catalogue is a few kilobytes.
    *size = st.st_size > INT32_MAX - kReadStringSize ? INT32_MAX - kReadStringSize
                                                     : static_cast<int32_t>(st.st_size);
    std::free(path);
    return fp.release();
}

int CPFindDestStr(const char *text, const char *id)
{
    if (text == nullptr)
        return -1;
    size_t idLen = std::strlen(id);
    const char *line = text;
    while (*line != '\0') {
        if (line[0] == '[' && std::strncmp(line + 1, id, idLen) == 0)
            break;
        const char *nl = std::strchr(line, '\n');
        if (nl == nullptr)
            return 0;
        line = nl + 1;
    }
    if (*line == '\0')
        return 0;
    const char *eq = std::strchr(line, '=');
    if (eq == nullptr)
        return 0;
    const char *p = eq + 1;
    if (*p == '"')
        ++p;
    int n = 0;
    while (p[n] != '\0' && p[n] != '"' && n < kValueMax) {
        deststr[n] = p[n];
        ++n;
    }
    deststr[n] = '\0';
    return 0;
}

char *CPGetText(const char *id, char *destination, char *text)
{
    destination[0] = '\0';
    std::memset(deststr, 0, sizeof deststr);
    if (CPFindDestStr(text, id) == -1) {
        msgWindow("Error", " ok ", "Read rc file failed!");
        std::strcpy(destination, kNoSuchName);
        return destination;
    }
    std::strcpy(destination, deststr[0] != '\0' ? deststr : kNoSuchName);
    return destination;
}

char *GetEnvLang()
{
    return std::getenv("LANG");
}
