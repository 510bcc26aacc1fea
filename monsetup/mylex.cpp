// RAID controller panel: the monitoring interval of the RAID monitor daemon,
// read from and handed to the RAID settings service.
#include "mylex.h"

#include "autowin.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"
#include "textfit.h"

#include <cstdlib>
#include <memory>
#include <newt.h>

// ---- Decisions -------------------------------------------------------------

namespace {

constexpr size_t kFuncCallSize = 100; // the failed-call message's buffer
constexpr size_t kMessageSize = 80;   // the interval message's buffer

struct ReleaseRecord {
    void (*release)(void *);
    void operator()(SOV_MYLEX_DATA *p) const { release(p); }
};

std::string FailedCall(const char *name)
{
    return CutToBuffer(FillName(kit::text("FUNC_CALL_ERR"), name), kFuncCallSize);
}

} // namespace

std::optional<int32_t> MylexLoadInterval(const std::function<void(const std::string &message)> &show,
                                         MylexRecordMemory memory)
{
    std::unique_ptr<SOV_MYLEX_DATA, ReleaseRecord> record(
        static_cast<SOV_MYLEX_DATA *>(memory.allocate(1, sizeof(SOV_MYLEX_DATA))), ReleaseRecord {memory.release});
    if (!record) {
        show(FailedCall("malloc"));
        return std::nullopt;
    }
    switch (Mylex_ReadThresholdFromFile(record.get())) {
    case MYLEX_READ_FAILED:
        show(FailedCall("Mylex_ReadThresholdFromFile"));
        return std::nullopt;
    case MYLEX_READ_OPEN_FAILED:
        show("Can't open sovraidmon.inf!");
        return std::nullopt;
    default:
        return record->cycle;
    }
}

bool MylexOkPass(int32_t read, std::string_view typed, const std::function<void(const char *textId)> &notify)
{
    const auto value = kit::parseNumber(typed);
    if (!value) {
        // The service's range is the only answer to a text that is no number.
        notify("MYLEXERR_INTERVAL_ID");
        return false;
    }
    if (*value == read)
        return true;
    switch (ResetMylexService(*value)) {
    case MYLEX_RESET_RANGE:
        notify("MYLEXERR_INTERVAL_ID");
        return false;
    case MYLEX_RESET_WRITE:
        notify("STORERR_WRITE_ID");
        return false;
    case MYLEX_RESET_DAEMON:
        notify("STORERR_DAEMON_ID");
        return false;
    default:
        return true;
    }
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr int kEntryWidth = 5;

} // namespace

void MylexPanel()
{
    const auto interval =
        MylexLoadInterval([](const std::string &message) { msgWindow("Error", kit::kOkLabel, message.c_str()); });
    if (!interval)
        return;
    const long bounds[] = {MYLEX_CYCLE_MIN, MYLEX_CYCLE_MAX};
    const std::string rangeMessage =
        CutToBuffer(kit::formatNumbers(kit::text("MYLEXERR_INTERVAL_ID"), bounds), kMessageSize);

    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, kit::text("CPU_SAMPLE_ID").c_str());
    newtComponent entry = kit::numericEntry(std::to_string(*interval), kEntryWidth);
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

    newtFormAddComponents(form, entry, ok, cancel, label, nullptr);
    form.openWindow(outer, kit::text("TITTLE_MYLEX_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});

    auto show = [&](const char *id) {
        if (std::string_view(id) == "MYLEXERR_INTERVAL_ID") {
            const std::string title = kit::text("TITTLE_MYLEX_ID");
            msgWindow(title.c_str(), kit::kOkLabel, rangeMessage.c_str());
        } else {
            kit::message("TITTLE_MYLEX_ID", id);
        }
    };
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(cancel))
            return;
        if (ended.pressed(ok) && MylexOkPass(*interval, kit::entryText(entry), show))
            return;
    }
}
