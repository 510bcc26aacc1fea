#include "core/common_ctl.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

namespace {

const std::string kAgentKey = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT";

// Resumes one character after each hit, so overlapping occurrences count too.
size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++n;
    return n;
}

TEST(GetCurrentVersion, MapsTheVersionText)
{
    struct Case {
        const char *file; // value file content, null for none
        int result;
        int32_t code;
        const char *logged;
    };
    // Texts that merely begin with 3.8 or 3.9 are accepted, so 3.90 gives code 2, while 3.10
    // matches neither. A value too long for the buffer fails as a read error even though it starts
    // with 3.9.
    const Case cases[] = {
        {"SZ      3.8\n", 1, 1, nullptr},
        {"SZ      3.8.1\n", 1, 1, nullptr},
        {"SZ      3.9\n", 1, 2, nullptr},
        {"SZ      3.90\n", 1, 2, nullptr},
        {"SZ      3.10\n", 0, 99, "The current version is not V3.8 or V3.9"},
        {"SZ      4.0\n", 0, 99, "The current version is not V3.8 or V3.9"},
        {"SZ      \n", 0, 99, "The current version is not V3.8 or V3.9"},
        {"SZ      3.9 and a text longer than the 32 bytes asked for\n", 0, 99, "RegQueryValueEx error"},
        {"garbage", 0, 99, "RegQueryValueEx error"},
        {nullptr, 0, 99, "RegQueryValueEx error"},
    };
    for (const Case &c : cases) {
        TempTree tree;
        // Writing another value below the agent key makes the key itself exist, so the case
        // without a version file tests a missing value and not a missing key.
        tree.write(kAgentKey + "/CPL/V_CPLTABVIEW", "DWORD   0\n");
        if (c.file != nullptr)
            tree.write(kAgentKey + "/V_CURRENTVERSION", c.file);
        // 99 is a marker: the failing cases expect it back, which shows that a failure leaves the
        // caller's variable untouched.
        int32_t code = 99;
        EXPECT_EQ(GetCurrentVersion(&code), c.result) << (c.file ? c.file : "(none)");
        EXPECT_EQ(code, c.code) << (c.file ? c.file : "(none)");
        std::string log = tree.log();
        if (c.logged != nullptr) {
            EXPECT_NE(log.find(std::string("common_ctl:")), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("level=0x2 "), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST(GetCurrentVersion, MissingKey)
{
    TempTree tree;
    int32_t code = 7;
    EXPECT_EQ(GetCurrentVersion(&code), 0);
    EXPECT_EQ(code, 7);
    EXPECT_NE(tree.log().find("can't open registry for getting CurrentVersion!"), std::string::npos);
}

TEST(GetRegValue, TestsBitsOfCplTabView)
{
    struct Case {
        const char *value;
        int mask64;
        int mask128;
    };
    // 192 is 128 + 64, so both masks answer 1; 63 and 256 have bits set, but neither of these two.
    const Case cases[] = {
        {"192", 1, 1}, {"255", 1, 1}, {"64", 1, 0}, {"128", 0, 1}, {"63", 0, 0}, {"0", 0, 0}, {"256", 0, 0},
    };
    for (const Case &c : cases) {
        TempTree tree;
        tree.write(kAgentKey + "/CPL/V_CPLTABVIEW", std::string("DWORD   ") + c.value + "\n");
        EXPECT_EQ(GetRegValue(64), c.mask64) << c.value;
        EXPECT_EQ(GetRegValue(128), c.mask128) << c.value;
        // Each mask that answers 0 logs one line: for "64" that is (1 - 1) + (1 - 0) = 1, for "63"
        // it is 2.
        EXPECT_EQ(count(tree.log(), "dwCheckFlag isn't equal to dwTagView."),
                  static_cast<size_t>((1 - c.mask64) + (1 - c.mask128)))
            << c.value;
    }
}

TEST(GetRegValue, FailuresCountAsZero)
{
    {
        TempTree tree;
        EXPECT_EQ(GetRegValue(64), 0);
        EXPECT_EQ(GetRegValue(128), 0);
        EXPECT_EQ(count(tree.log(), "Open registry failed. "), 2u);
    }
    {
        TempTree tree;
        // Creates the CPL key without the value asked for, so opening succeeds and the failure
        // comes from reading the value.
        tree.write(kAgentKey + "/CPL/V_OTHER", "DWORD   1\n");
        EXPECT_EQ(GetRegValue(64), 0);
        EXPECT_EQ(count(tree.log(), "Get registry value failed."), 1u);
    }
    {
        TempTree tree;
        // The digits before the x do not count: a number with trailing text is a failed read, not
        // 12.
        tree.write(kAgentKey + "/CPL/V_CPLTABVIEW", "DWORD   12x\n");
        EXPECT_EQ(GetRegValue(64), 0);
        EXPECT_EQ(count(tree.log(), "Get registry value failed."), 1u);
    }
}

} // namespace
