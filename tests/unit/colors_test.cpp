#include "kit/colors.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Field {
    const char *name;
    char *newtColors::*member;
};

// One argument yields both the text for the failure trace and the member pointer, so the two
// cannot name different fields.
#define SOV_FIELD(x)                                                                                                   \
    {                                                                                                                  \
#x, &newtColors::x                                                                                             \
    }
const Field kFields[] = {
    SOV_FIELD(rootFg),          SOV_FIELD(rootBg),          SOV_FIELD(borderFg),        SOV_FIELD(borderBg),
    SOV_FIELD(windowFg),        SOV_FIELD(windowBg),        SOV_FIELD(shadowFg),        SOV_FIELD(shadowBg),
    SOV_FIELD(titleFg),         SOV_FIELD(titleBg),         SOV_FIELD(buttonFg),        SOV_FIELD(buttonBg),
    SOV_FIELD(actButtonFg),     SOV_FIELD(actButtonBg),     SOV_FIELD(checkboxFg),      SOV_FIELD(checkboxBg),
    SOV_FIELD(actCheckboxFg),   SOV_FIELD(actCheckboxBg),   SOV_FIELD(entryFg),         SOV_FIELD(entryBg),
    SOV_FIELD(labelFg),         SOV_FIELD(labelBg),         SOV_FIELD(listboxFg),       SOV_FIELD(listboxBg),
    SOV_FIELD(actListboxFg),    SOV_FIELD(actListboxBg),    SOV_FIELD(textboxFg),       SOV_FIELD(textboxBg),
    SOV_FIELD(actTextboxFg),    SOV_FIELD(actTextboxBg),    SOV_FIELD(helpLineFg),      SOV_FIELD(helpLineBg),
    SOV_FIELD(rootTextFg),      SOV_FIELD(rootTextBg),      SOV_FIELD(emptyScale),      SOV_FIELD(fullScale),
    SOV_FIELD(disabledEntryFg), SOV_FIELD(disabledEntryBg), SOV_FIELD(compactButtonFg), SOV_FIELD(compactButtonBg),
    SOV_FIELD(actSelListboxFg), SOV_FIELD(actSelListboxBg), SOV_FIELD(selListboxFg),    SOV_FIELD(selListboxBg),
};
#undef SOV_FIELD
// Dividing by the pointer size counts the members, which works because newtColors holds nothing
// but char pointers; a member added to the struct stops the build here.
static_assert(sizeof kFields / sizeof kFields[0] == sizeof(newtColors) / sizeof(char *), "every pair listed");

std::string show(const char *colour) { return colour != nullptr ? colour : "(null)"; }

TEST(LauncherColors, TheConsoleTableWithTwoPairsChanged)
{
    // The tool menu's own values; every other pair is the console's.
    struct Changed {
        char *newtColors::*member;
        const char *launcher;
        const char *console;
    };
    // A nullptr here means that the launcher's member must itself be null, since show() turns both
    // sides into the same text.
    const Changed changed[] = {
        {&newtColors::textboxFg, "black", "blue"},
        {&newtColors::textboxBg, "lightgray", "lightgray"},
        {&newtColors::compactButtonFg, nullptr, "black"},
        {&newtColors::compactButtonBg, nullptr, "brown"},
    };
    const newtColors launcher = LauncherColors();
    for (const Field &f : kFields) {
        SCOPED_TRACE(f.name);
        // Stays null for a member without an entry, which selects the comparison of the two tables
        // below.
        const Changed *c = nullptr;
        for (const Changed &x : changed)
            if (x.member == f.member)
                c = &x;
        if (c != nullptr) {
            EXPECT_EQ(show(launcher.*f.member), show(c->launcher));
            // Deriving the menu's table leaves the console's alone.
            EXPECT_EQ(show(myColors.*f.member), show(c->console));
        } else {
            EXPECT_EQ(show(launcher.*f.member), show(myColors.*f.member));
        }
    }
}

} // namespace
