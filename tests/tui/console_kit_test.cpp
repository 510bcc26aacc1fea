// The console's dialog kit on a real screen: message box, choice among
// buttons, the null-catalogue box, the numeric filter and the master check
// box in live forms.
#include "tests/support/scratch_dir.h"
#include "tests/support/term_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using namespace sovtest;

class Kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = sovtest::makeScratchDir("sov-kit");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<Term> start(const std::string &what)
    {
        return Term::start({SOV_KIT_PROBE, dir_ + "/record", what}, {.env = {"LANG=C", "SOV_STANDIN_ROOT=" + dir_}});
    }
    std::string recorded() const
    {
        std::ifstream f(dir_ + "/record");
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::string dir_;
};

TEST_F(Kit, MessageBoxClosesOnlyOnItsButton)
{
    // Two boxes follow each other: a key that closed the first would leave
    // the Enter below to the second one and end the program.
    auto t = start("msgbox");
    ASSERT_TRUE(t->waitText("The first box closes on its button only"));
    for (std::string_view k : {keys::CtrlA, keys::CtrlO, keys::F12})
        t->send(k);
    t->send(keys::Enter);
    ASSERT_TRUE(t->waitText("The second box"));
    EXPECT_EQ(recorded(), "first box closed\n");
    EXPECT_TRUE(t->running());
    t->send(keys::Enter);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_EQ(recorded(), "first box closed\nsecond box closed\n");
}

TEST_F(Kit, SelectFromButtonsReportsWhatEndedIt)
{
    auto t = start("select");
    ASSERT_TRUE(t->waitText("Pick a button"));
    t->send(keys::Enter); // the first button has the focus after the label
    ASSERT_TRUE(t->waitFor([&](const Term &) { return recorded() == "first\n"; }, "first button recorded"));
    ASSERT_TRUE(t->waitText("Pick a button"));
    t->send(keys::CtrlO);
    ASSERT_TRUE(t->waitFor([&](const Term &) { return recorded() == "first\nnull\n"; }, "Ctrl-O recorded"));
    t->send(keys::Tab);
    t->send(keys::Enter);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_EQ(recorded(), "first\nnull\nsecond\n");
}

TEST_F(Kit, NullCatalogueShowsTheErrorBoxThenNoSuchName)
{
    auto t = start("nullcatalogue");
    ASSERT_TRUE(t->waitText("Read rc file failed!"));
    EXPECT_TRUE(t->contains("Error"));
    EXPECT_TRUE(t->contains(" ok "));
    t->send(keys::Enter);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_EQ(recorded(), "text=No Such Name\n");
}

TEST_F(Kit, NumericEntriesAndTheMasterCheckBox)
{
    auto t = start("entries");
    ASSERT_TRUE(t->waitText("Monitor"));
    // Entry 1: minus one two typed key by key; plus refused; point dropped.
    t->send(keys::Tab);
    t->send("-12+");
    t->send(keys::Tab);
    // Entry 2: "1.5" keeps "15"; then editing keys: Home, Delete, End,
    // Backspace, Left and a digit inserted before the last.
    t->send("1.5x ");
    t->send(keys::Home);
    t->send(keys::Delete);
    t->send("98");
    t->send(keys::End);
    t->send(keys::Backspace);
    t->send("7");
    t->send(keys::Left);
    t->send("6");
    t->send(keys::Tab);
    t->send("33");
    t->send(keys::Tab);
    t->send("44");
    ASSERT_TRUE(t->waitText("44"));
    // Clear the master: entries 2 and 3 are disabled, their contents kept.
    t->send(keys::BackTab);
    t->send(keys::BackTab);
    t->send(keys::BackTab);
    t->send(keys::BackTab);
    t->send(keys::Space);
    auto e3 = t->find("33");
    ASSERT_TRUE(e3);
    ASSERT_TRUE(t->waitFor(
        [&](const Term &s) {
            return s.colourAt(e3->first, e3->second) == Colour {8, 7};
        },
        "entry 3 drawn disabled (gray on lightgray)"));
    auto e4 = t->find("44");
    ASSERT_TRUE(e4);
    EXPECT_NE(t->colourAt(e4->first, e4->second), (Colour {8, 7})) << "entry 4 is outside the range";
    // Tab now skips the disabled entries: from the box to entry 1, then 4.
    t->send(keys::Tab);
    t->send("5");
    t->send(keys::Tab);
    t->send("5");
    t->send(keys::Tab);
    t->send(keys::Enter);
    EXPECT_EQ(t->waitExit(), 0);
    EXPECT_EQ(recorded(), "mark=  e1=-125 e2=9867 e3=33 e4=445\n");
}

TEST_F(Kit, TheMasterCheckBoxSetsExactlyItsRange)
{
    // Entries e1..e6 are components 1 to 6; all start enabled when the box
    // is clear, else disabled, and the range is applied once.
    struct Case {
        const char *what;
        std::string probe;
        std::set<int> disabled; // of e1..e6, once the range is applied
    };
    const Case cases[] = {
        {"a clear box disables exactly the range", "range:2:5: ", {2, 3, 4, 5}},
        {"a ticked box enables exactly the range", "range:2:5:*", {1, 6}},
        {"any other value enables too", "range:2:5:x", {1, 6}},
        {"an empty range touches nothing", "range:4:3: ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto t = start(c.probe);
        ASSERT_TRUE(t->waitText("e6"));
        ASSERT_TRUE(t->waitText("Done"));
        for (int i = 1; i <= 6; ++i) {
            auto at = t->find("e" + std::to_string(i));
            ASSERT_TRUE(at) << i;
            EXPECT_EQ(t->colourAt(at->first, at->second) == (Colour {8, 7}), c.disabled.count(i) == 1) << "e" << i;
        }
        t->send(keys::F12);
        EXPECT_EQ(t->waitExit(), 0);
    }
    EXPECT_EQ(recorded(), "range closed\nrange closed\nrange closed\nrange closed\n");
}

} // namespace
