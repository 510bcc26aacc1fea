// The journal's functions of libsystemd, loaded the first time they are
// asked for, not linked: libsystemd and what it needs cost a program more to
// load than everything else it loads, so a run that neither sends nor reads
// an entry never loads it.
#pragma once

#include <systemd/sd-journal.h>

namespace journal {

struct Library {
    decltype(&::sd_journal_sendv) sendv;
    decltype(&::sd_journal_open) open;
    decltype(&::sd_journal_close) close;
    decltype(&::sd_journal_get_usage) usage;
    decltype(&::sd_journal_add_match) addMatch;
    decltype(&::sd_journal_seek_head) seekHead;
    decltype(&::sd_journal_seek_realtime_usec) seekRealtime;
    decltype(&::sd_journal_next) next;
    decltype(&::sd_journal_get_realtime_usec) realtime;
    decltype(&::sd_journal_get_data) data;
};

// The functions, or null when libsystemd, or one of them, cannot be loaded.
const Library *Functions();

} // namespace journal
