// sovmonctl's commands over areas held in memory: what is written, in which
// order, and what is printed when the agent changes or fails underneath.
#include "sovmonctl/commands.h"
#include "sovmonctl/json_text.h"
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
        {R"({"cpu": {)",
         "sovmonctl: the document is not JSON: line 1, column 10: syntax error while parsing object key - unexpected "
         "end of input; expected string literal\n"},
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

// A number the entry cannot hold is refused like a rule, not a usage error,
// however many digits it has; a number with a fraction or an exponent is
// of the wrong type.
TEST(SovmonctlImport, ANumberBeyondTheEntryIsRefused)
{
    struct Case {
        const char *number;
        int status;
    };
    const Case cases[] = {
        {"4294967296", 1},
        {"4294967297", 1},
        {"18446744073709551615", 1},
        {"18446744073709551616", 1},
        {"-9223372036854775809", 1},
        {"100000000000000000000000000000", 1},
        {"1e3", 2},
        {"10.0", 2},
    };
    for (const Case &c : cases) {
        Fixture r;
        EXPECT_EQ(r.import(std::string(R"({"general": {"number": )") + c.number + "}}"), c.status) << c.number;
        EXPECT_EQ(r.err.str(), c.status == 1 ? "sovmonctl: general.number: out of what the entry holds "
                                               "(-2147483648 to 2147483647)\n"
                                             : "sovmonctl: general.number: expected an integer\n")
            << c.number;
        EXPECT_TRUE(r.agent.written.empty());
    }
}

// Documents written to break the reader: each is refused as a usage error
// naming where it went wrong, with every byte of a name that could drive the
// terminal escaped, and nothing is written.
TEST(SovmonctlImport, HostileDocumentsAreRefusedNamingTheKey)
{
    auto nested = [](const char *open, const char *close, size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    std::string deepPath;
    for (int i = 0; i < 64; ++i)
        deepPath += deepPath.empty() ? "a" : ".a";
    const std::string manyElements = "{\"general\": {\"number\": [" + [] {
        std::string zeros;
        for (size_t i = 0; i <= monctl::kMaxEntries; ++i)
            zeros += i == 0 ? "0" : ",0";
        return zeros;
    }() + "]}}";
    struct Case {
        std::string document;
        std::string err;
    };
    const std::vector<Case> cases = {
        {R"({"general": {"number": 1, "number": 2}})", "sovmonctl: general.number: given more than once\n"},
        {R"({"general": {"number": 1}, "general": {"number": 2}})", "sovmonctl: general: given more than once\n"},
        {R"({"general": {"secret": "a\u0000b"}})", "sovmonctl: general.secret: holds a NUL byte\n"},
        {R"({"general": {"sec\u0000ret": "a"}})", "sovmonctl: general.sec\\x00ret: the key holds a NUL byte\n"},
        {R"({"lan": {"\u001b]0;PWNED\u0007x": 1}})", "sovmonctl: lan.\\x1b]0;PWNED\\x07x: no such key\n"},
        {"{\"lan\": {\"\xc2\x9b"
         "31m\": 1}}",
         "sovmonctl: lan.\\xc2\\x9b31m: no such key\n"},
        {R"({"\u001b[2J": {}})", "sovmonctl: \\x1b[2J: no such area\n"},
        {nested("{\"a\": ", "}", 100'000), "sovmonctl: " + deepPath + ": nested deeper than 64 levels\n"},
        {nested("[", "]", 100'000), "sovmonctl: nested deeper than 64 levels\n"},
        {manyElements, "sovmonctl: more than 1000000 keys and list elements\n"},
        {"{\n  \"general\": {\n    \"number\": 1,\n  }\n}",
         "sovmonctl: the document is not JSON: line 4, column 3: syntax error while parsing object key - unexpected "
         "'}'; expected string literal\n"},
        {"{\"general\": {\"secret\": \"a\xc0\xaf"
         "b\"}}",
         "sovmonctl: the document is not JSON: line 1, column 26: syntax error while parsing value - invalid "
         "string: ill-formed UTF-8 byte; last read: '\"a\\xc0'\n"},
        {R"({"general": {"secret": "\udc7f"}})",
         "sovmonctl: the document is not JSON: line 1, column 30: syntax error while parsing value - invalid "
         "string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\\\udc7f'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document.substr(0, 60));
        Fixture r;
        EXPECT_EQ(r.import(c.document), 2);
        EXPECT_EQ(r.err.str(), c.err);
        EXPECT_EQ(r.out.str(), "");
        EXPECT_TRUE(r.agent.written.empty());
    }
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

namespace {

// Bytes that are not UTF-8 (a rack ID typed under EUC-JP) are shown,
// exported and imported back byte for byte: each such byte as the escape
// \udcXX, every well-formed character as it is.
TEST(SovmonctlBytes, AnyStoredBytesRoundTrip)
{
    const std::string bytes = "a\xc0\xaf"
                              "b \xa4\xb3\xa4\xf3 \xe6\x97\xa5 \xed\xa0\x80";
    const std::string written = R"("a\udcc0\udcafb \udca4\udcb3\udca4\udcf3 )"
                                "\xe6\x97\xa5"
                                R"( \udced\udca0\udc80")";
    Fixture r;
    EXPECT_EQ(monctl::Set(r.context(), "lan", {"secret=" + bytes}), 0);
    ASSERT_EQ(r.agent.of("lan").secret, bytes);

    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"lan"}, true, true}), 0);
    EXPECT_NE(r.out.str().find("\"secret\": " + written), std::string::npos) << r.out.str();
    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"lan"}, false, true}), 0);
    EXPECT_NE(r.out.str().find("lan.secret  " + written + "\n"), std::string::npos) << r.out.str();

    r.out.str("");
    EXPECT_EQ(monctl::Export(r.context(), "-"), 0);
    const std::string exported = r.out.str();
    r.agent.of("lan").secret = "other";
    r.out.str("");
    EXPECT_EQ(r.import(exported), 0) << r.err.str();
    EXPECT_EQ(r.agent.of("lan").secret, bytes);
    r.out.str("");
    EXPECT_EQ(r.import(exported), 0);
    EXPECT_EQ(r.out.str(), "general: unchanged\ncpu: unchanged\nlan: unchanged\n");

    // A surrogate pair is the character it stands for; a value given as
    // JSON on the command line is read the same way.
    EXPECT_EQ(r.import(R"({"lan": {"secret": "\ud83d\ude00\udcff"}})"), 0);
    EXPECT_EQ(r.agent.of("lan").secret, "\xf0\x9f\x98\x80\xff");
    EXPECT_EQ(monctl::Set(r.context(), "lan", {R"(secret="x\udc80")"}), 0);
    EXPECT_EQ(r.agent.of("lan").secret, "x\x80");
    EXPECT_EQ(monctl::Set(r.context(), "lan", {R"(secret="x\u0000")"}), 2);
    EXPECT_EQ(r.agent.of("lan").secret, "x\x80");
}

// Documents of well-formed UTF-8 are written as nlohmann's dump lays them
// out; the bytes a terminal takes as commands are escaped besides.
TEST(SovmonctlJsonText, WritesAsDumpDoesAndEscapesControls)
{
    const monctl::Json value = monctl::Json::parse(R"({"a": {"b": [1, -2, true, null, "t\u00e9\n\"\\"], "c": {}},
                                                       "d": [], "e": 18446744073709551615, "f": "\u65e5"})");
    EXPECT_EQ(monctl::WriteJson(value, 2), value.dump(2));
    EXPECT_EQ(monctl::WriteJson(value), value.dump());
    EXPECT_EQ(monctl::WriteJson(monctl::Json("\x1b]0;x\x07\x7f\xc2\x9b")), R"("\u001b]0;x\u0007\u007f\u009b")");
    auto read = monctl::ReadJson(monctl::WriteJson(value, 2));
    ASSERT_TRUE(std::holds_alternative<monctl::Json>(read));
    EXPECT_EQ(std::get<monctl::Json>(read), value);
}

} // namespace
