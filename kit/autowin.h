// Dialog kit shared by the panels: message box, choice among buttons, the
// master-check-box callback and the numeric entry filter.
#pragma once

#include <cstdint>
#include <newt.h>

// A master check box and the run of components that follow it.
struct CheckRange {
    newtComponent *components; // array owned by the panel
    int32_t first;             // first dependent index
    int32_t last;              // last dependent index, inclusive
    char *value;               // the master's value: '*' ticked, ' ' clear
};

// Dependents are entries (applied by CheckButtonFunc).
extern CheckRange CheckStruct;
// Dependents are check boxes (the General panel's own callback).
extern CheckRange CheckboxStruct;

// Shows the message above one button; closes only on that button.
void msgWindow(const char *title, const char *button, const char *message);

// Shows the text above the buttons (which the call's form destroys) and
// returns the component that ended the form: a button, null after Ctrl+O,
// or the form itself after F12.
newtComponent SelectFromButtons(const char *title, const char *text, newtComponent *buttons, int count);

// Disables the dependents of CheckStruct when its master is clear, enables
// them otherwise.
void CheckButtonFunc(newtComponent component, void *data);

// Accepts digits, '-', and the cursor and editing keys; refuses the rest.
int EntryNumricFilter(newtComponent entry, void *data, int key, int cursor);
