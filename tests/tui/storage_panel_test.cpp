// The storage panel and its threshold sub-panel as an administrator uses
// them: SOVmonsetup in a pseudo-terminal over a sandboxed agent tree whose
// devices are listed in the stand-in's device file, checked on the screen,
// in the stand-in's settings file and in the agent log.
#include "tests/tui/storage_screen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace sovtest;
using namespace storagescreen;

constexpr char kDevices[] = "standin/storage_devices";
constexpr char kSettings[] = "standin/storage";
const std::string kDefaults = "100 50 2 | 10 3 1 | 10 3 1 | 3 1 1";

// A 3.8 agent offers every action; 3.9 only the reset.
SandboxOptions agent38() { return {.version = "3.8"}; }

// The stored line of a device ("fatal warning enable" per kind, " | "
// between kinds), "interval" for the interval, or "absent".
std::string stored(const Sandbox &box, const std::string &device)
{
    auto file = box.readFile(kSettings);
    if (!file)
        return "absent";
    std::istringstream lines(*file);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (device == "interval" && word == "interval") {
            words >> word;
            return word;
        }
        if (word != "device")
            continue;
        std::vector<std::string> numbers(12);
        for (std::string &n : numbers)
            words >> n;
        std::string name;
        std::getline(words, name);
        if (name.substr(name.find_first_not_of(' ')) != device)
            continue;
        std::string out;
        for (size_t k = 0; k < 4; ++k)
            out += (k ? " | " : "") + numbers[3 * k] + " " + numbers[3 * k + 1] + " " + numbers[3 * k + 2];
        return out;
    }
    return "absent";
}

// A tree with three disks, sdb with settings of its own.
void threeDisks(const Sandbox &box)
{
    box.writeFile(kDevices, "sdc\nsda\nsdb\n");
    box.writeFile(kSettings, "interval 60\ndevice 100 50 2 20 10 1 10 3 1 3 1 1 sdb\n");
}
const std::string kSdbOwn = "100 50 2 | 20 10 1 | 10 3 1 | 3 1 1";

bool logged(const Sandbox &box, const std::string &line) { return box.log().find(line) != std::string::npos; }

TEST(StoragePanel, ResetAndDefaultActOnTheSelectedDevice)
{
    Sandbox box(agent38());
    threeDisks(box);
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.interval(), "60");
    EXPECT_EQ(s.device(), "sda");
    ASSERT_TRUE(s.chooseDevice(1, "sdb"));

    ASSERT_TRUE(s.press(kReset));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return logged(box, "reset device 2 (sdb)"); }, "device 2 reset"));
    ASSERT_TRUE(s.press(kDefault));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return logged(box, "defaults of device 2 (sdb)"); },
                             "index 1 back to its defaults"));
    EXPECT_EQ(stored(box, "sdb"), kDefaults);
    // Neither action closes the panel: the form takes keys again.
    ASSERT_TRUE(s.chooseDevice(1, "sdc"));
    ASSERT_TRUE(s.press(kReset));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return logged(box, "reset device 3 (sdc)"); }, "device 3 reset"));
    ASSERT_TRUE(s.press(kCancel));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, "sda"), "absent");
    EXPECT_EQ(stored(box, "sdc"), "absent");
}

TEST(StoragePanel, EachFailureOfTheServiceIsReportedAndThePanelStays)
{
    struct Case {
        const char *fault;
        Field action; // kOk: after an interval change
        const char *message;
    };
    const Case cases[] = {
        {"ResetStorageService:-1", kReset, "STORERR_DAEMON_ID"},
        {"ResetStorageService:-2", kReset, "STORERR_WRITE_ID"},
        {"SetDefaultStorageService:-1", kDefault, "STORERR_DAEMON_ID"},
        {"SetDefaultStorageService:-2", kDefault, "STORERR_WRITE_ID"},
        {"WriteThreshold:-1", kOk, "STORERR_DAEMON_ID"},
        {"WriteThreshold:-2", kOk, "STORERR_WRITE_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Sandbox box(agent38());
        box.writeFile(kDevices, "sda\nsdb\n");
        box.writeFile("standin/faults", std::string(c.fault) + "\n");
        StorageScreen s(box, true);
        ASSERT_TRUE(s.open());
        if (c.action == kOk) {
            ASSERT_TRUE(s.typeInterval("30"));
        }
        ASSERT_TRUE(s.press(c.action));
        ASSERT_TRUE(s.acknowledgeId(c.message));
        // The panel runs on with what was typed.
        ASSERT_TRUE(s.chooseDevice(1, "sdb"));
        EXPECT_EQ(s.interval(), c.action == kOk ? "30" : "60");
        ASSERT_TRUE(s.press(kCancel));
        ASSERT_TRUE(s.closed());
        EXPECT_FALSE(box.exists(kSettings));
        EXPECT_FALSE(logged(box, "storage monitor woken"));
    }
}

TEST(StoragePanel, AThreeNineAgentOffersTheResetOnly)
{
    Sandbox box; // 3.9
    threeDisks(box);
    StorageScreen s(box, false);
    ASSERT_TRUE(s.open());
    EXPECT_TRUE(s.t->contains(text("STOG_RESET_ID")));
    EXPECT_FALSE(s.t->contains(text("MYLEX_THRESHOLD_ID")));
    EXPECT_FALSE(s.t->contains(text("STOG_DEFAULT_ID")));
    ASSERT_TRUE(s.chooseDevice(2, "sdc"));
    ASSERT_TRUE(s.press(kReset));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return logged(box, "reset device 3 (sdc)"); }, "device 3 reset"));
    // Tab goes from Reset straight to OK.
    ASSERT_TRUE(s.press(kOk));
    ASSERT_TRUE(s.closed());
}

TEST(StoragePanel, OkWithNothingChangedWritesNothing)
{
    Sandbox box(agent38());
    box.writeFile(kDevices, "sda\nsdb\n");
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    // A sub-panel confirmed without a change is no change either.
    ASSERT_TRUE(s.openSub("sda"));
    ASSERT_TRUE(s.pressSub(kSubOk));
    ASSERT_TRUE(s.subClosed());
    ASSERT_TRUE(s.press(kOk));
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kSettings));
}

TEST(StoragePanel, TheIntervalMustBeFrom1To3600AndOkWritesTheWholeTable)
{
    struct Case {
        const char *typed;
        bool accepted;
    };
    // Anything that is not a number is answered like a number out of range.
    const Case cases[] = {{"0", false},   {"3601", false}, {"", false},   {"-", false},
                          {"1-2", false}, {"1", true},     {"3600", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("interval \"") + c.typed + "\"");
        Sandbox box(agent38());
        threeDisks(box);
        StorageScreen s(box, true);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.typeInterval(c.typed));
        ASSERT_TRUE(s.press(kOk));
        if (!c.accepted) {
            ASSERT_TRUE(s.acknowledge("The interval must be from 1 to 3600 seconds."));
            EXPECT_EQ(s.interval(), c.typed);
            ASSERT_TRUE(s.press(kCancel));
            ASSERT_TRUE(s.closed());
            EXPECT_EQ(stored(box, "interval"), "60");
            EXPECT_EQ(stored(box, "sda"), "absent");
            continue;
        }
        ASSERT_TRUE(s.closed());
        // Only the interval changed, and every device is written.
        EXPECT_EQ(stored(box, "interval"), c.typed);
        EXPECT_EQ(stored(box, "sda"), kDefaults);
        EXPECT_EQ(stored(box, "sdb"), kSdbOwn);
        EXPECT_EQ(stored(box, "sdc"), kDefaults);
    }
}

TEST(StoragePanel, SubPanelEditsReachTheAgentOnlyThroughThePanelsOk)
{
    for (Field leave : {kCancel, kOk}) {
        SCOPED_TRACE(leave == kOk ? "OK" : "Cancel");
        Sandbox box(agent38());
        threeDisks(box);
        StorageScreen s(box, true);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.chooseDevice(1, "sdb"));
        ASSERT_TRUE(s.openSub("sdb"));
        EXPECT_EQ(s.kind(), text("STOGSUB_RECOERR_ID"));
        EXPECT_EQ(s.mark(), " ");
        EXPECT_EQ(s.entry(kFatal), "100");
        ASSERT_TRUE(s.chooseKind(0, 1));
        ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.mark() == "*" && s.entry(kFatal) == "20"; },
                                 "not-ready errors shown"));
        ASSERT_TRUE(s.typeSub(kFatal, "25"));
        ASSERT_TRUE(s.typeSub(kWarning, "12"));
        ASSERT_TRUE(s.pressSub(kSubOk));
        ASSERT_TRUE(s.subClosed());
        EXPECT_EQ(stored(box, "sdb"), kSdbOwn);
        ASSERT_TRUE(s.press(leave));
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(stored(box, "sdb"), leave == kOk ? "100 50 2 | 25 12 1 | 10 3 1 | 3 1 1" : kSdbOwn);
        EXPECT_EQ(stored(box, "sda"), leave == kOk ? kDefaults : "absent");
    }
}

TEST(StoragePanel, DefaultStoresOneDeviceAndALaterOkKeepsIt)
{
    Sandbox box(agent38());
    threeDisks(box);
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    // sda's thresholds edited and confirmed in the sub-panel, not yet stored.
    ASSERT_TRUE(s.openSub("sda"));
    ASSERT_TRUE(s.chooseKind(0, 3));
    ASSERT_TRUE(s.typeSub(kFatal, "9"));
    ASSERT_TRUE(s.pressSub(kSubOk));
    ASSERT_TRUE(s.subClosed());
    ASSERT_TRUE(s.chooseDevice(1, "sdb"));
    ASSERT_TRUE(s.press(kDefault));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return stored(box, "sdb") == kDefaults; }, "sdb's defaults stored"));
    // The default stores its device alone.
    EXPECT_EQ(stored(box, "sda"), "absent");
    ASSERT_TRUE(s.typeInterval("90"));
    ASSERT_TRUE(s.press(kOk));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, "interval"), "90");
    EXPECT_EQ(stored(box, "sdb"), kDefaults);
    EXPECT_EQ(stored(box, "sda"), "100 50 2 | 10 3 1 | 10 3 1 | 9 1 1");
}

TEST(StoragePanel, WithoutDevicesEveryActionSaysSoAndOkStillStoresTheInterval)
{
    Sandbox box(agent38());
    box.writeFile(kDevices, "# no disks\n");
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    for (Field action : {kThresholds, kReset, kDefault}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(s.press(action));
        ASSERT_TRUE(s.acknowledgeId("STORERR_NONESEL_ID"));
    }
    EXPECT_FALSE(s.t->contains(text("STOGSUB_ENABLE_ID")));
    EXPECT_FALSE(logged(box, "storage monitor woken"));
    ASSERT_TRUE(s.typeInterval("30"));
    ASSERT_TRUE(s.press(kOk));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, "interval"), "30");
}

TEST(StoragePanel, UnreadableTablesShowNoneAndRefuseEverythingButCancel)
{
    Sandbox box(agent38());
    box.writeFile(kDevices, "sda\n");
    box.writeFile("standin/faults", "ReadThresholdFromFile\n");
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.device(), "none");
    for (Field action : {kThresholds, kReset, kDefault, kOk}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(s.press(action));
        ASSERT_TRUE(s.acknowledgeId("STORERR_NONESEL_ID"));
    }
    ASSERT_TRUE(s.press(kCancel));
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kSettings));
}

TEST(StoragePanel, ALongDeviceNameIsCutInTheListAndWholeInTheSubPanelTitle)
{
    const std::string name = "nvme0n1-abcdefghijklmnopqrstu"; // 29 bytes
    ASSERT_EQ(name.size(), 29u);
    Sandbox box(agent38());
    box.writeFile(kDevices, name + "\n");
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.device(), name.substr(0, 19));
    EXPECT_FALSE(s.t->contains(name));
    ASSERT_TRUE(s.openSub(name));
    ASSERT_TRUE(s.pressSub(kSubCancel));
    ASSERT_TRUE(s.subClosed());
}

TEST(ThresholdSubPanel, TheBoxAndTheListMovesKeepEachKindsValues)
{
    Sandbox box(agent38());
    threeDisks(box);
    StorageScreen s(box, true);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.openSub("sda"));
    // Recovered errors are not monitored: the entries are disabled.
    EXPECT_EQ(s.mark(), " ");
    EXPECT_FALSE(s.enabled(kFatal));
    EXPECT_FALSE(s.enabled(kWarning));
    ASSERT_TRUE(s.toggle("*"));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.enabled(kFatal) && s.enabled(kWarning); }, "enabled"));
    ASSERT_TRUE(s.typeSub(kFatal, "60"));
    // The warning emptied: a move refills it from the stored value (50).
    ASSERT_TRUE(s.typeSub(kWarning, ""));
    ASSERT_TRUE(s.chooseKind(0, 2));
    ASSERT_TRUE(s.t->waitFor(
        [&](const Term &) { return s.entry(kFatal) == "10" && s.entry(kWarning) == "3" && s.mark() == "*"; },
        "medium errors shown"));
    // Typed values of a kind whose box is cleared are dropped.
    ASSERT_TRUE(s.typeSub(kFatal, "77"));
    ASSERT_TRUE(s.toggle(" "));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return !s.enabled(kFatal); }, "disabled"));
    ASSERT_TRUE(s.chooseKind(2, 0));
    ASSERT_TRUE(s.t->waitFor(
        [&](const Term &) { return s.entry(kFatal) == "60" && s.entry(kWarning) == "50" && s.mark() == "*"; },
        "recovered errors as kept"));
    ASSERT_TRUE(s.pressSub(kSubOk));
    ASSERT_TRUE(s.subClosed());
    ASSERT_TRUE(s.press(kOk));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, "sda"), "60 50 1 | 10 3 1 | 10 3 2 | 3 1 1");
}

TEST(ThresholdSubPanel, OkRefusesAnEmptyEntryAndThresholdsOutOfOrder)
{
    struct Case {
        const char *fatal;
        const char *warning;
        std::string message;
        std::string sdaAfter; // after Cancel here and OK in the panel
    };
    // A refused rule still counts as a change, so the panel's OK writes the
    // table, unchanged.
    const Case cases[] = {
        {"12", "", "You must input a number!", "absent"},
        {"-", "3", "You must input a number!", "absent"},
        {"5", "5", text("TEMPERR_THRESHOLD_ID"), kDefaults},
        {"10", "-1", text("TEMPERR_THRESHOLD_ID"), kDefaults},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fatal) + "/" + c.warning);
        Sandbox box(agent38());
        threeDisks(box);
        StorageScreen s(box, true);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.openSub("sda"));
        ASSERT_TRUE(s.chooseKind(0, 1));
        ASSERT_TRUE(s.typeSub(kFatal, c.fatal));
        ASSERT_TRUE(s.typeSub(kWarning, c.warning));
        ASSERT_TRUE(s.pressSub(kSubOk));
        ASSERT_TRUE(s.acknowledge(c.message));
        // The sub-panel stays with the entries as typed; Cancel drops them.
        EXPECT_EQ(s.entry(kFatal), c.fatal);
        ASSERT_TRUE(s.pressSub(kSubCancel));
        ASSERT_TRUE(s.subClosed());
        ASSERT_TRUE(s.press(kOk));
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(stored(box, "sda"), c.sdaAfter);
    }
}

// The sub-panel in English and in Japanese: the check box's text and the
// Cancel button are drawn whole at opening and after every move in the
// error-kind list, and the cursor stays on the list's current row as newt
// keeps it.
TEST(ThresholdSubPanel, TheBoxAndTheButtonsStayWholeAndTheCursorFollowsTheKind)
{
    for (const char *lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        Sandbox box(agent38());
        threeDisks(box);
        StorageScreen s(box, true, lang);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.press(kThresholds));
        const std::string monitor = s.tx("STOGSUB_ENABLE_ID");
        ASSERT_TRUE(s.t->waitText("sda" + s.tx("STOGSUB_THRESHOLD1_ID")));
        const auto firstKind = s.t->find(s.tx(kKindIds[0]));
        ASSERT_TRUE(firstKind);
        // The list's rows start where its first kind does.
        auto onRow = [&](int k) {
            return [&, k](const Term &t) {
                const auto at = t.cursor();
                return at.first == firstKind->first + k && std::abs(at.second - firstKind->second) <= 1;
            };
        };
        ASSERT_TRUE(s.t->waitFor(onRow(0), "cursor on the first error kind"));
        EXPECT_TRUE(s.t->contains(monitor)) << s.t->screen();
        const auto cancelAt = s.t->find(s.tx("BUTTON_CANCEL_ID"));
        ASSERT_TRUE(cancelAt);
        // The button with its frame (one row above and below), to the
        // window's border.
        const int left = cancelAt->second - 2;
        auto button = [&] {
            std::string cells;
            for (int r = cancelAt->first - 1; r <= cancelAt->first + 1; ++r)
                cells += s.t->text(r, left, s.t->cols() - left) + "\n";
            return cells;
        };
        const std::string opened = button();
        for (int k = 1; k < 4; ++k) {
            SCOPED_TRACE(k);
            s.t->send(keys::Down);
            ASSERT_TRUE(s.t->waitFor(onRow(k), "cursor on error kind " + std::to_string(k)));
            EXPECT_TRUE(s.t->contains(monitor)) << s.t->screen();
            EXPECT_EQ(button(), opened) << s.t->screen();
        }
    }
}

} // namespace
