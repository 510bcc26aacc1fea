#include "kit/colors.h"

namespace {
char *c(const char *name) { return const_cast<char *>(name); }
} // namespace

struct newtColors myColors = {
    c("white"),     c("black"),     // root
    c("black"),     c("lightgray"), // border
    c("yellow"),    c("lightgray"), // window
    c("yellow"),    c("black"),     // shadow
    c("yellow"),    c("blue"),      // title
    c("yellow"),    c("blue"),      // button
    c("black"),     c("brown"),     // active button
    c("blue"),      c("lightgray"), // check box
    c("black"),     c("brown"),     // active check box
    c("lightgray"), c("blue"),      // entry
    c("black"),     c("lightgray"), // label
    c("white"),     c("blue"),      // listbox
    c("black"),     c("brown"),     // active listbox
    c("blue"),      c("lightgray"), // textbox
    c("yellow"),    c("blue"),      // active textbox
    c("gray"),      c("lightgray"), // help line
    c("yellow"),    c("black"),     // root text
    c("white"),     c("blue"),      // empty scale, full scale
    c("gray"),      c("lightgray"), // disabled entry
    c("black"),     c("brown"),     // compact button
    nullptr,        nullptr,        // active selected listbox
    nullptr,        nullptr,        // selected listbox
};

struct newtColors LauncherColors()
{
    struct newtColors colors = myColors;
    colors.textboxFg = c("black");
    colors.textboxBg = c("lightgray");
    colors.compactButtonFg = nullptr;
    colors.compactButtonBg = nullptr;
    return colors;
}
