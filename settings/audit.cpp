#include "settings/audit.h"
#include "util/journal_library.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace settings::audit {

namespace {

// The process's front end: its name (none: nothing is recorded), the texts
// of its messages, and a test's sink.
struct Process {
    std::optional<std::string> tool;
    TextOf text;
    std::function<void(const Entry &)> sink;
};

Process &This()
{
    static Process process;
    return process;
}

std::optional<std::string> NameOf(uid_t uid)
{
    std::vector<char> buf(16384);
    passwd pw {};
    passwd *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return std::string(found->pw_name);
}

// The login uid the kernel keeps for the session; none when unset.
std::optional<uid_t> LoginUid()
{
    int fd = ::open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buf[16] = {};
    ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    char *end = nullptr;
    unsigned long v = std::strtoul(buf, &end, 10);
    if (end == buf || v >= 4294967295UL)
        return std::nullopt;
    return static_cast<uid_t>(v);
}

// Whether a journal listens (sd_journal_send reports success when none does).
bool JournalRuns()
{
    struct stat st {};
    return ::stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode);
}

// Sends one entry; where no journal takes it, the message goes to syslog.
void Send(int priority, const std::string &message, const std::vector<std::string> &fields)
{
    Entry all;
    all.push_back("MESSAGE=" + message);
    all.push_back("MESSAGE_ID=" + std::string(kMessageId));
    all.push_back("PRIORITY=" + std::to_string(priority));
    all.insert(all.end(), fields.begin(), fields.end());
    if (This().sink) {
        This().sink(all);
        return;
    }
    std::vector<iovec> iov;
    for (std::string &f : all)
        iov.push_back({f.data(), f.size()});
    if (JournalRuns())
        if (const journal::Library *sd = journal::Functions();
            sd != nullptr && sd->sendv(iov.data(), static_cast<int>(iov.size())) >= 0)
            return;
    ::openlog("sovsettings", LOG_PID, LOG_AUTHPRIV);
    ::syslog(priority, "%s", message.c_str());
    ::closelog();
}

std::vector<std::string> ActorFields(std::string_view area, const Actor &who)
{
    return {"SOV_AREA=" + std::string(area), "SOV_TOOL=" + who.tool, "SOV_USER=" + who.user,
            "SOV_UID=" + std::to_string(who.uid)};
}

} // namespace

void SetTool(std::string_view tool, TextOf text)
{
    This().tool = tool.empty() ? std::nullopt : std::optional<std::string>(tool);
    This().text = std::move(text);
}

bool Recording() { return This().tool.has_value(); }

void SetSink(std::function<void(const Entry &)> sink) { This().sink = std::move(sink); }

std::string Reason(const Message &message)
{
    if (This().text)
        return MessageText(message, This().text);
    return message.textId.empty() ? message.fixedText : message.textId;
}

Actor Who()
{
    Actor who;
    who.tool = This().tool.value_or("");
    if (const char *t = std::getenv("SOV_TOOL"); t != nullptr) {
        const std::string_view v = t;
        if (v == "ansible" || v == "cockpit" || v == "console" || v == "sovmonctl")
            who.tool = v;
    }
    who.uid = ::getuid();
    if (const char *sudo = std::getenv("SUDO_USER"); sudo != nullptr && *sudo != '\0')
        who.user = sudo;
    else if (auto login = LoginUid(); login && NameOf(*login))
        who.user = *NameOf(*login);
    else
        who.user = NameOf(who.uid).value_or(std::to_string(who.uid));
    return who;
}

std::string ValueText(const keys::Value &value)
{
    if (const auto *n = std::get_if<int64_t>(&value))
        return std::to_string(*n);
    if (const auto *b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const auto *s = std::get_if<std::string>(&value))
        return *s;
    return "none";
}

std::string ChangeMessage(std::string_view area, const Change &change, const Actor &who)
{
    std::string m = std::string(area) + "." + change.key;
    if (change.before && change.after)
        m += " " + *change.before + " -> " + *change.after;
    else
        m += " changed";
    return m + " by " + who.user + " via " + who.tool;
}

void Record(std::string_view area, const std::vector<Change> &changes)
{
    if (changes.empty() || !Recording())
        return;
    const Actor who = Who();
    for (const Change &c : changes) {
        std::vector<std::string> fields = ActorFields(area, who);
        fields.push_back("SOV_KEY=" + std::string(area) + "." + c.key);
        if (c.before && c.after) {
            fields.push_back("SOV_OLD=" + *c.before);
            fields.push_back("SOV_NEW=" + *c.after);
        }
        Send(LOG_NOTICE, ChangeMessage(area, c, who), fields);
    }
}

void Refused(std::string_view area, std::string_view reason)
{
    if (!Recording())
        return;
    const Actor who = Who();
    std::vector<std::string> fields = ActorFields(area, who);
    fields.push_back("SOV_REASON=" + std::string(reason));
    Send(LOG_WARNING,
         std::string(area) + " not stored: " + std::string(reason) + " (by " + who.user + " via " + who.tool + ")",
         fields);
}

} // namespace settings::audit
