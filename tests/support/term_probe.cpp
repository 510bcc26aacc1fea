// Test helper for term_driver_test: a small newt program whose screen and
// key handling the driver's self-test checks. Not product code.
//
//   term_probe RECORD            a form: listbox, check box, entry, button
//   term_probe RECORD --home-hotkey   the same with NEWT_KEY_HOME as a hot key
//   term_probe RECORD --chart    a colour chart of S-Lang's 16 colour names
//
// Every time the form returns, one line goes to RECORD:
//   n=<count> exit=<reason> focus=<component> list=<index> check=<c> entry=<text>
// and the label "Exit #<count>: <reason>" is shown. The Quit button ends the
// program with status 7, F12 with status 12.
#include <newt.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The position is the palette index the test expects: label F04 is drawn in kNames[4], blue, and
// read back as 4. Reordering the names breaks the chart test.
const char *const kNames[16] = {"black",      "red",           "green",      "brown",     "blue",        "magenta",
                                "cyan",       "lightgray",     "gray",       "brightred", "brightgreen", "yellow",
                                "brightblue", "brightmagenta", "brightcyan", "white"};

// Newt's colour fields and parameters are plain char *, so the const has to be cast away. The
// literals stay read-only and must not be written through the result.
char *s(const char *p) { return const_cast<char *>(p); }

// Distinct pairs, so the test can tell the parts apart by colour.
newtColors probeColours()
{
    // Starting from newt's own palette keeps a valid value in fields not set below. The pairs the
    // driver test checks are repeated there as palette indices, so change both together.
    newtColors c = newtDefaultColorPalette;
    c.rootFg = s("white");
    c.rootBg = s("blue");
    c.borderFg = s("black");
    c.borderBg = s("lightgray");
    c.windowFg = s("black");
    c.windowBg = s("lightgray");
    c.shadowFg = s("black");
    c.shadowBg = s("black");
    c.titleFg = s("red");
    c.titleBg = s("lightgray");
    c.buttonFg = s("black");
    c.buttonBg = s("cyan");
    c.actButtonFg = s("white");
    c.actButtonBg = s("red");
    c.checkboxFg = s("black");
    c.checkboxBg = s("lightgray");
    c.actCheckboxFg = s("yellow");
    c.actCheckboxBg = s("green");
    c.entryFg = s("brightgreen");
    c.entryBg = s("black");
    c.labelFg = s("brown");
    c.labelBg = s("lightgray");
    c.listboxFg = s("black");
    c.listboxBg = s("cyan");
    c.actListboxFg = s("yellow");
    c.actListboxBg = s("magenta");
    c.textboxFg = s("black");
    c.textboxBg = s("lightgray");
    c.actTextboxFg = s("black");
    c.actTextboxBg = s("cyan");
    c.helpLineFg = s("white");
    c.helpLineBg = s("black");
    c.rootTextFg = s("brightcyan");
    c.rootTextBg = s("blue");
    c.disabledEntryFg = s("gray");
    c.disabledEntryBg = s("black");
    c.compactButtonFg = s("black");
    c.compactButtonBg = s("lightgray");
    c.actSelListboxFg = s("brightred");
    c.actSelListboxBg = s("blue");
    c.selListboxFg = s("white");
    c.selListboxBg = s("brown");
    return c;
}

std::string keyName(int key)
{
    switch (key) {
    case NEWT_KEY_F12:
        return "F12";
    // Ctrl with a letter arrives as the letter's place in the alphabet: A is 1, O is 15. Escape is
    // 27.
    case 1:
        return "CtrlA";
    case 15:
        return "CtrlO";
    case 27:
        return "Escape";
    case NEWT_KEY_HOME:
        return "Home"; // also Ctrl-A: newt reads ^A as Home
    // Other keys are named by their code in hex, so 2 gives "key0x2". With a 32-bit int the
    // longest name is 5 + 8 characters and the terminator, which fits in 16.
    default: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "key0x%x", key);
        return buf;
    }
    }
}

// Draws one row of two labels for each colour, waits for the button and returns the exit status 0.
int chart(const char *record)
{
    newtInit();
    newtCls();
    newtSetColors(probeColours());
    // Custom colour set i: foreground i on black; 16 + i: black on background i.
    for (int i = 0; i < 16; ++i) {
        // For i = 4, set 4 is blue on black and set 20 is black on blue. The offset of 16 keeps
        // the two groups apart.
        newtSetColor(NEWT_COLORSET_CUSTOM(i), s(kNames[i]), s("black"));
        newtSetColor(NEWT_COLORSET_CUSTOM(16 + i), s("black"), s(kNames[i]));
    }
    newtOpenWindow(2, 2, 70, 18, "Colour chart");
    newtComponent form = newtForm(nullptr, nullptr, 0);
    for (int i = 0; i < 16; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "F%02d", i);
        // The label keeps its own copy of the text, which is why the buffer can be reused for the
        // second label.
        newtComponent l = newtLabel(1, i, text);
        newtLabelSetColors(l, NEWT_COLORSET_CUSTOM(i));
        std::snprintf(text, sizeof text, "B%02d", i);
        newtComponent b = newtLabel(6, i, text);
        newtLabelSetColors(b, NEWT_COLORSET_CUSTOM(16 + i));
        // The argument list is variadic and ends at the null pointer; without it newt would read
        // past the last component.
        newtFormAddComponents(form, l, b, nullptr);
    }
    // Labels take no focus, so the button has it from the start and a single Enter ends the form.
    newtComponent done = newtButton(20, 12, "Done");
    newtFormAddComponent(form, done);
    struct newtExitStruct es {};
    newtFormRun(form, &es);
    newtFormDestroy(form);
    // Gives the terminal back before the program ends. If the record cannot be opened below,
    // nothing is written and the status is still 0.
    newtFinished();
    if (FILE *f = std::fopen(record, "a")) {
        std::fprintf(f, "chart done\n");
        std::fclose(f);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Checked before newtInit, so the usage text goes to an ordinary terminal.
    if (argc < 2) {
        std::fprintf(stderr, "usage: term_probe RECORD [--chart]\n");
        return 2;
    }
    // Takes the locale from the environment the driver sets. It has to come before newtInit so
    // that newt starts in the right character set; the Japanese entry depends on it.
    std::setlocale(LC_ALL, "");
    const char *record = argv[1];
    if (argc > 2 && std::strcmp(argv[2], "--chart") == 0)
        return chart(record);
    bool homeHotKey = argc > 2 && std::strcmp(argv[2], "--home-hotkey") == 0;

    newtInit();
    newtCls();
    newtSetColors(probeColours());
    newtDrawRootText(0, 0, "Probe root text");
    newtPushHelpLine("Probe help line");
    // The size and the widget positions below fix the rows and columns that the driver test
    // expects.
    newtCenteredWindow(60, 16, "Probe window");

    static const char *const entries[] = {"Alpha",   "Bravo", "Charlie", "Delta", "Echo",
                                          "Foxtrot", "Golf",  "Hotel",   "India", "温度センサー"};
    // Five of the ten entries are visible, so the tests can page and scroll. RETURNEXIT makes
    // Enter in the list end the form.
    newtComponent list = newtListbox(1, 1, 5, NEWT_FLAG_RETURNEXIT | NEWT_FLAG_SCROLL);
    newtListboxSetWidth(list, 20);
    // The entry's data pointer carries its index as a number, cast back when the record is
    // written. It is never dereferenced.
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i)
        newtListboxAppendEntry(list, entries[i], reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    // Newt stores the current mark here through the pointer it is given, so the variable must live
    // as long as the form. Space switches between the two characters of " *".
    char checkValue = ' ';
    newtComponent check = newtCheckbox(1, 7, "Enable", ' ', " *", &checkValue);
    const char *entryValue = nullptr;
    newtComponent entry = newtEntry(1, 9, "", 20, &entryValue, NEWT_FLAG_SCROLL);
    newtComponent label = newtLabel(1, 11, "Exit #0: none                 ");
    newtComponent quit = newtButton(40, 10, "Quit");

    newtComponent form = newtForm(nullptr, nullptr, 0);
    // The order is also the Tab order: list, check box, entry, then Quit, as the label takes no
    // focus. The list comes first and so has the focus at the start.
    newtFormAddComponents(form, list, check, entry, label, quit, nullptr);
    // A hot key ends the form whichever component has the focus. F12 needs no call, because a newt
    // form created without flags already treats it as one.
    newtFormAddHotKey(form, 1);  // Ctrl-A
    newtFormAddHotKey(form, 15); // Ctrl-O
    newtFormAddHotKey(form, 27); // Escape
    // Without this a ^A, read as Home, goes to the focused component and moves the cursor in the
    // entry. With it the same key ends the form.
    if (homeHotKey)
        newtFormAddHotKey(form, NEWT_KEY_HOME);

    // Negative means keep going; only Quit and F12 set a status and so end the loop.
    int status = -1;
    for (int n = 1; status < 0; ++n) {
        struct newtExitStruct es {};
        newtFormRun(form, &es);
        std::string reason;
        // The reason tells which member of the union u is set, the key or the component, so it
        // must be tested before either is read.
        if (es.reason == newtExitStruct::NEWT_EXIT_HOTKEY) {
            reason = "hotkey:" + keyName(es.u.key);
            if (es.u.key == NEWT_KEY_F12)
                status = 12;
        } else if (es.reason == newtExitStruct::NEWT_EXIT_COMPONENT) {
            if (es.u.co == quit) {
                reason = "component:quit";
                status = 7;
            } else if (es.u.co == list) {
                reason = "component:list";
            } else if (es.u.co == entry) {
                reason = "component:entry";
            } else {
                reason = "component:other";
            }
        } else {
            reason = "other";
        }
        // Focus is recorded apart from the reason because a hot key ends the form without moving
        // it.
        newtComponent cur = newtFormGetCurrent(form);
        const char *focus = cur == list    ? "list"
                            : cur == check ? "check"
                            : cur == entry ? "entry"
                            : cur == quit  ? "quit"
                                           : "other";
        int index = static_cast<int>(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
        // Opened and closed in every round, so the line is in the file before the label changes. A
        // test that has seen "Exit #n" relies on this order.
        if (FILE *f = std::fopen(record, "a")) {
            std::fprintf(f, "n=%d exit=%s focus=%s list=%d check=%c entry=%s\n", n, reason.c_str(), focus, index,
                         checkValue, newtEntryGetValue(entry));
            std::fclose(f);
        }
        char text[64];
        // Padding the reason to 20 columns blanks out what a longer one left, as when
        // "hotkey:Home" follows "component:list".
        std::snprintf(text, sizeof text, "Exit #%d: %-20s", n, reason.c_str());
        newtLabelSetText(label, text);
        // Puts the label on the screen now; after the last round no further form run would draw
        // it.
        newtRefresh();
    }
    // The form frees its components, so the entry's value and the list's index have to be read
    // before this.
    newtFormDestroy(form);
    newtPopWindow();
    newtFinished();
    return status;
}
