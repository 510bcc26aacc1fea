// sovmonctl's commands over areas held in memory: what is written, in which
// order, and what is printed when the agent changes or fails underneath.
#include "sovmonctl/commands.h"
#include "tests/unit/fake_area.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

struct Fixture {
    fakearea::Agent agent;
    std::ostringstream out, err;
    std::vector<std::string_view> offered {"general", "cpu", "lan"};

    monctl::Context context()
    {
        return {offered,
                [this](std::string_view name) { return std::make_unique<fakearea::Area>(std::string(name), agent); },
                fakearea::Text,
                out,
                err,
                [this](std::string &why) -> std::shared_ptr<void> {
                    if (lockFails) {
                        why = "no lock here";
                        return nullptr;
                    }
                    agent.locked = true;
                    return std::shared_ptr<void>(&agent, [this](void *) { agent.locked = false; });
                }};
    }
    bool lockFails = false;
    int import(std::string_view document, monctl::ImportOptions options = {})
    {
        return monctl::Import(context(), document, options);
    }
};

// The areas in the console's order, whatever the document's order; only
// those that changed are written.
TEST(SovmonctlImport, WritesChangedAreasInTheConsolesOrder)
{
    Fixture r;
    EXPECT_EQ(r.import(R"({"lan": {"number": 30}, "cpu": {"number": 10}, "general": {"flag": true}})"), 0);
    EXPECT_EQ(r.agent.written, (std::vector<std::string> {"general", "lan"}));
    EXPECT_EQ(r.out.str(), "general: changed\ncpu: unchanged\nlan: changed\n");
    EXPECT_EQ(r.err.str(), "");
}

// Everything is judged before anything is written: one refused area and
// nothing is written, every refusal printed with the keys that changed.
TEST(SovmonctlImport, ARefusalAnywhereWritesNothing)
{
    Fixture r;
    EXPECT_EQ(r.import(R"({"general": {"number": 20}, "lan": {"number": 101, "flag": true}})"), 1);
    EXPECT_TRUE(r.agent.written.empty());
    EXPECT_EQ(r.out.str(), "");
    EXPECT_EQ(r.err.str(), "sovmonctl: lan.number, lan.flag: from 0 to 100\n");
}

TEST(SovmonctlImport, UsageErrorsNameTheKeyAndWriteNothing)
{
    struct Case {
        const char *document;
        const char *err;
    };
    const Case cases[] = {
        {R"({"general": {"number": "ten"}})", "sovmonctl: general.number: expected an integer\n"},
        {R"({"general": {"number": 1.5}})", "sovmonctl: general.number: expected an integer\n"},
        {R"({"general": {"nmber": 1}})", "sovmonctl: general.nmber: no such key\n"},
        {R"({"general": {"flag": 1}})", "sovmonctl: general.flag: expected true or false\n"},
        {R"({"general": {"secret": null}})", "sovmonctl: general.secret: expected a text\n"},
        {R"({"genral": {}})", "sovmonctl: genral: no such area\n"},
        {R"({"raid": {}})", "sovmonctl: raid: this agent's console does not offer this area\n"},
        {R"({"cpu": 5})", "sovmonctl: cpu: expected a JSON object of keys\n"},
        {R"(["cpu"])", "sovmonctl: the document is not a JSON object of areas\n"},
        {R"({"cpu": {)", "sovmonctl: the document is not JSON\n"},
    };
    for (const Case &c : cases) {
        Fixture r;
        EXPECT_EQ(r.import(c.document), 2) << c.document;
        EXPECT_EQ(r.err.str(), c.err) << c.document;
        EXPECT_TRUE(r.agent.written.empty()) << c.document;
    }
    // A usage error beats a refusal in the same document.
    Fixture r;
    EXPECT_EQ(r.import(R"({"general": {"number": 500}, "lan": {"flag": "yes"}})"), 2);
    EXPECT_TRUE(r.agent.written.empty());
}

// A number the entry cannot hold is refused like a rule, not a usage error.
TEST(SovmonctlImport, ANumberBeyondTheEntryIsRefused)
{
    Fixture r;
    EXPECT_EQ(r.import(R"({"general": {"number": 4294967296}})"), 1);
    EXPECT_EQ(r.err.str(), "sovmonctl: general.number: out of what the entry holds (-2147483648 to 2147483647)\n");
    EXPECT_TRUE(r.agent.written.empty());
}

// Set and import read, apply, judge and store under one hold of the
// settings lock, so a change another program stores meanwhile is never
// written back over; import --check and show take no lock. Without the lock
// nothing is read for a write.
TEST(SovmonctlImport, ReadsAndStoresUnderOneHoldOfTheLock)
{
    struct Case {
        std::function<int(Fixture &)> run;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {[](Fixture &r) { return r.import(R"({"general": {"number": 20}, "lan": {"number": 40}})"); },
         {"load general", "load lan", "store general", "store lan"}},
        {[](Fixture &r) { return monctl::Set(r.context(), "cpu", {"number=5"}); }, {"load cpu", "store cpu"}},
        {[](Fixture &r) { return r.import(R"({"lan": {"number": 40}})", {.check = true}); }, {"load lan unlocked"}},
        {[](Fixture &r) {
             return monctl::Show(r.context(), {{"lan"}, false, false});
         },
         {"load lan unlocked"}},
    };
    for (const Case &c : cases) {
        Fixture r;
        EXPECT_EQ(c.run(r), 0);
        EXPECT_EQ(r.agent.steps, c.steps);
        EXPECT_FALSE(r.agent.locked); // released at the end
    }
    Fixture r;
    r.lockFails = true;
    EXPECT_EQ(monctl::Set(r.context(), "cpu", {"number=5"}), 3);
    EXPECT_EQ(r.err.str(), "sovmonctl: the settings lock cannot be taken: no lock here\n");
    EXPECT_TRUE(r.agent.steps.empty());
}

// A failed write ends the run and says what was written before it.
TEST(SovmonctlImport, AFailedWriteNamesWhatWasWritten)
{
    struct Case {
        const char *failing;
        std::vector<std::string> written;
        const char *err;
    };
    const Case cases[] = {
        {"general",
         {},
         "sovmonctl: general: WRITE_ID\nsovmonctl: general was not stored; nothing was written before it\n"},
        {"lan",
         {"general", "cpu"},
         "sovmonctl: lan: WRITE_ID\nsovmonctl: lan was not stored; written before it: general, cpu\n"},
    };
    for (const Case &c : cases) {
        Fixture r;
        r.agent.failWriteOf = c.failing;
        EXPECT_EQ(r.import(R"({"general": {"number": 1}, "cpu": {"number": 2}, "lan": {"number": 3}})"), 3);
        EXPECT_EQ(r.agent.written, c.written);
        EXPECT_EQ(r.err.str(), c.err);
    }
}

// A store that fails after writing some of its keys: the area is read back
// and the keys it now holds are named apart from those it does not.
TEST(SovmonctlImport, AStoreFailedInPartNamesTheKeysStored)
{
    struct Case {
        const char *document;
        int status;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        {R"({"general": {"number": 1}, "lan": {"number": 3, "flag": true}})", 3, "general: changed\n",
         "sovmonctl: lan: WRITE_ID\nsovmonctl: lan was stored in part; stored: lan.number; not stored: lan.flag; "
         "written before it: general\n"},
        {R"({"lan": {"flag": true}, "cpu": {"number": 2}})", 3, "cpu: changed\n",
         "sovmonctl: lan: WRITE_ID\nsovmonctl: lan was not stored; written before it: cpu\n"},
        // Every key reached the agent though the store failed: changed, and
        // the failure still answered.
        {R"({"lan": {"number": 3}, "cpu": {"number": 2}})", 3, "cpu: changed\nlan: changed\n",
         "sovmonctl: lan: WRITE_ID\n"},
    };
    for (const Case &c : cases) {
        Fixture r;
        r.agent.partWriteOf = "lan";
        EXPECT_EQ(r.import(c.document), c.status) << c.document;
        EXPECT_EQ(r.out.str(), c.out) << c.document;
        EXPECT_EQ(r.err.str(), c.err) << c.document;
    }
}

TEST(SovmonctlImport, CheckAndDiffWriteNothingAndMaskTheSecret)
{
    const char *document = R"({"general": {"number": 20, "secret": "new"}, "lan": {"number": 10}})";
    {
        Fixture r;
        EXPECT_EQ(r.import(document, {.check = true, .diff = true}), 0);
        EXPECT_TRUE(r.agent.written.empty());
        EXPECT_EQ(r.out.str(), "general: would change\n"
                               "  general.number: 10 -> 20\n"
                               "  general.secret: \"********\" -> \"********\"\n"
                               "lan: unchanged\n");
    }
    {
        Fixture r;
        EXPECT_EQ(r.import(document, {.diff = true, .showSecrets = true}), 0);
        EXPECT_EQ(r.agent.written, (std::vector<std::string> {"general"}));
        EXPECT_EQ(r.out.str(), "general: changed\n"
                               "  general.number: 10 -> 20\n"
                               "  general.secret: \"hidden\" -> \"new\"\n"
                               "lan: unchanged\n");
        // The same document again changes nothing.
        r.out.str("");
        r.agent.written.clear();
        EXPECT_EQ(r.import(document, {.diff = true}), 0);
        EXPECT_TRUE(r.agent.written.empty());
        EXPECT_EQ(r.out.str(), "general: unchanged\nlan: unchanged\n");
    }
}

TEST(SovmonctlShow, AlignsKeysAndMasksTheSecret)
{
    Fixture r;
    r.agent.of("cpu").number = 7;
    EXPECT_EQ(monctl::Show(r.context(), {{"cpu"}, false, false}), 0);
    EXPECT_EQ(r.out.str(), "cpu\n"
                           "  cpu.number  7\n"
                           "  cpu.flag    false\n"
                           "  cpu.secret  ********\n");
    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"lan", "general"}, true, true}), 0);
    EXPECT_EQ(monctl::Json::parse(r.out.str()),
              monctl::Json::parse(R"({"general": {"number": 10, "flag": false, "secret": "hidden"},
                                      "lan": {"number": 10, "flag": false, "secret": "hidden"}})"));
    EXPECT_EQ(monctl::Show(r.context(), {{"raid"}, false, false}), 2);
}

TEST(SovmonctlSet, TakesKeysWithOrWithoutTheAreaAndValuesAsJsonOrText)
{
    Fixture r;
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"lan.number=42", "flag=true", "secret=two words"}), 0);
    EXPECT_EQ(r.agent.of("lan"), (fakearea::Values {42, true, "two words"}));
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"secret=\"42\""}), 0);
    EXPECT_EQ(r.agent.of("lan").secret, "42");
    EXPECT_EQ(r.out.str(), "lan: changed\nlan: changed\n");
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"secret=42"}), 2); // a number for a text
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"number"}), 2);
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"number=-1"}), 1);
    EXPECT_EQ(r.agent.of("lan").number, 42);
}

} // namespace
