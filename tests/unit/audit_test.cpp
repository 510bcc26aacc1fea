// The record of a store, as the one store path of the settings library
// makes it, over the stand-in service of a scratch tree: the entries go to
// the test's sink (never to a journal), one line per entry in the words of
// the journal's fields.
#include "settings/audit.h"
#include "settings/cpu.h"
#include "settings/lan.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace audit = settings::audit;
using settings::cpu::Row;

// "PRIORITY KEY OLD NEW" for a change (a missing value "-"), "PRIORITY
// AREA REASON" for a refusal; each line also carries the tool.
std::string Line(const audit::Entry &entry)
{
    auto field = [&](std::string_view name) -> std::string {
        const std::string prefix = std::string(name) + "=";
        for (const std::string &f : entry)
            if (f.starts_with(prefix))
                return f.substr(prefix.size());
        return "-";
    };
    if (field("SOV_KEY") != "-")
        return field("PRIORITY") + " " + field("SOV_TOOL") + " " + field("SOV_KEY") + " " + field("SOV_OLD") + " " +
               field("SOV_NEW");
    return field("PRIORITY") + " " + field("SOV_TOOL") + " " + field("SOV_AREA") + " " + field("SOV_REASON");
}

class StoreRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.emplace();
        tree->write("standin/cpucount", "2\n");
        ::unsetenv("SOV_TOOL");
        audit::SetTool("console", [](std::string_view id) { return "<" + std::string(id) + ">"; });
        audit::SetSink([this](const audit::Entry &e) { lines.push_back(Line(e)); });
    }
    void TearDown() override
    {
        audit::SetSink({});
        audit::SetTool("");
        tree.reset();
    }

    settings::cpu::Values cpu()
    {
        auto read = settings::cpu::Load();
        if (auto *failed = std::get_if<settings::Message>(&read))
            ADD_FAILURE() << "cpu not loaded: " << failed->textId << failed->fixedText;
        return std::get<settings::cpu::Loaded>(read).values;
    }

    std::optional<TempTree> tree;
    std::vector<std::string> lines;
};

// The console's CPU pass hands the store every row, with the values it
// shows as both the loaded and the edited ones: only what the agent holds
// differently afterwards is a change.
TEST_F(StoreRecord, EachKeyWhoseHeldValueChangedIsOneEntryAndAFailureOneWarning)
{
    struct Case {
        const char *name;
        const char *faults; // standin/faults, or null
        void (*edit)(settings::cpu::Values &);
        bool stored;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one of the rows changed",
         nullptr,
         [](settings::cpu::Values &v) { v.rows[0].fatalReport = 95; },
         true,
         {"5 console cpu.total.fatal_report 90 95"}},
        {"two keys of two rows",
         nullptr,
         [](settings::cpu::Values &v) {
             v.rows[1].monitored = !v.rows[1].monitored;
             v.rows[2].warningReport = 75;
         },
         true,
         {"5 console cpu.cpu1.monitor false true", "5 console cpu.cpu2.warning_report 70 75"}},
        {"nothing changed", nullptr, [](settings::cpu::Values &) {}, true, {}},
        {"a refused row writes nothing and is one warning",
         nullptr,
         [](settings::cpu::Values &v) {
             v.rows[0].monitored = true;
             v.rows[0].fatalReport = 9999;
         },
         false,
         {"4 console cpu <CPUERR_FATALBIG_ID>"}},
        {"a part-failed store records what reached the agent",
         "PutCpuThreshold(1, ...):0\n",
         [](settings::cpu::Values &v) {
             v.sampling = 20;
             v.rows[0].fatalReport = 96;
             v.rows[1].fatalReport = 97;
         },
         false,
         {"5 console cpu.sampling 10 20", "5 console cpu.total.fatal_report 90 96",
          "4 console cpu <STORERR_WRITE_ID>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.faults != nullptr)
            tree->write("standin/faults", c.faults);
        settings::cpu::Values v = cpu();
        ASSERT_EQ(v.rows.size(), 3u);
        c.edit(v);
        std::vector<std::string> told;
        EXPECT_EQ(settings::cpu::Store(v, v, [&](const settings::Message &m) { told.push_back(m.textId); }), c.stored);
        EXPECT_EQ(lines, c.lines);
        TearDown();
        lines.clear();
    }
}

// The tool a front end that runs another names in SOV_TOOL; an unknown name
// is not taken.
TEST_F(StoreRecord, TheToolIsTheFrontEndsOrTheOneNamedInTheEnvironment)
{
    struct Case {
        const char *environment; // SOV_TOOL, or null
        const char *tool;
    };
    const Case cases[] = {{nullptr, "console"}, {"ansible", "ansible"}, {"cockpit", "cockpit"}, {"evil", "console"}};
    int32_t interval = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment != nullptr ? c.environment : "none");
        if (c.environment != nullptr)
            ::setenv("SOV_TOOL", c.environment, 1);
        lines.clear();
        const settings::lan::Values before = std::get<settings::lan::Values>(settings::lan::Load());
        settings::lan::Values edited = before;
        edited.interval = ++interval;
        EXPECT_TRUE(settings::lan::Store(before, edited, [](const settings::Message &) {}));
        ::unsetenv("SOV_TOOL");
        EXPECT_EQ(lines,
                  (std::vector<std::string> {"5 " + std::string(c.tool) + " lan.interval " +
                                             std::to_string(*before.interval) + " " + std::to_string(interval)}));
    }
}

// A store whose area cannot be read back says so in its warning rather than
// passing for one that changed nothing.
TEST_F(StoreRecord, AnAreaThatCannotBeReadBackIsAWarning)
{
    const settings::lan::Values before = std::get<settings::lan::Values>(settings::lan::Load());
    settings::lan::Values edited = before;
    edited.interval = 120;
    tree->write("standin/faults", "GetLanDataFromRegistry\n");
    EXPECT_TRUE(settings::lan::Store(before, edited, [](const settings::Message &) {}));
    EXPECT_EQ(lines,
              (std::vector<std::string> {"4 console lan what is stored cannot be read back: Open Registry Failed!"}));
}

// A process that never named its front end (an in-process test such as the
// models' own) records nothing, whatever it stores.
TEST_F(StoreRecord, AProcessThatNamesNoFrontEndRecordsNothing)
{
    audit::SetTool("");
    settings::cpu::Values v = cpu();
    v.rows[0].fatalReport = 95;
    EXPECT_TRUE(settings::cpu::Store(v, v, [](const settings::Message &) {}));
    v.rows[0].fatalReport = 9999;
    EXPECT_FALSE(settings::cpu::Store(v, v, [](const settings::Message &) {}));
    EXPECT_EQ(lines, std::vector<std::string> {});
    EXPECT_EQ(cpu().rows[0].fatalReport, 95); // stored all the same
}

} // namespace
