// sovmonctl across servers that differ: a document from one server applied
// to another with other processors, disks and mounts, as an administrator
// gives a fleet the settings of a reference server. Each server is a private
// agent tree that simulates its hardware (standin/cpucount,
// standin/storage_devices, standin/mountinfo with tmpfs mounts of chosen
// sizes, mounted inside the sandbox for each run).
#include "tests/support/sandbox.h"
#include "tests/support/tree_snapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using sovtest::RunResult;
using sovtest::Sandbox;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");
const std::string kMounts = Sandbox::agentPath("mnt");

// A simulated server: its processor count, disks, and file systems (a name
// under the tree's mnt/ and a tmpfs size), beside the machine's root.
struct Server {
    int cpus;
    std::vector<std::string> disks;
    std::vector<std::pair<std::string, std::string>> mounts; // name, size ("1g")
};

class Machine {
public:
    explicit Machine(const Server &s) : box({.version = "3.8"}), server(s)
    {
        box.writeFile("standin/cpucount", std::to_string(s.cpus) + "\n");
        std::string disks;
        for (const std::string &d : s.disks)
            disks += d + "\n";
        box.writeFile("standin/storage_devices", disks);
        std::string mountinfo = "1 0 8:1 / / rw - ext4 /dev/root rw\n";
        int id = 2;
        for (const auto &[name, size] : s.mounts) {
            mountinfo +=
                std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + path(name) + " rw - tmpfs tmpfs rw\n";
            ++id;
        }
        box.writeFile("standin/mountinfo", mountinfo);
        EXPECT_EQ(run("raidsvcsetup -install >/dev/null").status, 0);
        // Read once, so the stand-in's lock files are there before a test
        // looks at the tree.
        EXPECT_EQ(ctl("show >/dev/null").status, 0);
    }

    static std::string path(const std::string &name) { return kMounts + "/" + name; }

    // A shell command run in the sandbox with the server's file systems
    // mounted.
    RunResult run(const std::string &command, std::string_view input = {}) const
    {
        std::string script = "set -e; PATH=" + Sandbox::agentPath("bin") + ":$PATH; export LANG=C LC_ALL=;";
        for (const auto &[name, size] : server.mounts)
            script += " mkdir -p " + path(name) + "; mount -t tmpfs -o size=" + size + " tmpfs " + path(name) + ";";
        script += " set +e; " + command;
        return box.run({"bash", "-c", script}, input);
    }

    RunResult ctl(const std::string &args, std::string_view input = {}) const
    {
        return run("sovmonctl " + args, input);
    }

    Json exported() const
    {
        RunResult r = ctl("export");
        EXPECT_EQ(r.status, 0) << r.err;
        return Json::parse(r.out);
    }

    Sandbox box;
    Server server;
};

const Server kReference {16, {"sda", "sdb", "sdc"}, {{"var", "1g"}, {"srv", "1g"}, {"data", "1g"}}};
const Server kSmall {4, {"nvme0n1"}, {{"home", "1g"}, {"data", "4g"}}};

// The reference server's settings: every CPU row monitored, a disk's
// thresholds, the shared mount in percent and the others in free space.
void SetUpReference(const Machine &m)
{
    const std::string data = Machine::path("data"), var = Machine::path("var");
    for (const std::string &args :
         {std::string("set cpu sampling=30 'cpu*.monitor=true' 'cpu*.fatal_report=95' cpu16.warning_report=75"),
          std::string("set storage devices.sdb.medium.monitor=true devices.sdb.medium.fatal=20"),
          "set filesystems " + data + ".mode=percent " + data + ".fatal_report_percent=93",
          "set filesystems " + var + ".mode=space", std::string("set lan retry=20")}) {
        RunResult r = m.ctl(args);
        ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    }
}

std::string Shown(const Machine &m, const std::string &keys)
{
    RunResult r = m.ctl("get " + keys);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Every line of an import's output says "unchanged".
bool AllUnchanged(const std::string &out)
{
    std::istringstream lines(out);
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 11 || line.compare(line.size() - 11, 11, ": unchanged") != 0)
            return false;
        any = true;
    }
    return any;
}

TEST(SovmonctlFleet, AReferenceExportAppliesToAServerWithOtherHardware)
{
    Machine reference(kReference), small(kSmall);
    SetUpReference(reference);
    const std::string document = reference.exported().dump();
    const auto before = sovtest::snapshot(
        small.box.tree(), [](const std::string &p) { return p.starts_with("log/") || p.starts_with("run/"); });

    // Without --skip-absent the document is refused whole, naming why.
    RunResult refused = small.ctl("import -", document);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("sovmonctl: cpu.cpu5.monitor: this server has 4 CPUs\n"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("sovmonctl: storage.devices.sda.medium.monitor: no such device here\n"),
              std::string::npos);
    EXPECT_NE(refused.err.find("sovmonctl: filesystems." + Machine::path("var") + ".mode: not mounted here\n"),
              std::string::npos);
    EXPECT_EQ(refused.err.find("no such key"), std::string::npos) << refused.err;
    EXPECT_EQ(sovtest::changes(before, sovtest::snapshot(small.box.tree(),
                                                         [](const std::string &p) {
                                                             return p.starts_with("log/") || p.starts_with("run/");
                                                         })),
              "");

    // With it, whatever both servers have takes the reference's values.
    RunResult applied = small.ctl("import - --skip-absent -o json", document);
    ASSERT_EQ(applied.status, 0) << applied.err;
    const Json result = Json::parse(applied.out);
    EXPECT_EQ(result["areas"]["cpu"], "changed");
    EXPECT_EQ(result["areas"]["filesystems"], "changed");
    std::vector<std::string> skipped;
    for (const Json &s : result["skipped"])
        skipped.push_back(s["key"]);
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), "cpu.cpu16.warning_report"), skipped.end());
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), "storage.devices.sdb.medium.fatal"), skipped.end());
    EXPECT_NE(applied.err.find("sovmonctl: cpu.cpu16.warning_report: this server has 4 CPUs; skipped\n"),
              std::string::npos)
        << applied.err;
    EXPECT_EQ(Shown(small, "cpu.sampling 'cpu.cpu*.monitor' cpu.cpu4.fatal_report lan.retry"),
              "30\ntrue\ntrue\ntrue\ntrue\n95\n20\n");
    // The shared mount is watched in percent as on the reference, though it
    // is four times the size: its free-space form is this server's own.
    const std::string data = "filesystems." + Machine::path("data");
    EXPECT_EQ(Shown(small, data + ".mode " + data + ".fatal_report_percent " + data + ".fatal_report_space"),
              "percent\n93\n280\n");

    // A second import changes nothing.
    RunResult again = small.ctl("import - --skip-absent", document);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(AllUnchanged(again.out)) << again.out;

    // A document that carries both forms of the shared mount's thresholds,
    // as show prints them, computed for the reference's size: the form the
    // mode does not show is this server's own, so it imports, twice.
    RunResult shown = reference.ctl("show -o json --show-secrets filesystems");
    ASSERT_EQ(shown.status, 0) << shown.err;
    Json both = Json::parse(shown.out);
    ASSERT_TRUE(both["filesystems"].contains(Machine::path("data") + ".fatal_report_space"));
    for (int run = 0; run < 2; ++run) {
        RunResult r = small.ctl("import - --skip-absent", both.dump());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(AllUnchanged(r.out)) << r.out;
    }
}

TEST(SovmonctlFleet, PatternsNameEveryInstanceOfAnyServer)
{
    for (int cpus : {2, 6}) {
        SCOPED_TRACE(cpus);
        Machine m({cpus, {"sda"}, {}});
        RunResult r = m.ctl("set cpu 'cpu*.monitor=true' cpu1.monitor=false");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected = "true\nfalse\n";
        for (int k = 2; k <= cpus; ++k)
            expected += "true\n";
        // An exact key wins over a pattern; total is no cpu row.
        EXPECT_EQ(Shown(m, "cpu.total.monitor 'cpu.cpu*.monitor'"), expected);
    }
    Machine m({4, {"sda"}, {}});
    struct Case {
        const char *what;
        std::string args;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a pattern that matches nothing", "set filesystems '/nowhere*.mode=off'", 0, ""},
        {"patterns at odds", "set cpu 'cpu*.monitor=true' 'cpu?.monitor=false'", 2,
         "sovmonctl: cpu.cpu*.monitor, cpu.cpu?.monitor: the patterns give cpu.cpu1.monitor different values\n"},
        {"absent and exact", "set cpu cpu9.monitor=true", 2, "sovmonctl: cpu.cpu9.monitor: this server has 4 CPUs\n"},
        {"skipped on request", "set cpu cpu9.monitor=true --skip-absent", 0,
         "sovmonctl: cpu.cpu9.monitor: this server has 4 CPUs; skipped\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = m.ctl(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') == std::string::npos ? r.err.size() : r.err.find('\n') + 1), c.err);
    }
}

// An export edited by hand to another mode imports, and imports again
// without a change: the form the mode does not show is the server's own.
TEST(SovmonctlFleet, AnEditedModeImportsTwiceTheSecondTimeUnchanged)
{
    Machine m({2, {"sda"}, {{"data", "1g"}}});
    const std::string data = Machine::path("data");
    ASSERT_EQ(m.ctl("set filesystems " + data + ".mode=space").status, 0);
    Json document = m.exported();
    document["filesystems"][data + ".mode"] = "percent";
    RunResult first = m.ctl("import -", document.dump());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("filesystems: changed"), std::string::npos) << first.out;
    RunResult second = m.ctl("import -", document.dump());
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(AllUnchanged(second.out)) << second.out;
}

// When an import of a document succeeds, a second import of the same
// document succeeds and changes nothing: over generated documents (keys of
// a reference export, some values changed, some keys as patterns) applied
// to servers of other sizes.
TEST(SovmonctlFleet, ASucceededImportIsIdempotentOverGeneratedDocuments)
{
    Machine reference(kReference);
    SetUpReference(reference);
    const Json exported = reference.exported();
    std::vector<std::pair<std::string, std::string>> keys; // area, key
    for (const auto &[area, values] : exported.items())
        for (const auto &[key, value] : values.items())
            keys.emplace_back(area, key);

    std::mt19937 random(20270104);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // A value of the same kind as the exported one: on/off flipped, a number
    // from a spread that holds valid and refused ones, a choice from the
    // words the areas use.
    const std::vector<Json> numbers = {0, 1, 5, 10, 30, 60, 75, 90, 95, 100, 101, 300, 3600, -1};
    const std::vector<Json> words = {"off", "percent", "space", "none", "nmi", "reset", "power_cycle"};
    auto varied = [&](const Json &value) -> Json {
        if (value.is_boolean())
            return !value.get<bool>();
        if (value.is_number())
            return numbers[pick(numbers.size())];
        if (value.is_string() && value.get<std::string>().size() < 12)
            return words[pick(words.size())];
        return value;
    };
    constexpr int kDocuments = 200;
    std::string script = "for i in $(seq 0 " + std::to_string(kDocuments - 1) +
                         "); do "
                         "sovmonctl import docs/$i.json --skip-absent >/dev/null 2>&1; first=$?; "
                         "second=x; if [ $first = 0 ]; then "
                         "sovmonctl import docs/$i.json --skip-absent >out 2>err; second=$?; "
                         "grep -qv ': unchanged$' out && second=changed; "
                         "fi; echo \"$i $first $second\"; done";
    for (const Server &target : {kSmall, Server {8, {"sda", "sdb"}, {{"data", "2g"}, {"var", "3g"}}}}) {
        SCOPED_TRACE(target.cpus);
        Machine m(target);
        for (int i = 0; i < kDocuments; ++i) {
            Json document = Json::object();
            const size_t count = 1 + pick(12);
            for (size_t k = 0; k < count; ++k) {
                const auto &[area, key] = keys[pick(keys.size())];
                Json value = exported[area][key];
                if (pick(2) == 0)
                    value = varied(value);
                std::string name = key;
                // Now and then the instance part as a pattern.
                if (area == "cpu" && name.starts_with("cpu") && pick(3) == 0)
                    name = "cpu*" + name.substr(name.find('.'));
                document[area][name] = value;
            }
            m.box.writeFile("docs/" + std::to_string(i) + ".json", document.dump());
        }
        RunResult r = m.run("cd " + Sandbox::agentPath("") + " && " + script);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        int runs = 0, succeeded = 0;
        for (std::string line; std::getline(lines, line); ++runs) {
            std::istringstream fields(line);
            std::string i, first, second;
            fields >> i >> first >> second;
            if (first != "0")
                continue;
            ++succeeded;
            EXPECT_EQ(second, "0") << "document " << i << ": " << *m.box.readFile("docs/" + i + ".json");
        }
        EXPECT_EQ(runs, kDocuments);
        // The spread of values makes both outcomes common.
        EXPECT_GT(succeeded, kDocuments / 10);
        EXPECT_LT(succeeded, kDocuments);
    }
}

} // namespace
