// Screen steps for the console's small panels (LAN, RAID controller, syslog):
// a column of labelled number entries above OK and Cancel. Opens the panel
// from the tab menu, reads an entry by its label, types into it, presses the
// buttons and acknowledges message boxes, waiting for the screen at each step.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {

// Where a panel is in the menu (a 3.9 agent with both sensor tabs) and the
// texts it shows.
struct EntryPanel {
    const char *tabId;
    int position;
    const char *titleId;
    std::vector<const char *> labelIds; // the entries' labels, top to bottom
};

class EntryPanelScreen {
public:
    // wrapper: a command that runs the console (console::start).
    EntryPanelScreen(const sovtest::Sandbox &box, EntryPanel panel, std::vector<std::string> wrapper = {},
                     const std::string &lang = "C")
        : t(start(box, lang, true, std::move(wrapper))), panel_(std::move(panel))
    {
    }

    // From the start of the console: the menu, the panel's tab, Enter; true
    // once awaited (a text of the window or message the tab opens) is shown.
    [[nodiscard]] bool choose(const std::string &awaited)
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < panel_.position; ++i)
            t->send(sovtest::keys::Down);
        return reopen(awaited);
    }

    // From the menu with the panel's tab current.
    [[nodiscard]] bool reopen(const std::string &awaited)
    {
        const std::string tab = text(panel_.tabId);
        if (!t->waitFor([&](const sovtest::Term &s) { return highlightedEntry(s) == tab; }, "menu entry " + tab))
            return false;
        t->send(sovtest::keys::Enter);
        focused_ = 0;
        return t->waitText(awaited);
    }

    // Opens the panel's window.
    [[nodiscard]] bool open() { return choose(title()); }

    std::string title() const { return text(panel_.titleId); }
    int entries() const { return static_cast<int>(panel_.labelIds.size()); }
    int ok() const { return entries(); }
    int cancel() const { return entries() + 1; }

    // What entry i shows ("" when empty or not found).
    std::string entry(int i) const
    {
        auto [row, col] = entryCell(i);
        if (row < 0)
            return "";
        std::string s = t->text(row, col, kEntryWidth);
        s.erase(s.find_last_not_of(" _") + 1);
        return s;
    }

    // Moves the focus forward to field f (entries 0.., then OK, Cancel).
    [[nodiscard]] bool focus(int f)
    {
        const int fields = entries() + 2;
        const int tabs = ((f - focused_) % fields + fields) % fields;
        for (int i = 0; i < tabs; ++i)
            t->send(sovtest::keys::Tab);
        focused_ = f;
        return t->waitFor([&](const sovtest::Term &) { return hasFocus(f); }, "focus on field " + std::to_string(f));
    }

    // Replaces the text of entry i.
    [[nodiscard]] bool type(int i, const std::string &value)
    {
        if (!focus(i))
            return false;
        console::retype(*t, value, 8);
        return t->waitFor([&](const sovtest::Term &) { return entry(i) == value; },
                          "entry " + std::to_string(i) + " = " + value);
    }

    // Presses OK or Cancel with Enter.
    [[nodiscard]] bool press(int button)
    {
        if (!focus(button))
            return false;
        t->send(sovtest::keys::Enter);
        return true;
    }

    // Waits for a message box showing message (with the title, if given),
    // closes it with its button and waits for it to go.
    [[nodiscard]] bool acknowledge(const std::string &message, const std::string &boxTitle = "")
    {
        if (!t->waitText(message))
            return false;
        if (!boxTitle.empty()) {
            EXPECT_TRUE(t->contains(boxTitle)) << t->dump();
        }
        EXPECT_TRUE(t->contains(" ok ")) << t->dump();
        t->send(sovtest::keys::Enter);
        return t->waitGone(message);
    }

    [[nodiscard]] bool closed() { return t->waitGone(title()); }

    // The panel still runs: its form takes keys again (a message box or the
    // menu would not show the typed value in the entry).
    [[nodiscard]] bool stillOpen(int i, const std::string &value) { return type(i, value); }

    std::unique_ptr<sovtest::Term> t;

private:
    static constexpr int kEntryWidth = 5;

    // The entry beside label i: the first cell right of the label drawn in
    // the entries' colours (white on blue).
    std::pair<int, int> entryCell(int i) const
    {
        const std::string label = text(panel_.labelIds[static_cast<size_t>(i)]);
        auto at = t->find(label);
        if (!at)
            return {-1, -1};
        for (int c = at->second + static_cast<int>(label.size()); c < t->cols(); ++c)
            if (t->colourAt(at->first, c).bg == 4)
                return {at->first, c};
        return {-1, -1};
    }

    bool hasFocus(int f) const
    {
        auto [row, col] = t->cursor();
        if (f < entries()) {
            auto [r, c] = entryCell(f);
            return row == r && col >= c && col <= c + kEntryWidth;
        }
        auto at = t->find(text(f == ok() ? "BUTTON_OK_ID" : "BUTTON_CANCEL_ID"));
        return at && t->colourAt(at->first, at->second) == sovtest::Colour {0, 3};
    }

    EntryPanel panel_;
    int focused_ = 0;
};

} // namespace console
