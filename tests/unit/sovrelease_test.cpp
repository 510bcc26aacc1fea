// sovrelease: the version line from the first line of a value file.
#include "tests/unit/temp_tree.h"
#include "tools/sovrelease.h"

#include <gtest/gtest.h>

namespace {

// A status of 0 means a version line was printed and 2 that the first line was too short to hold
// one. The remaining result, 1 for a missing file, has its own test below.
struct Case {
    const char *name;
    std::string file;
    std::string out;
    int status;
};

TEST(SovRelease, FirstLineToVersionLine)
{
    const std::string unknown = "SORVANE/HostWarden Version unknown\n";
    // The version is cut out by position: offset 8 is the major digit, offsets 10 and 11 the minor
    // part, and the dot is printed whatever offset 9 holds. In "SZ      3.9\n" the line end sits
    // at offset 11 and is copied as the second minor character, so the output ends in two
    // newlines.
    const Case cases[] = {
        {"version 3.80", "SZ      3.80\n", "SORVANE/HostWarden Version 3.80\n", 0},
        {"line end is the last character", "SZ      3.9\n", "SORVANE/HostWarden Version 3.9\n\n", 0},
        {"no line end", "SZ      3.80", "SORVANE/HostWarden Version 3.80\n", 0},
        {"offset 9 is not looked at", "SZ      4x12\n", "SORVANE/HostWarden Version 4.12\n", 0},
        {"only the first line counts", "SZ      3.80 and a text longer than the buffer\nSZ      9.99\n",
         "SORVANE/HostWarden Version 3.80\n", 0},
        {"eleven characters", "SZ      3.8", unknown, 2},
        {"short first line, version below it", "SZ      3\n.80\n", unknown, 2},
        {"empty file", "", unknown, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.write("V_CURRENTVERSION", c.file);
        ::testing::internal::CaptureStdout();
        int status = sovrelease::ReportVersion(tree.path("V_CURRENTVERSION"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(status, c.status);
    }
}

TEST(SovRelease, MissingValueFileIsNotInstalled)
{
    TempTree tree;
    ::testing::internal::CaptureStdout();
    int status = sovrelease::ReportVersion(tree.path("registry/V_CURRENTVERSION"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SORVANE/HostWarden is not installed\n");
    EXPECT_EQ(status, 1);
}

} // namespace
