// Storage panel and its threshold sub-panel: what they decide, in plain
// functions over the storage settings records. storage.cpp puts them on the
// screen; StoragePanel (panels.h) is the entry point.
#pragma once

#include "storage_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Interval bounds of the storage monitor, in seconds.
inline constexpr int32_t kStorageIntervalMin = 1;
inline constexpr int32_t kStorageIntervalMax = 3600;

// Reads the interval and the tables (HD and value hold
// SOV_STORAGE_MAX_DEVICES entries) through the settings service. False when
// the read fails or the service reports a device count the tables cannot
// hold (logged): the first name is then "none" and count 0.
bool StorageReadTables(LONG &interval, LONG &count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value);

// The interval entry's value when it is a number from 1 to 3600; nothing
// otherwise (the entry is then answered with the interval message).
std::optional<int32_t> StorageInterval(std::string_view entry);

// Validity rule of one device: fatal > warning >= 0 in all four kinds,
// monitored or not. 0 when it holds, -1 when not.
int check_threshold(const SOV_STORAGE_THRESHOLD &device);

// Whether the working copy differs from the stored thresholds: 1 or 0. A kind
// that is not monitored first gets its stored thresholds back in the working
// copy, so only a monitored kind's thresholds count as edits.
int threshold_changed(SOV_STORAGE_THRESHOLD &working, const SOV_STORAGE_THRESHOLD &stored);

// What the fatal and warning entries hold.
struct StorageEntries {
    std::string fatal;
    std::string warning;
};

// The entries of a kind.
StorageEntries StorageEntriesOf(const SOV_STORAGE_KIND &kind);

// A move in the error-kind list keeps the kind being left. Ticked: its
// thresholds become the entries' values, and an entry that holds no number
// (kit::parseNumber) is refilled from the stored thresholds of that kind.
// Clear: the entries are not taken. The enable flag follows the box either
// way.
void StorageKeepKind(SOV_STORAGE_KIND &working, const SOV_STORAGE_KIND &stored, bool ticked,
                     const StorageEntries &entries);

// How the sub-panel's OK ended.
enum class StorageSubPanelResult {
    kEmptyEntry, // a monitored kind's entry holds no number: nothing changed
    kInvalid,    // the device breaks the validity rule: nothing stored
    kStored,     // the working copy is now the device's stored thresholds
};

struct StorageSubPanelVerdict {
    StorageSubPanelResult result;
    int changed; // threshold_changed's answer (0 after an empty entry)
};

// The sub-panel's OK for the shown kind: takes the entries and the box into
// the working copy, tests for a change, judges the device and on success
// copies the working copy into the stored thresholds.
StorageSubPanelVerdict StorageSubPanelOk(SOV_STORAGE_THRESHOLD &working, SOV_STORAGE_THRESHOLD &stored, int kind,
                                         bool ticked, const StorageEntries &entries);

// The sub-panel's window title: the device name followed by the suffix, cut
// to at most 111 bytes without splitting a UTF-8 character.
std::string StorageSubPanelTitle(std::string_view device, std::string_view suffix);
