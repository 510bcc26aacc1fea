// Voltage panel: the temperature panel's window over the voltage area's
// model (settings/voltage.h), with its own texts, sizes and opening.
#include "monsetup/voltage_ipmi.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "monsetup/ipmi_common.h"
#include "monsetup/panels.h"

#include <variant>

namespace voltage {

// Null until VoltagePanelOn publishes its buffers. InitVOLData and GetVOLValue work through these
// globals and need them set first.
VOLTSENSORTABLE *sVOLSensorTableEx = nullptr;
SOVAIPMIVOLTTHRESHDATA *VOLThreshData = nullptr;

namespace {

namespace model = settings::voltage;

constexpr char kModule[] = "voltage_ipmi";

char EnableVOL = ' ';
DWORD VOLMonitorFlag = 0;
// Load-time copy of the records, kVoltSensorsHandled entries long; the loadTime lambda in
// VoltagePanelOn reads it through this pointer.
CompareEntry *_compare = nullptr;

} // namespace

// Unlike the temperature panel, this one also starts disabled when the monitor flag is
// SOV_IPMI_NOT_PRESENT, not just when it is 0.
const ipmi::PanelLook kVoltLook = {
    .titleId = "TITTLE_VOL_ID",
    .tabNameId = "MAIN_TABNAME_VOL_ID",
    .sensorId = "VOL_SENSOR_ID",
    .enableId = "VOL_ENABLE_ID",
    .thresholdIds = {"VOL_HFATAL_ID", "VOL_HWARNING_ID", "VOL_LWARNING_ID", "VOL_LFATAL_ID"},
    .listWidth = 22,
    .cellPad = 3,
    .startsDisabled = [](DWORD monitorFlag) { return monitorFlag == 0 || monitorFlag == SOV_IPMI_NOT_PRESENT; },
};

namespace {

// Declared ahead because g_panel needs its address and its body needs g_panel.
void ListFunc(newtComponent list, void *);

ipmi::Panel<SOVAIPMIVOLTTHRESHDATA> g_panel = {
    .look = &kVoltLook,
    .refill = model::kArea.refill,
    .check = model::Model::Check,
    .store = model::Model::Store,
    .enable = &EnableVOL,
    .monitorFlagAtOpening = &VOLMonitorFlag,
    .listFunc = ListFunc,
    .checkBoxFunc = CheckBoxCallFunc,
};

void ListFunc(newtComponent list, void *) { ipmi::moveList(g_panel, list); }

// Logs which table failed, then tells the user. The line comes from the caller, since __LINE__ in
// here would give the same number for all three tables.
void allocationFailed(const ipmi::Host &host, int line, const char *table)
{
    SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kModule, line, "malloc %s failed.", table);
    ipmi::show(host, "ERROR", " ok ", "malloc error");
}

} // namespace

void InitVOLData() { settings::sensors::prepareRecords(std::span(VOLThreshData, kVoltSensorsHandled)); }

int GetVOLValue(DWORD *SenNum)
{
    return settings::sensors::loadTables(model::kArea.load, sVOLSensorTableEx, VOLThreshData, SenNum);
}

void CheckBoxCallFunc(newtComponent, void *) { ipmi::applyCheckBox(g_panel); }

} // namespace voltage

void VoltagePanel(int32_t version) { voltage::VoltagePanelOn(version, {}); }

void voltage::VoltagePanelOn(int32_t version, const ipmi::Host &host)
{
    // The three tables are allocated one by one, each with its own test, so that the log names the
    // one that failed. Nothing is published until all three exist, so an early return leaves the
    // globals untouched.
    auto names = ipmi::allocTable<VOLTSENSORTABLE>(host, SOV_IPMI_VOLT_NAME_RECORDS);
    if (!names) {
        allocationFailed(host, __LINE__, "VOLTSENSORTABLE");
        return;
    }
    auto thresholds = ipmi::allocTable<SOVAIPMIVOLTTHRESHDATA>(host, SOV_IPMI_VOLT_RECORDS);
    if (!thresholds) {
        allocationFailed(host, __LINE__, "SOVAIPMIVOLTTHRESHDATA");
        return;
    }
    auto compare = ipmi::allocTable<CompareEntry>(host, kVoltSensorsHandled);
    if (!compare) {
        allocationFailed(host, __LINE__, "_compare");
        return;
    }
    // These guards are declared after the buffers' owners and so are destroyed before them. Load
    // and the copy loop below use the globals, not the local owners, and must come after this
    // point.
    ipmi::Published<VOLTSENSORTABLE> publishedNames(sVOLSensorTableEx, names.get());
    ipmi::Published<SOVAIPMIVOLTTHRESHDATA> publishedThresholds(VOLThreshData, thresholds.get());
    ipmi::Published<CompareEntry> publishedCompare(_compare, compare.get());

    auto load = model::Model::Load(sVOLSensorTableEx, VOLThreshData);
    if (const auto *failure = std::get_if<settings::Message>(&load)) {
        ipmi::showMessage(host, *failure);
        return;
    }
    auto &loaded = std::get<model::Loaded>(load);
    // The change flags compare with the panel's load-time copy.
    for (size_t i = 0; i < loaded.values.records.size(); ++i) {
        // Copied field by field in CompareEntry's order; the initialiser is positional, so
        // reordering that struct would silently swap thresholds. The copy has to be complete
        // before runPanel lets the user edit.
        const SOVAIPMIVOLTTHRESHDATA &r = loaded.values.records[i];
        _compare[i] = {r.MonitorFlag, r.UpperFatal, r.UpperWarning, r.LowerWarning, r.LowerFatal};
    }
    // Captures nothing and reads _compare at each call, so it works only while publishedCompare is
    // in scope. The index is unchecked and must belong to a record copied above.
    loaded.loadTime = [](DWORD i) {
        const CompareEntry &c = _compare[i];
        return ipmi::Thresholds {c.UpperFatal, c.UpperWarning, c.LowerWarning, c.LowerFatal};
    };
    ipmi::runPanel(g_panel, loaded, version);
}
