// The LAN settings model without a screen, over the stand-in service in a
// scratch tree. The stand-in's call log shows which of the service's judge
// and write the model called.
#include "kit/panelkit.h"
#include "settings/lan.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

// The service calls logged since the last look, as "test <interval>
// <hardware error> <retry> <abort>" and "put".
std::vector<std::string> serviceCalls(TempTree &tree)
{
    std::vector<std::string> calls;
    for (const std::string &call : tree.takeCalls()) {
        const std::string judge = "TestInputLanParameter(";
        if (call.rfind(judge, 0) == 0)
            calls.push_back("test " + call.substr(judge.size(), call.size() - judge.size() - 1));
        else if (call.rfind("PutLanThreshold(", 0) == 0)
            calls.push_back("put");
        else
            calls.push_back(call);
    }
    return calls;
}

namespace lan = settings::lan;

const std::string kLanDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN/";

// Joins the four stored values with spaces in panel order, with "absent" for each that is not
// there, so one string compare covers the whole registry key.
std::string stored(const TempTree &tree)
{
    std::string out;
    for (const char *v : {"V_INTERVAL", "V_HARDWAREERROR", "V_RETRY", "V_ABORT"}) {
        std::string file = tree.read(kLanDir + v);
        // A value file holds 8 characters before the value and one after it. With 11 characters,
        // substr(8, 2) gives a two-digit value such as "60". The size test also keeps size() - 9
        // from wrapping below zero on an empty or short file.
        out += (out.empty() ? "" : " ") + (file.size() > 8 ? file.substr(8, file.size() - 9) : "absent");
    }
    return out;
}

// The four entries as the panel reads them: the console's one reading of a
// typed number.
struct Typed {
    std::string interval;
    std::string hwError;
    std::string retry;
    std::string abort;

    // An entry that is empty or no number comes out without a value, which is how the emptied
    // cases below reach the model.
    lan::Values values() const
    {
        return {kit::parseNumber(interval), kit::parseNumber(hwError), kit::parseNumber(retry),
                kit::parseNumber(abort)};
    }
};

// A message as "text ID" or "text ID lower upper", with its title.
std::string describe(const settings::Message &m)
{
    // For the interval this builds "TITTLE_LAN_ID: LANERR_INTERVAL_ID 1 3600".
    std::string out = m.titleId + ": " + m.textId;
    for (long n : m.numbers)
        out += " " + std::to_string(n);
    return out;
}

TEST(LanEntries, EachFieldGoesToItsOwnEntry)
{
    // Four different numbers make a swap of two fields show. The -7 lies outside its range and
    // must still come through, as this step does not judge.
    const lan::Values v = lan::ValuesOf({3600, 0, 50, -7});
    EXPECT_EQ(v, (lan::Values {3600, 0, 50, -7}));
}

TEST(LanLoad, ReadsTheStoredValuesOrSaysTheReadFailed)
{
    TempTree tree;
    const SOV_LAN_DATA stored {120, 5, 30, 40};
    // Stores through the service itself and not through lan::Store, so a fault in the model's
    // write cannot hide one in its read.
    ASSERT_NE(PutLanThreshold(&stored), 0);
    auto read = lan::Load();
    ASSERT_TRUE(std::holds_alternative<lan::Values>(read));
    EXPECT_EQ(std::get<lan::Values>(read), (lan::Values {120, 5, 30, 40}));

    // The values are still stored at this point, so the second read can fail only because of the
    // fault named here.
    tree.write("standin/faults", "GetLanDataFromRegistry\n");
    read = lan::Load();
    ASSERT_TRUE(std::holds_alternative<settings::Message>(read));
    const auto &m = std::get<settings::Message>(read);
    EXPECT_EQ(m.titleId, "");
    EXPECT_EQ(m.textId, "");
    // This message has a fixed text and no ids, so nothing is looked up for it.
    EXPECT_EQ(m.fixedText, "Open Registry Failed!");
}

TEST(LanWritePass, JudgesThenStoresAndReportsEachRejectedFieldInBitOrder)
{
    struct Case {
        const char *name;
        Typed typed;
        std::vector<std::string> messages;
        std::vector<std::string> calls;
        const char *stored;
    };
    const char *none = "absent absent absent absent";
    const Case cases[] = {
        {"accepted", {"3600", "0", "50", "10"}, {}, {"test 3600 0 50 10", "put"}, "3600 0 50 10"},
        {"hardware 101 and abort 51",
         {"60", "101", "20", "51"},
         {"LANERR_HW_ID", "LANERR_ABORT_ID"},
         {"test 60 101 20 51"},
         none},
        {"every field out",
         {"0", "-1", "9", "51"},
         {"LANERR_INTERVAL_ID", "LANERR_HW_ID", "LANERR_RETRY_ID", "LANERR_ABORT_ID"},
         {"test 0 -1 9 51"},
         none},
        {"retry emptied", {"60", "10", "", "30"}, {"INPUT_NULL_ID"}, {}, none},
        {"two emptied", {"", "10", "20", ""}, {"INPUT_NULL_ID"}, {}, none},
        {"a lone minus", {"60", "-", "20", "30"}, {"INPUT_NULL_ID"}, {}, none},
        {"a minus inside", {"60", "10", "2-0", "30"}, {"INPUT_NULL_ID"}, {}, none},
        {"too long for 32 bits",
         {"99999999999", "10", "20", "30"},
         {"LANERR_INTERVAL_ID"},
         {"test 2147483647 10 20 30"},
         none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.watchCalls();
        std::vector<std::string> messages;
        const lan::Values edited = c.typed.values();
        const bool closes = lan::Store({}, edited, [&](const settings::Message &m) {
            EXPECT_EQ(m.titleId, "TITTLE_LAN_ID");
            messages.push_back(m.textId);
        });
        EXPECT_EQ(closes, c.messages.empty());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(serviceCalls(tree), c.calls);
        EXPECT_EQ(stored(tree), c.stored);
        // Check answers the first of them, and asks the service the same way.
        const auto first = lan::Check({}, edited);
        EXPECT_EQ(first ? first->textId : "", c.messages.empty() ? "" : c.messages.front());
        EXPECT_EQ(serviceCalls(tree), c.calls.empty() ? std::vector<std::string> {} : std::vector {c.calls.front()});
    }
}

TEST(LanWritePass, RangeMessagesCarryTheServicesBoundsAndTheirBuffer)
{
    TempTree tree;
    std::vector<std::string> shown;
    // Each number lies one step outside its range, so all four messages come at once and their
    // bounds can be compared in one go.
    const auto refusals = lan::Refusals({0, -1, 9, 51});
    for (const settings::Message &m : refusals) {
        EXPECT_EQ(m.bufferSize, 80u) << m.textId;
        shown.push_back(describe(m));
    }
    EXPECT_EQ(shown, (std::vector<std::string> {
                         "TITTLE_LAN_ID: LANERR_INTERVAL_ID 1 3600", "TITTLE_LAN_ID: LANERR_HW_ID 0 100",
                         "TITTLE_LAN_ID: LANERR_RETRY_ID 10 50", "TITTLE_LAN_ID: LANERR_ABORT_ID 10 50"}));
}

TEST(LanChanges, NamesEachFieldThatDiffersInPanelOrder)
{
    const lan::Values loaded {60, 10, 20, 30};
    struct Case {
        lan::Values edited;
        std::vector<std::string> keys;
    };
    // A field without a number counts as changed against any loaded number, as the last case shows
    // for interval and abort.
    const Case cases[] = {
        {{60, 10, 20, 30}, {}},
        {{61, 10, 20, 30}, {"interval"}},
        {{60, 11, 21, 31}, {"hardware_error", "retry", "abort"}},
        {{std::nullopt, 10, 20, std::nullopt}, {"interval", "abort"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lan::Changes(loaded, c.edited), c.keys);
}

TEST(LanWritePass, AFailedWriteKeepsThePanelOpenWithoutAMessage)
{
    TempTree tree;
    tree.watchCalls("PutLanThreshold\n");
    std::vector<std::string> messages;
    EXPECT_FALSE(lan::Store({}, {60, 10, 20, 30}, [&](const settings::Message &m) { messages.push_back(m.textId); }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(serviceCalls(tree), (std::vector<std::string> {"test 60 10 20 30", "put"}));
}

TEST(LanRangeTexts, BoundsAreThoseTheServiceHolds)
{
    // Each message's bounds are accepted and one step outside is refused
    // with exactly that message's bit.
    for (const lan::RangeText &r : lan::kRangeTexts) {
        SCOPED_TRACE(r.id);
        for (long v : {r.lower, r.upper, r.lower - 1, r.upper + 1}) {
            SOV_LAN_DATA d {60, 10, 20, 30};
            LONG *field = r.bit == LAN_ERR_INTERVAL ? &d.interval
                          : r.bit == LAN_ERR_HW     ? &d.hwError
                          : r.bit == LAN_ERR_RETRY  ? &d.retry
                                                    : &d.abort;
            *field = static_cast<LONG>(v);
            const bool inside = v >= r.lower && v <= r.upper;
            EXPECT_EQ(TestInputLanParameter(&d), inside ? 0 : r.bit) << v;
        }
    }
}

} // namespace
