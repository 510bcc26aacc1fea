// The off-line maintenance panel on the screen: a 3.8 console in a sandbox
// whose "reboot" is the stand-in, the panel's boxes and dialogs, and what the
// stand-in recorded (mode requests in the agent log, reboots in
// standin/power.log).
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace oflmu {

using sovtest::Colour;
using sovtest::Sandbox;
using sovtest::Term;
namespace keys = sovtest::keys;
using console::text;

constexpr char kStateFile[] = "standin/oflmu";
constexpr int kMenuPosition = 7; // General, CPU, Syslog, Storage, File system, LAN, RAID, here

// Every OFLMUSetMode request the stand-in logged, as "first second".
inline std::vector<std::string> requests(const Sandbox &box)
{
    std::vector<std::string> out;
    std::istringstream lines(box.log());
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("OFLMUSetMode(");
        if (at == std::string::npos)
            continue;
        size_t open = at + 13, comma = line.find(", ", open), close = line.find(')', open);
        if (comma == std::string::npos || close == std::string::npos)
            continue;
        out.push_back(line.substr(open, comma - open) + " " + line.substr(comma + 2, close - comma - 2));
    }
    return out;
}

// How many times the stand-in reboot ran.
inline size_t reboots(const Sandbox &box)
{
    size_t n = 0;
    std::istringstream lines(box.powerLog());
    for (std::string line; std::getline(lines, line);)
        n += line.find(" reboot[") != std::string::npos ? 1 : 0;
    return n;
}

// The console, driven to the panel and through it.
class Screen {
public:
    explicit Screen(const Sandbox &box) : t(console::start(box)) {}

    // Chooses the panel's tab; true once `awaited` is on the screen.
    [[nodiscard]] bool choose(const std::string &awaited)
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < kMenuPosition; ++i)
            t->send(keys::Down);
        if (!t->waitFor([](const Term &s) { return console::highlightedEntry(s) == text("MAIN_TABNAME_OFLMU_ID"); },
                        "menu entry " + text("MAIN_TABNAME_OFLMU_ID")))
            return false;
        t->send(keys::Enter);
        return t->waitText(awaited);
    }
    // The panel's window is up (its title is also the tab's name, so its
    // label is what tells it from the menu).
    [[nodiscard]] bool open() { return choose(text("OFLMU_OFFLINE_ID")); }

    // A box: "[*]" or "[ ]" ("" when not on the screen).
    std::string box(const char *id) const
    {
        auto at = t->find(text(id));
        return at && at->second >= 4 ? t->text(at->first, at->second - 4, 3) : "";
    }
    std::string nextBoot() const { return box("OFLMU_CHECK1_ID"); }
    std::string rebootNow() const { return box("OFLMU_CHECK2_ID"); }
    bool disabled(const char *id) const
    {
        auto at = t->find(text(id));
        return at && t->colourAt(at->first, at->second - 3) == Colour {8, 7};
    }
    bool waitBoxes(const std::string &next, const std::string &reboot, const std::string &what)
    {
        return t->waitFor([&](const Term &) { return nextBoot() == next && rebootNow() == reboot; }, what);
    }

    // Focus moves: the boxes, then OK, then Cancel.
    void tabs(int n)
    {
        for (int i = 0; i < n; ++i)
            t->send(keys::Tab);
    }

    // A message box showing `message` under a border titled `title`.
    [[nodiscard]] bool waitMessage(const std::string &title, const std::string &message)
    {
        if (!t->waitText(message))
            return false;
        auto at = t->find(message);
        EXPECT_NE(t->row(at->first - 2).find("\u2524 " + title + " \u251c"), std::string::npos) << t->dump();
        return true;
    }
    [[nodiscard]] bool dismiss(const std::string &message)
    {
        t->send(keys::Enter);
        return t->waitGone(message);
    }

    // The reboot confirmation is up.
    [[nodiscard]] bool waitConfirmation()
    {
        return waitMessage(text("OFLMUWARN_REBOOT_ID"), text("OFLMU_REBOOTNOW_ID"));
    }

    // The panel's window and every box over it are gone and the menu is
    // shown. (A dialog may cover the panel's label; the panel's title, which
    // is also the tab's name, is looked for in a window border.)
    [[nodiscard]] bool waitClosed()
    {
        return t->waitFor(
            [](const Term &s) {
                return !s.contains("\u2524 " + text("TITTLE_OFLMU_ID") + " \u251c") &&
                       !s.contains("\u2524 " + text("OFLMUWARN_REBOOT_ID") + " \u251c") &&
                       !s.contains("\u2524 Error \u251c") && !s.contains(text("OFLMU_CHECK1_ID")) &&
                       s.contains(text("TITTLE_MAIN_ID"));
            },
            "panel closed, menu shown");
    }
    // The panel's window is up with nothing over it.
    [[nodiscard]] bool waitPanelAlone(const std::string &gone)
    {
        return t->waitFor(
            [&](const Term &s) {
                return !s.contains(gone) && s.contains(text("OFLMU_OFFLINE_ID")) && s.contains(text("OFLMU_CHECK2_ID"));
            },
            "the panel alone again");
    }

    // Leaves the console from its menu (Ctrl-O), so the sandbox ends its core
    // service in order before the next console starts on the same tree.
    [[nodiscard]] bool quit()
    {
        t->send(keys::CtrlO);
        return t->waitExit() == 0;
    }

    std::unique_ptr<Term> t;
};

// A 3.8 tree for one test. SetUp refuses to go on unless the sandbox's
// "reboot" is the stand-in: these tests confirm reboots.
class Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problems = box.powerGuardProblems();
        ASSERT_EQ(problems, "") << "REFUSING TO RUN: this test makes the console run \"reboot\", and inside the "
                                   "sandbox that would not be the stand-in (see tests/cli/sandbox_guard_test.cpp):\n"
                                << problems;
    }

    void state(const std::string &content) const { box.writeFile(kStateFile, content); }
    void faults(const std::string &content) const { box.writeFile("standin/faults", content); }

    Sandbox box {{.version = "3.8"}};
};

} // namespace oflmu
