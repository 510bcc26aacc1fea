// The General panel on the screen: SOVmonsetup in a pseudo-terminal with the
// panel open, its fields found by their labels, the focus moved one counted
// run of Tabs at a time and awaited.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace general {

using sovtest::Colour;
using sovtest::Sandbox;
using sovtest::Term;
namespace keys = sovtest::keys;
using console::text;

// The panel's fields in focus order.
enum Field { kEnable, kPermit, kCommunity, kRack, kOk, kCancel };
constexpr int kFieldCount = kCancel + 1;

constexpr int kRackEntryWidth = 8;
inline const std::string kNotContained = "The current community name isn't contained in snmpd.conf.";

inline std::string trim(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

class Screen {
public:
    explicit Screen(const Sandbox &box, const std::string &lang = "C") : t(console::start(box, lang)) {}

    // From the start of the console: the General tab is the first one.
    [[nodiscard]] bool open()
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        const std::string general = text("MAIN_TABNAME_GENERAL_ID");
        if (!t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == general; }, "General tab"))
            return false;
        return reopen();
    }

    // From the menu with the General tab current.
    [[nodiscard]] bool reopen()
    {
        t->send(keys::Enter);
        if (!t->waitText(text("GENERAL_RACK_ID")))
            return false;
        auto at = [&](const char *id) { return t->find(text(id)).value_or(std::pair {-1, -1}); };
        enable_ = at("GENERAL_ENABLE_ID");
        permit_ = at("GENERAL_PERMIT_ID");
        community_ = at("GENERAL_SNMPC_ID");
        rack_ = at("GENERAL_RACK_ID");
        // The list and the entry share the grid's second column.
        fieldCol_ = std::max(community_.second + static_cast<int>(text("GENERAL_SNMPC_ID").size()),
                             rack_.second + static_cast<int>(text("GENERAL_RACK_ID").size())) +
                    1;
        // The entry is centred under the list: find it by its colours.
        rackCol_ = -1;
        for (int c = fieldCol_; c < t->cols() && rackCol_ < 0; ++c)
            if (t->colourAt(rack_.first, c).bg == 4)
                rackCol_ = c;
        focused_ = kEnable;
        return rackCol_ >= 0;
    }

    // The check marks: '*' or ' '.
    std::string enableMark() const { return t->text(enable_.first, enable_.second - 3, 1); }
    std::string permitMark() const { return t->text(permit_.first, permit_.second - 3, 1); }
    // A disabled box is drawn in the disabled colours; the enable box never is.
    bool permitEnabled() const
    {
        return t->colourAt(permit_.first, permit_.second) == t->colourAt(enable_.first, enable_.second);
    }

    // The community the one-row list shows.
    std::string community() const
    {
        std::string s = t->text(community_.first, fieldCol_, t->cols() - fieldCol_);
        return trim(s.substr(0, s.find("\u2502"))); // up to the window's right border
    }
    // What the rack entry shows (its visible part).
    std::string rackShown() const
    {
        std::string s = t->text(rack_.first, rackCol_, kRackEntryWidth);
        s.erase(s.find_last_not_of(" _") + 1);
        return s;
    }

    // Moves the focus forward to f.
    [[nodiscard]] bool focus(Field f)
    {
        const bool permitOn = permitEnabled();
        int tabs = 0;
        for (int at = focused_; at != f; ++tabs) {
            at = (at + 1) % kFieldCount;
            if (at == kPermit && !permitOn)
                --tabs;
        }
        for (int i = 0; i < tabs; ++i)
            t->send(keys::Tab);
        focused_ = f;
        return t->waitFor([&](const Term &) { return hasFocus(f); }, "focus on field " + std::to_string(f));
    }

    // Space on the enable box; waits for its mark and for the permit box to
    // follow it (cleared and disabled, or enabled again).
    [[nodiscard]] bool toggleEnable(const std::string &expected)
    {
        if (!focus(kEnable))
            return false;
        t->send(keys::Space);
        return t->waitFor(
            [&](const Term &) {
                return enableMark() == expected && permitEnabled() == (expected == "*") &&
                       (expected == "*" || permitMark() == " ");
            },
            "enable mark '" + expected + "' and the permit box following it");
    }

    [[nodiscard]] bool togglePermit(const std::string &expected)
    {
        if (!focus(kPermit))
            return false;
        t->send(keys::Space);
        return t->waitFor([&](const Term &) { return permitMark() == expected; }, "permit mark '" + expected + "'");
    }

    // Moves the list's choice down (positive) or up and waits for it.
    [[nodiscard]] bool choose(int steps, const std::string &shown)
    {
        if (!focus(kCommunity))
            return false;
        for (int i = 0; i < std::abs(steps); ++i)
            t->send(steps > 0 ? keys::Down : keys::Up);
        return t->waitFor([&](const Term &) { return community() == shown; }, "community " + shown);
    }

    // Replaces the rack entry's text (clearing up to clear characters) and
    // waits until the entry shows the end of it.
    [[nodiscard]] bool typeRack(const std::string &value, int clear = 64)
    {
        if (!focus(kRack))
            return false;
        t->send(keys::End);
        for (int i = 0; i < clear; ++i)
            t->send(keys::Backspace);
        t->send(value);
        const std::string tail = value.substr(value.size() - std::min<size_t>(value.size(), kRackEntryWidth - 1));
        return t->waitFor([&](const Term &) { return rackShown().find(tail) != std::string::npos || tail.empty(); },
                          "rack entry ends in " + tail);
    }

    void press(Field button)
    {
        ASSERT_TRUE(focus(button));
        t->send(keys::Enter);
    }

    // Waits for a message box, checks its title and closes it.
    [[nodiscard]] bool acknowledge(const std::string &message, const std::string &title)
    {
        if (!t->waitText(message))
            return false;
        EXPECT_TRUE(t->contains(title)) << t->dump();
        t->send(keys::Enter);
        return t->waitGone(message);
    }

    [[nodiscard]] bool closed() { return t->waitGone(text("GENERAL_RACK_ID")); }

    std::unique_ptr<Term> t;

private:
    bool hasFocus(Field f) const
    {
        const int row = t->cursor().first;
        switch (f) {
        case kEnable:
            return row == enable_.first;
        case kPermit:
            return row == permit_.first;
        case kCommunity:
            return row == community_.first;
        case kRack:
            return row == rack_.first;
        case kOk:
        case kCancel: {
            auto at = t->find(text(f == kOk ? "BUTTON_OK_ID" : "BUTTON_CANCEL_ID"));
            return at && t->colourAt(at->first, at->second) == Colour {0, 3};
        }
        }
        return false;
    }

    std::pair<int, int> enable_ {-1, -1}, permit_ {-1, -1}, community_ {-1, -1}, rack_ {-1, -1};
    int fieldCol_ = -1;
    int rackCol_ = -1;
    int focused_ = kEnable;
};

} // namespace general
