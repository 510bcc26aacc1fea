// SOVlauncher as a user meets it, in a pseudo-terminal.
#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace sovtest;

const std::string kLauncher = Sandbox::agentPath("bin/SOVlauncher");
const std::string kTitle = "MIROVAN SORVANE/HostWarden";
const std::string kHelpLine = "  <Tab>/<Alt-Tab> between elements  |  Use <Enter> to edit a selection";
const std::string kRanFile = "log/tools-ran";
constexpr int kEntryWidth = 30;

std::unique_ptr<Term> startLauncher(const Sandbox &box, const std::vector<std::string> &args = {})
{
    std::vector<std::string> argv = {kLauncher};
    argv.insert(argv.end(), args.begin(), args.end());
    return Term::start(box.command(argv), {.env = {"LANG=C", "LC_ALL="}});
}

std::string highlighted(const Term &t) { return console::highlightedEntry(t, kEntryWidth); }

bool waitHighlighted(Term &t, const std::string &label, const std::string &step)
{
    return t.waitFor([&](const Term &s) { return highlighted(s) == label; }, step + ": " + label + " highlighted");
}

// The menu running with the list's cursor on the entry. newt drops keys
// typed before a window opens, and a closed message box restores the old
// menu's picture before the menu is built again: only the cursor, which the
// running form puts on its current entry, tells that keys will be read.
bool waitMenuOn(Term &t, const std::string &label, const std::string &step)
{
    return t.waitFor(
        [&](const Term &s) {
            auto at = s.find(label);
            return s.contains(kTitle) && highlighted(s) == label && at && s.cursor() == *at;
        },
        step + ": menu running on " + label);
}

// A focused (black on brown) button labelled label a few rows below row.
bool focusedButtonBelow(const Term &t, int row, const std::string &label)
{
    const int width = static_cast<int>(label.size());
    for (int r = row + 1; r < row + 5 && r < t.rows(); ++r)
        for (int col = 0; col + width <= t.cols(); ++col)
            if (t.text(r, col, width) == label && console::highlighted(t, r, col))
                return true;
    return false;
}

// An entry of the menu: the agent version that offers it, its position,
// its label and the program file in bin/ it starts.
struct MenuEntry {
    const char *version;
    int position;
    const char *label;
    const char *file;
};
const MenuEntry kMonsetup38 {"3.8", 0, "SOVmonsetup", "SOVmonsetup"};
const MenuEntry kNotifyadm38 {"3.8", 1, "SOVnotifyadm", "SOVnotifyadm"};
const MenuEntry kPwrctl {"3.9", 2, "SOVpwrctl", "SOVpwrctl"};
const MenuEntry kMaintutil {"3.9", 3, "SOVmaintutil", "xmaintutil"};

// Moves from the first screen to the entry and chooses it with the key.
bool choose(Term &t, const MenuEntry &entry, std::string_view key)
{
    if (!t.waitText(kTitle))
        return false;
    for (int i = 0; i < entry.position; ++i)
        t.send(keys::Down);
    if (!waitHighlighted(t, entry.label, "before the start"))
        return false;
    t.send(key);
    return true;
}

// The error box: titled "Error", the message above its one button, which
// has the focus (black on brown). Closes it with Enter.
void closeErrorBox(Term &t, const std::string &message, const std::string &button)
{
    ASSERT_TRUE(t.waitText(message));
    auto at = t.find(message);
    auto title = t.find("Error");
    ASSERT_TRUE(at && title);
    EXPECT_LT(title->first, at->first);
    EXPECT_TRUE(focusedButtonBelow(t, at->first, button)) << t.dump();
    t.send(keys::Enter);
    ASSERT_TRUE(t.waitGone(message));
}

std::string runningText(const std::string &file) { return "stand-in " + file + " running"; }

// A stand-in for one of the agent's tools in the tree's bin/: it notes its
// name in log/tools-ran, shows a line on the terminal, waits for one key and
// ends with the given status.
void writeTool(const Sandbox &box, const std::string &file, int status)
{
    const std::string rel = "bin/" + file;
    box.writeFile(rel, "#!/bin/sh\n"
                       "echo " +
                           file + " >> " + Sandbox::agentPath(kRanFile) +
                           "\n"
                           "printf '\\r\\n" +
                           runningText(file) +
                           "\\r\\n'\n"
                           "dd bs=1 count=1 >/dev/null 2>&1\n"
                           "exit " +
                           std::to_string(status) + "\n");
    namespace fs = std::filesystem;
    fs::permissions(box.path(rel), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
}

TEST(Launcher, OffersThreeToolsTo38AndFourTo39)
{
    struct Case {
        const char *version;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"3.8", {"SOVmonsetup", "SOVnotifyadm", "SOVpwrctl"}},
        {"3.9", {"SOVmonsetup", "SOVnotifyadm", "SOVpwrctl", "SOVmaintutil"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("version ") + c.version);
        Sandbox box({.version = c.version});
        auto t = startLauncher(box);
        ASSERT_TRUE(t->waitText(kTitle));
        EXPECT_EQ(t->row(t->rows() - 1).substr(0, kHelpLine.size()), kHelpLine);
        ASSERT_TRUE(waitHighlighted(*t, "SOVmonsetup", "first screen"));
        // The list is three rows high: a fourth entry is out of view at first.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(t->contains(c.labels[i])) << c.labels[i];
        EXPECT_FALSE(t->contains("SOVmaintutil"));

        // Every entry fills a 30-column slot, whatever the label's length.
        for (size_t i = 0; i < c.labels.size(); ++i) {
            if (i > 0)
                t->send(keys::Down);
            ASSERT_TRUE(waitHighlighted(*t, c.labels[i], "Down " + std::to_string(i)));
            auto at = t->find(c.labels[i]);
            ASSERT_TRUE(at);
            EXPECT_TRUE(console::highlighted(*t, at->first, at->second + kEntryWidth - 1)) << c.labels[i];
            EXPECT_FALSE(console::highlighted(*t, at->first, at->second + kEntryWidth)) << c.labels[i];
        }
        if (c.labels.size() == 4) {
            // The fourth entry scrolled into view, the first out of it.
            EXPECT_TRUE(t->contains("SOVmaintutil"));
            EXPECT_FALSE(t->contains("SOVmonsetup"));
        }
        // Past the last entry there is nothing more.
        t->send(keys::Down);
        t->send(keys::Up);
        ASSERT_TRUE(waitHighlighted(*t, c.labels[c.labels.size() - 2], "Down past the end, then Up"));
        if (c.labels.size() == 3) {
            EXPECT_FALSE(t->contains("SOVmaintutil"));
        }
        t->send(keys::CtrlO);
        EXPECT_EQ(t->waitExit(), 0);
    }
}

TEST(Launcher, RunsTheConsoleAndComesBackOnIt)
{
    Sandbox box;
    auto t = startLauncher(box);
    ASSERT_TRUE(t->waitText(kTitle));
    ASSERT_TRUE(waitHighlighted(*t, "SOVmonsetup", "first screen"));
    t->send(keys::Enter);
    const std::string consoleTitle = console::text("TITTLE_MAIN_ID");
    ASSERT_TRUE(t->waitText(consoleTitle));
    ASSERT_TRUE(t->waitGone(kTitle));
    t->send(keys::CtrlO);
    ASSERT_TRUE(waitMenuOn(*t, "SOVmonsetup", "after the console"));
    EXPECT_FALSE(t->contains(consoleTitle));
    EXPECT_TRUE(t->running());
    t->send(keys::CtrlO);
    EXPECT_EQ(t->waitExit(), 0);
}

TEST(Launcher, RunsAToolAndComesBackOnItsEntry)
{
    struct Case {
        MenuEntry entry;
        int status; // the tool's exit status, never reported
        std::string_view key;
    };
    const Case cases[] = {
        {kNotifyadm38, 0, keys::Enter},
        {kPwrctl, 3, keys::F12},
        {kMaintutil, 0, keys::Enter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entry.label) + " on " + c.entry.version);
        Sandbox box({.version = c.entry.version});
        writeTool(box, c.entry.file, c.status);
        auto t = startLauncher(box);
        ASSERT_TRUE(choose(*t, c.entry, c.key));
        ASSERT_TRUE(t->waitText(runningText(c.entry.file)));
        t->send(keys::Enter);
        ASSERT_TRUE(t->waitGone(runningText(c.entry.file)));
        ASSERT_TRUE(waitMenuOn(*t, c.entry.label, "after the tool"));
        EXPECT_FALSE(t->contains("Error"));
        EXPECT_EQ(box.readFile(kRanFile).value_or(""), std::string(c.entry.file) + "\n");
        t->send(keys::CtrlO);
        EXPECT_EQ(t->waitExit(), 0);
    }
}

TEST(Launcher, MissingToolIsNotSupported)
{
    for (const MenuEntry &entry : {kPwrctl, kMaintutil}) {
        SCOPED_TRACE(entry.label);
        Sandbox box({.version = entry.version});
        ASSERT_FALSE(box.exists(std::string("bin/") + entry.file));
        auto t = startLauncher(box);
        ASSERT_TRUE(choose(*t, entry, keys::Enter));
        ASSERT_NO_FATAL_FAILURE(closeErrorBox(*t, "This is not supported yet!", "close"));
        ASSERT_TRUE(waitMenuOn(*t, entry.label, "after the box"));
        t->send(keys::CtrlO);
        EXPECT_EQ(t->waitExit(), 0);
    }
}

TEST(Launcher, ShellThatCannotReportItsToolGivesTheFailureText)
{
    // With SIGCHLD ignored the shell's status cannot be collected, so the
    // C library's system() answers -1: the case of a shell that cannot be
    // started.
    for (const MenuEntry &entry : {kMonsetup38, kMaintutil}) {
        SCOPED_TRACE(entry.label);
        Sandbox box({.version = entry.version});
        const bool standIn = entry.file != std::string("SOVmonsetup");
        if (standIn)
            writeTool(box, entry.file, 0);
        auto t = Term::start(box.command({"env", "--ignore-signal=CHLD", kLauncher}), {.env = {"LANG=C", "LC_ALL="}});
        ASSERT_TRUE(choose(*t, entry, keys::Enter));
        if (standIn) {
            ASSERT_TRUE(t->waitText(runningText(entry.file)));
            t->send(keys::Enter);
        } else {
            ASSERT_TRUE(t->waitText(console::text("TITTLE_MAIN_ID")));
            t->send(keys::CtrlO);
        }
        const std::string failure = "system " + Sandbox::agentPath(std::string("bin/") + entry.file) + " failed.";
        ASSERT_NO_FATAL_FAILURE(closeErrorBox(*t, failure, "ok"));
        ASSERT_TRUE(waitMenuOn(*t, entry.label, "after the box"));
        t->send(keys::CtrlO);
        EXPECT_EQ(t->waitExit(), 0);
    }
}

TEST(Launcher, CloseCtrlAAndCtrlOClearTheTerminal)
{
    struct Case {
        const char *name;
        std::vector<std::string_view> keys;
    };
    const Case cases[] = {
        {"close button", {keys::Tab, keys::Enter}},
        {"Ctrl-A", {keys::CtrlA}},
        {"Ctrl-O", {keys::CtrlO}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // Something on the terminal before the menu starts, to be cleared too.
        auto t = Term::start(box.command({"/bin/sh", "-c", "echo earlier output; exec " + kLauncher}),
                             {.env = {"LANG=C", "LC_ALL="}});
        ASSERT_TRUE(t->waitText(kTitle));
        for (std::string_view k : c.keys)
            t->send(k);
        EXPECT_EQ(t->waitExit(), 0);
        EXPECT_EQ(t->screen().find_first_not_of(" \n"), std::string::npos) << t->dump();
        EXPECT_EQ(t->cursor(), std::make_pair(0, 0));
    }
}

TEST(Launcher, ArgumentsAreIgnored)
{
    Sandbox box;
    auto t = startLauncher(box, {"-x", "", "SOVpwrctl"});
    ASSERT_TRUE(t->waitText(kTitle));
    EXPECT_TRUE(waitHighlighted(*t, "SOVmonsetup", "first screen"));
    EXPECT_TRUE(t->contains("SOVpwrctl"));
    t->send(keys::CtrlO);
    EXPECT_EQ(t->waitExit(), 0);
}

// Failures before the screen opens print one line and leave the terminal
// alone: standard output holds exactly that line.
TEST(Launcher, CoreServiceDown)
{
    Sandbox box;
    RunResult r = box.run({kLauncher}, {}, /*core=*/false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Please confirm SOVcoresrv is running!\n");
    EXPECT_EQ(r.err, "");
}

TEST(Launcher, UnknownVersionIsASystemError)
{
    for (const char *version : {"4.0", "3.10", "none"}) {
        SCOPED_TRACE(version);
        Sandbox box({.version = version});
        RunResult r = box.run({kLauncher});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "System error.\n");
        EXPECT_EQ(r.err, "");
        std::string log = box.log();
        EXPECT_NE(log.find("SOVlauncher["), std::string::npos) << log;
        EXPECT_NE(log.find("level=0x0 menu:"), std::string::npos) << log;
        EXPECT_NE(log.find("Get version value failed from registry."), std::string::npos) << log;
    }
}

} // namespace
