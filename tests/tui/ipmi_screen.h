// Screen steps of the temperature and voltage panels' tests: the two panels'
// places in the menu and texts, the simulated sensor file, and how keys
// reach the panel's components.
#pragma once

#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ipmiscreen {

using console::text;
using sovtest::Colour;
using sovtest::Sandbox;
using sovtest::Term;
namespace keys = sovtest::keys;

inline constexpr char kSensorFile[] = "standin/ipmi_sensors";

// One of the two panels: where it is in the menu and the texts it uses.
struct PanelCase {
    const char *kind; // kind column of the sensor file
    const char *tabName;
    const char *title;
    const char *enable;
    int position39; // menu position with a 3.9 agent and both tabs
    int position38;
    const char *setOperation;
    const char *loadLog; // the panel's log line when the location call fails
};

inline const PanelCase kTemp {"temp",
                              "MAIN_TABNAME_TEMP_ID",
                              "TITTLE_TEMP_ID",
                              "TEMP_ENABLE_ID",
                              7,
                              8,
                              "TempSetIpmiThreshold",
                              "Get IPMI Temperature name failed."};
inline const PanelCase kVolt {"volt",
                              "MAIN_TABNAME_VOL_ID",
                              "TITTLE_VOL_ID",
                              "VOL_ENABLE_ID",
                              8,
                              9,
                              "VoltpSetIpmiThreshold",
                              "GetIpmiVoltLocation failed."};
inline const PanelCase kPanels[] = {kTemp, kVolt};

// Threshold rows by their label text ("Upper fatal" and so on are the same
// texts in both panels' catalogue entries, but each panel's own IDs are used).
inline const char *thresholdLabel(const PanelCase &p, int k)
{
    static const char *const temp[] = {"TEMP_HFATAL_ID", "TEMP_HWARNING_ID", "TEMP_LWARNING_ID", "TEMP_LFATAL_ID"};
    static const char *const volt[] = {"VOL_HFATAL_ID", "VOL_HWARNING_ID", "VOL_LWARNING_ID", "VOL_LFATAL_ID"};
    return std::string(p.kind) == "temp" ? temp[k] : volt[k];
}
enum { UF, UW, LW, LF };

// A sensor file of the panel's kind; a line of the other kind is added so the
// panel is seen to pick its own.
inline std::string sensorFile(const PanelCase &p, const std::vector<std::string> &lines)
{
    std::string other = std::string(p.kind) == "temp" ? "volt" : "temp";
    std::string out = "# test sensors\n" + other + " 90 1 1 95 85 10 5 125 40 40 -40 Other kind\n";
    for (const std::string &l : lines)
        out += std::string(p.kind) + " " + l + "\n";
    return out;
}

inline const std::string kAlpha = "1 1 1 95 85 10 5 125 40 40 -40 Alpha";
inline const std::string kBravo = "2 1 1 95 85 10 5 125 40 40 -40 Bravo";

// The twelve fields of a sensor's line in the file, and the name.
inline std::vector<std::string> fieldsOf(const std::string &file, const PanelCase &p, const std::string &name)
{
    std::istringstream lines(file);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> f;
        std::string w;
        for (int i = 0; i < 12 && words >> w; ++i)
            f.push_back(w);
        std::string rest;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        if (f.size() == 12 && f[0] == p.kind && rest == name)
            return f;
    }
    return {};
}
// Monitor column and the four thresholds.
inline std::vector<std::string> stored(const Sandbox &box, const PanelCase &p, const std::string &name)
{
    std::vector<std::string> f = fieldsOf(*box.readFile(kSensorFile), p, name);
    if (f.size() != 12)
        return {};
    return {f[3], f[4], f[5], f[6], f[7]};
}

struct Entry {
    std::string value;
    bool disabled;
};

// Drives one opening of a panel.
class PanelScreen {
public:
    PanelScreen(Term &t, const PanelCase &p) : t_(t), p_(p) {}

    // Chooses the panel's tab; true once the message or window it opens is up.
    bool choose(int position, const std::string &awaited)
    {
        if (!t_.waitText(text("TITTLE_MAIN_ID")))
            return false;
        for (int i = 0; i < position; ++i)
            t_.send(keys::Down);
        if (!t_.waitFor([&](const Term &s) { return console::highlightedEntry(s) == text(p_.tabName); },
                        "menu entry " + text(p_.tabName)))
            return false;
        t_.send(keys::Enter);
        return t_.waitText(awaited);
    }

    // The row of the sensor list.
    int listRow() const
    {
        auto at = t_.find(text(std::string(p_.kind) == "temp" ? "TEMP_SENSOR_ID" : "VOL_SENSOR_ID"));
        return at ? at->first : -1;
    }

    // The sensor the list shows.
    std::string sensor() const
    {
        std::string label = text(std::string(p_.kind) == "temp" ? "TEMP_SENSOR_ID" : "VOL_SENSOR_ID");
        auto at = t_.find(label);
        if (!at)
            return "";
        std::string s = t_.text(at->first, at->second + static_cast<int>(label.size()), 30);
        s.erase(0, s.find_first_not_of(' '));
        return s.substr(0, s.find("  "));
    }

    // The check box: "[*]" or "[ ]", and whether it is drawn disabled.
    std::string box() const
    {
        auto at = t_.find(text(p_.enable));
        return at ? t_.text(at->first, at->second - 4, 3) : "";
    }
    bool boxDisabled() const
    {
        auto at = t_.find(text(p_.enable));
        return at && t_.colourAt(at->first, at->second - 3) == Colour {8, 7};
    }

    // The entry right of a label: its text (without newt's '_' fill) and
    // whether it is drawn in the disabled colours.
    Entry entry(const std::string &label) const
    {
        auto at = t_.find(label);
        if (!at)
            return {"<no " + label + ">", false};
        int row = at->first, col = at->second + static_cast<int>(label.size());
        while (col < t_.cols() && t_.text(row, col, 1) == " ")
            ++col;
        std::string v = t_.text(row, col, 8);
        v.erase(v.find_last_not_of('_') + 1);
        Colour c = t_.colourAt(row, col);
        return {v, c == Colour {8, 7}};
    }
    Entry threshold(int k) const { return entry(text(thresholdLabel(p_, k))); }
    std::vector<std::string> values() const
    {
        std::vector<std::string> v;
        for (int k = 0; k < 4; ++k)
            v.push_back(threshold(k).value);
        return v;
    }

    bool waitValues(const std::vector<std::string> &expected, const std::string &what)
    {
        return t_.waitFor([&](const Term &) { return values() == expected; }, what);
    }
    bool waitSensor(const std::string &name)
    {
        return t_.waitFor([&](const Term &) { return sensor() == name; }, "sensor " + name + " shown");
    }

    // Replaces the text of the focused entry.
    void retype(const std::string &value) { console::retype(t_, value, 8); }
    void tabs(int n)
    {
        for (int i = 0; i < n; ++i)
            t_.send(keys::Tab);
    }
    void backTabs(int n)
    {
        for (int i = 0; i < n; ++i)
            t_.send(keys::BackTab);
    }

    // A message box with the text of the ID is up, titled with the text of
    // the title ID (the title sits in the box's top border, a blank row above
    // the message).
    bool expectMessage(const char *titleId, const char *messageId)
    {
        if (!t_.waitText(text(messageId)))
            return false;
        auto at = t_.find(text(messageId));
        EXPECT_NE(t_.row(at->first - 2).find("\u2524 " + text(titleId) + " \u251c"), std::string::npos) << t_.dump();
        return true;
    }
    bool dismissMessage(const char *messageId)
    {
        t_.send(keys::Enter);
        return t_.waitGone(text(messageId));
    }

    bool waitClosed()
    {
        return t_.waitFor(
            [&](const Term &s) { return !s.contains(text(p_.title)) && s.contains(text("TITTLE_MAIN_ID")); },
            "panel closed, menu shown");
    }

private:
    Term &t_;
    const PanelCase &p_;
};

// A fresh tree with the panel's sensor lines, the console started and the
// panel open.
struct Opened {
    Opened(const PanelCase &p, const std::vector<std::string> &lines, const std::string &version = "3.9")
        : box({.version = version}), file(sensorFile(p, lines))
    {
        box.writeFile(kSensorFile, file);
        t = console::start(box);
        screen = std::make_unique<PanelScreen>(*t, p);
        open = screen->choose(version == "3.8" ? p.position38 : p.position39, text(p.title));
    }
    Sandbox box;
    std::string file; // as written
    std::unique_ptr<Term> t;
    std::unique_ptr<PanelScreen> screen;
    bool open = false;
};

} // namespace ipmiscreen
