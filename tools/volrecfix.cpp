// volrecfix: the log conversion, its file wrappers and its messages.
#include "tools/volrecfix.h"

#include "generated/sov_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace volrecfix {

int CreateFile(const char *path, DWORD desiredAccess, DWORD /*shareMode*/, void * /*securityAttributes*/,
               DWORD creationDisposition, DWORD flagsAndAttributes, void * /*templateFile*/)
{
    int flags = O_CLOEXEC;
    if ((desiredAccess & GENERIC_READ) != 0 && (desiredAccess & GENERIC_WRITE) != 0)
        flags |= O_RDWR;
    else if ((desiredAccess & GENERIC_WRITE) != 0)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0644;
    switch (creationDisposition) {
    case CREATE_NEW:
        return ::open(path, flags | O_CREAT | O_EXCL, mode);
    case CREATE_ALWAYS:
        return ::open(path, flags | O_CREAT | O_TRUNC, mode);
    case OPEN_EXISTING:
        return ::open(path, flags);
    case OPEN_ALWAYS: {
        int fd = ::open(path, flags);
        return fd >= 0 ? fd : ::open(path, flags | O_CREAT, mode);
    }
    default:
        errno = EINVAL;
        return -1;
    }
}

namespace {

// Moves up to count bytes, going on after partial transfers and signals, so
// that a regular file delivers the whole count unless it ends first.
template <typename Transfer> BOOL moveBytes(int fd, DWORD count, DWORD *done, OVERLAPPED *overlapped, Transfer transfer)
{
    if (done != nullptr)
        *done = 0;
    if (overlapped != nullptr && ::lseek(fd, static_cast<off_t>(overlapped->Offset), SEEK_SET) < 0)
        return 0;
    DWORD moved = 0;
    while (moved < count) {
        ssize_t n = transfer(moved, count - moved);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 0;
        }
        if (n == 0)
            break;
        moved += static_cast<DWORD>(n);
    }
    if (done != nullptr)
        *done = moved;
    return 1;
}

} // namespace

BOOL ReadFile(int hFile, void *buffer, DWORD bytesToRead, DWORD *bytesRead, OVERLAPPED *overlapped)
{
    auto *p = static_cast<unsigned char *>(buffer);
    return moveBytes(hFile, bytesToRead, bytesRead, overlapped,
                     [&](DWORD at, DWORD left) { return ::read(hFile, p + at, left); });
}

BOOL WriteFile(int hFile, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten, OVERLAPPED *overlapped)
{
    const auto *p = static_cast<const unsigned char *>(buffer);
    return moveBytes(hFile, bytesToWrite, bytesWritten, overlapped,
                     [&](DWORD at, DWORD left) { return ::write(hFile, p + at, left); });
}

namespace {

constexpr DWORD kMaxShortPath = 254;

template <size_t N> void shortenPath(char (&out)[255], const char (&in)[N])
{
    size_t n = ::strnlen(in, std::min<size_t>(kMaxShortPath, N));
    std::memcpy(out, in, n);
    std::memset(out + n, 0, sizeof out - n);
}

template <typename Long> void shorten(const Long &in, plFsLinuxTbl_255 &out)
{
    out.value1 = in.value1;
    out.value2 = in.value2;
    shortenPath(out.path1, in.path1);
    shortenPath(out.path2, in.path2);
    out.value3 = in.value3;
    out.value4 = in.value4;
    out.value5 = in.value5;
    out.value6 = in.value6;
    out.value7 = in.value7;
    out.value8 = in.value8;
    out.value9 = in.value9;
    out.value10 = in.value10;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Tables can outgrow the wrappers' 32-bit byte counts: move them in pieces.
constexpr uint64_t kPiece = uint64_t {1} << 30;

// Moves size bytes through ReadFile or WriteFile; false unless all moved.
template <typename Byte, typename Wrapper> bool moveExactly(int fd, Byte *buffer, uint64_t size, Wrapper wrapper)
{
    while (size > 0) {
        DWORD want = static_cast<DWORD>(std::min(size, kPiece));
        DWORD moved = 0;
        if (wrapper(fd, buffer, want, &moved, nullptr) == 0 || moved != want)
            return false;
        buffer += moved;
        size -= moved;
    }
    return true;
}

bool readExactly(int fd, void *buffer, uint64_t size)
{
    return moveExactly(fd, static_cast<unsigned char *>(buffer), size, ReadFile);
}

bool writeExactly(int fd, const void *buffer, uint64_t size)
{
    return moveExactly(fd, static_cast<const unsigned char *>(buffer), size, WriteFile);
}

// Every byte of a short record is a field that shortening fills, so its
// table needs no zero-filling first.
static_assert(sizeof(plFsLinuxTbl_255) == 5 * sizeof(WORD) + 5 * sizeof(DWORD) + 2 * 255);

// A table of count records, allocated for the run. Its pages come straight
// from the kernel, already zeroed, and are first touched by the read or the
// shortening that fills them: no pass over them beforehand. A large table
// asks for huge pages, which take the page faults of filling it from one per
// 4 KiB to one per 2 MiB where the system grants them; most of the run's cost
// was those faults. get() is null for an empty table or a failed allocation;
// ok() tells the two apart.
template <typename Record> class Table {
public:
    explicit Table(uint64_t count) : bytes_(count * sizeof(Record))
    {
        if (bytes_ == 0)
            return;
        void *p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        if (bytes_ >= kHugePage)
            ::madvise(p, bytes_, MADV_HUGEPAGE); // only a hint: small pages do as well
        records_ = static_cast<Record *>(p);
    }
    ~Table()
    {
        if (records_ != nullptr)
            ::munmap(records_, bytes_);
    }
    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    bool ok() const { return bytes_ == 0 || records_ != nullptr; }
    Record *get() const { return records_; }
    uint64_t bytes() const { return bytes_; }
    Record &operator[](size_t i) const { return records_[i]; }

private:
    static constexpr uint64_t kHugePage = uint64_t {2} << 20;
    uint64_t bytes_;
    Record *records_ = nullptr;
};

// Reads both tables of a log whose header is read, shortens the path table
// and writes the new file. Prints nothing: its failures are silent.
template <typename Long> int convert(Descriptor &hLogFile, const FsLogH &header, const std::string &outPath)
{
    const DWORD N = header.count;

    Table<FsTbl> plFsTbl(N);
    Table<Long> longTbl(N);
    Table<plFsLinuxTbl_255> shortTbl(N);
    if (!plFsTbl.ok() || !longTbl.ok() || !shortTbl.ok())
        return -1;

    if (!readExactly(hLogFile.get(), plFsTbl.get(), plFsTbl.bytes()) ||
        !readExactly(hLogFile.get(), longTbl.get(), longTbl.bytes()))
        return -1;

    for (DWORD i = 0; i < N; ++i)
        shorten(longTbl[i], shortTbl[i]);
    hLogFile.close();

    Descriptor out(CreateFile(outPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (out.get() < 0)
        return -1;
    if (!writeExactly(out.get(), &header, sizeof header))
        return -1;
    if (N != 0 && (!writeExactly(out.get(), plFsTbl.get(), plFsTbl.bytes()) ||
                   !writeExactly(out.get(), shortTbl.get(), shortTbl.bytes())))
        return -1;
    return 0;
}

// True when a log of size bytes is exactly the header's count of records in
// the Long variant.
template <typename Long> bool holds(uint64_t size, const FsLogH &header)
{
    return size == sizeof(FsLogH) + uint64_t {header.count} * (sizeof(FsTbl) + sizeof(Long));
}

} // namespace

void ShortenRecord(const plFsLinuxTbl_4095 &in, plFsLinuxTbl_255 &out) { shorten(in, out); }

void ShortenRecord(const plFsLinuxTbl_4096 &in, plFsLinuxTbl_255 &out) { shorten(in, out); }

std::string DefaultLogPath() { return SOV_AGENT_DIR "/log/SOVFs.log"; }

int RunVolRecFix(const std::string &logPath)
{
    const std::string outPath = logPath + ".n";
    int status = -1;
    struct stat st {};
    if (::stat(logPath.c_str(), &st) != 0) {
        std::printf(" %s is not exist !\n", logPath.c_str());
    } else {
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        const uint64_t tables = size - sizeof(FsLogH);
        bool fits4095 = size >= sizeof(FsLogH) && tables % (sizeof(FsTbl) + sizeof(plFsLinuxTbl_4095)) == 0;
        bool fits4096 = size >= sizeof(FsLogH) && tables % (sizeof(FsTbl) + sizeof(plFsLinuxTbl_4096)) == 0;
        if (!fits4095 && !fits4096) {
            std::printf(" %s size is not under excepted. exist !\n", logPath.c_str());
        } else {
            Descriptor hLogFile(
                CreateFile(logPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            FsLogH header {};
            DWORD got = 0;
            if (hLogFile.get() < 0) {
                std::printf("Can not open %s file !\n", logPath.c_str());
            } else if (ReadFile(hLogFile.get(), &header, sizeof header, &got, nullptr) == 0 || got != sizeof header) {
                std::printf("read SOVFs.log file failed!");
            } else if (!holds<plFsLinuxTbl_4095>(size, header) && !holds<plFsLinuxTbl_4096>(size, header)) {
                // A count that disagrees with the size would make the reads
                // come up short or leave records behind.
                std::printf(" %s record count %u does not match its size !\n", logPath.c_str(),
                            static_cast<unsigned>(header.count));
            } else {
                // A size that fits both variants is decided by the count.
                status = holds<plFsLinuxTbl_4095>(size, header) ? convert<plFsLinuxTbl_4095>(hLogFile, header, outPath)
                                                                : convert<plFsLinuxTbl_4096>(hLogFile, header, outPath);
                if (status == 0)
                    std::printf("255_struct size = %d \nfilter success \n", static_cast<int>(sizeof(plFsLinuxTbl_255)));
            }
        }
    }
    std::fflush(stdout);
    return status;
}

} // namespace volrecfix
