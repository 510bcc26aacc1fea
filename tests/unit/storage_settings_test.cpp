// The storage settings model without a screen: the console's OK pass over
// the stand-in service in a scratch tree, whose call log shows what
// WriteThreshold is given and whose fault list chooses its answer.
#include "settings/storage.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The WriteThreshold calls logged since the last look, each as "write
// <interval>" and per device " <name>: <fatal>/<warning>/<enable>" for each
// kind.
std::vector<std::string> writes(TempTree &tree)
{
    std::vector<std::string> out;
    const std::string write = "WriteThreshold(";
    for (const std::string &call : tree.takeCalls()) {
        if (call.rfind(write, 0) != 0) {
            out.push_back(call);
            continue;
        }
        std::istringstream arguments(call.substr(write.size(), call.size() - write.size() - 1));
        std::string interval, count, device;
        std::getline(arguments, interval, ',');
        std::getline(arguments, count, ',');
        std::string w = "write " + interval;
        while (std::getline(arguments, device, ',')) {
            std::istringstream words(device);
            std::string name;
            words >> name;
            w += " " + name + ":";
            for (std::string fatal, warning, enable; words >> fatal >> warning >> enable;)
                w += " " + fatal + "/" + warning + "/" + enable;
        }
        out.push_back(w);
    }
    return out;
}

using settings::storage::Device;
using settings::storage::Kind;
using settings::storage::Values;

// The parameters reach the first kind only. The second kind is unmonitored with thresholds of its
// own, so a written table shows both enable values.
Device device(const char *name, int32_t fatal = 10, int32_t warning = 5)
{
    return {name, {Kind {true, fatal, warning}, Kind {false, 3, 1}, Kind {true, 10, 5}, Kind {true, 10, 5}}};
}

// A message has either a text id or a fixed text. The fixed text stands in when the id is empty,
// so both sorts can be compared in one list.
std::vector<std::string> ids(const std::vector<settings::Message> &ms)
{
    std::vector<std::string> out;
    for (const settings::Message &m : ms)
        out.push_back(m.textId.empty() ? m.fixedText : m.textId);
    return out;
}

TEST(StorageModel, OkPassChecksTheDevicesThenTheIntervalThenWritesOnlyWhatChanged)
{
    const Values loaded {60, {device("sda"), device("sdb")}};
    struct Case {
        const char *name;
        Values edited;
        bool edits;
        int writeResult;
        bool closes;
        std::vector<std::string> messages;
        std::vector<std::string> writes;
    };
    const std::string sdb = " sdb: 10/5/1 3/1/2 10/5/1 10/5/1";
    const Case cases[] = {
        {"nothing changed: no write", loaded, false, 0, true, {}, {}},
        {"an edit undone still writes", loaded, true, 0, true, {}, {"write 60 sda: 10/5/1 3/1/2 10/5/1 10/5/1" + sdb}},
        {"the interval changed",
         {120, loaded.devices},
         false,
         0,
         true,
         {},
         {"write 120 sda: 10/5/1 3/1/2 10/5/1 10/5/1" + sdb}},
        {"an edited device",
         {60, {device("sda", 20, 7), device("sdb")}},
         false,
         0,
         true,
         {},
         {"write 60 sda: 20/7/1 3/1/2 10/5/1 10/5/1" + sdb}},
        {"no number in the interval", {std::nullopt, loaded.devices}, true, 0, false, {"STORERR_INTERVAL_ID"}, {}},
        {"the interval below its range", {0, loaded.devices}, true, 0, false, {"STORERR_INTERVAL_ID"}, {}},
        {"the interval above its range", {3601, loaded.devices}, true, 0, false, {"STORERR_INTERVAL_ID"}, {}},
        {"an edited device breaks the rule before the interval is judged",
         {0, {device("sda"), device("sdb", 5, 5)}},
         true,
         0,
         false,
         {"TEMPERR_THRESHOLD_ID"},
         {}},
        {"the monitor refuses",
         {120, loaded.devices},
         false,
         -1,
         false,
         {"STORERR_DAEMON_ID"},
         {"write 120 sda: 10/5/1 3/1/2 10/5/1 10/5/1" + sdb}},
        {"the write fails",
         {120, loaded.devices},
         false,
         -2,
         false,
         {"STORERR_WRITE_ID"},
         {"write 120 sda: 10/5/1 3/1/2 10/5/1 10/5/1" + sdb}},
        {"another result is success",
         {120, loaded.devices},
         false,
         -3,
         true,
         {},
         {"write 120 sda: 10/5/1 3/1/2 10/5/1 10/5/1" + sdb}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // The service answers the case's result (its own where that is 0).
        tree.watchCalls(c.writeResult == 0 ? "" : "WriteThreshold(...):" + std::to_string(c.writeResult) + "\n");
        std::vector<settings::Message> messages;
        EXPECT_EQ(settings::storage::Store(
                      loaded, c.edited, [&](const settings::Message &m) { messages.push_back(m); }, c.edits),
                  c.closes);
        EXPECT_EQ(ids(messages), c.messages);
        EXPECT_EQ(writes(tree), c.writes);
        for (const settings::Message &m : messages)
            EXPECT_EQ(m.titleId, "TITTLE_STORAGE_ID");
        auto refusal = settings::storage::Check(loaded, c.edited);
        const bool refused = !c.messages.empty() && c.writes.empty();
        EXPECT_EQ(refusal.has_value(), refused);
        if (refusal && refused) {
            EXPECT_EQ(refusal->textId, c.messages.front());
        }
    }
}

TEST(StorageModel, RangeMessagesCarryTheirBounds)
{
    const Values loaded {60, {device("sda")}};
    auto interval = settings::storage::Check(loaded, {0, loaded.devices});
    // Stops the test here if nothing was refused, since the next line dereferences the optional.
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->numbers, (std::vector<long> {1, 3600}));
    // Fatal 1 is below warning 2, and the device differs from the loaded one, so the rule is
    // applied to it.
    auto rule = settings::storage::Check(loaded, {60, {device("sda", 1, 2)}});
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->numbers, (std::vector<long> {1, 3600}));
    // A device the service holds against the rule is written back as it is.
    const Values odd {60, {device("sda", 1, 2)}};
    // The same 1/2 pair passes here because the device equals its loaded copy, and only the
    // interval moved from 60 to 120.
    EXPECT_FALSE(settings::storage::Check(odd, {120, odd.devices}));
}

TEST(StorageModel, ChangesNameDeviceKindsAndCountOnlyTheFlagOfAKindNotMonitored)
{
    const Values loaded {60, {device("sda"), device("sdb")}};
    Values edited = loaded;
    edited.interval = 30;
    edited.devices[1].kinds[2].warning = 6;       // medium
    edited.devices[1].kinds[1].fatal = 99;        // not ready, not monitored: not an edit
    edited.devices[0].kinds[3].monitored = false; // hardware
    // The names come out as the interval first and then the devices in table order, although sdb
    // was edited before sda above. The fatal value of 99 leaves no entry because its kind is
    // unmonitored in both copies.
    EXPECT_EQ(settings::storage::Changes(loaded, edited),
              (std::vector<std::string> {"interval", "devices.sda.hardware.monitor", "devices.sdb.medium.warning"}));
    EXPECT_TRUE(settings::storage::Changes(loaded, loaded).empty());
}

TEST(StorageModel, SubPanelAndServiceMessages)
{
    using settings::storage::SubPanelResult;
    auto empty = settings::storage::SubPanelMessage(SubPanelResult::kEmptyEntry);
    ASSERT_TRUE(empty);
    // This message carries literal text instead of an id, the case the fallback in ids() allows
    // for.
    EXPECT_EQ(empty->fixedText, "You must input a number!");
    EXPECT_EQ(empty->titleId, "TITTLE_STORAGE_ID");
    EXPECT_FALSE(settings::storage::SubPanelMessage(SubPanelResult::kStored));
    struct Case {
        int result;
        std::optional<std::string> id;
    };
    for (const Case &c : {Case {-1, "STORERR_DAEMON_ID"}, Case {-2, "STORERR_WRITE_ID"}, Case {0, std::nullopt},
                          Case {1, std::nullopt}, Case {-3, std::nullopt}}) {
        auto m = settings::storage::ServiceMessage(c.result);
        // Turns a missing message into nullopt, so that "no message" and "this id" are compared in
        // one expression.
        EXPECT_EQ(m ? std::optional<std::string>(m->textId) : std::nullopt, c.id) << c.result;
    }
}

} // namespace
