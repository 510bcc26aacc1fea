// Syslog panel: how often the agent's syslog monitor looks for new entries.
// The panel keeps the value in the registry store itself and wakes the
// monitor through a named event.
#include "syslog.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"
#include "textfit.h"

#include <newt.h>
#include <string>

namespace {

constexpr const char *kSource = "syslog";
constexpr const char *kSyslogKey = "SOFTWARE\\MIROVAN\\DUVERURAVOR\\REPORTTABLE\\EVENTLOG";
constexpr const char *kCycleValue = "CYCLE";
constexpr const char *kCycleEvent = "Eventlog_Cycle_Event";

// Wakes the monitor; nothing happens when it does not listen.
void SignalCycleEvent()
{
    HANDLE event = OpenEvent(0, 0, kCycleEvent);
    if (event == nullptr)
        return;
    SovLog(g_debug_flag, kSource, __LINE__, "Open Eventlog_Cycle_Event Success.\n");
    SetEvent(event);
    CloseHandle(event);
}

} // namespace

// ---- Decisions -------------------------------------------------------------

int GetIntervalValue(int32_t *value)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSyslogKey, 0, 0, &key) != 0) {
        SovLog(g_debug_flag, kSource, __LINE__, "Open SOV_REG_SYSLOG_SUB_KEY failed.\n");
        return 0;
    }
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    LONG rc = RegQueryValueEx(key, kCycleValue, nullptr, &type, reinterpret_cast<BYTE *>(&data), &size);
    RegCloseKey(key);
    // Only a 32-bit number counts: a short text fits the buffer too.
    if (rc != 0 || type != REG_DWORD || size != sizeof data) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Get Cycle value failed.\n");
        return 0;
    }
    *value = static_cast<int32_t>(data);
    return 1;
}

int SetIntervalValue(int32_t value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSyslogKey, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) != 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Open SOV_REG_SYSLOG_SUB_KEY failed.\n");
        return 0;
    }
    const DWORD data = static_cast<DWORD>(value);
    LONG rc = RegSetValueEx(key, kCycleValue, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), sizeof data);
    RegCloseKey(key);
    if (rc != 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, __LINE__, "Set Cycle value failed.\n");
        return 0;
    }
    return 1;
}

int32_t SyslogShownCycle(int32_t stored)
{
    return stored < kSyslogMinCycle || stored > kSyslogMaxCycle ? kSyslogDefaultCycle : stored;
}

bool SyslogOkPass(int32_t stored, std::string_view typed, const std::function<void(const char *textId)> &notify)
{
    const auto value = kit::parseNumber(typed);
    if (!value || *value < kSyslogMinCycle || *value > kSyslogMaxCycle) {
        notify("SYSLOG_SETTING_ERR_ID");
        return false;
    }
    if (*value == stored)
        return true;
    // A failed write is said, and the typed value stays for another try.
    if (SetIntervalValue(*value) != 1) {
        notify("STORERR_WRITE_ID");
        return false;
    }
    // Only a stored value is announced to the monitor.
    SignalCycleEvent();
    return true;
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr size_t kMessageSize = 80;
constexpr int kEntryWidth = 5;

} // namespace

void SyslogPanel()
{
    const long bounds[] = {kSyslogMinCycle, kSyslogMaxCycle};
    const std::string rangeMessage =
        CutToBuffer(kit::formatNumbers(kit::text("SYSLOG_SETTING_ERR_ID"), bounds), kMessageSize);

    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, kit::text("SYSLOG_MONITOR_ID").c_str());
    int32_t stored = kSyslogDefaultCycle;
    GetIntervalValue(&stored);
    newtComponent entry = kit::numericEntry(std::to_string(SyslogShownCycle(stored)), kEntryWidth);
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

    newtFormAddComponents(form, entry, ok, cancel, label, nullptr);
    form.openWindow(outer, kit::text("TITTLE_SYSLOG_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});

    auto show = [&](const char *id) {
        if (std::string_view(id) == "SYSLOG_SETTING_ERR_ID") {
            const std::string title = kit::text("TITTLE_SYSLOG_ID");
            msgWindow(title.c_str(), kit::kOkLabel, rangeMessage.c_str());
        } else {
            kit::message("TITTLE_SYSLOG_ID", id);
        }
    };
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(cancel))
            return;
        if (ended.pressed(ok) && SyslogOkPass(stored, kit::entryText(entry), show))
            return;
    }
}
