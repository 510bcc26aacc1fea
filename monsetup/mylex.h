// RAID controller panel: what the panel decides, in plain functions over the
// RAID settings service. mylex.cpp puts them on the screen; MylexPanel
// (panels.h) is the entry point.
#pragma once

#include "mylex_settings.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// How the settings record is allocated and released: calloc and free in the
// console; tests pass their own.
struct MylexRecordMemory {
    void *(*allocate)(size_t count, size_t size) = std::calloc;
    void (*release)(void *p) = std::free;
};

// Reads the interval through the service. The record is allocated here and
// released on every way out. nullopt after show(message) when the panel
// cannot open: the allocation failed or the file could not be read (messages
// titled "Error").
std::optional<int32_t> MylexLoadInterval(const std::function<void(const std::string &message)> &show,
                                         MylexRecordMemory memory = {});

// OK over the typed text and the interval read at opening: an unchanged value
// closes without calling the service; a changed one goes to ResetMylexService,
// whose refusals come back as "MYLEXERR_INTERVAL_ID", "STORERR_WRITE_ID" or
// "STORERR_DAEMON_ID" through notify. A text that is no number
// (kit::parseNumber) gets the interval message without a call. True when the
// panel closes.
bool MylexOkPass(int32_t read, std::string_view typed, const std::function<void(const char *textId)> &notify);
