#include "launcher/menu.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A scratch bin/ with one program file in it: a script that notes the
// command it was started as and ends with the status asked for.
class StartToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = sovtest::makeScratchDir("sov-launcher");
        ASSERT_FALSE(dir_.empty());
        writeProgram("#!/bin/sh", 0);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void writeProgram(const std::string &interpreter, int status) const
    {
        std::ofstream(program()) << interpreter << "\necho \"$0\" >> '" << dir_ << "/ran'\nexit " << status << "\n";
        std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
    }
    std::string program() const { return dir_ + "/SOVpwrctl"; }
    std::string missing() const { return dir_ + "/xmaintutil"; }

    // The commands the program was started as, one a line.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        std::ifstream f(dir_ + "/ran");
        for (std::string line; std::getline(f, line);)
            out.push_back(line);
        std::filesystem::remove(dir_ + "/ran");
        return out;
    }

private:
    std::string dir_;
};

TEST_F(StartToolTest, MissingProgramStartsNothing)
{
    ExistenceFile existence;
    EXPECT_EQ(StartTool(missing().c_str(), existence), ToolStart::NotSupported);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(existence.fd(), -1);
}

TEST_F(StartToolTest, OnlyAShellThatCannotStartIsAFailure)
{
    struct Case {
        int shell; // what system() returns
        ToolStart result;
    };
    const Case cases[] = {
        {0, ToolStart::Ran},
        {1 << 8, ToolStart::Ran},   // the tool ended with status 1
        {127 << 8, ToolStart::Ran}, // the shell could not run it
        {-1, ToolStart::ShellFailed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RunOfShellResult(c.shell), c.result) << c.shell;

    // The runs themselves: the program is the shell's command, whatever its
    // status; one the shell cannot run (its interpreter is missing) is a run
    // too.
    struct Run {
        const char *interpreter;
        int status;
        std::vector<std::string> commands;
    };
    const Run runs[] = {
        {"#!/bin/sh", 0, {program()}},
        {"#!/bin/sh", 1, {program()}},
        {"#!/sov-no-such-interpreter", 0, {}},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(std::string(r.interpreter) + " " + std::to_string(r.status));
        writeProgram(r.interpreter, r.status);
        ExistenceFile existence;
        EXPECT_EQ(StartTool(program().c_str(), existence), ToolStart::Ran);
        EXPECT_EQ(commands(), r.commands);
    }
}

TEST_F(StartToolTest, ProgramFileIsHeldOpenUntilTheMenuLeaves)
{
    int fd = -1;
    {
        ExistenceFile existence;
        ASSERT_EQ(StartTool(program().c_str(), existence), ToolStart::Ran);
        fd = existence.fd();
        ASSERT_GE(fd, 0);
        struct stat held {
        }, file {};
        ASSERT_EQ(::fstat(fd, &held), 0);
        ASSERT_EQ(::stat(program().c_str(), &file), 0);
        EXPECT_EQ(held.st_ino, file.st_ino);
    }
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(LauncherTools, NeverReachesPastTheTable)
{
    // Counts are held between 0 and the 4 entries of the table: -1 gives 0 and 5 gives 4.
    const std::pair<int32_t, size_t> cases[] = {{-1, 0}, {0, 0}, {3, 3}, {4, 4}, {5, 4}, {INT32_MAX, 4}};
    for (auto [count, size] : cases)
        EXPECT_EQ(LauncherTools(count).size(), size) << count;
    EXPECT_EQ(LauncherTools(ToolCount(1)).size(), 3u);
    EXPECT_EQ(LauncherTools(ToolCount(2)).back().program, std::string(SOV_AGENT_DIR) + "/bin/xmaintutil");
}

} // namespace
