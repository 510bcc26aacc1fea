// The command line's storage, file-system, temperature, voltage, watchdog and
// shutdown areas over the stand-in services in a scratch tree: what they
// show, how a value is taken or refused, and that a store writes what the
// console's model writes.
#include "core/common_ctl.h"
#include "settings/filesystems.h"
#include "settings/shutdown.h"
#include "settings/storage.h"
#include "settings/temperature.h"
#include "settings/watchdog.h"
#include "sovmonctl/area.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using monctl::Json;
using monctl::SetError;

const std::string kSensors = "temp 7 1 1  95 85 10 5  125 40 40 -40  CPU1 Temp\n"
                             "temp 3 0 1  100 90 - -  120 50 50 0  PSU1 Temp\n"
                             "temp 4 1 0  50 45 - -  70 20 20 -20  Front.Panel\n"
                             "temp 9 1 -  85 80 5 0  100 30 30 -20  DIMM Area Temp\n"
                             "volt 1 1 1  13200 12600 11400 10800  14400 12000 12000 9600  12V\n";

// A scratch tree with one disk, the tree's own file system (thresholds in
// percent) and the sensors above; the power settings are the stand-in's
// defaults.
class MonctlAreas : public ::testing::Test {
protected:
    void SetUp() override
    {
        fill(tree);
        SovVersion = 1; // a 3.8 agent: the storage thresholds can be edited
    }

    static void fill(const TempTree &t)
    {
        t.write("standin/storage_devices", "sda\n");
        t.write("standin/filesystems", t.root() + "\n");
        // The free-space forms are those of the percents.
        const uint64_t s = *settings::filesystems::MeasureSize(t.root().c_str());
        t.write("data/SOVFs.conf", "interval 60\nfs " + std::to_string(s * 10) + " " + std::to_string(s * 15) +
                                       " 90 85 3 " + std::to_string(s * 20) + " " + std::to_string(s * 25) + " 80 75 " +
                                       t.root() + "\n");
        t.write("standin/ipmi_sensors", kSensors);
    }

    // S of the tree's file system.
    uint64_t size() const { return *settings::filesystems::MeasureSize(tree.root().c_str()); }

    static std::unique_ptr<monctl::Area> loaded(std::string_view name)
    {
        auto area = monctl::MakeArea(name);
        if (!area) {
            ADD_FAILURE() << "no area " << name;
            return nullptr;
        }
        if (auto failed = area->load())
            ADD_FAILURE() << name << " failed to load: " << failed->textId;
        return area;
    }

    // Every file of the tree but the log, by path.
    static std::map<std::string, std::string> files(const TempTree &t)
    {
        std::map<std::string, std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(t.root()))
            if (e.is_regular_file() && e.path().parent_path().filename() != "log" && e.path().extension() != ".lock")
                out[std::filesystem::relative(e.path(), t.root()).string()] =
                    t.read(std::filesystem::relative(e.path(), t.root()).string());
        return out;
    }

    TempTree tree;
};

std::string Describe(const std::optional<SetError> &e)
{
    if (!e)
        return "taken";
    const char *kinds[] = {"unknown key", "wrong type", "bad value"};
    return std::string(kinds[e->kind]) + ": " + e->text;
}

struct Set {
    std::string key;
    Json value;
};

// Applies the values in order; each must be taken.
void Apply(monctl::Area &area, const std::vector<Set> &sets)
{
    for (const Set &set : sets)
        ASSERT_EQ(Describe(area.set(set.key, set.value)), "taken") << set.key;
}

TEST_F(MonctlAreas, ValuesAreEveryKeyInTheModelsOrder)
{
    const std::string fs = tree.root();
    const auto s = static_cast<int64_t>(size());
    struct Case {
        const char *area;
        Json expected;
    };
    const Case cases[] = {
        {"storage",
         {{"interval", 60},
          {"devices.sda.recovered.monitor", false},
          {"devices.sda.recovered.fatal", 100},
          {"devices.sda.recovered.warning", 50},
          {"devices.sda.not_ready.monitor", true},
          {"devices.sda.not_ready.fatal", 10},
          {"devices.sda.not_ready.warning", 3},
          {"devices.sda.medium.monitor", true},
          {"devices.sda.medium.fatal", 10},
          {"devices.sda.medium.warning", 3},
          {"devices.sda.hardware.monitor", true},
          {"devices.sda.hardware.fatal", 3},
          {"devices.sda.hardware.warning", 1}}},
        {"filesystems",
         {{"interval", 60},
          {fs + ".mode", "percent"},
          {fs + ".fatal_report_percent", 90},
          {fs + ".fatal_report_space", s * 10},
          {fs + ".fatal_reset_percent", 85},
          {fs + ".fatal_reset_space", s * 15},
          {fs + ".warning_report_percent", 80},
          {fs + ".warning_report_space", s * 20},
          {fs + ".warning_reset_percent", 75},
          {fs + ".warning_reset_space", s * 25}}},
        {"temperature", {{"CPU1 Temp.monitor", true},          {"CPU1 Temp.upper_fatal", 95},
                         {"CPU1 Temp.upper_warning", 85},      {"CPU1 Temp.lower_warning", 10},
                         {"CPU1 Temp.lower_fatal", 5},         {"PSU1 Temp.monitor", true},
                         {"PSU1 Temp.upper_fatal", 100},       {"PSU1 Temp.upper_warning", 90},
                         {"PSU1 Temp.lower_warning", nullptr}, {"PSU1 Temp.lower_fatal", nullptr},
                         {"Front.Panel.monitor", false},       {"Front.Panel.upper_fatal", 50},
                         {"Front.Panel.upper_warning", 45},    {"Front.Panel.lower_warning", nullptr},
                         {"Front.Panel.lower_fatal", nullptr}, {"DIMM Area Temp.monitor", false},
                         {"DIMM Area Temp.upper_fatal", 85},   {"DIMM Area Temp.upper_warning", 80},
                         {"DIMM Area Temp.lower_warning", 5},  {"DIMM Area Temp.lower_fatal", 0}}},
        {"voltage",
         {{"12V.monitor", true},
          {"12V.upper_fatal", 13200},
          {"12V.upper_warning", 12600},
          {"12V.lower_warning", 11400},
          {"12V.lower_fatal", 10800}}},
        {"watchdog",
         {{"monitor", false}, {"timeout", 180}, {"interval", 30}, {"at_timeout", "none"}, {"then", "reset"}}},
        {"shutdown", {{"monitor", false}, {"timeout", 1200}, {"at_timeout", "none"}, {"then", "power_off"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        auto area = loaded(c.area);
        ASSERT_TRUE(area);
        EXPECT_EQ(area->name(), c.area);
        EXPECT_EQ(area->values().dump(1), c.expected.dump(1));
        EXPECT_TRUE(area->changes().empty());
        EXPECT_EQ(area->check(), std::nullopt);
    }
}

TEST_F(MonctlAreas, EachKindOfKeyTakesItsValueAsThePanelDoes)
{
    const std::string fs = tree.root();
    const auto s = static_cast<int64_t>(size());
    struct Case {
        const char *area;
        std::vector<Set> sets;
        Json expected;                 // these keys' values afterwards
        std::vector<std::string> keys; // changes()
        bool keysTold = true;          // false: changes() is not the point of the case
    };
    const std::vector<Case> cases = {
        {"storage", {{"interval", 3600}}, {{"interval", 3600}}, {"interval"}},
        {"storage",
         {{"devices.sda.medium.fatal", 20}, {"devices.sda.medium.warning", 19}},
         {{"devices.sda.medium.fatal", 20}, {"devices.sda.medium.warning", 19}},
         {"devices.sda.medium.fatal", "devices.sda.medium.warning"}},
        // A kind ticked takes its thresholds as they stand; cleared, its
        // edited thresholds go back to the stored ones.
        {"storage",
         {{"devices.sda.recovered.monitor", true}, {"devices.sda.recovered.fatal", 70}},
         {{"devices.sda.recovered.monitor", true}, {"devices.sda.recovered.fatal", 70}},
         {"devices.sda.recovered.monitor", "devices.sda.recovered.fatal"}},
        {"storage",
         {{"devices.sda.medium.fatal", 20}, {"devices.sda.medium.monitor", false}},
         {{"devices.sda.medium.monitor", false}, {"devices.sda.medium.fatal", 10}},
         {"devices.sda.medium.monitor"}},
        {"filesystems", {{"interval", 1}}, {{"interval", 1}}, {"interval"}},
        // A percent sets its free-space form through S, and the reverse.
        {"filesystems",
         {{fs + ".fatal_report_percent", 95}},
         {{fs + ".fatal_report_percent", 95}, {fs + ".fatal_report_space", s * 5}},
         {fs + ".fatal_report_percent", fs + ".fatal_report_space"}},
        // An exported document with one percent changed carries the
        // loaded free space beside it: the percent's form stands.
        {"filesystems",
         {{fs + ".fatal_report_percent", 95}, {fs + ".fatal_report_space", s * 10}},
         {{fs + ".fatal_report_percent", 95}, {fs + ".fatal_report_space", s * 5}},
         {fs + ".fatal_report_percent", fs + ".fatal_report_space"}},
        {"filesystems",
         {{fs + ".mode", "space"}, {fs + ".warning_reset_space", s * 50}},
         {{fs + ".mode", "space"},
          {fs + ".warning_reset_space", s * 50},
          {fs + ".warning_reset_percent", s > 0 ? 50 : 75}},
         {},
         false},
        // Not monitored: check and store keep the stored thresholds.
        {"filesystems", {{fs + ".mode", "off"}}, {{fs + ".mode", "off"}}, {fs + ".mode"}},
        {"temperature",
         {{"CPU1 Temp.upper_warning", 80}, {"CPU1 Temp.monitor", false}},
         {{"CPU1 Temp.monitor", false}, {"CPU1 Temp.upper_warning", 80}},
         {"CPU1 Temp.monitor", "CPU1 Temp.upper_warning"}},
        // null is an entry that holds no number: refilled, nothing changes.
        {"temperature", {{"CPU1 Temp.lower_fatal", nullptr}}, {{"CPU1 Temp.lower_fatal", 5}}, {}},
        {"temperature",
         {{"Front.Panel.monitor", true}, {"Front.Panel.upper_warning", 40}},
         {{"Front.Panel.monitor", true}, {"Front.Panel.upper_warning", 40}},
         {"Front.Panel.monitor", "Front.Panel.upper_warning"}},
        {"voltage", {{"12V.lower_fatal", 9600}}, {{"12V.lower_fatal", 9600}}, {"12V.lower_fatal"}},
        {"shutdown",
         {{"monitor", true}, {"timeout", 300}, {"at_timeout", "nmi"}, {"then", "power_cycle"}},
         {{"monitor", true}, {"timeout", 300}, {"at_timeout", "nmi"}, {"then", "power_cycle"}},
         {"monitor", "timeout", "at_timeout", "then"}},
        {"watchdog",
         {{"monitor", true}, {"interval", 60}, {"then", "none"}},
         {{"monitor", true}, {"interval", 60}, {"then", "none"}},
         {"monitor", "interval", "then"}},
        // Not monitored, the interval is not stored (the action is).
        {"watchdog", {{"interval", 60}, {"then", "none"}}, {{"interval", 60}, {"then", "none"}}, {"then"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.sets.front().key);
        auto area = loaded(c.area);
        ASSERT_TRUE(area);
        Apply(*area, c.sets);
        if (HasFatalFailure())
            return;
        const Json values = area->values();
        for (const auto &[key, value] : c.expected.items())
            EXPECT_EQ(values.at(key), value) << key;
        if (c.keysTold) {
            EXPECT_EQ(area->changes(), c.keys);
        }
        EXPECT_EQ(area->check(), std::nullopt);
    }
}

TEST_F(MonctlAreas, AValueThatDoesNotFitIsRefusedWithWhy)
{
    const std::string fs = tree.root();
    struct Case {
        const char *area;
        std::string key;
        Json value;
        std::string error;
    };
    const Case cases[] = {
        {"storage", "devices.sdz.medium.fatal", 1, "unknown key: no such key"},
        {"storage", "devices.sda.fatal", 1, "unknown key: no such key"},
        {"storage", "devices.sda.medium.critical", 1, "unknown key: no such key"},
        {"storage", "interval", "60", "wrong type: expected an integer"},
        {"storage", "interval", 1.5, "wrong type: expected an integer"},
        {"storage", "devices.sda.medium.monitor", 1, "wrong type: expected true or false"},
        {"storage", "interval", 4294967296LL, "bad value: out of what the entry holds (-2147483648 to 2147483647)"},
        {"storage", "devices.sda.recovered.fatal", 70,
         "bad value: the error kind is not monitored (set its monitor to true first)"},
        {"filesystems", "/no/such.mode", "off", "unknown key: no such key"},
        {"filesystems", fs + ".size", 1, "unknown key: no such key"},
        {"filesystems", fs + ".mode", "Percent", "bad value: not one of \"off\", \"percent\" or \"space\""},
        {"filesystems", fs + ".mode", 3, "wrong type: expected one of \"off\", \"percent\" or \"space\""},
        {"filesystems", fs + ".fatal_report_space", 1,
         "bad value: the file system's thresholds are given as usage percent"},
        {"temperature", "CPU2 Temp.monitor", true, "unknown key: no such key"},
        {"temperature", "DIMM Area Temp.monitor", true, "bad value: the sensor cannot be monitored"},
        {"temperature", "PSU1 Temp.lower_fatal", 1, "bad value: the sensor has no such threshold"},
        {"temperature", "PSU1 Temp.upper_fatal", 99, "bad value: the sensor's thresholds cannot be set"},
        {"temperature", "Front.Panel.upper_fatal", 49,
         "bad value: the sensor is not monitored (set its monitor to true first)"},
        {"temperature", "CPU1 Temp.upper_fatal", "95", "wrong type: expected an integer"},
        {"shutdown", "interval", 30, "unknown key: no such key"},
        {"shutdown", "then", "reboot", "bad value: not one of \"none\", \"reset\", \"power_off\" or \"power_cycle\""},
        {"watchdog", "at_timeout", true, "wrong type: expected one of \"none\" or \"nmi\""},
        {"watchdog", "monitor", "true", "wrong type: expected true or false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.key);
        auto area = loaded(c.area);
        ASSERT_TRUE(area);
        const Json before = area->values();
        EXPECT_EQ(Describe(area->set(c.key, c.value)), c.error);
        EXPECT_EQ(area->values(), before);
    }
}

// A value the console's panel refuses at OK is taken by set() and refused by
// check() with the panel's message, and store() writes nothing.
TEST_F(MonctlAreas, ARefusedValueGivesThePanelsMessage)
{
    using settings::Range;
    using settings::Titled;
    const std::string fs = tree.root();
    const int64_t s = static_cast<int64_t>(size());
    struct Case {
        const char *area;
        std::vector<Set> sets;
        settings::Message expected;
    };
    const settings::Message fatalBound = Titled("TITTLE_FILESYS_ID", "FILEERR_FATALB_ID");
    const std::vector<Case> cases = {
        {"storage", {{"interval", 0}}, Range("TITTLE_STORAGE_ID", "STORERR_INTERVAL_ID", 1, 3600)},
        {"storage", {{"interval", nullptr}}, Range("TITTLE_STORAGE_ID", "STORERR_INTERVAL_ID", 1, 3600)},
        {"storage",
         {{"devices.sda.medium.warning", 10}},
         *settings::storage::SubPanelMessage(settings::storage::SubPanelResult::kInvalid)},
        {"storage",
         {{"devices.sda.hardware.warning", -1}},
         Range("TITTLE_STORAGE_ID", "TEMPERR_THRESHOLD_ID", 1, 3600)},
        {"filesystems", {{"interval", nullptr}}, Titled("TITTLE_FILESYS_ID", "INPUT_NULL_ID")},
        {"filesystems", {{"interval", 3601}}, Range("TITTLE_FILESYS_ID", "FILEERR_INTERVAL_ID", 1, 3600)},
        {"filesystems", {{fs + ".warning_reset_percent", 101}}, fatalBound},
        {"filesystems", {{fs + ".fatal_reset_percent", -1}}, fatalBound},
        {"filesystems", {{fs + ".mode", "space"}, {fs + ".fatal_report_space", s * 100 + 1}}, fatalBound},
        {"filesystems", {{fs + ".warning_report_percent", 86}}, Titled("TITTLE_FILESYS_ID", "FILEERR_ORDER_ID")},
        {"filesystems", {{fs + ".warning_report_percent", 0}}, Titled("TITTLE_FILESYS_ID", "FILEERR_WARNS_ID")},
        {"temperature", {{"CPU1 Temp.upper_fatal", 126}}, Titled("MAIN_TABNAME_TEMP_ID", "EXCESS_LIMITATION_ID")},
        {"temperature", {{"CPU1 Temp.upper_warning", 96}}, Titled("MAIN_TABNAME_TEMP_ID", "COMPARISION_ID")},
        {"temperature",
         {{"CPU1 Temp.lower_fatal", static_cast<int64_t>(SOV_IPMI_NOT_PRESENT)}},
         Titled("MAIN_TABNAME_TEMP_ID", "EXCESS_LIMITATION_ID")},
        {"voltage", {{"12V.lower_fatal", 11500}}, Titled("MAIN_TABNAME_VOL_ID", "COMPARISION_ID")},
        {"shutdown",
         {{"monitor", true}, {"timeout", 6001}},
         Range("TITTLE_SHUTDOWN_ID", "SDERR_RANGE_ID", 300, 6000, 80)},
        {"watchdog",
         {{"monitor", true}, {"interval", 29}, {"timeout", 89}},
         Range("TITTLE_WDT_ID", "WDTERR_TRANGE_ID", 90, 600, 160)},
        {"watchdog", {{"monitor", true}, {"interval", 61}}, Range("TITTLE_WDT_ID", "WDTERR_IRANGE_ID", 30, 60, 160)},
    };
    const auto before = files(tree);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.sets.back().key);
        auto area = loaded(c.area);
        ASSERT_TRUE(area);
        Apply(*area, c.sets);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(area->check(), c.expected);
        std::vector<settings::Message> shown;
        EXPECT_FALSE(area->store([&](const settings::Message &m) { shown.push_back(m); }));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.expected);
        EXPECT_EQ(files(tree), before);
    }
}

TEST_F(MonctlAreas, BesideA39AgentAStorageDeviceKeepsItsThresholds)
{
    SovVersion = 2;
    auto area = loaded("storage");
    ASSERT_TRUE(area);
    for (const char *key : {"devices.sda.medium.fatal", "devices.sda.medium.monitor"}) {
        SCOPED_TRACE(key);
        const Json now = area->values().at(key);
        const Json other = now.is_boolean() ? Json(!now.get<bool>()) : Json(now.get<int>() + 1);
        EXPECT_EQ(Describe(area->set(key, other)),
                  "bad value: a device's thresholds are edited beside a 3.8 agent only");
        EXPECT_EQ(Describe(area->set(key, now)), "taken");
    }
    EXPECT_EQ(Describe(area->set("interval", 30)), "taken");
    EXPECT_EQ(area->changes(), std::vector<std::string> {"interval"});
}

TEST_F(MonctlAreas, AnUnreadPowerSettingTakesOnlyWhatThePanelOffersThen)
{
    tree.write("standin/faults", "GetAllofShutDown\nGetAllofWDT\n");
    for (const char *name : {"shutdown", "watchdog"}) {
        SCOPED_TRACE(name);
        auto area = loaded(name);
        ASSERT_TRUE(area);
        EXPECT_EQ(area->values().at("monitor"), false);
        EXPECT_EQ(Describe(area->set("monitor", true)), "bad value: the setting could not be read");
        EXPECT_EQ(Describe(area->set("at_timeout", "nmi")), "bad value: the setting could not be read");
        EXPECT_EQ(Describe(area->set("timeout", 400)), "bad value: the setting could not be read");
        EXPECT_EQ(Describe(area->set("monitor", false)), "taken");
        EXPECT_EQ(Describe(area->set("then", "none")), "taken");
        EXPECT_EQ(Describe(area->set("timeout", 0)), "taken");
        EXPECT_TRUE(area->store([](const settings::Message &m) { ADD_FAILURE() << m.textId << m.fixedText; }));
    }
    EXPECT_FALSE(std::filesystem::exists(tree.path("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/SHUTDOWN")));
}

// The same edit through an area and through the console's model, each in a
// tree of its own, leaves the same files.
TEST_F(MonctlAreas, StoreWritesWhatTheConsolesModelWrites)
{
    const uint64_t s = size();
    struct Case {
        const char *area;
        std::vector<std::pair<std::string, Json>> sets; // keys relative to the tree's path for file systems
        std::function<void(const settings::Notifier &)> console;
    };
    const std::vector<Case> cases = {
        {"storage",
         {{"interval", 120}, {"devices.sda.recovered.monitor", true}, {"devices.sda.recovered.warning", 60}},
         [](const settings::Notifier &notify) {
             auto loaded = std::get<settings::storage::Values>(settings::storage::Load());
             auto edited = loaded;
             edited.interval = 120;
             edited.devices[0].kinds[0] = {true, 100, 60};
             EXPECT_TRUE(settings::storage::Store(loaded, edited, notify));
         }},
        {"filesystems",
         {{"interval", 600}, {".mode", "space"}, {".fatal_report_space", static_cast<int64_t>(s * 5)}},
         [s](const settings::Notifier &notify) {
             namespace fsm = settings::filesystems;
             auto loaded = std::get<fsm::Values>(fsm::Load());
             auto edited = loaded;
             edited.interval = 600;
             SOV_FS_THRESHOLD r = fsm::RecordOf(edited.list[0]);
             fsm::SwitchMode(r, s, fsm::kFsFreeSpace, SOV_FS_MODE_PERCENT, {});
             fsm::KeepFSValue(r, s, fsm::kFsFreeSpace, {static_cast<int64_t>(s * 5), {}, {}, {}});
             edited.list[0] = fsm::FileSystemOf(r, s);
             EXPECT_TRUE(fsm::Store(loaded, edited, notify));
         }},
        {"temperature",
         {{"CPU1 Temp.upper_warning", 90}, {"Front.Panel.monitor", true}},
         [](const settings::Notifier &notify) {
             namespace t = settings::temperature;
             std::vector<TEMPSENSORTABLE> names(SOV_IPMI_TEMP_RECORDS);
             std::vector<t::Record> records(SOV_IPMI_TEMP_RECORDS);
             auto loaded = std::get<t::Loaded>(t::Model::Load(names.data(), records.data()));
             auto edited = loaded.values;
             edited.records[0].UpperWarning = 90;
             edited.records[2].MonitorFlag = 1;
             EXPECT_TRUE(t::Model::Store(loaded, edited, notify));
         }},
        {"shutdown",
         {{"monitor", true}, {"timeout", 600}, {"at_timeout", "nmi"}},
         [](const settings::Notifier &notify) {
             auto loaded = settings::shutdown::Load();
             auto edited = loaded.values;
             edited.monitor = true;
             edited.timeout = 600;
             edited.rows.when = 1;
             EXPECT_TRUE(settings::shutdown::Store(loaded, edited, notify));
         }},
        {"watchdog",
         {{"then", "power_off"}},
         [](const settings::Notifier &notify) {
             auto loaded = settings::watchdog::Load();
             auto edited = loaded.values;
             edited.rows.after = 2;
             EXPECT_TRUE(settings::watchdog::Store(loaded, edited, notify));
         }},
    };
    auto noMessage = [](const settings::Message &m) { ADD_FAILURE() << m.textId << m.fixedText; };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        std::map<std::string, std::string> console;
        {
            TempTree other;
            fill(other);
            // The tree's own path in the settings: the file systems' files
            // are compared with it replaced.
            c.console(noMessage);
            console = files(other);
            for (auto &[path, content] : console)
                for (size_t at; (at = content.find(other.root())) != std::string::npos;)
                    content.replace(at, other.root().size(), "<root>");
        }
        ::setenv("SOV_STANDIN_ROOT", tree.root().c_str(), 1);
        const auto before = files(tree);
        auto area = loaded(c.area);
        ASSERT_TRUE(area);
        for (const auto &[key, value] : c.sets)
            ASSERT_EQ(Describe(area->set(key.starts_with(".") ? tree.root() + key : key, value)), "taken") << key;
        EXPECT_TRUE(area->store(noMessage));
        auto mine = files(tree);
        EXPECT_NE(mine, before);
        for (auto &[path, content] : mine)
            for (size_t at; (at = content.find(tree.root())) != std::string::npos;)
                content.replace(at, tree.root().size(), "<root>");
        EXPECT_EQ(mine, console);
        // The next case starts from the same tree.
        std::filesystem::remove_all(tree.root());
        std::filesystem::create_directories(tree.root());
        fill(tree);
    }
}

} // namespace
