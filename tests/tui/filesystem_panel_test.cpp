// The file-system panel as an administrator uses it: SOVmonsetup in a
// pseudo-terminal over a sandboxed agent tree, with tmpfs file systems of
// chosen sizes mounted inside the sandbox's own mount namespace; checked on
// the screen, in the settings file and in the agent log afterwards.
#include "tests/tui/filesystem_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using namespace fsscreen;

const std::string kSettings = "data/SOVFs.conf";
const std::string kReload = "event Filesys_Threshold_Event received";

// The stored line of a mount ("" when there is none).
std::string storedLine(const Sandbox &box, const std::string &name)
{
    std::string file = box.readFile(kSettings).value_or("");
    const std::string tail = " " + mountPath(name) + "\n";
    size_t end = file.find(tail);
    if (end == std::string::npos)
        return "";
    size_t start = file.rfind('\n', end) + 1;
    return file.substr(start, end - start);
}

size_t count(const std::string &haystack, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

void listMounts(const Sandbox &box, const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &n : names)
        list += mountPath(n) + "\n";
    box.writeFile("standin/filesystems", list);
}

TEST(FilePanel, FreeSpaceIsBoundByTheFileSystemsSize)
{
    Sandbox box;
    listMounts(box, {"big"});
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.list(), mountPath("big"));
    // A new file system: not monitored, its entries empty and disabled.
    EXPECT_EQ(s.selected(), kNotMonitored);
    EXPECT_FALSE(s.enabled(kFatalReport));
    EXPECT_EQ(s.interval(), "300");
    // S = 50: the default percents 90 85 80 75 as free space.
    ASSERT_TRUE(s.choose(kFreeSpace, {"500", "750", "1000", "1250"}));
    ASSERT_TRUE(s.type(kWarningReset, "5001"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(text("FILEERR_FATALB_ID")));
    EXPECT_EQ(s.entry(kWarningReset), "5001");
    EXPECT_FALSE(box.exists(kSettings));

    ASSERT_TRUE(s.type(kWarningReset, "5000"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // Free space 5000 of 5000 MiB is 0 percent used.
    EXPECT_EQ(storedLine(box, "big"), "fs 500 750 90 85 4 1000 5000 80 0");
    EXPECT_TRUE(s.t->waitFor([&](const Term &) { return box.log().find(kReload) != std::string::npos; },
                             "the monitor's reload in the log"));

    // A reopen shows what was stored.
    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.selected(), kFreeSpace);
    EXPECT_EQ(s.thresholds(), (std::vector<std::string> {"500", "750", "1000", "5000"}));
}

TEST(FilePanel, ModesAndFileSystemsKeepWhatWasTyped)
{
    Sandbox box;
    listMounts(box, {"big", "small"});
    FsScreen s(box, {{"big", "5000m"}, {"small", "50m"}});
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.choose(kPercent, {"90", "85", "80", "75"}));
    ASSERT_TRUE(s.type(kFatalReport, "95"));
    // Percent to free space: the percent just typed, converted.
    ASSERT_TRUE(s.choose(kFreeSpace, {"250", "750", "1000", "1250"}));

    // Below 100 MiB (S = 0): free space converts to nothing, and nothing
    // divides by zero whatever is pressed.
    ASSERT_TRUE(s.move(1, mountPath("small"), kNotMonitored, {}));
    ASSERT_TRUE(s.choose(kFreeSpace, {"0", "0", "0", "0"}));
    ASSERT_TRUE(s.type(kFatalReport, "10"));
    ASSERT_TRUE(s.choose(kPercent, {"90", "85", "80", "75"}));
    ASSERT_TRUE(s.choose(kFreeSpace, {"0", "0", "0", "0"}));
    ASSERT_TRUE(s.type(kWarningReset, "10"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(text("FILEERR_FATALB_ID")));
    ASSERT_TRUE(s.move(-1, mountPath("big"), kFreeSpace, {"250", "750", "1000", "1250"}));
    ASSERT_TRUE(s.move(1, mountPath("small"), kFreeSpace, {"0", "0", "0", "0"}));
    ASSERT_TRUE(s.choose(kNotMonitored, {}));
    // The mark may reach the screen before the entries' disabled look.
    EXPECT_TRUE(s.t->waitFor([&](const Term &) { return !s.enabled(kFatalReport); }, "entries disabled"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedLine(box, "big"), "fs 250 750 95 85 4 1000 1250 80 75");
    // Not monitored: the thresholds as they were read.
    EXPECT_EQ(storedLine(box, "small"), "fs 0 0 90 85 2 0 0 80 75");
}

TEST(FilePanel, OkWithoutAChangeStoresNothingAndTheIntervalIsJudged)
{
    Sandbox box;
    listMounts(box, {"big"});
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.open());
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kSettings));

    ASSERT_TRUE(s.reopen());
    const std::string range = rangeText("FILEERR_INTERVAL_ID", 1, 3600);
    for (const char *bad : {"0", "3601"}) {
        ASSERT_TRUE(s.type(kInterval, bad));
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(range)) << bad;
    }
    ASSERT_TRUE(s.type(kInterval, ""));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(text("INPUT_NULL_ID")));
    EXPECT_FALSE(box.exists(kSettings));
    ASSERT_TRUE(s.type(kInterval, "3600"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The interval alone changed: the whole list is stored with it.
    EXPECT_NE(box.readFile(kSettings).value_or("").find("interval 3600\n"), std::string::npos);
    EXPECT_EQ(storedLine(box, "big"), "fs 500 750 90 85 2 1000 1250 80 75");
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return box.log().find(kReload) != std::string::npos; },
                             "the monitor's reload in the log"));
    // One reload: the OK without a change signalled none.
    EXPECT_EQ(count(box.log(), kReload), 1u);
}

TEST(FilePanel, AFailedWriteKeepsTheTypedValuesForARetry)
{
    Sandbox box;
    listMounts(box, {"big"});
    box.writeFile("standin/faults", "ResetFilesysService\n");
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(kInterval, "120"));
    ASSERT_TRUE(s.choose(kPercent, {"90", "85", "80", "75"}));
    ASSERT_TRUE(s.type(kFatalReport, "97"));
    ASSERT_TRUE(s.type(kWarningReport, "101"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(text("FILEERR_FATALB_ID")));
    ASSERT_TRUE(s.type(kWarningReport, "82"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(text("STORERR_WRITE_ID")));
    EXPECT_EQ(s.thresholds(), (std::vector<std::string> {"97", "85", "82", "75"}));
    EXPECT_EQ(s.interval(), "120");
    EXPECT_FALSE(box.exists(kSettings));

    box.writeFile("standin/faults", "");
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_NE(box.readFile(kSettings).value_or("").find("interval 120\n"), std::string::npos);
    EXPECT_EQ(storedLine(box, "big"), "fs 150 750 97 85 3 900 1250 82 75");
}

TEST(FilePanel, AFileSystemThatCannotBeMeasuredIsReportedAndTheMenuReturns)
{
    Sandbox box;
    listMounts(box, {"big", "gone"});
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.toTab());
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.t->waitText(callFailed("statfs")));
    EXPECT_TRUE(s.t->contains("Error"));
    EXPECT_FALSE(s.t->contains(text("TITTLE_FILESYS_ID")));
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.t->waitGone(callFailed("statfs")));
    ASSERT_TRUE(s.onTab());
}

TEST(FilePanel, UnreadableSettingsLeaveNothingToEdit)
{
    Sandbox box;
    listMounts(box, {"big"});
    const std::string garbled = "interval 60\nfs 1 2 3\n";
    box.writeFile(kSettings, garbled);
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.list(), "none");
    EXPECT_EQ(s.selected(), kNotMonitored);
    EXPECT_FALSE(s.enabled(kInterval));
    for (Field f : {kFatalReport, kFatalReset, kWarningReport, kWarningReset})
        EXPECT_FALSE(s.enabled(f)) << f;

    // Every key is harmless: the list, the radio buttons, the hot keys, F12.
    ASSERT_TRUE(s.move(1, "none", kNotMonitored, {}));
    for (Field f : {kFreeSpace, kPercent, kNotMonitored}) {
        ASSERT_TRUE(s.focus(f));
        s.t->send(keys::Space);
        ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.selected() == f; }, "radio pressed"));
        EXPECT_FALSE(s.enabled(kFatalReport));
    }
    for (std::string_view key : {keys::CtrlA, keys::CtrlO, std::string_view("\x80"), keys::F12}) {
        s.t->send(key);
        ASSERT_TRUE(s.move(-1, "none", kNotMonitored, {}));
    }
    for (int i = 0; i < 2; ++i) {
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(text("STORERR_NONESEL_ID")));
    }
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(box.readFile(kSettings), garbled);
    ASSERT_TRUE(s.onTab());
}

TEST(FilePanel, HotKeysDoNotLeaveAndCancelStoresNothing)
{
    Sandbox box;
    listMounts(box, {"big"});
    FsScreen s(box, {{"big", "5000m"}});
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.choose(kPercent, {"90", "85", "80", "75"}));
    ASSERT_TRUE(s.type(kFatalReport, "99"));
    for (std::string_view key : {keys::CtrlA, keys::CtrlO, std::string_view("\x80"), keys::F12})
        s.t->send(key);
    // Still the panel, taking keys.
    ASSERT_TRUE(s.type(kFatalReset, "98"));
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kSettings));
}

// Thousands of file systems: OK stores them all under a "please wait" line,
// which is gone once the panel closes.
TEST(FilePanel, ManyFileSystemsShowAWaitWhileStoring)
{
    Sandbox box;
    constexpr int kMany = 5000;
    std::string list;
    for (int k = 0; k < kMany; ++k) {
        const std::string dir = "many/d" + std::to_string(k);
        std::filesystem::create_directories(box.path(dir));
        list += Sandbox::agentPath(dir) + "\n";
    }
    box.writeFile("standin/filesystems", list);
    FsScreen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_FALSE(s.t->contains(text("WAIT_STORING_ID")));
    ASSERT_TRUE(s.type(kInterval, "120"));
    s.press(kOk);
    ASSERT_TRUE(s.t->waitText(text("WAIT_STORING_ID")));
    ASSERT_TRUE(s.t->waitGone(text("WAIT_STORING_ID"), std::chrono::seconds(60)));
    ASSERT_TRUE(s.closed());
    EXPECT_TRUE(s.onTab());
    const std::string stored = box.readFile(kSettings).value_or("");
    EXPECT_NE(stored.find("interval 120\n"), std::string::npos);
    EXPECT_EQ(count(stored, "\nfs "), static_cast<size_t>(kMany));
}

} // namespace
