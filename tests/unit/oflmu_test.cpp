// What the off-line maintenance panel does on OK, over fake steps, and how it
// judges the reboot command's result.
#include "oflmu_ipmi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Records every step OK takes, in order.
struct Script {
    bool confirm = false;  // the user's answer to the confirmation
    int32_t setResult = 0; // OFLMUSetMode's result
    bool rebootSucceeds = true;
    std::vector<std::string> steps;

    OflmuActions actions()
    {
        return {[this] {
                    steps.push_back("confirm");
                    return confirm;
                },
                [this](int32_t first, int32_t second) {
                    steps.push_back("set " + std::to_string(first) + " " + std::to_string(second));
                    return setResult;
                },
                [this] {
                    steps.push_back("reboot");
                    return rebootSucceeds;
                },
                [this](OflmuNotice n) {
                    steps.push_back(n == OflmuNotice::SetFailed ? "tell set failed" : "tell reboot failed");
                }};
    }
};

using Steps = std::vector<std::string>;

TEST(OflmuOk, StepsAndWhetherThePanelCloses)
{
    struct Case {
        const char *what;
        OflmuOkInput in;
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
        Script s {c.confirm, c.setResult, c.rebootSucceeds, {}};
        EXPECT_EQ(OflmuOk(c.in, s.actions()), c.closes);
        EXPECT_EQ(s.steps, c.steps);
    }
}

TEST(OflmuOk, TheNextBootBoxStartsFromTheBootMode)
{
    EXPECT_TRUE(OflmuNextBootTicked(1));
    EXPECT_FALSE(OflmuNextBootTicked(0));
    EXPECT_FALSE(OflmuNextBootTicked(17));
}

TEST(OflmuCommand, OnlyAZeroExitIsSuccess)
{
    struct Case {
        const char *command;
        bool succeeded;
        const char *failure;
    };
    const Case cases[] = {
        {"true", true, ""},
        {"exit 1", false, "exit status 1"},
        {"sov-no-such-command-here 2>/dev/null", false,
         "exit status 127 (the command was not found or the shell could not run)"},
        {"kill -TERM $$", false, "ended by signal 15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        int result = std::system(c.command);
        EXPECT_EQ(OflmuCommandSucceeded(result), c.succeeded);
        if (!c.succeeded) {
            EXPECT_EQ(OflmuCommandFailure(result), c.failure);
        }
    }
    EXPECT_FALSE(OflmuCommandSucceeded(-1));
    EXPECT_EQ(OflmuCommandFailure(-1), "the shell could not be started");
}

TEST(OflmuCallError, FillsTheNameWithoutPrintf)
{
    EXPECT_EQ(OflmuCallError("The call to %s failed.", "GetInstallStatus"), "The call to GetInstallStatus failed.");
    // Only the first %s takes the name; other conversions stay as written.
    EXPECT_EQ(OflmuCallError("%s %s %d %n 100%%", "reboot"), "reboot %s %d %n 100%");
    EXPECT_EQ(OflmuCallError("trailing %", "x"), "trailing %");
    // Cut to the 99 bytes the message buffer holds, never inside a character.
    EXPECT_EQ(OflmuCallError(std::string(120, 'a'), "x"), std::string(99, 'a'));
    std::string wide = std::string(97, 'a') + "\u3042"; // 97 + 3 bytes
    EXPECT_EQ(OflmuCallError(wide, "x"), std::string(97, 'a'));
}

} // namespace
