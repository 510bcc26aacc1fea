// The stand-in's own additions to its registry store, implemented in
// hostbase/registry.cpp (libhostbase.so) for the stand-in's other libraries;
// not part of the agent's interface.
#pragma once

#include "hostbase.h"

extern "C" {
// RegSetValueEx for a secret: the value file is readable by root only (mode
// 0600) from the moment it exists, and stays so when it is replaced.
LONG SovRegSetPrivateValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size);

// Registry writes made between Begin and Commit are stored together with one
// flush to the disk, each value still replaced atomically. libhostbase.so
// holds the batch, so every stand-in library that writes through it shares
// one.
void SovStandinRegBatchBegin(void);
// 1 when every value written since Begin was stored.
int SovStandinRegBatchCommit(void);
}

namespace standin {

// A batch for the life of a scope; commit() reports the result, and a batch
// not committed is committed when the scope ends.
class RegistryBatch {
public:
    RegistryBatch() { SovStandinRegBatchBegin(); }
    ~RegistryBatch()
    {
        if (!committed_)
            SovStandinRegBatchCommit();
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

} // namespace standin
