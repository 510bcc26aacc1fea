// Syslog panel: how often the agent's syslog monitor looks for new entries,
// on the screen over the syslog settings model (settings/syslog.h).
#include "settings/syslog.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"

#include <newt.h>

namespace {

constexpr int kEntryWidth = 5;

} // namespace

void SyslogPanel()
{
    namespace syslog = settings::syslog;
    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, kit::text("SYSLOG_MONITOR_ID").c_str());
    // Read once, before the window opens; every OK hands Store this same opening state beside the
    // newly typed value.
    const syslog::Values loaded = syslog::Load();
    newtComponent entry = kit::numericEntry(std::to_string(syslog::ShownCycle(*loaded.interval)), kEntryWidth);
    newtComponent ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    newtComponent cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());

    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid field = newtCreateGrid(2, 1);
    cell(field, 0, 0, label, {}, left);
    cell(field, 1, 0, entry, {.left = 1}, left);
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, ok, {.left = 3});
    cell(buttons, 1, 0, cancel, {.left = 3});
    newtGrid outer = newtCreateGrid(1, 2);
    cell(outer, 0, 0, field, {.top = 1}, left);
    cell(outer, 0, 1, buttons, {.top = 1});

    // Focus follows this order, so the entry comes first; the label takes no focus, and nullptr
    // ends the argument list.
    newtFormAddComponents(form, entry, ok, cancel, label, nullptr);
    form.openWindow(outer, kit::text("TITTLE_SYSLOG_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});

    // When Store returns false the same form runs again, with the typed text still in the entry.
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(cancel))
            return;
        // The parsed text goes to Store without a range check here; Store gets kit::show for its
        // messages, and only its true result closes the panel after OK.
        if (ended.pressed(ok) && syslog::Store(loaded, {kit::parseNumber(kit::entryText(entry))}, kit::show))
            return;
    }
}
