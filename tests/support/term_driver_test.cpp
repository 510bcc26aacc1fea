// Self-test of the terminal driver against term_probe, a small newt program.
#include "tests/support/term_driver.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sovtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Probe colour table (term_probe.cpp), as palette indices.
constexpr Colour kRoot {15, 4};         // white on blue
constexpr Colour kRootText {14, 4};     // brightcyan on blue
constexpr Colour kTitle {1, 7};         // red on lightgray
constexpr Colour kListbox {0, 6};       // black on cyan
constexpr Colour kActListbox {11, 5};   // yellow on magenta
constexpr Colour kActSelListbox {9, 4}; // brightred on blue
constexpr Colour kEntry {10, 0};        // brightgreen on black
constexpr Colour kLabel {3, 7};         // brown on lightgray
// Equal to kListbox, so the colour alone does not tell a button from the list; the tests first
// find the cell by its text or position.
constexpr Colour kButton {0, 6};        // black on cyan
constexpr Colour kActButton {15, 1};    // white on red
constexpr Colour kActCheckbox {11, 2};  // yellow on green

// Where the probe's 80x24 screen puts things.
constexpr int kListRow = 5; // first visible list entry
// The probe centres a 60x16 window on the 80x24 screen, so it begins at column (80-60)/2 = 10 and
// row (24-16)/2 = 4. Its widgets sit at window column 1 and window rows 1, 7 and 9, which gives
// column 11 and rows 5, 11 and 13.
constexpr int kListCol = 11;
constexpr int kCheckRow = 11;
constexpr int kEntryRow = 13;

// Gives each test a temporary directory of its own, runs the probe in a driven terminal and reads
// back the file the probe writes. The screen shows how keys were drawn, the record how the program
// took them.
class TermDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, hence the writable string and the assignment to
        // dir_ only afterwards. A failed ASSERT here makes gtest skip the test body.
        std::string tmpl = (fs::temp_directory_path() / "term_driver_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        record_ = dir_ / "record";
    }
    // The Term is a local of the test body and is destroyed before this runs, so the probe is gone
    // when its directory is removed.
    void TearDown() override { fs::remove_all(dir_); }

    // The record path must come first, since the probe takes argv[1] as the record and looks for
    // an option only in argv[2]. A caller that passes env replaces the default list and has to
    // name the locale again.
    std::unique_ptr<Term> startProbe(std::vector<std::string> extra = {},
                                     std::vector<std::string> env = {"LC_ALL=C.UTF-8"})
    {
        std::vector<std::string> argv = {SOV_TERM_PROBE, record_.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        TermOptions opts;
        opts.env = std::move(env);
        return Term::start(argv, opts);
    }

    // A record that does not exist yet gives an empty vector. The probe closes the file before it
    // redraws its label, so once "Exit #n" is on the screen line n can be read.
    std::vector<std::string> record() const
    {
        std::vector<std::string> lines;
        std::ifstream in(record_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The predicate captures by value because it is used after this function has returned.
    static auto colourIs(int r, int c, Colour want)
    {
        return [=](const Term &t) { return t.colourAt(r, c) == want; };
    }

    fs::path dir_;
    // Only a path at first: the probe creates the file when its form first returns.
    fs::path record_;
};

TEST_F(TermDriverTest, ReadsTextsAndColoursAndFollowsTheHighlight)
{
    auto start = std::chrono::steady_clock::now();
    auto t = startProbe();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Probe window"));
    auto firstScreen = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("first screen after %.1f ms\n", firstScreen.count());
    // The time goes into gtest's report as a property and no limit is checked, so a slow machine
    // does not fail the test.
    RecordProperty("first_screen_ms", static_cast<int>(firstScreen.count()));
    // The whole first screen arrives in one go; wait for its last part.
    ASSERT_TRUE(t->waitText("Probe help line"));

    EXPECT_EQ(t->rows(), 24);
    EXPECT_EQ(t->cols(), 80);
    EXPECT_EQ(t->find("Alpha"), std::make_pair(kListRow, kListCol));
    EXPECT_EQ(t->find("[ ] Enable"), std::make_pair(kCheckRow, kListCol));
    // The title is drawn in the frame, one row above the window's first row, 4.
    EXPECT_EQ(t->find("Probe window")->first, 3);
    EXPECT_FALSE(t->find("Not there"));
    EXPECT_EQ(t->text(kListRow + 1, kListCol, 5), "Bravo");
    EXPECT_EQ(t->row(23).substr(0, 15), "Probe help line");
    EXPECT_EQ(t->row(23).size(), 80u);
    const std::string screen = t->screen();
    EXPECT_EQ(screen.substr(0, 15), "Probe root text");
    // 24 rows are joined by 23 newlines, with none after the last row.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 23);

    auto [titleRow, titleCol] = *t->find("Probe window");
    EXPECT_EQ(t->colourAt(titleRow, titleCol), kTitle);
    EXPECT_EQ(t->colourAt(0, 0), kRootText);
    EXPECT_EQ(t->colourAt(1, 40), kRoot);
    EXPECT_EQ(t->colourAt(kEntryRow, kListCol), kEntry);
    auto [quitRow, quitCol] = *t->find("Quit");
    EXPECT_EQ(t->colourAt(quitRow, quitCol), kButton);
    auto [labelRow, labelCol] = *t->find("Exit #0");
    EXPECT_EQ(t->colourAt(labelRow, labelCol), kLabel);
    // newt 0.52.23 paints the current entry of a focused list in the
    // actSelListbox pair, and in actListbox once the list loses focus.
    EXPECT_EQ(t->colourAt(kListRow, kListCol), kActSelListbox);
    EXPECT_EQ(t->colourAt(kListRow + 1, kListCol), kListbox);

    t->send(keys::Down);
    // Moving the highlight changes no text, so the colour of the cell is the only thing to wait
    // for.
    ASSERT_TRUE(t->waitFor(colourIs(kListRow + 1, kListCol, kActSelListbox), "Bravo highlighted"));
    EXPECT_EQ(t->colourAt(kListRow, kListCol), kListbox);
    t->send(keys::Up);
    ASSERT_TRUE(t->waitFor(colourIs(kListRow, kListCol, kActSelListbox), "Alpha highlighted again"));
    // The list shows five of its ten entries, so a page takes the highlight from index 0 to 5.
    // Foxtrot was not on the first screen, which makes its text a valid sign that the page was
    // drawn.
    t->send(keys::PageDown);
    ASSERT_TRUE(t->waitText("Foxtrot"));
    auto foxtrot = *t->find("Foxtrot");
    EXPECT_TRUE(t->waitFor(colourIs(foxtrot.first, foxtrot.second, kActSelListbox), "Foxtrot highlighted"));
    // Focus moves on to the check box. The list keeps its current entry and only changes the
    // colour pair; the check box shows its active pair in the cell between the brackets, one
    // column right of kListCol.
    t->send(keys::Tab);
    ASSERT_TRUE(
        t->waitFor(colourIs(foxtrot.first, foxtrot.second, kActListbox), "Foxtrot highlighted in an unfocused list"));
    EXPECT_EQ(t->colourAt(kCheckRow, kListCol + 1), kActCheckbox);
}

TEST_F(TermDriverTest, KeysReachTheProgram)
{
    auto t = startProbe();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Probe help line"));

    t->send(keys::Down);
    ASSERT_TRUE(t->waitFor(colourIs(kListRow + 1, kListCol, kActSelListbox), "Bravo highlighted"));
    // Enter in the list ends the form, and the probe runs the same form again with focus and
    // selection kept. The steps below therefore go on from the list with Bravo current.
    t->send(keys::Enter);
    ASSERT_TRUE(t->waitText("Exit #1: component:list"));

    t->send(keys::Tab);
    ASSERT_TRUE(t->waitFor(colourIs(kCheckRow, kListCol + 1, kActCheckbox), "check box focused"));
    t->send(keys::Space);
    ASSERT_TRUE(t->waitText("[*] Enable"));

    t->send(keys::Tab);
    // An empty entry has no text to wait for, so the cursor's position tells that it has the
    // focus.
    ASSERT_TRUE(t->waitFor([](const Term &s) { return s.cursor() == std::make_pair(kEntryRow, kListCol); },
                           "cursor in the entry"));
    // Each step leaves a text that no earlier step showed.
    const std::pair<std::string_view, std::string_view> steps[] = {
        {"hello", "hello_"}, {keys::CtrlA, ""}, // newt reads ^A as Home
        {"X", "Xhello_"},    {keys::End, ""},          {"Y", "XhelloY_"},
        {keys::Left, ""},    {keys::Left, ""},         {keys::Backspace, "XheloY_"},
        {keys::Home, ""},    {keys::Delete, "heloY_"}, {keys::Right, ""},
        {keys::Right, ""},   {"-", "he-loY_"},
    };
    // Expected offsets from kListCol, step by step: 5, 0, 1, 6, 7, 6, 5, 4, 0, 0, 1, 2, 3. End
    // adds 6 because the entry then holds "Xhello", so a change to the earlier steps must change
    // that number too.
    int cursorCol = kListCol;
    for (auto [key, shows] : steps) {
        // Track the expected cursor so that moves are confirmed as well.
        if (key == keys::CtrlA || key == keys::Home)
            cursorCol = kListCol;
        else if (key == keys::End)
            cursorCol = kListCol + 6;
        else if (key == keys::Left || key == keys::Backspace)
            --cursorCol;
        else if (key == keys::Right)
            ++cursorCol;
        else if (key != keys::Delete)
            cursorCol += static_cast<int>(key.size());
        t->send(key);
        // PrintToString escapes control bytes, so a failure names the key legibly.
        std::string what = "entry after key " + ::testing::PrintToString(std::string(key));
        ASSERT_TRUE(t->waitFor(
            [&](const Term &s) {
                // Both must hold in the same screen. A pure move is confirmed by the cursor and
                // Delete, which leaves the cursor in place, by the text. The "_" that ends each
                // expected text is the entry's filler and proves that no further character
                // follows.
                return s.cursor() == std::make_pair(kEntryRow, cursorCol) &&
                       (shows.empty() || s.text(kEntryRow, kListCol, 20).starts_with(shows));
            },
            what));
    }

    t->send(keys::Tab);
    ASSERT_TRUE(t->waitFor(
        [](const Term &s) {
            // The button is looked up again on each check, and the result is tested before it is
            // dereferenced because the text may be absent from a half-drawn screen.
            auto q = s.find("Quit");
            return q && s.colourAt(q->first, q->second) == kActButton;
        },
        "Quit focused"));
    t->send(keys::Enter);
    EXPECT_EQ(t->waitExit(), 7);
    EXPECT_FALSE(t->running());

    auto lines = record();
    // Only Enter on the list and Enter on Quit ended the form; toggling the check box and editing
    // the entry add no line.
    ASSERT_EQ(lines.size(), 2u);
    // The two blanks after "check=" are the unmarked box's value, itself a blank, and the
    // separator before "entry=".
    EXPECT_EQ(lines[0], "n=1 exit=component:list focus=list list=1 check=  entry=");
    EXPECT_EQ(lines[1], "n=2 exit=component:quit focus=quit list=1 check=* entry=he-loY");
}

TEST_F(TermDriverTest, HotKeysAndExitStatus)
{
    auto t = startProbe({"--home-hotkey"});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Probe help line"));
    // Newt turns ^A into Home before it looks at hot keys, so the reason reads Home although the
    // probe also registers key 1.
    t->send(keys::CtrlA);
    ASSERT_TRUE(t->waitText("Exit #1: hotkey:Home"));
    t->send(keys::CtrlO);
    ASSERT_TRUE(t->waitText("Exit #2: hotkey:CtrlO"));
    t->send(keys::Escape);
    ASSERT_TRUE(t->waitText("Exit #3: hotkey:Escape"));
    t->send(keys::F12);
    EXPECT_EQ(t->waitExit(), 12);
    EXPECT_EQ(record(), (std::vector<std::string> {
                            "n=1 exit=hotkey:Home focus=list list=0 check=  entry=",
                            "n=2 exit=hotkey:CtrlO focus=list list=0 check=  entry=",
                            "n=3 exit=hotkey:Escape focus=list list=0 check=  entry=",
                            "n=4 exit=hotkey:F12 focus=list list=0 check=  entry=",
                        }));
}

TEST_F(TermDriverTest, ReadsJapaneseTextInAUtf8Locale)
{
    const std::string word = "温度センサー"; // six wide characters
    auto t = startProbe({}, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Probe help line"));
    // End selects index 9 and scrolls the list to entries 5 to 9, which puts the last one on the
    // fifth visible row.
    t->send(keys::End);
    ASSERT_TRUE(t->waitText(word));
    EXPECT_EQ(t->find(word), std::make_pair(kListRow + 4, kListCol));
    const int r = kListRow + 4;
    EXPECT_EQ(t->text(r, kListCol, 12), word);
    EXPECT_EQ(t->text(r, kListCol + 1, 1), ""); // the right half of 温
    EXPECT_EQ(t->text(r, kListCol + 12, 2), "  ");
    // 80 cells, six of them right halves that row() skips.
    std::string line = t->row(r);
    EXPECT_NE(line.find(word), std::string::npos);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the others counts
    // characters: 80 - 6 = 74.
    EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char ch) { return (ch & 0xC0) != 0x80; }), 74);
    EXPECT_TRUE(t->waitFor(colourIs(r, kListCol, kActSelListbox), "the Japanese entry highlighted"));
    EXPECT_EQ(t->colourAt(r, kListCol + 1), kActSelListbox); // right cell: left cell's colours
    EXPECT_EQ(t->colourAt(r - 1, kListCol), kListbox);
    t->send(keys::Enter);
    ASSERT_TRUE(t->waitText("Exit #1: component:list"));
    t->send(keys::F12);
    EXPECT_EQ(t->waitExit(), 12);
    // An ASSERT, because indexing an empty vector below would be undefined.
    ASSERT_FALSE(record().empty());
    EXPECT_EQ(record()[0], "n=1 exit=component:list focus=list list=9 check=  entry=");
}

// S-Lang's names map to the indices colourName gives. With TERM=xterm (8
// colours) S-Lang draws bright foregrounds as bold and cannot draw bright
// backgrounds: those come out as their dark partners. xterm-256color has them.
TEST_F(TermDriverTest, ColourNamesMapToPaletteIndices)
{
    for (const char *term : {"xterm", "xterm-256color"}) {
        SCOPED_TRACE(term);
        auto t = startProbe({"--chart"}, {"LC_ALL=C.UTF-8", std::string("TERM=") + term});
        ASSERT_TRUE(t);
        // The labels are added in the order F00, B00 up to F15, B15, so the last one stands for
        // the whole chart.
        ASSERT_TRUE(t->waitText("B15"));
        bool brightBackgrounds = std::string_view(term) != "xterm";
        for (int i = 0; i < 16; ++i) {
            char label[8];
            std::snprintf(label, sizeof label, "F%02d", i);
            auto f = t->find(label);
            ASSERT_TRUE(f);
            // F00 is black on black and still found, since the driver reads cells and not what an
            // eye could see.
            EXPECT_EQ(t->colourAt(f->first, f->second), (Colour {i, 0})) << colourName(i);
            std::snprintf(label, sizeof label, "B%02d", i);
            auto b = t->find(label);
            ASSERT_TRUE(b);
            // For i = 12 the background is 12 on xterm-256color and 12 % 8 = 4 on xterm.
            EXPECT_EQ(t->colourAt(b->first, b->second), (Colour {0, brightBackgrounds ? i : i % 8})) << colourName(i);
        }
        t->send(keys::Enter);
        EXPECT_EQ(t->waitExit(), 0);
    }
    EXPECT_EQ(colourName(3), "brown");
    EXPECT_EQ(colourName(7), "lightgray");
    EXPECT_EQ(colourName(8), "gray");
    EXPECT_EQ(colourName(11), "yellow");
    EXPECT_EQ(colourName(15), "white");
}

TEST_F(TermDriverTest, FailedWaitPrintsTheScreenAndTheChildIsKilled)
{
    auto t = startProbe();
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Probe help line"));
    // Kept for the check after the reset, when t is null.
    const pid_t pid = t->pid();

    ::testing::internal::CaptureStderr();
    // Starts as true so that the check below proves waitText returned false.
    bool ok = true;
    auto before = std::chrono::steady_clock::now();
    // Catches the failure that waitText reports, which would otherwise fail this test, and passes
    // only if there is exactly one with this message.
    EXPECT_NONFATAL_FAILURE(ok = t->waitText("Not on screen", 100ms), "waiting for text \"Not on screen\" timed out");
    auto took = std::chrono::steady_clock::now() - before;
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_GE(took, 100ms);
    EXPECT_NE(err.find("waiting for text \"Not on screen\" timed out"), std::string::npos) << err;
    EXPECT_NE(err.find("01234567890123456789"), std::string::npos) << err;
    // Row number, bar, then nine blanks: the frame's corner is at column 9, one left of the
    // window's first column.
    EXPECT_NE(err.find(" 3 |         ┌"), std::string::npos) << err;
    EXPECT_NE(err.find("23 |Probe help line"), std::string::npos) << err;

    // A wait that times out leaves the program alone.
    EXPECT_TRUE(t->running());
    t.reset(); // kills and reaps the probe
    // Signal 0 only asks whether the process exists. A killed child that nobody reaped would still
    // count as existing, so -1 shows that both happened.
    EXPECT_EQ(::kill(pid, 0), -1);

    // A program that cannot be started: exec's error is on the screen.
    auto bad = Term::start({"/nonexistent/program"});
    // Start succeeds even here because exec fails only later, in the child; the error shows up as
    // exit status 127 and as text that can still be read after the exit.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->waitExit(), 127);
    EXPECT_TRUE(bad->contains("exec /nonexistent/program"));
}

} // namespace
} // namespace sovtest
