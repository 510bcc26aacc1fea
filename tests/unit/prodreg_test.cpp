// sovprodreg's logic over a fake of the product libraries: grammar, start,
// listings, the check with its answers, and install/update/remove with the
// exact arguments their steps pass.
#include "prodreg/prodreg.h"
#include "tests/unit/fake_prodlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using fake::agent;

const std::string kUsage = "Manual ProdReg tools V1.0!\n"
                           "Useage: sovprodreg {-l|-ll|-i inffile|-u inffile|-r PP|-c[c]}\n"
                           "DESCRIPTION:\n"
                           "   -l\t\tlist the products installed\n"
                           "   -ll\t\tlist the products and their report entry\n"
                           "   -i inffile\tinstall the products defined in inffile\n"
                           "   -u inffile\tupdate the products defined in inffile\n"
                           "   -r PP\tremove the product named PP\n"
                           "   -c\t\tcheck the integrality of the installed products\n"
                           "   -cc          check the products and correct error automatically\n";

fake::Product product(const std::string &name, bool manual = true)
{
    fake::Product p;
    p.name = name;
    p.manual = manual;
    return p;
}

fake::Link linkOnly(const std::string &name, bool manual = true)
{
    fake::Link l;
    l.name = name;
    l.manual = manual;
    return l;
}

class Prodreg : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        prodreg::resetRunState();
        prodreg::dwEnvironmentLanguageID = 1033;
        dwManual = 1;
        out_ = ::open_memstream(&buf_, &len_);
        prodreg::setStreams(out_, nullptr);
    }
    void TearDown() override
    {
        prodreg::setStreams(nullptr, nullptr);
        prodreg::resetRunState();
        std::fclose(out_);
        std::free(buf_);
        if (in_ != nullptr)
            std::fclose(in_);
    }

    std::string output()
    {
        std::fflush(out_);
        return std::string(buf_, len_);
    }

    void input(const std::string &text)
    {
        in_ = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), in_);
        std::rewind(in_);
        prodreg::setStreams(out_, in_);
    }

    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "sovprodreg");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return prodreg::run(static_cast<int>(args.size()), argv.data());
    }

    FILE *in_ = nullptr;

private:
    FILE *out_ = nullptr;
    char *buf_ = nullptr;
    size_t len_ = 0;
};

// ---- Command line and start -------------------------------------------------

TEST_F(Prodreg, GrammarMatchesWholeOptionsAndExactCounts)
{
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"-l"}, 1},      {{"-ll"}, 2},  {{"-i", "f"}, 3},   {{"-u", "f"}, 4},
        {{"-r", "P"}, 5}, {{"-c"}, 6},   {{"-cc"}, 7},       {{}, 16},
        {{"-L"}, 16},     {{"-lx"}, 16}, {{"-ccc"}, 16},     {{"-l", "x"}, 16},
        {{"-i"}, 16},     {{"-r"}, 16},  {{"-c", "-c"}, 16}, {{"-i", "a", "b"}, 16},
        {{"l"}, 16},      {{""}, 16},    {{"-I", "f"}, 16},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "sovprodreg");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(prodreg::analysis_cml(static_cast<int>(args.size()), argv.data()), c.code)
            << ::testing::PrintToString(c.args);
    }
}

TEST_F(Prodreg, UsagePrintsTheTextAndTouchesNoLibrary)
{
    for (const std::vector<std::string> &args : {std::vector<std::string> {}, {"-l", "x"}, {"-i"}, {"-ccc"}}) {
        fake::reset();
        SCOPED_TRACE(::testing::PrintToString(args));
        size_t before = output().size();
        EXPECT_EQ(run(args), 32);
        EXPECT_EQ(output().substr(before), kUsage);
        EXPECT_TRUE(agent().calls.empty()) << agent().calls.front();
    }
}

TEST_F(Prodreg, InitFailureEndsTheRunBeforeTheCommand)
{
    agent().failing = {"AMACEXSetRegistryNumber"};
    EXPECT_EQ(run({"-l"}), 33);
    EXPECT_EQ(output(), "Init error\n");
    EXPECT_EQ(agent().calls, std::vector<std::string> {"AMACEXSetRegistryNumber"}) << "no destroy, no listing";
}

TEST_F(Prodreg, UnreadableLanguageMeansJapanese)
{
    agent().languageReadable = false;
    fake::Product japanese = product("JP");
    japanese.languageID = "1041";
    agent().products = {product("EN"), japanese};
    input("");
    EXPECT_EQ(run({"-c"}), 1);
    EXPECT_EQ(prodreg::dwEnvironmentLanguageID, 0u + 1041) << "set by init";
    EXPECT_EQ(output(), "Product \"JP\" was not be INSTALLED completely!Correct it?(yes/no)Cancel to correct\n");
    EXPECT_EQ(dwManual, 1u);
    EXPECT_EQ(agent().calls.back(), "AMACEXSetRegistryNumber") << "destroy ends the run";
}

TEST_F(Prodreg, InformationFileThatCannotBeUsed)
{
    fake::Product unnamed = product("");
    agent().infoFiles["/noname.inf"] = unnamed;
    EXPECT_EQ(run({"-i", "/missing.inf"}), 20);
    EXPECT_EQ(run({"-u", "/missing.inf"}), 20);
    EXPECT_EQ(run({"-i", "/noname.inf"}), 20);
    EXPECT_EQ(output(), "Error analyse the information file\n"
                        "Error analyse the information file\n"
                        "Product name is not appointed in information file\n");
    EXPECT_FALSE(agent().called("registerPP"));
    // -u does not test the name: the product "" is simply not registered.
    EXPECT_EQ(run({"-u", "/noname.inf"}), 1);
}

// ---- Listings -----------------------------------------------------------------

TEST_F(Prodreg, ListRowsShortenLongNamesAndShowTheMarks)
{
    agent().addComplete(product("Alpha"));
    agent().products.push_back(product("Twenty-char-name-ok!"));         // 20 characters
    agent().products.push_back(product("Twenty-one-characters", false)); // 21 characters
    EXPECT_EQ(run({"-l"}), 0);
    const std::string rows[] = {
        "  No.  PRODUCT                LinkedWithAgent         Manually",
        "   1   Alpha                        *                    *",
        "   2   Twenty-char-name-ok!         -                    *",
        "   3   Twenty-one-charac...         -                    -",
    };
    std::string expected;
    for (const std::string &r : rows)
        expected += r + "\n";
    EXPECT_EQ(output(), expected);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(rows[i].size(), 58u) << rows[i];
}

// Names are measured in terminal columns: a UTF-8 name is never cut inside a
// character, and the marks stay in their columns whatever the name holds.
TEST_F(Prodreg, ListRowsCutUtf8NamesBetweenCharactersAndKeepTheirWidth)
{
    struct Row {
        std::string name;
        std::string shown;
        size_t pad; // spaces between the shown name and the link mark
    } rows[] = {
        {"\u00dcberwachung-Caf\u00e9-D\u00e4n", "\u00dcberwachung-Caf\u00e9-D\u00e4n", 9}, // 20 characters, 23 bytes
        {"\u00dcberwachung-Speicher-Modul", "\u00dcberwachung-Speic...", 9},
        // Wide characters take two columns: 13 of them are cut to 8 (16 columns).
        {"\u30c7\u30a3\u30b9\u30af\u76e3\u8996\u30b5\u30fc\u30d3\u30b9\u62e1\u5f35\u7248",
         "\u30c7\u30a3\u30b9\u30af\u76e3\u8996\u30b5\u30fc...", 10},
        {"\u30c7\u30a3\u30b9\u30af\u76e3\u8996\u30b5\u30fc\u30d3\u30b9",
         "\u30c7\u30a3\u30b9\u30af\u76e3\u8996\u30b5\u30fc\u30d3\u30b9", 9}, // 20 columns
        // A combining accent after the 17th column stays with its letter.
        {"Sixteen-columns-e\u0301-and-more", "Sixteen-columns-e\u0301...", 9},
        // Not UTF-8: a column a byte, as it always was.
        {"Disk\xff\xfe-Sentinel-Extended", "Disk\xff\xfe-Sentinel-E...", 9},
    };
    for (const Row &r : rows)
        agent().products.push_back(product(r.name));
    EXPECT_EQ(run({"-l"}), 0);
    std::string expected = "  No.  PRODUCT                LinkedWithAgent         Manually\n";
    int number = 1;
    for (const Row &r : rows)
        expected += "   " + std::to_string(number++) + "   " + r.shown + std::string(r.pad, ' ') + "-" +
                    std::string(20, ' ') + "*\n";
    EXPECT_EQ(output(), expected);
}

TEST_F(Prodreg, ListRowKeepsTheLastLinkFlagWhenTheCheckFails)
{
    agent().addComplete(product("Linked"));
    agent().products.push_back(product("Broken"));
    agent().failing = {"AMACRTCheckInnerProduct:Broken"};
    EXPECT_EQ(run({"-l"}), 0);
    EXPECT_NE(output().find("   2   Broken                       *                    *\n"), std::string::npos)
        << output();
    EXPECT_TRUE(agent().logged("Get inner product error!\n"));
}

TEST_F(Prodreg, ListingsOfNothingAndOfAnUnreadableTable)
{
    EXPECT_EQ(run({"-l"}), 0);
    EXPECT_EQ(run({"-ll"}), 0);
    EXPECT_EQ(output(), " There is no product installed\n There is no product installed\n");
    agent().failing = {"AMACRTEnumProduct"};
    size_t before = output().size();
    EXPECT_EQ(run({"-l"}), 16);
    EXPECT_EQ(run({"-ll"}), 16);
    EXPECT_EQ(output().substr(before), "Can't access the products installed\nCan't enumerate the products installed\n");
}

TEST_F(Prodreg, ListEntriesCloseWithTheFirstPath)
{
    agent().addComplete(product("P"), {"first/path", "second", "third"});
    agent().products.push_back(product("Q")); // not linked
    agent().addComplete(product("R"));
    agent().addComplete(product("S"));
    agent().failing = {"AMACRTReadInnerProductParam:R", "AMACRTCheckInnerProduct:S"};
    EXPECT_EQ(run({"-ll"}), 0);
    EXPECT_EQ(output(), "No.  PRODUCT / Entry\n"
                        " 1  P\n"
                        "      |-- second \n"
                        "      |-- third \n"
                        "      '-- first/path \n"
                        " 2  Q\n"
                        " 3  R\n"
                        "      '-- \"Read report table error\"\n"
                        " 4  S\n");
    EXPECT_TRUE(agent().logged("Product not be inner register!!!\n"));
}

TEST_F(Prodreg, EntryWalkStaysInsideTheBuffer)
{
    struct Case {
        const char *what;
        std::string buffer;
        std::string expected;
    };
    std::string item = std::string("a") + '\0' + std::string(12, '\x01');
    Case cases[] = {
        {"last path has no NUL", item + std::string(20, 'b'), "      '-- a \n"},
        {"first path has no NUL", std::string(30, 'x'), ""},
        {"item data reaches the end", item + "c" + '\0' + std::string(5, '\x01'), "      |-- c \n      '-- a \n"},
        {"empty list", std::string(30, '\0'), ""},
    };
    for (const Case &c : cases) {
        size_t before = output().size();
        // A heap copy of exactly the buffer's size, so a read past it is caught.
        std::vector<char> buf(c.buffer.begin(), c.buffer.end());
        prodreg::print_list_entry(1, buf.data(), buf.size());
        EXPECT_EQ(output().substr(before), c.expected) << c.what;
    }
    prodreg::print_list_entry(1, nullptr, 0);
    EXPECT_TRUE(agent().logged("print_list_entry(): param chInnerTablePath is NULL\n"));
}

// ---- The check ----------------------------------------------------------------

TEST_F(Prodreg, CheckFindsAndRepairsEachHalfDoneState)
{
    struct Case {
        const char *what;
        std::function<void()> setup;
        std::string output;
        int bits;
        bool repairs = true; // a second check finds nothing
    };
    auto otherLanguage = [] {
        fake::Product p = product("P");
        p.languageID = "1041";
        return p;
    };
    Case cases[] = {
        {"outer only", [] { agent().products = {product("P")}; },
         "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n", 1},
        {"inner time zero",
         [] {
             agent().addComplete(product("P"));
             agent().links[0].time = 0;
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2},
        {"outer time zero, equal inner",
         [] {
             fake::Product p = product("P");
             p.time = 0;
             agent().addComplete(p);
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2, false},
        {"times differ",
         [] {
             agent().addComplete(product("P"));
             agent().links[0].time = 99;
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2},
        {"inner only", [] { agent().links = {linkOnly("P")}; },
         "Product \"P\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n", 4},
        {"complete", [] { agent().addComplete(product("P")); }, "Check over and everything is ok\n", 0},
        {"outer only, other language", [&] { agent().products = {otherLanguage()}; },
         "Check over and everything is ok\n", 0},
        {"outer only, automatic", [] { agent().products = {product("P", false)}; }, "Check over and everything is ok\n",
         0},
        {"inner only, automatic", [] { agent().links = {linkOnly("P", false)}; }, "Check over and everything is ok\n",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        c.setup();
        size_t before = output().size();
        EXPECT_EQ(run({"-cc"}), c.bits);
        EXPECT_EQ(output().substr(before), c.output);
        // After a repair the same check finds nothing; a zero outer time
        // stays and is reported every time.
        before = output().size();
        EXPECT_EQ(run({"-cc"}), c.repairs ? 0 : c.bits);
        if (c.repairs) {
            EXPECT_EQ(output().substr(before), "Check over and everything is ok\n");
        }
    }
}

TEST_F(Prodreg, CheckSkipsProductsWhoseInformationCannotBeRead)
{
    agent().products = {product("P")};
    agent().failing = {"GetProductInfo"};
    EXPECT_EQ(run({"-cc"}), 0);
    EXPECT_TRUE(agent().logged("install check: P\n"));
    EXPECT_TRUE(agent().logged("Error: get product infomation to struct\n"));
}

// A check that could not read a product list has checked nothing: it says
// so and sets bit 16, whatever the other passes found.
TEST_F(Prodreg, CheckThatCannotReadAListSaysSo)
{
    agent().failing = {"AMACRTEnumProduct", "AMACRTEnumInnerProduct"};
    EXPECT_EQ(run({"-cc"}), 16);
    EXPECT_EQ(output(), "Can't access the products installed\n");
    EXPECT_EQ(agent().log, (std::vector<std::string> {"get_next_install_product: EnmuProduct Error! ***\n",
                                                      "get_next_install_product: EnmuProduct Error! ***\n",
                                                      "check_remove: EnmuProduct Error! ***\n"}));

    fake::reset();
    agent().products = {product("P")}; // not linked: not installed completely
    agent().failing = {"AMACRTEnumInnerProduct"};
    size_t before = output().size();
    EXPECT_EQ(run({"-cc"}), 1 | 16);
    EXPECT_EQ(output().substr(before),
              "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n"
              "Can't access the products installed\n");

    // The next check that reads its lists is judged on what it finds.
    agent().failing = {};
    before = output().size();
    EXPECT_EQ(run({"-c"}), 0);
    EXPECT_EQ(output().substr(before), "Check over and everything is ok\n");
}

TEST_F(Prodreg, AnswersAcceptOnlyYAndYes)
{
    struct Case {
        const char *input;
        bool first, second;
    } cases[] = {
        {"y\ny\n", true, true},      {"yes\nyes\n", true, true}, {"Y\nY\n", false, false},
        {"no\ny\n", false, true},    {"yes \n", false, false}, // "yes " then the rest "\n" answers the second
        {"yesy\ny\n", false, false}, {"", false, false},       // end of input refuses
        {"y\n", true, false},                                  // ... even after an accepted answer
    };
    const std::string accepted = "INSTALL successfully\n", refused = "Cancel to correct\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        fake::reset();
        agent().products = {product("A"), product("B")};
        if (in_ != nullptr)
            std::fclose(in_);
        input(c.input);
        size_t before = output().size();
        EXPECT_EQ(run({"-c"}), 1);
        EXPECT_EQ(output().substr(before), "Product \"A\" was not be INSTALLED completely!Correct it?(yes/no)" +
                                               (c.first ? accepted : refused) +
                                               "Product \"B\" was not be INSTALLED completely!Correct it?(yes/no)" +
                                               (c.second ? accepted : refused));
        EXPECT_EQ(agent().link("A") != nullptr, c.first);
        EXPECT_EQ(agent().link("B") != nullptr, c.second);
    }
}

TEST_F(Prodreg, AutomaticCorrectionReadsNoInput)
{
    agent().products = {product("A")};
    input("no\n");
    EXPECT_EQ(run({"-cc"}), 1);
    EXPECT_EQ(std::ftell(in_), 0L);
    EXPECT_NE(agent().link("A"), nullptr);
}

TEST_F(Prodreg, FailedRepairSetsBit16AndTheCheckGoesOn)
{
    agent().products = {product("A"), product("B")};
    agent().links = {linkOnly("C")};
    agent().failing = {"ExecRTCopy:A"};
    EXPECT_EQ(run({"-cc"}), 1 | 4 | 16);
    EXPECT_EQ(output(), "Product \"A\" was not be INSTALLED completely!\nCorrect it: INSTALL error\n"
                        "Product \"B\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n"
                        "Product \"C\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n");
}

// ---- Install, update, remove ----------------------------------------------------

struct ChangeCase {
    const char *what;
    std::function<void()> setup;
    std::set<std::string> failing;
    int result;
    std::string output;
};

class ProdregChange : public Prodreg {
protected:
    void check(const std::vector<std::string> &args, const ChangeCase &c)
    {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::Product next = product("P");
        next.version = "2.0";
        agent().infoFiles["/p.inf"] = next;
        fake::Product japanese = next;
        japanese.languageID = "1041";
        agent().infoFiles["/jp.inf"] = japanese;
        c.setup();
        agent().failing = c.failing;
        size_t before = output().size();
        EXPECT_EQ(run(args), c.result);
        EXPECT_EQ(output().substr(before), c.output);
    }
};

TEST_F(ProdregChange, InstallResults)
{
    auto none = [] {};
    const std::string error = "Install product \"P\" error\n";
    ChangeCase cases[] = {
        {"new", none, {}, 0, "Product \"P\" INSTALLED successfully\n"},
        {"registered", [] { agent().products = {product("P")}; }, {}, 1, "Product \"P\" exist\n"},
        {"registered automatically", [] { agent().products = {product("P", false)}; }, {}, 1, "Product \"P\" exist\n"},
        {"check fails", none, {"AMACRTCheckProduct"}, 17, error},
        {"outer registration fails", none, {"registerPP"}, 17, error},
        {"outer parameters unreadable", none, {"AMACRTReadProductParam"}, 18, error},
        {"link check fails", none, {"AMACRTCheckInnerProduct"}, 18, error},
        {"import fails", none, {"ExecRTCopy"}, 19, error},
        {"inner entry fails", none, {"AMACRTAddInnerProduct"}, 18, error},
        {"parameters not written", none, {"AMACRTWriteInnerProductParam"}, 18, error},
        {"source not updated", none, {"UpdateSrc"}, 18, error},
        {"no outer time", none, {"AMACRTGetProductTime"}, 0, "Product \"P\" INSTALLED successfully\n"},
        {"no saved path list", none, {"AMACRTReadInnerSaveParam"}, 0, "Product \"P\" INSTALLED successfully\n"},
    };
    for (const ChangeCase &c : cases)
        check({"-i", "/p.inf"}, c);

    check(
        {"-i", "/jp.inf"},
        {"other language", none, {}, 2, "The language is not the same as HostWarden, and only be outer registered\n"});
    EXPECT_NE(agent().product("P"), nullptr);
    EXPECT_EQ(agent().link("P"), nullptr);
    EXPECT_EQ(agent().products[0].manual, true) << "dwManual is 1 during the run";
}

TEST_F(ProdregChange, InstallLogsTheStepThatFailed)
{
    struct Case {
        const char *failing;
        const char *log;
    } cases[] = {
        {"AMACRTCheckProduct", "Check outer product error!!!\n"},
        {"registerPP", "Outer register the product error\n"},
        {"AMACRTReadProductParam", "Error: Read product parameter!!!\n"},
        {"AMACRTCheckInnerProduct", "Error: Check inner product!!!\n"},
        {"ExecRTCopy", "Error: import report table.\n"},
        {"AMACRTAddInnerProduct", "Error: Register inner product!!!\n"},
        {"AMACRTReadInnerSaveParam", "Error: read report table path!!!\n"},
        {"AMACRTWriteInnerProductParam", "Error: write inner product parameter\n"},
        {"UpdateSrc", "Can't update the source of product P\n"},
        {"AMACRTGetProductTime", "Error: GetProductTime\n"},
    };
    for (const Case &c : cases) {
        fake::reset();
        agent().infoFiles["/p.inf"] = product("P");
        agent().failing = {c.failing};
        run({"-i", "/p.inf"});
        EXPECT_TRUE(agent().logged(c.log)) << c.failing;
    }
}

TEST_F(ProdregChange, UpdateResults)
{
    auto installed = [] { agent().addComplete(product("P")); };
    const std::string error = "Update product \"P\" error\n";
    ChangeCase cases[] = {
        {"newer", installed, {}, 0, "Product \"P\" has been UPDATED successfully\n"},
        {"not registered", [] {}, {}, 1, "Product \"P\" is not exist\n"},
        {"automatic",
         [] { agent().addComplete(product("P", false)); },
         {},
         4,
         "You can't update the product automatically maintained\n"},
        {"not newer",
         [] {
             fake::Product p = product("P");
             p.version = "2.0";
             agent().addComplete(p);
         },
         {},
         3,
         "Your information file is not a HIGHER VERSION one\n"},
        {"check fails", installed, {"AMACRTCheckProduct"}, 16, error},
        {"installed information unreadable", installed, {"GetProductInfo"}, 16, error},
        {"outer update fails", installed, {"updatePP"}, 16, error},
        {"re-import fails", installed, {"ExecRTCopy"}, 16, error},
        {"time not written", installed, {"AMACRTWriteInnerProductParam"}, 16, error},
    };
    for (const ChangeCase &c : cases)
        check({"-u", "/p.inf"}, c);
    check({"-u", "/jp.inf"}, {"other language",
                              installed,
                              {},
                              2,
                              "The language is not the same as HostWarden, and only be outer UPDATED\n"});
}

TEST_F(ProdregChange, RemoveResults)
{
    const std::string error = "Remove the product \"P\" error\n";
    const std::string removed = "Product \"P\" is REMOVED sucessfully\n";
    ChangeCase cases[] = {
        {"linked", [] { agent().addComplete(product("P")); }, {}, 0, removed},
        {"registered, not linked", [] { agent().products = {product("P")}; }, {}, 0, removed},
        {"not registered", [] { agent().links = {linkOnly("P")}; }, {}, 1, "Product \"P\" is not exist\n"},
        {"automatic",
         [] { agent().addComplete(product("P", false)); },
         {},
         2,
         "You can't remove the product automatically maintained\n"},
        {"check fails", [] { agent().addComplete(product("P")); }, {"AMACRTCheckProduct"}, 16, error},
        {"deletion fails", [] { agent().addComplete(product("P")); }, {"AMACRTDeleteProduct"}, 16, error},
        {"link check fails", [] { agent().addComplete(product("P")); }, {"AMACRTCheckInnerProduct"}, 16, error},
        {"removal source unreadable",
         [] { agent().addComplete(product("P")); },
         {"AMACRTReadInnerProductParam"},
         16,
         error},
        {"report table removal fails", [] { agent().addComplete(product("P")); }, {"ExecRTCopy"}, 16, error},
        {"unlink fails", [] { agent().addComplete(product("P")); }, {"AMACRTDeleteInnerProduct"}, 16, error},
    };
    for (const ChangeCase &c : cases)
        check({"-r", "P"}, c);
    // The unlink failed after the outer deletion: the state the check calls
    // "not removed completely".
    EXPECT_EQ(agent().product("P"), nullptr);
    EXPECT_NE(agent().link("P"), nullptr);
}

TEST_F(ProdregChange, FirstLinkImportsAndWritesAnEmptyRemovalSource)
{
    check({"-i", "/p.inf"}, {"new", [] {}, {}, 0, "Product \"P\" INSTALLED successfully\n"});
    std::vector<std::string> steps;
    for (const std::string &call : agent().calls)
        if (call != "AMACRTCheckProduct" && call != "AMACEXSetRegistryNumber" && call != "AMACRTReadLanguageID")
            steps.push_back(call);
    EXPECT_EQ(steps, (std::vector<std::string> {"SOVPRGX_readRI", "registerPP", "AMACRTReadProductParam",
                                                "AMACRTCheckInnerProduct", "ExecRTCopy", "AMACRTAddInnerProduct",
                                                "AMACRTReadInnerSaveParam", "AMACRTWriteInnerProductParam", "UpdateSrc",
                                                "AMACRTGetProductTime", "AMACRTWriteInnerProductParam"}));
    ASSERT_EQ(agent().copies.size(), 1u);
    const fake::Copy &copy = agent().copies[0];
    EXPECT_EQ(copy.mode, 0u);
    EXPECT_EQ(copy.source, "T/A;T/B");
    EXPECT_EQ(copy.sourceLen, 254u);
    EXPECT_TRUE(copy.oldTable.empty());
    EXPECT_EQ(copy.oldTableLen, 0u);
    EXPECT_EQ(copy.languageID, 1033u);

    ASSERT_EQ(agent().writes.size(), 2u);
    const fake::InnerWrite &first = agent().writes[0];
    EXPECT_TRUE(first.removeSourceSet);
    EXPECT_EQ(first.removeSource, "");
    EXPECT_TRUE(first.timeSet);
    EXPECT_EQ(first.time, 0u);
    EXPECT_EQ(first.paths, (std::vector<std::string> {"T/A", "T/B"}));
    EXPECT_EQ(first.pathsLen, 2u * (3 + 13) + 1);
    EXPECT_TRUE(first.productFieldsSet);
    EXPECT_EQ(first.productNumber, 7u);
    EXPECT_EQ(first.languageID, 1033u);
    EXPECT_EQ(first.manual, 1u);
    EXPECT_EQ(first.text1, "text one");
    EXPECT_EQ(first.text2, "text two");

    const fake::InnerWrite &second = agent().writes[1];
    EXPECT_TRUE(second.timeSet);
    EXPECT_EQ(second.time, agent().product("P")->time);
    EXPECT_NE(second.time, 0u);
    EXPECT_FALSE(second.pathsSet || second.removeSourceSet || second.productFieldsSet);
}

TEST_F(ProdregChange, RelinkPassesTheOldPathListAndKeepsTheRemovalSource)
{
    fake::Product next = product("P");
    next.version = "2.0";
    next.source = "new/1;new/2;new/3";
    check({"-u", "/p.inf"}, {"update",
                             [&] {
                                 agent().infoFiles["/p.inf"] = next;
                                 agent().addComplete(product("P"), {"old/1", "old/2"});
                                 agent().links[0].removeSource = "kept";
                             },
                             {},
                             0,
                             "Product \"P\" has been UPDATED successfully\n"});
    ASSERT_EQ(agent().copies.size(), 1u);
    const fake::Copy &copy = agent().copies[0];
    EXPECT_EQ(copy.mode, 1u);
    EXPECT_EQ(copy.source, "new/1;new/2;new/3");
    EXPECT_EQ(copy.oldTable, (std::vector<std::string> {"old/1", "old/2"}));
    EXPECT_EQ(copy.oldTableLen, 2u * (5 + 13) + 1);
    EXPECT_FALSE(agent().called("UpdateSrc"));
    EXPECT_FALSE(agent().called("AMACRTAddInnerProduct"));

    ASSERT_EQ(agent().writes.size(), 2u);
    EXPECT_FALSE(agent().writes[0].removeSourceSet);
    EXPECT_EQ(agent().writes[0].paths, (std::vector<std::string> {"new/1", "new/2", "new/3"}))
        << "the path list from RegisterPath";
    EXPECT_EQ(agent().writes[0].pathsLen, 3u * (5 + 13) + 1);
    EXPECT_EQ(agent().link("P")->removeSource, "kept");
    EXPECT_EQ(agent().link("P")->time, agent().product("P")->time);
}

TEST_F(ProdregChange, UnlinkRemovesWithTheStoredRemovalSource)
{
    check({"-r", "P"}, {"remove",
                        [] {
                            agent().addComplete(product("P"));
                            agent().links[0].removeSource = "removal/source";
                        },
                        {},
                        0,
                        "Product \"P\" is REMOVED sucessfully\n"});
    ASSERT_EQ(agent().copies.size(), 1u);
    EXPECT_EQ(agent().copies[0].mode, 2u);
    EXPECT_EQ(agent().copies[0].source, "removal/source");
    EXPECT_EQ(agent().copies[0].sourceLen, 508u);
    EXPECT_EQ(agent().copies[0].languageID, 0u);
    EXPECT_TRUE(agent().products.empty());
    EXPECT_TRUE(agent().links.empty());
}

} // namespace
