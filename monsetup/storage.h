// Storage panel and its threshold sub-panel: the screen over the storage
// settings model (settings/storage.h), which holds the rules; here the
// entries' texts become its numbers. StoragePanel (panels.h) is the entry
// point.
#pragma once

// The model has the same file name as this screen module.
#include "agentlib/storage_settings.h"
#include "settings/storage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int32_t kStorageIntervalMin = settings::storage::kIntervalMin;
inline constexpr int32_t kStorageIntervalMax = settings::storage::kIntervalMax;

// The interval entry's value when it is a number from 1 to 3600; nothing
// otherwise (the entry is then answered with the interval message).
std::optional<int32_t> StorageInterval(std::string_view entry);

// What the fatal and warning entries hold.
struct StorageEntries {
    std::string fatal;
    std::string warning;
};

// The entries of a kind.
StorageEntries StorageEntriesOf(const SOV_STORAGE_KIND &kind);

// A move in the error-kind list keeps the kind being left: the entries read
// with kit::parseNumber, then settings::storage::KeepKind.
void StorageKeepKind(SOV_STORAGE_KIND &working, const SOV_STORAGE_KIND &stored, bool ticked,
                     const StorageEntries &entries);

// The sub-panel's OK for the shown kind: the entries read with
// kit::parseNumber, then settings::storage::SubPanelOk.
settings::storage::SubPanelVerdict StorageSubPanelOk(SOV_STORAGE_THRESHOLD &working, SOV_STORAGE_THRESHOLD &stored,
                                                     int kind, bool ticked, const StorageEntries &entries);

// The sub-panel's window title: the device name followed by the suffix, cut
// to at most 111 bytes without splitting a UTF-8 character.
std::string StorageSubPanelTitle(std::string_view device, std::string_view suffix);
