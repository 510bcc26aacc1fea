// Package test helper: opens the installed console the way an administrator
// does (the program on PATH, at a terminal), checks that its menu is drawn,
// closes it and checks that it ended well. Run inside the package test's
// sandbox, where the stand-in package's core service is running.
//   console_check <program>
#include "tests/support/term_driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string g_program;

TEST(InstalledConsole, OpensItsMenuAndCloses)
{
    auto t = sovtest::Term::start({g_program});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->waitText("Monitoring Settings")) << t->screen();
    EXPECT_TRUE(t->contains("Close")) << t->screen();
    EXPECT_FALSE(t->contains("Please confirm SOVcoresrv is running!")) << t->screen();
    t->send(sovtest::keys::CtrlA);
    EXPECT_EQ(t->waitExit(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: console_check <program>\n");
        return 2;
    }
    g_program = argv[1];
    return RUN_ALL_TESTS();
}
