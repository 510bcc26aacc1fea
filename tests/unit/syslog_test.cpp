// The syslog settings model without a screen, over the registry store of a
// scratch tree and a listener on its event FIFO.
#include "kit/panelkit.h"
#include "settings/syslog.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace settings::syslog;

// The tests follow the syslog interval from its V_CYCLE file through reading, range check and
// display to the OK pass that stores it and signals an event. Those that touch the store create a
// TempTree first, put values or fault names in it as files, call the model, and then look at the
// value file and the log. Registry values are plain text there, a type name followed by the data.
// In the OK pass a Listener has to be open before Store runs, because it counts the signals sent
// through the FIFO.
const std::string kKeyDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/DUVERURAVOR/REPORTTABLE/EVENTLOG/";

// Stands where the syslog monitor listens for its event.
class Listener {
public:
    explicit Listener(const TempTree &tree)
    {
        std::filesystem::create_directories(tree.path("events"));
        const std::string fifo = tree.path("events/Eventlog_Cycle_Event");
        // O_NONBLOCK lets the open return without waiting for a writer, and later reads return at
        // once as well. If either call fails, fd_ stays -1 and listening() reports it.
        if (::mkfifo(fifo.c_str(), 0600) == 0)
            fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool listening() const { return fd_ >= 0; }
    // Wake-ups received so far.
    int received()
    {
        char buf[16];
        // One byte counts as one wake-up. End of file with no writer gives 0 and an empty pipe
        // gives -1, and both are reported as no wake-ups. Reading removes the bytes, so a further
        // call sees only newer ones.
        ssize_t n = ::read(fd_, buf, sizeof buf);
        return n > 0 ? static_cast<int>(n) : 0;
    }

private:
    int fd_ = -1;
};

TEST(SyslogCycle, ReadsOnlyAStoredFourByteNumber)
{
    struct Case {
        const char *name;
        const char *file; // V_CYCLE, or null for none
        bool keyExists;
        int result;
        int32_t value;
        const char *log; // expected log line's tail
    };
    // The largest DWORD has all 32 bits set and so reads back as -1 in the signed result. The text
    // "300" takes four bytes with its terminator, and the binary 2c010000 would be 300 in
    // little-endian order, so both have the right size and are refused for their type.
    const Case cases[] = {
        {"a number", "DWORD   5\n", true, 1, 5, nullptr},
        {"the largest number", "DWORD   4294967295\n", true, 1, -1, nullptr},
        {"no key", nullptr, false, 0, 77, "level=0x0 syslog:"},
        {"no value", nullptr, true, 0, 77, "level=0x2 syslog:"},
        {"a text of four bytes", "SZ      300\n", true, 0, 77, "level=0x2 syslog:"},
        {"four bytes that are no number", "BINARY  2c010000\n", true, 0, 77, "level=0x2 syslog:"},
        {"two bytes", "BINARY  2c01\n", true, 0, 77, "level=0x2 syslog:"},
        {"garbled", "DWORD   3x\n", true, 0, 77, "level=0x2 syslog:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // Creating the key without a value separates the two failures: a missing key and a missing
        // or unusable value log different lines.
        if (c.keyExists)
            std::filesystem::create_directories(tree.path(kKeyDir));
        if (c.file != nullptr)
            tree.write(kKeyDir + "V_CYCLE", c.file);
        // A marker that no case stores. Finding 77 afterwards shows that a failed read left the
        // caller's variable alone.
        int32_t value = 77;
        EXPECT_EQ(GetIntervalValue(&value), c.result);
        EXPECT_EQ(value, c.value);
        if (c.log == nullptr) {
            EXPECT_EQ(tree.log(), "");
            continue;
        }
        const std::string line = c.keyExists ? "Get Cycle value failed." : "Open SOV_REG_SYSLOG_SUB_KEY failed.";
        const std::string log = tree.log();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The added newline requires the message to stand at the end of its log line.
        EXPECT_NE(log.find(line + "\n"), std::string::npos) << log;
    }
}

TEST(SyslogCycle, WritesANumberAndLogsEachFailure)
{
    {
        TempTree tree;
        EXPECT_EQ(SetIntervalValue(120), 1);
        // Compares the exact file text, so the type and the spacing are checked as well as the
        // number.
        EXPECT_EQ(tree.read(kKeyDir + "V_CYCLE"), "DWORD   120\n");
        int32_t back = 0;
        EXPECT_EQ(GetIntervalValue(&back), 1);
        EXPECT_EQ(back, 120);
    }
    struct Fault {
        const char *faults;
        const char *log;
    };
    const Fault faults[] = {{"RegCreateKeyEx\n", "level=0x2 syslog:"}, {"RegSetValueEx\n", "level=0x2 syslog:"}};
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.faults);
        TempTree tree;
        // Names the registry call that is to fail, and must be written before the setter runs.
        tree.write("standin/faults", f.faults);
        EXPECT_EQ(SetIntervalValue(120), 0);
        // Neither failure may leave a value file behind.
        EXPECT_FALSE(std::filesystem::exists(tree.path(kKeyDir + "V_CYCLE")));
        const std::string line = std::string(f.faults) == "RegCreateKeyEx\n" ? "Open SOV_REG_SYSLOG_SUB_KEY failed."
                                                                             : "Set Cycle value failed.";
        EXPECT_NE(tree.log().find(f.log), std::string::npos) << tree.log();
        EXPECT_NE(tree.log().find(line), std::string::npos) << tree.log();
    }
}

TEST(SyslogShownCycle, OutOfRangeShowsTheDefault)
{
    // The bounds 10 and 3600 are shown as stored. Their outer neighbours 9 and 3601, as well as
    // zero and negative values, turn into 300.
    const std::pair<int32_t, int32_t> cases[] = {{10, 10},    {3600, 3600}, {300, 300}, {9, 300},
                                                 {3601, 300}, {0, 300},     {-5, 300}};
    for (auto [stored, shown] : cases)
        EXPECT_EQ(ShownCycle(stored), shown) << stored;
}

TEST(SyslogLoad, TheStoredValueAsReadOrTheDefault)
{
    TempTree tree;
    EXPECT_EQ(Load(), Values {300});
    tree.write(kKeyDir + "V_CYCLE", "DWORD   5\n");
    // Out of range, but what is stored: OK compares against it.
    EXPECT_EQ(Load(), Values {5});
    // The text 120 would be a valid interval if its type were ignored, so getting 300 shows that
    // it counts as no stored value.
    tree.write(kKeyDir + "V_CYCLE", "SZ      120\n");
    EXPECT_EQ(Load(), Values {300});
}

TEST(SyslogCheck, TheRangeMessageForNoNumberOrAValueOutside)
{
    // The complete expected message, built once, so the comparison below covers the title and
    // bounds as well as the text id.
    const settings::Message range = settings::Range("TITTLE_SYSLOG_ID", "SYSLOG_SETTING_ERR_ID", 10, 3600, 80);
    const std::pair<std::optional<int32_t>, bool> cases[] = {
        {std::nullopt, true}, {9, true}, {10, false}, {3600, false}, {3601, true}};
    for (auto [typed, refused] : cases) {
        const auto m = Check({300}, {typed});
        EXPECT_EQ(m, refused ? std::optional {range} : std::nullopt) << typed.value_or(-1);
    }
    // Compares the values as stored. A stored 5 is displayed as 300, yet going from 5 to 300 is
    // still a change.
    EXPECT_EQ(Changes({5}, {300}), std::vector<std::string> {"interval"});
    EXPECT_EQ(Changes({300}, {300}), std::vector<std::string> {});
}

TEST(SyslogOkPass, StoresAChangedValueThenWakesTheMonitor)
{
    struct Case {
        const char *name;
        int32_t stored;
        const char *typed;
        const char *faults;
        bool listens;
        std::vector<std::string> messages;
        const char *file; // V_CYCLE afterwards, null: none
        int wakeUps;
    };
    // The stored value is only passed to Store and never written to the tree, so a missing file
    // afterwards means that nothing was written. A stored 5 with 300 typed is written, as the two
    // differ. Once the value is stored, a missing listener or an event that cannot be opened
    // brings no message, and the panel still closes.
    const Case cases[] = {
        {"unchanged", 300, "300", "", true, {}, nullptr, 0},
        {"stored 5, shown and kept 300", 5, "300", "", true, {}, "DWORD   300\n", 1},
        {"lowest", 300, "10", "", true, {}, "DWORD   10\n", 1},
        {"highest", 300, "3600", "", true, {}, "DWORD   3600\n", 1},
        {"below", 300, "9", "", true, {"SYSLOG_SETTING_ERR_ID"}, nullptr, 0},
        {"above", 300, "3601", "", true, {"SYSLOG_SETTING_ERR_ID"}, nullptr, 0},
        {"empty", 300, "", "", true, {"SYSLOG_SETTING_ERR_ID"}, nullptr, 0},
        {"no number", 300, "1-0", "", true, {"SYSLOG_SETTING_ERR_ID"}, nullptr, 0},
        {"write fails", 300, "120", "RegSetValueEx\n", true, {"STORERR_WRITE_ID"}, nullptr, 0},
        {"nobody listens", 300, "120", "", false, {}, "DWORD   120\n", 0},
        {"the event cannot be opened", 300, "120", "OpenEvent\n", true, {}, "DWORD   120\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("standin/faults", c.faults);
        std::optional<Listener> listener;
        if (c.listens) {
            // The FIFO and its reader must exist before Store runs, or the signal would find
            // nobody.
            listener.emplace(tree);
            // Without this check, a listener that failed to open would let the cases expecting no
            // wake-ups pass for the wrong reason.
            ASSERT_TRUE(listener->listening());
        }
        std::vector<std::string> messages;
        // parseNumber yields no value for "" and "1-0", which Store refuses with the same message
        // as a number out of range.
        const bool closes = Store({c.stored}, {kit::parseNumber(c.typed)}, [&](const settings::Message &m) {
            EXPECT_EQ(m.titleId, "TITTLE_SYSLOG_ID");
            messages.push_back(m.textId);
        });
        EXPECT_EQ(closes, c.messages.empty());
        EXPECT_EQ(messages, c.messages);
        if (c.file != nullptr)
            EXPECT_EQ(tree.read(kKeyDir + "V_CYCLE"), c.file);
        else
            EXPECT_FALSE(std::filesystem::exists(tree.path(kKeyDir + "V_CYCLE")));
        if (listener) {
            EXPECT_EQ(listener->received(), c.wakeUps);
        }
        // The success line must appear exactly when a wake-up is expected, so it is absent when
        // nobody listens or the open fails.
        EXPECT_EQ(tree.log().find("Open Eventlog_Cycle_Event Success.") != std::string::npos, c.wakeUps > 0);
    }
}

} // namespace
