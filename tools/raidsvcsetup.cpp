// raidsvcsetup: the RAID monitor daemon's start-up entries.
#include "tools/raidsvcsetup.h"

#include "agentlib/hostbase.h"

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
#include <vector>

namespace raidsvcsetup {

const int32_t rlevels[] = {2, 3, 4, 5, -1};

namespace {

constexpr const char *kDaemon = "SOVraidmon";
const std::string kInitScript = "/etc/rc.d/init.d/SOVraidmon";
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
        {false, "remove_daemon", 2,
         "the file named by LogFile was not deleted (only a file directly in the agent's log/ is)"},
        {false, "remove_daemon", 3, "LogFile is missing from [Linux common] in data/sovraidmon.inf"},
        {false, "remove_daemon", 4,
         "the file named by DatFile was not deleted (only a file directly in the agent's log/ is)"},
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

// Reports made in this run: any one makes the exit status 1.
unsigned g_reports = 0;

void report(bool install, int error, const char *where, unsigned place)
{
    ++g_reports;
    tellTerminal(install, error, where, place);
    if (install)
        ::syslog(LOG_USER | LOG_WARNING, "Unable to install SOVraidmon (%d) %s[%u]", error, where, place);
    else
        ::syslog(LOG_USER | LOG_WARNING, "Unable to remove SOVraidmon (%d) %s[%u]", error, where, place);
}

// Writes text to path through a new file beside it that replaces it whole,
// with exactly the mode given whatever the umask: a reader never sees half a
// file, and a link or anything else at path is replaced, never written
// through. False with errno set when any step fails.
bool writeReplacing(const std::string &path, const std::string &text, mode_t mode)
{
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
        else if (n == 0)
            errno = ENOSPC;
    }
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlink(temp.c_str());
    errno = error;
    return ok;
}

// Opens one of the tool's own small text files for reading: never waits on
// a FIFO, never follows a link, takes nothing but a regular file of at most
// kReadMax bytes. Null with errno set otherwise (EISDIR for a directory,
// EINVAL for another kind of file, EFBIG for a larger one).
constexpr off_t kReadMax = 1 << 20;

std::FILE *openSmallFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (info.st_size > kReadMax)
        error = EFBIG;
    std::FILE *fp = error == 0 ? ::fdopen(fd, "r") : nullptr;
    if (fp == nullptr) {
        if (error == 0)
            error = errno;
        ::close(fd);
        errno = error;
    }
    return fp;
}

// Makes a directory (and those above it) with mode 0755 whatever the umask;
// one already there is taken as it is.
bool makeDirectory(const std::string &path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) == 0) {
            if (::chmod(part.c_str(), 0755) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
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

// Deletes the daemon's own file that the settings name: only a file directly
// in the agent's log directory (ROOT/log/<name>), whatever else the settings
// say, as whoever can change the settings file could otherwise have any file
// deleted. A link there is deleted itself, never what it points to; a log
// directory that is a link is not entered.
void removeDaemonFile(const std::string &root, const char *named, unsigned place)
{
    const std::string logDir = root + "/log/";
    std::string_view path(named);
    std::string_view name;
    if (path.substr(0, logDir.size()) == logDir)
        name = path.substr(logDir.size());
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        report(false, EPERM, "remove_daemon", place);
        return;
    }
    int dir = ::open(logDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        if (errno != ENOENT)
            report(false, errno, "remove_daemon", place);
        return;
    }
    if (::unlinkat(dir, std::string(name).c_str(), 0) != 0 && errno != ENOENT)
        report(false, errno, "remove_daemon", place);
    ::close(dir);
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
    std::FILE *fp = openSmallFile(std::string(root) + "/data/daemon_priority");
    if (fp == nullptr) {
        *error = errno;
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

namespace {

std::string trimmed(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// "[name]" alone on its line gives name.
std::optional<std::string> sectionName(const std::string &line)
{
    std::string t = trimmed(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return std::nullopt;
    return t.substr(1, t.size() - 2);
}

std::string keyOf(const std::string &line)
{
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : trimmed(std::string_view(line).substr(0, eq));
}

} // namespace

std::string MergeSettings(const std::string &existing, const std::string &defaults)
{
    std::vector<std::string> lines = splitLines(existing);
    // Where each section of the file ends: after its last line that is not blank.
    auto sectionEnd = [&lines](const std::string &section) -> std::optional<size_t> {
        std::optional<size_t> end;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (auto name = sectionName(lines[i])) {
                if (end)
                    break;
                if (*name == section)
                    end = i + 1;
            } else if (end && !trimmed(lines[i]).empty()) {
                end = i + 1;
            }
        }
        return end;
    };
    auto hasKey = [&lines](const std::string &section, const std::string &key) {
        bool in = false;
        for (const std::string &line : lines) {
            if (auto name = sectionName(line))
                in = *name == section;
            else if (in && keyOf(line) == key)
                return true;
        }
        return false;
    };
    bool changed = false;
    std::string section;
    for (const std::string &line : splitLines(defaults)) {
        if (auto name = sectionName(line)) {
            section = *name;
            if (!sectionEnd(section)) {
                if (!lines.empty() && !trimmed(lines.back()).empty())
                    lines.emplace_back();
                lines.push_back(line);
                changed = true;
            }
            continue;
        }
        const std::string key = keyOf(line);
        if (key.empty() || hasKey(section, key))
            continue;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd(section)), line);
        changed = true;
    }
    if (!changed)
        return existing;
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

bool install_daemon(int priority, const char *root)
{
    const unsigned before = g_reports;
    // The settings: a file already there keeps its values (an administrator
    // may have tuned them); only keys it lacks are added from the defaults.
    // It is written again all the same, so that its mode is 0644 whatever
    // wrote it before.
    const std::string settings = std::string(root) + "/data/sovraidmon.inf";
    const std::string defaults = fill(kSettingsTemplate, root);
    std::string existing;
    bool have = false;
    if (std::FILE *fp = openSmallFile(settings)) {
        for (int c; (c = std::getc(fp)) != EOF;)
            existing += static_cast<char>(c);
        const bool readError = std::ferror(fp) != 0;
        std::fclose(fp);
        if (readError) {
            report(true, EIO, "install_daemon", 0);
            return false;
        }
        have = true;
    } else if (errno != ENOENT) {
        report(true, errno, "install_daemon", 0);
        return false;
    }
    const std::string text = have ? MergeSettings(existing, defaults) : defaults;
    if (!writeReplacing(settings, text, 0644)) {
        report(true, errno, "install_daemon", 0);
        return false;
    }
    const std::string program = std::string(root) + "/bin/" + kDaemon;
    const std::string initDir = kInitScript.substr(0, kInitScript.rfind('/'));
    if (!makeDirectory(initDir) || !writeReplacing(kInitScript, fill(kInitScriptTemplate, program), 0755)) {
        report(true, errno, "install_daemon", 1);
        return false;
    }
    for (const int32_t *level = rlevels; *level != -1; ++level) {
        const std::string link = startLink(*level, priority);
        if (!makeDirectory(link.substr(0, link.rfind('/')))) {
            report(true, errno, "install_daemon", 2);
            return false;
        }
        if (::symlink(kInitScript.c_str(), link.c_str()) == 0)
            continue;
        // A link made by an earlier install is already right.
        int error = errno;
        char target[PATH_MAX];
        ssize_t n = error == EEXIST ? ::readlink(link.c_str(), target, sizeof target) : -1;
        if (n < 0 || std::string_view(target, static_cast<size_t>(n)) != kInitScript) {
            report(true, error, "install_daemon", 2);
            return false;
        }
    }
    return g_reports == before;
}

bool remove_daemon(int priority, const char *root)
{
    const unsigned before = g_reports;
    for (const int32_t *level = rlevels; *level != -1; ++level)
        removeFile(startLink(*level, priority), 0);
    removeFile(kInitScript, 1);

    const std::string settings = std::string(root) + "/data/sovraidmon.inf";
    if (std::FILE *fp = openSmallFile(settings)) {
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
                removeDaemonFile(root, path, f.deleted);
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
    return g_reports == before;
}

int RaidSvcSetup(int argc, const char *const *argv)
{
    bool install = argc == 2 && std::strcmp(argv[1], "-install") == 0;
    bool remove = argc == 2 && std::strcmp(argv[1], "-remove") == 0;
    if (!install && !remove) {
        // A usage error stays status 0, as scripts written for the tool expect.
        std::printf("Usage: raidsvcsetup -{install|remove}\n");
        return 0;
    }
    g_reports = 0;
    char root[kRootSize];
    int error = 0;
    get_sovroot(root, &error);
    error = 0;
    int priority = 0;
    if (!get_priority(&priority, root, &error)) {
        report(install, error, "main", install ? 1 : 3);
        return 1;
    }
    const bool done = install ? install_daemon(priority, root) : remove_daemon(priority, root);
    return done ? 0 : 1;
}

} // namespace raidsvcsetup
