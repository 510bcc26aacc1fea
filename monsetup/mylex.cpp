// RAID controller panel: the RAID monitor daemon's interval, on the screen
// over the RAID settings model (settings/raid.h).
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"
#include "settings/raid.h"

#include <newt.h>

namespace {

constexpr int kEntryWidth = 5;

} // namespace

void MylexPanel()
{
    namespace raid = settings::raid;
    // Loaded before any component is built, so a failed read can show its message and return with
    // no window to take down. The LAN panel differs: it opens with empty entries.
    const auto read = raid::Load();
    if (const auto *failed = std::get_if<settings::Message>(&read)) {
        kit::show(*failed);
        return;
    }
    // Refers into read, which must therefore live as long as the loop below passes it to Store.
    const raid::Values &loaded = std::get<raid::Values>(read);

    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, kit::text("CPU_SAMPLE_ID").c_str());
    newtComponent entry = kit::numericEntry(std::to_string(*loaded.interval), kEntryWidth);
    newtComponent ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    newtComponent cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());

    using kit::cell;
    newtGrid field = newtCreateGrid(2, 1);
    cell(field, 0, 0, label);
    cell(field, 1, 0, entry, {.left = 1}, NEWT_ANCHOR_LEFT);
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, ok, {.left = 3});
    cell(buttons, 1, 0, cancel, {.left = 3, .right = 3});
    newtGrid outer = newtCreateGrid(1, 2);
    cell(outer, 0, 0, field);
    cell(outer, 0, 1, buttons, {.top = 1});

    // The order of adding is the Tab order: entry, OK, Cancel.
    newtFormAddComponents(form, entry, ok, cancel, label, nullptr);
    form.openWindow(outer, kit::text("TITTLE_MYLEX_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});

    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(cancel))
            return;
        // Store runs only when OK ended the form, as && stops at the first false. When it returns
        // false, the same form runs again with the typed text kept.
        if (ended.pressed(ok) && raid::Store(loaded, {kit::parseNumber(kit::entryText(entry))}, kit::show))
            return;
    }
}
