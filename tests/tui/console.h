// Shared steps of the console's screen tests: start SOVmonsetup in a
// sandbox, look texts up in the catalogue the console uses, find the
// highlighted menu entry.
#pragma once

#include "kit/readstrfile.h"
#include "tests/support/sandbox.h"
#include "tests/support/term_driver.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace console {

inline const std::string kMonsetup = sovtest::Sandbox::agentPath("bin/SOVmonsetup");

// The catalogue text of an ID, as the console shows it.
inline std::string text(const char *id, bool japanese = false)
{
    static std::string english, japaneseText;
    std::string &cat = japanese ? japaneseText : english;
    if (cat.empty()) {
        std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + (japanese ? "/J_ctlpanel.rc" : "/E_ctlpanel.rc"));
        std::ostringstream ss;
        ss << f.rdbuf();
        cat = ss.str();
    }
    char dest[kReadStringSize];
    return CPGetText(id, dest, cat.data());
}

// wrapper: a command that runs the console (strace with its options, say).
inline std::unique_ptr<sovtest::Term> start(const sovtest::Sandbox &box, const std::string &lang = "C",
                                            bool core = true, std::vector<std::string> wrapper = {})
{
    wrapper.push_back(kMonsetup);
    return sovtest::Term::start(box.command(wrapper, core), {.env = {"LANG=" + lang, "LC_ALL="}});
}

// Replaces the text of the focused entry: the cursor to its end, every
// character erased (entries here hold at most `width` of them), the value
// typed.
inline void retype(sovtest::Term &t, const std::string &value, int width = 16)
{
    t.send(sovtest::keys::End);
    for (int i = 0; i < width; ++i)
        t.send(sovtest::keys::Backspace);
    t.send(value);
}

// Active-listbox colours: black on brown.
inline bool highlighted(const sovtest::Term &t, int row, int col)
{
    sovtest::Colour c = t.colourAt(row, col);
    return c.fg == 0 && c.bg == 3;
}

// The menu entry drawn highlighted (read over a slot of width columns,
// trailing blanks dropped), or "" when none is.
inline std::string highlightedEntry(const sovtest::Term &t, int width = 40)
{
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c)
            if (highlighted(t, r, c) && t.text(r, c, 1) != " ") {
                std::string s = t.text(r, c, width);
                while (!s.empty() && s.back() == ' ')
                    s.pop_back();
                return s;
            }
    return "";
}

} // namespace console
