// raidsvcsetup: the RAID monitor daemon's start-up entries.
#include "raidsvcsetup.h"

#include "hostbase.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace raidsvcsetup {

const int32_t rlevels[] = {2, 3, 4, 5, -1};

namespace {

constexpr const char *kDaemon = "SOVraidmon";
constexpr const char *kInitScript = "/etc/rc.d/init.d/SOVraidmon";
constexpr size_t kRootSize = 256;
constexpr size_t kPriorityLine = 256; // lines of up to 255 characters
constexpr size_t kSettingsLine = 128; // lines of up to 127 characters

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
    bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size()
        && (mode == 0 || ::fchmod(::fileno(fp), mode) == 0);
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
    return "/etc/rc.d/rc" + std::to_string(static_cast<unsigned>(level)) + ".d/S"
        + std::to_string(static_cast<unsigned>(priority)) + kDaemon;
}

// Deletes path; a missing file is not a failure. Reports any other.
void removeFile(const std::string &path, unsigned place)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        report(false, errno, "remove_daemon", place);
}

// atoi's reading (optional sign, leading digits, 0 without any), held to
// the range of int instead of overflowing.
int toPriority(const char *text)
{
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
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
    std::FILE *fp = std::fopen(path.c_str(), "r");
    if (fp == nullptr) {
        *error = errno;
        return false;
    }
    char line[kPriorityLine];
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        char *name = std::strstr(line, kDaemon);
        if (name == nullptr)
            continue;
        std::fclose(fp);
        line[std::strcspn(line, "\n")] = '\0';
        const char *number = name + std::strlen(kDaemon);
        number += std::strspn(number, " \t");
        *priority = toPriority(number);
        return true;
    }
    std::fclose(fp);
    return false;
}

bool read_infparam(std::FILE *fp, const char *section, const char *key, char *value, size_t valueSize)
{
    std::rewind(fp);
    char line[kSettingsLine];
    bool inSection = false;
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        if (!inSection) {
            inSection = std::strstr(line, section) != nullptr;
            continue;
        }
        const char *found = std::strstr(line, key);
        if (found != nullptr) {
            const char *text = found + std::strlen(key);
            if (*text != '\0') // the '=' sign; a key at the very end of a line has an empty value
                ++text;
            size_t n = std::strcspn(text, "\n");
            if (n >= valueSize)
                n = valueSize - 1;
            std::memcpy(value, text, n);
            value[n] = '\0';
            return true;
        }
        if (std::strchr(line, '[') != nullptr)
            return false;
    }
    return false;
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
        char path[kSettingsLine];
        if (read_infparam(fp, "Linux common", "LogFile", path, sizeof path))
            removeFile(path, 2);
        else
            report(false, 0, "remove_daemon", 3);
        if (read_infparam(fp, "Linux common", "DatFile", path, sizeof path))
            removeFile(path, 4);
        else
            report(false, 0, "remove_daemon", 5);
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
