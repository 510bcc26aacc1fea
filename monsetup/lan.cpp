// LAN panel: the LAN monitor's interval and its hardware-error, retry and
// abort thresholds, read and stored through the LAN settings service.
#include "lan.h"

#include "autowin.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"
#include "textfit.h"

#include <newt.h>
#include <optional>

// ---- Decisions -------------------------------------------------------------

LanEntryTexts LanEntriesOf(const SOV_LAN_DATA &data)
{
    return {std::to_string(data.interval), std::to_string(data.hwError), std::to_string(data.retry),
            std::to_string(data.abort)};
}

bool LanWritePass(const LanEntryTexts &entries, const std::function<void(const char *textId)> &notify)
{
    const std::optional<int32_t> typed[] = {kit::parseNumber(entries.interval), kit::parseNumber(entries.hwError),
                                            kit::parseNumber(entries.retry), kit::parseNumber(entries.abort)};
    for (const auto &value : typed) {
        if (!value) {
            notify("INPUT_NULL_ID");
            return false;
        }
    }
    SOV_LAN_DATA record {*typed[0], *typed[1], *typed[2], *typed[3]};
    const int bits = TestInputLanParameter(&record);
    for (const LanRangeText &r : kLanRangeTexts)
        if (bits & r.bit)
            notify(r.id);
    if (bits != 0)
        return false;
    // A refused write keeps the panel open without a message.
    return PutLanThreshold(&record) != 0;
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr size_t kMessageSize = 80; // each range message's buffer
constexpr int kEntryWidth = 5;

enum Slot { kInterval, kHwError, kRetry, kAbort, kOk, kCancel, kSlotCount };

constexpr const char *kLabels[] = {"CPU_SAMPLE_ID", "LAN_HW_ID", "LAN_RETRY_ID", "LAN_ABORT_ID"};

// The four range messages, formatted once when the panel opens.
std::array<std::string, kLanRangeTexts.size()> FormatRangeMessages()
{
    std::array<std::string, kLanRangeTexts.size()> out;
    for (size_t i = 0; i < kLanRangeTexts.size(); ++i) {
        const long bounds[] = {kLanRangeTexts[i].lower, kLanRangeTexts[i].upper};
        out[i] = CutToBuffer(kit::formatNumbers(kit::text(kLanRangeTexts[i].id), bounds), kMessageSize);
    }
    return out;
}

void RunLanPanel(newtComponent form, newtComponent *c)
{
    const auto rangeMessages = FormatRangeMessages();
    auto show = [&](const char *id) {
        for (size_t i = 0; i < kLanRangeTexts.size(); ++i) {
            if (std::string_view(id) == kLanRangeTexts[i].id) {
                const std::string title = kit::text("TITTLE_LAN_ID");
                msgWindow(title.c_str(), kit::kOkLabel, rangeMessages[i].c_str());
                return;
            }
        }
        kit::message("TITTLE_LAN_ID", id);
    };
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c[kCancel]))
            return;
        if (!ended.pressed(c[kOk]))
            continue;
        const LanEntryTexts typed {kit::entryText(c[kInterval]), kit::entryText(c[kHwError]), kit::entryText(c[kRetry]),
                                   kit::entryText(c[kAbort])};
        if (LanWritePass(typed, show))
            return;
    }
}

} // namespace

void LanPanel()
{
    SOV_LAN_DATA data {};
    const bool readable = GetLanDataFromRegistry(&data) != 1;
    if (!readable)
        msgWindow("Error", kit::kOkLabel, "Open Registry Failed!");
    // After a failed read the entries stay empty: the panel shows no value it
    // did not read.
    const LanEntryTexts shown = readable ? LanEntriesOf(data) : LanEntryTexts {};

    newtkit::Form form;
    newtComponent c[kSlotCount] {};
    c[kInterval] = kit::numericEntry(shown.interval, kEntryWidth);
    c[kHwError] = kit::numericEntry(shown.hwError, kEntryWidth);
    c[kRetry] = kit::numericEntry(shown.retry, kEntryWidth);
    c[kAbort] = kit::numericEntry(shown.abort, kEntryWidth);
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
    RunLanPanel(form, c);
}
