// The numeric entries' key filter. The master check box's effect on its
// range is seen on a real screen (tests/tui/console_kit_test.cpp).
#include "kit/autowin.h"

#include <gtest/gtest.h>

#include <string>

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
    // An accepted key comes back unchanged and a refused one as 0. The entry 0x100 + '5' is 309,
    // whose low byte is '5', so a filter that cut the key down to a char would wrongly accept it.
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

} // namespace
