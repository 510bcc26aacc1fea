#include "standin/base/records.h"

#include "standin/base/tree.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace standin {

namespace {

// Test-only faults (standin/faults) that stop a writer half way, as a kill
// would: after its intent is written, or after the first file of a record
// has its new bytes.
constexpr std::string_view kExitAfterIntent = "standin:exit-after-intent";
constexpr std::string_view kExitAfterFirstRename = "standin:exit-after-first-rename";
constexpr int kStoppedExit = 86;

constexpr std::string_view kIntentHeader = "sov-intent 1\n";
// An extended attribute of the intent file, there while the intent was
// emptied but not yet flushed.
constexpr const char *kEmptiedUnflushed = "user.sov-emptied-unflushed";
constexpr std::string_view kIntentEnd = "end\n";

std::string intentPathFor(const std::string &lockPath)
{
    constexpr std::string_view kLockSuffix = ".lock";
    std::string_view p(lockPath);
    if (p.ends_with(kLockSuffix))
        p.remove_suffix(kLockSuffix.size());
    return std::string(p) + ".intent";
}

bool lockFd(int fd, int how)
{
    int rc;
    while ((rc = ::flock(fd, how)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// An intent is pending while its file holds bytes: the file is written in
// place and emptied when its record is whole (not created and removed for
// every record, which would cost a new inode and two directory flushes each
// time). Anything but an empty regular file counts as pending, so that
// rollForward says what is wrong with it.
bool intentPending(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0);
}

// Paths inside the tree are kept relative to it, so that an intent still
// applies when the tree is copied or mounted elsewhere.
std::string relativeToTree(const std::string &path)
{
    const std::string root = agentDir() + "/";
    return path.starts_with(root) ? path.substr(root.size()) : path;
}

bool safeRelative(std::string_view path)
{
    if (path.empty())
        return false;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = std::min(path.find('/', pos), path.size());
        std::string_view part = path.substr(pos, slash - pos);
        if (part == "..")
            return false;
        pos = slash + 1;
    }
    return true;
}

// "file <mode> <path bytes> <content bytes>\n<path><content>\n" per file.
std::string encodeIntent(std::span<const FileWrite> files)
{
    std::string out(kIntentHeader);
    for (const FileWrite &f : files) {
        const std::string rel = relativeToTree(f.path);
        char mode[8];
        auto [end, ec] = std::to_chars(mode, mode + sizeof mode, f.mode, 8);
        (void)ec;
        out += "file " + std::string(mode, end) + " " + std::to_string(rel.size()) + " " +
               std::to_string(f.content.size()) + "\n";
        out += rel;
        out += f.content;
        out += '\n';
    }
    out += kIntentEnd;
    return out;
}

std::optional<std::vector<FileWrite>> decodeIntent(std::string_view text)
{
    if (!text.starts_with(kIntentHeader))
        return std::nullopt;
    text.remove_prefix(kIntentHeader.size());
    std::vector<FileWrite> files;
    while (text != kIntentEnd) {
        size_t eol = text.find('\n');
        if (!text.starts_with("file ") || eol == std::string_view::npos)
            return std::nullopt;
        std::string_view head = text.substr(5, eol - 5);
        unsigned mode = 0;
        size_t pathSize = 0, contentSize = 0;
        const char *p = head.data(), *end = head.data() + head.size();
        auto r1 = std::from_chars(p, end, mode, 8);
        if (r1.ec != std::errc() || r1.ptr == end || *r1.ptr != ' ')
            return std::nullopt;
        auto r2 = std::from_chars(r1.ptr + 1, end, pathSize);
        if (r2.ec != std::errc() || r2.ptr == end || *r2.ptr != ' ')
            return std::nullopt;
        auto r3 = std::from_chars(r2.ptr + 1, end, contentSize);
        if (r3.ec != std::errc() || r3.ptr != end || mode > 0777)
            return std::nullopt;
        text.remove_prefix(eol + 1);
        if (text.size() < pathSize || text.size() - pathSize < contentSize + 1 || text[pathSize + contentSize] != '\n')
            return std::nullopt;
        std::string path(text.substr(0, pathSize));
        if (path.find('\0') != std::string::npos || !safeRelative(path))
            return std::nullopt;
        if (path.front() != '/')
            path = treePath(path);
        files.push_back({path, std::string(text.substr(pathSize, contentSize)), mode});
        text.remove_prefix(pathSize + contentSize + 1);
    }
    return files;
}

// The intent file open for writing, given its bytes (or none, to empty it)
// but not flushed yet; -1 on failure. made tells whether it was created here.
int openIntent(const std::string &path, std::string_view content, unsigned mode, bool &made)
{
    made = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        made = fd >= 0;
    }
    if (fd < 0)
        return -1;
    // Emptied before its mode changes, so that a secret record's bytes are
    // never readable under a wider mode.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) == 0;
    if (ok && (st.st_mode & 07777) != mode)
        ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    // Just opened, the offset is 0.
    if (!ok || !writeAll(fd, content)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the intent file its bytes (or none, to empty it) and flushes them.
// A file made here also has its directory flushed. An intent cut short by a
// failure here is one whose record was not begun (see rollForward).
bool setIntent(const std::string &path, std::string_view content, unsigned mode)
{
    bool made = false;
    int fd = openIntent(path, content, mode, made);
    if (fd < 0)
        return false;
    bool ok = ::fdatasync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    return ok && (!made || flushDirectory(directoryOf(path)));
}

// Marks the area's record whole: the intent file holds nothing.
bool clearIntent(const std::string &path) { return setIntent(path, "", kFileMode); }

// An open descriptor, closed with its scope (or by close, which tells
// whether the close went well).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// A regular file of the tree opened for a flush; -1 when there is none.
int openRegularFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

void stopIfAsked(std::string_view fault)
{
    if (faultRequested(fault))
        ::_exit(kStoppedExit);
}

void stopAfterFirstRename() { stopIfAsked(kExitAfterFirstRename); }

// Applies the intent a killed writer left (the caller holds the lock
// exclusively): every file gets the bytes of the record, then the intent is
// emptied. applied tells whether a record was completed (an intent cut short
// is only emptied).
bool rollForward(const std::string &intentPath, std::string &why, bool &applied)
{
    auto text = readFile(intentPath);
    if (!text) {
        why = "cannot read " + intentPath;
        return false;
    }
    auto files = decodeIntent(*text);
    if (!files && !std::string_view(*text).ends_with(kIntentEnd)) {
        // Cut short while it was written: its writer had replaced no file
        // yet (it waits until the intent is on the device), so the record
        // is still the old one.
        if (!clearIntent(intentPath)) {
            why = "cannot empty " + intentPath;
            return false;
        }
        return true;
    }
    if (!files) {
        why = intentPath + " is damaged; remove it by hand once the record is checked";
        return false;
    }
    for (const FileWrite &f : *files) {
        if (!makeDirs(directoryOf(f.path))) {
            why = "cannot make the directory of " + f.path;
            return false;
        }
    }
    if (!writeFilesAtomic(*files) || !clearIntent(intentPath)) {
        why = "cannot apply " + intentPath;
        return false;
    }
    applied = true;
    return true;
}

// Finishes a record whose first `renamed` files have their new bytes: the
// others are written again, or, when every file was renamed and only a
// directory flush failed, the directories (and newDirectories) are flushed
// again. The directories of the files renamed already are flushed either
// way.
bool completeRecord(std::span<const FileWrite> files, size_t renamed, std::span<const std::string> newDirectories,
                    const Spread &spread)
{
    std::vector<std::string> directories(newDirectories.begin(), newDirectories.end());
    for (const FileWrite &f : files.first(renamed))
        directories.push_back(directoryOf(f.path));
    if (renamed < files.size()) {
        ReplaceSteps steps;
        steps.directories = directories;
        steps.spread = spread;
        return writeFilesAtomic(files.subspan(renamed), steps);
    }
    bool ok = true;
    for (const std::string &dir : std::set<std::string>(directories.begin(), directories.end()))
        ok = flushDirectory(dir) && ok;
    return ok;
}

} // namespace

std::optional<AreaLock> AreaLock::take(const std::string &lockPath, Access access, std::string &why)
{
    const std::string dir = directoryOf(lockPath);
    // The lock file is there after its first use: its directories are made
    // only when it cannot be opened for want of them (a tool takes the lock
    // for every call).
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0 && errno == ENOENT && makeDirs(dir))
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd < 0) {
        why = "cannot open " + lockPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    AreaLock lock(fd, intentPathFor(lockPath));
    // The lock file's mode does not follow the umask either.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kFileMode)
        ::fchmod(fd, kFileMode);
    if (!lockFd(fd, access == Access::Exclusive ? LOCK_EX : LOCK_SH)) {
        why = "cannot lock " + lockPath + ": " + std::strerror(errno);
        return std::nullopt;
    }
    // Only an exclusive holder may apply an intent; a reader takes the lock
    // so for that while, then shares it again (and looks once more, since the
    // lock may change hands in between).
    while (intentPending(lock.intentPath_)) {
        if (access == Access::Shared && !lockFd(fd, LOCK_EX)) {
            why = "cannot lock " + lockPath + ": " + std::strerror(errno);
            return std::nullopt;
        }
        if (intentPending(lock.intentPath_)) {
            if (!rollForward(lock.intentPath_, why, lock.rolledForward_))
                return std::nullopt;
        }
        if (access == Access::Exclusive)
            break;
        if (!lockFd(fd, LOCK_SH)) {
            why = "cannot lock " + lockPath + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    if (access == Access::Exclusive) {
        std::string_view intentName(lock.intentPath_);
        intentName.remove_prefix(intentName.rfind('/') + 1);
        lock.removeStaleTemporaries(dir, intentName, true);
    }
    return lock;
}

AreaLock::AreaLock(AreaLock &&other) noexcept
    : fd_(other.fd_), intentPath_(std::move(other.intentPath_)), rolledForward_(other.rolledForward_)
{
    other.fd_ = -1;
}

AreaLock &AreaLock::operator=(AreaLock &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        intentPath_ = std::move(other.intentPath_);
        rolledForward_ = other.rolledForward_;
        other.fd_ = -1;
    }
    return *this;
}

AreaLock::~AreaLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

bool AreaLock::writeRecord(std::span<const FileWrite> files, std::span<const std::string> newDirectories,
                           const Spread &spread) const
{
    ReplaceSteps steps;
    steps.directories = newDirectories;
    steps.spread = spread;
    size_t renamed = 0;
    if (files.size() <= 1) {
        // No intent of its own; but the last record's, when it was emptied
        // without a flush (below), must be empty on the device before this
        // file is replaced, or a crash could bring that record back over
        // this file.
        Descriptor intent(openRegularFile(intentPath_));
        char mark = 0;
        const bool unflushed = intent.get() >= 0 && ::fgetxattr(intent.get(), kEmptiedUnflushed, &mark, 1) >= 0;
        steps.flushWithFiles = unflushed ? intent.get() : -1;
        if (!writeFilesAtomic(files, steps, &renamed) &&
            !(renamed == 1 && completeRecord(files, renamed, newDirectories, spread)))
            return false;
        if (unflushed)
            ::fremovexattr(intent.get(), kEmptiedUnflushed); // else flushed again next time
        return true;
    }
    bool secret = false;
    for (const FileWrite &f : files)
        secret = secret || (f.mode & 077) == 0;
    // The intent is flushed together with the files' new bytes: one flush
    // before the first file is replaced. A new intent file needs its
    // directory flushed as well (once in an area's life).
    bool made = false;
    Descriptor intent(openIntent(intentPath_, encodeIntent(files), secret ? kSecretMode : kFileMode, made));
    if (intent.get() < 0 || (made && (::fdatasync(intent.get()) != 0 || !flushDirectory(directoryOf(intentPath_))))) {
        intent.close();
        clearIntent(intentPath_); // no file was replaced: nothing to complete
        return false;
    }
    steps.flushWithFiles = intent.get();
    steps.beforeFirstRename = [] { stopIfAsked(kExitAfterIntent); };
    steps.afterFirstRename = stopAfterFirstRename;
    if (!writeFilesAtomic(files, steps, &renamed)) {
        // A failed writer leaves no intent behind for a later holder to
        // complete into a record its caller was told had failed: with no
        // file replaced the record stays the old one; once one is replaced
        // the rest are written again now, and only when that fails too is
        // the intent left (the next holder completes it, as after a kill).
        if (renamed == 0) {
            intent.close();
            clearIntent(intentPath_);
            return false;
        }
        if (!completeRecord(files, renamed, newDirectories, spread))
            return false;
    }
    // The record is whole and on the device. Emptying the intent needs no
    // flush of its own: were the emptying lost in a crash, completing the
    // record again writes the bytes its files hold, and the next record of
    // the area flushes the emptied intent (or its own) before it replaces
    // any file. Where the intent cannot carry the mark that says so, it is
    // flushed here. An intent that could not be emptied would only write the
    // same bytes again: the record is stored either way.
    const bool emptied = ::ftruncate(intent.get(), 0) == 0 && (!secret || ::fchmod(intent.get(), kFileMode) == 0);
    if (emptied && ::fsetxattr(intent.get(), kEmptiedUnflushed, "1", 1, 0) != 0)
        ::fdatasync(intent.get());
    return true;
}

std::vector<std::string> AreaLock::removeStaleTemporaries(const std::string &dir, std::string_view stem,
                                                          bool exact) const
{
    std::vector<std::string> removed;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        return removed;
    while (const dirent *ent = ::readdir(d)) {
        std::string_view name(ent->d_name);
        if (!isTemporaryOf(name, stem, exact))
            continue;
        std::string path = dir + "/" + std::string(name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0)
            removed.push_back(std::move(path));
    }
    ::closedir(d);
    return removed;
}

std::optional<AreaLock> lockFileArea(const std::string &lockPath, const std::string &target, Access access,
                                     const std::function<void(const std::string &, bool)> &note)
{
    std::string why;
    auto lock = AreaLock::take(lockPath, access, why);
    if (!lock) {
        note(why, true);
        return lock;
    }
    if (lock->rolledForward())
        note("completed a record a stopped writer left half written", false);
    if (access == Access::Exclusive) {
        std::string_view name(target);
        name.remove_prefix(name.rfind('/') + 1);
        for (const std::string &removed : lock->removeStaleTemporaries(directoryOf(target), name, true))
            note("removed " + removed + ", left by a writer that was stopped", false);
    }
    return lock;
}

std::string formatLine(std::string_view format) { return "# sov-format " + std::string(format) + " 1"; }

Framing framing(std::string_view text, std::string_view format)
{
    constexpr std::string_view kFormatPrefix = "# sov-format ";
    auto line = [](std::string_view &rest) {
        size_t eol = rest.find('\n');
        std::string_view l = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        if (l.ends_with('\r'))
            l.remove_suffix(1);
        return l;
    };
    std::string_view rest = text;
    std::string_view first = line(rest);
    if (!first.starts_with(kFormatPrefix))
        return Framing::Unframed;
    if (first != formatLine(format))
        return Framing::Foreign;
    while (!rest.empty())
        if (line(rest) == kEndLine)
            return Framing::Whole;
    return Framing::Cut;
}

std::string framed(std::string_view format, std::string_view body)
{
    std::string out = formatLine(format) + "\n";
    out += body;
    out += kEndLine;
    out += '\n';
    return out;
}

const char *framingProblem(Framing f)
{
    switch (f) {
    case Framing::Cut:
        return "the file is cut short (no end line)";
    case Framing::Foreign:
        return "the format line names another format or version";
    default:
        return nullptr;
    }
}

} // namespace standin
