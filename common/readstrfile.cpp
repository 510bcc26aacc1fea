/*
 * Finds the string catalogue on disk, looks texts up in its loaded form and converts it to the
 * user's character set. A lookup scans the text from the start, collects the value in a static
 * buffer and copies it to the caller's destination. That buffer is shared by all lookups, so they
 * must not run at the same time. Conversion works on the whole catalogue as one string, separately
 * from the lookups.
 */
#include "readstrfile.h"

#include "autowin.h"
#include "hostbase.h"
#include "owners.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>

char ReadString[kReadStringSize];
char *SOV_RcFileBuf = nullptr;

namespace {
// Leaves one byte of the buffer for the NUL, so a value holds at most 1023 bytes.
constexpr int kValueMax = kReadStringSize - 1;
char deststr[kReadStringSize];
constexpr char kNoSuchName[] = "No Such Name";
} // namespace

// Writes *size only on success, capped so that adding kReadStringSize to it cannot overflow an
// int32_t.
FILE *OpenStrFile(const char *relativePath, int32_t *size)
{
    char dir[1024];
    std::memset(dir, 0, sizeof dir);
    ExpandEnvironmentStrings("%SovDir%", dir, sizeof dir);
    if (dir[0] == '\0') {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "readstrfile", __LINE__, "ExpandEnvironmentStrings failed!\n");
        return nullptr;
    }
    // The extra byte is for the NUL. No separator is put between the two parts, so one of them
    // must supply the slash.
    size_t len = std::strlen(dir) + std::strlen(relativePath) + 1;
    char *path = static_cast<char *>(std::malloc(len));
    if (path == nullptr) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__, "System malloc failed!\n");
        return nullptr;
    }
    std::snprintf(path, len, "%s%s", dir, relativePath);
    // The owner closes the stream if stat fails below; path is a plain malloc block and has to be
    // freed by hand on each return.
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
    *size = st.st_size > INT32_MAX - kReadStringSize ? INT32_MAX - kReadStringSize : static_cast<int32_t>(st.st_size);
    std::free(path);
    // From here the caller owns the stream and must close it.
    return fp.release();
}

// Found and not found both return 0. A miss leaves deststr as it was, which is why CPGetText
// clears it first and then tests it for emptiness.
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
    // The value ends at the closing quote, the end of the text or 1023 bytes, but not at a line
    // break, so a quoted text may span lines. [OK]="Save" yields Save.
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

char *GetEnvLang() { return std::getenv("LANG"); }

const char *LocaleCharset()
{
    // nl_langinfo reports on the locale in force, so the environment's locale has to be set first.
    // This changes the locale of the whole process.
    std::setlocale(LC_ALL, "");
    const char *charset = nl_langinfo(CODESET);
    return charset != nullptr ? charset : "";
}

bool IsUtf8Charset(const char *charset)
{
    return charset != nullptr && (::strcasecmp(charset, "UTF-8") == 0 || ::strcasecmp(charset, "UTF8") == 0);
}

bool ConvertCatalogue(std::string &text, const char *charset)
{
    if (charset == nullptr || charset[0] == '\0')
        return false;
    if (IsUtf8Charset(charset))
        return true;
    iconv_t cd = ::iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)))
        return false;
    std::string out;
    // Japanese in a two-byte set is shorter than in UTF-8; a set that needs
    // more room gets it.
    out.resize(text.size() + 16);
    char *in = text.data();
    size_t inLeft = text.size();
    size_t done = 0;
    // One pass over the input, then one that ends a shift state (stateful
    // sets such as ISO-2022-JP); each grows the output as needed.
    auto pass = [&](bool finish) {
        for (;;) {
            // Recomputed on every turn, since resize may move the buffer. in and inLeft carry
            // over, so a retry continues where iconv stopped.
            char *to = out.data() + done;
            size_t outLeft = out.size() - done;
            size_t r = finish ? ::iconv(cd, nullptr, nullptr, &to, &outLeft) : ::iconv(cd, &in, &inLeft, &to, &outLeft);
            done = out.size() - outLeft;
            if (r != static_cast<size_t>(-1))
                return true;
            if (errno != E2BIG)
                return false; // EILSEQ: not in the set; EINVAL: a cut sequence
            // Doubling gets somewhere only from a nonzero size, which the 16 extra bytes ensure
            // even for an empty text.
            out.resize(out.size() * 2);
        }
    };
    // The closing pass runs only once the whole input has been converted.
    bool ok = pass(false) && pass(true);
    ::iconv_close(cd);
    if (!ok)
        return false;
    // Drops the unused tail. text is replaced only here, so each failure above leaves it
    // unchanged.
    out.resize(done);
    text.swap(out);
    return true;
}
