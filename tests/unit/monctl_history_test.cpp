// sovmonctl history without a journal: the times --since takes, in the
// local time of a chosen zone, and which recorded entries a selection shows
// and how, over entries handed in by the test.
#include "sovmonctl/commands.h"
#include "sovmonctl/history.h"
#include "sovmonctl/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using monctl::history::Recorded;
using monctl::history::SinceTime;

// The test's time zone for the life of the object.
class Zone {
public:
    explicit Zone(const char *tz)
    {
        if (const char *was = std::getenv("TZ"))
            was_ = was;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (was_)
            ::setenv("TZ", was_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> was_;
};

constexpr uint64_t kSecond = 1000000;

// A UTC calendar time as seconds since the epoch.
time_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return ::timegm(&t);
}

TEST(HistorySince, TakesDatesTimesWordsAndSpansBeforeNowInLocalTime)
{
    struct Case {
        const char *zone;
        const char *text;
        std::optional<time_t> at; // none: not a time
    };
    const time_t now = Utc(2027, 1, 4, 13, 25, 26);
    const Case cases[] = {
        {"UTC", "2027-01-04", Utc(2027, 1, 4)},
        {"UTC", "2027-01-04 10:00", Utc(2027, 1, 4, 10, 0)},
        {"UTC", "2027-01-04 10:00:30", Utc(2027, 1, 4, 10, 0, 30)},
        {"Asia/Tokyo", "2027-01-04 10:00", Utc(2027, 1, 4, 1, 0)},
        {"UTC", "2028-02-29", Utc(2028, 2, 29)},
        {"UTC", "today", Utc(2027, 1, 4)},
        {"UTC", "yesterday", Utc(2027, 1, 3)},
        {"Asia/Tokyo", "today", Utc(2027, 1, 3, 15, 0)}, // 13:25 UTC is 22:25 in Tokyo
        {"UTC", "now", now},
        {"UTC", "-90s", now - 90},
        {"UTC", "-30min", now - 1800},
        {"UTC", "-5m", now - 300},
        {"UTC", "-2h", now - 7200},
        {"UTC", "-1d", now - 86400},
        {"UTC", "-1w", now - 604800},
        {"UTC", "-99999999999w", 0}, // before the epoch: from the first entry
        // Not times.
        {"UTC", "", std::nullopt},
        {"UTC", "tomorrow", std::nullopt},
        {"UTC", "2027-02-29", std::nullopt},
        {"UTC", "2027-13-01", std::nullopt},
        {"UTC", "2027-01-04 24:00", std::nullopt},
        {"UTC", "2027-01-04 10:60", std::nullopt},
        {"UTC", "2027-1-4", std::nullopt},
        {"UTC", "2027-01-04T10:00", std::nullopt},
        {"UTC", "2027-01-04 10", std::nullopt},
        {"UTC", "2027-01-04 10:00 ", std::nullopt},
        {"Europe/Berlin", "2027-03-28 02:30", std::nullopt}, // skipped by the clocks' change
        {"UTC", "-", std::nullopt},
        {"UTC", "-1", std::nullopt},
        {"UTC", "-1x", std::nullopt},
        {"UTC", "-1.5h", std::nullopt},
        {"UTC", "--1h", std::nullopt},
        {"UTC", "1h", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " '" + c.text + "'");
        const Zone zone(c.zone);
        const std::optional<uint64_t> got = SinceTime(c.text, now);
        if (c.at)
            EXPECT_EQ(got, std::optional<uint64_t>(uint64_t(*c.at) * kSecond));
        else
            EXPECT_EQ(got, std::nullopt);
    }
}

// The entries a journal would hand over, oldest first (all of them, then
// the failure the test gives, as a read that fails part-way).
const std::vector<Recorded> kRecorded = {
    {uint64_t(Utc(2027, 1, 4, 12, 0)) * kSecond, "cpu", "cpu.total.fatal_report", "90", "95", "alice", "1000",
     "ansible", false, ""},
    {uint64_t(Utc(2027, 1, 4, 12, 1)) * kSecond, "cpu", "cpu.cpu2.monitor", "false", "true", "root", "0", "console",
     false, ""},
    {uint64_t(Utc(2027, 1, 4, 12, 2)) * kSecond, "general", "general.snmp.community", std::nullopt, std::nullopt,
     "root", "0", "sovmonctl", false, ""},
    {uint64_t(Utc(2027, 1, 4, 12, 3)) * kSecond, "cpu", "", std::nullopt, std::nullopt, "bob", "1001", "console", true,
     "The fatal threshold is too large."},
    {uint64_t(Utc(2027, 1, 4, 12, 4)) * kSecond, "lan", "lan.interval", "60", "\x1b[2J", "root", "0", "cockpit", false,
     ""},
};

struct HistoryRun {
    int status;
    std::string out;
    std::string err;
    std::optional<uint64_t> since; // as the journal was asked
};

HistoryRun History(const monctl::HistoryOptions &options, std::optional<std::string> failure = std::nullopt)
{
    const Zone zone("UTC");
    std::ostringstream out, err;
    HistoryRun run {};
    monctl::Context c {{"general", "cpu", "lan"}, [](std::string_view id) { return std::string(id); }, out, err};
    c.recorded = [&](std::optional<uint64_t> since, const std::function<void(const Recorded &)> &take) {
        run.since = since;
        for (const Recorded &e : kRecorded)
            take(e);
        return failure;
    };
    run.status = monctl::History(c, options);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(HistoryCommand, ShowsTheSelectedEntriesALineEachWithRefusalsByTheirArea)
{
    struct Case {
        std::vector<std::string> selected;
        std::vector<std::string> lines;
    };
    const std::string fatal = "2027-01-04T12:00:00+0000  cpu.total.fatal_report  90 -> 95  alice  ansible";
    const std::string monitor = "2027-01-04T12:01:00+0000  cpu.cpu2.monitor  false -> true  root  console";
    const std::string community = "2027-01-04T12:02:00+0000  general.snmp.community  changed  root  sovmonctl";
    const std::string refusal =
        "2027-01-04T12:03:00+0000  cpu  refused: The fatal threshold is too large.  bob  console";
    // A recorded text never speaks to the terminal.
    const std::string lan = "2027-01-04T12:04:00+0000  lan.interval  60 -> \\x1b[2J  root  cockpit";
    const Case cases[] = {
        {{}, {fatal, monitor, community, refusal, lan}},
        {{"cpu"}, {fatal, monitor, refusal}},
        {{"cpu.cpu*.monitor"}, {monitor, refusal}},
        {{"cpu.total.fatal_report", "general"}, {fatal, community, refusal}},
        {{"cpu.total.fatal_reset"}, {refusal}},
        {{"lan.interval"}, {lan}},
        {{"general.snmp.*"}, {community}},
        {{"lan.*.interval"}, {}},
    };
    for (const Case &c : cases) {
        std::string name;
        for (const std::string &s : c.selected)
            name += s + " ";
        SCOPED_TRACE(name);
        const HistoryRun r = History({c.selected, std::nullopt, false});
        EXPECT_EQ(r.status, monctl::kDone) << r.err;
        std::string expected;
        for (const std::string &line : c.lines)
            expected += line + "\n";
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.since, std::nullopt);
    }
}

TEST(HistoryCommand, JsonHoldsEveryFieldAndNullWhereAnEntryHasNone)
{
    const HistoryRun r = History({{"general", "cpu.total.fatal_report"}, std::nullopt, true});
    ASSERT_EQ(r.status, monctl::kDone) << r.err;
    EXPECT_EQ(monctl::Json::parse(r.out), monctl::Json::parse(R"([
      {"time": "2027-01-04T12:00:00+0000", "area": "cpu", "key": "cpu.total.fatal_report", "old": "90",
       "new": "95", "user": "alice", "uid": "1000", "tool": "ansible", "refused": false, "reason": null},
      {"time": "2027-01-04T12:02:00+0000", "area": "general", "key": "general.snmp.community", "old": null,
       "new": null, "user": "root", "uid": "0", "tool": "sovmonctl", "refused": false, "reason": null},
      {"time": "2027-01-04T12:03:00+0000", "area": "cpu", "key": null, "old": null, "new": null, "user": "bob",
       "uid": "1001", "tool": "console", "refused": true, "reason": "The fatal threshold is too large."}
    ])"));
}

TEST(HistoryCommand, AsksTheJournalFromTheTimeAndFailsWhereItCannotBeRead)
{
    struct Case {
        monctl::HistoryOptions options;
        std::optional<std::string> failure;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{{}, "2027-01-04 12:00", false}, std::nullopt, monctl::kDone, ""},
        {{{}, "later", false},
         std::nullopt,
         monctl::kUsage,
         "sovmonctl: --since later: not a time (YYYY-MM-DD [HH:MM[:SS]], today, yesterday, now, or -30min, -2h, -1d, "
         "-1w)\n"},
        {{{"nosuch"}, std::nullopt, false}, std::nullopt, monctl::kUsage, "sovmonctl: nosuch: no such area\n"},
        {{{}, std::nullopt, false},
         "no journal here",
         monctl::kAgent,
         "sovmonctl: the recorded changes cannot be read: no journal here\n"},
        {{{}, std::nullopt, true},
         "no journal here",
         monctl::kAgent,
         "sovmonctl: the recorded changes cannot be read: no journal here\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        const HistoryRun r = History(c.options, c.failure);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status == monctl::kDone)
            EXPECT_EQ(r.since, std::optional<uint64_t>(uint64_t(Utc(2027, 1, 4, 12, 0)) * kSecond));
        else if (c.status == monctl::kUsage || c.options.json)
            EXPECT_EQ(r.out, ""); // no list, not even an empty one, for a failure
        else
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5); // the lines read before it
    }
}

} // namespace
