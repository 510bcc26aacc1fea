// The storage panel and its threshold sub-panel on the screen: opening them
// from the console's menu, moving the focus, typing, pressing buttons and
// reading what they show. Every step waits for its effect on the screen.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace storagescreen {

using namespace sovtest;
using console::text;

// The panel's fields in focus order; a 3.9 agent has no Thresholds and no
// Defaults button.
enum Field { kInterval, kDevice, kThresholds, kReset, kDefault, kOk, kCancel };
// The sub-panel's fields in focus order.
enum SubField { kKinds, kMonitor, kFatal, kWarning, kSubOk, kSubCancel };

inline std::string trim(std::string s, const char *blanks = " ")
{
    s.erase(s.find_last_not_of(blanks) + 1);
    s.erase(0, s.find_first_not_of(blanks));
    return s;
}

inline const char *buttonId(Field f)
{
    switch (f) {
    case kThresholds:
        return "MYLEX_THRESHOLD_ID";
    case kReset:
        return "STOG_RESET_ID";
    case kDefault:
        return "STOG_DEFAULT_ID";
    case kOk:
        return "BUTTON_OK_ID";
    case kCancel:
        return "BUTTON_CANCEL_ID";
    default:
        return nullptr;
    }
}

// The error kinds' list rows, in order.
inline const char *const kKindIds[] = {"STOGSUB_RECOERR_ID", "STOGSUB_NRERR_ID", "STOGSUB_MEDERR_ID",
                                       "STOGSUB_HWERR_ID"};

class StorageScreen {
public:
    // full: the agent is 3.8 (all actions offered); lang: the console's LANG.
    StorageScreen(const Sandbox &box, bool full, const std::string &lang = "C")
        : t(console::start(box, lang)), full_(full), japanese_(lang.starts_with("ja"))
    {
    }

    // The catalogue text of an ID in the console's language.
    std::string tx(const char *id) const { return text(id, japanese_); }

    // From the start of the console: menu, Storage tab, panel.
    [[nodiscard]] bool open()
    {
        if (!t->waitText(tx("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < 3; ++i)
            t->send(keys::Down);
        const std::string tab = tx("MAIN_TABNAME_STORAGE_ID");
        if (!t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == tab; }, "Storage tab highlighted"))
            return false;
        return reopen();
    }

    // From the menu with the Storage tab current.
    [[nodiscard]] bool reopen()
    {
        t->send(keys::Enter);
        if (!t->waitText(tx("STOG_DEVICE_ID")) || !t->waitText(tx("BUTTON_CANCEL_ID")))
            return false;
        focused_ = kInterval;
        return t->waitFor([&](const Term &) { return hasFocus(kInterval); }, "focus on the interval");
    }

    // What the interval entry shows.
    std::string interval() const { return after("CPU_SAMPLE_ID", 2, 5, " _"); }
    // The device row the list shows.
    std::string device() const { return after("STOG_DEVICE_ID", 2, 19, " "); }

    // Moves the focus forward to f.
    [[nodiscard]] bool focus(Field f)
    {
        int tabs = 0;
        for (int at = focused_; at != f; at = (at + 1) % (kCancel + 1))
            if (offered(static_cast<Field>((at + 1) % (kCancel + 1))))
                ++tabs;
        for (int i = 0; i < tabs; ++i)
            t->send(keys::Tab);
        focused_ = f;
        return t->waitFor([&](const Term &) { return hasFocus(f); }, "focus on panel field " + std::to_string(f));
    }

    [[nodiscard]] bool typeInterval(const std::string &value)
    {
        if (!focus(kInterval))
            return false;
        console::retype(*t, value, 8);
        return t->waitFor([&](const Term &) { return interval() == value; }, "interval shows " + value);
    }

    // Moves the device list down (positive) or up and waits for the row.
    [[nodiscard]] bool chooseDevice(int steps, const std::string &shown)
    {
        if (!focus(kDevice))
            return false;
        for (int i = 0; i < std::abs(steps); ++i)
            t->send(steps > 0 ? keys::Down : keys::Up);
        return t->waitFor([&](const Term &) { return device() == shown; }, "device list shows " + shown);
    }

    // Presses a button of the panel.
    [[nodiscard]] bool press(Field button)
    {
        if (!focus(button))
            return false;
        t->send(keys::Enter);
        return true;
    }

    // Waits for a message box with the text and closes it with its button;
    // the panel (or sub-panel) is back once the message has gone.
    [[nodiscard]] bool acknowledge(const std::string &message)
    {
        if (!t->waitText(message))
            return false;
        EXPECT_TRUE(t->contains(tx("TITTLE_STORAGE_ID")));
        t->send(keys::Enter);
        return t->waitGone(message);
    }
    [[nodiscard]] bool acknowledgeId(const char *id) { return acknowledge(tx(id)); }

    [[nodiscard]] bool closed() { return t->waitGone(tx("STOG_DEVICE_ID")); }

    // ---- The threshold sub-panel ----------------------------------------

    // Presses Thresholds and waits for the sub-panel of the device.
    [[nodiscard]] bool openSub(const std::string &device)
    {
        if (!press(kThresholds))
            return false;
        if (!t->waitText(device + tx("STOGSUB_THRESHOLD1_ID")) || !t->waitText(tx("STOGSUB_ENABLE_ID")))
            return false;
        subFocused_ = kKinds;
        return t->waitFor([&](const Term &) { return subHasFocus(kKinds); }, "focus on the error kinds");
    }

    // The kind the list has selected, drawn highlighted while the list has
    // the focus.
    std::string kind() const { return trim(console::highlightedEntry(*t, 31)); }

    // "*" or " ".
    std::string mark() const
    {
        auto at = t->find(tx("STOGSUB_ENABLE_ID"));
        return at ? t->text(at->first, at->second - 3, 1) : "?";
    }

    std::string entry(SubField f) const
    {
        return after(f == kFatal ? "FILE_FATAL_ID" : "FILE_WARNING_ID", 0, 14, " _", true);
    }

    // Whether an entry is drawn enabled (entry colours; disabled is gray).
    bool enabled(SubField f) const
    {
        auto at = entryCell(f);
        return at.first >= 0 && t->colourAt(at.first, at.second).bg == 4;
    }

    [[nodiscard]] bool subFocus(SubField f)
    {
        const bool entriesOn = mark() == "*";
        int tabs = 0;
        for (int at = subFocused_; at != f; at = (at + 1) % (kSubCancel + 1)) {
            int next = (at + 1) % (kSubCancel + 1);
            if (entriesOn || (next != kFatal && next != kWarning))
                ++tabs;
        }
        for (int i = 0; i < tabs; ++i)
            t->send(keys::Tab);
        subFocused_ = f;
        return t->waitFor([&](const Term &) { return subHasFocus(f); },
                          "focus on sub-panel field " + std::to_string(f));
    }

    // Moves to error kind k (0..3) from the kind selected now.
    [[nodiscard]] bool chooseKind(int from, int k)
    {
        if (!subFocus(kKinds))
            return false;
        for (int i = 0; i < std::abs(k - from); ++i)
            t->send(k > from ? keys::Down : keys::Up);
        const std::string want = tx(kKindIds[k]);
        return t->waitFor([&](const Term &) { return kind() == want; }, "error kind " + want);
    }

    [[nodiscard]] bool typeSub(SubField f, const std::string &value)
    {
        if (!subFocus(f))
            return false;
        console::retype(*t, value, 8);
        return t->waitFor([&](const Term &) { return entry(f) == value; }, "entry shows " + value);
    }

    [[nodiscard]] bool toggle(const std::string &expected)
    {
        if (!subFocus(kMonitor))
            return false;
        t->send(keys::Space);
        return t->waitFor([&](const Term &) { return mark() == expected; }, "check mark '" + expected + "'");
    }

    [[nodiscard]] bool pressSub(SubField button)
    {
        if (!subFocus(button))
            return false;
        t->send(keys::Enter);
        return true;
    }

    // The sub-panel has closed and the panel is back, focus on Thresholds.
    [[nodiscard]] bool subClosed()
    {
        return t->waitGone(tx("STOGSUB_ENABLE_ID")) &&
               t->waitFor([&](const Term &) { return hasFocus(kThresholds); }, "panel back on Thresholds");
    }

    std::unique_ptr<Term> t;

private:
    bool offered(Field f) const { return full_ || (f != kThresholds && f != kDefault); }

    // cells columns of text right of a label (gap columns after it).
    std::string after(const char *labelId, int gap, int cells, const char *blanks, bool last = false) const
    {
        const std::string label = tx(labelId);
        auto at = findLabel(label, last);
        if (!at)
            return "";
        return trim(t->text(at->first, at->second + static_cast<int>(label.size()) + gap, cells), blanks);
    }

    // The label's position; with last, its lowest occurrence.
    std::optional<std::pair<int, int>> findLabel(const std::string &label, bool last) const
    {
        if (!last)
            return t->find(label);
        for (int r = t->rows() - 1; r >= 0; --r) {
            auto c = t->row(r).find(label);
            if (c != std::string::npos)
                return std::pair {r, static_cast<int>(c)};
        }
        return std::nullopt;
    }

    // The first cell of a threshold entry.
    std::pair<int, int> entryCell(SubField f) const
    {
        const std::string label = tx(f == kFatal ? "FILE_FATAL_ID" : "FILE_WARNING_ID");
        auto at = findLabel(label, true);
        if (!at)
            return {-1, -1};
        const std::string row = t->row(at->first);
        size_t c = row.find_first_not_of(' ', static_cast<size_t>(at->second) + label.size());
        return {at->first, c == std::string::npos ? -1 : static_cast<int>(c)};
    }

    bool buttonFocused(const char *id) const
    {
        auto at = t->find(tx(id));
        return at && t->colourAt(at->first, at->second) == Colour {0, 3};
    }

    bool hasFocus(Field f) const
    {
        const int row = t->cursor().first;
        if (f == kInterval || f == kDevice) {
            auto at = t->find(tx(f == kInterval ? "CPU_SAMPLE_ID" : "STOG_DEVICE_ID"));
            return at && row == at->first;
        }
        return buttonFocused(buttonId(f));
    }

    bool subHasFocus(SubField f) const
    {
        const int row = t->cursor().first;
        switch (f) {
        case kKinds: {
            const std::string k = kind();
            return std::any_of(std::begin(kKindIds), std::end(kKindIds), [&](const char *id) { return k == tx(id); });
        }
        case kMonitor: {
            auto at = t->find(tx("STOGSUB_ENABLE_ID"));
            return at && row == at->first;
        }
        case kFatal:
        case kWarning:
            return row == entryCell(f).first;
        case kSubOk:
            return buttonFocused("BUTTON_OK_ID");
        case kSubCancel:
            return buttonFocused("BUTTON_CANCEL_ID");
        }
        return false;
    }

    bool full_;
    bool japanese_;
    int focused_ = kInterval;
    int subFocused_ = kKinds;
};

} // namespace storagescreen
