// The LAN panel's decisions without a screen, over the stand-in service in a
// scratch tree. The service's judge and write are wrapped at link time so a
// test sees which of them the panel called.
#include "lan.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_calls;
}

extern "C" {
int __real_TestInputLanParameter(const SOV_LAN_DATA *data);
int __real_PutLanThreshold(const SOV_LAN_DATA *data);

int __wrap_TestInputLanParameter(const SOV_LAN_DATA *d)
{
    g_calls.push_back("test " + std::to_string(d->interval) + " " + std::to_string(d->hwError) + " " +
                      std::to_string(d->retry) + " " + std::to_string(d->abort));
    return __real_TestInputLanParameter(d);
}
int __wrap_PutLanThreshold(const SOV_LAN_DATA *d)
{
    g_calls.push_back("put");
    return __real_PutLanThreshold(d);
}
}

namespace {

const std::string kLanDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN/";

std::string stored(const TempTree &tree)
{
    std::string out;
    for (const char *v : {"V_INTERVAL", "V_HARDWAREERROR", "V_RETRY", "V_ABORT"}) {
        std::string file = tree.read(kLanDir + v);
        out += (out.empty() ? "" : " ") + (file.size() > 8 ? file.substr(8, file.size() - 9) : "absent");
    }
    return out;
}

TEST(LanEntries, EachFieldGoesToItsOwnEntry)
{
    LanEntryTexts e = LanEntriesOf({3600, 0, 50, -7});
    EXPECT_EQ(e.interval, "3600");
    EXPECT_EQ(e.hwError, "0");
    EXPECT_EQ(e.retry, "50");
    EXPECT_EQ(e.abort, "-7");
}

TEST(LanWritePass, JudgesThenStoresAndReportsEachRejectedFieldInBitOrder)
{
    struct Case {
        const char *name;
        LanEntryTexts typed;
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
        g_calls.clear();
        std::vector<std::string> messages;
        const bool closes = LanWritePass(c.typed, [&](const char *id) { messages.push_back(id); });
        EXPECT_EQ(closes, c.messages.empty());
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(stored(tree), c.stored);
    }
}

TEST(LanWritePass, AFailedWriteKeepsThePanelOpenWithoutAMessage)
{
    TempTree tree;
    tree.write("standin/faults", "PutLanThreshold\n");
    g_calls.clear();
    std::vector<std::string> messages;
    EXPECT_FALSE(LanWritePass({"60", "10", "20", "30"}, [&](const char *id) { messages.push_back(id); }));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(g_calls, (std::vector<std::string> {"test 60 10 20 30", "put"}));
}

TEST(LanRangeTexts, BoundsAreThoseTheServiceHolds)
{
    // Each message's bounds are accepted and one step outside is refused
    // with exactly that message's bit.
    for (const LanRangeText &r : kLanRangeTexts) {
        SCOPED_TRACE(r.id);
        for (long v : {r.lower, r.upper, r.lower - 1, r.upper + 1}) {
            SOV_LAN_DATA d {60, 10, 20, 30};
            LONG *field = r.bit == LAN_ERR_INTERVAL ? &d.interval
                          : r.bit == LAN_ERR_HW     ? &d.hwError
                          : r.bit == LAN_ERR_RETRY  ? &d.retry
                                                    : &d.abort;
            *field = static_cast<LONG>(v);
            const bool inside = v >= r.lower && v <= r.upper;
            EXPECT_EQ(__real_TestInputLanParameter(&d), inside ? 0 : r.bit) << v;
        }
    }
}

} // namespace
