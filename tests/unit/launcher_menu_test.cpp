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

std::vector<std::string> g_commands;
int g_shellResult = 0;
int fakeShell(const char *command)
{
    g_commands.push_back(command);
    return g_shellResult;
}

// A scratch bin/ with one program file in it.
class StartToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = sovtest::makeScratchDir("sov-launcher");
        ASSERT_FALSE(dir_.empty());
        std::ofstream(program()) << "#!/bin/sh\n";
        g_commands.clear();
        g_shellResult = 0;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string program() const { return dir_ + "/SOVpwrctl"; }
    std::string missing() const { return dir_ + "/xmaintutil"; }

private:
    std::string dir_;
};

TEST_F(StartToolTest, MissingProgramStartsNothing)
{
    ExistenceFile existence;
    EXPECT_EQ(StartTool(missing().c_str(), existence, fakeShell), ToolStart::NotSupported);
    EXPECT_TRUE(g_commands.empty());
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shell);
        g_commands.clear();
        g_shellResult = c.shell;
        ExistenceFile existence;
        EXPECT_EQ(StartTool(program().c_str(), existence, fakeShell), c.result);
        EXPECT_EQ(g_commands, std::vector<std::string> {program()});
    }
}

TEST_F(StartToolTest, ProgramFileIsHeldOpenUntilTheMenuLeaves)
{
    int fd = -1;
    {
        ExistenceFile existence;
        ASSERT_EQ(StartTool(program().c_str(), existence, fakeShell), ToolStart::Ran);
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
    const std::pair<int32_t, size_t> cases[] = {{-1, 0}, {0, 0}, {3, 3}, {4, 4}, {5, 4}, {INT32_MAX, 4}};
    for (auto [count, size] : cases)
        EXPECT_EQ(LauncherTools(count).size(), size) << count;
    EXPECT_EQ(LauncherTools(ToolCount(1)).size(), 3u);
    EXPECT_EQ(LauncherTools(ToolCount(2)).back().program, std::string(SOV_AGENT_DIR) + "/bin/xmaintutil");
}

} // namespace
