// volrecfix: the conversion run over a scratch log, and its file wrappers.
#include "tests/support/fslog_image.h"
#include "tests/unit/temp_tree.h"
#include "tools/volrecfix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kSuccess = "255_struct size = 540 \nfilter success \n";

// Each test gets a new tree with no log directory in it yet; tree.write makes it. The members are
// initialised in the order declared, so tree must stay above logPath and logPath above outPath.
class VolRecFix : public ::testing::Test {
protected:
    TempTree tree;
    std::string logPath = tree.path("log/SOVFs.log");
    std::string outPath = logPath + ".n";

    // Runs the tool over the log; returns its status, stdout in `out`.
    int run()
    {
        ::testing::internal::CaptureStdout();
        int status = volrecfix::RunVolRecFix(logPath);
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }
    std::string out;
};

// The path lengths lie around the short limit (254, 255, 300) and reach 4095, with one path empty.
// The letters cycle through 26, so text shifted by a byte no longer matches.
std::vector<fslog::Entry> entriesWithPaths()
{
    auto chars = [](size_t n, char first) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += static_cast<char>(first + i % 26);
        return s;
    };
    return {
        {"/", "/dev/sda1", fslog::values(0)},
        {chars(254, 'a'), chars(255, 'A'), fslog::values(1)},
        {chars(300, 'b'), chars(4095, 'B'), fslog::values(2)}, // the second fills a 4095 field
        {"", "/mnt/data", fslog::values(3)},
    };
}

TEST_F(VolRecFix, LongLogsBecomeShortByteForByte)
{
    const std::vector<fslog::Entry> entries = entriesWithPaths();
    const std::string expected = fslog::log(fslog::k255, entries);
    // Checks the expected image itself first: a 52-byte header and 648 bytes for each short
    // record, here 52 + 4 * 648 = 2644.
    ASSERT_EQ(expected.size(), 52 + entries.size() * 648);
    for (const fslog::Layout *layout : {&fslog::k4095, &fslog::k4096}) {
        SCOPED_TRACE(layout->pathField);
        const std::string log = fslog::log(*layout, entries);
        tree.write("log/SOVFs.log", log);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, kSuccess);
        EXPECT_TRUE(tree.read("log/SOVFs.log.n") == expected) << "the short file differs from the expected bytes";
        EXPECT_TRUE(tree.read("log/SOVFs.log") == log) << "the log itself is never changed";
    }
}

// A header with count 0 and nothing after it is accepted, and the output is the same 52 bytes.
TEST_F(VolRecFix, EmptyLogGivesItsHeaderOnly)
{
    tree.write("log/SOVFs.log", fslog::header(0));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(out, kSuccess);
    EXPECT_EQ(tree.read("log/SOVFs.log.n"), fslog::header(0));
}

TEST_F(VolRecFix, OlderLongerOutputIsReplaced)
{
    const std::vector<fslog::Entry> entries = {{"/boot", "/dev/sda2", fslog::values(7)}};
    tree.write("log/SOVFs.log", fslog::log(fslog::k4096, entries));
    // One short record makes a file of 52 + 648 = 700 bytes, so if the old file were not
    // truncated, 99300 x's would remain behind it.
    tree.write("log/SOVFs.log.n", std::string(100000, 'x'));
    ::chmod(outPath.c_str(), 0600);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(tree.read("log/SOVFs.log.n"), fslog::log(fslog::k255, entries));
}

TEST_F(VolRecFix, NewOutputFileIsMode0644)
{
    tree.write("log/SOVFs.log", fslog::header(0));
    // The umask belongs to the process and cuts the mode of new files, so it is fixed for the run
    // and restored before the ASSERT below, which could return early.
    mode_t old = ::umask(022);
    EXPECT_EQ(run(), 0);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(outPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(VolRecFix, RefusedLogsLeaveNoOutput)
{
    const std::vector<fslog::Entry> one = {{"/", "/dev/sda1", fslog::values(0)}};
    const std::string notExist = " " + logPath + " is not exist !\n";
    const std::string badSize = " " + logPath + " size is not under excepted. exist !\n";
    auto badCount = [&](unsigned n) {
        return " " + logPath + " record count " + std::to_string(n) + " does not match its size !\n";
    };
    struct Case {
        const char *name;
        std::optional<std::string> log; // nullopt: no log at all
        std::string out;
    };
    // Long records take 8328 or 8332 bytes, so a body of 8330 fits neither layout. The third
    // argument of fslog::log sets the header's count apart from the records really there: one
    // record with count 2 has a size that fits, and must still be refused.
    const Case cases[] = {
        {"missing log", std::nullopt, notExist},
        {"size fits neither layout", fslog::header(0) + std::string(8330, '\0'), badSize},
        {"shorter than a header", std::string(51, '\0'), badSize},
        {"count larger than the file holds (4096)", fslog::log(fslog::k4096, one, 2), badCount(2)},
        {"count larger than the file holds (4095)", fslog::log(fslog::k4095, one, 0x7FFFFFFF), badCount(2147483647)},
        {"count smaller than the file holds", fslog::log(fslog::k4095, one, 0), badCount(0)},
        {"header only, count not 0", fslog::header(1), badCount(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one tree, so the previous row's log goes first; remove does not fail when
        // there is none.
        fs::remove(logPath);
        if (c.log)
            tree.write("log/SOVFs.log", *c.log);
        else
            fs::create_directories(fs::path(logPath).parent_path());
        EXPECT_EQ(run(), -1);
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(fs::exists(outPath));
    }
}

// 2083 records of the 4095 layout and 2082 of the 4096 one make logs of the
// same size: the header's count says which it is.
TEST_F(VolRecFix, SizeThatFitsBothLayoutsIsDecidedByTheCount)
{
    // 2082 * 8332 and 2083 * 8328 are both 17347224, the smallest non-empty body that fits both
    // layouts. Reading with the wrong one would split the records at wrong offsets.
    struct Case {
        const fslog::Layout *layout;
        size_t records;
    } cases[] = {{&fslog::k4096, 2082}, {&fslog::k4095, 2083}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout->pathField);
        std::vector<fslog::Entry> entries;
        for (size_t i = 0; i < c.records; ++i)
            entries.push_back({"/fs" + std::to_string(i), "/dev/d" + std::to_string(i), fslog::values(uint32_t(i))});
        const std::string log = fslog::log(*c.layout, entries);
        ASSERT_EQ(log.size(), 52u + 2083u * 8328u);
        tree.write("log/SOVFs.log", log);
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(out, kSuccess);
        EXPECT_TRUE(tree.read("log/SOVFs.log.n") == fslog::log(fslog::k255, entries))
            << "the short file differs from the expected bytes";
    }
}

// A write that fails after the output was created ends with -1 and no
// success lines (the partly written file is left).
TEST_F(VolRecFix, WriteFailureIsNotSuccess)
{
    tree.write("log/SOVFs.log", fslog::log(fslog::k4095, {{"/", "/dev/sda1", fslog::values(0)}}));
    // On Linux /dev/full opens normally but fails writes with ENOSPC. The link needs the log
    // directory, which the write above has made. Deleting the tree removes the link, not the
    // device.
    fs::create_symlink("/dev/full", outPath);
    EXPECT_EQ(run(), -1);
    // Even the struct size line must be held back until the writing has worked.
    EXPECT_EQ(out, "");
}

class FileWrappers : public ::testing::Test {
protected:
    TempTree tree;
    std::string file = tree.path("f");
};

TEST_F(FileWrappers, CreationDispositions)
{
    using namespace volrecfix;
    struct Case {
        DWORD disposition;
        bool existing;
        bool opens;
        std::string after; // the file's content after open and close
    };
    // CREATE_ALWAYS alone empties an existing file. CREATE_NEW refuses an existing file and
    // OPEN_EXISTING a missing one, without creating it. The values 0 and 5 are refused and leave
    // the old content alone.
    const Case cases[] = {
        {CREATE_NEW, false, true, ""},   {CREATE_NEW, true, false, "old"},  {CREATE_ALWAYS, false, true, ""},
        {CREATE_ALWAYS, true, true, ""}, {OPEN_EXISTING, false, false, ""}, {OPEN_EXISTING, true, true, "old"},
        {OPEN_ALWAYS, false, true, ""},  {OPEN_ALWAYS, true, true, "old"},  {0, true, false, "old"},
        {5, true, false, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << (c.existing ? " existing" : " missing"));
        fs::remove(file);
        if (c.existing)
            tree.write("f", "old");
        int fd = CreateFile(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(fs::exists(file), c.existing || c.opens);
        if (fs::exists(file)) {
            EXPECT_EQ(tree.read("f"), c.after);
        }
    }
}

TEST_F(FileWrappers, ReadOnlyAttributeAndAccess)
{
    using namespace volrecfix;
    mode_t old = ::umask(022);
    // The mode governs later opens: the descriptor that creates the file can write to it although
    // the mode is 0444.
    int fd = CreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY, nullptr);
    ::umask(old);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // Written through a write-only descriptor, which cannot read.
    DWORD count = 99;
    EXPECT_EQ(WriteFile(fd, "0123456789", 10, &count, nullptr), 1);
    EXPECT_EQ(count, 10u);
    char buf[4];
    count = 99;
    EXPECT_EQ(ReadFile(fd, buf, sizeof buf, &count, nullptr), 0);
    EXPECT_EQ(count, 0u) << "the delivered count is cleared even on failure";
    ::close(fd);

    // No access bits asked for: reading only.
    fd = CreateFile(file.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_GE(fd, 0);
    // The descriptor itself is read-only, so the write fails even for root, whom the file's mode
    // would not stop.
    EXPECT_EQ(WriteFile(fd, "x", 1, &count, nullptr), 0);
    ::close(fd);
}

TEST_F(FileWrappers, PositionRecordAndEndOfFile)
{
    using namespace volrecfix;
    tree.write("f", "0123456789");
    int fd = CreateFile(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    DWORD count = 0;
    OVERLAPPED at {};
    at.Offset = 6;
    // Reading at an offset also moves the descriptor. From 6 there are 10 - 6 = 4 bytes left; the
    // next read, without a record, starts at 10 and gets none. End of file is therefore success
    // with count 0, not a failure.
    EXPECT_EQ(ReadFile(fd, buf, 8, &count, &at), 1);
    EXPECT_EQ(count, 4u) << "a short count at the end of the file";
    EXPECT_EQ(std::string(buf, count), "6789");
    EXPECT_EQ(ReadFile(fd, buf, 8, &count, nullptr), 1);
    EXPECT_EQ(count, 0u);
    at.Offset = 1;
    EXPECT_EQ(ReadFile(fd, buf, 3, &count, &at), 1);
    EXPECT_EQ(std::string(buf, count), "123");
    ::close(fd);
}

} // namespace
