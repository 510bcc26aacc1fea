// The stand-in's registry store, events and paths.
#include "agentlib/hostbase.h"
#include "standin/hostbase/standin_registry.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Creates a key below HKEY_LOCAL_MACHINE and returns it open, so the caller has to close it. A
// failure is recorded but does not stop the test, and the key may then be null.
HKEY create(const char *path)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS)
        << path;
    return key;
}

TEST(Registry, NumberRoundTripAndOnDiskLayout)
{
    TempTree tree;
    // The path mixes both separators and both cases. On disk each part becomes a directory in
    // capitals, which is why the open below succeeds with another spelling.
    HKEY key = create("Software/Mirovan\\Test");
    // Larger than 2147483647, so a store that went through a signed 32-bit number would write or
    // read it wrongly.
    DWORD v = 4000000000u;
    ASSERT_EQ(RegSetValueEx(key, "Cycle", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // The type name is padded with blanks to eight characters and the value follows as text with a
    // line end. The file name is "V_" and the value's name in capitals.
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/TEST/V_CYCLE"), "DWORD   4000000000\n");

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIROVAN/test", 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD type = 0, size = 4, out = 0;
    ASSERT_EQ(RegQueryValueEx(again, "CYCLE", nullptr, &type, reinterpret_cast<BYTE *>(&out), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out, v);
    RegCloseKey(again);
}

TEST(Registry, TextValueFromOffsetEight)
{
    TempTree tree;
    tree.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_CURRENTVERSION", "SZ      3.9\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, &key), ERROR_SUCCESS);
    char buf[32];
    // With the buffer filled with 'z', the string comparison below holds only if a terminator was
    // stored behind the text.
    std::memset(buf, 'z', sizeof buf);
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(key, "CurrentVersion", nullptr, &type, reinterpret_cast<BYTE *>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Three characters and the terminator. The line end of the file is not part of the value.
    EXPECT_EQ(size, 4u);
    EXPECT_STREQ(buf, "3.9");

    DWORD small = 2;
    EXPECT_EQ(RegQueryValueEx(key, "CurrentVersion", nullptr, &type, reinterpret_cast<BYTE *>(buf), &small),
              ERROR_MORE_DATA);
    // When the buffer is too small, the size comes back as the number of bytes needed, so a caller
    // can allocate 4 and ask again.
    EXPECT_EQ(small, 4u);
    RegCloseKey(key);
}

TEST(Registry, DamagedValueFilesFailWithoutCrashing)
{
    TempTree tree;
    const std::string dir = "registry/HKEY_LOCAL_MACHINE/K/";
    // The first two are shorter than the eight characters of the type field. 99999999999 is above
    // the DWORD limit of 4294967295, the 12 has a blank behind it, "abc" has an odd number of hex
    // digits and "zz" has none.
    const char *bad[] = {"",
                         "DWOR",
                         "DWORD   ",
                         "DWORD   -1\n",
                         "DWORD   99999999999\n",
                         "DWORD   12 \n",
                         "XYZ     1\n",
                         "BINARY  abc\n",
                         "BINARY  zz\n"};
    HKEY key = create("K");
    for (const char *content : bad) {
        tree.write(dir + "V_V", content);
        DWORD type = 0, size = 4, out = 0;
        EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, &type, reinterpret_cast<BYTE *>(&out), &size), ERROR_INVALID_DATA)
            << '"' << content << '"';
    }
    DWORD type = 0, size = 4, out = 0;
    // A value that does not exist has an error of its own, apart from the one for a damaged file.
    EXPECT_EQ(RegQueryValueEx(key, "MISSING", nullptr, &type, reinterpret_cast<BYTE *>(&out), &size),
              ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST(Registry, KeyPathsNeverLeaveTheStore)
{
    TempTree tree;
    // Empty parts are refused along with "." and "..", and the rule holds for both separators. A
    // path is turned down even where the dots would cancel out inside the store.
    const char *refused[] = {"..", "A/../..", "A\\..\\..\\etc", "./A", "A//B", "/A", "A/", "A\\.\\B"};
    for (const char *path : refused) {
        // Starts as a non-null handle, so the null check below proves that the failed call cleared
        // it.
        HKEY key = reinterpret_cast<HKEY>(1);
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, "", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_INVALID_PARAMETER)
            << path;
        EXPECT_EQ(key, nullptr) << path;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_INVALID_PARAMETER) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(tree.path("etc")));
    HKEY key = create("A");
    DWORD v = 1;
    // Value names become file names, so they are held to the same rule as key paths.
    EXPECT_EQ(RegSetValueEx(key, "../../x", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    HKEY notOurs = nullptr;
    EXPECT_EQ(RegOpenKeyEx(nullptr, "A", 0, KEY_READ, &notOurs), ERROR_INVALID_HANDLE);
}

TEST(Registry, WritesReplaceTheValueWhole)
{
    TempTree tree;
    HKEY key = create("K");
    // The long number comes first and the short one second. Writing over the old file without
    // cutting it would leave "73456" where "7" belongs.
    DWORD v = 123456;
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    v = 7;
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_N"), "DWORD   7\n");
    size_t files = 0;
    for (auto &e : std::filesystem::directory_iterator(tree.path("registry/HKEY_LOCAL_MACHINE/K"))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file left behind";
    // A DWORD has to be given with exactly four bytes.
    EXPECT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 2), ERROR_INVALID_PARAMETER);

    // Naming a function in standin/faults makes its calls fail from then on. The 9 must not reach
    // the file, so the 7 stored before has to survive the failed write.
    tree.write("standin/faults", "RegSetValueEx\n");
    v = 9;
    EXPECT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_WRITE_FAULT);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_N"), "DWORD   7\n");
    RegCloseKey(key);
}

// An exception inside a registry operation never leaves the library: the
// call answers its failure result, the value is untouched, and it is logged.
TEST(Registry, AnExceptionInsideAnOperationIsItsFailureResult)
{
    TempTree tree;
    HKEY key = create("K");
    DWORD v = 5;
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    tree.write("standin/faults", "RegSetValueEx:throw\nRegQueryValueEx:throw\n");
    v = 6;
    EXPECT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_WRITE_FAULT);
    DWORD read = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "N", nullptr, nullptr, reinterpret_cast<BYTE *>(&read), &size), ERROR_INVALID_DATA);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_N"), "DWORD   5\n");
    const std::string log = tree.log();
    EXPECT_NE(log.find("RegSetValueEx: failed: test fault"), std::string::npos) << log;
    EXPECT_NE(log.find("RegQueryValueEx: failed: test fault"), std::string::npos) << log;
    RegCloseKey(key);
}

// An empty binary value reads back as zero bytes, into a buffer or into
// none (the sanitizer build catches a copy from a null pointer here).
TEST(Registry, AnEmptyBinaryValueReadsAsNoBytes)
{
    TempTree tree;
    HKEY key = create("K");
    ASSERT_EQ(RegSetValueEx(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_EMPTY"), "BINARY  \n");
    BYTE buffer[4] = {1, 2, 3, 4};
    DWORD type = 0, size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer[0], 1) << "nothing copied";
    size = 0;
    // A size of zero is enough for a value of zero bytes, so this is a success and not
    // ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueEx(key, "Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Tells whether a file was replaced: one that takes the place of another while both exist has a
// different inode number. Returns 0 when the path cannot be read.
ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A value that already holds the bytes is left as it is (no new file); a
// batch stores nothing before its commit, and everything at it.
TEST(Registry, UnchangedValuesAreNotRewrittenAndABatchLandsAtCommit)
{
    TempTree tree;
    HKEY key = create("K");
    const std::string n = tree.path("registry/HKEY_LOCAL_MACHINE/K/V_N");
    DWORD v = 5;
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    const ino_t first = inodeOf(n);
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    // Storing 5 over 5 must leave the very same file, while the 6 below has to bring a new one.
    EXPECT_EQ(inodeOf(n), first);
    v = 6;
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    EXPECT_NE(inodeOf(n), first);

    SovStandinRegBatchBegin();
    v = 7;
    // Within a batch, success means that the value was accepted, not that it is on disk. The two
    // checks before the commit still see the old 6 and no file for M.
    ASSERT_EQ(RegSetValueEx(key, "N", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "M", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4), ERROR_SUCCESS);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_N"), "DWORD   6\n");
    EXPECT_FALSE(std::filesystem::exists(tree.path("registry/HKEY_LOCAL_MACHINE/K/V_M")));
    // Two values are pending here, so the 1 reports success and is not a count.
    EXPECT_EQ(SovStandinRegBatchCommit(), 1);
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_N"), "DWORD   7\n");
    EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/K/V_M"), "DWORD   7\n");
    size_t files = 0;
    for (auto &e : std::filesystem::directory_iterator(tree.path("registry/HKEY_LOCAL_MACHINE/K"))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u) << "no temporary file left behind";
    RegCloseKey(key);
}

namespace {

DWORD readNumber(HKEY key, const char *name)
{
    DWORD v = 0, size = 4, type = 0;
    return RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&v), &size) == ERROR_SUCCESS ? v : 0;
}

LONG writeNumber(HKEY key, const char *name, DWORD v)
{
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&v), 4);
}

// Holds the store's lock from outside (as another process's writer would)
// until release(), so that the records handed in meanwhile wait together.
class OutsideHold {
public:
    explicit OutsideHold(const TempTree &tree)
    {
        std::filesystem::create_directories(tree.path("registry"));
        fd_ = ::open(tree.path("registry/store.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~OutsideHold() { release(); }
    // Until a writer waits for the lock (/proc/locks lists it behind ours,
    // by the lock file's inode: "... -> FLOCK ... <major>:<minor>:<inode> ...").
    void waitForAWriter()
    {
        struct stat st {};
        ::fstat(fd_, &st);
        const std::string inode = ":" + std::to_string(st.st_ino) + " ";
        for (int i = 0; i < 2000; ++i) {
            std::ifstream locks("/proc/locks");
            for (std::string line; std::getline(locks, line);)
                if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
                    return;
            ::usleep(1000);
        }
    }
    void releaseOnceAWriterWaits()
    {
        waitForAWriter();
        release();
    }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

} // namespace

// Records stored at once by the threads of one process are written together;
// a record that cannot be written fails alone: every other is stored, and
// each caller hears what became of its own.
TEST(Registry, RecordsStoredAtOnceFailAlone)
{
    TempTree tree;
    constexpr int kThreads = 16;
    std::vector<HKEY> keys;
    for (int t = 0; t < kThreads; ++t)
        keys.push_back(create(("K" + std::to_string(t)).c_str()));
    // The first thread's key is gone from the disk: its value cannot be written.
    std::filesystem::remove_all(tree.path("registry/HKEY_LOCAL_MACHINE/K0"));
    std::vector<LONG> results(kThreads, -1);
    {
        OutsideHold hold(tree);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                SovStandinRegBatchBegin();
                results[t] = writeNumber(keys[t], "A", 100 + t) == ERROR_SUCCESS &&
                                     writeNumber(keys[t], "B", 200 + t) == ERROR_SUCCESS
                                 ? (SovStandinRegBatchCommit() == 1 ? ERROR_SUCCESS : ERROR_WRITE_FAULT)
                                 : ERROR_INVALID_PARAMETER;
            });
        hold.releaseOnceAWriterWaits();
        for (std::thread &t : threads)
            t.join();
    }
    EXPECT_EQ(results[0], ERROR_WRITE_FAULT);
    for (int t = 1; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(results[t], ERROR_SUCCESS);
        EXPECT_EQ(readNumber(keys[t], "A"), static_cast<DWORD>(100 + t));
        EXPECT_EQ(readNumber(keys[t], "B"), static_cast<DWORD>(200 + t));
    }
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(tree.path("registry/store.intent"), ec), 0u);
    for (HKEY key : keys)
        RegCloseKey(key);
}

// A process killed while its threads' records are written together leaves
// each of them old or new: the next holder of the lock completes what the
// group's intent holds.
TEST(Registry, AGroupStoppedHalfWayLeavesEachRecordOldOrNew)
{
    for (const char *stop : {"standin:exit-after-intent", "standin:exit-after-first-rename"}) {
        SCOPED_TRACE(stop);
        TempTree tree;
        constexpr int kThreads = 8;
        std::vector<HKEY> keys;
        for (int t = 0; t < kThreads; ++t) {
            keys.push_back(create(("K" + std::to_string(t)).c_str()));
            for (const char *name : {"A", "B", "C"})
                ASSERT_EQ(writeNumber(keys.back(), name, 1), ERROR_SUCCESS);
        }
        tree.write("standin/faults", std::string(stop) + "\n");
        HKEY first = create("FIRST");
        const int exitCode = runInChild([&] {
            // A record of one value (no intent, so no stop) waits for the
            // lock; the records handed in behind it are written together.
            OutsideHold hold(tree);
            std::thread opener([&] { writeNumber(first, "A", 2); });
            hold.waitForAWriter();
            std::atomic<int> ready {0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    standin::RegistryBatch batch;
                    for (const char *name : {"A", "B", "C"})
                        writeNumber(keys[t], name, 2);
                    ++ready;
                    batch.commit();
                });
            while (ready.load() < kThreads)
                std::this_thread::yield();
            ::usleep(20000); // for the last of them to hand its record in
            hold.release();
            opener.join();
            for (std::thread &t : threads)
                t.join();
            return 0;
        });
        RegCloseKey(first);
        EXPECT_EQ(exitCode, 86) << "the writer did not stop where asked";
        tree.write("standin/faults", "");
        int renewed = 0;
        for (int t = 0; t < kThreads; ++t) {
            SCOPED_TRACE(t);
            standin::RegistryRead record; // completes what the stopped group left
            const DWORD a = readNumber(keys[t], "A");
            EXPECT_TRUE(a == 1 || a == 2);
            EXPECT_EQ(readNumber(keys[t], "B"), a);
            EXPECT_EQ(readNumber(keys[t], "C"), a);
            renewed += a == 2 ? 1 : 0;
        }
        EXPECT_GE(renewed, 1) << "the stopped group's intent was not completed";
        EXPECT_EQ(tree.read("registry/HKEY_LOCAL_MACHINE/FIRST/V_A"), "DWORD   2\n");
        for (HKEY key : keys)
            RegCloseKey(key);
    }
}

TEST(Events, OpenEventWithoutListenerIsZero)
{
    TempTree tree;
    EXPECT_EQ(OpenEvent(0, 0, "Eventlog_Cycle_Event"), nullptr);
    std::filesystem::create_directories(tree.path("events"));
    ASSERT_EQ(::mkfifo(tree.path("events/Eventlog_Cycle_Event").c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader. OpenEvent has to come back at once
    // and treat an event without a listener as absent.
    EXPECT_EQ(OpenEvent(0, 0, "Eventlog_Cycle_Event"), nullptr) << "a FIFO nobody reads";
    EXPECT_EQ(OpenEvent(0, 0, "../x"), nullptr);
}

TEST(Paths, ExpandAndRoot)
{
    TempTree tree;
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    // The returned length counts the terminator: five characters for "/data" and one for the NUL,
    // on top of the root.
    EXPECT_EQ(ExpandEnvironmentStrings("%SovDir%/data", buf, sizeof buf), tree.root().size() + 6);
    EXPECT_EQ(std::string(buf), tree.root() + "/data");
    char tiny[4] = {0, 0, 0, 0};
    ExpandEnvironmentStrings("%SovDir%", tiny, sizeof tiny);
    EXPECT_EQ(tiny[0], '\0') << "too small a buffer is left empty";

    char root[256];
    GetSovRootPath(root, sizeof root);
    EXPECT_EQ(std::string(root), tree.root());
    char cut[5];
    GetSovRootPath(cut, sizeof cut);
    // Unlike ExpandEnvironmentStrings, GetSovRootPath fills a short buffer with as much as fits:
    // four characters and the terminator in five bytes.
    EXPECT_EQ(std::string(cut), tree.root().substr(0, 4));
}

TEST(Paths, CompareFileTime)
{
    // The low half is given first and the high half second. c has the larger low half but a high
    // half of 0, so it is earlier than a, and d is later in spite of its low half of 0.
    FILETIME a {5, 1}, b {5, 1}, c {6, 0}, d {0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), 0);
    EXPECT_EQ(CompareFileTime(&c, &a), -1);
    EXPECT_EQ(CompareFileTime(&d, &a), 1);
}

TEST(CoreService, NotRunningWithoutAValidPidFile)
{
    TempTree tree;
    EXPECT_EQ(CheckNTserverReady(), -1);
    // The test's own process id is certain to belong to a live process, so a check that asked just
    // whether the process exists would wrongly report the service as ready.
    tree.write("run/SOVcoresrv.pid", std::to_string(::getpid()) + "\n");
    EXPECT_EQ(CheckNTserverReady(), -1) << "a live process that is not SOVcoresrv";
    tree.write("run/SOVcoresrv.pid", "garbage\n");
    EXPECT_EQ(CheckNTserverReady(), -1);
}

} // namespace
