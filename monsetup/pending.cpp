/*
 * Shows a notice window with a title looked up by catalogue ID, a fixed English sentence and one
 * OK button.
 */
#include "pending.h"

#include "autowin.h"
#include "readstrfile.h"

#include <string>

void PanelNotReady(const char *titleId)
{
    std::string title = CPGetText(titleId, ReadString, SOV_RcFileBuf);
    std::string ok = CPGetText("BUTTON_OK_ID", ReadString, SOV_RcFileBuf);
    msgWindow(title.c_str(), ok.c_str(), "These settings cannot be changed here yet.");
}
