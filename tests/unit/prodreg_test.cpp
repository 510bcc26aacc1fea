// sovprodreg's logic over the stand-in product libraries in a scratch tree:
// grammar, start, listings, the check with its answers, and
// install/update/remove with the exact arguments their steps pass. The
// products are written into the tree's state file; the stand-in logs each
// call of a product operation and answers the calls a test chooses
// (standin/faults).
#include "prodreg/prodreg.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The usage test compares this byte for byte, so the mix of tabs and spaces counts: the -cc line
// is padded with spaces where the others use tabs.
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

// A registered product (a [Product] record of the state, or an information
// file). Each product's report table has entries of its own.
struct Product {
    std::string name;
    std::string languageID = "1033";
    std::string productNumber = "7";
    std::string version = "1.0";
    std::string source;
    std::string text1 = "text one";
    std::string text2 = "text two";
    bool manual = true;
    uint64_t time = 100;
};

// A product in the agent's list (a [Linked] record).
struct Link {
    std::string name;
    bool manual = true;
    uint64_t time = 100;
    std::vector<std::string> paths;
    std::string removeSource;
};

Product product(const std::string &name, bool manual = true)
{
    Product p;
    p.name = name;
    p.manual = manual;
    p.source = name + "/A;" + name + "/B";
    return p;
}

Link linkOnly(const std::string &name, bool manual = true)
{
    Link l;
    l.name = name;
    l.manual = manual;
    return l;
}

// The records of one kind in a record file (standin/README.md, "Information
// file"), each as its keys' values in order.
using Fields = std::map<std::string, std::vector<std::string>>;
std::vector<Fields> recordsOf(const std::string &text, const std::string &kind)
{
    std::vector<Fields> out;
    bool inKind = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.front() == '[') {
            inKind = line == "[" + kind + "]";
            if (inKind)
                out.emplace_back();
        } else if (inKind && line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            out.back()[line.substr(0, eq)].push_back(line.substr(eq + 1));
        }
    }
    return out;
}

// The calls of one operation among calls with their arguments.
std::vector<std::string> callsOf(const std::vector<std::string> &calls, const std::string &operation)
{
    std::vector<std::string> out;
    for (const std::string &call : calls)
        if (call.rfind(operation + "(", 0) == 0)
            out.push_back(call);
    return out;
}

class Prodreg : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh();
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
        tree_.reset();
    }

    // A new tree: the agent's language 1033, no product, every call of a
    // product operation logged.
    void fresh(bool withLanguage = true)
    {
        tree_.reset(); // the old tree takes SOV_STANDIN_ROOT with it
        tree_ = std::make_unique<TempTree>();
        if (withLanguage)
            tree_->write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/V_LANGUAGEID", "DWORD   1033\n");
        tree_->watchCalls();
    }

    // The product libraries' state: the product table and the agent's list.
    void state(const std::vector<Product> &products, const std::vector<Link> &links = {})
    {
        std::string text;
        for (const Product &p : products)
            text += "[Product]\nName=" + p.name + "\nManual=" + (p.manual ? "1" : "0") +
                    "\nTime=" + std::to_string(p.time) + "\nText1=" + p.text1 + "\nText2=" + p.text2 +
                    "\nLanguageID=" + p.languageID + "\nProductNumber=" + p.productNumber + "\nVersion=" + p.version +
                    "\nReportTable=" + p.source + "\n";
        for (const Link &l : links) {
            text += "[Linked]\nName=" + l.name + "\nManual=" + (l.manual ? "1" : "0") +
                    "\nTime=" + std::to_string(l.time) + "\n";
            if (!l.removeSource.empty())
                text += "RemoveSource=" + l.removeSource + "\n";
            for (const std::string &path : l.paths)
                text += "Path=" + path + "\n";
        }
        tree_->write("standin/products/state", text);
    }

    // Registered and linked with matching times; the link's paths are the
    // product's report table unless given.
    static Link linkOf(const Product &p, std::vector<std::string> paths = {})
    {
        Link l = linkOnly(p.name, p.manual);
        l.time = p.time;
        if (paths.empty()) {
            for (size_t at = 0; at <= p.source.size();) {
                size_t semi = std::min(p.source.find(';', at), p.source.size());
                paths.push_back(p.source.substr(at, semi - at));
                at = semi + 1;
            }
        }
        l.paths = std::move(paths);
        return l;
    }

    // An information file in the tree; the path to pass to -i and -u.
    std::string info(const std::string &file, const Product &p)
    {
        tree_->write(file, "[Product]\nName=" + p.name + "\nText1=" + p.text1 + "\nText2=" + p.text2 +
                               "\nLanguageID=" + p.languageID + "\nProductNumber=" + p.productNumber +
                               "\nVersion=" + p.version + "\nReportTable=" + p.source + "\n");
        return tree_->path(file);
    }

    // Fault lines (standin/faults) beside the call log.
    void faults(const std::string &lines) { tree_->watchCalls(lines); }

    // The product operations called since the last look, in order, with
    // their arguments as the stand-in logs them, or only their names.
    std::vector<std::string> callsWithArguments() { return tree_->takeCalls(); }
    std::vector<std::string> calls()
    {
        std::vector<std::string> names;
        for (const std::string &call : tree_->takeCalls())
            names.push_back(call.substr(0, call.find('(')));
        return names;
    }
    bool called(const std::string &operation)
    {
        const std::vector<std::string> all = calls();
        return std::find(all.begin(), all.end(), operation) != all.end();
    }

    // What sovprodreg itself logged, each message without its line end.
    std::vector<std::string> log() const
    {
        std::vector<std::string> messages;
        const std::string text = tree_->log();
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            const size_t source = line.find(" sovprodreg:");
            const size_t message = source == std::string::npos ? source : line.find(' ', source + 1);
            if (message != std::string::npos)
                messages.push_back(line.substr(message + 1));
        }
        return messages;
    }
    bool logged(const std::string &text) const
    {
        const std::vector<std::string> all = log();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    // The state's records as the libraries left them.
    std::vector<Fields> products() const { return recordsOf(tree_->read("standin/products/state"), "Product"); }
    std::vector<Fields> links() const { return recordsOf(tree_->read("standin/products/state"), "Linked"); }
    static const Fields *named(const std::vector<Fields> &records, const std::string &name)
    {
        for (const Fields &r : records)
            if (r.count("Name") != 0 && r.at("Name")[0] == name)
                return &r;
        return nullptr;
    }
    bool registered(const std::string &name) const { return named(products(), name) != nullptr; }
    bool linked(const std::string &name) const { return named(links(), name) != nullptr; }
    std::string productField(const std::string &name, const std::string &key) const
    {
        auto all = products();
        const Fields *r = named(all, name);
        return r != nullptr && r->count(key) != 0 ? r->at(key)[0] : "";
    }
    std::string linkField(const std::string &name, const std::string &key) const
    {
        auto all = links();
        const Fields *r = named(all, name);
        return r != nullptr && r->count(key) != 0 ? r->at(key)[0] : "";
    }

    // Returns everything printed since SetUp, not just the last run. Tests with several runs note
    // output().size() first and compare from that offset.
    std::string output()
    {
        std::fflush(out_);
        return std::string(buf_, len_);
    }

    // Makes the text the answers that prodreg reads. setStreams takes both streams, so out_ is
    // passed again. An earlier in_ is not closed here: a test that calls this more than once must
    // close the old one itself, and TearDown closes the last.
    void input(const std::string &text)
    {
        in_ = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), in_);
        // The stream was just written, so it has to be repositioned before it can be read, and
        // reading must start at the first byte.
        std::rewind(in_);
        prodreg::setStreams(out_, in_);
    }

    // Builds an argv like the one main gets and runs a whole command. The arguments are taken by
    // value because argv needs writable characters, and the copies live until prodreg::run
    // returns.
    int run(std::vector<std::string> args)
    {
        // Inserted before any pointer is taken, since the insertion can move the strings and leave
        // earlier pointers dangling.
        args.insert(args.begin(), "sovprodreg");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        // The closing null follows the convention for main and is not counted in argc, which is
        // args.size().
        argv.push_back(nullptr);
        return prodreg::run(static_cast<int>(args.size()), argv.data());
    }

    FILE *in_ = nullptr;
    std::unique_ptr<TempTree> tree_;

private:
    FILE *out_ = nullptr;
    char *buf_ = nullptr;
    size_t len_ = 0;
};

// ---- Command line and start -------------------------------------------------

TEST_F(Prodreg, GrammarMatchesWholeOptionsAndExactCounts)
{
    // The arguments come without the program name. Each form of the command line has its own code
    // from 1 to 7, and what matches none of them gives 16: wrong case (-L), extra letters (-lx,
    // -ccc), a missing dash, or too few or too many arguments. No argument at all and one empty
    // argument are separate cases.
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
        // Only the parser is called, not run(), so "-i f" gets its code without a file named f.
        EXPECT_EQ(prodreg::analysis_cml(static_cast<int>(args.size()), argv.data()), c.code)
            << ::testing::PrintToString(c.args);
    }
}

TEST_F(Prodreg, UsagePrintsTheTextAndTouchesNoLibrary)
{
    for (const std::vector<std::string> &args : {std::vector<std::string> {}, {"-l", "x"}, {"-i"}, {"-ccc"}}) {
        fresh();
        SCOPED_TRACE(::testing::PrintToString(args));
        size_t before = output().size();
        EXPECT_EQ(run(args), 32);
        EXPECT_EQ(output().substr(before), kUsage);
        EXPECT_EQ(callsWithArguments(), std::vector<std::string> {});
    }
}

TEST_F(Prodreg, InitFailureEndsTheRunBeforeTheCommand)
{
    faults("AMACEXSetRegistryNumber\n");
    EXPECT_EQ(run({"-l"}), 33);
    EXPECT_EQ(output(), "Init error\n");
    EXPECT_EQ(callsWithArguments(), std::vector<std::string> {"AMACEXSetRegistryNumber(0)"})
        << "no destroy, no listing";
}

TEST_F(Prodreg, UnreadableLanguageMeansJapanese)
{
    fresh(false); // the agent's language is not stored
    Product japanese = product("JP");
    japanese.languageID = "1041";
    state({product("EN"), japanese});
    input("");
    EXPECT_EQ(run({"-c"}), 1);
    EXPECT_EQ(prodreg::dwEnvironmentLanguageID, 0u + 1041) << "set by init";
    EXPECT_EQ(output(), "Product \"JP\" was not be INSTALLED completely!Correct it?(yes/no)Cancel to correct\n");
    EXPECT_EQ(dwManual, 1u);
    const std::vector<std::string> all = callsWithArguments();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "AMACEXSetRegistryNumber(4294967295)") << "destroy ends the run";
}

TEST_F(Prodreg, InformationFileThatCannotBeUsed)
{
    const std::string missing = tree_->path("missing.inf");
    const std::string noname = info("noname.inf", product(""));
    EXPECT_EQ(run({"-i", missing}), 20);
    EXPECT_EQ(run({"-u", missing}), 20);
    EXPECT_EQ(run({"-i", noname}), 20);
    EXPECT_EQ(output(), "Error analyse the information file\n"
                        "Error analyse the information file\n"
                        "Product name is not appointed in information file\n");
    EXPECT_FALSE(called("registerPP"));
    // -u does not test the name: the product "" is simply not registered.
    EXPECT_EQ(run({"-u", noname}), 1);
}

// ---- Listings -----------------------------------------------------------------

TEST_F(Prodreg, ListRowsShortenLongNamesAndShowTheMarks)
{
    const Product alpha = product("Alpha");
    state({alpha, product("Twenty-char-name-ok!"), product("Twenty-one-characters", false)}, {linkOf(alpha)});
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
    std::vector<Product> all;
    for (const Row &r : rows)
        all.push_back(product(r.name));
    state(all);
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
    const Product linkedProduct = product("Linked");
    state({linkedProduct, product("Broken")}, {linkOf(linkedProduct)});
    faults("AMACRTCheckInnerProduct(Broken):0\n");
    EXPECT_EQ(run({"-l"}), 0);
    EXPECT_NE(output().find("   2   Broken                       *                    *\n"), std::string::npos)
        << output();
    EXPECT_TRUE(logged("Get inner product error!"));
}

TEST_F(Prodreg, ListingsOfNothingAndOfAnUnreadableTable)
{
    EXPECT_EQ(run({"-l"}), 0);
    EXPECT_EQ(run({"-ll"}), 0);
    EXPECT_EQ(output(), " There is no product installed\n There is no product installed\n");
    faults("AMACRTEnumProduct\n");
    size_t before = output().size();
    EXPECT_EQ(run({"-l"}), 16);
    EXPECT_EQ(run({"-ll"}), 16);
    EXPECT_EQ(output().substr(before), "Can't access the products installed\nCan't enumerate the products installed\n");
}

TEST_F(Prodreg, ListEntriesCloseWithTheFirstPath)
{
    const Product p = product("P"), r = product("R"), s = product("S");
    state({p, product("Q"), r, s},
          {linkOf(p, {"first/path", "second", "third"}), linkOf(r), linkOf(s)}); // Q not linked
    faults("AMACRTReadInnerProductParam(R):0\nAMACRTCheckInnerProduct(S):0\n");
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
    EXPECT_TRUE(logged("Product not be inner register!!!"));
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
    EXPECT_TRUE(logged("print_list_entry(): param chInnerTablePath is NULL"));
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
    Case cases[] = {
        {"outer only", [&] { state({product("P")}); },
         "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n", 1},
        {"inner time zero",
         [&] {
             Link l = linkOf(product("P"));
             l.time = 0;
             state({product("P")}, {l});
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2},
        {"outer time zero, equal inner",
         [&] {
             Product p = product("P");
             p.time = 0;
             state({p}, {linkOf(p)});
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2, false},
        {"times differ",
         [&] {
             Link l = linkOf(product("P"));
             l.time = 99;
             state({product("P")}, {l});
         },
         "Product \"P\" is not be UPDATED completely!\nCorrect it: UPDATE successfully\n", 2},
        {"inner only", [&] { state({}, {linkOnly("P")}); },
         "Product \"P\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n", 4},
        {"complete", [&] { state({product("P")}, {linkOf(product("P"))}); }, "Check over and everything is ok\n", 0},
        {"outer only, other language",
         [&] {
             Product p = product("P");
             p.languageID = "1041";
             state({p});
         },
         "Check over and everything is ok\n", 0},
        {"outer only, automatic", [&] { state({product("P", false)}); }, "Check over and everything is ok\n", 0},
        {"inner only, automatic", [&] { state({}, {linkOnly("P", false)}); }, "Check over and everything is ok\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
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
    state({product("P")});
    faults("GetProductInfo\n");
    EXPECT_EQ(run({"-cc"}), 0);
    EXPECT_TRUE(logged("install check: P"));
    EXPECT_TRUE(logged("Error: get product infomation to struct"));
}

// A check that could not read a product list has checked nothing: it says
// so and sets bit 16, whatever the other passes found.
TEST_F(Prodreg, CheckThatCannotReadAListSaysSo)
{
    faults("AMACRTEnumProduct\nAMACRTEnumInnerProduct\n");
    EXPECT_EQ(run({"-cc"}), 16);
    EXPECT_EQ(output(), "Can't access the products installed\n");
    EXPECT_EQ(log(), (std::vector<std::string> {"get_next_install_product: EnmuProduct Error! ***",
                                                "get_next_install_product: EnmuProduct Error! ***",
                                                "check_remove: EnmuProduct Error! ***"}));

    fresh();
    state({product("P")}); // not linked: not installed completely
    faults("AMACRTEnumInnerProduct\n");
    size_t before = output().size();
    EXPECT_EQ(run({"-cc"}), 1 | 16);
    EXPECT_EQ(output().substr(before),
              "Product \"P\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n"
              "Can't access the products installed\n");

    // The next check that reads its lists is judged on what it finds.
    faults("");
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
        fresh();
        state({product("A"), product("B")});
        if (in_ != nullptr)
            std::fclose(in_);
        input(c.input);
        size_t before = output().size();
        EXPECT_EQ(run({"-c"}), 1);
        EXPECT_EQ(output().substr(before), "Product \"A\" was not be INSTALLED completely!Correct it?(yes/no)" +
                                               (c.first ? accepted : refused) +
                                               "Product \"B\" was not be INSTALLED completely!Correct it?(yes/no)" +
                                               (c.second ? accepted : refused));
        EXPECT_EQ(linked("A"), c.first);
        EXPECT_EQ(linked("B"), c.second);
    }
}

TEST_F(Prodreg, AutomaticCorrectionReadsNoInput)
{
    state({product("A")});
    input("no\n");
    EXPECT_EQ(run({"-cc"}), 1);
    EXPECT_EQ(std::ftell(in_), 0L);
    EXPECT_TRUE(linked("A"));
}

TEST_F(Prodreg, FailedRepairSetsBit16AndTheCheckGoesOn)
{
    state({product("A"), product("B")}, {linkOnly("C")});
    faults("ExecRTCopy(A, ...):0\n");
    EXPECT_EQ(run({"-cc"}), 1 | 4 | 16);
    EXPECT_EQ(output(), "Product \"A\" was not be INSTALLED completely!\nCorrect it: INSTALL error\n"
                        "Product \"B\" was not be INSTALLED completely!\nCorrect it: INSTALL successfully\n"
                        "Product \"C\" is not be REMOVED completely!\nCorrect it: REMOVE sucessfully\n");
}

// ---- Install, update, remove ----------------------------------------------------

struct ChangeCase {
    const char *what;
    std::function<void()> setup;
    std::string faults; // fault lines
    int result;
    std::string output;
};

class ProdregChange : public Prodreg {
protected:
    // P at version 2.0 in p.inf, and in Japanese in jp.inf; the case's
    // state and faults.
    void check(const std::vector<std::string> &args, const ChangeCase &c)
    {
        SCOPED_TRACE(c.what);
        fresh();
        Product next = product("P");
        next.version = "2.0";
        info("p.inf", next);
        Product japanese = next;
        japanese.languageID = "1041";
        info("jp.inf", japanese);
        c.setup();
        faults(c.faults);
        std::vector<std::string> given = args;
        if (given.size() == 2 && given[0] != "-r")
            given[1] = tree_->path(given[1]);
        size_t before = output().size();
        EXPECT_EQ(run(given), c.result);
        EXPECT_EQ(output().substr(before), c.output);
    }
    // P registered and linked.
    void installed(bool manual = true)
    {
        const Product p = product("P", manual);
        state({p}, {linkOf(p)});
    }
};

TEST_F(ProdregChange, InstallResults)
{
    auto none = [] {};
    const std::string error = "Install product \"P\" error\n";
    ChangeCase cases[] = {
        {"new", none, "", 0, "Product \"P\" INSTALLED successfully\n"},
        {"registered", [&] { state({product("P")}); }, "", 1, "Product \"P\" exist\n"},
        {"registered automatically", [&] { state({product("P", false)}); }, "", 1, "Product \"P\" exist\n"},
        {"check fails", none, "AMACRTCheckProduct\n", 17, error},
        {"outer registration fails", none, "registerPP\n", 17, error},
        {"outer parameters unreadable", none, "AMACRTReadProductParam\n", 18, error},
        {"link check fails", none, "AMACRTCheckInnerProduct\n", 18, error},
        {"import fails", none, "ExecRTCopy\n", 19, error},
        {"inner entry fails", none, "AMACRTAddInnerProduct\n", 18, error},
        {"parameters not written", none, "AMACRTWriteInnerProductParam\n", 18, error},
        {"source not updated", none, "UpdateSrc\n", 18, error},
        {"no outer time", none, "AMACRTGetProductTime\n", 0, "Product \"P\" INSTALLED successfully\n"},
        {"no saved path list", none, "AMACRTReadInnerSaveParam\n", 0, "Product \"P\" INSTALLED successfully\n"},
    };
    for (const ChangeCase &c : cases)
        check({"-i", "p.inf"}, c);

    check({"-i", "jp.inf"}, {"other language", none, "", 2,
                             "The language is not the same as HostWarden, and only be outer registered\n"});
    EXPECT_TRUE(registered("P"));
    EXPECT_FALSE(linked("P"));
    EXPECT_EQ(productField("P", "Manual"), "1") << "dwManual is 1 during the run";
}

TEST_F(ProdregChange, InstallLogsTheStepThatFailed)
{
    struct Case {
        const char *failing;
        const char *log;
    } cases[] = {
        {"AMACRTCheckProduct", "Check outer product error!!!"},
        {"registerPP", "Outer register the product error"},
        {"AMACRTReadProductParam", "Error: Read product parameter!!!"},
        {"AMACRTCheckInnerProduct", "Error: Check inner product!!!"},
        {"ExecRTCopy", "Error: import report table."},
        {"AMACRTAddInnerProduct", "Error: Register inner product!!!"},
        {"AMACRTReadInnerSaveParam", "Error: read report table path!!!"},
        {"AMACRTWriteInnerProductParam", "Error: write inner product parameter"},
        {"UpdateSrc", "Can't update the source of product P"},
        {"AMACRTGetProductTime", "Error: GetProductTime"},
    };
    for (const Case &c : cases) {
        fresh();
        const std::string file = info("p.inf", product("P"));
        faults(std::string(c.failing) + "\n");
        run({"-i", file});
        EXPECT_TRUE(logged(c.log)) << c.failing;
    }
}

TEST_F(ProdregChange, UpdateResults)
{
    auto installedManually = [&] { installed(); };
    const std::string error = "Update product \"P\" error\n";
    ChangeCase cases[] = {
        {"newer", installedManually, "", 0, "Product \"P\" has been UPDATED successfully\n"},
        {"not registered", [] {}, "", 1, "Product \"P\" is not exist\n"},
        {"automatic", [&] { installed(false); }, "", 4, "You can't update the product automatically maintained\n"},
        {"not newer",
         [&] {
             Product p = product("P");
             p.version = "2.0";
             state({p}, {linkOf(p)});
         },
         "", 3, "Your information file is not a HIGHER VERSION one\n"},
        {"check fails", installedManually, "AMACRTCheckProduct\n", 16, error},
        {"installed information unreadable", installedManually, "GetProductInfo\n", 16, error},
        {"outer update fails", installedManually, "updatePP\n", 16, error},
        {"re-import fails", installedManually, "ExecRTCopy\n", 16, error},
        {"time not written", installedManually, "AMACRTWriteInnerProductParam\n", 16, error},
    };
    for (const ChangeCase &c : cases)
        check({"-u", "p.inf"}, c);
    check({"-u", "jp.inf"}, {"other language", installedManually, "", 2,
                             "The language is not the same as HostWarden, and only be outer UPDATED\n"});
}

TEST_F(ProdregChange, RemoveResults)
{
    const std::string error = "Remove the product \"P\" error\n";
    const std::string removed = "Product \"P\" is REMOVED sucessfully\n";
    auto linkedManually = [&] { installed(); };
    ChangeCase cases[] = {
        {"linked", linkedManually, "", 0, removed},
        {"registered, not linked", [&] { state({product("P")}); }, "", 0, removed},
        {"not registered", [&] { state({}, {linkOnly("P")}); }, "", 1, "Product \"P\" is not exist\n"},
        {"automatic", [&] { installed(false); }, "", 2, "You can't remove the product automatically maintained\n"},
        {"check fails", linkedManually, "AMACRTCheckProduct\n", 16, error},
        {"deletion fails", linkedManually, "AMACRTDeleteProduct\n", 16, error},
        {"link check fails", linkedManually, "AMACRTCheckInnerProduct\n", 16, error},
        {"removal source unreadable", linkedManually, "AMACRTReadInnerProductParam\n", 16, error},
        {"report table removal fails", linkedManually, "ExecRTCopy\n", 16, error},
        {"unlink fails", linkedManually, "AMACRTDeleteInnerProduct\n", 16, error},
    };
    for (const ChangeCase &c : cases)
        check({"-r", "P"}, c);
    // The unlink failed after the outer deletion: the state the check calls
    // "not removed completely".
    EXPECT_FALSE(registered("P"));
    EXPECT_TRUE(linked("P"));
}

TEST_F(ProdregChange, FirstLinkImportsAndWritesAnEmptyRemovalSource)
{
    check({"-i", "p.inf"}, {"new", [] {}, "", 0, "Product \"P\" INSTALLED successfully\n"});
    std::vector<std::string> steps;
    const std::vector<std::string> all = callsWithArguments();
    for (const std::string &call : all) {
        const std::string name = call.substr(0, call.find('('));
        if (name != "AMACRTCheckProduct" && name != "AMACEXSetRegistryNumber" && name != "AMACRTReadLanguageID")
            steps.push_back(name);
    }
    EXPECT_EQ(steps, (std::vector<std::string> {"SOVPRGX_readRI", "registerPP", "AMACRTReadProductParam",
                                                "AMACRTCheckInnerProduct", "ExecRTCopy", "AMACRTAddInnerProduct",
                                                "AMACRTReadInnerSaveParam", "AMACRTWriteInnerProductParam", "UpdateSrc",
                                                "AMACRTGetProductTime", "AMACRTWriteInnerProductParam"}));
    const std::vector<std::string> copies = callsOf(all, "ExecRTCopy");
    const std::vector<std::string> writes = callsOf(all, "AMACRTWriteInnerProductParam");
    // Import (mode 0) of the information's report table, the source in a
    // 254-byte buffer, no old path list, in the agent's language.
    EXPECT_EQ(copies, std::vector<std::string> {"ExecRTCopy(P, 0, [P/A;P/B], 254, 0 [], 1033)"});

    // First everything with a zero time, an empty removal source and the
    // path list the import registered; then only the product's time.
    const std::string time = productField("P", "Time");
    EXPECT_NE(time, "");
    EXPECT_NE(time, "0");
    EXPECT_EQ(writes, (std::vector<std::string> {
                          "AMACRTWriteInnerProductParam(P, remove [], time 0, name [P], paths " +
                              std::to_string(2 * (3 + 13) + 1) +
                              " [P/A;P/B], text1 [text one], language 1033, number 7, text2 [text two], manual 1)",
                          "AMACRTWriteInnerProductParam(P, time " + time + ")"}));
}

TEST_F(ProdregChange, RelinkPassesTheOldPathListAndKeepsTheRemovalSource)
{
    Product next = product("P");
    next.version = "2.0";
    next.source = "new/1;new/2;new/3";
    check({"-u", "p.inf"}, {"update",
                            [&] {
                                info("p.inf", next);
                                Link l = linkOf(product("P"), {"old/1", "old/2"});
                                l.removeSource = "kept";
                                state({product("P")}, {l});
                            },
                            "", 0, "Product \"P\" has been UPDATED successfully\n"});
    const std::vector<std::string> all = callsWithArguments();
    const std::vector<std::string> copies = callsOf(all, "ExecRTCopy");
    const std::vector<std::string> writes = callsOf(all, "AMACRTWriteInnerProductParam");
    EXPECT_EQ(callsOf(all, "UpdateSrc"), std::vector<std::string> {});
    EXPECT_EQ(callsOf(all, "AMACRTAddInnerProduct"), std::vector<std::string> {});
    // Re-import (mode 1) with the path list of the link as the old table.
    EXPECT_EQ(copies, std::vector<std::string> {"ExecRTCopy(P, 1, [new/1;new/2;new/3], 254, " +
                                                std::to_string(2 * (5 + 13) + 1) + " [old/1;old/2], 1033)"});
    // The removal source is not written; the path list is the one from
    // RegisterPath.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "AMACRTWriteInnerProductParam(P, time 0, name [P], paths " + std::to_string(3 * (5 + 13) + 1) +
                             " [new/1;new/2;new/3], text1 [text one], language 1033, number 7, text2 [text two], "
                             "manual 1)");
    EXPECT_EQ(linkField("P", "RemoveSource"), "kept");
    EXPECT_EQ(linkField("P", "Time"), productField("P", "Time"));
}

TEST_F(ProdregChange, UnlinkRemovesWithTheStoredRemovalSource)
{
    check({"-r", "P"}, {"remove",
                        [&] {
                            Link l = linkOf(product("P"));
                            l.removeSource = "removal/source";
                            state({product("P")}, {l});
                        },
                        "", 0, "Product \"P\" is REMOVED sucessfully\n"});
    const std::vector<std::string> copies = callsOf(callsWithArguments(), "ExecRTCopy");
    // Removal (mode 2) with the stored source in its 508-byte buffer, no
    // language.
    EXPECT_EQ(copies, std::vector<std::string> {"ExecRTCopy(P, 2, [removal/source], 508, 0 [], 0)"});
    EXPECT_TRUE(products().empty());
    EXPECT_TRUE(links().empty());
}

} // namespace
