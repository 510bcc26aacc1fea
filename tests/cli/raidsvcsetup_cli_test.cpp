// raidsvcsetup in the sandbox: a private /etc/rc.d kept between runs and a
// private /dev/log whose messages the tests read back.
#include "tests/support/sandbox.h"
#include "tests/support/term_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using sovtest::RunResult;
using sovtest::Sandbox;
using sovtest::SandboxOptions;

// Drives a service installer inside a sandbox and compares what it leaves behind with exact texts
// held here. A RaidBox owns one sandbox and offers three views of a run: the exit status and
// output, the files and links under the kept rc.d, and the system-log messages. The fixture
// inherits it, so a plain test works on one box, while table tests build a new box for each case,
// because files and messages accumulate for as long as a box lives. The expected settings and
// script are built from the same root path that the removal tests put into hand-written settings
// files. Tests usually install first, then disturb the tree, run the tool again and check both
// what changed and what had to stay.
const std::string kTool = Sandbox::agentPath("bin/raidsvcsetup");
// Asks for the path of a dummy entry and takes its parent, which gives the root without a trailing
// slash, so the expected texts can append "/log/..." or "/bin/...".
const std::string kRoot = fs::path(Sandbox::agentPath("x")).parent_path().string();
const std::string kUsage = "Usage: raidsvcsetup -{install|remove}\n";

// The settings are compared byte for byte, so key order and blank lines count. Other tests edit
// this text by searching for whole "key=value\n" pieces, so changing a value here also means
// changing those searches.
std::string expectedSettings()
{
    return "[ClearTime]\nClearTime=240\n\n"
           "[Hd Group]\n"
           "SoftErrorFatal=100\nSoftErrorWarning=10\nSoftErrorMonitor=1\n\n"
           "HardErrorFatal=100\nHardErrorWarning=5\nHardErrorMonitor=1\n\n"
           "ParityErrorFatal=100\nParityErrorWarning=3\nParityErrorMonitor=1\n\n"
           "MiscErrorFatal=100\nMiscErrorWarning=10\nMiscErrorMonitor=2\n\n"
           "[ErrorLog]\nLimitLogSize=32\nTruncateSize=8\n\n"
           "[Linux common]\nDAC960DrvVer=2.2.4\nDAC960ProcDir=/proc/rd\n"
           "LogFile=" +
           kRoot +
           "/log/mlxlog\n"
           "DatFile=" +
           kRoot +
           "/log/mlxdat\n"
           "Cycle=60\n";
}

std::string expectedScript()
{
    const std::string daemon = kRoot + "/bin/SOVraidmon";
    return "# Source function library.\n"
           ". /etc/rc.d/init.d/functions\n"
           "\n"
           "case \"$1\" in\n"
           "  start)\n"
           "\techo -n \"Starting SOVraidmon: \"\n"
           "\tdaemon " +
           daemon +
           " -D\n"
           "\techo\n"
           "\t;;\n"
           "  stop)\n"
           "\techo -n \"Shutting down SOVraidmon: \"\n"
           "\tkillproc " +
           daemon +
           "\n"
           "\techo\n"
           "\t;;\n"
           "  restart)\n"
           "\techo -n \"Shutting down SOVraidmon: \"\n"
           "\tkillproc " +
           daemon +
           "\n"
           "\techo\n"
           "\techo -n \"Starting SOVraidmon: \"\n"
           "\tdaemon " +
           daemon +
           " -D\n"
           "\techo\n"
           "\t;;\n"
           "  status)\n"
           "\tstatus " +
           daemon +
           "\n"
           "\t;;\n"
           "  *)\n"
           "\techo \"Usage: SOVraidmon {start|stop|restart|status}\"\n"
           "\texit 1\n"
           "esac\n";
}

// A sandbox with a kept /etc/rc.d, a private system log, and a priority file
// that gives the daemon priority 20.
class RaidBox {
public:
    Sandbox box {SandboxOptions {.keepRcd = true, .syslog = true}};

    // The daemon's line sits between two others and is separated by a mix of blanks and tabs, so
    // the tool has to find it by name and skip mixed white space. The 20 found there becomes the
    // S20 in the start link names checked below.
    RaidBox() { box.writeFile("data/daemon_priority", "SOVcoresrv\t90\nSOVraidmon \t \t20\nSOVsnmpd\t96\n"); }

    // Puts the tool's path in front of the arguments, so callers pass only what a user would type
    // after the command name.
    RunResult run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> argv = {kTool};
        argv.insert(argv.end(), args.begin(), args.end());
        return box.run(argv, {}, /*core=*/false);
    }

    // Installs and expects it to succeed silently.
    void install() const
    {
        // The ASSERT macros return from this function only, so a test that calls it goes on after
        // a failed install. The log must still be empty here, so call it before any run that is
        // expected to log something.
        RunResult r = run({"-install"});
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.out, "");
        ASSERT_EQ(messages(), std::vector<std::string> {});
    }

    // The texts of the system-log messages so far. Each must have come at
    // facility user, level warning (priority 12), tagged by the C library
    // with the program name only.
    std::vector<std::string> messages() const
    {
        // "<12>Mmm dd hh:mm:ss raidsvcsetup: text"
        const std::string tag = " raidsvcsetup: ";
        // 4 for "<12>", 15 for the time stamp and 15 for the tag put the text at offset 34. The 12
        // is facility user (1) times 8 plus level warning (4).
        const size_t textAt = 4 + 15 + tag.size();
        std::vector<std::string> out;
        std::istringstream in(box.syslog());
        for (std::string l; std::getline(in, l);) {
            // The length test comes first because the fixed positions after it would otherwise
            // read past a short line. With the month at 4 to 6, the separators fall at 7, 10, 13
            // and 16, and the tag starts at 19, right after the seconds.
            bool shaped = l.size() >= textAt && l.compare(0, 4, "<12>") == 0 && l[7] == ' ' && l[10] == ' ' &&
                          l[13] == ':' && l[16] == ':' && l.compare(19, tag.size(), tag) == 0;
            EXPECT_TRUE(shaped) << l;
            // A line of the wrong shape is kept whole, so it also shows up in the caller's
            // comparison and is not lost.
            out.push_back(shaped ? l.substr(textAt) : l);
        }
        return out;
    }

    // Everything under the kept /etc/rc.d but directories: path -> content,
    // or "-> target" for a link.
    std::map<std::string, std::string> rcd() const
    {
        std::map<std::string, std::string> out;
        const fs::path base = box.rcdPath("");
        // By default the iterator does not descend through links to directories, so only what
        // really lies under the base is listed.
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(base)) {
            std::string rel = fs::relative(e.path(), base).string();
            // Links have to be tested first, because is_directory follows them. The targets are
            // paths as seen inside the sandbox, so following one from the test process would look
            // at the host's own /etc/rc.d.
            if (e.is_symlink()) {
                out[rel] = "-> " + fs::read_symlink(e.path()).string();
            } else if (!e.is_directory()) {
                std::ifstream f(e.path(), std::ios::binary);
                std::ostringstream ss;
                ss << f.rdbuf();
                out[rel] = ss.str();
            }
        }
        return out;
    }

    bool startLink(int level) const
    {
        // is_symlink looks at the entry itself, so a link counts even when its target does not
        // exist outside the sandbox. A directory or plain file under that name does not count.
        return fs::is_symlink(box.rcdPath("rc" + std::to_string(level) + ".d/S20SOVraidmon"));
    }
};

// Inheriting RaidBox lets the test bodies use box, run(), install() and the rest directly.
// GoogleTest makes a new fixture object for each test, so tests do not share a sandbox.
class RaidSvcSetup : public ::testing::Test, protected RaidBox {};

using Map = std::map<std::string, std::string>;
// Written in the form rcd() gives for a link, "-> " and then the target, so it can stand directly
// in an expected map.
const std::string kLink = "-> /etc/rc.d/init.d/SOVraidmon";

TEST_F(RaidSvcSetup, UsageTouchesNothing)
{
    // The option has to be the one and only argument and match exactly: a different case, an extra
    // letter, a missing dash, a second argument and an empty string each lead to the usage text
    // with status 0.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-install", "extra"}, {"-Install"}, {"-installx"}, {"install"}, {"-remove", "-install"}, {""},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
    }
    // Checked once after the loop, since the log and the tree keep what each of the runs would
    // have left.
    EXPECT_EQ(messages(), std::vector<std::string> {});
    EXPECT_EQ(rcd(), Map {});
    EXPECT_FALSE(box.exists("data/sovraidmon.inf"));
}

TEST_F(RaidSvcSetup, InstallWritesSettingsScriptAndStartLinks)
{
    install();
    EXPECT_EQ(box.readFile("data/sovraidmon.inf"), expectedSettings());
    // The whole map is compared, so a link at another run level or a stray temporary file fails
    // the test just as a missing entry does.
    EXPECT_EQ(rcd(), (Map {{"init.d/SOVraidmon", expectedScript()},
                           {"rc2.d/S20SOVraidmon", kLink},
                           {"rc3.d/S20SOVraidmon", kLink},
                           {"rc4.d/S20SOVraidmon", kLink},
                           {"rc5.d/S20SOVraidmon", kLink}}));
    struct stat st {};
    ASSERT_EQ(::stat(box.rcdPath("init.d/SOVraidmon").c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A second install finishes what is missing and keeps what is there: tuned
// values, keys of its own, and the start links already made.
TEST_F(RaidSvcSetup, InstallIsRepeatableAndKeepsTunedValues)
{
    install();
    std::string tuned = expectedSettings();
    // Stops a replacement whose text is not found, which would otherwise leave the settings
    // untuned and the test checking nothing. ASSERT needs a function returning void, and it leaves
    // only the lambda.
    auto replace = [&tuned](const std::string &from, const std::string &to) {
        size_t at = tuned.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        tuned.replace(at, from.size(), to);
    };
    replace("Cycle=60\n", "Cycle=600\nLocal=1\n");
    replace("TruncateSize=8\n", "");              // a key lost from a section
    replace("ClearTime=240\n", "ClearTime=30\n"); // another tuned value
    box.writeFile("data/sovraidmon.inf", tuned);
    // Level 2 keeps its link, so the next install meets one link already made and three to make.
    for (int level : {3, 4, 5})
        fs::remove(box.rcdPath("rc" + std::to_string(level) + ".d/S20SOVraidmon"));

    // The first pass has gaps to fill; the second finds everything in place and has to give the
    // same bytes again, without adding a key twice.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // The loop counter hides the member function of the same name, hence the explicit this.
        RunResult r = this->run({"-install"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(messages(), std::vector<std::string> {});
        std::string expected = tuned;
        // "LimitLogSize=32\n" is 16 characters long. The lost key is expected back right after it,
        // inside its own section and before the blank line, not at the end of the file.
        expected.replace(expected.find("LimitLogSize=32\n"), 16, "LimitLogSize=32\nTruncateSize=8\n");
        EXPECT_EQ(box.readFile("data/sovraidmon.inf"), expected);
        EXPECT_EQ(rcd(), (Map {{"init.d/SOVraidmon", expectedScript()},
                               {"rc2.d/S20SOVraidmon", kLink},
                               {"rc3.d/S20SOVraidmon", kLink},
                               {"rc4.d/S20SOVraidmon", kLink},
                               {"rc5.d/S20SOVraidmon", kLink}}));
    }
}

// A settings file that lacks whole sections gets them at its end; one that
// is not the tool's (a link, a FIFO, a huge file) is neither read nor
// written through.
TEST_F(RaidSvcSetup, InstallCompletesOrRefusesAnExistingSettingsFile)
{
    box.writeFile("data/sovraidmon.inf", "[Linux common]\nCycle=600\n");
    install();
    const std::string merged = *box.readFile("data/sovraidmon.inf");
    // The two original lines are 15 and 10 characters, 25 together, so they must still open the
    // file unchanged.
    EXPECT_EQ(merged.substr(0, 25), "[Linux common]\nCycle=600\n");
    // The newline in the search matters: "Cycle=60\n" does not occur in "Cycle=600\n", so a hit
    // would mean that the default was added beside the tuned value.
    EXPECT_EQ(merged.find("Cycle=60\n"), std::string::npos) << merged;
    for (const char *kept : {"[ClearTime]\nClearTime=240\n", "[ErrorLog]\nLimitLogSize=32\nTruncateSize=8\n",
                             "DAC960ProcDir=/proc/rd\n", "\nMiscErrorMonitor=2\n"})
        EXPECT_NE(merged.find(kept), std::string::npos) << kept;
    EXPECT_NE(merged.find("LogFile=" + kRoot + "/log/mlxlog\n"), std::string::npos) << merged;
}

TEST_F(RaidSvcSetup, SecondInstallFailsOnlyAtALinkThatIsNotItsOwn)
{
    install();
    fs::remove(box.rcdPath("rc3.d/S20SOVraidmon"));
    // The name is right but the target is foreign, so the tool can tell that the link is not its
    // own only by reading where it points.
    fs::create_symlink("/etc/rc.d/init.d/other", box.rcdPath("rc3.d/S20SOVraidmon"));
    RunResult r = run({"-install"});
    EXPECT_EQ(r.status, 1);
    // 17 is EEXIST on Linux, and install_daemon[2] is the place code for making the start links.
    EXPECT_EQ(messages(), std::vector<std::string> {"Unable to install SOVraidmon (17) install_daemon[2]"});
    EXPECT_EQ(fs::read_symlink(box.rcdPath("rc3.d/S20SOVraidmon")), "/etc/rc.d/init.d/other");
}

TEST_F(RaidSvcSetup, RemoveDeletesExactlyWhatInstallMadeAndTheNamedFiles)
{
    install();
    // The last two names begin like files that a removal deletes, so they show that names are
    // matched whole and not by prefix.
    for (const char *f : {"log/mlxlog", "log/mlxdat", "log/mlxlog.old", "data/sovraidmon.inf.bak"})
        box.writeFile(f, "x");
    // One link has the daemon's name with another number, the other has the same number with
    // another name. Both have to survive.
    fs::create_symlink("/etc/rc.d/init.d/other", box.rcdPath("rc3.d/S21SOVraidmon"));
    fs::create_symlink("/etc/rc.d/init.d/other", box.rcdPath("rc3.d/S20other"));

    RunResult r = run({"-remove"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(messages(), std::vector<std::string> {});
    EXPECT_EQ(rcd(), (Map {{"rc3.d/S21SOVraidmon", "-> /etc/rc.d/init.d/other"},
                           {"rc3.d/S20other", "-> /etc/rc.d/init.d/other"}}));
    for (const char *gone : {"data/sovraidmon.inf", "log/mlxlog", "log/mlxdat"})
        EXPECT_FALSE(box.exists(gone)) << gone;
    for (const char *kept : {"log/mlxlog.old", "data/sovraidmon.inf.bak", "data/daemon_priority"})
        EXPECT_TRUE(box.exists(kept)) << kept;

    r = run({"-remove"});
    EXPECT_EQ(r.status, 0) << "what is gone already is no failure";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(messages(), std::vector<std::string> {}) << "a removal after a removal is silent";
}

TEST_F(RaidSvcSetup, CommentLinesNamingTheDaemonAreSkipped)
{
    // The comment comes first and carries a different number, so taking it for the daemon's line
    // would give S30 links, or none, and startLink() looks for S20.
    box.writeFile("data/daemon_priority", "# SOVraidmon 30 (old)\nSOVcoresrv\t90\nSOVraidmon\t20\n");
    install();
    for (int level : {2, 3, 4, 5})
        EXPECT_TRUE(startLink(level)) << level;
}

// The settings are read in whole lines: a long path is deleted whole, never
// a shorter one that its first characters name; a value too long for a path
// is logged and deletes nothing; a carriage return ends a line.
TEST_F(RaidSvcSetup, RemoveDeletesTheFilesTheSettingsNameWhole)
{
    const std::string longName = std::string(100, 'l') + std::string(100, 'L');
    // What a value cut to 119 characters would name.
    const std::string cutName = longName.substr(0, 119 - (kRoot.size() + 5));
    struct Case {
        const char *name;
        std::string settings;
        std::vector<std::string> messages;
        std::vector<std::string> gone, kept;
    };
    // The 5000 characters exceed the Linux path limit of 4096 bytes, and 36 is ENAMETOOLONG. That
    // failure concerns LogFile only, so the file under DatFile still goes. In the last case a
    // carriage return kept in the value would name a file that does not exist, and the logs would
    // stay.
    const std::vector<Case> cases = {
        {"a path longer than 127 characters",
         "[Linux common]\nLogFile=" + kRoot + "/log/" + longName + "\nDatFile=" + kRoot + "/log/mlxdat\n",
         {},
         {"log/" + longName, "log/mlxdat"},
         {"log/" + cutName, "log/mlxlog"}},
        {"a value too long for a path",
         "[Linux common]\nLogFile=" + kRoot + "/log/" + std::string(5000, 'x') + "\nDatFile=" + kRoot + "/log/mlxdat\n",
         {"Unable to remove SOVraidmon (36) remove_daemon[2]"},
         {"log/mlxdat"},
         {"log/mlxlog", "log/" + cutName}},
        {"carriage returns",
         "[Linux common]\r\nLogFile=" + kRoot + "/log/mlxlog\r\nDatFile=" + kRoot + "/log/mlxdat\r\n",
         {},
         {"log/mlxlog", "log/mlxdat"},
         {"log/" + cutName}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        b.install();
        // Each case gets the same four files, those to be deleted and those that a misread path
        // would hit, so both lists can be checked against files that were really there.
        for (const std::string &f :
             {std::string("log/mlxlog"), std::string("log/mlxdat"), "log/" + longName, "log/" + cutName})
            b.box.writeFile(f, "x");
        // Written after the install, so the removal has to go by these lines and not by the paths
        // that the install wrote.
        b.box.writeFile("data/sovraidmon.inf", c.settings);
        EXPECT_EQ(b.run({"-remove"}).status, c.messages.empty() ? 0 : 1);
        EXPECT_EQ(b.messages(), c.messages);
        for (const std::string &f : c.gone)
            EXPECT_FALSE(b.box.exists(f)) << f;
        for (const std::string &f : c.kept)
            EXPECT_TRUE(b.box.exists(f)) << f;
        // The settings file goes even when one of its values was refused.
        EXPECT_FALSE(b.box.exists("data/sovraidmon.inf"));
    }
}

TEST(RaidSvcSetupPriority, NoPriorityLogsFromMainAndWritesNothing)
{
    // Says what stands at the priority file's path: a text file, nothing, a directory or a FIFO.
    enum Kind { kText, kNone, kDirectory, kFifo };
    struct Case {
        const char *name;
        Kind kind;
        std::string file; // for kText
        const char *arg;
        const char *message;
    };
    // The number in parentheses is an errno value where the file could not be used: 2 ENOENT, 21
    // EISDIR, 22 EINVAL. It is 0 where the file was read but held no usable line for the daemon,
    // which includes priorities of -5 and 100. The place code is main[1] for an install and
    // main[3] for a removal.
    const Case cases[] = {
        {"no file, install", kNone, "", "-install", "Unable to install SOVraidmon (2) main[1]"},
        {"no file, remove", kNone, "", "-remove", "Unable to remove SOVraidmon (2) main[3]"},
        {"no daemon line, install", kText, "SOVcoresrv\t90\n", "-install", "Unable to install SOVraidmon (0) main[1]"},
        {"no daemon line, remove", kText, "SOVcoresrv\t90\n", "-remove", "Unable to remove SOVraidmon (0) main[3]"},
        {"negative priority, install", kText, "SOVraidmon -5\n", "-install",
         "Unable to install SOVraidmon (0) main[1]"},
        {"priority over 99, remove", kText, "SOVraidmon\t100\n", "-remove", "Unable to remove SOVraidmon (0) main[3]"},
        {"only a comment names it", kText, "# SOVraidmon 20\n", "-install", "Unable to install SOVraidmon (0) main[1]"},
        {"a directory", kDirectory, "", "-install", "Unable to install SOVraidmon (21) main[1]"},
        {"a FIFO is not waited on", kFifo, "", "-remove", "Unable to remove SOVraidmon (22) main[3]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        const std::string priorityFile = b.box.path("data/daemon_priority");
        if (c.kind == kText)
            b.box.writeFile("data/daemon_priority", c.file);
        else
            fs::remove(priorityFile);
        if (c.kind == kDirectory)
            fs::create_directories(priorityFile);
        // Opening a FIFO for reading normally blocks until a writer comes, and none ever does
        // here, so a tool that simply opened it would hang.
        if (c.kind == kFifo) {
            ASSERT_EQ(::mkfifo(priorityFile.c_str(), 0600), 0);
        }
        // What a removal would delete, had it gone on.
        b.box.writeFile("data/sovraidmon.inf", "[Linux common]\nLogFile=" + kRoot + "/log/mlxlog\n");
        b.box.writeFile("log/mlxlog", "x");
        RunResult r = b.run({c.arg});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "") << "standard error is no terminal here";
        EXPECT_EQ(b.messages(), std::vector<std::string> {c.message});
        // This also covers the install cases: without a priority the tool must not even add the
        // missing settings.
        EXPECT_EQ(b.box.readFile("data/sovraidmon.inf"), "[Linux common]\nLogFile=" + kRoot + "/log/mlxlog\n");
        EXPECT_TRUE(b.box.exists("log/mlxlog"));
        EXPECT_EQ(b.rcd(), Map {});
    }
}

// Each failure the installer can meet, made on purpose: the place code it
// logs, and what it leaves.
TEST(RaidSvcSetupFailures, InstallStopsAtItsFirstFailure)
{
    struct Case {
        const char *name;
        // A plain function pointer is enough because these setups capture nothing.
        void (*setup)(const Sandbox &);
        const char *message;
        bool settingsWritten;
    };
    // The numbers are 21 EISDIR, 40 ELOOP, 22 EINVAL and 27 EFBIG. Writing through the link to
    // /dev/full would end in "no space" (28), so 40 shows that the link was not followed. The huge
    // file has 1048577 bytes, one more than 1 MiB. Only the script case has its settings written,
    // because that step comes before the script.
    const Case cases[] = {
        {"settings file cannot be created",
         [](const Sandbox &b) { fs::create_directories(b.path("data/sovraidmon.inf")); },
         "Unable to install SOVraidmon (21) install_daemon[0]", false},
        {"settings file is a link, not followed",
         [](const Sandbox &b) { fs::create_symlink("/dev/full", b.path("data/sovraidmon.inf")); },
         "Unable to install SOVraidmon (40) install_daemon[0]", false},
        {"settings file is a FIFO, not waited on",
         [](const Sandbox &b) { ASSERT_EQ(::mkfifo(b.path("data/sovraidmon.inf").c_str(), 0600), 0); },
         "Unable to install SOVraidmon (22) install_daemon[0]", false},
        {"settings file larger than any settings",
         [](const Sandbox &b) { b.writeFile("data/sovraidmon.inf", std::string((1 << 20) + 1, '#')); },
         "Unable to install SOVraidmon (27) install_daemon[0]", false},
        {"init script cannot be created",
         [](const Sandbox &b) { fs::create_directories(b.rcdPath("init.d/SOVraidmon")); },
         "Unable to install SOVraidmon (21) install_daemon[1]", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        // The obstacle is placed in a box with no earlier install, so whatever is found afterwards
        // comes from this one run.
        c.setup(b.box);
        RunResult r = b.run({"-install"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(b.messages(), std::vector<std::string> {c.message});
        const fs::path settings = b.box.path("data/sovraidmon.inf");
        // The file type is tested first, and && then skips the read for the directory, the device
        // behind the link and the FIFO, where a read could block.
        EXPECT_EQ(fs::is_regular_file(settings) && b.box.readFile("data/sovraidmon.inf") == expectedSettings(),
                  c.settingsWritten);
        // The last case leaves its directory at this path, so the check asks for a regular file
        // and not merely for existence.
        EXPECT_FALSE(fs::is_regular_file(b.box.rcdPath("init.d/SOVraidmon")));
        for (int level : {2, 3, 4, 5})
            EXPECT_FALSE(b.startLink(level)) << level;
    }
}

TEST(RaidSvcSetupFailures, RemoveGoesOnPastEachFailure)
{
    using Setup = std::function<void(const Sandbox &)>;
    // Takes a function that finds a path in a given box and returns a setup that puts a directory
    // there. The path cannot be fixed earlier, because the box is made only when the case runs.
    auto dirInstead = [](auto where) {
        return [where](const Sandbox &b) {
            fs::remove(where(b));
            fs::create_directories(where(b));
        };
    };
    auto tree = [](const char *rel) { return [rel](const Sandbox &b) { return b.path(rel); }; };
    auto rcdFile = [](const char *rel) { return [rel](const Sandbox &b) { return b.rcdPath(rel); }; };
    // The text is captured by value, since the setup is stored in the table and runs long after
    // this call has returned.
    auto settings = [](std::string text) {
        return [text](const Sandbox &b) { b.writeFile("data/sovraidmon.inf", text); };
    };
    struct Case {
        const char *name;
        Setup setup;
        const char *message;
        std::vector<std::string> left; // of log/mlxlog and log/mlxdat
    };
    // The place codes follow the removal steps: 0 start links, 1 init script, 2 and 4 deleting the
    // log and data files, 3 and 5 their keys missing, 6 opening the settings. A missing key has no
    // errno, so it reports 0. In the first case DatFile does exist, but under [X], and a key
    // counts only in [Linux common].
    const std::vector<Case> cases = {
        {"settings without DatFile in its section",
         settings("[Linux common]\nLogFile=" + kRoot + "/log/mlxlog\nCycle=60\n[X]\nDatFile=" + kRoot +
                  "/log/mlxdat\n"),
         "Unable to remove SOVraidmon (0) remove_daemon[5]",
         {"log/mlxdat"}},
        {"settings without LogFile",
         settings("[Linux common]\nDatFile=" + kRoot + "/log/mlxdat\n"),
         "Unable to remove SOVraidmon (0) remove_daemon[3]",
         {"log/mlxlog"}},
        {"log file is a directory",
         dirInstead(tree("log/mlxlog")),
         "Unable to remove SOVraidmon (21) remove_daemon[2]",
         {"log/mlxlog"}},
        {"data file is a directory",
         dirInstead(tree("log/mlxdat")),
         "Unable to remove SOVraidmon (21) remove_daemon[4]",
         {"log/mlxdat"}},
        {"a start link is a directory",
         dirInstead(rcdFile("rc3.d/S20SOVraidmon")),
         "Unable to remove SOVraidmon (21) remove_daemon[0]",
         {}},
        {"init script is a directory",
         dirInstead(rcdFile("init.d/SOVraidmon")),
         "Unable to remove SOVraidmon (21) remove_daemon[1]",
         {}},
        {"settings file does not open",
         [](const Sandbox &b) {
             fs::remove(b.path("data/sovraidmon.inf"));
             // The link names itself, so opening it gives ELOOP (40). With no settings to read,
             // the tool does not know the two log paths and leaves both files.
             fs::create_symlink("sovraidmon.inf", b.path("data/sovraidmon.inf")); // a loop
         },
         "Unable to remove SOVraidmon (40) remove_daemon[6]",
         {"log/mlxlog", "log/mlxdat"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        b.install();
        b.box.writeFile("log/mlxlog", "x");
        b.box.writeFile("log/mlxdat", "x");
        // The setup has to run after the install and the two writes, because it replaces files
        // that they made.
        c.setup(b.box);
        EXPECT_EQ(b.run({"-remove"}).status, 1);
        EXPECT_EQ(b.messages(), std::vector<std::string> {c.message});
        EXPECT_FALSE(b.box.exists("data/sovraidmon.inf")) << "the settings file goes in every case";
        for (const char *f : {"log/mlxlog", "log/mlxdat"}) {
            bool left = std::find(c.left.begin(), c.left.end(), f) != c.left.end();
            // Checks both directions: the file that failed must remain, and the other must be
            // gone, which shows that the removal went on after the failure.
            EXPECT_EQ(b.box.exists(f), left) << f;
        }
        // A directory put in place of the level 3 link is no link, so that case passes here as
        // well.
        for (int level : {2, 3, 4, 5})
            EXPECT_FALSE(b.startLink(level)) << level;
        EXPECT_FALSE(fs::is_regular_file(b.box.rcdPath("init.d/SOVraidmon")));
    }
}

// At a terminal each report also comes on standard error, with the step and
// the reason in words; the system log gets the same reports as without one.
TEST(RaidSvcSetupTerminal, FailuresAreToldOnTheTerminalToo)
{
    struct Case {
        const char *name;
        const char *arg;
        std::function<void(RaidBox &)> setup;
        std::vector<std::string> lines; // on the terminal, in order
        std::vector<std::string> messages;
    };
    // A terminal line is the program name, the logged text and then the reason in words. The
    // system's own error text ends it when there is an errno (2), and is left out when the number
    // is 0.
    const Case cases[] = {
        {"no priority file",
         "-install",
         [](RaidBox &b) { fs::remove(b.box.path("data/daemon_priority")); },
         {"raidsvcsetup: Unable to install SOVraidmon (2) main[1]: no start priority for SOVraidmon in "
          "data/daemon_priority: No such file or directory"},
         {"Unable to install SOVraidmon (2) main[1]"}},
        {"settings without DatFile",
         "-remove",
         [](RaidBox &b) {
             // Nothing was installed in this box. The absent script and links add no reports, so
             // the missing key is the only one.
             b.box.writeFile("data/sovraidmon.inf", "[Linux common]\nLogFile=" + kRoot + "/log/mlxlog\n");
         },
         {"raidsvcsetup: Unable to remove SOVraidmon (0) remove_daemon[5]: DatFile is missing from [Linux common] "
          "in data/sovraidmon.inf"},
         {"Unable to remove SOVraidmon (0) remove_daemon[5]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        c.setup(b);
        sovtest::TermOptions wide; // a report line is longer than 80 columns
        wide.cols = 200;
        auto t = sovtest::Term::start(b.box.command({kTool, c.arg}, /*core=*/false), wide);
        // Must stop the test here, since the lines below use the terminal object.
        ASSERT_TRUE(t);
        for (const std::string &line : c.lines)
            EXPECT_TRUE(t->waitText(line));
        EXPECT_EQ(t->waitExit(), 1);
        EXPECT_EQ(b.messages(), c.messages);
    }
}

// The settings file can name any path; a removal deletes only the daemon's
// own files, directly in the agent's log directory, whatever it names.
TEST(RaidSvcSetupRemove, DeletesOnlyTheDaemonsOwnLogFiles)
{
    struct Case {
        const char *name;
        std::string logFile, datFile;
        std::vector<std::string> messages;
        std::vector<std::string> gone, kept;
    };
    // A refused path is reported as 1, EPERM, with code 2 for LogFile and 4 for DatFile. Refused
    // are a path outside the log directory, one that leaves it through "..", one in a
    // subdirectory, a relative one and the directory itself. The last case is allowed, because
    // deleting a link leaves its target alone.
    const std::vector<Case> cases = {
        {"another file of the agent tree",
         kRoot + "/data/daemon_priority",
         kRoot + "/log/mlxdat",
         {"Unable to remove SOVraidmon (1) remove_daemon[2]"},
         {"log/mlxdat"},
         {"data/daemon_priority"}},
        {"a way out of the log directory",
         kRoot + "/log/../data/keep",
         kRoot + "/log/sub/mlxdat",
         {"Unable to remove SOVraidmon (1) remove_daemon[2]", "Unable to remove SOVraidmon (1) remove_daemon[4]"},
         {},
         {"data/keep", "log/sub/mlxdat"}},
        {"a relative path and the log directory itself",
         "log/mlxlog",
         kRoot + "/log/",
         {"Unable to remove SOVraidmon (1) remove_daemon[2]", "Unable to remove SOVraidmon (1) remove_daemon[4]"},
         {},
         {"log/mlxlog"}},
        {"a link in the log directory goes, not what it names",
         kRoot + "/log/mlxlog",
         kRoot + "/log/link",
         {},
         {"log/mlxlog", "log/link"},
         {"data/keep"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidBox b;
        b.install();
        for (const char *f : {"log/mlxlog", "log/mlxdat", "data/keep", "log/sub/mlxdat"})
            b.box.writeFile(f, "x");
        // The link is made in each case but named by the settings only in the last one, where
        // data/keep must outlive it.
        fs::create_symlink(b.box.path("data/keep"), b.box.path("log/link"));
        b.box.writeFile("data/sovraidmon.inf",
                        "[Linux common]\nLogFile=" + c.logFile + "\nDatFile=" + c.datFile + "\n");
        EXPECT_EQ(b.run({"-remove"}).status, c.messages.empty() ? 0 : 1);
        EXPECT_EQ(b.messages(), c.messages);
        for (const std::string &f : c.gone)
            EXPECT_EQ(fs::symlink_status(b.box.path(f)).type(), fs::file_type::not_found) << f;
        for (const std::string &f : c.kept)
            EXPECT_TRUE(fs::is_regular_file(b.box.path(f))) << f;
        EXPECT_FALSE(b.box.exists("data/sovraidmon.inf"));
    }
}

// What install writes has its own modes whatever the umask of the caller:
// the settings 0644 (nobody else may rewrite what a removal deletes), the
// script 0755, the directories it makes 0755.
TEST(RaidSvcSetupModes, ModesDoNotFollowTheUmask)
{
    // The two extremes: with 000 a file created with a mode of 0666 would stay writable for
    // everybody, and with 077 the script and directories would be closed to all but the owner.
    for (const char *mask : {"000", "077"}) {
        SCOPED_TRACE(mask);
        RaidBox b;
        // The directories are taken away so that the tool has to make them itself; otherwise the
        // modes checked below would be those of the sandbox.
        for (const char *d : {"init.d", "rc2.d", "rc3.d", "rc4.d", "rc5.d"})
            fs::remove_all(b.box.rcdPath(d));
        // An incomplete settings file makes the install rewrite an existing file, so the mode is
        // checked on that path and not on a first creation.
        b.box.writeFile("data/sovraidmon.inf", "[Linux common]\nCycle=600\n");
        // The umask is set in a shell that then replaces itself with the tool, so the tool
        // inherits it and the test's own process keeps its umask.
        RunResult r = b.box.run({"/bin/sh", "-c", std::string("umask ") + mask + " && exec " + kTool + " -install"}, {},
                                /*core=*/false);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(b.messages(), std::vector<std::string> {});
        auto mode = [](const std::string &path) {
            struct stat st {};
            // EXPECT is used because the lambda returns a value, which ASSERT does not allow.
            // After a failed lstat the zeroed struct gives mode 0, so the caller's comparison
            // fails too.
            EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
            return st.st_mode & 07777;
        };
        EXPECT_EQ(mode(b.box.path("data/sovraidmon.inf")), 0644u);
        EXPECT_EQ(mode(b.box.rcdPath("init.d/SOVraidmon")), 0755u);
        for (const char *d : {"init.d", "rc2.d", "rc3.d", "rc4.d", "rc5.d"})
            EXPECT_EQ(mode(b.box.rcdPath(d)), 0755u) << d;
        for (int level : {2, 3, 4, 5})
            EXPECT_TRUE(b.startLink(level)) << level;
    }
}

// Without root's rights nothing can be written: the run says so in its
// status, and changes nothing.
TEST(RaidSvcSetupModes, WithoutRootTheStatusTellsTheFailure)
{
    RaidBox b;
    // setpriv changes user and group to 65534 and drops the supplementary groups, so no right of
    // root's groups remains to let a write through.
    RunResult r = b.box.run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", kTool, "-install"}, {},
                            /*core=*/false);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(b.box.exists("data/sovraidmon.inf"));
    EXPECT_EQ(b.rcd(), Map {});
}

} // namespace
