#include "kit/autowin.h"

#include "kit/newtkit.h"

#include <cctype>

CheckRange CheckStruct {};
CheckRange CheckboxStruct {};

void msgWindow(const char *title, const char *button, const char *message)
{
    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, message);
    newtComponent ok = newtButton(-1, -1, button);

    newtGrid messageGrid = newtCreateGrid(1, 1);
    newtGridSetField(messageGrid, 0, 0, NEWT_GRID_COMPONENT, label, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGrid buttonGrid = newtCreateGrid(1, 1);
    newtGridSetField(buttonGrid, 0, 0, NEWT_GRID_COMPONENT, ok, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGrid grid = newtCreateGrid(1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_SUBGRID, messageGrid, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, buttonGrid, 0, 1, 0, 0, NEWT_ANCHOR_TOP, 0);

    newtFormAddComponents(form, label, ok, nullptr);
    form.openWindow(grid, title);
    newtFormAddHotKey(form, newtkit::kCtrlA);
    newtFormAddHotKey(form, newtkit::kCtrlO);

    while (newtRunForm(form) != ok) {
    }
}

newtComponent SelectFromButtons(const char *title, const char *text, newtComponent *buttons, int count)
{
    newtkit::Form form;
    newtComponent label = newtLabel(-1, -1, text != nullptr ? text : "  ");
    newtGrid grid = newtCreateGrid(count > 0 ? count : 1, 2);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, label, 0, 0, 0, 0, NEWT_ANCHOR_LEFT, 0);
    for (int i = 0; i < count; ++i)
        newtGridSetField(grid, i, 1, NEWT_GRID_COMPONENT, buttons[i], 0, 1, 0, 0, NEWT_ANCHOR_LEFT, 0);

    newtFormAddComponent(form, label);
    for (int i = 0; i < count; ++i)
        newtFormAddComponent(form, buttons[i]);
    form.openWindow(grid, title != nullptr ? title : " ");
    newtFormAddHotKey(form, newtkit::kCtrlO);

    return newtRunForm(form);
}

void CheckButtonFunc(newtComponent, void *)
{
    const CheckRange &r = CheckStruct;
    if (r.components == nullptr || r.value == nullptr)
        return;
    enum newtFlagsSense sense = *r.value == ' ' ? NEWT_FLAGS_SET : NEWT_FLAGS_RESET;
    for (int32_t i = r.first; i <= r.last; ++i)
        newtEntrySetFlags(r.components[i], NEWT_FLAG_DISABLED, sense);
}

int EntryNumricFilter(newtComponent, void *, int key, int)
{
    if (key >= 0 && key <= 255 && std::isdigit(key))
        return key;
    if (key == '-')
        return key;
    if (key == NEWT_KEY_UP || key == NEWT_KEY_DOWN)
        return key;
    if (key >= NEWT_KEY_LEFT && key <= NEWT_KEY_END)
        return key;
    return 0;
}
