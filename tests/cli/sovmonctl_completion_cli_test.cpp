// sovmonctl's bash completion as the shell uses it: the installed completion
// file loaded into a bash with bash-completion's helpers, inside a private
// agent tree where sovmonctl runs, its completion function called with
// COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT as bash sets them for a
// command line with the cursor at its end (completion_harness.sh). What it
// offers comes from sovmonctl: the real one, one that answers with other
// commands, one that cannot reach the core service and one that never
// answers.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using sovtest::RunResult;
using sovtest::Sandbox;

const std::string kAgentBin = Sandbox::agentPath("bin");

struct Completion {
    std::vector<std::string> replies; // sorted
    bool nospace = false;
    std::string noise;
    int status = -1;
};

class CompletionTree {
public:
    CompletionTree() { EXPECT_EQ(box.run({kAgentBin + "/raidsvcsetup", "-install"}).status, 0); }

    // The completion of a command line, with bin first on PATH (the agent's
    // own, or a stand-in sovmonctl's directory).
    Completion complete(const std::string &line, const std::string &bin = kAgentBin, bool core = true) const
    {
        RunResult r = box.run({"env", "PATH=" + bin + ":/usr/bin:/bin", "LANG=C", "LC_ALL=", "bash",
                               SOV_COMPLETION_HARNESS, SOV_STAGED_COMPLETIONS, line},
                              {}, core);
        Completion c;
        c.status = r.status;
        c.noise = r.err;
        size_t start = 0;
        while (start < r.out.size()) {
            size_t end = r.out.find('\n', start);
            const std::string row = r.out.substr(start, end - start);
            start = end == std::string::npos ? r.out.size() : end + 1;
            if (row.starts_with("reply:"))
                c.replies.push_back(row.substr(6));
            else if (row == "compopt:-o nospace")
                c.nospace = true;
            else if (!row.starts_with("compopt:"))
                c.noise += row + "\n";
        }
        std::sort(c.replies.begin(), c.replies.end());
        return c;
    }

    Sandbox box;
};

struct Case {
    std::string line;
    std::vector<std::string> replies;
    bool nospace = false;
};

void expectCompletions(const CompletionTree &t, const std::vector<Case> &cases, const std::string &bin = kAgentBin,
                       bool core = true)
{
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.line + "'");
        Completion got = t.complete(c.line, bin, core);
        std::vector<std::string> expected = c.replies;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.replies, expected);
        EXPECT_EQ(got.nospace, c.nospace);
        EXPECT_EQ(got.noise, "");
    }
}

std::vector<std::string> withPrefix(const Json &object, const std::string &prefix, const std::string &before = "",
                                    const std::string &after = "")
{
    std::vector<std::string> out;
    for (const auto &[name, value] : object.items())
        if (name.starts_with(prefix))
            out.push_back(before + name + after);
    return out;
}

TEST(SovmonctlCompletion, OffersWhatSovmonctlAnswers)
{
    CompletionTree t;
    RunResult r = t.box.run({kAgentBin + "/sovmonctl", "show", "-o", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json document = Json::parse(r.out);
    std::vector<std::string> areas = withPrefix(document, "");
    ASSERT_EQ(areas.size(), 11u);
    t.box.writeFile("docs/ref.json", "{}\n");
    t.box.writeFile("docs/racks/a.json", "{}\n");
    const std::string docs = Sandbox::agentPath("docs");

    expectCompletions(t, {
                             {"sovmonctl s", {"schema", "set", "show"}},
                             {"sovmonctl ex", {"export"}},
                             {"sovmonctl --", {"--help", "--version"}},
                             {"sovmonctl show ", areas},
                             {"sovmonctl show c", {"cpu"}},
                             {"sovmonctl show cpu s", withPrefix(document, "s")},
                             {"sovmonctl show --s", {"--show-secrets"}},
                             {"sovmonctl show -o ", {"json"}},
                             {"sovmonctl show -o json f", {"filesystems"}},
                             {"sovmonctl set c", {"cpu"}},
                             {"sovmonctl set cpu total.f", {"total.fatal_report=", "total.fatal_reset="}, true},
                             // "=" is a word of its own to readline.
                             {"sovmonctl set cpu sampling=10 per", {"period="}, true},
                             {"sovmonctl set cpu sampling=", {}},
                             {"sovmonctl set filesystems /.", withPrefix(document["filesystems"], "/.", "", "="), true},
                             {"sovmonctl set lan ", withPrefix(document["lan"], "", "", "="), true},
                             {"sovmonctl import --ch", {"--check"}},
                             {"sovmonctl import " + docs + "/r", {docs + "/racks", docs + "/ref.json"}},
                             {"sovmonctl import " + docs + "/ref.json ", {}},
                             {"sovmonctl schema ", {}},
                             {"sovmonctl h", {"history"}},
                             {"sovmonctl history c", {"cpu"}},
                             {"sovmonctl history cpu.total.f", {"cpu.total.fatal_report", "cpu.total.fatal_reset"}},
                             {"sovmonctl history --", {"--since"}},
                             {"sovmonctl history --since y", {"yesterday"}},
                             {"sovmonctl history --since -1", {"-1h", "-1d", "-1w"}},
                             {"sovmonctl history --since today -o ", {"json"}},
                             {"sovmonctl nosuch ", {}},
                         });
}

// A sovmonctl whose usage names other commands, operands and options is
// completed by what it says, with nothing in the completion to change: the
// commands, KEY as AREA.KEY, an option's words, an option's FILE.
TEST(SovmonctlCompletion, NewCommandsAndOptionsComeFromTheUsage)
{
    CompletionTree t;
    t.box.writeFile("other/sovmonctl", R"sh(#!/bin/sh
case "$*" in
--help) printf '%s\n' 'Usage: sovmonctl get KEY... [-o json|text]' \
  '       sovmonctl frob AREA [-f FILE] [--all]' '       sovmonctl --help | --version' ;;
"show -o json") printf '%s\n' '{' '  "cpu": {' '    "sampling": 10' '  },' '  "filesystems": {' \
  '    "/.mode": "off",' '    "/mnt/a \"b\".mode": "off"' '  }' '}' ;;
"show -o json cpu") printf '%s\n' '{' '  "cpu": {' '    "sampling": 10,' '    "total.monitor": true' '  }' '}' ;;
"show -o json filesystems") printf '%s\n' '{' '  "filesystems": {' '    "/.mode": "off",' \
  '    "/mnt/a \"b\".mode": "off"' '  }' '}' ;;
*) echo "sovmonctl: no" >&2; exit 2 ;;
esac
)sh");
    ASSERT_EQ(t.box.run({"chmod", "0755", t.box.path("other/sovmonctl")}).status, 0);
    const std::string other = Sandbox::agentPath("other");
    expectCompletions(t,
                      {
                          {"sovmonctl ", {"frob", "get"}},
                          {"sovmonctl -", {"--help", "--version"}},
                          {"sovmonctl get ", {"cpu.", "filesystems."}, true},
                          {"sovmonctl get c", {"cpu."}, true},
                          {"sovmonctl get cpu.", {"cpu.sampling", "cpu.total.monitor"}},
                          {"sovmonctl get cpu.sampling filesystems./m", {"filesystems./mnt/a \"b\".mode"}},
                          {"sovmonctl get -o ", {"json", "text"}},
                          {"sovmonctl get -o json cpu.t", {"cpu.total.monitor"}},
                          {"sovmonctl get -", {"-o"}},
                          {"sovmonctl frob ", {"cpu", "filesystems"}},
                          {"sovmonctl frob cpu ", {}},
                          {"sovmonctl frob cpu -", {"--all", "-f"}},
                          {"sovmonctl frob cpu -f " + other + "/s", {other + "/sovmonctl"}},
                      },
                      other);
}

// Without the core service sovmonctl answers its usage but no area: the
// commands are still offered, the areas are not, and nothing is printed.
// One that never answers is given up on.
TEST(SovmonctlCompletion, QuietWhenSovmonctlFailsOrDoesNotAnswer)
{
    CompletionTree t;
    expectCompletions(t,
                      {
                          {"sovmonctl s", {"schema", "set", "show"}},
                          {"sovmonctl show ", {}},
                          {"sovmonctl set cpu s", {}},
                      },
                      kAgentBin, false);
    t.box.writeFile("hung/sovmonctl", "#!/bin/sh\nexec sleep 100\n");
    ASSERT_EQ(t.box.run({"chmod", "0755", t.box.path("hung/sovmonctl")}).status, 0);
    expectCompletions(t, {{"sovmonctl ", {}}, {"sovmonctl show ", {}}}, Sandbox::agentPath("hung"));
}

} // namespace
