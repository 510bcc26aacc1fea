// Screen steps of the CPU load panel's tests: where its components are, how
// keys reach them, and what the registry store holds afterwards.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace cpuscreen {

using console::text;
using sovtest::Colour;
using sovtest::Sandbox;
using sovtest::Term;
namespace keys = sovtest::keys;

inline const std::string kCpuKey = "SOFTWARE/MIROVAN/SOVAgent/CPU";

// A stored CPU value ("" row for the cycle values) as the store holds it, or
// "absent".
inline std::string stored(const Sandbox &box, const std::string &row, const std::string &name)
{
    return box.registry(kCpuKey + (row.empty() ? "" : "/" + row), name).value_or("absent");
}

// Enable flag and thresholds of a row: "1 90 80 70 60" (fatal report, fatal
// reset, warning report, warning reset).
inline std::string storedRow(const Sandbox &box, const std::string &row)
{
    std::string out;
    for (const char *name : {"Enable", "FatalReport", "FatalReset", "WarningReport", "WarningReset"})
        out += (out.empty() ? "" : " ") + stored(box, row, name);
    return out;
}

inline void storeRow(const Sandbox &box, const std::string &row, const std::array<const char *, 5> &values)
{
    const char *names[] = {"Enable", "FatalReport", "FatalReset", "WarningReport", "WarningReset"};
    for (size_t i = 0; i < values.size(); ++i)
        box.setRegistry(kCpuKey + "/" + row, names[i], "DWORD", values[i]);
}

inline std::string trim(std::string s, const char *blanks = " ")
{
    s.erase(s.find_last_not_of(blanks) + 1);
    s.erase(0, s.find_first_not_of(blanks));
    return s;
}

// The panel's fields in focus order.
enum Field {
    kSampling,
    kPeriod,
    kCpuRow,
    kEnable,
    kFatalReport,
    kFatalReset,
    kWarningReport,
    kWarningReset,
    kOk,
    kCancel
};
inline constexpr int kFieldCount = kCancel + 1;

inline bool isEntry(Field f) { return f >= kFatalReport && f <= kWarningReset; }

// The console with the CPU panel open. Keeps track of the focused field:
// every move is a counted run of Tabs followed by a wait for the target's
// focus, so no key is sent against a half-drawn screen.
class CpuScreen {
public:
    explicit CpuScreen(const Sandbox &box, const std::vector<std::string> &wrapper = {})
        : t(console::start(box, "C", true, wrapper))
    {
    }

    // From the start of the console: menu, CPU tab, panel.
    [[nodiscard]] bool open()
    {
        if (!t->waitText(text("TITTLE_MAIN_ID")))
            return false;
        t->send(keys::Down);
        const std::string cpu = text("MAIN_TABNAME_CPU_ID");
        if (!t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == cpu; }, "CPU tab highlighted"))
            return false;
        return reopen();
    }

    // From the menu with the CPU tab current.
    [[nodiscard]] bool reopen()
    {
        t->send(keys::Enter);
        if (!t->waitText(text("CPU_ENABLE_ID")))
            return false;
        auto at = [&](const char *id) { return t->find(text(id)).value_or(std::pair {-1, -1}); };
        fatalRow_ = at("CPU_FATAL_ID").first;
        warningRow_ = at("CPU_WARNING_ID").first;
        reportCol_ = at("CPU_REPORT_ID").second;
        resetCol_ = at("CPU_RESET_ID").second;
        enable_ = at("CPU_ENABLE_ID");
        width_ = static_cast<int>(std::max(text("CPU_REPORT_ID").size(), text("CPU_RESET_ID").size())) + 1;
        focused_ = kSampling;
        return true;
    }

    // The choice a list shows, by its label.
    std::string list(Field f) const
    {
        std::string label = text(f == kSampling ? "CPU_SAMPLE_ID" : f == kPeriod ? "CPU_UTILI_ID" : "CPU_CPU_ID");
        auto at = t->find(label);
        if (!at)
            return "";
        return trim(t->text(at->first, at->second + static_cast<int>(label.size()), 17));
    }

    std::string entry(Field f) const
    {
        auto [row, col] = cell(f);
        return trim(t->text(row, col, width_), " _");
    }

    bool enabled(Field f) const
    {
        auto [row, col] = cell(f);
        return t->colourAt(row, col).bg == 4; // entry colours; disabled is gray on lightgray
    }

    std::string mark() const { return t->text(enable_.first, enable_.second - 3, 1); }

    // The screen row a field is drawn on.
    int row(Field f) const
    {
        if (isEntry(f))
            return cell(f).first;
        if (f == kEnable)
            return enable_.first;
        auto at = t->find(text(f == kSampling ? "CPU_SAMPLE_ID" : f == kPeriod ? "CPU_UTILI_ID" : "CPU_CPU_ID"));
        return at ? at->first : -1;
    }

    // Moves the focus forward to f.
    [[nodiscard]] bool focus(Field f)
    {
        bool entriesOn = mark() == "*";
        int tabs = 0;
        for (int at = focused_; at != f; ++tabs) {
            at = (at + 1) % kFieldCount;
            if (isEntry(static_cast<Field>(at)) && !entriesOn)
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
        return t->waitFor([&](const Term &) { return entry(f) == value; },
                          "entry " + std::to_string(f) + " = " + value);
    }

    // Moves a list's choice down (positive) or up and waits for the choice.
    [[nodiscard]] bool choose(Field f, int steps, const std::string &shown)
    {
        if (!focus(f))
            return false;
        for (int i = 0; i < std::abs(steps); ++i)
            t->send(steps > 0 ? keys::Down : keys::Up);
        return t->waitFor([&](const Term &) { return list(f) == shown; }, "list shows " + shown);
    }

    [[nodiscard]] bool toggle(const std::string &expected)
    {
        if (!focus(kEnable))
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

    // Waits for a message box of the panel and closes it with its button.
    [[nodiscard]] bool acknowledge(const char *id)
    {
        if (!t->waitText(text(id)))
            return false;
        t->send(keys::Enter);
        return t->waitGone(text(id));
    }

    [[nodiscard]] bool closed() { return t->waitGone(text("CPU_ENABLE_ID")); }

    std::unique_ptr<Term> t;

private:
    std::pair<int, int> cell(Field f) const
    {
        bool fatal = f == kFatalReport || f == kFatalReset;
        bool report = f == kFatalReport || f == kWarningReport;
        return {fatal ? fatalRow_ : warningRow_, report ? reportCol_ : resetCol_};
    }

    bool hasFocus(Field f) const
    {
        auto [row, col] = t->cursor();
        if (isEntry(f)) {
            auto [r, c] = cell(f);
            return row == r && col >= c && col <= c + width_;
        }
        if (f == kOk || f == kCancel) {
            auto at = t->find(text(f == kOk ? "BUTTON_OK_ID" : "BUTTON_CANCEL_ID"));
            return at && t->colourAt(at->first, at->second) == Colour {0, 3};
        }
        return row == this->row(f);
    }

    int fatalRow_ = -1, warningRow_ = -1, reportCol_ = -1, resetCol_ = -1, width_ = 0;
    std::pair<int, int> enable_ {-1, -1};
    int focused_ = kSampling;
};

} // namespace cpuscreen
