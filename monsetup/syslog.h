// Syslog panel: the syslog monitor's interval, "CYCLE" in the registry store,
// and the decisions over it in plain functions. syslog.cpp puts them on the
// screen; SyslogPanel (panels.h) is the entry point.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

inline constexpr int32_t kSyslogDefaultCycle = 300;
inline constexpr int32_t kSyslogMinCycle = 10;
inline constexpr int32_t kSyslogMaxCycle = 3600;

// Reads "CYCLE" into value: 1 on success; 0 on failure (logged), the value
// then unchanged. A value that is not a 4-byte 32-bit number is a failure.
int GetIntervalValue(int32_t *value);
// Stores "CYCLE" as a 32-bit number: 1 on success, 0 on failure (logged).
int SetIntervalValue(int32_t value);

// What the entry shows for the stored value: the default when it lies
// outside the range.
int32_t SyslogShownCycle(int32_t stored);

// OK over the typed text and the value read when the panel opened. A typed
// text that is no number (kit::parseNumber) or lies outside the range gets
// "SYSLOG_SETTING_ERR_ID". A changed value is stored and the monitor woken
// through "Eventlog_Cycle_Event" (when the event is there); a failed store
// gets "STORERR_WRITE_ID" and wakes nothing. notify gets each text ID to
// show. True when the panel closes.
bool SyslogOkPass(int32_t stored, std::string_view typed, const std::function<void(const char *textId)> &notify);
