// sovmonctl as a user meets it: the installed program in private agent
// trees, with the console's texts read from the catalogues it uses.
#include "core/catalogue.h"
#include "settings/message.h"
#include "tests/support/sandbox.h"
#include "tests/support/tree_snapshot.h"
#include "tests/support/unusable_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;
using sovtest::RunResult;
using sovtest::Sandbox;
using sovtest::SandboxOptions;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");
const std::string kJapanese = "ja_JP.UTF-8";

// The console's text of an ID, its numbers filled in as the console fills
// them.
std::string consoleText(const char *id, const std::vector<long> &numbers = {}, bool japanese = false)
{
    std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + (japanese ? "/J_ctlpanel.rc" : "/E_ctlpanel.rc"));
    std::ostringstream ss;
    ss << f.rdbuf();
    std::string catalogue = ss.str();
    char text[kReadStringSize];
    EXPECT_TRUE(LookUpText(id, text, catalogue.c_str()));
    return settings::FillFormat(text, numbers);
}

RunResult ctl(const Sandbox &box, const std::vector<std::string> &args, const std::string &lang = "C",
              std::string_view input = {})
{
    std::vector<std::string> argv = {"env", "LANG=" + lang, "LC_ALL=", kCtl};
    argv.insert(argv.end(), args.begin(), args.end());
    return box.run(argv, input);
}

// The tree but for what every run changes (the agent log, the core
// service's process id). The file-system settings keep a record of every
// file system mounted when they were written, so those of the sandbox's own
// mounts under its per-run temporary directory are left out of theirs.
std::map<std::string, std::string> settings(const Sandbox &box)
{
    const std::string kFsSettings = "data/SOVFs.conf";
    auto out = sovtest::snapshot(box.tree(), [&](const std::string &path) {
        return path.starts_with("log/") || path.starts_with("run/") || path == "standin/power.log" ||
               path == kFsSettings;
    });
    if (auto text = box.readFile(kFsSettings)) {
        std::istringstream lines(*text);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.find("/sov-sandbox.") == std::string::npos)
                kept += line + "\n";
        out[kFsSettings] = kept;
    }
    return out;
}

// A tree whose every area can be read: the RAID monitor's settings file is
// written as its installer writes it. It has been read once, so the lock
// files of the stand-in's readers are there before a test looks.
struct Tree {
    explicit Tree(SandboxOptions options = {}) : box(options)
    {
        EXPECT_EQ(box.run({Sandbox::agentPath("bin/raidsvcsetup"), "-install"}).status, 0);
        EXPECT_EQ(box.run({kCtl, "show"}).status, 0);
    }
    Sandbox box;
};

Json exported(const Sandbox &box)
{
    RunResult r = ctl(box, {"export"});
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out);
}

// The document without the file systems the sandbox mounts for each run
// under its own temporary directory: they are not there in the next run.
Json Portable(Json document)
{
    Json &fs = document["filesystems"];
    for (auto it = fs.begin(); it != fs.end();)
        it = it.key().find("/sov-sandbox.") != std::string::npos ? fs.erase(it) : std::next(it);
    return document;
}

TEST(SovmonctlCli, OffersTheAreasTheConsoleOffers)
{
    struct Case {
        const char *version;
        const char *tabview;
        std::vector<std::string> offered;
    };
    const std::vector<std::string> every = {"general",     "cpu",      "syslog",   "storage",
                                            "filesystems", "lan",      "raid",     "temperature",
                                            "voltage",     "watchdog", "shutdown", "maintenance"};
    const Case cases[] = {
        {"3.8", "0", every},
        {"3.9", "192", {every.begin(), every.end() - 1}},
        {"3.9",
         "64",
         {"general", "cpu", "syslog", "storage", "filesystems", "lan", "raid", "temperature", "watchdog", "shutdown"}},
        {"3.9", "0", {"general", "cpu", "syslog", "storage", "filesystems", "lan", "raid", "watchdog", "shutdown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.tabview);
        Tree t({.version = c.version, .tabview = c.tabview});
        const Json document = exported(t.box);
        std::vector<std::string> areas;
        for (const auto &[name, keys] : document.items())
            areas.push_back(name);
        EXPECT_EQ(areas, c.offered);
        for (const std::string &a : every) {
            if (std::find(c.offered.begin(), c.offered.end(), a) != c.offered.end())
                continue;
            RunResult r = ctl(t.box, {"show", a});
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "sovmonctl: " + a + ": this agent's console does not offer this area\n");
        }
    }
}

TEST(SovmonctlCli, ShowListsKeysWithTheirAreaAligned)
{
    Tree t;
    RunResult r = ctl(t.box, {"show", "lan", "syslog"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Printed in the console's order, whatever the order asked.
    EXPECT_EQ(r.out, "syslog\n"
                     "  syslog.interval  300\n"
                     "\n"
                     "lan\n"
                     "  lan.interval        60\n"
                     "  lan.hardware_error  10\n"
                     "  lan.retry           20\n"
                     "  lan.abort           30\n");
}

std::vector<std::string> SetArgs(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"set"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Export, change every area through set, import the export: every settings
// file of the tree is byte for byte as it was; a second import changes
// nothing.
TEST(SovmonctlCli, ImportOfAnExportPutsEveryFileBack)
{
    Tree t({.version = "3.8"});
    t.box.writeFile("standin/oflmu", "installed 1\nmode 0 0\n");
    // Values of their own first, so that every area has its files.
    const std::vector<std::vector<std::string>> initial = {
        {"general", "rack_id=R-1", "snmp.enable=true", "snmp.permit=true", "snmp.community=monitor"},
        {"cpu", "sampling=5", "period=1800", "total.fatal_report=95", "cpu1.monitor=true"},
        {"syslog", "interval=600"},
        {"storage", "interval=120", "devices.vda.medium.warning=4"},
        {"filesystems", "interval=120", "/.mode=\"percent\"", "/.warning_report_percent=78"},
        {"lan", "interval=120", "retry=25"},
        {"raid", "interval=120"},
        {"temperature", "CPU1 Temp.upper_warning=80"},
        {"voltage", "12V.upper_warning=12500"},
        {"watchdog", "monitor=true", "timeout=120"},
        {"shutdown", "monitor=true", "timeout=600"},
        {"maintenance", "next_boot=true"},
    };
    for (const auto &args : initial) {
        RunResult r = ctl(t.box, SetArgs(args));
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
        EXPECT_EQ(r.out, args[0] + ": changed\n");
    }
    RunResult exportRun = ctl(t.box, {"export", "-f", Sandbox::agentPath("export.json")});
    ASSERT_EQ(exportRun.status, 0) << exportRun.err;
    const Json document = Json::parse(*t.box.readFile("export.json"));
    t.box.writeFile("portable.json", Portable(document).dump());
    EXPECT_EQ(document["general"]["snmp.community"], "monitor");
    EXPECT_EQ(document["cpu"]["total.fatal_report"], 95);
    const auto before = settings(t.box);

    const std::vector<std::vector<std::string>> changes = {
        {"general", "rack_id=R-2", "snmp.permit=false", "snmp.community=public"},
        {"cpu", "sampling=60", "period=60", "total.monitor=false", "cpu1.warning_reset=10"},
        {"syslog", "interval=10"},
        {"storage", "interval=3600", "devices.vda.medium.warning=2"},
        {"filesystems", "interval=3600", "/.mode=\"off\""},
        {"lan", "interval=3600", "hardware_error=0", "retry=50", "abort=10"},
        {"raid", "interval=3600"},
        {"temperature", "CPU1 Temp.upper_warning=90"},
        {"voltage", "12V.upper_warning=12700"},
        {"watchdog", "timeout=300"},
        {"shutdown", "monitor=false"},
        {"maintenance", "next_boot=false"},
    };
    std::string changed;
    for (const auto &args : changes) {
        RunResult r = ctl(t.box, SetArgs(args));
        ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
        changed += args[0] + ": changed\n";
    }
    ASSERT_NE(sovtest::changes(before, settings(t.box)), "");

    RunResult import = ctl(t.box, {"import", Sandbox::agentPath("portable.json")});
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.out, changed);
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");

    RunResult again = ctl(t.box, {"import", "-"}, "C", Portable(document).dump());
    EXPECT_EQ(again.status, 0) << again.err;
    std::string unchanged;
    for (const auto &[area, keys] : document.items())
        unchanged += area + ": unchanged\n";
    EXPECT_EQ(again.out, unchanged);
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
    EXPECT_EQ(t.box.powerLog(), "") << "nothing reboots";
}

TEST(SovmonctlCli, CheckAndDiffWriteNothing)
{
    Tree t;
    const auto before = settings(t.box);
    RunResult r = ctl(t.box, {"import", "-", "--check", "--diff"}, "C",
                      R"({"lan": {"retry": 40, "abort": 30}, "syslog": {"interval": 300}})");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "syslog: unchanged\nlan: would change\n  lan.retry: 20 -> 40\n");
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");

    r = ctl(t.box, {"import", "-", "--diff"}, "C", R"({"lan": {"retry": 40}})");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "lan: changed\n  lan.retry: 20 -> 40\n");
    EXPECT_EQ(ctl(t.box, {"show", "lan", "-o", "json"}).out,
              Json::parse(R"({"lan": {"interval": 60, "hardware_error": 10, "retry": 40, "abort": 30}})").dump(2) +
                  "\n");
}

// The console's refusals, with the values its screen tests type and the
// texts they expect, in English and Japanese: nothing is written.
TEST(SovmonctlCli, RefusalsPrintTheConsolesTextAndWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string path;
        const char *id;
        std::vector<long> numbers; // a vector: the table outlives the braces it was built from
    };
    const std::vector<Case> cases = {
        {{"lan", "hardware_error=101"}, "lan.hardware_error", "LANERR_HW_ID", {0, 100}},
        {{"lan", "interval=0"}, "lan.interval", "LANERR_INTERVAL_ID", {1, 3600}},
        {{"lan", "retry=51"}, "lan.retry", "LANERR_RETRY_ID", {10, 50}},
        {{"lan", "retry=null", "abort=99"}, "lan.retry, lan.abort", "INPUT_NULL_ID", {}},
        {{"cpu", "total.fatal_report=9999999"}, "cpu.total.fatal_report", "CPUERR_FATALBIG_ID", {}},
        {{"cpu", "total.fatal_report=101", "total.fatal_reset=101", "total.warning_report=0", "total.warning_reset=0"},
         "cpu.total.fatal_report, cpu.total.fatal_reset, cpu.total.warning_report, cpu.total.warning_reset",
         "CPUERR_FATALBIG_ID",
         {}},
        {{"cpu", "total.fatal_reset=null"}, "cpu.total.fatal_reset", "INPUT_NULL_ID", {}},
        // Each of the service's other two rules on its own (stored 90/80/70/60).
        {{"cpu", "total.warning_report=0"}, "cpu.total.warning_report", "CPUERR_WARNSMALL_ID", {}},
        {{"cpu", "total.fatal_reset=95"}, "cpu.total.fatal_reset", "CPUERR_ORDER_ID", {}},
        {{"syslog", "interval=9"}, "syslog.interval", "SYSLOG_SETTING_ERR_ID", {10, 3600}},
        {{"syslog", "interval=3601"}, "syslog.interval", "SYSLOG_SETTING_ERR_ID", {10, 3600}},
        {{"syslog", "interval=null"}, "syslog.interval", "SYSLOG_SETTING_ERR_ID", {10, 3600}},
        {{"raid", "interval=5"}, "raid.interval", "MYLEXERR_INTERVAL_ID", {10, 3600}},
        {{"storage", "interval=0"}, "storage.interval", "STORERR_INTERVAL_ID", {1, 3600}},
        {{"filesystems", "interval=null"}, "filesystems.interval", "INPUT_NULL_ID", {}},
        {{"filesystems", "interval=3601"}, "filesystems.interval", "FILEERR_INTERVAL_ID", {1, 3600}},
        {{"shutdown", "monitor=true", "timeout=299"},
         "shutdown.monitor, shutdown.timeout",
         "SDERR_RANGE_ID",
         {300, 6000}},
        {{"watchdog", "monitor=true", "interval=29", "timeout=601"},
         "watchdog.monitor, watchdog.timeout, watchdog.interval",
         "WDTERR_TRANGE_ID",
         {90, 600}},
        {{"watchdog", "monitor=true", "interval=61"},
         "watchdog.monitor, watchdog.interval",
         "WDTERR_IRANGE_ID",
         {30, 60}},
    };
    Tree t;
    const auto before = settings(t.box);
    for (bool japanese : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.args[1] + (japanese ? " ja" : " en"));
            std::vector<std::string> argv = {"set"};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            RunResult r = ctl(t.box, argv, japanese ? kJapanese : "C");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "sovmonctl: " + c.path + ": " + consoleText(c.id, c.numbers, japanese) + "\n");
            EXPECT_EQ(r.out, "");
        }
    }
    // The community must be one the SNMP daemon's configuration defines.
    RunResult r = ctl(t.box, {"set", "general", "snmp.enable=true", "snmp.community=nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sovmonctl: general.snmp.enable, general.snmp.community: The current community name isn't "
                     "contained in snmpd.conf.\n");
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// The agent's own community, put in front of the list because the service
// reports it missing, is refused even where the configuration lists the same
// name: a name is judged at its first entry. Unlike the console, which writes
// the rack ID and the flags before it judges the community, a refused
// document writes nothing.
TEST(SovmonctlCli, TheAgentsOwnCommunityIsRefusedWithNothingWritten)
{
    Tree t;
    t.box.writeFile("standin/faults", "TestCurrentSameasBefore\n");
    const auto before = settings(t.box);
    const std::string refused = ": The current community name isn't contained in snmpd.conf.\n";
    struct Case {
        std::vector<std::string> args;
        std::string paths;
    };
    const Case cases[] = {
        {{"rack_id=R-9", "snmp.enable=true"}, "general.snmp.enable, general.rack_id"},
        {{"rack_id=R-9", "snmp.enable=true", "snmp.community=public"}, "general.snmp.enable, general.rack_id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv = {"set", "general"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = ctl(t.box, argv);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sovmonctl: " + c.paths + refused);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
    }
}

// A value the console does not store with the others given (the entries of
// a monitor that is off, the community while SNMP is off) is refused with
// what to give with it (status 1), and nothing is written; the value that is
// already there is no refusal; with the monitor on it is stored.
TEST(SovmonctlCli, AValueTheConsoleWouldNotStoreIsRefusedNamingWhatItNeeds)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string monitor = ": stored only while the monitor is on: set ";
    const std::string snmp = ": stored only while SNMP is enabled: set general snmp.enable=true too\n";
    const std::vector<Case> cases = {
        {{"watchdog", "interval=45"}, 1, "sovmonctl: watchdog.interval" + monitor + "watchdog monitor=true too\n"},
        {{"watchdog", "timeout=300", "interval=45"},
         1,
         "sovmonctl: watchdog.timeout" + monitor + "watchdog monitor=true too\nsovmonctl: watchdog.interval" + monitor +
             "watchdog monitor=true too\n"},
        {{"shutdown", "timeout=700", "then=reset"},
         1,
         "sovmonctl: shutdown.timeout" + monitor + "shutdown monitor=true too\nsovmonctl: shutdown.then" + monitor +
             "shutdown monitor=true too\n"},
        {{"general", "snmp.community=s3cr3t-x"}, 1, "sovmonctl: general.snmp.community" + snmp},
        {{"general", "snmp.permit=true"}, 1, "sovmonctl: general.snmp.permit" + snmp},
        // What is stored already is no refusal.
        {{"shutdown", "timeout=1200"}, 0, ""},
    };
    Tree t;
    const auto before = settings(t.box);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<std::string> argv = {"set"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = ctl(t.box, argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.status == 0 ? c.args[0] + ": unchanged\n" : "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
    }
    RunResult on = ctl(t.box, {"set", "watchdog", "monitor=true", "interval=45"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "watchdog: changed\n");
    EXPECT_EQ(on.err, "");
    EXPECT_EQ(Json::parse(ctl(t.box, {"show", "watchdog", "-o", "json"}).out)["watchdog"]["interval"], 45);
}

// A refusal in one area of a document writes nothing of the others.
TEST(SovmonctlCli, ARefusedAreaStopsTheWholeImport)
{
    Tree t;
    const auto before = settings(t.box);
    RunResult r = ctl(t.box, {"import", "-"}, "C", R"({"syslog": {"interval": 120}, "lan": {"abort": 51}})");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sovmonctl: lan.abort: " + consoleText("LANERR_ABORT_ID", {10, 50}) + "\n");
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// What a key of a processor this machine lacks is answered with.
std::string processors()
{
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    return "this server has " + std::to_string(n) + (n == 1 ? " CPU" : " CPUs");
}

TEST(SovmonctlCli, UsageErrorsNameTheKeyAndWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err; // the first line
    };
    const std::vector<Case> cases = {
        {{"set", "cpu", "total.fatal_report=abc"}, "", "sovmonctl: cpu.total.fatal_report: expected an integer"},
        {{"set", "cpu", "cpu.total.fatal_report=1.5"}, "", "sovmonctl: cpu.total.fatal_report: expected an integer"},
        {{"set", "cpu", "cpu99999.monitor=true"}, "", "sovmonctl: cpu.cpu99999.monitor: " + processors()},
        {{"set", "cpu", "total.bogus=1"}, "", "sovmonctl: cpu.total.bogus: no such key"},
        {{"set", "general", "snmp.enable=1"}, "", "sovmonctl: general.snmp.enable: expected true or false"},
        {{"set", "general", "rack_id"}, "", "sovmonctl: rack_id: expected KEY=VALUE"},
        {{"set", "nosuch", "a=1"}, "", "sovmonctl: nosuch: no such area"},
        {{"set", "lan"}, "", "sovmonctl: set needs an area and KEY=VALUE"},
        {{"show", "-o", "yaml"}, "", "sovmonctl: -o yaml: the output format is json"},
        {{"export", "extra"}, "", "sovmonctl: extra: export takes no operand (-f FILE writes a file)"},
        {{"frob"}, "", "sovmonctl: frob: no such command (show, get, set, export, import, schema, facts, history)"},
        {{}, "", "sovmonctl: no command (show, get, set, export, import, schema, facts, history)"},
        {{"set", "general", "snmp.community=-"}, "", "sovmonctl: general.snmp.community: no value on standard input"},
        {{"history", "--since"}, "", "sovmonctl: --since needs a value"},
        {{"history", "--check"}, "", "sovmonctl: --check: not an option of history"},
        {{"history", "nosuch"}, "", "sovmonctl: nosuch: no such area"},
        {{"history", "--since", "tomorrow"},
         "",
         "sovmonctl: --since tomorrow: not a time (YYYY-MM-DD [HH:MM[:SS]], today, yesterday, now, or -30min, -2h, "
         "-1d, -1w)"},
        {{"history", "--since", "2027-02-29 10:00"},
         "",
         "sovmonctl: --since 2027-02-29 10:00: not a time (YYYY-MM-DD [HH:MM[:SS]], today, yesterday, now, or -30min, "
         "-2h, -1d, -1w)"},
        {{"import"}, "", "sovmonctl: import needs one FILE (\"-\": standard input)"},
        {{"import", "/nonexistent.json"}, "", "sovmonctl: /nonexistent.json: cannot be read"},
        {{"import", "/"}, "", "sovmonctl: /: cannot be read"},
        {{"import", "/dev/zero"}, "", "sovmonctl: /dev/zero: larger than 67108864 bytes"},
        {{"import", "-"},
         "{\"lan\": {\"retry\": ",
         "sovmonctl: the document is not JSON: line 1, column 19: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal"},
        {{"import", "-"}, R"({"lan": {"retry": "20"}})", "sovmonctl: lan.retry: expected an integer"},
        {{"import", "-"}, R"({"lan": {"retries": 20}})", "sovmonctl: lan.retries: no such key"},
        {{"import", "-"}, R"({"cpu": {"sampling": 7}})", ""}, // not a choice: refused, status 1
    };
    Tree t;
    const auto before = settings(t.box);
    for (const Case &c : cases) {
        std::string name;
        for (const std::string &a : c.args)
            name += a + " ";
        SCOPED_TRACE(name);
        RunResult r = ctl(t.box, c.args, "C", c.input);
        if (c.err.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "sovmonctl: cpu.sampling: 7 is not one of 1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60\n");
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// Documents and values written to break the program: each is refused with
// a message naming the key, its control bytes escaped (no byte of it can
// retitle or clear the terminal), at the status the manual page gives, and
// nothing is written.
TEST(SovmonctlCli, HostileDocumentsAreRefusedAndWriteNothing)
{
    // A value of an area nested 100,000 objects deep.
    std::string deep = "{\"lan\": ", deepPath = "lan";
    for (int i = 1; i < 100'000; ++i)
        deep += "{\"a\": ";
    deep += "1" + std::string(100'000, '}');
    for (int i = 1; i < 64; ++i)
        deepPath += ".a";
    const std::string outOfRange = "sovmonctl: lan.retry: out of what the entry holds (-2147483648 to 2147483647)";
    const std::string controlByte = "holds a control byte (a line end, a tab, an escape), which the console's entry "
                                    "cannot hold";
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err; // the first line
    };
    const std::vector<Case> cases = {
        {{"import", "-"}, deep, 2, "sovmonctl: " + deepPath + ": nested deeper than 64 levels"},
        {{"import", "-"}, R"({"general": {"rack_id": "a\u0000b"}})", 2, "sovmonctl: general.rack_id: holds a NUL byte"},
        {{"set", "general", R"(rack_id="a\u0000b")"}, "", 2, "sovmonctl: general.rack_id: holds a NUL byte"},
        {{"import", "-"},
         R"({"lan": {"\u001b]0;PWNED\u0007retry": 20}})",
         2,
         "sovmonctl: lan.\\x1b]0;PWNED\\x07retry: no such key"},
        {{"set", "lan", "\x1b]0;PWNED\x07=1"}, "", 2, "sovmonctl: lan.\\x1b]0;PWNED\\x07: no such key"},
        {{"show", "\x1b[2J"}, "", 2, "sovmonctl: \\x1b[2J: no such area"},
        {{"import", "-"}, R"({"general": {"rack_id": "a\nb"}})", 1, "sovmonctl: general.rack_id: " + controlByte},
        {{"set", "general", "rack_id=a\rb"}, "", 1, "sovmonctl: general.rack_id: " + controlByte},
        {{"set", "general", "rack_id=" + std::string(256, 'r')},
         "",
         1,
         "sovmonctl: general.rack_id: 256 bytes, more than the 255 the agent keeps"},
        {{"import", "-"}, R"({"lan": {"retry": 20, "retry": 30}})", 2, "sovmonctl: lan.retry: given more than once"},
        {{"import", "-"}, R"({"lan": {"retry": 20}, "lan": {"retry": 30}})", 2, "sovmonctl: lan: given more than once"},
        {{"import", "-"}, R"({"lan": {"retry": 18446744073709551616}})", 1, outOfRange},
        {{"import", "-"}, R"({"lan": {"retry": 4294967297}})", 1, outOfRange},
        {{"set", "lan", "retry=18446744073709551616"}, "", 1, outOfRange},
        {{"import", "-"},
         "{\n  \"lan\": {\n    \"retry\": 20,\n    \"abort\" 20\n  }\n}\n",
         2,
         "sovmonctl: the document is not JSON: line 4, column 14: syntax error while parsing object separator - "
         "unexpected number literal; expected ':'"},
    };
    Tree t;
    const auto before = settings(t.box);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.args.empty() ? "" : c.args.back()) + " " + c.input.substr(0, 60));
        RunResult r = ctl(t.box, c.args, "C", c.input);
        EXPECT_EQ(r.status, c.status) << r.err.substr(0, 300);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        EXPECT_EQ(r.err.find_first_of("\x1b\x07\r"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// Whatever bytes the console stores in the rack ID (typed under an EUC-JP
// locale, or bytes that are no character at all) are shown, exported and
// imported back byte for byte: each byte that is not UTF-8 as \udcXX.
TEST(SovmonctlCli, ARackIdOfAnyBytesIsShownExportedAndImportedBack)
{
    struct Case {
        std::string bytes;
        std::string written; // as JSON writes it
    };
    const std::vector<Case> cases = {
        {"a\xc0\xaf"
         "b",
         R"("a\udcc0\udcafb")"},
        // Two bytes of EUC-JP that happen to be a UTF-8 character stay that
        // character.
        {"\xa5\xe9\xa5\xc3\xa5\xaf R-1", R"("\udca5\udce9\udca5)"
                                         "\xc3\xa5"
                                         R"(\udcaf R-1")"},
        {"\xe3\x83\xa9\xff\xe3\x83\x83 R-2", "\"\xe3\x83\xa9\\udcff\xe3\x83\x83 R-2\""},
    };
    const std::string kRackKey = "SOFTWARE/MIROVAN/SOVAgent/RACK";
    Tree t;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        RunResult set = ctl(t.box, {"set", "general", "rack_id=" + c.bytes});
        ASSERT_EQ(set.status, 0) << set.err;
        ASSERT_EQ(t.box.registry(kRackKey, "RackID"), c.bytes);

        RunResult show = ctl(t.box, {"show", "general"});
        EXPECT_EQ(show.status, 0) << show.err;
        EXPECT_NE(show.out.find("  general.rack_id         " + c.written + "\n"), std::string::npos) << show.out;
        RunResult json = ctl(t.box, {"show", "-o", "json", "general"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find("\"rack_id\": " + c.written), std::string::npos) << json.out;

        RunResult exportRun = ctl(t.box, {"export"});
        ASSERT_EQ(exportRun.status, 0) << exportRun.err;
        EXPECT_NE(exportRun.out.find("\"rack_id\": " + c.written), std::string::npos);
        // The area as export writes it (the sandbox's own mounts of this run
        // are not there in the next).
        RunResult document = ctl(t.box, {"show", "-o", "json", "--show-secrets", "general"});
        ASSERT_EQ(document.status, 0) << document.err;
        ASSERT_EQ(ctl(t.box, {"set", "general", "rack_id=other"}).status, 0);
        RunResult import = ctl(t.box, {"import", "-", "--diff"}, "C", document.out);
        EXPECT_EQ(import.status, 0) << import.err;
        EXPECT_NE(import.out.find("general: changed\n  general.rack_id: \"other\" -> " + c.written + "\n"),
                  std::string::npos)
            << import.out;
        EXPECT_EQ(t.box.registry(kRackKey, "RackID"), c.bytes);
        RunResult again = ctl(t.box, {"import", "-"}, "C", document.out);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "general: unchanged\n");
    }
}

// An area the agent cannot read is answered with the console's text for it
// (the storage panel's for an unreadable device table), exit 3, nothing
// written.
// A new tree holds the syslog monitor's interval as an installed agent's
// does, so reading the syslog area logs no failure; a tree without its key
// logs the failed open once for every read.
TEST(SovmonctlCli, AMissingSyslogKeyIsLoggedOnEachReadAndANewTreeHasTheKey)
{
    const std::string kMissing = "Open SOV_REG_SYSLOG_SUB_KEY failed.";
    auto logged = [&](const Sandbox &box) {
        const std::string log = box.log();
        size_t n = 0;
        for (size_t at = log.find(kMissing); at != std::string::npos; at = log.find(kMissing, at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char *name;
        bool keyRemoved;
        std::vector<std::vector<std::string>> runs;
        size_t lines;
    };
    const std::vector<std::string> show = {"show", "syslog"};
    const Case cases[] = {
        {"a new tree", false, {{"show"}, show, show, {"show", "-o", "json"}}, 0},
        {"a tree without the key", true, {show, show, show}, 3},
        {"a tree without the key, every area", true, {{"show"}, {"show", "-o", "json"}}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (c.keyRemoved)
            std::filesystem::remove_all(box.path("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/DUVERURAVOR"));
        for (const auto &args : c.runs) {
            RunResult r = ctl(box, args);
            EXPECT_NE(r.out.find("300"), std::string::npos) << r.out << r.err;
        }
        EXPECT_EQ(logged(box), c.lines) << box.log();
    }
}

TEST(SovmonctlCli, AnUnreadableAreaGivesTheConsolesTextAndWritesNothing)
{
    Tree t({.version = "3.8"});
    t.box.writeFile("standin/storage_devices", "sda\n");
    t.box.writeFile("standin/faults", "ReadThresholdFromFile\n");
    const auto before = settings(t.box);
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "ja" : "en");
        RunResult r = ctl(t.box, {"set", "storage", "interval=30"}, japanese ? kJapanese : "C");
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "sovmonctl: storage: " + consoleText("STORERR_NONESEL_ID", {}, japanese) + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// A catalogue that is not a file to read (a FIFO nobody writes, a directory,
// a file far larger than any catalogue) is answered as a missing one, at
// once: exit 3, nothing written. The run's deadline ends a run that waits.
TEST(SovmonctlCli, AnUnusableCatalogueIsAnsweredAsAMissingOne)
{
    Tree t;
    const auto before = settings(t.box);
    for (const sovtest::UnusableCase &c : sovtest::kUnusableFiles) {
        for (bool japanese : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (japanese ? " (ja)" : " (en)"));
            const std::string catalogue = japanese ? "data/J_ctlpanel.rc" : "data/E_ctlpanel.rc";
            const std::optional<std::string> kept = t.box.readFile(catalogue);
            ASSERT_TRUE(kept);
            ASSERT_TRUE(sovtest::makeUnusable(t.box.path(catalogue), c.kind));
            RunResult r = t.box.run({"env", "LANG=" + (japanese ? kJapanese : std::string("C")), "LC_ALL=", kCtl, "set",
                                     "general", "rack_id=R-cat"},
                                    {}, true, std::chrono::seconds(20));
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.err, japanese ? "sovmonctl: コンソールのテキストカタログを読み込めません\n"
                                      : "sovmonctl: the console's text catalogue cannot be read\n");
            EXPECT_EQ(r.out, "");
            std::filesystem::remove_all(t.box.path(catalogue));
            t.box.writeFile(catalogue, *kept);
        }
    }
    EXPECT_NE(t.box.log().find("Can't open the rc file: not a regular file."), std::string::npos) << t.box.log();
    EXPECT_NE(t.box.log().find("Can't open the rc file: larger than 1048576 bytes."), std::string::npos);
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");
}

// A write that fails half way through an import: what was written before it
// is named, exit 3.
TEST(SovmonctlCli, AWriteFaultNamesWhatWasWritten)
{
    Tree t;
    t.box.writeFile("standin/faults", "PutLanThreshold\n");
    RunResult r = ctl(t.box, {"import", "-"}, "C",
                      R"({"lan": {"retry": 40}, "general": {"rack_id": "R-9"}, "syslog": {"interval": 120}})");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "general: changed\nsyslog: changed\n");
    EXPECT_EQ(r.err, "sovmonctl: lan was not stored; written before it: general, syslog\n");
    EXPECT_EQ(t.box.registry("SOFTWARE/MIROVAN/SOVAgent/RACK", "RackID"), "R-9");
    EXPECT_EQ(t.box.registry("SOFTWARE/MIROVAN/SOVAgent/LAN", "Retry"), std::nullopt);
}

TEST(SovmonctlCli, TheCommunityIsMaskedAndNeverLogged)
{
    Tree t;
    t.box.writeFile("standin/snmpd.conf", "rocommunity s3cr3t-ring default\n");
    RunResult r = ctl(t.box, {"set", "general", "snmp.enable=true", "snmp.community=s3cr3t-ring"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = ctl(t.box, {"show", "general"});
    EXPECT_NE(r.out.find("  general.snmp.community  ********\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos);
    r = ctl(t.box, {"show", "general", "-o", "json"});
    EXPECT_EQ(Json::parse(r.out)["general"]["snmp.community"], "********");
    r = ctl(t.box, {"show", "general", "--show-secrets"});
    EXPECT_NE(r.out.find("  general.snmp.community  \"s3cr3t-ring\"\n"), std::string::npos) << r.out;
    EXPECT_EQ(exported(t.box)["general"]["snmp.community"], "s3cr3t-ring");
    r = ctl(t.box, {"import", "-", "--diff"}, "C", R"({"general": {"snmp.community": "public"}})");
    EXPECT_EQ(r.status, 1); // not in this configuration
    t.box.writeFile("standin/snmpd.conf", "rocommunity s3cr3t-ring default\nrocommunity other default\n");
    r = ctl(t.box, {"import", "-", "--diff"}, "C", R"({"general": {"snmp.community": "other"}})");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "general: changed\n  general.snmp.community: \"********\" -> \"********\"\n");
    EXPECT_EQ(t.box.log().find("s3cr3t"), std::string::npos) << t.box.log();
}

TEST(SovmonctlCli, AnExportFileIsTheOwnersAloneWhateverTheUmask)
{
    Tree t;
    t.box.writeFile("mon.json", "old");
    ASSERT_EQ(::chmod(t.box.path("mon.json").c_str(), 0666), 0);
    for (const char *name : {"new.json", "mon.json"}) {
        SCOPED_TRACE(name);
        RunResult r =
            t.box.run({"sh", "-c", "umask 000; exec \"$0\" export -f \"$1\"", kCtl, Sandbox::agentPath(name)});
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(t.box.path(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // The sandbox's own mounts differ from run to run.
        EXPECT_TRUE(Portable(Json::parse(*t.box.readFile(name))) == Portable(exported(t.box)));
    }
}

// The names in a directory of the tree, sorted: a temporary file left
// behind shows here.
std::string listing(const Sandbox &box, std::string_view relative)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(box.path(relative)))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string &n : names)
        out += n + "\n";
    return out;
}

// A Unix socket bound at path (then closed; the name stays). Bound from its
// directory, so that a long scratch path fits the address.
int makeSocket(const std::string &path)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    int status = -1;
    if (here >= 0 && s >= 0 && ::chdir(dir.c_str()) == 0) {
        status = ::bind(s, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        if (::fchdir(here) != 0)
            status = -1;
    }
    if (s >= 0)
        ::close(s);
    if (here >= 0)
        ::close(here);
    return status;
}

RunResult exportTo(const Sandbox &box, const std::string &target)
{
    // A run that waits on the target is ended well before the default.
    return box.run({"env", "LANG=C", "LC_ALL=", kCtl, "export", "-f", target}, {}, true, std::chrono::seconds(30));
}

// A name that is not a regular file is refused at once: never opened (a FIFO
// would hold the run, a device would be written to), never changed (a chmod
// of a device node would take it from every other user), never written
// through (a link). Nothing is left beside it.
TEST(SovmonctlCli, AnExportLeavesATargetThatIsNotARegularFileAsItIs)
{
    Tree t;
    ASSERT_EQ(::mkdir(t.box.path("out").c_str(), 0755), 0);
    t.box.writeFile("out/theirs.json", "their document\n");
    struct Case {
        const char *name;
        std::function<int(const std::string &)> make;
        std::string refusal;
    };
    const Case cases[] = {
        {"fifo", [](const std::string &p) { return ::mkfifo(p.c_str(), 0644); },
         "is a FIFO, not a regular file; left as it is"},
        // The null device's numbers, in the private tree only: what the run
        // did to it shows in its mode and times.
        {"null", [](const std::string &p) { return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)); },
         "is a character device, not a regular file; left as it is"},
        {"dir", [](const std::string &p) { return ::mkdir(p.c_str(), 0755); },
         "is a directory, not a regular file; left as it is"},
        {"socket", makeSocket, "is a socket, not a regular file; left as it is"},
        {"link", [](const std::string &p) { return ::symlink("theirs.json", p.c_str()); },
         "is a symbolic link, not a regular file; left as it is (name the file it points to)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string relative = std::string("out/") + c.name;
        ASSERT_EQ(c.make(t.box.path(relative)), 0) << std::strerror(errno);
        struct stat before {};
        ASSERT_EQ(::lstat(t.box.path(relative).c_str(), &before), 0);
        const std::string names = listing(t.box, "out");

        RunResult r = exportTo(t.box, Sandbox::agentPath(relative));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "sovmonctl: " + Sandbox::agentPath(relative) + ": " + c.refusal + "\n");
        EXPECT_EQ(r.out, "");
        struct stat after {};
        ASSERT_EQ(::lstat(t.box.path(relative).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_TRUE(after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
        EXPECT_EQ(listing(t.box, "out"), names);
    }
    EXPECT_EQ(t.box.readFile("out/theirs.json"), "their document\n");
    struct stat theirs {};
    ASSERT_EQ(::stat(t.box.path("out/theirs.json").c_str(), &theirs), 0);
    EXPECT_EQ(theirs.st_mode & 07777, 0644u);
}

// A regular file is replaced by a new one of the writer's, mode 0600: the
// owner of the old file, and a reader holding it open, see only the old
// bytes, never the new document (it holds the community in clear).
TEST(SovmonctlCli, AnExportFileIsANewFileOfTheWritersAndOldReadersKeepTheOld)
{
    Tree t;
    ASSERT_EQ(::mkdir(t.box.path("out").c_str(), 0755), 0);
    struct Case {
        const char *name;
        bool there; // made before, by another user
    };
    const Case cases[] = {{"new.json", false}, {"theirs.json", true}};
    const std::string old = "their old document\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string relative = std::string("out/") + c.name;
        int reader = -1;
        struct stat before {};
        if (c.there) {
            t.box.writeFile(relative, old);
            ASSERT_EQ(::chown(t.box.path(relative).c_str(), 4242, 4242), 0);
            ASSERT_EQ(::chmod(t.box.path(relative).c_str(), 0644), 0);
            reader = ::open(t.box.path(relative).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            ASSERT_EQ(::fstat(reader, &before), 0);
        }
        RunResult r = exportTo(t.box, Sandbox::agentPath(relative));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        struct stat now {};
        ASSERT_EQ(::lstat(t.box.path(relative).c_str(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_uid, ::geteuid());
        EXPECT_TRUE(Portable(Json::parse(*t.box.readFile(relative))) == Portable(exported(t.box)));
        if (c.there) {
            EXPECT_NE(now.st_ino, before.st_ino);
            struct stat held {};
            ASSERT_EQ(::fstat(reader, &held), 0);
            EXPECT_EQ(held.st_uid, 4242u);
            EXPECT_EQ(held.st_mode, before.st_mode);
            EXPECT_EQ(held.st_size, before.st_size);
            std::string bytes(64, '\0');
            const ssize_t n = ::pread(reader, bytes.data(), bytes.size(), 0);
            ASSERT_GE(n, 0);
            bytes.resize(static_cast<size_t>(n));
            EXPECT_EQ(bytes, old);
            ::close(reader);
        }
    }
    EXPECT_EQ(listing(t.box, "out"), "new.json\ntheirs.json\n");

    // "-" is standard output, not a file of that name.
    RunResult r =
        t.box.run({"sh", "-c", "cd \"$1\" && exec env LANG=C \"$0\" export -f -", kCtl, Sandbox::agentPath("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Portable(Json::parse(r.out)) == Portable(exported(t.box)));
    EXPECT_EQ(listing(t.box, "out"), "new.json\ntheirs.json\n");
}

// A write, flush or rename that fails, or a signal that ends the run on the
// way, leaves the old file whole and nothing beside it. The file system is a
// small tmpfs mounted in the sandbox's private mount namespace (filled for
// the full disk); the other faults and the signal are injected by strace.
TEST(SovmonctlCli, AFailedExportLeavesTheOldFileWhole)
{
    Tree t;
    ASSERT_EQ(::mkdir(t.box.path("small").c_str(), 0755), 0);
    const std::string dir = Sandbox::agentPath("small");
    const std::string target = dir + "/mon.json";
    const std::string trace = Sandbox::agentPath("strace.log");
    auto injected = [&](const std::string &calls, const std::string &fault) {
        return std::vector<std::string> {
            "strace", "-qq", "-o", trace, "-e", "trace=" + calls, "-e", "inject=" + calls + ":" + fault};
    };
    const std::string kept = "; left as it was\n";
    struct Case {
        const char *what;
        bool fill;
        std::vector<std::string> tracer; // before the program
        int status;
        std::string err;
        std::string names;
    };
    const Case cases[] = {
        {"full disk", true, {}, 2, "No space left on device" + kept, "fill\nmon.json\n"},
        {"fdatasync EIO", false, injected("fdatasync", "error=EIO"), 2, "Input/output error" + kept, "mon.json\n"},
        {"rename EXDEV", false, injected("rename,renameat,renameat2", "error=EXDEV"), 2,
         "Invalid cross-device link" + kept, "mon.json\n"},
        // SIGTERM while the new file is flushed: held until it is removed,
        // then it ends the run.
        {"SIGTERM", false, injected("fdatasync", "signal=TERM"), 128 + SIGTERM, "", "mon.json\n"},
    };
    // Mounted afresh for each case; gone with the run's namespace. The
    // program's messages go to a file (the shell that waits for it adds its
    // own when it ends by a signal).
    const std::string script =
        "d=$1; fill=$2; messages=$3; shift 3\n"
        "mount -t tmpfs -o size=64k,mode=0755 sov-small \"$d\" || exit 90\n"
        "printf 'the old document\\n' >\"$d/mon.json\"\n"
        // LeakSanitizer cannot work under ptrace: off for a traced run.
        "[ \"$1\" != strace ] || export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n"
        "[ \"$fill\" = 0 ] || yes filler | head -c 1048576 >\"$d/fill\" 2>\"$messages\"\n"
        "sh -c 'm=$1; shift; exec \"$@\" 2>\"$m\"' sh \"$messages\" \"$@\" export -f \"$d/mon.json\"\n"
        "printf 'status %s\\n' \"$?\"; ls -A \"$d\"; printf -- '--\\n'; cat \"$d/mon.json\"\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.tracer.empty() && ::access("/usr/bin/strace", X_OK) != 0)
            GTEST_SKIP() << "strace is not installed: the injected faults are not tried";
        std::vector<std::string> argv = {"sh", "-c", script, "sh", dir, c.fill ? "1" : "0", Sandbox::agentPath("err")};
        argv.insert(argv.end(), c.tracer.begin(), c.tracer.end());
        argv.insert(argv.end(), {"env", "LANG=C", "LC_ALL=", kCtl});
        RunResult r = t.box.run(argv, {}, true, std::chrono::seconds(60));
        EXPECT_EQ(r.out, "status " + std::to_string(c.status) + "\n" + c.names + "--\nthe old document\n");
        EXPECT_EQ(t.box.readFile("err"), c.err.empty() ? "" : "sovmonctl: " + target + ": " + c.err) << r.err;
    }
}

TEST(SovmonctlCli, MaintenanceSetsTheNextBootOnlyWhenInstalled)
{
    Tree t({.version = "3.8"});
    t.box.writeFile("standin/oflmu", "installed 0\n");
    RunResult r = ctl(t.box, {"set", "maintenance", "next_boot=true"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sovmonctl: maintenance.next_boot: the off-line maintenance utility is not installed\n");
    t.box.writeFile("standin/oflmu", "installed 1\nmode 0 0\n");
    r = ctl(t.box, {"set", "maintenance", "next_boot=true"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ctl(t.box, {"show", "maintenance"}).out, "maintenance\n  maintenance.next_boot  true\n");
    EXPECT_EQ(t.box.powerLog(), "");
}

} // namespace

namespace {

// Whether the document is valid under the schema, by Debian's jsonschema,
// the validator an administrator's tools would use.
bool validUnder(const Sandbox &box, const Json &schema, const Json &document)
{
    const std::string program = "import json, sys, jsonschema\n"
                                "given = json.load(sys.stdin)\n"
                                "jsonschema.Draft202012Validator.check_schema(given['schema'])\n"
                                "errors = list(jsonschema.Draft202012Validator(given['schema'])"
                                ".iter_errors(given['document']))\n"
                                "print('\\n'.join(e.message for e in errors))\n"
                                "sys.exit(1 if errors else 0)\n";
    RunResult r =
        box.run({"/usr/bin/python3", "-c", program}, Json {{"schema", schema}, {"document", document}}.dump());
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;
    return r.status == 0;
}

} // namespace

// The schema is made from the key tables: every export of any server
// validates under it, a document with a wrong value does not, and its
// labels are the console's own in the console's language.
TEST(SovmonctlCli, TheSchemaDescribesEveryExportWithTheConsolesLabels)
{
    for (const char *version : {"3.8", "3.9"}) {
        SCOPED_TRACE(version);
        Tree t({.version = version});
        RunResult r = ctl(t.box, {"schema"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Json schema = Json::parse(r.out);
        const Json document = exported(t.box);
        EXPECT_TRUE(validUnder(t.box, schema, document));
        for (const auto &[area, keys] : document.items())
            EXPECT_TRUE(schema["properties"].contains(area)) << area;

        struct Wrong {
            const char *area;
            const char *key;
            Json value;
        };
        const Wrong wrongs[] = {
            {"cpu", "sampling", 7},          {"cpu", "total.monitor", "yes"}, {"cpu", "cpu1.fatal", 90},
            {"storage", "interval", "60"},   {"general", "rack_id", 12},      {"watchdog", "then", "halt"},
            {"filesystems", "/.mode", "on"}, {"lan", "no_such_key", 1},
        };
        for (const Wrong &w : wrongs) {
            Json changed = document;
            changed[w.area][w.key] = w.value;
            EXPECT_FALSE(validUnder(t.box, schema, changed)) << w.area << "." << w.key << " = " << w.value.dump();
        }
        const Json &community = schema["properties"]["general"]["properties"]["snmp.community"];
        EXPECT_EQ(community["writeOnly"], true);
    }
    Tree t;
    for (bool japanese : {false, true}) {
        RunResult r = ctl(t.box, {"schema"}, japanese ? kJapanese : "C");
        ASSERT_EQ(r.status, 0) << r.err;
        const Json schema = Json::parse(r.out);
        EXPECT_EQ(schema["properties"]["lan"]["properties"]["retry"]["title"],
                  consoleText("LAN_RETRY_ID", {}, japanese));
    }
}

namespace {

// A new server whose RAID monitor is not set up shows and exports every
// other area, says how to set it up, and succeeds.
TEST(SovmonctlCli, AnAreaNotSetUpIsLeftOutWithHowToSetItUp)
{
    Sandbox box;
    const std::string note =
        "sovmonctl: raid: the RAID monitor is not set up on this server (raidsvcsetup -install sets it up); skipped\n";
    for (const std::vector<std::string> &args :
         {std::vector<std::string> {"export"}, {"show", "-o", "json"}, {"show", "raid", "-o", "json"}}) {
        SCOPED_TRACE(args.front());
        RunResult r = ctl(box, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, note);
        const Json document = Json::parse(r.out);
        EXPECT_FALSE(document.contains("raid"));
        EXPECT_EQ(document.contains("cpu"), args.size() != 4);
    }
    // Setting it up is the way to have it.
    ASSERT_EQ(box.run({Sandbox::agentPath("bin/raidsvcsetup"), "-install"}).status, 0);
    EXPECT_TRUE(exported(box).contains("raid"));
}

// get prints bare values; set --check and --diff write nothing and say what
// would change; -o json gives the verdicts and changes as one object.
TEST(SovmonctlCli, GetAndACheckedSetAsScriptsUseThem)
{
    Tree t;
    const auto before = settings(t.box);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"get", "lan.retry", "cpu.total.monitor", "general.rack_id"}, 0, "20\ntrue\n\n"},
        {{"get", "lan"}, 2, ""},
        {{"set", "lan", "retry=30", "--check"}, 0, "lan: would change\n"},
        {{"set", "lan", "retry=30", "--check", "--diff"}, 0, "lan: would change\n  lan.retry: 20 -> 30\n"},
        {{"set", "lan", "retry=20", "--check"}, 0, "lan: unchanged\n"},
        {{"set", "lan", "retry=99", "--check"}, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        RunResult r = ctl(t.box, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(sovtest::changes(before, settings(t.box)), "");

    RunResult json = ctl(t.box, {"set", "lan", "retry=30", "-o", "json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const Json result = Json::parse(json.out);
    EXPECT_EQ(result["areas"]["lan"], "changed");
    EXPECT_EQ(result["changes"]["lan.retry"], (Json {{"old", 20}, {"new", 30}}));
    EXPECT_EQ(result["status"], 0);
    EXPECT_EQ(ctl(t.box, {"get", "lan.retry"}).out, "30\n");

    RunResult refused = ctl(t.box, {"set", "lan", "retry=99", "-o", "json"});
    EXPECT_EQ(refused.status, 1);
    const Json why = Json::parse(refused.out);
    ASSERT_EQ(why["errors"].size(), 1u);
    EXPECT_EQ(why["errors"][0]["key"], "lan.retry");
    EXPECT_EQ(why["status"], 1);
}

} // namespace
