// The stand-in's shared reading and logging machinery, through the services'
// own entry points: hostile files in the tree, event files, modes under any
// umask, the log's escaping and its bound on skipped lines.
#include "agentlib/cpu_settings.h"
#include "agentlib/filesystem_settings.h"
#include "agentlib/hostbase.h"
#include "agentlib/ipmi.h"
#include "agentlib/lan_settings.h"
#include "agentlib/mylex_settings.h"
#include "agentlib/oflmu.h"
#include "agentlib/power.h"
#include "agentlib/prodlib.h"
#include "agentlib/snmp_rack.h"
#include "agentlib/storage_settings.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"
#include "standin/devaccess/snmp.h"
#include "tests/support/tree_modes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs body in a child process that may take `seconds` at most: "" when it
// returned true, else what went wrong (a crash, a hang, the wrong result).
std::string inChild(const std::function<bool()> &body, unsigned seconds = 5)
{
    // The body runs on a forked copy, so a crash or a hang costs one child and the test process
    // can still report it. Whatever the body changes in memory is lost; its result comes back
    // through the exit status alone.
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    // _exit skips destructors and exit handlers, so the child does not tear down the tree or the
    // test framework that the parent still uses. The alarm is set before the body starts and is
    // what ends a read that blocks for good.
    if (pid == 0) {
#ifndef __SANITIZE_ADDRESS__
        // A reader that takes a whole endless file runs out of memory at
        // once here, instead of eating the machine's.
        rlimit limit {2UL << 30, 2UL << 30};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        ::alarm(seconds);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A signal delivered to the parent can interrupt the wait with EINTR. Without the retry,
    // status would stay 0 and read as a child that succeeded.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // SIGALRM ends the child by default, so it stands for the deadline; another signal, such as
    // SIGSEGV, is reported by its name.
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "hung (no result within the deadline)"
                                           : std::string("killed by ") + strsignal(WTERMSIG(status));
    // Exit code 1 is the body returning false. Another code means that something inside the body
    // ended the process itself, so the number is passed on.
    if (WEXITSTATUS(status) != 0)
        return WEXITSTATUS(status) == 1 ? "did not return its failure result"
                                        : "exited with " + std::to_string(WEXITSTATUS(status));
    return "";
}

// Each kind defeats a different shortcut: /dev/zero has no end, a FIFO without a writer blocks a
// plain open, a directory can be opened but not read as a file, and the oversize file is a regular
// file that passes a check of the type alone.
enum class Hostile { LinkToDevZero, Fifo, Directory, Oversize };

const char *name(Hostile h)
{
    switch (h) {
    case Hostile::LinkToDevZero:
        return "a link to /dev/zero";
    case Hostile::Fifo:
        return "a FIFO";
    case Hostile::Directory:
        return "a directory";
    case Hostile::Oversize:
        return "a 64 GiB file";
    }
    return "";
}

// The ASSERT macros return from this helper only, so after a failure here the calling test still
// goes on, with the failure recorded.
void plant(const TempTree &tree, const std::string &relative, Hostile h)
{
    const std::string p = tree.path(relative);
    // The parent directories are made first, since several readers look in directories that the
    // test has not written to. This also means that the missing piece is the file itself and not
    // the path to it.
    fs::create_directories(fs::path(p).parent_path());
    switch (h) {
    case Hostile::LinkToDevZero:
        fs::create_symlink("/dev/zero", p);
        break;
    case Hostile::Fifo:
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
    case Hostile::Directory:
        fs::create_directory(p);
        break;
    case Hostile::Oversize: {
        // Sparse: it costs no disk, but a reader that takes it whole never ends.
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The shift is done in off_t because 64 << 30 is 68719476736, which does not fit an int.
        // That is far above the 2 GiB of address space the child gets, so reading it whole fails
        // there.
        ASSERT_EQ(::ftruncate(fd, off_t {64} << 30), 0);
        ::close(fd);
        break;
    }
    }
}

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
size_t countOf(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Reader {
    const char *what;
    const char *file; // relative to the tree
    // The service's read entry point; true when it gave the result a refused
    // file gives.
    std::function<bool()> read;
    // Logged exactly once per call when the file is refused (null: not logged).
    const char *logged;
    // What else the reader needs in the tree to reach the file.
    std::function<void(const TempTree &)> prepare = nullptr;
};

// The storage service's read: 0 when it refuses.
bool storageRefused()
{
    struct Tables {
        SOV_STORAGE_NAME HD[SOV_STORAGE_MAX_DEVICES];
        SOV_STORAGE_THRESHOLD value[SOV_STORAGE_MAX_DEVICES];
    };
    auto t = std::make_unique<Tables>();
    LONG interval = 0, count = 0;
    return ReadThresholdFromFile(&interval, &count, t->HD, t->value) == 0;
}

// The file-system service's read: 0 when it refuses.
bool fileSystemsRefused()
{
    SOV_FS_THRESHOLD *head = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    LONG interval = 0;
    const int result = File_ReadThresholdFromFile(head, &interval);
    FreeMemofStruct(&head);
    return result == 0;
}

std::vector<Reader> readers()
{
    return {
        {"registry value", "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_CURRENTVERSION",
         [] {
             HKEY key = nullptr;
             if (RegOpenKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, &key) != 0)
                 return false;
             char buffer[64];
             DWORD type = 0, size = sizeof buffer;
             LONG rc = RegQueryValueEx(key, "CurrentVersion", nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
             RegCloseKey(key);
             return rc != ERROR_SUCCESS;
         },
         "RegQueryValueEx: cannot read"},
        {"product state", "standin/products/state",
         [] {
             DWORD count = 0, width = 0;
             char *names = nullptr;
             return AMACRTEnumProduct(&count, &width, &names) == 0;
         },
         "AMACRTEnumProduct: cannot read"},
        {"product information file", "inf/p.inf",
         [] { return SOVPRGX_readRI(standin::treePath("inf/p.inf").c_str()) == nullptr; }, "SOVPRGX_readRI: "},
        {"simulated processor count", "standin/cpucount",
         [] {
             // Unreadable, the machine's count stands.
             SOV_CPU_DATA data {};
             return GetCpuDataFromRegistry(&data) == 0 && data.cpuCount == sysconf(_SC_NPROCESSORS_CONF);
         },
         "standin/cpucount"},
        {"fault list", "standin/faults",
         [] {
             SOV_LAN_DATA data {};
             return GetLanDataFromRegistry(&data) == 0;
         },
         nullptr},
        {"SNMP configuration", "standin/snmpd.conf",
         [] {
             SOV_COMMUNITY first {};
             return GetCommunityNamefromConf(&first) == 0;
         },
         "standin/snmpd.conf"},
        {"RAID settings", "data/sovraidmon.inf",
         [] {
             SOV_MYLEX_DATA data {};
             return Mylex_ReadThresholdFromFile(&data) != MYLEX_READ_OK;
         },
         "data/sovraidmon.inf"},
        {"IPMI sensor table", "standin/ipmi_sensors",
         [] {
             std::vector<TEMPSENSORTABLE> names(SOV_IPMI_TEMP_RECORDS);
             DWORD count = 0;
             return GetIpmiTempLocation(&count, names.data()) == 0;
         },
         "standin/ipmi_sensors"},
        {"maintenance utility state", "standin/oflmu", [] { return GetInstallStatus() == OFLMU_STATUS_UNREADABLE; },
         "standin/oflmu"},
        {"core service record", "run/SOVcoresrv.pid", [] { return CheckNTserverReady() == -1; }, nullptr},
        {"agent log", "log/SOVagent.log",
         [] {
             SovLog(0, "test", __LINE__, "a line");
             return true;
         },
         nullptr},
        {"named event", "events/Eventlog_Cycle_Event",
         [] { return OpenEvent(0, 0, "Eventlog_Cycle_Event") == nullptr; }, nullptr},
        {"storage device list", "standin/storage_devices", storageRefused, "standin/storage_devices"},
        {"storage settings", "standin/storage", storageRefused, "standin/storage",
         [](const TempTree &tree) { tree.write("standin/storage_devices", "sda\n"); }},
        {"file-system list", "standin/filesystems", fileSystemsRefused, "standin/filesystems"},
        {"mount table", "standin/mountinfo", fileSystemsRefused, "standin/mountinfo"},
        {"file-system settings", "data/SOVFs.conf", fileSystemsRefused, "SOVFs.conf",
         [](const TempTree &tree) { tree.write("standin/filesystems", "/\n"); }},
    };
}

TEST(StandinReaders, EveryReaderRefusesHostileFilesQuickly)
{
    for (const Reader &r : readers()) {
        for (Hostile h : {Hostile::LinkToDevZero, Hostile::Fifo, Hostile::Directory, Hostile::Oversize}) {
            SCOPED_TRACE(std::string(r.what) + " as " + name(h));
            TempTree tree;
            tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n");
            if (r.prepare)
                r.prepare(tree);
            plant(tree, r.file, h);
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(inChild(r.read), "");
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
            if (r.logged != nullptr && fs::is_regular_file(tree.path("log/SOVagent.log")))
                EXPECT_EQ(countOf(tree.log(), r.logged), 1u) << tree.log();
            else if (r.logged != nullptr)
                ADD_FAILURE() << "nothing logged";
        }
    }
}

TEST(StandinReaders, TheReaderHoldsToItsCapAndSaysWhy)
{
    TempTree tree;
    tree.write("standin/ten", "0123456789");
    // The cap is inclusive: ten bytes pass a cap of 10, and the same file is refused at 9 with the
    // cap named in the reason.
    EXPECT_EQ(standin::readFile(tree.path("standin/ten"), 10), "0123456789");
    standin::ReadResult over = standin::readBounded(tree.path("standin/ten"), 9);
    EXPECT_FALSE(over.text);
    EXPECT_EQ(over.reason(), "larger than 9 bytes");
    // A /proc file reports size 0; it is read all the same, and bounded.
    EXPECT_TRUE(standin::readFile("/proc/self/stat", 4096, standin::Links::Follow));
    // As the reported size is 0, the limit has to hold for the bytes actually read; a check of the
    // size beforehand would let this through.
    EXPECT_EQ(standin::readBounded("/proc/self/stat", 8, standin::Links::Follow).error, standin::ReadError::TooLarge);
    // A link in the tree is refused; one given from outside is followed.
    fs::create_symlink(tree.path("standin/ten"), tree.path("standin/link"));
    // Without a Links argument a link is not followed, even when it leads to a regular file in the
    // same tree. It is reported as NotRegular, which keeps it apart from the Missing of a name
    // that is not there.
    EXPECT_EQ(standin::readBounded(tree.path("standin/link"), 64).error, standin::ReadError::NotRegular);
    EXPECT_EQ(standin::readFile(tree.path("standin/link"), 64, standin::Links::Follow), "0123456789");
    EXPECT_EQ(standin::readBounded(tree.path("standin/none"), 64).error, standin::ReadError::Missing);
}

// Files read whole with a cap of their own: a valid file of exactly the cap
// is read, one byte more is refused and logged with the cap.
TEST(StandinReaders, FilesWithTheirOwnCapAreReadUpToIt)
{
    // A valid file padded with a comment to size bytes.
    auto padded = [](std::string text, size_t size) {
        text += "#" + std::string(size - text.size() - 2, 'x') + "\n";
        return text;
    };
    const std::string valuePath = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_NOTE";
    struct Capped {
        const char *what;
        const char *file;
        size_t cap;
        std::function<std::string(size_t)> content; // a valid file of that size
        std::function<bool()> read;                 // true when the file was read
    } cases[] = {
        {"product state", "standin/products/state", 32u << 20,
         [&](size_t size) {
             return padded("[Product]\nName=P\nManual=1\nLanguageID=1033\nProductNumber=1\nVersion=1\n", size);
         },
         [] {
             DWORD flag = 0;
             return AMACRTCheckProduct("P", &flag) != 0 && flag == 1;
         }},
        {"product information file", "inf/p.inf", 64u << 10,
         [&](size_t size) { return padded("[Product]\nName=P\nLanguageID=1033\nProductNumber=1\nVersion=1\n", size); },
         [] {
             ProductInfo *info = SOVPRGX_readRI(standin::treePath("inf/p.inf").c_str());
             std::free(info);
             return info != nullptr;
         }},
        {"registry value", valuePath.c_str(), 64u << 10,
         [](size_t size) { return "SZ      " + std::string(size - 9, 'v') + "\n"; },
         [] {
             HKEY key = nullptr;
             if (RegOpenKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, KEY_READ, &key) != 0)
                 return false;
             DWORD type = 0, size = 0;
             LONG rc = RegQueryValueEx(key, "Note", nullptr, &type, nullptr, &size);
             RegCloseKey(key);
             return rc == ERROR_SUCCESS && size == (64u << 10) - 8;
         }},
    };
    for (const Capped &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write(c.file, c.content(c.cap));
        EXPECT_TRUE(c.read()) << tree.log();
        tree.write(c.file, c.content(c.cap + 1));
        EXPECT_FALSE(c.read());
        EXPECT_EQ(countOf(tree.log(), "larger than " + std::to_string(c.cap) + " bytes"), 1u) << tree.log();
    }
}

// A registry value whose file would be larger than a read takes is refused
// when it is written, so every stored value reads back.
TEST(StandinReaders, RegistryValuesAreWrittenOnlyWhenTheyReadBack)
{
    TempTree tree;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE\\MIROVAN\\SOVAgent", 0, nullptr, 0, 0, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    constexpr size_t kCap = 64u << 10;
    const std::string fits(kCap - 9, 't'); // header, text and line end: the cap
    const std::string over = fits + "t";
    const std::vector<BYTE> bytes(kCap / 2, 0xab); // two digits a byte: over the cap
    EXPECT_EQ(RegSetValueEx(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE *>(fits.c_str()),
                            static_cast<DWORD>(fits.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, "Long", 0, REG_SZ, reinterpret_cast<const BYTE *>(over.c_str()),
                            static_cast<DWORD>(over.size() + 1)),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueEx(key, "Bytes", 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_INVALID_PARAMETER);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, fits.size() + 1);
    EXPECT_EQ(RegQueryValueEx(key, "Long", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tree.path("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_BYTES")));
    RegCloseKey(key);
}

// A FIFO with a reader, as a listener would hold it; the reader's end.
int listeningFifo(const std::string &path)
{
    // With O_NONBLOCK the open returns at once although no writer exists, and a later read on an
    // empty FIFO returns instead of waiting. The caller owns the descriptor and closes it.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

TEST(StandinEvents, OnlyAFifoOfTheTreeIsOpened)
{
    TempTree tree;
    fs::create_directories(tree.path("events"));
    fs::create_directories(tree.path("elsewhere"));

    // A link to a FIFO someone listens on: refused, nothing reaches it.
    int reader = listeningFifo(tree.path("elsewhere/fifo"));
    ASSERT_GE(reader, 0);
    fs::create_symlink(tree.path("elsewhere/fifo"), tree.path("events/Linked"));
    HANDLE linked = OpenEvent(0, 0, "Linked");
    EXPECT_EQ(linked, nullptr);
    // If the link was opened after all, the event is set, so that the read below shows whether the
    // byte went through to the FIFO outside the events directory.
    if (linked != nullptr) {
        SetEvent(linked);
        CloseHandle(linked);
    }
    char byte = 0;
    // With nothing sent, read gives 0 when there is no writer or -1 when there is one but no data;
    // both are below 1.
    EXPECT_LT(::read(reader, &byte, 1), 1);
    ::close(reader);

    // A regular file: no event, and the file is not written.
    tree.write("events/Plain", "kept");
    HANDLE plain = OpenEvent(0, 0, "Plain");
    EXPECT_EQ(plain, nullptr);
    if (plain != nullptr) {
        SetEvent(plain);
        CloseHandle(plain);
    }
    // The content is compared because opening a plain file for writing could truncate it or
    // replace its first byte, even if the handle were refused later.
    EXPECT_EQ(tree.read("events/Plain"), "kept");

    // The real thing: a FIFO with a listener gets the byte.
    reader = listeningFifo(tree.path("events/Real"));
    ASSERT_GE(reader, 0);
    HANDLE real = OpenEvent(0, 0, "Real");
    ASSERT_NE(real, nullptr);
    // SetEvent and CloseHandle return 1 for success, unlike the settings calls that return 0.
    EXPECT_EQ(SetEvent(real), 1);
    EXPECT_EQ(CloseHandle(real), 1);
    EXPECT_EQ(::read(reader, &byte, 1), 1);
    ::close(reader);
}

TEST(StandinModes, AnOpenUmaskLeavesNothingWritableByOthers)
{
    TempTree tree;
    // The table from the source tree gives the IPMI calls below real records to read and write
    // back.
    std::ifstream sensors(std::string(SOV_SOURCE_DATA_DIR) + "/defaults/tree/standin/ipmi_sensors");
    std::ostringstream table;
    table << sensors.rdbuf();
    tree.write("standin/ipmi_sensors", table.str());
    ::chmod(tree.path("standin").c_str(), 0755);
    ::chmod(tree.path("standin/ipmi_sensors").c_str(), 0644);
    // The starting tree must hold nothing that others can write to. Otherwise a finding at the end
    // could come from the setup instead of from the calls under test.
    ASSERT_EQ(sovtest::writableByOthers(tree.root()), "");

    // A umask of 0 removes no permission bits, so every mode a service asks for reaches the disk
    // unchanged. It applies to the whole process, so the calls up to the restore are checked with
    // EXPECT: an ASSERT would leave the test with the open umask still in force.
    const mode_t saved = ::umask(0);
    SovLog(0, "test", __LINE__, "a line");
    SOV_SNMP_FLAGS flags {1, 0};
    EXPECT_EQ(SetSnmpFlagstoReg(&flags), 0);
    EXPECT_EQ(SetCommunityNametoReg("secret"), 0);
    EXPECT_EQ(ApplyRackmount("R1"), 0);
    EXPECT_EQ(OFLMUSetMode(1, 1), 0);
    std::vector<TEMPSENSORTABLE> names(SOV_IPMI_TEMP_RECORDS);
    std::vector<SOVAIPMITEMPTHRESHDATA> data(SOV_IPMI_TEMP_RECORDS);
    DWORD count = 0;
    EXPECT_EQ(GetIpmiTempLocation(&count, names.data()), 1);
    EXPECT_EQ(TempGetIpmiThreshold(names.data(), data.data(), count), 1);
    // The flag is flipped so that the table handed back differs from the one just read.
    data[0].MonitorFlag = data[0].MonitorFlag == 1 ? 0 : 1;
    EXPECT_EQ(TempSetIpmiThreshold(data.data(), count), 1);
    WDTDATA wdt {};
    EXPECT_EQ(GetAllofWDT(&wdt), 1);
    EXPECT_EQ(SetAllofWDT(&wdt), 0);
    SOV_LAN_DATA lan {60, 10, 20, 30};
    EXPECT_EQ(PutLanThreshold(&lan), 1);
    SOV_CPU_THRESHOLD row {1, 90, 80, 70, 60};
    EXPECT_EQ(PutCpuThreshold(0, &row), 1);
    ::umask(saved);

    EXPECT_EQ(sovtest::writableByOthers(tree.root()), "");
}

TEST(StandinLog, ControlBytesAreEscapedAndTheChangerNamed)
{
    TempTree tree;
    ::setenv("SUDO_USER", "alice", 1);
    SovLog(0, "test", __LINE__, "bell\a tab\t back\\slash");
    // The escape byte in the rack ID would reach a terminal as a control sequence. The log must
    // hold the four characters \x1b in its place, inside the quotes.
    EXPECT_EQ(ApplyRackmount("x\x1b[2Jy"), 0);
    ::unsetenv("SUDO_USER");
    const std::string log = tree.log();
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find('\a'), std::string::npos) << log;
    // The backslash is doubled so that a logged \x07 can be told from a text that contained those
    // four characters itself: the latter appears as \\x07.
    EXPECT_NE(log.find("bell\\x07 tab\\x09 back\\\\slash\n"), std::string::npos) << log;
    const std::string by = "by uid " + std::to_string(::getuid()) + " (sudo: alice)";
    EXPECT_NE(log.find("rack ID \"x\\x1b[2Jy\" applied " + by + "\n"), std::string::npos) << log;
    // A stored secret is named by its length only.
    EXPECT_EQ(SetCommunityNametoReg("hush"), 0);
    // SUDO_USER is unset by now, so the expected text stops at the uid. "hush" has four
    // characters, which is all that the log line may tell about it.
    EXPECT_EQ(tree.log().find("hush"), std::string::npos) << tree.log();
    EXPECT_NE(tree.log().find("SNMP community stored (4 characters) by uid"), std::string::npos) << tree.log();
}

// Every stored setting's log line ends with who changed it.
TEST(StandinLog, EveryStoreNamesTheChanger)
{
    struct Store {
        const char *what;
        std::function<bool()> store; // true when it stored
        const char *line;            // the start of its log line
    };
    const Store stores[] = {
        {"CPU row",
         [] {
             SOV_CPU_THRESHOLD row {1, 95, 85, 75, 65};
             return PutCpuThreshold(0, &row) == 1;
         },
         "CPU row 0 stored: enable 1, thresholds 95/85/75/65 "},
        {"CPU cycle",
         [] {
             SOV_CPU_CYCLE cycle {5, 60};
             return PutCycletoReg(&cycle) == 1;
         },
         "CPU sampling 5, period 60 stored "},
        {"LAN",
         [] {
             SOV_LAN_DATA lan {120, 11, 21, 31};
             return PutLanThreshold(&lan) == 1;
         },
         "LAN settings stored: Interval 120 HardwareError 11 Retry 21 Abort 31 "},
        {"storage",
         [] {
             SOV_STORAGE_NAME names[1] {"sda"};
             SOV_STORAGE_THRESHOLD values[1] {{{{100, 50, 2}, {10, 3, 1}, {10, 3, 1}, {3, 1, 1}}}};
             return WriteThreshold(30, 1, names, values) == 0;
         },
         "storage settings of 1 devices stored, interval 30 "},
        {"file systems",
         [] {
             SOV_FS_THRESHOLD r {};
             std::strcpy(r.path, "/");
             r.mode = SOV_FS_MODE_OFF;
             return ResetFilesysService(&r, 300) == -1; // stored; no monitor listens here
         },
         "file-system settings of 1 file systems stored, interval 300 "},
    };
    const std::string uid = std::to_string(::getuid());
    for (const Store &s : stores) {
        SCOPED_TRACE(s.what);
        for (const char *sudo : {"alice", ""}) {
            TempTree tree;
            tree.write("standin/storage_devices", "sda\n");
            ::setenv("SUDO_USER", sudo, 1);
            const bool stored = s.store();
            ::unsetenv("SUDO_USER");
            ASSERT_TRUE(stored) << tree.log();
            const std::string by = *sudo != '\0' ? "by uid " + uid + " (sudo: alice)" : "by uid " + uid;
            EXPECT_NE(tree.log().find(std::string(s.line) + by + "\n"), std::string::npos) << tree.log();
        }
    }
}

TEST(StandinLog, AFloodOfBadLinesWritesAFewLogLines)
{
    TempTree tree;
    std::string conf;
    for (int i = 0; i < 100000; ++i)
        conf += "rocommunity\n";
    // The one usable line comes last, so the call returns 1 only if the parser works through all
    // the bad lines before it.
    conf += "rocommunity public\n";
    tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n");
    tree.write("standin/snmpd.conf", conf);
    SOV_COMMUNITY first {};
    EXPECT_EQ(GetCommunityNamefromConf(&first), 1);
    const std::string log = tree.log();
    // The bound is kShown detailed lines and one summary. The summary below says 99997 of 100000,
    // so three lines are shown in detail and the log has at most four.
    EXPECT_LE(countOf(log, "\n"), standin::SkippedLines::kShown + 1) << log;
    EXPECT_NE(log.find("line 1: no usable community"), std::string::npos) << log;
    EXPECT_NE(log.find("99997 more lines skipped (100000 in all)"), std::string::npos) << log;
}

// A configuration of many communities is read whole, each name once (how the
// time grows with the lines is the benchmarks' to measure, not a test's).
TEST(StandinParsing, ManyCommunitiesParseWhole)
{
    std::string conf;
    constexpr int kCommunities = 100000;
    for (int i = 0; i < kCommunities; ++i)
        conf += "rocommunity c" + std::to_string(i) + "\n";
    conf += "rocommunity c7\n";
    const snmpsim::ConfCommunities found = snmpsim::parseCommunities(conf);
    ASSERT_EQ(found.names.size(), static_cast<size_t>(kCommunities));
    EXPECT_EQ(found.names.front(), "c0");
    EXPECT_EQ(found.names.back(), "c" + std::to_string(kCommunities - 1));
}

TEST(StandinText, OneLineRuleForEveryReader)
{
    // A CR before LF belongs to the line end; any other CR stays in the line.
    const auto lines = standin::splitLines("a\r\nb\rc\n\nlast");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "a");
    EXPECT_EQ(lines[0].end, "\r\n");
    EXPECT_EQ(lines[1].text, "b\rc");
    EXPECT_EQ(lines[2].text, "");
    EXPECT_EQ(lines[3].text, "last");
    EXPECT_EQ(lines[3].end, "");
    EXPECT_EQ(lines[3].number, 4u);
    EXPECT_TRUE(standin::isCommentOrEmpty("  # note"));
    EXPECT_TRUE(standin::isCommentOrEmpty(" \t "));
    // A # starts a comment only as the first character after blanks; later in the line it belongs
    // to the text.
    EXPECT_FALSE(standin::isCommentOrEmpty("x # note"));
    // The one number rule.
    EXPECT_EQ(standin::parseNumber<int32_t>("-2147483648"), INT32_MIN);
    // The whole text has to be a number: no blanks, plus sign, prefix or trailing letters.
    // 2147483648 is one above the largest int32_t and is refused rather than wrapped.
    for (const char *bad : {"", "+1", " 1", "1 ", "2147483648", "1x", "0x10"})
        EXPECT_FALSE(standin::parseNumber<int32_t>(bad)) << bad;
    // A negative text is refused for an unsigned type; it does not turn into 4294967295.
    EXPECT_FALSE(standin::parseNumber<uint32_t>("-1"));
}

} // namespace

namespace {

// The fault list's chosen answers and call log, through the LAN judge (its
// own answer is 0 for the record 60 10 20 30, 0x1 for 0 10 20 30).
TEST(StandinWatchedCalls, AChosenAnswerTakesExactlyTheCallsItNames)
{
    struct Case {
        const char *what;
        const char *faults;
        SOV_LAN_DATA call;
        int answer;
    };
    const Case cases[] = {
        {"the very arguments", "TestInputLanParameter(60 10 20 30):0x110\n", {60, 10, 20, 30}, 0x110},
        {"other arguments: the service's own answer", "TestInputLanParameter(60 10 20 30):0x110\n", {0, 10, 20, 30}, 1},
        {"arguments are matched whole", "TestInputLanParameter(60 10 20):7\n", {60, 10, 20, 30}, 0},
        {"a prefix before ...", "TestInputLanParameter(0 10 ...):-7\n", {0, 10, 99, 99}, -7},
        {"... for every call", "TestInputLanParameter(...):5\n", {0, 10, 20, 30}, 5},
        {"the first line that matches",
         "TestInputLanParameter(...):5\nTestInputLanParameter(60 10 20 30):6\n",
         {60, 10, 20, 30},
         5},
        {"another operation's line", "PutLanThreshold(60 10 20 30):0\n", {60, 10, 20, 30}, 0},
        {"blanks around a line", "  TestInputLanParameter(60 10 20 30):3  \n", {60, 10, 20, 30}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write("standin/faults", c.faults);
        EXPECT_EQ(TestInputLanParameter(&c.call), c.answer);
        EXPECT_TRUE(tree.takeCalls().empty()) << "logged only with standin:log-calls";
    }
}

TEST(StandinWatchedCalls, AnAnswerThatIsNoNumberIsLoggedAndIgnored)
{
    TempTree tree;
    // Written past TempTree::write, which refuses such a list.
    std::filesystem::create_directories(tree.path("standin"));
    std::ofstream(tree.path("standin/faults")) << "TestInputLanParameter(60 10 20 30):x5\n";
    const SOV_LAN_DATA call {60, 10, 20, 30};
    EXPECT_EQ(TestInputLanParameter(&call), 0);
    EXPECT_NE(tree.log().find("standin/faults line 1: \"TestInputLanParameter(60 10 20 30):x5\" is not a fault the "
                              "stand-in knows; ignored"),
              std::string::npos)
        << tree.log();
}

TEST(StandinWatchedCalls, TheCallLogHoldsEachCallInOrderWithItsArguments)
{
    TempTree tree;
    tree.watchCalls("PutLanThreshold(...):0\n");
    const SOV_LAN_DATA first {60, 10, 20, 30}, second {1, 2, 3, 4};
    EXPECT_EQ(TestInputLanParameter(&first), 0);
    EXPECT_EQ(PutLanThreshold(&second), 0);
    EXPECT_EQ(TestInputLanParameter(nullptr), LAN_ERR_INTERVAL | LAN_ERR_HW | LAN_ERR_RETRY | LAN_ERR_ABORT);
    EXPECT_EQ(tree.takeCalls(), (std::vector<std::string> {"TestInputLanParameter(60 10 20 30)",
                                                           "PutLanThreshold(1 2 3 4)", "TestInputLanParameter(null)"}));
    // A chosen answer writes nothing.
    EXPECT_FALSE(std::filesystem::exists(tree.path("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN")));
    EXPECT_TRUE(tree.takeCalls().empty()) << "each call is taken once";
}

} // namespace
