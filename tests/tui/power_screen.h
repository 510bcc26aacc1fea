// Screen steps of the shutdown and watchdog timer panels: open either panel
// from the menu, read its check box, entries and lists, move the focus, type,
// choose, press, and read what the stand-in stored.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace power_screen {

using console::text;
using namespace sovtest;

// The panels' fields in focus order; the shutdown panel has no interval.
enum Field { kBox, kTimeout, kInterval, kWhen, kAfter, kOk, kCancel };
inline constexpr int kFieldCount = kCancel + 1;

struct Panel {
    const char *name;
    const char *tabName;
    int position; // menu entries below General with a 3.9 agent and both sensor tabs
    const char *title;
    const char *box;
    bool hasInterval;
    int entryWidth;
    const char *key;       // registry key of the stand-in's settings
    const char *directory; // the key's directory in the tree
    const char *loadFault;
    const char *storeFault;
    const char *writeFailed; // the fixed message of a failed write
    const char *loadLog;     // the log line of a failed load
};

inline const Panel kShutdown {"shutdown",
                              "MAIN_TABNAME_SHUTDOWN_ID",
                              10,
                              "TITTLE_SHUTDOWN_ID",
                              "SHUTDOWN_HANG_ID",
                              false,
                              7,
                              "SOFTWARE/MIROVAN/SOVAgent/Shutdown",
                              "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/SHUTDOWN",
                              "GetAllofShutDown",
                              "SetAllofShutDown",
                              "Can't set shutdown's settings !",
                              "Can't get shutdown's settings!"};
inline const Panel kWatchdog {"watchdog",
                              "MAIN_TABNAME_WDT_ID",
                              9,
                              "TITTLE_WDT_ID",
                              "WDT_HANG_ID",
                              true,
                              5,
                              "SOFTWARE/MIROVAN/SOVAgent/WDT",
                              "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/WDT",
                              "GetAllofWDT",
                              "SetAllofWDT",
                              "Can't set WDT's settings !",
                              "Can't get WDT's settings!"};

// A stored value ("Enable", ...) as the store holds it, or "absent".
inline std::string stored(const Sandbox &box, const Panel &p, const char *name)
{
    return box.registry(p.key, name).value_or("absent");
}

// Everything the panel stores, in record order: "Enable [Interval] Timeout Action".
inline std::string storedSetting(const Sandbox &box, const Panel &p)
{
    std::string out = stored(box, p, "Enable");
    if (p.hasInterval)
        out += " " + stored(box, p, "Interval");
    return out + " " + stored(box, p, "Timeout") + " " + stored(box, p, "Action");
}

inline void store(const Sandbox &box, const Panel &p, const char *name, const std::string &value)
{
    box.setRegistry(p.key, name, "DWORD", value);
}

inline std::string trim(std::string s, const char *blanks = " ")
{
    s.erase(s.find_last_not_of(blanks) + 1);
    s.erase(0, s.find_first_not_of(blanks));
    return s;
}

// The console with one of the panels open. Keeps track of the focused field:
// every move is a counted run of Tabs followed by a wait for the target's
// focus, so no key is sent against a half-drawn screen.
class PowerScreen {
public:
    PowerScreen(const Sandbox &box, const Panel &p) : t(console::start(box)), p_(p) {}

    // From the start of the console: menu, the panel's tab, the panel.
    [[nodiscard]] bool open()
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < p_.position; ++i)
            t->send(keys::Down);
        const std::string tab = text(p_.tabName);
        if (!t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == tab; }, "menu entry " + tab))
            return false;
        return reopen();
    }

    // From the menu with the panel's tab current.
    [[nodiscard]] bool reopen()
    {
        t->send(keys::Enter);
        if (!t->waitText(text(p_.box)) || !t->waitText(text("BUTTON_CANCEL_ID")))
            return false;
        box_ = t->find(text(p_.box)).value_or(std::pair {-1, -1});
        std::vector<const char *> labels {"SHUTDOWN_TIMEOUT_ID", "SHUTDOWN_WHEN_ID", "SHUTDOWN_AFTER_ID"};
        if (p_.hasInterval)
            labels.push_back("WDT_INTERVAL_ID");
        size_t widest = 0;
        for (const char *id : labels)
            widest = std::max(widest, text(id).size());
        auto label = t->find(text("SHUTDOWN_TIMEOUT_ID"));
        if (!label)
            return false;
        fieldCol_ = label->second + static_cast<int>(widest) + 1;
        // The first field that takes the focus has it.
        loaded_ = !boxDisabled();
        focused_ = loaded_ ? kBox : kWhen;
        return t->waitFor([&](const Term &) { return hasFocus(static_cast<Field>(focused_)); }, "first field focused");
    }

    // "*" or " ", and whether the box is drawn disabled.
    std::string mark() const { return t->text(box_.first, box_.second - 3, 1); }
    bool boxDisabled() const { return t->colourAt(box_.first, box_.second - 3) == Colour {8, 7}; }

    int row(Field f) const
    {
        if (f == kBox)
            return box_.first;
        const char *id = f == kTimeout    ? "SHUTDOWN_TIMEOUT_ID"
                         : f == kInterval ? "WDT_INTERVAL_ID"
                         : f == kWhen     ? "SHUTDOWN_WHEN_ID"
                                          : "SHUTDOWN_AFTER_ID";
        auto at = t->find(text(id));
        return at ? at->first : -1;
    }

    // What an entry or a list shows.
    std::string entry(Field f) const { return trim(t->text(row(f), fieldCol_, p_.entryWidth), " _"); }
    bool entryDisabled(Field f) const { return t->colourAt(row(f), fieldCol_) == Colour {8, 7}; }
    std::string list(Field f) const { return trim(t->text(row(f), fieldCol_, 19)); }

    // Moves the focus forward to f.
    [[nodiscard]] bool focus(Field f)
    {
        int tabs = 0;
        for (int at = focused_; at != f; ++tabs) {
            at = (at + 1) % kFieldCount;
            if (!focusable(static_cast<Field>(at)))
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
        console::retype(*t, value, 12);
        return t->waitFor([&](const Term &) { return entry(f) == value; },
                          "entry " + std::to_string(f) + " = " + value);
    }

    // Moves a list's row down (positive) or up and waits for the row's text.
    [[nodiscard]] bool choose(Field f, int steps, const char *rowId)
    {
        if (!focus(f))
            return false;
        for (int i = 0; i < std::abs(steps); ++i)
            t->send(steps > 0 ? keys::Down : keys::Up);
        const std::string shown = text(rowId);
        return t->waitFor([&](const Term &) { return list(f) == shown; }, "list shows " + shown);
    }

    [[nodiscard]] bool toggle(const std::string &expected)
    {
        if (!focus(kBox))
            return false;
        t->send(keys::Space);
        return t->waitFor([&](const Term &) { return mark() == expected; }, "check mark '" + expected + "'");
    }

    // Presses OK or Cancel; the focus stays there while the panel runs on.
    void press(Field button)
    {
        ASSERT_TRUE(focus(button));
        t->send(keys::Enter);
    }

    // A message box with the text, titled with the panel's title (the title
    // sits in the box's top border, a blank row above the message), closed
    // with its button.
    [[nodiscard]] bool acknowledge(const std::string &message)
    {
        if (!t->waitText(message))
            return false;
        auto at = t->find(message);
        EXPECT_NE(t->row(at->first - 2).find("\u2524 " + text(p_.title) + " \u251c"), std::string::npos) << t->dump();
        EXPECT_NE(t->row(at->first + 3).find("  ok  "), std::string::npos) << t->dump();
        t->send(keys::Enter);
        return t->waitGone(message);
    }

    [[nodiscard]] bool closed()
    {
        return t->waitFor(
            [&](const Term &s) { return !s.contains(text(p_.box)) && s.contains(text("TITTLE_MAIN_ID")); },
            "panel closed, menu shown");
    }

    bool panelShown() const { return t->contains(text(p_.title)) && t->contains(text(p_.box)); }

    std::unique_ptr<Term> t;

private:
    bool focusable(Field f) const
    {
        switch (f) {
        case kBox:
            return loaded_;
        case kTimeout:
            return mark() == "*";
        case kInterval:
            return p_.hasInterval && mark() == "*";
        default:
            return true;
        }
    }

    bool hasFocus(Field f) const
    {
        if (f == kOk || f == kCancel) {
            auto at = t->find(text(f == kOk ? "BUTTON_OK_ID" : "BUTTON_CANCEL_ID"));
            return at && t->colourAt(at->first, at->second) == Colour {0, 3};
        }
        return t->cursor().first == row(f);
    }

    const Panel &p_;
    std::pair<int, int> box_ {-1, -1};
    int fieldCol_ = -1;
    bool loaded_ = true;
    int focused_ = kBox;
};

} // namespace power_screen
