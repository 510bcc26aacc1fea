// Registry store on disk under <agent>/registry. A key is a directory named in
// upper case; a value is a file "V_" + upper-case name holding an 8-character
// type header followed by the data (see standin/README.md).
#include "agentlib/hostbase.h"
#include "standin/base/logging.h"
#include "standin/base/records.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"
#include "standin/hostbase/standin_registry.h"

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

struct sov_regkey {
    static constexpr uint32_t kMagic = 0x52454b59; // "REKY"
    uint32_t magic = kMagic;
    std::string dir;
};

namespace {

constexpr const char *kSource = "registry";

// A test fault "<operation>:throw" makes the operation throw where it starts,
// so tests see that no exception leaves the library.
void throwIfAsked(const char *operation)
{
    if (standin::faultRequested(std::string(operation) + ":throw"))
        throw std::runtime_error("test fault");
}

} // namespace

namespace {

constexpr std::string_view kHeaderSz = "SZ      ";
constexpr std::string_view kHeaderDword = "DWORD   ";
constexpr std::string_view kHeaderBinary = "BINARY  ";
constexpr size_t kHeaderLen = 8;
constexpr size_t kMaxName = 255;
// A value file holds one value (a text, a number, or bytes as hexadecimal
// digits): no read takes more than this, and a value whose file would be
// larger is refused when it is written, so every stored value reads back.
constexpr size_t kValueFileCap = 64 * 1024;

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isDir(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Directory of a handle, or nullopt for a handle that is neither the root
// nor one we issued.
std::optional<std::string> keyDir(HKEY key)
{
    if (key == SOV_HKEY_LOCAL_MACHINE_VALUE)
        return standin::treePath("registry/HKEY_LOCAL_MACHINE");
    if (key == nullptr || key->magic != sov_regkey::kMagic)
        return std::nullopt;
    return key->dir;
}

// Appends the sub-key path to base. Names may be separated by '/' or '\';
// empty, "." and ".." names are refused so that a key never leaves the store.
std::optional<std::string> joinKeyPath(const std::string &base, const char *subKey)
{
    std::string out = base;
    if (subKey == nullptr || subKey[0] == '\0')
        return out;
    std::string_view rest(subKey);
    for (;;) {
        size_t sep = rest.find_first_of("/\\");
        std::string_view name = rest.substr(0, sep);
        if (name.empty() || name == "." || name == ".." || name.size() > kMaxName)
            return std::nullopt;
        out += '/';
        out += upper(name);
        if (sep == std::string_view::npos)
            break;
        rest.remove_prefix(sep + 1);
    }
    return out;
}

std::optional<std::string> valuePath(HKEY key, const char *valueName)
{
    auto dir = keyDir(key);
    if (!dir)
        return std::nullopt;
    std::string_view name = valueName != nullptr ? valueName : "";
    if (name.size() > kMaxName || name.find('/') != std::string_view::npos)
        return std::nullopt;
    return *dir + "/V_" + upper(name);
}

struct Decoded {
    DWORD type;
    std::vector<BYTE> bytes;
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<Decoded> decode(const std::string &file)
{
    if (file.size() < kHeaderLen)
        return std::nullopt;
    std::string_view header(file.data(), kHeaderLen);
    std::string_view body(file.data() + kHeaderLen, file.size() - kHeaderLen);
    if (!body.empty() && body.back() == '\n')
        body.remove_suffix(1);
    Decoded d {};
    if (header == kHeaderSz) {
        d.type = REG_SZ;
        d.bytes.assign(body.begin(), body.end());
        d.bytes.push_back(0);
        return d;
    }
    if (header == kHeaderDword) {
        auto v = standin::parseNumber<uint32_t>(body);
        if (!v)
            return std::nullopt;
        DWORD w = *v;
        d.type = REG_DWORD;
        d.bytes.resize(4);
        std::memcpy(d.bytes.data(), &w, 4);
        return d;
    }
    if (header == kHeaderBinary) {
        if (body.size() % 2 != 0)
            return std::nullopt;
        d.type = REG_BINARY;
        for (size_t i = 0; i < body.size(); i += 2) {
            int hi = hexDigit(body[i]), lo = hexDigit(body[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            d.bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
        return d;
    }
    return std::nullopt;
}

// The values written between SovStandinRegBatchBegin and Commit, and the
// parents of the keys made meanwhile: they are flushed with the values, at
// Commit, rather than one by one as each key is made.
struct Batch {
    bool open = false;
    std::vector<standin::FileWrite> files;
    std::vector<std::string> madeKeyParents;
    std::vector<std::string> madeKeys; // listed in g_madeUnflushed
};
thread_local Batch g_batch;

// Keys made by the open batches of this process's threads, their entries not
// on the device until those batches are stored. A batch that writes under
// one of them flushes that entry with its own values, rather than depend on
// the batch that made it (which may be stored after it). The mutex is held
// while a batch makes keys, so that a key is listed before another thread
// can find it.
std::mutex g_madeMutex;
std::multiset<std::string> g_madeUnflushed;

// Makes the key directory dir under base for the open batch, and takes into
// the batch the entries of keys on its path that batches have made and not
// yet stored.
bool makeKeyInBatch(const std::string &base, const std::string &dir, bool exists)
{
    std::lock_guard guard(g_madeMutex);
    const size_t before = g_batch.madeKeyParents.size();
    if (!exists && !standin::makeDirs(dir, &g_batch.madeKeyParents))
        return false;
    const std::set<std::string> madeIn(g_batch.madeKeyParents.begin() + static_cast<std::ptrdiff_t>(before),
                                       g_batch.madeKeyParents.end());
    for (std::string key = dir; key.size() > base.size(); key = standin::directoryOf(key)) {
        const std::string parent = standin::directoryOf(key);
        if (madeIn.count(parent) != 0) {
            g_madeUnflushed.insert(key);
            g_batch.madeKeys.push_back(key);
        } else if (g_madeUnflushed.count(key) != 0) {
            g_batch.madeKeyParents.push_back(parent);
        }
    }
    return true;
}

// The batch's keys are stored (or it was dropped): no longer listed.
void settleMadeKeys(const Batch &batch)
{
    std::lock_guard guard(g_madeMutex);
    for (const std::string &key : batch.madeKeys)
        if (auto listed = g_madeUnflushed.find(key); listed != g_madeUnflushed.end())
            g_madeUnflushed.erase(listed);
}

LONG openOrCreate(HKEY root, const char *subKey, HKEY *result, bool create, DWORD *disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    auto base = keyDir(root);
    if (!base)
        return ERROR_INVALID_HANDLE;
    auto dir = joinKeyPath(*base, subKey);
    if (!dir)
        return ERROR_INVALID_PARAMETER;
    bool existed = isDir(*dir);
    if (!existed) {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        if (standin::faultRequested("RegCreateKeyEx"))
            return ERROR_ACCESS_DENIED;
    }
    if (g_batch.open ? !makeKeyInBatch(*base, *dir, existed) : !existed && !standin::makeDirs(*dir))
        return ERROR_ACCESS_DENIED;
    if (disposition != nullptr)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    auto *key = new sov_regkey;
    key->dir = *dir;
    *result = key;
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LONG RegOpenKeyEx(HKEY root, const char *subKey, DWORD, DWORD, HKEY *result)
{
    return standin::guarded(kSource, "RegOpenKeyEx", LONG {ERROR_ACCESS_DENIED},
                            [&] { return openOrCreate(root, subKey, result, false, nullptr); });
}

extern "C" LONG RegCreateKeyEx(HKEY root, const char *subKey, DWORD, const char *, DWORD, DWORD, void *, HKEY *result,
                               DWORD *disposition)
{
    return standin::guarded(kSource, "RegCreateKeyEx", LONG {ERROR_ACCESS_DENIED},
                            [&] { return openOrCreate(root, subKey, result, true, disposition); });
}

namespace {

LONG queryValue(HKEY key, const char *valueName, DWORD *type, BYTE *data, DWORD *size)
{
    throwIfAsked("RegQueryValueEx");
    auto path = valuePath(key, valueName);
    if (!path)
        return keyDir(key) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    const standin::ReadResult file = standin::readBounded(*path, kValueFileCap);
    if (!file.text) {
        if (file.error != standin::ReadError::Missing)
            standin::logLine("registry", SOV_LOG_SYSFAIL, __LINE__,
                             "RegQueryValueEx: cannot read " + *path + ": " + file.reason());
        return ERROR_FILE_NOT_FOUND;
    }
    auto value = decode(*file.text);
    if (!value)
        return ERROR_INVALID_DATA;
    if (type != nullptr)
        *type = value->type;
    DWORD needed = static_cast<DWORD>(value->bytes.size());
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty value has no bytes to copy (and its buffer may be null).
    if (needed > 0)
        std::memcpy(data, value->bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LONG RegQueryValueEx(HKEY key, const char *valueName, DWORD *, DWORD *type, BYTE *data, DWORD *size)
{
    return standin::guarded(kSource, "RegQueryValueEx", LONG {ERROR_INVALID_DATA},
                            [&] { return queryValue(key, valueName, type, data, size); });
}

namespace {

// The store is one area (standin/records.h): every write holds its lock
// exclusively, and the services hold it shared while they read a record.
std::string lockPath() { return standin::treePath("registry/store.lock"); }

std::optional<standin::AreaLock> takeLock(standin::Access access)
{
    std::string why;
    auto lock = standin::AreaLock::take(lockPath(), access, why);
    if (!lock)
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "registry", __LINE__, "%s", why.c_str());
    else if (lock->rolledForward())
        SovLog(g_debug_flag, "registry", __LINE__, "completed a record a stopped writer left half written");
    return lock;
}

// The threads of this process whose records wait to be written. The thread
// that writes a group hands the others the steps of its files (they would
// only wait otherwise), so a group's files are written and flushed at once
// and no thread is started for it. One mutex guards the group and its steps.
struct Pending;
// The steps of one pass of a group's files (standin::Spread).
struct Steps {
    const std::function<void(size_t)> *work = nullptr;
    size_t count = 0;
    size_t next = 0;    // the first step no thread has taken
    size_t running = 0; // threads at work on the steps
    std::exception_ptr failure;
};
// Threads at work on a pass at once, the writer's among them: beyond this
// many, files made at once in one file system slow each other down.
constexpr size_t kStepThreads = 16;
std::mutex g_groupMutex;
std::condition_variable g_groupChanged; // a group written, steps handed out or done
std::vector<Pending *> g_waiting;       // records waiting for the next group
bool g_writing = false;                 // a group is being written
Steps *g_steps = nullptr;               // the steps of the group being written

// Takes steps until none is left (hold is g_groupMutex, held on entry and
// on return).
void takeSteps(Steps &steps, std::unique_lock<std::mutex> &hold)
{
    ++steps.running;
    while (steps.next < steps.count) {
        const size_t i = steps.next++;
        hold.unlock();
        std::exception_ptr failure;
        try {
            (*steps.work)(i);
        } catch (...) {
            failure = std::current_exception();
        }
        hold.lock();
        if (failure && !steps.failure) {
            steps.failure = failure;
            steps.next = steps.count; // the steps not begun are not taken
        }
    }
    if (--steps.running == 0)
        g_groupChanged.notify_all();
}

// The Spread of the thread writing a group: its steps taken by it and by
// every thread waiting meanwhile.
void spreadOverWaiting(size_t count, const std::function<void(size_t)> &work)
{
    Steps steps;
    steps.work = &work;
    steps.count = count;
    std::unique_lock hold(g_groupMutex);
    g_steps = &steps;
    g_groupChanged.notify_all();
    takeSteps(steps, hold);
    g_groupChanged.wait(hold, [&] { return steps.running == 0; });
    g_steps = nullptr;
    if (steps.failure)
        std::rethrow_exception(steps.failure);
}

const standin::Spread kSpread = spreadOverWaiting;

// Removes what killed writers left in the key directories a write is about
// to change (the lock is held exclusively).
void removeStaleTemporaries(const standin::AreaLock &lock, std::span<const standin::FileWrite> files)
{
    std::set<std::string> unique;
    for (const standin::FileWrite &f : files)
        unique.insert(standin::directoryOf(f.path));
    const std::vector<std::string> dirs(unique.begin(), unique.end());
    standin::spreadOver(kSpread, dirs.size(), [&](size_t i) {
        for (const std::string &removed : lock.removeStaleTemporaries(dirs[i], "V_", false))
            SovLog(g_debug_flag, "registry", __LINE__, "removed %s, left by a writer that was stopped",
                   removed.c_str());
    });
}

// Flushes the parents of keys made for a batch that stores no value.
bool flushKeyParents(const std::vector<std::string> &parents)
{
    std::set<std::string> dirs(parents.begin(), parents.end());
    bool ok = true;
    for (const std::string &dir : dirs)
        ok = standin::flushDirectory(dir) && ok;
    return ok;
}

// Writes the values as one record under the store's lock: values that
// already hold their bytes are left alone (compared under the lock, so a
// record never mixes with one stored meanwhile). madeKeyParents (keys made
// for the record) are flushed with the values' directories.
bool writeLocked(std::vector<standin::FileWrite> files, const std::vector<std::string> &madeKeyParents)
{
    auto lock = takeLock(standin::Access::Exclusive);
    if (!lock)
        return false;
    removeStaleTemporaries(*lock, files);
    std::vector<standin::FileWrite> changed;
    for (standin::FileWrite &f : files) {
        // A later write of the same value in one batch takes its place.
        std::erase_if(changed, [&](const standin::FileWrite &c) { return c.path == f.path; });
        changed.push_back(std::move(f));
    }
    std::vector<char> same(changed.size(), 0);
    standin::spreadOver(kSpread, changed.size(), [&](size_t i) {
        const standin::FileWrite &f = changed[i];
        same[i] = f.mode == standin::kFileMode && standin::readFile(f.path, kValueFileCap) == f.content;
    });
    std::vector<standin::FileWrite> toWrite;
    for (size_t i = 0; i < changed.size(); ++i)
        if (same[i] == 0)
            toWrite.push_back(std::move(changed[i]));
    if (toWrite.empty())
        return flushKeyParents(madeKeyParents);
    return lock->writeRecord(toWrite, madeKeyParents, kSpread);
}

// A record handed to the store, waiting to be written.
struct Pending {
    std::vector<standin::FileWrite> files;
    std::vector<std::string> madeKeyParents;
    bool done = false;
    bool stored = false;
};

// Writes a group: all its records as one record, so that they share the
// store's lock and its flushes (a record is still old or new, and each is
// on the device when its caller hears it stored). When that fails, each is
// written again alone (a record left half written is completed first), so
// that every caller hears what became of its own record.
void writeGroup(std::span<Pending *const> group)
{
    if (group.size() == 1) {
        group[0]->stored = writeLocked(std::move(group[0]->files), group[0]->madeKeyParents);
        return;
    }
    std::vector<standin::FileWrite> files;
    std::vector<std::string> parents;
    for (const Pending *p : group) {
        files.insert(files.end(), p->files.begin(), p->files.end());
        parents.insert(parents.end(), p->madeKeyParents.begin(), p->madeKeyParents.end());
    }
    const bool stored = writeLocked(std::move(files), parents);
    for (Pending *p : group)
        p->stored = stored || writeLocked(std::move(p->files), p->madeKeyParents);
}

// Writes the values as one record (see writeLocked), together with the
// records other threads of the process hand in meanwhile: the first thread
// to find no group being written writes every record waiting then as one
// group; the others wait, taking its steps, until theirs is written.
bool storeRecord(std::vector<standin::FileWrite> files, const std::vector<std::string> &madeKeyParents = {})
{
    if (files.empty())
        return flushKeyParents(madeKeyParents);
    Pending mine {std::move(files), madeKeyParents};
    std::unique_lock hold(g_groupMutex);
    g_waiting.push_back(&mine);
    for (;;) {
        if (mine.done)
            return mine.stored;
        if (!g_writing)
            break;
        if (g_steps != nullptr && g_steps->next < g_steps->count && g_steps->running < kStepThreads)
            takeSteps(*g_steps, hold);
        else
            g_groupChanged.wait(hold);
    }
    g_writing = true;
    const std::vector<Pending *> group = std::exchange(g_waiting, {});
    hold.unlock();
    std::exception_ptr failure;
    try {
        writeGroup(group);
    } catch (...) {
        failure = std::current_exception();
    }
    hold.lock();
    for (Pending *p : group)
        p->done = true;
    g_writing = false;
    g_groupChanged.notify_all();
    if (failure)
        std::rethrow_exception(failure); // the others heard their records not stored
    return mine.stored;
}

struct ReadScope {
    int depth = 0;
    std::optional<standin::AreaLock> lock;
};
thread_local ReadScope g_read;

} // namespace

extern "C" void SovStandinRegBatchBegin(void)
{
    settleMadeKeys(g_batch); // a batch begun again without its end
    g_batch = {};
    g_batch.open = true;
}

extern "C" int SovStandinRegBatchCommit(void)
{
    Batch batch = std::move(g_batch);
    g_batch = {};
    const int stored = standin::guarded(kSource, "SovStandinRegBatchCommit", 0, [&] {
        return storeRecord(std::move(batch.files), batch.madeKeyParents) ? 1 : 0;
    });
    settleMadeKeys(batch);
    return stored;
}

extern "C" void SovStandinRegBatchAbandon(void)
{
    Batch batch = std::move(g_batch);
    g_batch = {};
    // The keys made stay, as RegCreateKeyEx said they would.
    standin::guarded(kSource, "SovStandinRegBatchAbandon", 0, [&] { return flushKeyParents(batch.madeKeyParents); });
    settleMadeKeys(batch);
}

extern "C" void SovStandinRegReadBegin(void)
{
    if (g_read.depth++ == 0)
        g_read.lock = takeLock(standin::Access::Shared);
}

extern "C" void SovStandinRegReadEnd(void)
{
    if (g_read.depth > 0 && --g_read.depth == 0)
        g_read.lock.reset();
}

namespace {

// The value file's content for the data (ERROR_SUCCESS), or the error code.
LONG encodeValue(DWORD type, const BYTE *data, DWORD size, std::string &content)
{
    switch (type) {
    case REG_SZ: {
        std::string_view text(reinterpret_cast<const char *>(data), size);
        size_t nul = text.find('\0');
        if (nul != std::string_view::npos)
            text = text.substr(0, nul);
        content = std::string(kHeaderSz) + std::string(text) + '\n';
        return ERROR_SUCCESS;
    }
    case REG_DWORD: {
        if (size != 4)
            return ERROR_INVALID_PARAMETER;
        DWORD v;
        std::memcpy(&v, data, 4);
        content = std::string(kHeaderDword) + std::to_string(v) + '\n';
        return ERROR_SUCCESS;
    }
    case REG_BINARY: {
        static const char digits[] = "0123456789abcdef";
        content = kHeaderBinary;
        for (DWORD i = 0; i < size; ++i) {
            content += digits[data[i] >> 4];
            content += digits[data[i] & 15];
        }
        content += '\n';
        return ERROR_SUCCESS;
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// The value file's path and content, or the error code.
LONG prepareValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size, std::string &path,
                  std::string &content)
{
    auto p = valuePath(key, valueName);
    if (!p)
        return keyDir(key) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    if (LONG rc = encodeValue(type, data, size, content); rc != ERROR_SUCCESS)
        return rc;
    if (content.size() > kValueFileCap)
        return ERROR_INVALID_PARAMETER;
    if (standin::faultRequested("RegSetValueEx"))
        return ERROR_WRITE_FAULT;
    path = *p;
    return ERROR_SUCCESS;
}

} // namespace

namespace {

LONG setValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size)
{
    throwIfAsked("RegSetValueEx");
    std::string path;
    std::string content;
    if (LONG rc = prepareValue(key, valueName, type, data, size, path, content); rc != ERROR_SUCCESS)
        return rc;
    if (g_batch.open) {
        g_batch.files.push_back({std::move(path), std::move(content), standin::kFileMode});
        return ERROR_SUCCESS;
    }
    // A value that already holds these bytes is not written again: an OK
    // that changes nothing costs no write and no flush to the disk.
    return storeRecord({{std::move(path), std::move(content), standin::kFileMode}}) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

} // namespace

extern "C" LONG RegSetValueEx(HKEY key, const char *valueName, DWORD, DWORD type, const BYTE *data, DWORD size)
{
    return standin::guarded(kSource, "RegSetValueEx", LONG {ERROR_WRITE_FAULT},
                            [&] { return setValue(key, valueName, type, data, size); });
}

extern "C" LONG SovRegSetPrivateValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size)
{
    return standin::guarded(kSource, "SovRegSetPrivateValue", LONG {ERROR_WRITE_FAULT}, [&] {
        std::string path;
        std::string content;
        if (LONG rc = prepareValue(key, valueName, type, data, size, path, content); rc != ERROR_SUCCESS)
            return rc;
        // Always written, at once and outside any batch: a file left from
        // elsewhere may be readable by all; this one never is.
        return storeRecord({{std::move(path), std::move(content), standin::kSecretMode}}) ? ERROR_SUCCESS
                                                                                          : ERROR_WRITE_FAULT;
    });
}

extern "C" LONG RegCloseKey(HKEY key)
{
    if (key == SOV_HKEY_LOCAL_MACHINE_VALUE)
        return ERROR_SUCCESS;
    if (key == nullptr || key->magic != sov_regkey::kMagic)
        return ERROR_INVALID_HANDLE;
    key->magic = 0;
    delete key;
    return ERROR_SUCCESS;
}
