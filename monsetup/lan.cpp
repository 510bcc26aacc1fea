// LAN panel: the LAN monitor's interval and its hardware-error, retry and
// abort thresholds, on the screen over the LAN settings model
// (settings/lan.h).
#include "settings/lan.h"

#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"

#include <newt.h>

namespace {

namespace lan = settings::lan;

constexpr int kEntryWidth = 5;

// The first four slots count from 0 in the order of kLabels, because LanPanel pairs labels[i] with
// c[kInterval + i]. A new entry needs its slot before kOk and its text at the same index, and the
// arrays, loops and grid sized 4 must grow with it.
enum Slot { kInterval, kHwError, kRetry, kAbort, kOk, kCancel, kSlotCount };

constexpr const char *kLabels[] = {"CPU_SAMPLE_ID", "LAN_HW_ID", "LAN_RETRY_ID", "LAN_ABORT_ID"};

// A field without a value becomes an empty text rather than 0, so a blank entry cannot be mistaken
// for a setting of zero.
std::string shown(const std::optional<int32_t> &value) { return value ? std::to_string(*value) : std::string(); }

// Returns on a hot key, on Cancel or once Store reports true. The first two drop whatever was
// typed, since only OK reads the entries.
void RunLanPanel(newtComponent form, newtComponent *c, const lan::Values &loaded)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c[kCancel]))
            return;
        if (!ended.pressed(c[kOk]))
            continue;
        // Filled by position, so the order must stay interval, hardware error, retry, abort. The
        // texts are read afresh at each OK; one that holds no number goes to Store as an empty
        // value.
        const lan::Values edited {
            kit::parseNumber(kit::entryText(c[kInterval])), kit::parseNumber(kit::entryText(c[kHwError])),
            kit::parseNumber(kit::entryText(c[kRetry])), kit::parseNumber(kit::entryText(c[kAbort]))};
        // On false the loop runs the same form again, with the typed texts still in the entries.
        if (lan::Store(loaded, edited, kit::show))
            return;
    }
}

} // namespace

void LanPanel()
{
    auto read = lan::Load();
    if (const auto *failed = std::get_if<settings::Message>(&read))
        kit::show(*failed);
    // After a failed read the entries stay empty: the panel shows no value it
    // did not read.
    const lan::Values loaded = std::holds_alternative<lan::Values>(read) ? std::get<lan::Values>(read) : lan::Values {};

    newtkit::Form form;
    newtComponent c[kSlotCount] {};
    c[kInterval] = kit::numericEntry(shown(loaded.interval), kEntryWidth);
    c[kHwError] = kit::numericEntry(shown(loaded.hardwareError), kEntryWidth);
    c[kRetry] = kit::numericEntry(shown(loaded.retry), kEntryWidth);
    c[kAbort] = kit::numericEntry(shown(loaded.abort), kEntryWidth);
    c[kOk] = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c[kCancel] = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    newtComponent labels[4];
    for (int i = 0; i < 4; ++i)
        labels[i] = newtLabel(-1, -1, kit::text(kLabels[i]).c_str());

    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid fields = newtCreateGrid(2, 4);
    for (int i = 0; i < 4; ++i) {
        const int top = i == 0 ? 0 : 1;
        cell(fields, 0, i, labels[i], {.top = top}, left);
        cell(fields, 1, i, c[kInterval + i], {.left = 2, .top = top}, left);
    }
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, c[kOk], {.left = 3});
    cell(buttons, 1, 0, c[kCancel], {.left = 3});
    newtGrid outer = newtCreateGrid(1, 2);
    cell(outer, 0, 0, fields, {}, left);
    cell(outer, 0, 1, buttons, {.left = 1, .top = 1}, left);

    // Focus order first; the labels take no focus.
    newtFormAddComponents(form, c[kInterval], c[kHwError], c[kRetry], c[kAbort], c[kOk], c[kCancel], labels[0],
                          labels[1], labels[2], labels[3], nullptr);
    form.openWindow(outer, kit::text("TITTLE_LAN_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKey128});
    RunLanPanel(form, c, loaded);
}
