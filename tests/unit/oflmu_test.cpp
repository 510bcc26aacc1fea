// What the off-line maintenance panel does on OK, over fake screen steps and
// the stand-in service in a scratch tree (its call log shows the model's
// requests among the screen steps, the fault list chooses the answer), and
// how it judges the reboot command's result.
#include "agentlib/oflmu.h"
#include "monsetup/oflmu_ipmi.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace maintenance = settings::maintenance;

// Records every step OK takes, in order: the screen's and, before each of
// them, the service requests logged since the last.
struct Script {
    bool confirm = false;  // the user's answer to the confirmation
    int32_t setResult = 0; // OFLMUSetMode's result
    bool rebootSucceeds = true;
    std::vector<std::string> steps;
    TempTree tree;

    // The tree answers setResult to every mode request (the service's own
    // answer where that is 0).
    void setUp()
    {
        std::string faults;
        if (setResult != 0)
            for (const char *pair : {"0, 0", "1, 1", "17, 1"})
                faults += std::string("OFLMUSetMode(") + pair + "):" + std::to_string(setResult) + "\n";
        tree.watchCalls(faults);
    }

    // "set <first> <second>" for each request logged since the last look.
    void takeRequests()
    {
        for (std::string call : tree.takeCalls()) {
            const std::string set = "OFLMUSetMode(";
            if (call.rfind(set, 0) == 0) {
                call = call.substr(set.size(), call.size() - set.size() - 1);
                call.erase(call.find(','), 1);
                call = "set " + call;
            }
            steps.push_back(call);
        }
    }

    OflmuActions actions()
    {
        return {[this] {
                    takeRequests();
                    steps.push_back("confirm");
                    return confirm;
                },
                [this] {
                    takeRequests();
                    steps.push_back("reboot");
                    return rebootSucceeds;
                },
                [this](const settings::Message &m) {
                    takeRequests();
                    if (m == settings::Titled("TITTLE_OFLMU_ID", "OFLMUERR_SET_ID"))
                        steps.push_back("tell set failed");
                    else if (m == settings::FailedCall("reboot", 100))
                        steps.push_back("tell reboot failed");
                    else
                        steps.push_back("tell " + m.textId);
                }};
    }
};

using Steps = std::vector<std::string>;

TEST(OflmuOk, StepsAndWhetherThePanelCloses)
{
    // The screen as OK finds it.
    struct Input {
        int32_t installStatus; // GetInstallStatus's result
        bool nextBoot;         // boot-at-next-start box ticked
        bool rebootNow;        // reboot-now box ticked
    };
    struct Case {
        const char *what;
        Input in;
        bool confirm;
        int32_t setResult;
        bool rebootSucceeds;
        Steps steps;
        bool closes;
    };
    const Case cases[] = {
        {"next boot ticked", {1, true, false}, false, 0, true, {"set 1 1"}, true},
        {"both clear", {1, false, false}, false, 0, true, {"set 0 0"}, true},
        {"any installed status but -1 and 0 counts as installed", {7, false, false}, false, 0, true, {"set 0 0"}, true},
        {"set fails: told, stays", {1, true, false}, false, 3, true, {"set 1 1", "tell set failed"}, false},
        {"reboot confirmed", {1, false, true}, true, 0, true, {"confirm", "set 17 1", "reboot"}, false},
        {"reboot confirmed with next boot ticked too",
         {1, true, true},
         true,
         0,
         true,
         {"confirm", "set 17 1", "reboot"},
         false},
        {"reboot confirmed, set fails: no reboot",
         {1, false, true},
         true,
         -1,
         true,
         {"confirm", "set 17 1", "tell set failed"},
         false},
        {"reboot confirmed, the command fails: told",
         {1, false, true},
         true,
         0,
         false,
         {"confirm", "set 17 1", "reboot", "tell reboot failed"},
         false},
        {"reboot declined: next boot even with its box clear",
         {1, false, true},
         false,
         0,
         true,
         {"confirm", "set 1 1"},
         true},
        {"reboot declined, set fails",
         {1, false, true},
         false,
         1,
         true,
         {"confirm", "set 1 1", "tell set failed"},
         false},
        {"not installed: nothing at all", {0, true, true}, true, 0, true, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script s;
        s.confirm = c.confirm;
        s.setResult = c.setResult;
        s.rebootSucceeds = c.rebootSucceeds;
        s.setUp();
        const maintenance::Loaded loaded {{}, c.in.installStatus != 0};
        EXPECT_EQ(OflmuOk(loaded, {c.in.nextBoot}, c.in.rebootNow, s.actions()), c.closes);
        s.takeRequests();
        EXPECT_EQ(s.steps, c.steps);
    }
}

TEST(OflmuOk, TheNextBootBoxStartsFromTheBootMode)
{
    // Only 1 ticks the box. 17 is a value for requests: after the pair 17 1 the boot mode reads 1.
    EXPECT_TRUE(maintenance::NextBootOf(1));
    EXPECT_FALSE(maintenance::NextBootOf(0));
    EXPECT_FALSE(maintenance::NextBootOf(17));
}

TEST(OflmuCommand, OnlyAZeroExitIsSuccess)
{
    struct Case {
        const char *command;
        bool succeeded;
        const char *failure;
    };
    // In the last row $$ is the shell's own process id, so the shell itself dies of SIGTERM,
    // number 15, and leaves no exit status. The redirection in the row before keeps the shell's
    // complaint out of the test output.
    const Case cases[] = {
        {"true", true, ""},
        {"exit 1", false, "exit status 1"},
        {"sov-no-such-command-here 2>/dev/null", false,
         "exit status 127 (the command was not found or the shell could not run)"},
        {"kill -TERM $$", false, "ended by signal 15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // On Linux this is a wait status, not an exit code: "exit 1" arrives as 256, so it has to
        // be decoded before it can be judged or described.
        int result = std::system(c.command);
        EXPECT_EQ(OflmuCommandSucceeded(result), c.succeeded);
        if (!c.succeeded) {
            EXPECT_EQ(OflmuCommandFailure(result), c.failure);
        }
    }
    // std::system answers -1 when it cannot create the child. No command text can provoke that, so
    // the value is passed in directly.
    EXPECT_FALSE(OflmuCommandSucceeded(-1));
    EXPECT_EQ(OflmuCommandFailure(-1), "the shell could not be started");
}

TEST(OflmuCallError, FillsTheNameWithoutPrintf)
{
    // The panel's failed-call message (its 100-byte buffer) over a format.
    auto filled = [](const std::string &format, const char *call) {
        // The lookup ignores the text id and hands back the given format, so the result depends on
        // the filling alone and not on a catalogue.
        return settings::MessageText(settings::FailedCall(call, 100), [&](std::string_view) { return format; });
    };
    EXPECT_EQ(filled("The call to %s failed.", "GetInstallStatus"), "The call to GetInstallStatus failed.");
    // Only the first %s takes the name; other conversions stay as written.
    EXPECT_EQ(filled("%s %s %d %n 100%%", "reboot"), "reboot %s %d %n 100%");
    // A lone % at the end has no conversion letter after it; it must be copied without reading
    // past the text.
    EXPECT_EQ(filled("trailing %", "x"), "trailing %");
    // Cut to the 99 bytes the message buffer holds, never inside a character.
    EXPECT_EQ(filled(std::string(120, 'a'), "x"), std::string(99, 'a'));
    // The character takes three bytes in UTF-8, so the text is 100 bytes long. A cut at 99 would
    // keep two of the three, so the whole character goes and 97 bytes remain.
    std::string wide = std::string(97, 'a') + "\u3042"; // 97 + 3 bytes
    EXPECT_EQ(filled(wide, "x"), std::string(97, 'a'));
}

} // namespace
