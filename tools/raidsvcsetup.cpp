// raidsvcsetup: the RAID monitor daemon's start-up entries.
#include "raidsvcsetup.h"

#include "hostbase.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace raidsvcsetup {

const int32_t rlevels[] = {2, 3, 4, 5, -1};

namespace {

constexpr const char *kDaemon = "SOVraidmon";
constexpr const char *kInitScript = "/etc/rc.d/init.d/SOVraidmon";
constexpr size_t kRootSize = 256;
constexpr int kMaxPriority = 99;

constexpr const char *kSettingsTemplate = "[ClearTime]\n"
                                          "ClearTime=240\n"
                                          "\n"
                                          "[Hd Group]\n"
                                          "SoftErrorFatal=100\n"
                                          "SoftErrorWarning=10\n"
                                          "SoftErrorMonitor=1\n"
                                          "\n"
                                          "HardErrorFatal=100\n"
                                          "HardErrorWarning=5\n"
                                          "HardErrorMonitor=1\n"
                                          "\n"
                                          "ParityErrorFatal=100\n"
                                          "ParityErrorWarning=3\n"
                                          "ParityErrorMonitor=1\n"
                                          "\n"
                                          "MiscErrorFatal=100\n"
                                          "MiscErrorWarning=10\n"
                                          "MiscErrorMonitor=2\n"
                                          "\n"
                                          "[ErrorLog]\n"
                                          "LimitLogSize=32\n"
                                          "TruncateSize=8\n"
                                          "\n"
                                          "[Linux common]\n"
                                          "DAC960DrvVer=2.2.4\n"
                                          "DAC960ProcDir=/proc/rd\n"
                                          "LogFile=%s/log/mlxlog\n"
                                          "DatFile=%s/log/mlxdat\n"
                                          "Cycle=60\n";

constexpr const char *kInitScriptTemplate = "# Source function library.\n"
                                            ". /etc/rc.d/init.d/functions\n"
                                            "\n"
                                            "case \"$1\" in\n"
                                            "  start)\n"
                                            "\techo -n \"Starting SOVraidmon: \"\n"
                                            "\tdaemon %s -D\n"
                                            "\techo\n"
                                            "\t;;\n"
                                            "  stop)\n"
                                            "\techo -n \"Shutting down SOVraidmon: \"\n"
                                            "\tkillproc %s\n"
                                            "\techo\n"
                                            "\t;;\n"
                                            "  restart)\n"
                                            "\techo -n \"Shutting down SOVraidmon: \"\n"
                                            "\tkillproc %s\n"
                                            "\techo\n"
                                            "\techo -n \"Starting SOVraidmon: \"\n"
                                            "\tdaemon %s -D\n"
                                            "\techo\n"
                                            "\t;;\n"
                                            "  status)\n"
                                            "\tstatus %s\n"
                                            "\t;;\n"
                                            "  *)\n"
                                            "\techo \"Usage: SOVraidmon {start|stop|restart|status}\"\n"
                                            "\texit 1\n"
                                            "esac\n";

// A template with every "%s" replaced by value; templates hold no other '%'.
std::string fill(const char *tmpl, const std::string &value)
{
    std::string out;
    for (const char *p = tmpl; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += value;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// An administrator at a terminal also gets each report on standard error,
// with what failed and why in words; run from a script or the init system,
// the tool stays silent as before.
void tellTerminal(bool install, int error, const char *where, unsigned place)
{
    if (::isatty(STDERR_FILENO) != 1)
        return;
    struct Step {
        bool install;
        const char *where;
        unsigned place;
        const char *what;
    };
    static constexpr Step kSteps[] = {
        {true, "main", 1, "no start priority for SOVraidmon in data/daemon_priority"},
        {false, "main", 3, "no start priority for SOVraidmon in data/daemon_priority"},
        {true, "install_daemon", 0, "the settings file data/sovraidmon.inf was not written"},
        {true, "install_daemon", 1, "the init script /etc/rc.d/init.d/SOVraidmon was not written"},
        {true, "install_daemon", 2, "a start link /etc/rc.d/rc<level>.d/S<priority>SOVraidmon was not made"},
        {false, "remove_daemon", 0, "a start link /etc/rc.d/rc<level>.d/S<priority>SOVraidmon was not deleted"},
        {false, "remove_daemon", 1, "the init script /etc/rc.d/init.d/SOVraidmon was not deleted"},
        {false, "remove_daemon", 2, "the file named by LogFile was not deleted"},
        {false, "remove_daemon", 3, "LogFile is missing from [Linux common] in data/sovraidmon.inf"},
        {false, "remove_daemon", 4, "the file named by DatFile was not deleted"},
        {false, "remove_daemon", 5, "DatFile is missing from [Linux common] in data/sovraidmon.inf"},
        {false, "remove_daemon", 6, "the settings file data/sovraidmon.inf does not open"},
        {false, "remove_daemon", 7, "the settings file data/sovraidmon.inf was not deleted"},
    };
    const char *what = "failed";
    for (const Step &s : kSteps)
        if (s.install == install && s.place == place && std::strcmp(s.where, where) == 0)
            what = s.what;
    std::fprintf(stderr, "raidsvcsetup: Unable to %s SOVraidmon (%d) %s[%u]: %s%s%s\n", install ? "install" : "remove",
                 error, where, place, what, error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
}

void report(bool install, int error, const char *where, unsigned place)
{
    tellTerminal(install, error, where, place);
    if (install)
        ::syslog(LOG_USER | LOG_WARNING, "Unable to install SOVraidmon (%d) %s[%u]", error, where, place);
    else
        ::syslog(LOG_USER | LOG_WARNING, "Unable to remove SOVraidmon (%d) %s[%u]", error, where, place);
}

// Creates or truncates the file and writes text (then sets mode, if given).
// False with errno set when any step fails, writing included.
bool writeText(const char *path, const std::string &text, mode_t mode = 0)
{
    std::FILE *fp = std::fopen(path, "w");
    if (fp == nullptr)
        return false;
    bool ok =
        std::fwrite(text.data(), 1, text.size(), fp) == text.size() && (mode == 0 || ::fchmod(::fileno(fp), mode) == 0);
    int error = errno;
    if (std::fclose(fp) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

std::string startLink(int32_t level, int priority)
{
    return "/etc/rc.d/rc" + std::to_string(static_cast<unsigned>(level)) + ".d/S" +
           std::to_string(static_cast<unsigned>(priority)) + kDaemon;
}

// Deletes path; a missing file is not a failure. Reports any other.
void removeFile(const std::string &path, unsigned place)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        report(false, errno, "remove_daemon", place);
}

// Lines are read whole, up to their newline, but only this much of a line
// is kept: more than any value the settings can usefully hold.
constexpr size_t kLineKept = 8192;

// One whole line without its newline and a carriage return before it. A
// line longer than kLineKept is cut there and marked overlong. False at the
// end of the file. Read byte by byte: a NUL is an ordinary byte of its line
// and must not hide the newline after it.
bool readLine(std::FILE *fp, std::string &line, bool &overlong)
{
    line.clear();
    overlong = false;
    bool any = false;
    for (int c; (c = std::getc(fp)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kLineKept)
            line += static_cast<char>(c);
        else
            overlong = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// A start priority: a number from 0 to 99, with nothing but blanks after
// it. Anything else would make a nonsense link name.
std::optional<int> parsePriority(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t";
    size_t at = text.find_first_not_of(kBlanks);
    if (at == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(at);
    size_t digits = 0;
    int value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + (text[digits] - '0');
        if (value > kMaxPriority)
            return std::nullopt;
    }
    if (digits == 0 || text.find_first_not_of(kBlanks, digits) != std::string_view::npos)
        return std::nullopt;
    return value;
}

bool isComment(const std::string &line)
{
    size_t at = line.find_first_not_of(" \t");
    return at != std::string::npos && line[at] == '#';
}

} // namespace

bool get_sovroot(char *root, int * /*error*/)
{
    char buffer[kRootSize] = {};
    GetSovRootPath(buffer, sizeof buffer);
    buffer[kRootSize - 1] = '\0';
    std::memcpy(root, buffer, kRootSize);
    return true;
}

bool get_priority(int *priority, const char *root, int *error)
{
    const std::string path = std::string(root) + "/data/daemon_priority";
    // Not blocking on a FIFO, and reading nothing but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    std::FILE *fp = ::fdopen(fd, "r");
    if (fp == nullptr) {
        *error = errno;
        ::close(fd);
        return false;
    }
    // The daemon's line is the first line naming it that is not a comment;
    // without a valid priority there it counts as no line at all.
    std::string line;
    bool overlong = false;
    bool found = false;
    while (readLine(fp, line, overlong)) {
        size_t name = line.find(kDaemon);
        if (name == std::string::npos || isComment(line))
            continue;
        auto value =
            overlong ? std::nullopt : parsePriority(std::string_view(line).substr(name + std::strlen(kDaemon)));
        if (value) {
            *priority = *value;
            found = true;
        }
        break;
    }
    std::fclose(fp);
    return found;
}

InfParam read_infparam(std::FILE *fp, const char *section, const char *key, char *value, size_t valueSize)
{
    std::rewind(fp);
    std::string line;
    bool overlong = false;
    bool inSection = false;
    while (readLine(fp, line, overlong)) {
        if (!inSection) {
            inSection = line.find(section) != std::string::npos;
            continue;
        }
        size_t found = line.find(key);
        if (found != std::string::npos) {
            size_t text = found + std::strlen(key);
            if (text < line.size()) // the '=' sign; a key at the very end of a line has an empty value
                ++text;
            std::string_view v = std::string_view(line).substr(text);
            // A value cut short would name another file: never hand one out,
            // nor one that a NUL inside would cut short for its reader.
            if (overlong || v.size() >= valueSize || v.find('\0') != std::string_view::npos)
                return InfParam::TooLong;
            std::memcpy(value, v.data(), v.size());
            value[v.size()] = '\0';
            return InfParam::Found;
        }
        if (line.find('[') != std::string::npos)
            return InfParam::NotFound;
    }
    return InfParam::NotFound;
}

void install_daemon(int priority, const char *root)
{
    const std::string settings = std::string(root) + "/data/sovraidmon.inf";
    if (!writeText(settings.c_str(), fill(kSettingsTemplate, root))) {
        report(true, errno, "install_daemon", 0);
        return;
    }
    const std::string program = std::string(root) + "/bin/" + kDaemon;
    if (!writeText(kInitScript, fill(kInitScriptTemplate, program), 0755)) {
        report(true, errno, "install_daemon", 1);
        return;
    }
    for (const int32_t *level = rlevels; *level != -1; ++level) {
        if (::symlink(kInitScript, startLink(*level, priority).c_str()) != 0) {
            report(true, errno, "install_daemon", 2);
            return;
        }
    }
}

void remove_daemon(int priority, const char *root)
{
    for (const int32_t *level = rlevels; *level != -1; ++level)
        removeFile(startLink(*level, priority), 0);
    removeFile(kInitScript, 1);

    const std::string settings = std::string(root) + "/data/sovraidmon.inf";
    if (std::FILE *fp = std::fopen(settings.c_str(), "r")) {
        // A value too long for a path is reported where its deletion would
        // be; nothing is deleted for it.
        char path[PATH_MAX];
        struct File {
            const char *key;
            unsigned deleted, missing;
        };
        for (const File &f : {File {"LogFile", 2, 3}, File {"DatFile", 4, 5}}) {
            switch (read_infparam(fp, "Linux common", f.key, path, sizeof path)) {
            case InfParam::Found:
                removeFile(path, f.deleted);
                break;
            case InfParam::TooLong:
                report(false, ENAMETOOLONG, "remove_daemon", f.deleted);
                break;
            case InfParam::NotFound:
                report(false, 0, "remove_daemon", f.missing);
                break;
            }
        }
        std::fclose(fp);
    } else if (errno != ENOENT) {
        report(false, errno, "remove_daemon", 6);
    }
    removeFile(settings, 7);
}

int RaidSvcSetup(int argc, const char *const *argv)
{
    bool install = argc == 2 && std::strcmp(argv[1], "-install") == 0;
    bool remove = argc == 2 && std::strcmp(argv[1], "-remove") == 0;
    if (!install && !remove) {
        std::printf("Usage: raidsvcsetup -{install|remove}\n");
        return 0;
    }
    char root[kRootSize];
    int error = 0;
    get_sovroot(root, &error);
    error = 0;
    int priority = 0;
    if (!get_priority(&priority, root, &error)) {
        report(install, error, "main", install ? 1 : 3);
        return 0;
    }
    if (install)
        install_daemon(priority, root);
    else
        remove_daemon(priority, root);
    return 0;
}

} // namespace raidsvcsetup
