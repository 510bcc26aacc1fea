// The tools' one settings lock: every front end (the console's OK, sovmonctl
// set and import, and through sovmonctl the Ansible module) stores settings
// while holding it, so that two writers never interleave and a writer that
// reads an area, applies its keys and stores it loses no other writer's
// change. The agent's libraries offer no such lock; the file belongs to the
// tools: <agent dir>/run/sovsettings.lock (flock, exclusive), made mode 0644
// when first needed.
//
// A hold lasts as long as the StoreLock object. Holds nest within a process:
// while one is held a further Take is the same hold (sovmonctl holds the lock
// from before it reads an area until the area is stored, and the model's
// Store it calls takes it again).
#pragma once

#include <optional>
#include <string>

namespace settings {

// The lock file's path.
std::string StoreLockPath();

class StoreLock {
public:
    // Waits until the lock is held. Nullopt, with why in English, when the
    // lock file cannot be opened or locked.
    static std::optional<StoreLock> Take(std::string &why);

    StoreLock(StoreLock &&other) noexcept : held_(other.held_) { other.held_ = false; }
    StoreLock &operator=(StoreLock &&) = delete;
    StoreLock(const StoreLock &) = delete;
    ~StoreLock();

private:
    StoreLock() = default;
    bool held_ = true;
};

// The hold every model's Store takes for its writes (the console's OK store
// pass): the lock, or, when it cannot be taken, a log line and the store
// goes on as it would without the lock.
class StoreHold {
public:
    StoreHold();

private:
    std::string why_;
    std::optional<StoreLock> lock_;
};

} // namespace settings
