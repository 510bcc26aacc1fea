// raidsvcsetup: reading the start priority and the settings file. (Install
// and removal write under /etc/rc.d; they are tested in the sandbox.)
#include "tests/unit/temp_tree.h"
#include "tools/raidsvcsetup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using raidsvcsetup::get_priority;
using raidsvcsetup::read_infparam;

// Every case gets its own TempTree, since get_priority finds data/daemon_priority below the root
// passed to it and two cases must not see each other's file.
TEST(RaidPriority, LineOfTheDaemon)
{
    struct Case {
        const char *name;
        std::string file;
        int priority;
    };
    // The name may stand anywhere in a line: "start SOVraidmon 7" gives 7, and the 9 on the next
    // line is not looked at. In the last case the name begins at offset 301, so a reader that took
    // a line in pieces of 255 characters would have to carry on into the next piece to find it.
    const Case cases[] = {
        {"name, tab, number", "SOVcoresrv\t90\nSOVraidmon\t95\nSOVsnmpd\t96\n", 95},
        {"spaces and tabs", "SOVraidmon \t \t20\n", 20},
        {"first line naming it wins, anywhere in the line", "start SOVraidmon 7\nSOVraidmon 9\n", 7},
        {"comment lines naming it are skipped", "# SOVraidmon 7\n \t# old: SOVraidmon 8\nSOVraidmon 9\n", 9},
        {"no line end", "SOVraidmon 42", 42},
        {"lowest", "SOVraidmon 0\n", 0},
        {"highest", "SOVraidmon 99\n", 99},
        {"blanks and a carriage return after the number", "SOVraidmon 12 \t\r\n", 12},
        {"past a line longer than 255 characters", std::string(300, 'x') + " SOVraidmon 5\n", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("data/daemon_priority", c.file);
        // Both start values are ones a lookup cannot yield. A call that returned true without
        // storing a priority would show as -999.
        int priority = -999, error = -1;
        EXPECT_TRUE(get_priority(&priority, tree.root().c_str(), &error));
        EXPECT_EQ(priority, c.priority);
        EXPECT_EQ(error, -1) << "the error number is left alone";
    }
}

// A priority that is not a number from 0 to 99 would make a nonsense link
// name: the daemon's line then counts as missing.
TEST(RaidPriority, NoDaemonLineOrNoValidPriority)
{
    // The name has to match in case and as a whole word, so "sovraidmon" and "SOVraidmonitor" do
    // not count. 100 is the first number past the range, and the twenty-digit one exceeds 64 bits,
    // so a conversion that wraps round must not bring it back into range.
    const std::string cases[] = {
        "SOVcoresrv\t90\nsovraidmon 5\n",
        "# SOVraidmon 5\n",
        "SOVraidmon\n",
        "SOVraidmon 12abc\n",
        "SOVraidmon -5\n",
        "SOVraidmon +5\n",
        "SOVraidmon 100\n",
        "SOVraidmon 99999999999999999999\n",
        "SOVraidmon 5 6\n",
        "SOVraidmonitor 5\n",
        "SOVraidmon -5\nSOVraidmon 20\n", // the first line naming it is the daemon's
    };
    for (const std::string &file : cases) {
        SCOPED_TRACE(file);
        TempTree tree;
        tree.write("data/daemon_priority", file);
        int priority = -999, error = -1;
        EXPECT_FALSE(get_priority(&priority, tree.root().c_str(), &error));
        // False with the error untouched means the file was read but holds no usable line. A file
        // that cannot be read sets an errno value instead, as NoFileOrNotARegularFile checks, and
        // a caller can tell the two apart by that.
        EXPECT_EQ(error, -1);
        EXPECT_EQ(priority, -999);
    }
}

// The same path is in turn missing, a directory and a FIFO, and each state has its own errno
// value: ENOENT, EISDIR, EINVAL.
TEST(RaidPriority, NoFileOrNotARegularFile)
{
    TempTree tree;
    int priority = -999, error = -1;
    EXPECT_FALSE(get_priority(&priority, tree.root().c_str(), &error));
    EXPECT_EQ(error, ENOENT);

    std::filesystem::create_directories(tree.path("data/daemon_priority"));
    // Reset so that the ENOENT of the call before cannot stand in for a result of this one.
    error = -1;
    EXPECT_FALSE(get_priority(&priority, tree.root().c_str(), &error));
    EXPECT_EQ(error, EISDIR);

    // A FIFO without a writer is refused at once instead of waiting for one.
    std::filesystem::remove(tree.path("data/daemon_priority"));
    // An ASSERT, because without the FIFO the child below would get ENOENT and fail for another
    // reason.
    ASSERT_EQ(::mkfifo(tree.path("data/daemon_priority").c_str(), 0600), 0);
    // EXPECT_EXIT runs the block in a child process. Should get_priority block on the FIFO, the
    // alarm ends that child after ten seconds, not the whole test run, and the exit check fails.
    // What the child stores does not reach this process, so it judges its own p and e and reports
    // them through the exit code.
    EXPECT_EXIT(
        {
            ::alarm(10);
            int p = 0;
            int e = -1;
            bool got = get_priority(&p, tree.root().c_str(), &e);
            std::_Exit(!got && e == EINVAL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(priority, -999);
}

// Keeps a settings text in an unnamed temporary file and runs read_infparam on it, turning the
// three outcomes into strings that a table of cases can compare.
class Settings {
public:
    // The stream is left standing at the end of the text just written. read_infparam therefore has
    // to move to the start itself, which C also demands between writing and reading the same
    // stream.
    explicit Settings(const std::string &text) : fp_(std::tmpfile(), &std::fclose)
    {
        std::fwrite(text.data(), 1, text.size(), fp_.get());
    }
    // The value, "<none>" when not found, "<too long>" when it does not fit.
    std::string get(const char *section, const char *key, size_t size = 128)
    {
        // The '#' filling shows whether the destination was touched.
        std::string value(size, '#');
        switch (read_infparam(fp_.get(), section, key, value.data(), size)) {
        case raidsvcsetup::InfParam::Found:
            // Going through c_str() cuts the string at the terminator that read_infparam stored,
            // which drops the '#' filling behind it.
            return value.c_str();
        case raidsvcsetup::InfParam::NotFound:
            return "<none>";
        case raidsvcsetup::InfParam::TooLong:
            // The comparison covers the full size, so even a partly copied value or a lone
            // terminator would show.
            EXPECT_EQ(value, std::string(size, '#')) << "nothing copied";
            return "<too long>";
        }
        // Reached just for a value outside the three enumerators. Without a default label the
        // compiler can still warn when an enumerator is added and not handled.
        return "<?>";
    }

private:
    // Closing a stream from tmpfile also deletes its file, so nothing is left on disk.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> fp_;
};

TEST(RaidSettings, ValueOfAKeyInItsSection)
{
    struct Case {
        const char *name;
        std::string file;
        const char *key;
        std::string value;
    };
    const std::string installed = "[ErrorLog]\nLimitLogSize=32\nTruncateSize=8\n\n[Linux common]\n"
                                  "DAC960DrvVer=2.2.4\nDAC960ProcDir=/proc/rd\nLogFile=/opt/x/log/mlxlog\n"
                                  "DatFile=/opt/x/log/mlxdat\nCycle=60\n";
    const Case cases[] = {
        {"log file", installed, "LogFile", "/opt/x/log/mlxlog"},
        {"data file", installed, "DatFile", "/opt/x/log/mlxdat"},
        {"same key in an earlier section", "[Other]\nLogFile=/wrong\n[Linux common]\nLogFile=/right\n", "LogFile",
         "/right"},
        {"key only in a later section", "[Linux common]\nCycle=60\n\n[Other]\nDatFile=/x\n", "DatFile", "<none>"},
        {"key missing to the end", "[Linux common]\nLogFile=/a\n", "DatFile", "<none>"},
        {"section missing", "[Linux]\nLogFile=/a\n", "LogFile", "<none>"},
        {"key on the section's own line is not its value", "[Linux common] LogFile=/no\nLogFile=/yes\n", "LogFile",
         "/yes"},
        {"no line end", "[Linux common]\nLogFile=/a/b", "LogFile", "/a/b"},
        {"nothing after the key", "[Linux common]\nLogFile", "LogFile", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings s(c.file);
        EXPECT_EQ(s.get("Linux common", c.key), c.value);
        // The first lookup leaves the stream somewhere in the middle or at its end. A reader that
        // went on from there would miss the key now.
        EXPECT_EQ(s.get("Linux common", c.key), c.value) << "each lookup starts from the top";
    }
}

TEST(RaidSettings, LinesAreReadWhole)
{
    // 11 characters and 200 more make a value of 211, well past 127.
    const std::string longPath = "/opt/x/log/" + std::string(200, 'L');
    struct Case {
        const char *name;
        std::string file;
        std::string value;
    } cases[] = {
        {"a value longer than 127 characters", "[Linux common]\nLogFile=" + longPath + "\nDatFile=/d\n", longPath},
        {"carriage returns", "[Linux common]\r\nDAC960DrvVer=2.2.4\r\nLogFile=/a/b\r\nDatFile=/d\r\n", "/a/b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings s(c.file);
        // The destination of 4096 bytes leaves room for the value, so what is checked is the
        // reading of the line and not the TooLong answer.
        EXPECT_EQ(s.get("Linux common", "LogFile", 4096), c.value);
    }
}

// A NUL is a byte of its line: it neither hides the line end after it (which
// made the next line part of a comment, or of another key's value) nor cuts
// a value short, which would name another file.
TEST(RaidSettings, NulIsAByteOfItsLine)
{
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length. As a plain C string the text
    // would end at the first NUL, right after "# old".
    Settings s("[Linux common]\n# old\0\nLogFile=/a\nDatFile=/d\0/e\nCycle=6\0\n"s);
    EXPECT_EQ(s.get("Linux common", "LogFile"), "/a");
    // The value's five bytes would fit into 128, but read as a C string they would be "/d".
    // TooLong is the answer for a value that cannot be handed out whole.
    EXPECT_EQ(s.get("Linux common", "DatFile"), "<too long>");

    TempTree tree;
    // If the NUL hid the line end, the daemon's line would become part of the comment and the
    // priority would not be found.
    tree.write("data/daemon_priority", "#\0\nSOVraidmon 5\n"s);
    int priority = -1, error = -1;
    EXPECT_TRUE(get_priority(&priority, tree.root().c_str(), &error));
    EXPECT_EQ(priority, 5);
}

// A value cut to the destination would name another file.
TEST(RaidSettings, ValueTooLongForTheDestinationIsNotHandedOut)
{
    Settings s("[Linux common]\nLogFile=/abcdefgh\n");
    EXPECT_EQ(s.get("Linux common", "LogFile", 5), "<too long>");
    // "/abcdefgh" has 9 characters and needs 10 bytes with its terminator, so 9 is the largest
    // size that is still refused.
    EXPECT_EQ(s.get("Linux common", "LogFile", 9), "<too long>") << "no room for the NUL";
    EXPECT_EQ(s.get("Linux common", "LogFile", 10), "/abcdefgh");

    Settings huge("[Linux common]\nLogFile=/" + std::string(100000, 'h') + "\nDatFile=/d\n");
    EXPECT_EQ(huge.get("Linux common", "LogFile", 4096), "<too long>");
    // After giving up on a value of 100001 characters, the reader has to skip the rest of that
    // line. Otherwise the remainder would be taken for further lines.
    EXPECT_EQ(huge.get("Linux common", "DatFile", 4096), "/d") << "the line after it is a line of its own";
}

// A repeated install completes the settings file: every key the defaults
// have and its section lacks is added at the end of that section; what is
// there stays byte for byte.
TEST(RaidSettings, MergeAddsOnlyWhatIsMissing)
{
    const std::string defaults = "[A]\nOne=1\nTwo=2\n\n[B]\nThree=3\n";
    struct Case {
        const char *name;
        std::string existing, merged;
    };
    // In the second case [A] lacks Two, so "Two=2" goes in after "One=9" and ahead of the blank
    // line that closes the section. One=9 keeps its tuned value. A section that is missing
    // altogether goes to the end of the file behind a blank line, even where the defaults list it
    // first, and a last line without a line end gets one before anything is added.
    const Case cases[] = {
        {"complete, values tuned", "[A]\nOne=9\nTwo=8\n\n[B]\nThree=7\n", "[A]\nOne=9\nTwo=8\n\n[B]\nThree=7\n"},
        {"a key missing, before the blank line", "[A]\nOne=9\n\n[B]\nThree=7\n", "[A]\nOne=9\nTwo=2\n\n[B]\nThree=7\n"},
        {"a section missing", "[A]\nOne=9\nTwo=8\n", "[A]\nOne=9\nTwo=8\n\n[B]\nThree=3\n"},
        {"empty file", "", "[A]\nOne=1\nTwo=2\n\n[B]\nThree=3\n"},
        {"the key in another section does not count", "[B]\nOne=5\nThree=7\n",
         "[B]\nOne=5\nThree=7\n\n[A]\nOne=1\nTwo=2\n"},
        {"blanks and carriage returns around keys", "[A] \r\n One = 9\r\nTwo=8\r\n[B]\r\nThree =7\r\n",
         "[A] \r\n One = 9\r\nTwo=8\r\n[B]\r\nThree =7\r\n"},
        {"no line end at the end", "[A]\nOne=9\nTwo=8\n[B]", "[A]\nOne=9\nTwo=8\n[B]\nThree=3\n"},
        {"comments and unknown keys stay", "# mine\n[A]\nLocal=x\nOne=9\nTwo=8\n[B]\nThree=7\n",
         "# mine\n[A]\nLocal=x\nOne=9\nTwo=8\n[B]\nThree=7\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raidsvcsetup::MergeSettings(c.existing, defaults), c.merged);
    }
}

} // namespace
