// SOVmonsetup's tab menu as a user meets it, in a pseudo-terminal.
#include "tests/support/unusable_file.h"
#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <vector>

namespace {

using namespace sovtest;
using console::text;

// Runs SOVmonsetup over a sandboxed agent tree and checks which tabs its menu offers, what they
// open, how they are drawn and how the program ends. The expected menu is these seven tabs
// followed by the tail of a MenuCase, joined by tabNames(), so an index into that list is also the
// number of Down keys that reach the tab. Keys that depend on the menu's state are sent after
// waiting for the title or for the highlighted entry, because the program draws in its own time.
// The later tests cover language, signals and starts that fail before the menu appears.
const char *const kBase[] = {"MAIN_TABNAME_GENERAL_ID", "MAIN_TABNAME_CPU_ID",     "MAIN_TABNAME_SYSLOG_ID",
                             "MAIN_TABNAME_STORAGE_ID", "MAIN_TABNAME_FILESYS_ID", "MAIN_TABNAME_LAN_ID",
                             "MAIN_TABNAME_MYLEX_ID"};

// One agent configuration, given to the Sandbox as version and CplTabView, with the tabs it should
// add after the seven of kBase.
struct MenuCase {
    const char *version;
    const char *tabview;
    std::vector<const char *> tail; // tabs from position 7 on
};

const std::vector<MenuCase> kMenus = {
    {"3.8",
     "0",
     {"MAIN_TABNAME_OFLMU_ID", "MAIN_TABNAME_TEMP_ID", "MAIN_TABNAME_VOL_ID", "MAIN_TABNAME_WDT_ID",
      "MAIN_TABNAME_SHUTDOWN_ID"}},
    {"3.9", "192", {"MAIN_TABNAME_TEMP_ID", "MAIN_TABNAME_VOL_ID", "MAIN_TABNAME_WDT_ID", "MAIN_TABNAME_SHUTDOWN_ID"}},
    {"3.9", "64", {"MAIN_TABNAME_TEMP_ID", "MAIN_TABNAME_WDT_ID", "MAIN_TABNAME_SHUTDOWN_ID"}},
    {"3.9", "128", {"MAIN_TABNAME_VOL_ID", "MAIN_TABNAME_WDT_ID", "MAIN_TABNAME_SHUTDOWN_ID"}},
    {"3.9", "none", {"MAIN_TABNAME_WDT_ID", "MAIN_TABNAME_SHUTDOWN_ID"}},
};

std::vector<std::string> tabNames(const MenuCase &c)
{
    // Index 7 is the first tail entry. For kMenus[2], index 8 is therefore tail[1], the WDT tab.
    std::vector<std::string> names;
    for (const char *id : kBase)
        names.push_back(text(id));
    for (const char *id : c.tail)
        names.push_back(text(id));
    return names;
}

TEST(MonsetupMenu, OffersTheTabsOfTheAgentInOrder)
{
    for (const MenuCase &c : kMenus) {
        SCOPED_TRACE(std::string("version ") + c.version + " CplTabView " + c.tabview);
        Sandbox box({.version = c.version, .tabview = c.tabview});
        auto t = console::start(box);
        ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
        std::vector<std::string> names = tabNames(c);
        // Each entry is confirmed before Down is sent. The last pass also sends Down, from the
        // final entry, which sets up the check after the loop.
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == names[i]; },
                                   "entry " + std::to_string(i) + " highlighted: " + names[i]));
            t->send(keys::Down);
        }
        // Past the last entry the highlight stays on it: there is no further tab.
        t->send(keys::Up);
        // With the twelve tabs of 3.8 the highlight stays at index 11 and Up brings it to 10. A
        // list that wrapped round to the top would not end there.
        ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == names[names.size() - 2]; },
                               "second to last entry after Up"));
    }
}

TEST(MonsetupMenu, EachPositionOpensThePanelShownThere)
{
    struct Case {
        MenuCase menu;
        size_t position;
        const char *title;
    };
    // The 3.8 menu is tried at all twelve positions. The 3.9 rows are tried only from position 7
    // on, where the tabs shift: position 7 opens TEMP, VOL or WDT depending on the row.
    const Case cases[] = {
        {kMenus[0], 0, "TITTLE_GENERAL_ID"}, {kMenus[0], 1, "TITTLE_CPU_ID"},     {kMenus[0], 2, "TITTLE_SYSLOG_ID"},
        {kMenus[0], 3, "TITTLE_STORAGE_ID"}, {kMenus[0], 4, "TITTLE_FILESYS_ID"}, {kMenus[0], 5, "TITTLE_LAN_ID"},
        {kMenus[0], 6, "TITTLE_MYLEX_ID"},   {kMenus[0], 7, "TITTLE_OFLMU_ID"},   {kMenus[0], 8, "TITTLE_TEMP_ID"},
        {kMenus[0], 9, "TITTLE_VOL_ID"},     {kMenus[0], 10, "TITTLE_WDT_ID"},    {kMenus[0], 11, "TITTLE_SHUTDOWN_ID"},
        {kMenus[1], 7, "TITTLE_TEMP_ID"},    {kMenus[1], 8, "TITTLE_VOL_ID"},     {kMenus[2], 8, "TITTLE_WDT_ID"},
        {kMenus[3], 7, "TITTLE_VOL_ID"},     {kMenus[4], 7, "TITTLE_WDT_ID"},     {kMenus[4], 8, "TITTLE_SHUTDOWN_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("CplTabView ") + c.menu.tabview + " version " + c.menu.version + " position " +
                     std::to_string(c.position));
        Sandbox box({.version = c.menu.version, .tabview = c.menu.tabview});
        // The RAID controller panel opens only over the settings file the
        // RAID monitor's installer writes.
        if (std::string(c.title) == "TITTLE_MYLEX_ID") {
            // This runs before the console starts, so the settings file exists by the time the
            // panel is opened. A failed installation stops the test here and does not show up
            // later as a missing panel.
            ASSERT_EQ(box.run({Sandbox::agentPath("bin/raidsvcsetup"), "-install"}, {}, false).status, 0);
        }
        auto t = console::start(box);
        ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
        std::string name = tabNames(c.menu)[c.position];
        for (size_t i = 0; i < c.position; ++i)
            t->send(keys::Down);
        // The Down keys go out without waiting in between, so the highlight must have arrived
        // before Enter is sent, or Enter could open another tab.
        ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == name; }, name));
        t->send(keys::Enter);
        EXPECT_TRUE(t->waitText(text(c.title)));
    }
}

TEST(MonsetupMenu, CloseCtrlAAndCtrlOEndTheProgramEscapeDoesNot)
{
    const std::string close = text("BUTTON_CLOSE_ID");
    struct Case {
        const char *name;
        std::vector<std::string_view> keys;
    };
    // Tab moves the focus from the list to the Close button and Enter presses it; the two control
    // keys act straight from the list.
    const Case cases[] = {
        {"Close button", {keys::Tab, keys::Enter}},
        {"Ctrl-A", {keys::CtrlA}},
        {"Ctrl-O", {keys::CtrlO}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        auto t = console::start(box);
        ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
        for (std::string_view k : c.keys)
            t->send(k);
        EXPECT_EQ(t->waitExit(), 0);
    }

    Sandbox box;
    auto t = console::start(box);
    ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
    // An Escape that ended the program would leave no menu to answer the Down. The highlight on
    // the second tab shows that the program is running and still reading keys.
    t->send(keys::Escape);
    t->send(keys::Down);
    ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == text("MAIN_TABNAME_CPU_ID"); },
                           "menu still answering after Escape"));
    EXPECT_TRUE(t->running());
    t->send(keys::CtrlO);
    EXPECT_EQ(t->waitExit(), 0);
}

TEST(MonsetupMenu, TabNamesFillFortyColumns)
{
    Sandbox box;
    // The original text is read first because the file is then written again as a whole, with the
    // long name in front of it.
    std::string catalogue = *box.readFile("data/E_ctlpanel.rc");
    const std::string longName = "TabNameOfFiftyCharacters-CutAfterFortyOfThem-ABCDE";
    ASSERT_EQ(longName.size(), 50u);
    // Put a long name first so it is the one found for the General tab.
    box.writeFile("data/E_ctlpanel.rc", "[MAIN_TABNAME_GENERAL_ID]=\"" + longName + "\"\n" + catalogue);
    auto t = console::start(box);
    // The first 40 characters must appear and the first 41 must not, which fixes the cut at
    // exactly 40.
    ASSERT_TRUE(t->waitText(longName.substr(0, 40)));
    EXPECT_FALSE(t->contains(longName.substr(0, 41)));
    auto at = t->find(longName.substr(0, 40));
    ASSERT_TRUE(at);
    // col is the first column of the slot, so the slot runs from col to col + 39 and col + 40 is
    // the first cell outside it.
    auto [row, col] = *at;
    // The highlight covers exactly the 40-column slot.
    EXPECT_TRUE(console::highlighted(*t, row, col + 39));
    EXPECT_FALSE(console::highlighted(*t, row, col + 40));
    // A short name is padded to the same width: move to it and measure.
    t->send(keys::Down);
    // The second entry lies directly below and starts in the same column, so waiting for its first
    // cell to light up shows that the highlight has moved.
    ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlighted(s, row + 1, col); }, "second entry"));
    EXPECT_TRUE(console::highlighted(*t, row + 1, col + 39));
    EXPECT_FALSE(console::highlighted(*t, row + 1, col + 40));
}

TEST(MonsetupMenu, HighlightIsBlackOnBrownAgainAfterTheCpuPanel)
{
    Sandbox box;
    auto t = console::start(box);
    ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
    t->send(keys::Down);
    const std::string cpu = text("MAIN_TABNAME_CPU_ID");
    ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == cpu; }, cpu));
    t->send(keys::Enter);
    ASSERT_TRUE(t->waitText(text("TITTLE_CPU_ID")));
    // Leave the panel by its Cancel button: back from the first field.
    const std::string cancel = text("BUTTON_CANCEL_ID");
    // Going backwards from the first field wraps round to the last element, the Cancel button.
    t->send(keys::BackTab);
    // Enter acts on whatever has the focus, so wait until Cancel is drawn black on brown (colours
    // 0 and 3).
    ASSERT_TRUE(t->waitFor(
        [&](const Term &s) {
            auto at = s.find(cancel);
            return at && s.colourAt(at->first, at->second) == Colour {0, 3};
        },
        "Cancel focused"));
    t->send(keys::Enter);
    // The panel has to be gone before the menu is judged, so that the colours checked are those
    // drawn after the return.
    ASSERT_TRUE(t->waitGone(text("TITTLE_CPU_ID")));
    EXPECT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == cpu; },
                           "CPU entry black on brown again"));
}

TEST(MonsetupMenu, JapaneseMenu)
{
    // Only a probe: setlocale returns null when the locale is not installed, and the message then
    // tells what to do. The setting is process-wide, so the next line puts the test program back
    // to "C".
    ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr) << "the ja_JP.UTF-8 locale is missing: run scripts/deps";
    std::setlocale(LC_ALL, "C");
    Sandbox box;
    auto t = console::start(box, "ja_JP.UTF-8");
    ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID", true)));
    for (const char *id : {"MAIN_TABNAME_GENERAL_ID", "MAIN_TABNAME_CPU_ID", "MAIN_TABNAME_FILESYS_ID"})
        EXPECT_TRUE(t->contains(text(id, true))) << id;
    EXPECT_TRUE(t->contains(text("BUTTON_CLOSE_ID", true)));
    // size() counts UTF-8 bytes, not columns. Cutting the highlighted text to that length compares
    // the name alone, whatever follows it in the slot.
    EXPECT_EQ(console::highlightedEntry(*t).substr(0, text("MAIN_TABNAME_GENERAL_ID", true).size()),
              text("MAIN_TABNAME_GENERAL_ID", true));
}

TEST(MonsetupMenu, LanguageFollowsLang)
{
    struct Case {
        const char *lang;
        bool japanese;
    };
    // Together the cases mark out the rule: the value has to begin with lower-case "ja". "j" is
    // too short and "JA_JP.UTF-8" has the wrong case, while "japanese" passes without being a
    // locale name.
    const Case cases[] = {{"", false},  {"POSIX", false}, {"en_US.UTF-8", false}, {"JA_JP.UTF-8", false},
                          {"j", false}, {"ja", true},     {"japanese", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("LANG=") + c.lang);
        Sandbox box;
        // The Japanese texts are drawn in a UTF-8 locale whatever LANG says.
        auto t =
            Term::start(box.command({console::kMonsetup}), {.env = {std::string("LANG=") + c.lang, "LC_ALL=C.UTF-8"}});
        EXPECT_TRUE(t->waitText(text("TITTLE_MAIN_ID", c.japanese)));
    }
}

TEST(MonsetupMenu, CoreServiceDownLeavesTheTerminalAlone)
{
    Sandbox box;
    auto t = console::start(box, "C", /*core=*/false);
    // The program reports the missing service by its message only; its exit status is still 0.
    EXPECT_EQ(t->waitExit(), 0);
    // The message has 37 characters. The 38th, a blank, shows that nothing follows directly after
    // it on the row.
    EXPECT_EQ(t->row(0).substr(0, 38), "Please confirm SOVcoresrv is running! ");
    EXPECT_FALSE(t->contains(text("TITTLE_MAIN_ID")));
}

// A catalogue that is not a file to read (a FIFO nobody writes, a directory,
// a file far larger than any catalogue) ends the console as a missing one
// does, at once and before any screen: nothing drawn, the reason logged.
TEST(MonsetupMenu, AnUnusableCatalogueEndsItAsAMissingOne)
{
    for (const UnusableCase &c : kUnusableFiles) {
        for (bool japanese : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (japanese ? " (ja)" : " (en)"));
            Sandbox box;
            ASSERT_TRUE(makeUnusable(box.path(japanese ? "data/J_ctlpanel.rc" : "data/E_ctlpanel.rc"), c.kind));
            auto t = console::start(box, japanese ? "ja_JP.UTF-8" : "C");
            EXPECT_EQ(t->waitExit(), 0);
            EXPECT_EQ(t->screen().find_first_not_of(" \n"), std::string::npos) << t->dump();
            EXPECT_NE(box.log().find("Open string file failed."), std::string::npos) << box.log();
        }
    }
}

// The process named `name` among the descendants of `root` (from /proc), or -1.
pid_t DescendantNamed(pid_t root, const std::string &name)
{
    // Names and parents are gathered in one pass over /proc, and ancestry is worked out
    // afterwards, because a parent may be listed after its child.
    std::vector<std::pair<pid_t, pid_t>> parentOf; // (pid, parent)
    std::vector<std::pair<pid_t, std::string>> names;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return -1;
    while (dirent *e = readdir(proc)) {
        // Entries that are not processes, such as "self", give 0 from atoi and are skipped.
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A process can end between the listing and this read; it is then left out.
        if (!std::getline(stat, line))
            continue;
        // The name stands in parentheses and may itself contain spaces or parentheses, hence the
        // first '(' and the last ')'. In "42 (SOVmonsetup) S 17" they are at 3 and 15, so the name
        // has 15 - 3 - 1 = 11 characters, and the parent's number starts at 15 + 4 = 19, after a
        // blank, the state letter and another blank.
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size())
            continue;
        names.emplace_back(pid, line.substr(open + 1, close - open - 1));
        parentOf.emplace_back(pid, static_cast<pid_t>(std::atoi(line.c_str() + close + 4)));
    }
    closedir(proc);
    // Climbs from a process through its parents until it meets root, so root itself counts as a
    // descendant. The limit of 16 steps ends the climb even if entries read at different moments
    // formed a loop.
    auto descends = [&](pid_t pid) {
        for (int depth = 0; depth < 16 && pid > 1; ++depth) {
            if (pid == root)
                return true;
            auto it = std::find_if(parentOf.begin(), parentOf.end(), [&](auto &p) { return p.first == pid; });
            if (it == parentOf.end())
                return false;
            pid = it->second;
        }
        return false;
    };
    // The first match in the order of /proc is returned, so the result is definite only while one
    // process of that name runs below root.
    for (auto &[pid, n] : names)
        if (n == name && descends(pid))
            return pid;
    return -1;
}

TEST(MonsetupMenu, ASignalInAPanelHandsTheTerminalBackAsItWas)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        Sandbox box;
        auto t = console::start(box);
        ASSERT_TRUE(t->waitText(text("TITTLE_MAIN_ID")));
        // Two Downs from the first tab lead to the third, SYSLOG, so the signal arrives while a
        // panel is open over the menu.
        t->send(keys::Down);
        t->send(keys::Down);
        t->send(keys::Enter);
        ASSERT_TRUE(t->waitText(text("TITTLE_SYSLOG_ID")));
        // The alternate screen and raw mode are confirmed first; without that, the checks after
        // the exit would also pass if the terminal had never been changed.
        ASSERT_TRUE(t->altScreen());
        auto raw = t->ttyModes();
        ASSERT_TRUE(raw.has_value());
        ASSERT_EQ(raw->c_lflag & ICANON, 0u) << "the screen runs the terminal raw";

        // The signal must reach the console program itself, so it is looked up by name and not
        // assumed to be the process that the terminal started.
        pid_t console = DescendantNamed(t->pid(), "SOVmonsetup");
        // This has to stop the test on -1: kill() with -1 would send the signal to every process
        // the user is allowed to signal.
        ASSERT_GT(console, 0);
        ASSERT_EQ(::kill(console, sig), 0);
        std::optional<int> status = t->waitExit();
        ASSERT_TRUE(status.has_value());
        // The shell's convention for death by a signal: 143 for SIGTERM (15), 129 for SIGHUP (1)
        // and 130 for SIGINT (2).
        EXPECT_EQ(*status, 128 + sig) << "ends with the signal's own status";
        EXPECT_FALSE(t->altScreen());
        EXPECT_TRUE(t->cursorVisible());
        auto after = t->ttyModes();
        ASSERT_TRUE(after.has_value());
        // Line input and echo must both be on again, or the shell that gets the terminal back
        // would neither show typed text nor wait for whole lines.
        EXPECT_NE(after->c_lflag & ICANON, 0u);
        EXPECT_NE(after->c_lflag & ECHO, 0u);
    }
}

TEST(MonsetupMenu, ATerminalThatCannotShowTheScreenIsNamedOnStandardError)
{
    // One type that lacks the abilities a full screen needs, and one empty value.
    for (const char *term : {"TERM=dumb", "TERM="}) {
        SCOPED_TRACE(term);
        Sandbox box;
        auto t = Term::start(box.command({console::kMonsetup}, true), {.env = {"LANG=C", "LC_ALL=", term}});
        // As with the missing core service, the exit status stays 0, so only the message tells of
        // the failure.
        EXPECT_EQ(t->waitExit(), 0);
        EXPECT_TRUE(t->contains("TERM")) << t->dump();
        EXPECT_FALSE(t->contains(text("TITTLE_MAIN_ID")));
    }
}

} // namespace
