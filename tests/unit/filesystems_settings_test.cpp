// The file-system settings model without a screen, over the stand-in
// service in a scratch tree: its call log shows what the judge and the store
// are given, its fault list chooses their answers.
#include "settings/filesystems.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The service calls logged since the last look, each as "test" or "reset",
// the interval, and per record " <path>[<text>] <mode> <fatal report
// percent>/<fatal report space>".
std::vector<std::string> serviceCalls(TempTree &tree)
{
    std::vector<std::string> out;
    for (const std::string &call : tree.takeCalls()) {
        const size_t open = call.find('(');
        const std::string operation = call.substr(0, open);
        const char *word = operation == "TestInputFilesysParameter" ? "test"
                           : operation == "ResetFilesysService"     ? "reset"
                                                                    : nullptr;
        if (word == nullptr) {
            out.push_back(call);
            continue;
        }
        const std::string arguments = call.substr(open + 1, call.size() - open - 2);
        const size_t interval = arguments.rfind(", ");
        std::string described = std::string(word) + " " + arguments.substr(interval + 2);
        std::istringstream records(arguments.substr(0, interval));
        for (std::string record; std::getline(records, record, ';');) {
            std::istringstream words(record);
            std::string name;
            long fatalReportSpace, fatalResetSpace, fatalReportPercent, fatalResetPercent, mode;
            words >> name >> fatalReportSpace >> fatalResetSpace >> fatalReportPercent >> fatalResetPercent >> mode;
            described += " " + name + " " + std::to_string(mode) + " " + std::to_string(fatalReportPercent) + "/" +
                         std::to_string(fatalReportSpace);
        }
        out.push_back(described);
    }
    return out;
}

// The judge answers bits and the store result for every call (the service's
// own answers where they are 0).
void answer(TempTree &tree, int bits, int resetResult)
{
    std::string faults;
    if (bits != 0)
        faults += "TestInputFilesysParameter(...):" + std::to_string(bits) + "\n";
    if (resetResult != 0)
        faults += "ResetFilesysService(...):" + std::to_string(resetResult) + "\n";
    tree.watchCalls(faults);
}

using settings::filesystems::FileSystem;
using settings::filesystems::Values;

// Percents 90 85 80 75 and, for S = 50, their spaces 500 750 1000 1250.
FileSystem fs(const char *path, int32_t mode, int32_t fatalReportPercent = 90)
{
    FileSystem f;
    f.path = path;
    f.text = "t";
    f.mode = mode;
    // Only this percent varies; its space stays 500. fs("/", 3, 95) is therefore a pair that
    // doesn't match (95 at S = 50 would be 250), and the expected "95/500" shows the model passing
    // both on without converting.
    f.fatalReportPercent = fatalReportPercent;
    f.fatalResetPercent = 85;
    f.warningReportPercent = 80;
    f.warningResetPercent = 75;
    f.fatalReportSpace = 500;
    f.fatalResetSpace = 750;
    f.warningReportSpace = 1000;
    f.warningResetSpace = 1250;
    f.size = 50;
    return f;
}

std::vector<std::string> ids(const std::vector<settings::Message> &ms)
{
    std::vector<std::string> out;
    for (const settings::Message &m : ms)
        out.push_back(m.textId);
    return out;
}

TEST(FilesystemsModel, StoreJudgesThenWritesWhatChangedAndAnswersEveryResult)
{
    const Values loaded {300, {fs("/", 3), fs("/var", 2)}};
    struct Case {
        const char *name;
        Values edited;
        int bits;
        int resetResult;
        bool closes;
        std::vector<std::string> messages;
        std::vector<std::string> calls;
    };
    Values offEdited = loaded;
    offEdited.list[1].fatalReportPercent = 99; // typed, then not monitored
    const std::string var = " /var[t] 2 90/500";
    const Case cases[] = {
        {"nothing changed: nothing is called", loaded, 0, 0, true, {}, {}},
        {"no number in the interval", {std::nullopt, loaded.list}, 0, 0, false, {"INPUT_NULL_ID"}, {}},
        {"a change is judged, then written",
         {300, {fs("/", 3, 95), fs("/var", 2)}},
         0,
         0,
         true,
         {},
         {"test 300 /[t] 3 95/500" + var, "reset 300 /[t] 3 95/500" + var}},
        {"a file system not monitored is written with the thresholds loaded",
         offEdited,
         0,
         0,
         true,
         {},
         {"test 300 /[t] 3 90/500" + var, "reset 300 /[t] 3 90/500" + var}},
        {"every refusal bit in bit order, nothing written",
         {60, loaded.list},
         0x11111,
         0,
         false,
         {"FILEERR_INTERVAL_ID", "FILEERR_FATALB_ID", "FILEERR_WARNS_ID", "FILEERR_ORDER_ID", "FUNC_CALL_ERR"},
         {"test 60 /[t] 3 90/500" + var}},
        {"the write fails",
         {60, loaded.list},
         0,
         -2,
         false,
         {"STORERR_WRITE_ID"},
         {"test 60 /[t] 3 90/500" + var, "reset 60 /[t] 3 90/500" + var}},
        {"any other result is success",
         {60, loaded.list},
         0,
         -1,
         true,
         {},
         {"test 60 /[t] 3 90/500" + var, "reset 60 /[t] 3 90/500" + var}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        answer(tree, c.bits, c.resetResult);
        std::vector<settings::Message> messages;
        EXPECT_EQ(
            settings::filesystems::Store(loaded, c.edited, [&](const settings::Message &m) { messages.push_back(m); }),
            c.closes);
        EXPECT_EQ(ids(messages), c.messages);
        EXPECT_EQ(serviceCalls(tree), c.calls);
    }
}

TEST(FilesystemsModel, CheckAnswersTheFirstRefusalInTheConsolesOrderWithoutWriting)
{
    const Values loaded {300, {fs("/", 3), fs("/var", 4)}};
    struct Case {
        const char *name;
        Values edited;
        int bits;
        std::optional<std::string> refusal;
    };
    FileSystem bigSpace = fs("/var", 4);
    bigSpace.fatalReportSpace = 5001; // above 100 * S
    const Case cases[] = {
        {"nothing changed", loaded, 0x1, std::nullopt},
        {"no number in the interval before anything else",
         {std::nullopt, {fs("/", 3, 101), bigSpace}},
         0x1,
         "INPUT_NULL_ID"},
        {"a percent above 100", {300, {fs("/", 3, 101), fs("/var", 4)}}, 0, "FILEERR_FATALB_ID"},
        {"a space above 100 * S", {300, {fs("/", 3), bigSpace}}, 0, "FILEERR_FATALB_ID"},
        {"a negative percent", {300, {fs("/", 3, -1), fs("/var", 4)}}, 0, "FILEERR_FATALB_ID"},
        {"out of range but not monitored", {300, {fs("/", 2, 101), fs("/var", 4)}}, 0, std::nullopt},
        {"the service's first bit", {60, loaded.list}, 0x1100, "FILEERR_WARNS_ID"},
        {"the service's check failed", {60, loaded.list}, 0x10000, "FUNC_CALL_ERR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        answer(tree, c.bits, 0);
        auto refusal = settings::filesystems::Check(loaded, c.edited);
        EXPECT_EQ(refusal ? std::optional<std::string>(refusal->textId) : std::nullopt, c.refusal);
        for (const std::string &call : serviceCalls(tree))
            EXPECT_EQ(call.rfind("reset", 0), std::string::npos);
    }
    TempTree tree;
    answer(tree, 0x10000, 0);
    auto failed = settings::filesystems::Check(loaded, {60, loaded.list});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->name, "TestInputFilesysParameter");
}

TEST(FilesystemsModel, ChangesNamePathsAndCountOnlyTheModeOfOneNotMonitored)
{
    const Values loaded {300, {fs("/", 3), fs("/var", 2)}};
    Values edited = loaded;
    edited.list[0].warningResetSpace = 1;
    edited.list[1].fatalReportPercent = 1; // not monitored: not an edit
    EXPECT_EQ(settings::filesystems::Changes(loaded, edited), std::vector<std::string> {"/.warning_reset_space"});
    edited.interval = 60;
    edited.list[1].mode = 3;
    EXPECT_EQ(
        settings::filesystems::Changes(loaded, edited),
        (std::vector<std::string> {"interval", "/.warning_reset_space", "/var.mode", "/var.fatal_report_percent"}));
}

} // namespace
