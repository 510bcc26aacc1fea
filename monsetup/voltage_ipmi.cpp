// Voltage panel: the temperature panel's window and rules over the voltage
// records, with its own texts, sizes, list-move refill and result tests.
#include "voltage_ipmi.h"

#include "autowin.h"
#include "hostbase.h"
#include "ipmi_common.h"
#include "panels.h"

namespace voltage {

VOLTSENSORTABLE *sVOLSensorTableEx = nullptr;
SOVAIPMIVOLTTHRESHDATA *VOLThreshData = nullptr;

namespace {

constexpr char kModule[] = "voltage_ipmi";

char EnableVOL = ' ';
DWORD VOLMonitorFlag = 0;
CompareEntry *_compare = nullptr;

} // namespace

const ipmi::PanelLook kVoltLook = {
    .titleId = "TITTLE_VOL_ID",
    .tabNameId = "MAIN_TABNAME_VOL_ID",
    .sensorId = "VOL_SENSOR_ID",
    .enableId = "VOL_ENABLE_ID",
    .thresholdIds = {"VOL_HFATAL_ID", "VOL_HWARNING_ID", "VOL_LWARNING_ID", "VOL_LFATAL_ID"},
    .listWidth = 22,
    .cellPad = 3,
    .refill = ipmi::Refill::EmptyOnly,
    .startsDisabled = [](DWORD monitorFlag) { return monitorFlag == 0 || monitorFlag == SOV_IPMI_NOT_PRESENT; },
    .writeSucceeded = [](int result) { return result != 0; },
};

namespace {

const ipmi::LoadSteps<VOLTSENSORTABLE, SOVAIPMIVOLTTHRESHDATA> kLoad = {
    .module = kModule,
    .kind = "voltage",
    .handled = kVoltSensorsHandled,
    .location = GetIpmiVoltLocation,
    .thresholds = VoltGetIpmiThreshold,
    // Any nonzero result, negative ones included, is a success.
    .thresholdsSucceeded = [](int result) { return result != 0; },
    .locationFailed = "GetIpmiVoltLocation failed.",
    .thresholdsFailed = "VoltGetIpmiThreshold failed.",
    .line = __LINE__,
};

void ListFunc(newtComponent list, void *);

ipmi::Panel<SOVAIPMIVOLTTHRESHDATA> g_panel = {
    .look = &kVoltLook,
    .write = VoltpSetIpmiThreshold,
    .enable = &EnableVOL,
    .monitorFlagAtOpening = &VOLMonitorFlag,
    .listFunc = ListFunc,
    .checkBoxFunc = CheckBoxCallFunc,
};

void ListFunc(newtComponent list, void *) { ipmi::moveList(g_panel, list); }

void allocationFailed(const ipmi::Host &host, int line, const char *table)
{
    SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kModule, line, "malloc %s failed.", table);
    ipmi::show(host, "ERROR", " ok ", "malloc error");
}

} // namespace

void InitVOLData() { ipmi::prepareRecords(std::span(VOLThreshData, kVoltSensorsHandled)); }

int GetVOLValue(DWORD *SenNum)
{
    InitVOLData();
    return ipmi::loadTables(kLoad, sVOLSensorTableEx, VOLThreshData, SenNum);
}

void CheckBoxCallFunc(newtComponent, void *) { ipmi::applyCheckBox(g_panel); }

} // namespace voltage

void VoltagePanel(int32_t version) { voltage::VoltagePanelOn(version, {}); }

void voltage::VoltagePanelOn(int32_t version, const ipmi::Host &host)
{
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
    ipmi::Published<VOLTSENSORTABLE> publishedNames(sVOLSensorTableEx, names.get());
    ipmi::Published<SOVAIPMIVOLTTHRESHDATA> publishedThresholds(VOLThreshData, thresholds.get());
    ipmi::Published<CompareEntry> publishedCompare(_compare, compare.get());

    DWORD SenNum = 0;
    if (GetVOLValue(&SenNum) == 0) {
        ipmi::showMessage(host, kVoltLook.tabNameId, "IPMISENSOR_GET_ID");
        return;
    }
    for (DWORD i = 0; i < SenNum; ++i) {
        const SOVAIPMIVOLTTHRESHDATA &r = VOLThreshData[i];
        _compare[i] = {r.MonitorFlag, r.UpperFatal, r.UpperWarning, r.LowerWarning, r.LowerFatal};
    }
    ipmi::runPanel(
        g_panel, VOLThreshData, SenNum,
        [](DWORD i) {
            const CompareEntry &c = _compare[i];
            return ipmi::Thresholds {c.UpperFatal, c.UpperWarning, c.LowerWarning, c.LowerFatal};
        },
        ipmi::sensorNames(sVOLSensorTableEx, SenNum), version);
}
