#include "kit/autowin.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

// newtEntrySetFlags is wrapped at link time so the callback's effect on each
// component can be observed without a screen.
namespace {
struct FlagCall {
    newtComponent component;
    int flags;
    newtFlagsSense sense;
};
std::vector<FlagCall> g_calls;
} // namespace

extern "C" void __wrap_newtEntrySetFlags(newtComponent co, int flags, enum newtFlagsSense sense)
{
    g_calls.push_back({co, flags, sense});
}

namespace {

TEST(EntryNumricFilter, AcceptsExactlyTheNumberKeys)
{
    struct Case {
        int key;
        bool accepted;
    };
    const Case cases[] = {
        {'0', true},
        {'5', true},
        {'9', true},
        {'-', true},
        {NEWT_KEY_UP, true},
        {NEWT_KEY_DOWN, true},
        {NEWT_KEY_LEFT, true},
        {NEWT_KEY_RIGHT, true},
        {NEWT_KEY_BKSPC, true},
        {NEWT_KEY_DELETE, true},
        {NEWT_KEY_HOME, true},
        {NEWT_KEY_END, true},
        {'+', false},
        {'.', false},
        {' ', false},
        {'a', false},
        {'Z', false},
        {'\t', false},
        {'\r', false},
        {'/', false},
        {':', false},
        {0xB2, false} /* superscript two in Latin-1 */,
        {0x8003, false},
        {NEWT_KEY_INSERT, false},
        {NEWT_KEY_PGUP, false},
        {NEWT_KEY_PGDN, false},
        {NEWT_KEY_F1, false},
        {NEWT_KEY_F12, false},
        {-1, false},
        {0x100 + '5', false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EntryNumricFilter(nullptr, nullptr, c.key, 0), c.accepted ? c.key : 0) << "key " << c.key;
}

TEST(EntryNumricFilter, TypingOneAndAHalfDropsThePoint)
{
    std::string typed;
    for (char ch : std::string("-1.5+2"))
        if (EntryNumricFilter(nullptr, nullptr, ch, 0) != 0)
            typed += ch;
    EXPECT_EQ(typed, "-152");
}

class CheckButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        for (size_t i = 0; i < comps.size(); ++i)
            comps[i] = reinterpret_cast<newtComponent>(&markers[i]);
        CheckStruct = {comps.data(), 2, 5, &value};
    }
    void TearDown() override { CheckStruct = {}; }

    std::vector<newtComponent> touched(newtFlagsSense sense) const
    {
        std::vector<newtComponent> out;
        for (const FlagCall &c : g_calls) {
            EXPECT_EQ(c.flags, NEWT_FLAG_DISABLED);
            EXPECT_EQ(c.sense, sense);
            out.push_back(c.component);
        }
        return out;
    }

    std::array<int, 8> markers {};
    std::array<newtComponent, 8> comps {};
    char value = ' ';
};

TEST_F(CheckButton, ClearMasterDisablesExactlyTheRange)
{
    value = ' ';
    CheckButtonFunc(nullptr, nullptr);
    EXPECT_EQ(touched(NEWT_FLAGS_SET), (std::vector<newtComponent> {comps[2], comps[3], comps[4], comps[5]}));
}

TEST_F(CheckButton, AnyOtherValueEnables)
{
    for (char v : {'*', 'x'}) {
        g_calls.clear();
        value = v;
        CheckButtonFunc(nullptr, nullptr);
        EXPECT_EQ(touched(NEWT_FLAGS_RESET), (std::vector<newtComponent> {comps[2], comps[3], comps[4], comps[5]}));
    }
}

TEST_F(CheckButton, EmptyRangeTouchesNothing)
{
    CheckStruct.first = 4;
    CheckStruct.last = 3;
    CheckButtonFunc(nullptr, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

} // namespace
