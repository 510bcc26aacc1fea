// The stand-in shutdown and watchdog settings service of sovsensor.dll against
// a scratch tree.
#include "agentlib/power.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// In the scratch tree a registry key is a directory and each of its values a file, here below the
// keys SHUTDOWN and WDT.
const std::string kKeys = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/";

// Leaves Reserved out, so expected texts need not know the word the service puts there. The order
// is Enable, Timeout, Action, with the action code in decimal.
std::string describe(const SHUTDOWNDATA &d)
{
    return std::to_string(d.Enable) + " " + std::to_string(d.Timeout) + " " + std::to_string(d.Action);
}
// Interval comes before Timeout, as in the record, so "0 30 180 1" means interval 30 and timeout
// 180.
std::string describe(const WDTDATA &d)
{
    return std::to_string(d.Enable) + " " + std::to_string(d.Interval) + " " + std::to_string(d.Timeout) + " " +
           std::to_string(d.Action);
}

// A stored value's data, or "absent".
std::string stored(const TempTree &tree, const std::string &key, const std::string &name)
{
    // Key "SHUTDOWN" and name "TIMEOUT" lead to SHUTDOWN/V_TIMEOUT below the prefix.
    const std::string rel = kKeys + key + "/V_" + name;
    if (!std::filesystem::exists(tree.path(rel)))
        return "absent";
    return tree.read(rel);
}

// Tests that expect a Set to succeed start from this record, because the load also fills Reserved
// and a Set refuses a record whose Reserved was changed.
SHUTDOWNDATA loadedShutdown()
{
    SHUTDOWNDATA d {};
    EXPECT_NE(GetAllofShutDown(&d), 0);
    return d;
}
// The record is zeroed first, so a failed load still returns defined values beside the reported
// failure.
WDTDATA loadedWdt()
{
    WDTDATA d {};
    EXPECT_NE(GetAllofWDT(&d), 0);
    return d;
}

TEST(PowerService, EveryPairHasItsOwnCodeAndComesBackFromIt)
{
    TempTree tree;
    // A set drops duplicates, so its size of 8 after two when positions times four after positions
    // shows that no two pairs share a code.
    std::set<LONG> codes;
    for (LONG when = 0; when <= 1; ++when) {
        for (LONG after = 0; after <= 3; ++after) {
            SCOPED_TRACE("when " + std::to_string(when) + " after " + std::to_string(after));
            LONG code = -12345;
            ASSERT_NE(SetTimeoutAct(when, after, &code), 0);
            codes.insert(code);
            // -1 is no valid position, so an output the call did not write cannot pass for the
            // pair.
            LONG w = -1, a = -1;
            ASSERT_NE(GetTimeoutAct(&w, &a, code), 0);
            EXPECT_EQ(w, when);
            EXPECT_EQ(a, after);
        }
    }
    EXPECT_EQ(codes.size(), 8u);
    // The codes are the watchdog's timer-actions byte: NMI in bits 6..4, the
    // action after it in bits 2..0.
    EXPECT_EQ(codes, (std::set<LONG> {0x00, 0x01, 0x02, 0x03, 0x20, 0x21, 0x22, 0x23}));
}

TEST(PowerService, UnknownCodesAndPositionsAreRefusedLeavingTheOutputsAlone)
{
    TempTree tree;
    // 0x04 and 0x07 have an unknown after action, 0x10 and 0x30 an unknown when part, and 0x24
    // joins a valid when with a bad after. 0x120 and 0x80000000 would pass as 0x20 and 0x00 if
    // only the low byte were looked at.
    for (LONG code : {0x04, 0x07, 0x10, 0x24, 0x30, 0x120, -1, 0x7FFFFFFF, static_cast<LONG>(0x80000000u)}) {
        SCOPED_TRACE(code);
        LONG w = 7, a = 9;
        EXPECT_EQ(GetTimeoutAct(&w, &a, code), 0);
        EXPECT_EQ(w, 7);
        EXPECT_EQ(a, 9);
    }
    struct Positions {
        LONG when, after;
    };
    // One step outside each end of both ranges, 0 to 1 for when and 0 to 3 for after, with the
    // other position valid.
    for (Positions p : {Positions {2, 0}, Positions {-1, 0}, Positions {0, 4}, Positions {1, -1}}) {
        SCOPED_TRACE(std::to_string(p.when) + ", " + std::to_string(p.after));
        LONG code = 77;
        EXPECT_EQ(SetTimeoutAct(p.when, p.after, &code), 0);
        EXPECT_EQ(code, 77);
    }
}

TEST(PowerService, ANewTreeHasBothOffWithKnownActions)
{
    TempTree tree;
    SHUTDOWNDATA s = loadedShutdown();
    EXPECT_EQ(describe(s), "0 1200 2");
    WDTDATA w = loadedWdt();
    EXPECT_EQ(describe(w), "0 30 180 1");
    LONG when = -1, after = -1;
    // The default codes, 2 and 1, must translate into positions as well, not just load.
    EXPECT_NE(GetTimeoutAct(&when, &after, s.Action), 0);
    EXPECT_NE(GetTimeoutAct(&when, &after, w.Action), 0);
    // Nothing is stored until a Set.
    EXPECT_FALSE(std::filesystem::exists(tree.path(kKeys + "SHUTDOWN")));
    EXPECT_FALSE(std::filesystem::exists(tree.path(kKeys + "WDT")));
}

TEST(PowerService, StoredSettingsComeBackFromTheRegistryStoreAndAreLogged)
{
    TempTree tree;
    SHUTDOWNDATA s = loadedShutdown();
    s.Enable = 1;
    s.Timeout = 6000;
    // When 1 and after 3; it appears as decimal 35 in the value file, the log and describe.
    s.Action = 0x23;
    ASSERT_EQ(SetAllofShutDown(&s), 0);
    // The file holds the type name padded to eight columns, then the number in decimal and a
    // newline.
    EXPECT_EQ(stored(tree, "SHUTDOWN", "ENABLE"), "DWORD   1\n");
    EXPECT_EQ(stored(tree, "SHUTDOWN", "TIMEOUT"), "DWORD   6000\n");
    EXPECT_EQ(stored(tree, "SHUTDOWN", "ACTION"), "DWORD   35\n");
    // A second load, so the values have made the whole way through the value files.
    EXPECT_EQ(describe(loadedShutdown()), "1 6000 35");

    // Interval and timeout in their own values, never swapped.
    WDTDATA w = loadedWdt();
    w.Enable = 1;
    w.Interval = 45;
    w.Timeout = 500;
    w.Action = 0x20;
    ASSERT_EQ(SetAllofWDT(&w), 0);
    EXPECT_EQ(stored(tree, "WDT", "INTERVAL"), "DWORD   45\n");
    EXPECT_EQ(stored(tree, "WDT", "TIMEOUT"), "DWORD   500\n");
    EXPECT_EQ(stored(tree, "WDT", "ACTION"), "DWORD   32\n");
    EXPECT_EQ(describe(loadedWdt()), "1 45 500 32");

    const std::string log = tree.log();
    EXPECT_NE(log.find("shutdown settings stored: Enable 1, Timeout 6000, Action 35"), std::string::npos) << log;
    EXPECT_NE(log.find("watchdog settings stored: Enable 1, Interval 45, Timeout 500, Action 32"), std::string::npos)
        << log;
}

TEST(PowerService, AnEnabledSettingIsJudgedADisabledOneStoredAsItIs)
{
    struct Case {
        const char *what;
        LONG enable;
        DWORD timeout;
        LONG action;
        bool changeMarker;
        bool accepted;
    };
    // 0xFFFFFFFB is -5 read as unsigned, far above 6000. The range and code checks apply only with
    // Enable 1, but Enable itself and the service word are checked in either state.
    const Case shutdownCases[] = {
        {"lowest timeout", 1, 300, 0x00, false, true},
        {"highest timeout", 1, 6000, 0x21, false, true},
        {"timeout one below", 1, 299, 0x00, false, false},
        {"timeout one above", 1, 6001, 0x00, false, false},
        {"timeout that is a negative number", 1, 0xFFFFFFFBu, 0x00, false, false},
        {"unknown code", 1, 600, 0x24, false, false},
        {"disabled with anything", 0, 5, 0x24, false, true},
        {"Enable neither 0 nor 1", 2, 600, 0x00, false, false},
        {"service word changed", 1, 600, 0x00, true, false},
        {"service word changed while disabled", 0, 600, 0x00, true, false},
    };
    for (const Case &c : shutdownCases) {
        SCOPED_TRACE(std::string("shutdown: ") + c.what);
        // A tree for each case, so that "absent" after a refusal proves this Set wrote nothing.
        TempTree tree;
        SHUTDOWNDATA s = loadedShutdown();
        s.Enable = c.enable;
        s.Timeout = c.timeout;
        s.Action = c.action;
        if (c.changeMarker)
            s.Reserved ^= 1;
        if (c.accepted) {
            EXPECT_EQ(SetAllofShutDown(&s), 0);
            EXPECT_EQ(describe(loadedShutdown()), describe(s));
        } else {
            // The Set calls report failure as nonzero, the reverse of the Get calls.
            EXPECT_NE(SetAllofShutDown(&s), 0);
            EXPECT_EQ(stored(tree, "SHUTDOWN", "ENABLE"), "absent");
            EXPECT_NE(tree.log().find("shutdown settings refused"), std::string::npos);
        }
    }

    struct WdtCase {
        const char *what;
        LONG enable;
        DWORD interval;
        DWORD timeout;
        LONG action;
        bool accepted;
    };
    // The bounds are 30 to 60 for the interval and 90 to 600 for the timeout, ends included. The
    // disabled row also stores Action -1, which must come back as -1 from its 32-bit value.
    const WdtCase wdtCases[] = {
        {"lowest bounds", 1, 30, 90, 0x00, true},       {"highest bounds", 1, 60, 600, 0x23, true},
        {"timeout one below", 1, 30, 89, 0x00, false},  {"timeout one above", 1, 30, 601, 0x00, false},
        {"interval one below", 1, 29, 90, 0x00, false}, {"interval one above", 1, 61, 90, 0x00, false},
        {"unknown code", 1, 30, 90, 0x10, false},       {"disabled with anything", 0, 0, 0, -1, true},
    };
    for (const WdtCase &c : wdtCases) {
        SCOPED_TRACE(std::string("watchdog: ") + c.what);
        TempTree tree;
        WDTDATA w = loadedWdt();
        w.Enable = c.enable;
        w.Interval = c.interval;
        w.Timeout = c.timeout;
        w.Action = c.action;
        if (c.accepted) {
            EXPECT_EQ(SetAllofWDT(&w), 0);
            EXPECT_EQ(describe(loadedWdt()), describe(w));
        } else {
            EXPECT_NE(SetAllofWDT(&w), 0);
            EXPECT_EQ(stored(tree, "WDT", "ENABLE"), "absent");
        }
    }
    // A record this service never filled carries no marker.
    TempTree tree;
    // All other fields are valid, so only the Reserved of 0 can cause the refusal.
    WDTDATA blank {1, 30, 90, 0x00, 0};
    EXPECT_NE(SetAllofWDT(&blank), 0);
}

TEST(PowerService, AStoredValueThatIsNoNumberFailsTheLoad)
{
    TempTree tree;
    // The two files fail differently: the first has the right type but text that is no number, the
    // second a good number under the type SZ.
    tree.write(kKeys + "SHUTDOWN/V_TIMEOUT", "DWORD   ten\n");
    tree.write(kKeys + "WDT/V_INTERVAL", "SZ      30\n");
    // The sevens must survive: a load that fails on one value may not hand out the others.
    SHUTDOWNDATA s {7, 7, 7, 7};
    EXPECT_EQ(GetAllofShutDown(&s), 0);
    EXPECT_EQ(describe(s), "7 7 7");
    WDTDATA w {7, 7, 7, 7, 7};
    EXPECT_EQ(GetAllofWDT(&w), 0);
    EXPECT_EQ(describe(w), "7 7 7 7");
    EXPECT_NE(tree.log().find("shutdown setting Timeout is not a 32-bit number"), std::string::npos) << tree.log();
    EXPECT_NE(tree.log().find("watchdog setting Interval is not a 32-bit number"), std::string::npos) << tree.log();
}

TEST(PowerService, EachOperationFailsWhenListedAsAFault)
{
    struct Case {
        const char *operation;
        bool (*fails)(); // true when the call failed and changed nothing
    };
    const Case cases[] = {
        {"GetAllofShutDown",
         [] {
             SHUTDOWNDATA d {5, 5, 5, 5};
             return GetAllofShutDown(&d) == 0 && describe(d) == "5 5 5";
         }},
        {"GetAllofWDT",
         [] {
             WDTDATA d {5, 5, 5, 5, 5};
             return GetAllofWDT(&d) == 0 && describe(d) == "5 5 5 5";
         }},
        {"SetAllofShutDown",
         [] {
             SHUTDOWNDATA d = loadedShutdown();
             return SetAllofShutDown(&d) != 0 &&
                    !std::filesystem::exists(std::string(getenv("SOV_STANDIN_ROOT")) + "/" + kKeys + "SHUTDOWN");
         }},
        {"SetAllofWDT",
         [] {
             WDTDATA d = loadedWdt();
             return SetAllofWDT(&d) != 0 &&
                    !std::filesystem::exists(std::string(getenv("SOV_STANDIN_ROOT")) + "/" + kKeys + "WDT");
         }},
        {"GetTimeoutAct",
         [] {
             LONG w = 9, a = 9;
             return GetTimeoutAct(&w, &a, 0x21) == 0 && w == 9 && a == 9;
         }},
        {"SetTimeoutAct",
         [] {
             LONG code = 99;
             return SetTimeoutAct(1, 1, &code) == 0 && code == 99;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        TempTree tree;
        tree.write("standin/faults", std::string("PutCpuThreshold\n") + c.operation + "\n");
        EXPECT_TRUE(c.fails());
    }
}

} // namespace
