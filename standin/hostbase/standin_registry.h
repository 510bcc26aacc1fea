// The stand-in's own additions to its registry store, implemented in
// hostbase/registry.cpp (libhostbase.so) for the stand-in's other libraries;
// not part of the agent's interface.
//
// The registry store is one area of standin/records.h. Values written between
// Begin and Commit are one record: Commit stores them together under the
// store's lock (the intent first when more than one value changes), so a
// reader or a writer after it sees the old record or the new one, never a
// mix. Values read between ReadBegin and ReadEnd are read under the lock held
// shared, so they too are one record. libhostbase.so holds the batch, so
// every stand-in library that writes through it shares one.
#pragma once

#include "agentlib/hostbase.h"

// Exported from libhostbase.so for the other stand-in libraries.
#pragma GCC visibility push(default)
extern "C" {
// RegSetValueEx for a secret: the value file is readable by root only (mode
// 0600) from the moment it exists, and stays so when it is replaced.
LONG SovRegSetPrivateValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size);
}

extern "C" {
void SovStandinRegBatchBegin(void);
// 1 when every value written since Begin was stored.
int SovStandinRegBatchCommit(void);
// Drops the values written since Begin: nothing of them is stored.
void SovStandinRegBatchAbandon(void);
// Scopes nest; the lock is held from the outermost Begin to its End.
void SovStandinRegReadBegin(void);
void SovStandinRegReadEnd(void);
}
#pragma GCC visibility pop

namespace standin {

// A batch for the life of a scope; commit() reports the result, and a batch
// not committed is dropped when the scope ends (half a record is never
// stored).
class RegistryBatch {
public:
    RegistryBatch() { SovStandinRegBatchBegin(); }
    ~RegistryBatch()
    {
        if (!committed_)
            SovStandinRegBatchAbandon();
    }
    RegistryBatch(const RegistryBatch &) = delete;
    RegistryBatch &operator=(const RegistryBatch &) = delete;
    bool commit()
    {
        committed_ = true;
        return SovStandinRegBatchCommit() == 1;
    }

private:
    bool committed_ = false;
};

// A record read for the life of a scope.
class RegistryRead {
public:
    RegistryRead() { SovStandinRegReadBegin(); }
    ~RegistryRead() { SovStandinRegReadEnd(); }
    RegistryRead(const RegistryRead &) = delete;
    RegistryRead &operator=(const RegistryRead &) = delete;
};

} // namespace standin
