// SOVmonsetup: start-up, screen and tab menu of the monitoring-settings console.
#include "agentlib/hostbase.h"
#include "core/catalogue.h"
#include "core/common_ctl.h"
#include "core/owners.h"
#include "kit/autowin.h"
#include "kit/colors.h"
#include "kit/newtkit.h"
#include "kit/readstrfile.h"
#include "kit/terminal.h"
#include "monsetup/panels.h"
#include "monsetup/tabs.h"
#include "settings/audit.h"
#include "util/stdopts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <newt.h>

extern "C" {
DWORD g_debug_flag = 0;
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

void NewtStartUp();
void EditParameter(int32_t voltage, int32_t temperature, int32_t allPanels, int32_t count);

namespace {
constexpr int kTabNameSlot = 41; // 40 characters and the NUL
constexpr size_t kRootTextMax = 91;

void OpenTab(const TabEntry &tab)
{
    if (tab.panel == CpuPanel) {
        // The CPU panel's list shows its highlight in the listbox colours.
        newtkit::setColorSet(NEWT_COLORSET_ACTLISTBOX, "lightgray", "blue");
        CpuPanel();
        newtkit::setColorSet(NEWT_COLORSET_ACTLISTBOX, myColors.actListboxFg, myColors.actListboxBg);
        return;
    }
    if (tab.versionPanel != nullptr)
        tab.versionPanel(SovVersion);
    else
        tab.panel();
}
} // namespace

void NewtStartUp()
{
    newtInit();
    newtkit::applyColors(myColors);
    newtCls();
    newtPushHelpLine(CPGetText("MAIN_HELPLINE_ID", ReadString, SOV_RcFileBuf));
    char root[kRootTextMax + 1];
    std::snprintf(root, sizeof root, "%s", CPGetText("MAIN_ROOTTEXT_ID", ReadString, SOV_RcFileBuf));
    newtDrawRootText(0, 0, root);
}

void EditParameter(int32_t voltage, int32_t temperature, int32_t allPanels, int32_t count)
{
    // The table decides what the menu shows; a count that disagrees with it
    // is a fault of whoever derived it, logged, and no tab is dropped for it.
    std::vector<TabEntry> tabs = BuildTabTable(voltage, temperature, allPanels);
    if (count < 0 || static_cast<size_t>(count) != tabs.size())
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "main", __LINE__, "The menu has %zu tabs, not %d.", tabs.size(), count);

    newtkit::Form form;
    newtComponent list = newtListbox(10, 2, 5, NEWT_FLAG_RETURNEXIT | NEWT_FLAG_SCROLL);
    for (size_t i = 0; i < tabs.size(); ++i) {
        // The name left-aligned in a 40-column slot: padded with blanks, or cut.
        char name[kTabNameSlot];
        const char *text = CPGetText(tabs[i].textId, ReadString, SOV_RcFileBuf);
        size_t len = std::min(std::strlen(text), sizeof name - 1);
        std::memset(name, ' ', sizeof name - 1);
        std::memcpy(name, text, len);
        name[sizeof name - 1] = '\0';
        newtListboxAppendEntry(list, name, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    }
    newtListboxSetCurrent(list, 0);
    newtComponent close = newtButton(15, 13, CPGetText("BUTTON_CLOSE_ID", ReadString, SOV_RcFileBuf));

    newtGrid grid = newtCreateGrid(1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, list, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, close, 0, 1, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtFormAddComponents(form, list, close, nullptr);
    newtGridWrappedWindow(grid, CPGetText("TITTLE_MAIN_ID", ReadString, SOV_RcFileBuf));
    newtGridFree(grid, 1);
    newtFormAddHotKey(form, newtkit::kCtrlA);
    newtFormAddHotKey(form, newtkit::kCtrlO);

    for (;;) {
        newtComponent ended = newtRunForm(form);
        if (ended == close || ended == nullptr)
            break;
        auto index = static_cast<size_t>(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
        if (index < tabs.size())
            OpenTab(tabs[index]);
    }
    // The menu window stays on screen; main ends the screen.
}

namespace {
constexpr const char *kUsage = "Usage: SOVmonsetup\n"
                               "       SOVmonsetup --help | --version\n"
                               "Opens the HostWarden agent's full-screen monitoring-settings console, in English\n"
                               "or Japanese by LANG. Needs SOVcoresrv running (systemctl start SOVcoresrv where\n"
                               "the stand-in package is installed). Any other argument is refused.\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n"
                               "See SOVmonsetup(8).\n";

int Run(int argc, char **)
{
    if (argc > 1) {
        std::fputs("The parameter is invalid.\n", stderr);
        return 0;
    }
    SovLogInit("SOVmonsetup");
    if (!LoadCatalogue()) {
        FreeCatalogue();
        return 0;
    }
    if (CheckNTserverReady() == -1) {
        std::fputs("Please confirm SOVcoresrv is running!\n", stdout);
        FreeCatalogue();
        return 0;
    }
    if (GetCurrentVersion(&SovVersion) == 0) {
        std::fputs("System error.\n", stdout);
        SovLog(g_debug_flag, "main", __LINE__, "Get version value failed from registry.");
        FreeCatalogue();
        return 0;
    }
    MenuArgs args = DeriveMenuArgs(SovVersion, GetRegValue);
    if (auto reason = terminal::unusableReason()) {
        std::fprintf(stderr, "%s\n", reason->c_str());
        FreeCatalogue();
        return 0;
    }
    terminal::saveModes();
    NewtStartUp();
    terminal::armRestore();
    EditParameter(args.voltage, args.temperature, args.allPanels, args.count);
    FreeCatalogue();
    newtCls();
    newtFinished();
    return 0;
}
} // namespace

// A start-up message that could not be written is the one failure the status
// tells.
int main(int argc, char **argv)
{
    // Every OK's store is recorded as the console's (settings/audit.h).
    settings::audit::SetTool("console", [](std::string_view id) { return CatalogueText(id); });
    return stdopts::Main(argc, argv, {"SOVmonsetup", [] { return kUsage; }, 1}, Run);
}
