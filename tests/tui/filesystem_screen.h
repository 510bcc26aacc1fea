// The console with the file-system panel open, for screen tests: starts
// SOVmonsetup in a sandbox (after mounting tmpfs file systems of chosen
// sizes inside the sandbox's own mount namespace), finds the panel's fields
// on the screen, moves the focus and types.
#pragma once

#include "kit/panelkit.h"
#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fsscreen {

using namespace sovtest;
using console::text;

// A tmpfs mounted for one run, at <agent dir>/mnt/<name>.
struct Mount {
    std::string name;
    std::string size; // as mount's size= option takes it, e.g. "5000m"
};

inline std::string mountPath(const std::string &name) { return Sandbox::agentPath("mnt/" + name); }

// The fields in focus order.
enum Field {
    kInterval,
    kList,
    kNotMonitored,
    kPercent,
    kFreeSpace,
    kFatalReport,
    kFatalReset,
    kWarningReport,
    kWarningReset,
    kOk,
    kCancel
};
constexpr int kFieldCount = kCancel + 1;

inline bool isThreshold(int f) { return f >= kFatalReport && f <= kWarningReset; }
inline bool isRadio(int f) { return f >= kNotMonitored && f <= kFreeSpace; }

inline std::string trim(std::string s, const char *blanks = " ")
{
    s.erase(s.find_last_not_of(blanks) + 1);
    s.erase(0, s.find_first_not_of(blanks));
    return s;
}

// The failed-call message as the console shows it.
inline std::string callFailed(const std::string &name)
{
    std::string body = text("FUNC_CALL_ERR");
    body.replace(body.find("%s"), 2, name);
    return body;
}

inline std::string rangeText(const char *id, long lower, long upper)
{
    const long bounds[] = {lower, upper};
    return kit::formatNumbers(text(id), bounds);
}

class FsScreen {
public:
    // Mounts the file systems inside the sandbox, then runs the console there.
    explicit FsScreen(const Sandbox &box, const std::vector<Mount> &mounts = {})
    {
        std::string script = "set -e\n";
        for (const Mount &m : mounts)
            script += "mkdir -p '" + mountPath(m.name) + "'\nmount -t tmpfs -o size=" + m.size + " sov-test-" + m.name +
                      " '" + mountPath(m.name) + "'\n";
        script += "exec \"$0\"\n";
        t = Term::start(box.command({"/bin/sh", "-c", script, console::kMonsetup}), {.env = {"LANG=C", "LC_ALL="}});
    }

    // From the start of the console to the file-system tab of the menu.
    [[nodiscard]] bool toTab()
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < 4; ++i)
            t->send(keys::Down);
        return onTab();
    }

    [[nodiscard]] bool onTab()
    {
        const std::string tab = text("MAIN_TABNAME_FILESYS_ID");
        return t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == tab; }, "file-system tab");
    }

    // From the start of the console: menu, tab, panel.
    [[nodiscard]] bool open() { return toTab() && reopen(); }

    // From the menu with the tab current.
    [[nodiscard]] bool reopen()
    {
        t->send(keys::Enter);
        // The panel may reach the screen in pieces: wait for every text its
        // fields are found by.
        const char *const drawn[] = {"FILE_FATAL_ID",   "FILE_WARNING_ID",  "CPU_REPORT_ID",
                                     "CPU_RESET_ID",    "CPU_SAMPLE_ID",    "FILE_DEVICE_ID",
                                     "FILE_DISABLE_ID", "FILE_ENABLECP_ID", "FILE_ENABLEBY_ID"};
        if (!t->waitFor(
                [&](const Term &s) {
                    return std::all_of(std::begin(drawn), std::end(drawn),
                                       [&](const char *id) { return s.find(text(id)).has_value(); });
                },
                "the file-system panel"))
            return false;
        auto at = [&](const char *id) { return t->find(text(id)).value_or(std::pair {-1, -1}); };
        fatalRow_ = at("FILE_FATAL_ID").first;
        warningRow_ = at("FILE_WARNING_ID").first;
        reportCol_ = at("CPU_REPORT_ID").second;
        resetCol_ = at("CPU_RESET_ID").second;
        interval_ = at("CPU_SAMPLE_ID");
        list_ = at("FILE_DEVICE_ID");
        radios_[0] = at("FILE_DISABLE_ID");
        radios_[1] = at("FILE_ENABLECP_ID");
        radios_[2] = at("FILE_ENABLEBY_ID");
        // The interval entry has the focus unless it is disabled.
        if (!t->waitFor([&](const Term &) { return hasFocus(kInterval) || hasFocus(kList); }, "first focus"))
            return false;
        focused_ = hasFocus(kInterval) ? kInterval : kList;
        return true;
    }

    // The row the list shows.
    std::string list() const
    {
        const int from = list_.second + static_cast<int>(text("FILE_DEVICE_ID").size());
        std::string row = t->text(list_.first, from, t->cols() - from);
        return trim(row.substr(0, row.find("\u2502"))); // up to the window's border
    }

    std::string interval() const
    {
        std::string label = text("CPU_SAMPLE_ID");
        return trim(t->text(interval_.first, interval_.second + static_cast<int>(label.size()) + 1, 9), " _");
    }

    std::string entry(Field f) const
    {
        auto [row, col] = cell(f);
        return trim(t->text(row, col, 12), " _");
    }

    std::vector<std::string> thresholds() const
    {
        return {entry(kFatalReport), entry(kFatalReset), entry(kWarningReport), entry(kWarningReset)};
    }

    bool enabled(Field f) const
    {
        auto [row, col] = f == kInterval ? intervalCell() : cell(f);
        return t->colourAt(row, col).bg == 4; // entry colours; disabled is gray on lightgray
    }

    // The radio button that shows the mark, or -1.
    int selected() const
    {
        int found = -1;
        for (int i = 0; i < 3; ++i)
            if (t->text(radios_[i].first, radios_[i].second - 3, 1) == "*")
                found = found == -1 ? kNotMonitored + i : -2;
        return found;
    }

    // Moves the focus forward to f (disabled entries take no focus).
    [[nodiscard]] bool focus(Field f)
    {
        int tabs = 0;
        for (int at = focused_; at != f; ++tabs) {
            at = (at + 1) % kFieldCount;
            if ((isThreshold(at) || at == kInterval) && !enabled(static_cast<Field>(at)))
                --tabs;
        }
        for (int i = 0; i < tabs; ++i)
            t->send(keys::Tab);
        focused_ = f;
        return t->waitFor([&](const Term &) { return hasFocus(f); }, "focus on field " + std::to_string(f));
    }

    // Replaces an entry's text.
    [[nodiscard]] bool type(Field f, const std::string &value)
    {
        if (!focus(f))
            return false;
        console::retype(*t, value, 16);
        auto shown = [&] { return f == kInterval ? interval() : entry(f); };
        return t->waitFor([&](const Term &) { return shown() == value; }, "entry " + std::to_string(f) + " = " + value);
    }

    // Presses a radio button and waits for its mark and the entries it brings.
    [[nodiscard]] bool choose(Field f, const std::vector<std::string> &shown)
    {
        if (!focus(f))
            return false;
        t->send(keys::Space);
        return t->waitFor([&](const Term &) { return selected() == f && (shown.empty() || thresholds() == shown); },
                          "radio " + std::to_string(f));
    }

    // Moves the list and waits for the row and what the entries show.
    [[nodiscard]] bool move(int steps, const std::string &row, int radio, const std::vector<std::string> &shown)
    {
        if (!focus(kList))
            return false;
        for (int i = 0; i < std::abs(steps); ++i)
            t->send(steps > 0 ? keys::Down : keys::Up);
        return t->waitFor(
            [&](const Term &) {
                return list() == row && selected() == radio && (shown.empty() || thresholds() == shown);
            },
            "list on " + row);
    }

    void press(Field button)
    {
        ASSERT_TRUE(focus(button));
        t->send(keys::Enter);
    }

    // Waits for a message box and closes it with its button.
    [[nodiscard]] bool acknowledge(const std::string &message)
    {
        if (!t->waitText(message))
            return false;
        t->send(keys::Enter);
        return t->waitGone(message);
    }

    [[nodiscard]] bool closed() { return t->waitGone(text("FILE_ENABLEBY_ID")); }

    std::unique_ptr<Term> t;

private:
    std::pair<int, int> cell(Field f) const
    {
        bool fatal = f == kFatalReport || f == kFatalReset;
        bool report = f == kFatalReport || f == kWarningReport;
        return {fatal ? fatalRow_ : warningRow_, report ? reportCol_ : resetCol_};
    }

    std::pair<int, int> intervalCell() const
    {
        return {interval_.first, interval_.second + static_cast<int>(text("CPU_SAMPLE_ID").size()) + 1};
    }

    bool hasFocus(Field f) const
    {
        auto [row, col] = t->cursor();
        if (isThreshold(f)) {
            auto [r, c] = cell(f);
            return row == r && col >= c && col <= c + 12;
        }
        if (f == kOk || f == kCancel) {
            auto at = t->find(text(f == kOk ? "BUTTON_OK_ID" : "BUTTON_CANCEL_ID"));
            return at && t->colourAt(at->first, at->second) == Colour {0, 3};
        }
        if (isRadio(f))
            return row == radios_[f - kNotMonitored].first;
        if (f == kList)
            return row == list_.first;
        return row == interval_.first;
    }

    int fatalRow_ = -1, warningRow_ = -1, reportCol_ = -1, resetCol_ = -1;
    std::pair<int, int> interval_ {-1, -1}, list_ {-1, -1};
    std::pair<int, int> radios_[3] {};
    int focused_ = kInterval;
};

} // namespace fsscreen
