// Entry points of the console's panels. Each builds, runs and tears down its
// own window and returns to the tab menu.
#pragma once

#include <cstdint>

void GeneralPanel();
void CpuPanel();
void SyslogPanel();
void StoragePanel(int32_t version);
void FilePanel();
void LanPanel();
void MylexPanel();
void OFLMUPanel_IPMI();
void TemperaturePanel_IPMI(int32_t version);
void VoltagePanel(int32_t version);
void WDTPanel();
void ShutdownPanel();
