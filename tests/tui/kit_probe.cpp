// Test program for the console kit: runs one dialog of the kit on a real
// screen and appends what it returned to the record file.
//   kit_probe <record file> msgbox|select|nullcatalogue|entries|range:<first>:<last>:<mark>
#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/colors.h"
#include "kit/newtkit.h"
#include "kit/readstrfile.h"

#include <cstdio>
#include <cstring>
#include <newt.h>
#include <span>
#include <string>

// Runs the one dialog named by the second argument on a newt screen and appends what came back to
// the record file. main() opens that file before the screen starts, since each case reports
// through the shared g_record. Results travel as plain text lines, so they can be checked apart
// from what the terminal shows.
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;

namespace {
FILE *g_record = nullptr;

// Flushes after each line, so a result can be read while the next dialog is still waiting for
// keys.
void record(const std::string &line)
{
    std::fprintf(g_record, "%s\n", line.c_str());
    std::fflush(g_record);
}

void selectCase()
{
    for (int round = 0; round < 3; ++round) {
        newtComponent buttons[2] = {newtButton(-1, -1, "First"), newtButton(-1, -1, "Second")};
        // Handles are copied before the call, so the comparison does not depend on what becomes of
        // the array.
        newtComponent first = buttons[0], second = buttons[1];
        newtComponent got = SelectFromButtons("Choose", "Pick a button", buttons, 2);
        record(got == first ? "first" : got == second ? "second" : got == nullptr ? "null" : "other");
    }
}

// Puts the components in one column, in the form, and opens its window.
void openColumn(newtkit::Form &form, std::span<newtComponent> comps, const char *title)
{
    newtGrid grid = newtCreateGrid(1, static_cast<int>(comps.size()));
    for (size_t i = 0; i < comps.size(); ++i)
        newtGridSetField(grid, 0, static_cast<int>(i), NEWT_GRID_COMPONENT, comps[i], 0, 0, 0, 0, NEWT_ANCHOR_LEFT, 0);
    for (newtComponent c : comps)
        newtFormAddComponent(form, c);
    form.openWindow(grid, title);
}

void entriesCase()
{
    newtkit::Form form;
    char mark = '*';
    newtComponent comps[6];
    comps[0] = newtCheckbox(-1, -1, "Monitor", '*', nullptr, &mark);
    const char *values[5] = {};
    for (int i = 1; i <= 4; ++i) {
        comps[i] = newtEntry(-1, -1, "", 8, &values[i], 0);
        newtEntrySetFilter(comps[i], EntryNumricFilter, nullptr);
    }
    comps[5] = newtButton(-1, -1, "Done");
    openColumn(form, comps, "Entries");
    CheckStruct = {comps, 2, 3, &mark};
    newtComponentAddCallback(comps[0], CheckButtonFunc, nullptr);
    newtRunForm(form);
    std::string line = "mark=" + std::string(1, mark);
    for (int i = 1; i <= 4; ++i)
        line += " e" + std::to_string(i) + "=" + newtEntryGetValue(comps[i]);
    record(line);
    CheckStruct = {};
}

// A check box and six entries "e1".."e6" (components 1 to 6): the master's
// range first..last is applied once, as the panels do when they open, with
// the box's value mark. Every entry starts enabled when mark is blank, else
// disabled, so that the range's change shows. F12 ends it.
void rangeCase(int first, int last, char mark)
{
    newtkit::Form form;
    newtComponent comps[8];
    comps[0] = newtCheckbox(-1, -1, "Monitor", mark, nullptr, &mark);
    const char *values[7] = {};
    for (int i = 1; i <= 6; ++i) {
        const std::string text = "e" + std::to_string(i);
        comps[i] = newtEntry(-1, -1, text.c_str(), 8, &values[i], 0);
        if (mark != ' ')
            newtEntrySetFlags(comps[i], NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    }
    comps[7] = newtButton(-1, -1, "Done");
    CheckStruct = {comps, first, last, &mark};
    CheckButtonFunc(nullptr, nullptr);
    openColumn(form, comps, "Range");
    newtRunForm(form);
    record("range closed");
    CheckStruct = {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    g_record = std::fopen(argv[1], "a");
    if (g_record == nullptr)
        return 2;
    newtInit();
    newtkit::applyColors(myColors);
    newtCls();
    std::string what = argv[2];
    if (what == "msgbox") {
        msgWindow("Notice", " ok ", "The first box closes on its button only");
        record("first box closed");
        msgWindow("Notice", " ok ", "The second box");
        record("second box closed");
    } else if (what == "select") {
        selectCase();
    } else if (what == "nullcatalogue") {
        record(std::string("text=") + CPGetText("TITTLE_MAIN_ID", ReadString, nullptr));
    } else if (what == "entries") {
        entriesCase();
    } else if (int first = 0, last = 0; std::sscanf(what.c_str(), "range:%d:%d:", &first, &last) == 2) {
        rangeCase(first, last, what.back());
    }
    newtFinished();
    std::fclose(g_record);
    return 0;
}
