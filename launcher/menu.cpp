// SOVlauncher: the tool menu. Starts the console and the agent's other tools
// and comes back to the menu on the tool just run.
#include "launcher/menu.h"
#include "util/stdopts.h"

#include "agentlib/hostbase.h"
#include "core/common_ctl.h"
#include "kit/autowin.h"
#include "kit/colors.h"
#include "kit/newtkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <newt.h>

extern "C" {
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

// Number of menu entries, set from the agent version at start-up.
int32_t TABTOTALNUM = 3;
// Position of the entry chosen last; the rebuilt menu opens on it.
int32_t listselect = 0;
// 1 once the user has closed the menu.
int32_t finished = 0;

void NewtStartUp();
void EditParameter(int32_t count);

namespace {
constexpr int kEntrySlot = 31; // 30 columns and the NUL
constexpr int kFailureSlot = 100;

void RunTool(const LauncherTool &tool, ExistenceFile &existence)
{
    switch (StartTool(tool.program, existence)) {
    case ToolStart::NotSupported:
        msgWindow("Error", "close", "This is not supported yet!");
        break;
    case ToolStart::ShellFailed: {
        char message[kFailureSlot];
        std::memset(message, 0, sizeof message);
        std::snprintf(message, sizeof message, "%s", tool.failure);
        msgWindow("Error", " ok ", message);
        break;
    }
    case ToolStart::Ran:
        // A tool's own exit status is its business.
        break;
    }
}
} // namespace

void NewtStartUp()
{
    newtInit();
    // Built here rather than at load time: the console's table it derives
    // from belongs to another module's initialisation.
    newtkit::applyColors(LauncherColors());
    newtCls();
    newtPushHelpLine("  <Tab>/<Alt-Tab> between elements  |  Use <Enter> to edit a selection");
    char root[] = " ";
    newtDrawRootText(0, 0, root);
}

void EditParameter(int32_t count)
{
    std::span<const LauncherTool> tools = LauncherTools(count);

    newtkit::Form form;
    newtComponent list = newtListbox(6, 3, 3, NEWT_FLAG_RETURNEXIT);
    for (size_t i = 0; i < tools.size(); ++i) {
        // The label left-aligned in a 30-column slot.
        char entry[kEntrySlot];
        std::snprintf(entry, sizeof entry, "%-30.30s", tools[i].label);
        newtListboxAppendEntry(list, entry, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    }
    if (listselect >= 0 && static_cast<size_t>(listselect) < tools.size())
        newtListboxSetCurrent(list, listselect);
    newtComponent close = newtButton(15, 13, "close");

    newtGrid grid = newtCreateGrid(1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, list, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, close, 0, 1, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtFormAddComponents(form, list, close, nullptr);
    char title[] = "MIROVAN SORVANE/HostWarden";
    newtGridWrappedWindow(grid, title);
    newtGridFree(grid, 1);
    newtFormAddHotKey(form, newtkit::kCtrlA);
    newtFormAddHotKey(form, newtkit::kCtrlO);

    // Declared after the form so that it is closed before the form goes.
    ExistenceFile existence;
    newtComponent ended = newtRunForm(form);
    if (ended == close || ended == nullptr) {
        finished = 1;
        return;
    }
    // Enter on an entry, or F12: start the current entry's tool. The window
    // is left to main, which ends the screen and builds the menu again.
    auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
    if (index >= tools.size())
        return;
    listselect = static_cast<int32_t>(index);
    RunTool(tools[index], existence);
}

namespace {
constexpr const char *kUsage = "Usage: SOVlauncher\n"
                               "       SOVlauncher --help | --version\n"
                               "Opens the full-screen menu of the HostWarden agent's tools (the monitoring\n"
                               "settings console and the agent's other tools). Needs SOVcoresrv running.\n"
                               "Other arguments are ignored.\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n"
                               "See SOVlauncher(8).\n";

int Run(int, char **)
{
    SovLogInit("SOVlauncher");
    if (CheckNTserverReady() == -1) {
        std::fputs("Please confirm SOVcoresrv is running!\n", stdout);
        return 0;
    }
    if (GetCurrentVersion(&SovVersion) == 0) {
        std::fputs("System error.\n", stdout);
        SovLog(g_debug_flag, "menu", __LINE__, "Get version value failed from registry.");
        return 0;
    }
    TABTOTALNUM = ToolCount(SovVersion);
    while (finished == 0) {
        NewtStartUp();
        EditParameter(TABTOTALNUM);
        newtCls();
        newtFinished();
    }
    // The terminal is cleared as a courtesy; the menu has ended either way.
    [[maybe_unused]] int cleared = std::system("clear");
    return 0;
}
} // namespace

// A start-up message that could not be written is the one failure the status
// tells.
int main(int argc, char **argv)
{
    return stdopts::Main(argc, argv, {"SOVlauncher", [] { return kUsage; }, 1}, Run);
}
