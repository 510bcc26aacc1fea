#include "sovmonctl/history.h"

#include "settings/audit.h"
#include "util/journal_library.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

namespace monctl::history {

namespace {

constexpr uint64_t kSecond = 1000000;

// A whole number of exactly the text's digits; nothing for anything else.
std::optional<int> Number(std::string_view text, size_t digits)
{
    int value = 0;
    if (text.size() != digits)
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Local midnight of the day "days" after today.
std::optional<uint64_t> Midnight(time_t now, int days)
{
    tm day {};
    if (::localtime_r(&now, &day) == nullptr)
        return std::nullopt;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_mday += days;
    day.tm_isdst = -1;
    const time_t t = ::mktime(&day);
    return t == static_cast<time_t>(-1) || t < 0 ? std::nullopt : std::optional<uint64_t>(uint64_t(t) * kSecond);
}

// "YYYY-MM-DD", with " HH:MM" or " HH:MM:SS" after it, in local time; a
// date or time that does not exist is none.
std::optional<uint64_t> Calendar(std::string_view text)
{
    const auto year = Number(text.substr(0, 4), 4);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto month = Number(text.substr(5, 2), 2), mday = Number(text.substr(8, 2), 2);
    std::optional<int> hour = 0, minute = 0, second = 0;
    std::string_view clock = text.substr(10);
    if (!clock.empty()) {
        if (clock[0] != ' ' || (clock.size() != 6 && clock.size() != 9) || clock[3] != ':')
            return std::nullopt;
        hour = Number(clock.substr(1, 2), 2);
        minute = Number(clock.substr(4, 2), 2);
        if (clock.size() == 9)
            second = clock[6] == ':' ? Number(clock.substr(7, 2), 2) : std::nullopt;
    }
    if (!year || !month || !mday || !hour || !minute || !second)
        return std::nullopt;
    tm at {};
    at.tm_year = *year - 1900;
    at.tm_mon = *month - 1;
    at.tm_mday = *mday;
    at.tm_hour = *hour;
    at.tm_min = *minute;
    at.tm_sec = *second;
    at.tm_isdst = -1;
    tm asked = at;
    const time_t t = ::mktime(&at);
    // mktime moves a day or time that does not exist (February 30th, 25:00).
    if (t == static_cast<time_t>(-1) || t < 0 || at.tm_year != asked.tm_year || at.tm_mon != asked.tm_mon ||
        at.tm_mday != asked.tm_mday || at.tm_hour != asked.tm_hour || at.tm_min != asked.tm_min ||
        at.tm_sec != asked.tm_sec)
        return std::nullopt;
    return uint64_t(t) * kSecond;
}

// "-N" and a unit: that long before now.
std::optional<uint64_t> Before(std::string_view text, time_t now)
{
    if (!text.starts_with('-'))
        return std::nullopt;
    text.remove_prefix(1);
    uint64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
    struct Unit {
        std::string_view name;
        uint64_t seconds;
    };
    constexpr Unit kUnits[] = {{"s", 1},       {"sec", 1},   {"m", 60},      {"min", 60},   {"h", 3600},
                               {"hour", 3600}, {"d", 86400}, {"day", 86400}, {"w", 604800}, {"week", 604800}};
    for (const Unit &u : kUnits) {
        if (u.name != unit)
            continue;
        const uint64_t nowUsec = uint64_t(now) * kSecond;
        if (count > nowUsec / kSecond / u.seconds)
            return 0; // before the epoch: every entry
        return nowUsec - count * u.seconds * kSecond;
    }
    return std::nullopt;
}

struct JournalCloser {
    void operator()(sd_journal *j) const { journal::Functions()->close(j); }
};

// A field of the current entry, without its name; nothing when it has none.
std::optional<std::string> Field(sd_journal *j, const char *name)
{
    const void *data = nullptr;
    size_t length = 0;
    if (journal::Functions()->data(j, name, &data, &length) < 0)
        return std::nullopt;
    const std::string_view whole(static_cast<const char *>(data), length);
    const size_t eq = whole.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(whole.substr(eq + 1));
}

} // namespace

std::optional<uint64_t> SinceTime(std::string_view text, time_t now)
{
    if (text == "now")
        return uint64_t(now) * kSecond;
    if (text == "today")
        return Midnight(now, 0);
    if (text == "yesterday")
        return Midnight(now, -1);
    if (text.starts_with('-'))
        return Before(text, now);
    return Calendar(text);
}

std::optional<std::string> Read(std::optional<uint64_t> since, const std::function<void(const Recorded &)> &take)
{
    const journal::Library *sd = journal::Functions();
    if (sd == nullptr)
        return std::string("the journal's library (libsystemd.so.0) cannot be loaded");
    sd_journal *opened = nullptr;
    if (int r = sd->open(&opened, SD_JOURNAL_LOCAL_ONLY); r < 0)
        return std::string("the journal cannot be opened: ") + std::strerror(-r);
    const std::unique_ptr<sd_journal, JournalCloser> j(opened);
    // With no journal file it could read, the journal opens all the same,
    // empty: that is said rather than passed off as no change.
    uint64_t bytes = 0;
    if (sd->usage(j.get(), &bytes) < 0 || bytes == 0)
        return std::string("no journal can be read here (no systemd-journald has kept one, or this user may not "
                           "read the system journal)");
    const std::string match = "MESSAGE_ID=" + std::string(settings::audit::kMessageId);
    if (int r = sd->addMatch(j.get(), match.data(), match.size()); r < 0)
        return std::string("the journal cannot be searched: ") + std::strerror(-r);
    if (int r = since ? sd->seekRealtime(j.get(), *since) : sd->seekHead(j.get()); r < 0)
        return std::string("the journal cannot be searched: ") + std::strerror(-r);
    int r = 0;
    while ((r = sd->next(j.get())) > 0) {
        Recorded e;
        if (sd->realtime(j.get(), &e.usec) < 0 || (since && e.usec < *since))
            continue;
        e.area = Field(j.get(), "SOV_AREA").value_or("");
        e.user = Field(j.get(), "SOV_USER").value_or("");
        e.uid = Field(j.get(), "SOV_UID").value_or("");
        e.tool = Field(j.get(), "SOV_TOOL").value_or("");
        if (auto key = Field(j.get(), "SOV_KEY")) {
            e.key = *key;
            e.old = Field(j.get(), "SOV_OLD");
            e.now = Field(j.get(), "SOV_NEW");
        } else {
            e.refused = true;
            e.reason = Field(j.get(), "SOV_REASON").value_or("");
        }
        take(e);
    }
    if (r < 0)
        return std::string("the journal cannot be read: ") + std::strerror(-r);
    return std::nullopt;
}

std::string TimeText(uint64_t usec)
{
    const time_t t = static_cast<time_t>(usec / kSecond);
    tm local {};
    char text[64] = {};
    if (::localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return std::to_string(usec / kSecond);
    return text;
}

} // namespace monctl::history
