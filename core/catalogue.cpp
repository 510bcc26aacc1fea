#include "core/catalogue.h"

#include "agentlib/hostbase.h"
#include "core/owners.h"
#include "util/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

char ReadString[kReadStringSize];
char *SOV_RcFileBuf = nullptr;

namespace {
constexpr int kValueMax = kReadStringSize - 1;
char deststr[kReadStringSize];
constexpr char kNoSuchName[] = "No Such Name";
constexpr const char *kEnglishCatalogue = "/data/E_ctlpanel.rc";
constexpr const char *kJapaneseCatalogue = "/data/J_ctlpanel.rc";
// A catalogue is a few kilobytes; anything past this is not one.
constexpr size_t kCatalogueCap = 1024 * 1024;

// Reads a catalogue file into SOV_RcFileBuf; false when the program must
// end (the reason is logged).
bool ReadCatalogue(const char *path)
{
    int32_t size = 0;
    owners::File fp(OpenStrFile(path, &size));
    if (!fp) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "main", __LINE__, "Open string file failed.");
        return false;
    }
    SOV_RcFileBuf = static_cast<char *>(std::malloc(static_cast<size_t>(size) + kReadStringSize));
    if (SOV_RcFileBuf == nullptr) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "main", __LINE__, "malloc error!");
        return false;
    }
    size_t got = std::fread(SOV_RcFileBuf, 1, static_cast<size_t>(size), fp.get());
    SOV_RcFileBuf[got] = '\0';
    // An empty catalogue counts as unreadable.
    if (size <= 0 || got != static_cast<size_t>(size)) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "main", __LINE__, "fread failed.");
        return false;
    }
    return true;
}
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
    // Only a regular file of a catalogue's size is read: a FIFO put there is
    // refused without waiting for a writer, a huge file before its first byte.
    boundedread::ReadResult opened;
    int fd = boundedread::openBounded(path, kCatalogueCap, boundedread::Links::Follow, opened);
    std::free(path);
    if (fd < 0 &&
        (opened.error == boundedread::ReadError::NotRegular || opened.error == boundedread::ReadError::TooLarge)) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__, "Can't open the rc file: %s.\n",
               opened.reason().c_str());
        return nullptr;
    }
    owners::File fp(fd >= 0 ? ::fdopen(fd, "r") : nullptr);
    if (!fp) {
        if (fd >= 0)
            ::close(fd);
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__,
               "System fopen failed. Can't open the rc file!\n");
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "readstrfile", __LINE__,
               "System stat failed. Can't get information of rc file.\n");
        return nullptr;
    }
    // Within the cap (also for a file that grew since it was looked at), so
    // the size fits the 32-bit count and no more than the cap is read.
    *size = static_cast<int32_t>(std::min<off_t>(st.st_size, kCatalogueCap));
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

bool LookUpText(const char *id, char *destination, const char *text)
{
    destination[0] = '\0';
    std::memset(deststr, 0, sizeof deststr);
    if (CPFindDestStr(text, id) == -1)
        return false;
    std::strcpy(destination, deststr[0] != '\0' ? deststr : kNoSuchName);
    return true;
}

std::string CatalogueText(std::string_view id)
{
    char destination[kReadStringSize];
    if (!LookUpText(std::string(id).c_str(), destination, SOV_RcFileBuf))
        return kNoSuchName;
    return destination;
}

char *GetEnvLang() { return std::getenv("LANG"); }

bool JapaneseChosen()
{
    const char *lang = GetEnvLang();
    return lang != nullptr && lang[0] == 'j' && lang[1] == 'a';
}

const char *LocaleCharset()
{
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
            char *to = out.data() + done;
            size_t outLeft = out.size() - done;
            size_t r = finish ? ::iconv(cd, nullptr, nullptr, &to, &outLeft) : ::iconv(cd, &in, &inLeft, &to, &outLeft);
            done = out.size() - outLeft;
            if (r != static_cast<size_t>(-1))
                return true;
            if (errno != E2BIG)
                return false; // EILSEQ: not in the set; EINVAL: a cut sequence
            out.resize(out.size() * 2);
        }
    };
    bool ok = pass(false) && pass(true);
    ::iconv_close(cd);
    if (!ok)
        return false;
    out.resize(done);
    text.swap(out);
    return true;
}

void FreeCatalogue()
{
    std::free(SOV_RcFileBuf);
    SOV_RcFileBuf = nullptr;
}

bool LoadCatalogue()
{
    bool japanese = JapaneseChosen();
    if (!ReadCatalogue(japanese ? kJapaneseCatalogue : kEnglishCatalogue))
        return false;
    if (!japanese)
        return true;
    const char *charset = LocaleCharset();
    if (IsUtf8Charset(charset))
        return true;
    std::string text(SOV_RcFileBuf);
    if (ConvertCatalogue(text, charset)) {
        char *converted = static_cast<char *>(std::malloc(text.size() + kReadStringSize));
        if (converted == nullptr) {
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "main", __LINE__, "malloc error!");
            return false;
        }
        std::memcpy(converted, text.c_str(), text.size() + 1);
        FreeCatalogue();
        SOV_RcFileBuf = converted;
        return true;
    }
    SovLog(g_debug_flag | SOV_LOG_CONFIG, "main", __LINE__,
           "The Japanese texts cannot be shown in the character set %s; the English ones are used.", charset);
    FreeCatalogue();
    return ReadCatalogue(kEnglishCatalogue);
}
