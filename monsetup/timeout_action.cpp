#include "monsetup/timeout_action.h"

#include "kit/panelkit.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace power {

std::string ShownSeconds(DWORD value)
{
    // The field is 32 bits wide; "%lu" wants an unsigned long.
    char text[24];
    // The largest value, 4294967295, takes ten digits and a NUL, well inside the 24 bytes.
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    return text;
}

long EnteredSeconds(std::string_view text) { return kit::parseNumber(text).value_or(0); }

namespace {

// After a failed load the loop stops at the first text, leaving one line. A row outside the list
// selects the first line: with four lines, row 3 is kept, while -1 and 4 both become 0.
newtComponent ActionList(bool loaded, std::span<const char *const> ids, LONG row)
{
    std::vector<std::string> lines;
    for (const char *id : ids) {
        lines.push_back(kit::text(id));
        if (!loaded)
            break;
    }
    newtComponent list = kit::listOf(lines, 1, NEWT_FLAG_SCROLL);
    newtListboxSetWidth(list, kListWidth);
    const bool inList = row >= 0 && static_cast<size_t>(row) < lines.size();
    newtListboxSetCurrent(list, inList ? static_cast<int>(row) : 0);
    return list;
}

} // namespace

ActionLists MakeActionLists(bool loaded, ActionRows rows)
{
    // The caller's rows mean nothing without a load, so they are dropped before the lists are
    // built.
    if (!loaded)
        rows = {};
    return {ActionList(loaded, kWhenRows, rows.when), ActionList(loaded, kAfterRows, rows.after)};
}

ActionRows CurrentRows(const ActionLists &lists)
{
    return {static_cast<LONG>(kit::currentKey(lists.when)), static_cast<LONG>(kit::currentKey(lists.after))};
}

newtGrid LayOutWindow(newtComponent box, std::span<const SettingRow> rows, newtComponent ok, newtComponent cancel)
{
    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    // Labels flush left; entries and lists one column right of them; a blank
    // line between rows.
    newtGrid settings = newtCreateGrid(2, static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        // Only rows after the first get a blank line above; the gap over the first comes from the
        // outer grid's own padding.
        const int top = i == 0 ? 0 : 1;
        cell(settings, 0, row, rows[i].label, {.top = top}, left);
        cell(settings, 1, row, rows[i].field, {.left = 1, .top = top}, left);
    }

    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, ok, {.left = 3}, NEWT_ANCHOR_TOP);
    cell(buttons, 1, 0, cancel, {.left = 3}, NEWT_ANCHOR_TOP);

    newtGrid outer = newtCreateGrid(1, 3);
    cell(outer, 0, 0, box, {}, left);
    cell(outer, 0, 1, settings, {.top = 1}, NEWT_ANCHOR_TOP);
    cell(outer, 0, 2, buttons, {.top = 1});
    return outer;
}

} // namespace power
