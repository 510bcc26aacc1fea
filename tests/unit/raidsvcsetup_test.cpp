// raidsvcsetup: reading the start priority and the settings file. (Install
// and removal write under /etc/rc.d; they are tested in the sandbox.)
#include "raidsvcsetup.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>

namespace {

using raidsvcsetup::get_priority;
using raidsvcsetup::read_infparam;

TEST(RaidPriority, LineOfTheDaemon)
{
    struct Case {
        const char *name;
        std::string file;
        int priority;
    };
    const Case cases[] = {
        {"name, tab, number", "SOVcoresrv\t90\nSOVraidmon\t95\nSOVsnmpd\t96\n", 95},
        {"spaces and tabs", "SOVraidmon \t \t20\n", 20},
        {"first line naming it wins, anywhere in the line", "# SOVraidmon 7\nSOVraidmon 9\n", 7},
        {"no line end", "SOVraidmon 42", 42},
        {"no digits", "SOVraidmon\n", 0},
        {"digits then text", "SOVraidmon 12abc\n", 12},
        {"sign", "SOVraidmon -3\n", -3},
        {"too large for an int", "SOVraidmon 99999999999999999999\n", INT_MAX},
        {"past a line longer than 255 characters", std::string(300, 'x') + " SOVraidmon 5\n", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("data/daemon_priority", c.file);
        int priority = -999, error = -1;
        EXPECT_TRUE(get_priority(&priority, tree.root().c_str(), &error));
        EXPECT_EQ(priority, c.priority);
        EXPECT_EQ(error, -1) << "the error number is left alone";
    }
}

TEST(RaidPriority, NoDaemonLineOrNoFile)
{
    TempTree tree;
    int priority = -999, error = -1;
    EXPECT_FALSE(get_priority(&priority, tree.root().c_str(), &error));
    EXPECT_EQ(error, ENOENT);

    tree.write("data/daemon_priority", "SOVcoresrv\t90\nsovraidmon 5\n");
    error = -1;
    EXPECT_FALSE(get_priority(&priority, tree.root().c_str(), &error));
    EXPECT_EQ(error, -1);
    EXPECT_EQ(priority, -999);
}

class Settings {
public:
    explicit Settings(const std::string &text) : fp_(std::tmpfile(), &std::fclose)
    {
        std::fputs(text.c_str(), fp_.get());
    }
    // The value, or "<none>" when not found.
    std::string get(const char *section, const char *key, size_t size = 128)
    {
        std::string value(size, '#');
        if (!read_infparam(fp_.get(), section, key, value.data(), size))
            return "<none>";
        return value.c_str();
    }

private:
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
        EXPECT_EQ(s.get("Linux common", c.key), c.value) << "each lookup starts from the top";
    }
}

TEST(RaidSettings, ValueIsCutToTheDestination)
{
    Settings s("[Linux common]\nLogFile=/abcdefgh\n");
    EXPECT_EQ(s.get("Linux common", "LogFile", 5), "/abc");
}

} // namespace
