// Temperature panel.
#include "temp_ipmi.h"

#include "autowin.h"
#include "ipmi_common.h"
#include "panels.h"

TEMPSENSORTABLE *sTempSensorTableEx = nullptr;
SOVAIPMITEMPTHRESHDATA *TempThreshData = nullptr;

namespace {

char EnableTemp = ' ';
DWORD TempMonitorFlag = 0;

} // namespace

const ipmi::PanelLook kTempLook = {
    .titleId = "TITTLE_TEMP_ID",
    .tabNameId = "MAIN_TABNAME_TEMP_ID",
    .sensorId = "TEMP_SENSOR_ID",
    .enableId = "TEMP_ENABLE_ID",
    .thresholdIds = {"TEMP_HFATAL_ID", "TEMP_HWARNING_ID", "TEMP_LWARNING_ID", "TEMP_LFATAL_ID"},
    .listWidth = 27,
    .cellPad = 2,
    .refill = ipmi::Refill::FromFirstEmpty,
    .startsDisabled = [](DWORD monitorFlag) { return monitorFlag == 0; },
    .writeSucceeded = [](int result) { return result > 0; },
};

namespace {

const ipmi::LoadSteps<TEMPSENSORTABLE, SOVAIPMITEMPTHRESHDATA> kLoad = {
    .module = "temp_ipmi",
    .kind = "temperature",
    .handled = kTempSensorsHandled,
    .location = GetIpmiTempLocation,
    .thresholds = TempGetIpmiThreshold,
    .thresholdsSucceeded = [](int result) { return result > 0; },
    .locationFailed = "Get IPMI Temperature name failed.\n",
    .thresholdsFailed = "Get IPMI Temperature threshold failed.\n",
    .line = __LINE__,
};

ipmi::Panel<SOVAIPMITEMPTHRESHDATA> g_panel = {
    .look = &kTempLook,
    .write = TempSetIpmiThreshold,
    .enable = &EnableTemp,
    .monitorFlagAtOpening = &TempMonitorFlag,
    .listFunc = ListFunc,
    .checkBoxFunc = ChkBoxCallFunc,
};

} // namespace

void InitTempData() { ipmi::prepareRecords(std::span(TempThreshData, kTempSensorsHandled)); }

int GetTempValue(DWORD *SenNum)
{
    InitTempData();
    return ipmi::loadTables(kLoad, sTempSensorTableEx, TempThreshData, SenNum);
}

void ListFunc(newtComponent list, void *) { ipmi::moveList(g_panel, list); }

void ChkBoxCallFunc(newtComponent, void *) { ipmi::applyCheckBox(g_panel); }

void TemperaturePanel_IPMI(int32_t version) { TemperaturePanelOn(version, {}); }

void TemperaturePanelOn(int32_t version, const ipmi::Host &host)
{
    auto thresholds = ipmi::allocTable<SOVAIPMITEMPTHRESHDATA>(host, SOV_IPMI_TEMP_RECORDS);
    auto names = thresholds ? ipmi::allocTable<TEMPSENSORTABLE>(host, SOV_IPMI_TEMP_RECORDS) : nullptr;
    auto loaded = names ? ipmi::allocTable<ipmi::Thresholds>(host, kTempSensorsHandled) : nullptr;
    if (!loaded) {
        ipmi::show(host, "Error", "ok", "malloc error!");
        return;
    }
    ipmi::Published<SOVAIPMITEMPTHRESHDATA> publishedThresholds(TempThreshData, thresholds.get());
    ipmi::Published<TEMPSENSORTABLE> publishedNames(sTempSensorTableEx, names.get());

    DWORD SenNum = 0;
    if (GetTempValue(&SenNum) == 0) {
        ipmi::showMessage(host, kTempLook.tabNameId, "IPMISENSOR_GET_ID");
        return;
    }
    for (DWORD i = 0; i < SenNum; ++i)
        loaded[i] = ipmi::thresholdsOf(TempThreshData[i]);
    ipmi::runPanel(
        g_panel, TempThreshData, SenNum, [copy = loaded.get()](DWORD i) { return copy[i]; },
        ipmi::sensorNames(sTempSensorTableEx, SenNum), version);
}
