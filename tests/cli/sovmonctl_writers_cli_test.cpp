// sovmonctl beside other writers, with faults in its write path and signals
// in the middle of a store: no change is lost, and what it reports stored is
// what the tree holds afterwards, for good.
#include "tests/support/injected_fault.h"
#include "tests/support/sandbox.h"
#include "tests/support/text_lines.h"
#include "tests/support/tree_snapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using sovtest::RunResult;
using sovtest::Sandbox;
using sovtest::SandboxOptions;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");

RunResult shell(const Sandbox &box, const std::string &script,
                std::chrono::seconds deadline = std::chrono::seconds(120))
{
    return box.run({"sh", "-c", "C=" + kCtl + "\n" + script}, {}, true, deadline);
}

Json shown(const Sandbox &box, const std::vector<std::string> &areas = {})
{
    std::vector<std::string> argv = {kCtl, "show"};
    argv.insert(argv.end(), areas.begin(), areas.end());
    argv.insert(argv.end(), {"-o", "json"});
    RunResult r = box.run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? Json::parse(r.out) : Json::object();
}

using sovtest::lines;

// Twenty writers at once, each of its own storage device of a 3.8 agent:
// every one says "changed" and every one's value is kept.
TEST(SovmonctlWriters, TwentyWritersOfDistinctDevicesKeepAllTwenty)
{
    Sandbox box({.version = "3.8"});
    std::string table, names;
    for (char c = 'a'; c < 'a' + 20; ++c) {
        table += std::string("sd") + c + "\n";
        names += std::string(" sd") + c;
    }
    box.writeFile("standin/storage_devices", table);
    RunResult r = shell(box, "for d in" + names +
                                 "; do (out=$($C set storage devices.$d.medium.warning=7 2>&1); echo \"$d $? $out\") "
                                 "& done; wait");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> said = lines(r.out);
    std::sort(said.begin(), said.end());
    ASSERT_EQ(said.size(), 20u) << r.out;
    for (const std::string &line : said)
        EXPECT_EQ(line.substr(4), "0 storage: changed") << line;
    Json storage = shown(box, {"storage"})["storage"];
    for (char c = 'a'; c < 'a' + 20; ++c) {
        const std::string device = std::string("devices.sd") + c;
        EXPECT_EQ(storage[device + ".medium.warning"], 7) << device;
        EXPECT_EQ(storage[device + ".medium.fatal"], 10) << device; // untouched keys stay
    }
}

// An import of the LAN interval run again and again beside a loop of sets of
// the retry threshold: both end with their last values.
TEST(SovmonctlWriters, AnImportBesideALoopOfSetKeepsBoth)
{
    Sandbox box;
    RunResult r = shell(box, R"(
( i=10; while [ $i -le 50 ]; do $C set lan retry=$i >/dev/null || echo "set $i failed"; i=$((i+1)); done ) &
j=100; while [ $j -le 130 ]; do
  printf '{"lan": {"interval": %d}, "syslog": {"interval": %d}}' $j $((j + 1)) | $C import - >/dev/null ||
    echo "import $j failed"
  j=$((j+1))
done
wait)");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    Json now = shown(box, {"lan", "syslog"});
    EXPECT_EQ(now["lan"]["interval"], 130);
    EXPECT_EQ(now["lan"]["retry"], 50);
    EXPECT_EQ(now["syslog"]["interval"], 131);
}

// What a run says of an area it was given.
struct Said {
    enum Kind { kChanged, kInPart, kNotStored, kNotReached } kind = kNotReached;
    std::set<std::string> stored, missed; // kInPart: the keys each way, with the area
};

std::set<std::string> listed(std::string_view list)
{
    std::set<std::string> out;
    while (!list.empty()) {
        const size_t comma = list.find(", ");
        out.emplace(list.substr(0, comma));
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 2);
    }
    return out;
}

Said said(const RunResult &r, const std::string &area)
{
    Said s;
    for (const std::string &line : lines(r.out))
        if (line == area + ": changed")
            s.kind = Said::kChanged;
    const std::string part = "sovmonctl: " + area + " was stored in part; stored: ";
    for (const std::string &line : lines(r.err)) {
        if (line.starts_with("sovmonctl: " + area + " was not stored"))
            s.kind = Said::kNotStored;
        if (!line.starts_with(part))
            continue;
        s.kind = Said::kInPart;
        std::string_view rest = std::string_view(line).substr(part.size());
        const size_t notStored = rest.find("; not stored: ");
        s.stored = listed(rest.substr(0, notStored));
        rest.remove_prefix(notStored + 14);
        s.missed = listed(rest.substr(0, rest.find("; ")));
    }
    return s;
}

// The registry as it is on disk, and what is left of an unfinished write:
// an intent that holds a record, or a temporary file.
std::map<std::string, std::string> registryFiles(const Sandbox &box)
{
    return sovtest::snapshot(box.path("registry"), [](const std::string &p) { return p == "store.lock"; });
}
std::string leftOver(const Sandbox &box)
{
    std::string out;
    const auto intent = box.readFile("registry/store.intent");
    if (intent && !intent->empty())
        out += "registry/store.intent holds a record\n";
    for (const auto &e : std::filesystem::recursive_directory_iterator(box.path("registry")))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            out += e.path().string() + "\n";
    return out;
}

// One fault in the write path: a line of standin/faults, or a fault strace
// injects into sovmonctl's system calls.
struct Fault {
    std::string faults;
    std::string inject; // strace -e inject=...
    // The intent may still hold a record whose files are all in place (its
    // emptying failed: strace counts each thread's calls apart, and the CPU
    // rows are stored from several threads, so the last record's emptying
    // may be the one that fails). Completing it must change no value file.
    bool intentMayStay = false;
};

const Fault kFaults[] = {
    {"PutCycletoReg\n", ""},
    {"PutCpuThreshold\n", ""},
    {"PutCpuThreshold(1, ...):0\n", ""},
    {"PutLanThreshold\n", ""},
    {"RegSetValueEx\n", ""},
    {"", "rename:error=EXDEV"},
    {"", "rename:error=EXDEV:when=1"},
    {"", "rename:error=EXDEV:when=2"},
    {"", "rename:error=EXDEV:when=3"},
    {"", "rename:error=EXDEV:when=7"},
    {"", "write:error=ENOSPC:when=1"},
    {"", "write:error=ENOSPC:when=3"},
    {"", "write:error=ENOSPC:when=6"},
    {"", "ftruncate:error=EIO"},
    {"", "ftruncate:error=EIO:when=2", true},
    {"", "ftruncate:error=EIO:when=3"},
    {"", "fdatasync:error=EIO:when=1"},
    {"", "fdatasync:error=EIO:when=2"},
    {"", "fdatasync:error=EIO:when=3"},
    {"", "fdatasync:error=EIO:when=6"},
    {"", "fsync:error=EIO:when=2"},
};

// Each fault with set and with import: the run's exit status and report
// agree with the tree afterwards, key by key; nothing is left that a later
// reader would complete (the tree does not change when it is next read).
TEST(SovmonctlWriters, AFaultInTheWritePathIsReportedAsTheTreeHoldsIt)
{
    const bool strace = sovtest::haveStrace();
    struct Command {
        std::vector<std::string> args;
        std::string input;
        Json given; // area -> key -> value
    };
    const Json cpuKeys = Json::parse(R"({"sampling": 20, "total.fatal_report": 95, "cpu1.monitor": true})");
    const Command commands[] = {
        {{"set", "cpu", "sampling=20", "total.fatal_report=95", "cpu1.monitor=true"}, "", {{"cpu", cpuKeys}}},
        {{"import", "-"},
         R"({"general": {"rack_id": "R-7"}, "cpu": {"sampling": 20, "total.fatal_report": 95, "cpu1.monitor": true},
             "lan": {"retry": 40}})",
         Json::parse(R"({"general": {"rack_id": "R-7"}, "lan": {"retry": 40}})")},
    };
    for (const Fault &fault : kFaults) {
        if (!fault.inject.empty() && !strace)
            continue;
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer's runtime probes memory with write() and
        // stops the program when one fails otherwise than it expects.
        if (fault.inject.starts_with("write:"))
            continue;
#endif
        for (const Command &command : commands) {
            Json given = command.given;
            given["cpu"] = cpuKeys;
            SCOPED_TRACE(fault.faults + fault.inject + " " + command.args[0]);
            Sandbox box;
            box.writeFile("standin/cpucount", "2\n");
            const std::vector<std::string> areas = {"general", "cpu", "lan"};
            Json before = shown(box, areas);
            if (!fault.faults.empty())
                box.writeFile("standin/faults", fault.faults);
            std::vector<std::string> argv;
            if (!fault.inject.empty())
                argv = sovtest::injecting(fault.inject);
            argv.push_back(kCtl);
            argv.insert(argv.end(), command.args.begin(), command.args.end());
            RunResult r = box.run(argv, command.input);
            const std::string report = "status " + std::to_string(r.status) + "\n" + r.out + r.err;
            const std::string left = leftOver(box);
            const std::string stayed = "registry/store.intent holds a record\n";
            EXPECT_EQ(left, fault.intentMayStay && left == stayed ? stayed : "") << report;
            const auto files = registryFiles(box);
            box.writeFile("standin/faults", "");
            Json after = shown(box, areas);
            const std::string completed = sovtest::changes(files, registryFiles(box));
            const std::string emptied = left.empty() ? "" : "changed store.intent\n";
            EXPECT_EQ(completed, emptied) << report; // nothing completed later
            bool allChanged = true;
            for (const auto &[area, keys] : given.items()) {
                const Said s = said(r, area);
                allChanged = allChanged && s.kind == Said::kChanged;
                std::set<std::string> changed;
                for (const auto &[key, value] : keys.items())
                    if (before[area][key] != value)
                        changed.insert(area + "." + key);
                if (s.kind == Said::kInPart) {
                    std::set<std::string> both = s.stored;
                    both.insert(s.missed.begin(), s.missed.end());
                    EXPECT_EQ(both, changed) << report;
                    EXPECT_FALSE(s.stored.empty() || s.missed.empty()) << report;
                }
                for (const auto &[key, value] : keys.items()) {
                    const std::string path = area + "." + key;
                    const bool stored = s.kind == Said::kChanged || s.stored.contains(path);
                    EXPECT_EQ(after[area][key], stored ? value : before[area][key]) << path << "\n" << report;
                }
            }
            // A failure the agent reported is answered even where every key
            // given turned out stored (general's flags, say, which the
            // store writes beside the rack ID).
            EXPECT_TRUE(r.status == 0 ? allChanged : r.status == 3) << report;
        }
    }
}

// A signal in the middle of a large import (8,193 CPU rows, every one
// changed): the CPU area is stored whole before the run ends with 128 + the
// signal, and the report names it stored and the LAN area, after it, not.
TEST(SovmonctlWriters, ASignalDuringAStoreWaitsUntilTheAreaIsStored)
{
    struct Case {
        int signal;
        const char *name;
        int cpus;
    };
    const Case cases[] = {{SIGTERM, "SIGTERM", 8192}, {SIGINT, "SIGINT", 256}, {SIGHUP, "SIGHUP", 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.writeFile("standin/cpucount", std::to_string(c.cpus) + "\n");
        Json cpu = Json::object();
        for (int k = 0; k <= c.cpus; ++k)
            cpu[k == 0 ? "total.fatal_report" : "cpu" + std::to_string(k) + ".fatal_report"] = 95;
        box.writeFile("standin/import.json", Json {{"cpu", cpu}, {"lan", {{"retry", 40}}}}.dump());
        // Started with the signals' default actions (a shell's background
        // job ignores SIGINT); signalled once the first row is stored.
        RunResult r =
            shell(box, "log=/opt/mirovan/sorvane_hw/log/SOVagent.log\n"
                       "env --default-signal=INT,TERM,HUP $C import /opt/mirovan/sorvane_hw/standin/import.json &\n"
                       "pid=$!\n"
                       "until grep -q 'CPU row 1 stored' $log 2>/dev/null; do sleep 0.01; done\n"
                       "kill -" +
                           std::string(c.name).substr(3) +
                           " $pid\n"
                           "wait $pid; echo \"status $?\"");
        EXPECT_EQ(r.out, "cpu: changed\nstatus " + std::to_string(128 + c.signal) + "\n") << r.err;
        EXPECT_EQ(r.err, "sovmonctl: stopped by " + std::string(c.name) + "; stored: cpu; not stored: lan\n");
        EXPECT_EQ(leftOver(box), "");
        Json after = shown(box, {"cpu", "lan"});
        int kept = 0;
        for (const auto &[key, value] : cpu.items())
            kept += after["cpu"][key] == value ? 1 : 0;
        EXPECT_EQ(kept, c.cpus + 1);
        EXPECT_EQ(after["lan"]["retry"], 20);
    }
}

} // namespace
