// The RAID controller settings model without a screen, over the stand-in
// service in a scratch tree: its call log shows what the OK pass asked, and
// the fault list chooses the service's answer. The settings record's memory
// is the test's, to fail on demand and to see the record released.
#include "kit/panelkit.h"
#include "kit/readstrfile.h"
#include "settings/raid.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
bool g_failRecordAllocation = false;
void *g_record = nullptr;   // the settings record last allocated
bool g_recordFreed = false; // and whether it was released
} // namespace

namespace {
// Takes a count and a size as calloc does and hands out zeroed memory. When told to fail it
// returns before touching g_record, so that still names the last record really allocated.
void *allocateRecord(size_t count, size_t size)
{
    if (g_failRecordAllocation)
        return nullptr;
    g_record = std::calloc(count, size);
    g_recordFreed = false;
    return g_record;
}
void releaseRecord(void *p)
{
    // Compared before the memory is freed, while the pointer is still valid. Without the null
    // test, releasing null while g_record is null would count as a release.
    if (p != nullptr && p == g_record)
        g_recordFreed = true;
    std::free(p);
}
} // namespace

namespace {

namespace raid = settings::raid;

// Ends right after "Cycle=", so a test adds the number and the line end itself. The other settings
// are there because the service refuses a file that holds only the cycle.
const char kSettings[] = "[ClearTime]\nClearTime=240\n\n[Hd Group]\nSoftErrorFatal=100\nSoftErrorWarning=10\n"
                         "SoftErrorMonitor=1\n\nHardErrorFatal=100\nHardErrorWarning=5\nHardErrorMonitor=1\n\n"
                         "ParityErrorFatal=100\nParityErrorWarning=3\nParityErrorMonitor=1\n\nMiscErrorFatal=100\n"
                         "MiscErrorWarning=10\nMiscErrorMonitor=2\n\n[ErrorLog]\nLimitLogSize=32\nTruncateSize=8\n\n"
                         "[Linux common]\nDAC960DrvVer=2.2.4\nDAC960ProcDir=/proc/rd\nLogFile=/x/log/mlxlog\n"
                         "DatFile=/x/log/mlxdat\nCycle=";

// Loads the panel's real English catalogue, so the tests compare the sentences a user sees and not
// just their ids.
class MylexLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + "/E_ctlpanel.rc");
        std::ostringstream ss;
        ss << f.rdbuf();
        catalogue = ss.str();
        // This points into the fixture's own string, which must not be changed or destroyed while
        // the pointer is in use. TearDown resets it before the fixture's members go away.
        SOV_RcFileBuf = catalogue.data();
        // Resets what an earlier test may have left, above all the forced allocation failure that
        // the failure test ends with.
        g_failRecordAllocation = false;
        g_record = nullptr;
    }
    void TearDown() override { SOV_RcFileBuf = nullptr; }

    // The interval, or nullopt after the failure's text (as the catalogue
    // fills it) went to messages.
    std::optional<int32_t> load()
    {
        // Hands the test's two functions to the model in place of its usual memory calls.
        const auto read = raid::Load({allocateRecord, releaseRecord});
        if (const auto *failed = std::get_if<settings::Message>(&read)) {
            // Load failures carry no title id, unlike the refusals of the OK pass.
            EXPECT_EQ(failed->titleId, "");
            messages.push_back(
                settings::MessageText(*failed, [](std::string_view id) { return kit::text(std::string(id).c_str()); }));
            return std::nullopt;
        }
        return std::get<raid::Values>(read).interval;
    }

    TempTree tree;
    std::string catalogue;
    std::vector<std::string> messages;
};

TEST_F(MylexLoad, TakesTheIntervalAndReleasesTheRecord)
{
    tree.write("data/sovraidmon.inf", std::string(kSettings) + "75\n");
    EXPECT_EQ(load(), 75);
    EXPECT_TRUE(messages.empty());
    // Makes sure that a record was allocated in this test; the released flag alone could still be
    // true from an earlier one.
    ASSERT_NE(g_record, nullptr);
    EXPECT_TRUE(g_recordFreed);
}

TEST_F(MylexLoad, EachFailureHasItsMessageAndTheRecordIsReleased)
{
    struct Case {
        const char *name;
        const char *file; // null: no settings file
        const char *message;
    };
    const Case cases[] = {
        {"no settings file", nullptr, "Can't open sovraidmon.inf!"},
        {"a broken file", "[Linux common]\nCycle=60\n", "The call to Mylex_ReadThresholdFromFile failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The cases share one tree, so the file of the case before must go. Removing a file that
        // is not there is no error.
        std::filesystem::remove(tree.path("data/sovraidmon.inf"));
        if (c.file != nullptr)
            tree.write("data/sovraidmon.inf", c.file);
        EXPECT_EQ(load(), std::nullopt);
        EXPECT_EQ(messages, std::vector<std::string> {c.message});
        ASSERT_NE(g_record, nullptr);
        EXPECT_TRUE(g_recordFreed);
    }
    messages.clear();
    // Set only after the loop, since both cases there need a record. Without memory the load must
    // stop with its own message.
    g_failRecordAllocation = true;
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_EQ(messages, std::vector<std::string> {"The call to malloc failed."});
}

TEST(MylexOkPass, OnlyAChangedIntervalGoesToTheServiceAndEachRefusalHasItsMessage)
{
    struct Case {
        const char *name;
        const char *typed;
        int result; // the service's answer
        std::vector<std::string> messages;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"unchanged", "60", 0, {}, {}},
        {"accepted", "120", 0, {}, {"reset 120"}},
        {"accepted, any other result", "120", 5, {}, {"reset 120"}},
        {"out of range", "5", -3, {"MYLEXERR_INTERVAL_ID"}, {"reset 5"}},
        {"not written", "120", -2, {"STORERR_WRITE_ID"}, {"reset 120"}},
        {"daemon failed", "120", -1, {"STORERR_DAEMON_ID"}, {"reset 120"}},
        {"empty", "", 0, {"MYLEXERR_INTERVAL_ID"}, {}},
        {"no number", "1-2", 0, {"MYLEXERR_INTERVAL_ID"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("data/sovraidmon.inf", std::string(kSettings) + "60\n");
        // The service answers the case's result for the interval typed (its
        // own answer where that is 0).
        tree.watchCalls(
            c.result == 0 ? "" : "ResetMylexService(" + std::string(c.typed) + "):" + std::to_string(c.result) + "\n");
        std::vector<std::string> messages;
        const raid::Values edited {kit::parseNumber(c.typed)};
        EXPECT_EQ(raid::Store({60}, edited,
                              [&](const settings::Message &m) {
                                  EXPECT_EQ(m.titleId, "TITTLE_MYLEX_ID");
                                  messages.push_back(m.textId);
                              }),
                  c.messages.empty());
        EXPECT_EQ(messages, c.messages);
        // "reset <interval>" for each ResetMylexService call.
        const std::string reset = "ResetMylexService(";
        std::vector<std::string> calls;
        for (const std::string &call : tree.takeCalls())
            calls.push_back(call.rfind(reset, 0) == 0
                                ? "reset " + call.substr(reset.size(), call.size() - reset.size() - 1)
                                : call);
        EXPECT_EQ(calls, c.calls);
        // Check refuses only what the service is not asked about.
        EXPECT_EQ(raid::Check({60}, edited).has_value(), c.calls.empty() && !c.messages.empty());
        // Only the unchanged interval is no change (a text without a number is).
        EXPECT_EQ(raid::Changes({60}, edited).empty(), std::string_view(c.name) == "unchanged");
    }
}

TEST(MylexOkPass, TheIntervalMessageCarriesTheServicesBoundsInItsBuffer)
{
    const auto m = raid::Check({60}, {std::nullopt});
    // Stops here if Check has no objection, as the next line reads the message through the
    // optional.
    ASSERT_TRUE(m);
    // Compares the whole message at once: title, text, the bounds 10 and 3600, and the buffer of
    // 80.
    EXPECT_EQ(*m, settings::Range("TITTLE_MYLEX_ID", "MYLEXERR_INTERVAL_ID", 10, 3600, 80));
}
} // namespace
