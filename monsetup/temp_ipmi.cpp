// Temperature panel.
#include "monsetup/temp_ipmi.h"

#include "kit/autowin.h"
#include "monsetup/ipmi_common.h"
#include "monsetup/panels.h"

#include <variant>

// Null until TemperaturePanelOn publishes its buffers here. InitTempData and GetTempValue reach
// the tables only through these two globals, so neither may run before that.
TEMPSENSORTABLE *sTempSensorTableEx = nullptr;
SOVAIPMITEMPTHRESHDATA *TempThreshData = nullptr;

namespace {

namespace model = settings::temperature;

// The check box's character, a space while unmarked; g_panel hands out its address, so it has to
// outlive every window that uses it.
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
    .startsDisabled = [](DWORD monitorFlag) { return monitorFlag == 0; },
};

namespace {

// The newt callbacks below ignore their data pointer and find the panel through this object, which
// is why it has file scope.
ipmi::Panel<SOVAIPMITEMPTHRESHDATA> g_panel = {
    .look = &kTempLook,
    .refill = model::kArea.refill,
    .check = model::Model::Check,
    .store = model::Model::Store,
    .enable = &EnableTemp,
    .monitorFlagAtOpening = &TempMonitorFlag,
    .listFunc = ListFunc,
    .checkBoxFunc = ChkBoxCallFunc,
};

} // namespace

void InitTempData() { settings::sensors::prepareRecords(std::span(TempThreshData, kTempSensorsHandled)); }

int GetTempValue(DWORD *SenNum)
{
    return settings::sensors::loadTables(model::kArea.load, sTempSensorTableEx, TempThreshData, SenNum);
}

void ListFunc(newtComponent list, void *) { ipmi::moveList(g_panel, list); }

void ChkBoxCallFunc(newtComponent, void *) { ipmi::applyCheckBox(g_panel); }

void TemperaturePanel_IPMI(int32_t version) { TemperaturePanelOn(version, {}); }

void TemperaturePanelOn(int32_t version, const ipmi::Host &host)
{
    // Each allocation runs only if the one before it succeeded, so a failure at any step leaves
    // loadTime null and the single test below covers all three.
    auto thresholds = ipmi::allocTable<SOVAIPMITEMPTHRESHDATA>(host, SOV_IPMI_TEMP_RECORDS);
    auto names = thresholds ? ipmi::allocTable<TEMPSENSORTABLE>(host, SOV_IPMI_TEMP_RECORDS) : nullptr;
    auto loadTime = names ? ipmi::allocTable<ipmi::Thresholds>(host, kTempSensorsHandled) : nullptr;
    if (!loadTime) {
        ipmi::show(host, "Error", "ok", "malloc error!");
        return;
    }
    // Declared after the buffers' owners, so these are destroyed first, while the buffers still
    // exist. Load below is passed the globals and therefore needs them set.
    ipmi::Published<SOVAIPMITEMPTHRESHDATA> publishedThresholds(TempThreshData, thresholds.get());
    ipmi::Published<TEMPSENSORTABLE> publishedNames(sTempSensorTableEx, names.get());

    auto load = model::Model::Load(sTempSensorTableEx, TempThreshData);
    if (const auto *failure = std::get_if<settings::Message>(&load)) {
        ipmi::showMessage(host, *failure);
        return;
    }
    auto &loaded = std::get<model::Loaded>(load);
    // The change flags compare with the panel's load-time copy.
    for (size_t i = 0; i < loaded.values.records.size(); ++i)
        loadTime[i] = ipmi::thresholdsOf(loaded.values.records[i]);
    // The lambda holds a bare pointer into loadTime, which outlives loaded because it is declared
    // earlier. The index is not checked: it must be below the number of records copied above.
    loaded.loadTime = [copy = loadTime.get()](DWORD i) { return copy[i]; };
    ipmi::runPanel(g_panel, loaded, version);
}
