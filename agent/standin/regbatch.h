// Stand-in internal (not part of the agent's interface): registry writes made
// between Begin and Commit are stored together with one flush to the disk,
// each value still replaced atomically. libhostbase.so holds the batch, so
// every stand-in library that writes through it shares one.
#pragma once

extern "C" {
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
