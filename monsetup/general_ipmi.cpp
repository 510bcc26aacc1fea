// General panel: the agent's two SNMP flags, the SNMP community it uses
// (chosen among those the SNMP daemon's configuration defines) and the rack
// ID. Everything is read (settings/general.h) before the window is built, so a
// failed read opens nothing.
#include "monsetup/general_ipmi.h"

#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"
#include "settings/general.h"

#include <newt.h>

void CheckBoxFunc1(newtComponent component, void *)
{
    const CheckRange &r = CheckboxStruct;
    if (r.components == nullptr || r.value == nullptr)
        return;
    const bool clear = *r.value == ' ';
    for (int32_t i = r.first; i <= r.last; ++i) {
        newtComponent box = r.components[i];
        if (clear) {
            newtCheckboxSetValue(box, ' ');
            // newt does not bring the mark of a box without the focus to the
            // terminal by itself.
            kit::repaintMark(box, ' ');
        }
        newtCheckboxSetFlags(box, NEWT_FLAG_DISABLED, clear ? NEWT_FLAGS_SET : NEWT_FLAGS_RESET);
    }
    // The drawing above moved the cursor; it belongs on the enable box.
    if (component != nullptr)
        kit::cursorBackTo(component);
    else
        newtRefresh();
}

namespace {

namespace general = settings::general;

// Component array slots. The permit box must follow the enable box directly:
// CheckboxStruct clears and disables exactly slot 1.
enum Slot {
    kEnableBox = 0,
    kPermitBox = 1,
    kCommunityLabel = 2,
    kCommunityList = 3,
    kRackLabel = 4,
    kRackEntry = 5,
    kOkButton = 6,
    kCancelButton = 7,
    kSlotCount = 8,
};

constexpr int kRackEntryWidth = 8;

// Panel state, valid while the panel is open (one panel runs at a time).
char enableMark = ' ';
char permitMark = ' ';

void ResetPanelState()
{
    enableMark = ' ';
    permitMark = ' ';
    CheckboxStruct = {};
}

void BuildGeneralComponents(newtComponent *c, const general::Loaded &s)
{
    enableMark = s.values.enable ? '*' : ' ';
    permitMark = s.values.permit ? '*' : ' ';
    c[kEnableBox] = newtCheckbox(-1, -1, kit::text("GENERAL_ENABLE_ID").c_str(), enableMark, nullptr, &enableMark);
    c[kPermitBox] = newtCheckbox(-1, -1, kit::text("GENERAL_PERMIT_ID").c_str(), permitMark, nullptr, &permitMark);
    if (!s.values.enable)
        newtCheckboxSetFlags(c[kPermitBox], NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    CheckboxStruct = {c, kPermitBox, kPermitBox, &enableMark};
    newtComponentAddCallback(c[kEnableBox], CheckBoxFunc1, nullptr);

    c[kCommunityLabel] = newtLabel(-1, -1, kit::text("GENERAL_SNMPC_ID").c_str());
    c[kCommunityList] = newtListbox(-1, -1, 1, NEWT_FLAG_RETURNEXIT);
    // A row's key is its position, which the model's list keeps equal to the
    // record's index. The list opens on the loaded position (a name may be
    // listed twice: the agent's own one added in front and the same name
    // further down).
    for (size_t i = 0; i < s.communities.size(); ++i)
        newtListboxAppendEntry(c[kCommunityList], s.communities[i].c_str(), kit::rowKey(static_cast<long>(i)));
    newtListboxSetCurrentByKey(c[kCommunityList], kit::rowKey(s.values.position));

    c[kRackLabel] = newtLabel(-1, -1, kit::text("GENERAL_RACK_ID").c_str());
    c[kRackEntry] = newtEntry(-1, -1, nullptr, kRackEntryWidth, nullptr, NEWT_FLAG_SCROLL);
    kit::setEntry(c[kRackEntry], s.values.rackId);
    c[kOkButton] = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c[kCancelButton] = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
}

newtGrid LayOutGeneralPanel(newtComponent *c)
{
    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    const int top = NEWT_ANCHOR_TOP;

    newtGrid flags = newtCreateGrid(1, 2);
    cell(flags, 0, 0, c[kEnableBox], {}, left);
    cell(flags, 0, 1, c[kPermitBox], {.left = 1, .top = 1}, left);

    newtGrid fields = newtCreateGrid(2, 2);
    cell(fields, 0, 0, c[kCommunityLabel], {}, top);
    cell(fields, 1, 0, c[kCommunityList], {.left = 1}, left);
    cell(fields, 0, 1, c[kRackLabel], {.top = 1}, left);
    cell(fields, 1, 1, c[kRackEntry], {.left = 1, .top = 1}, top);

    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, c[kOkButton], {.left = 3}, top);
    cell(buttons, 1, 0, c[kCancelButton], {.left = 3}, top);

    newtGrid outer = newtCreateGrid(1, 3);
    cell(outer, 0, 0, flags, {}, top);
    cell(outer, 0, 1, fields, {.top = 1}, left);
    cell(outer, 0, 2, buttons, {.top = 1}, top);
    return outer;
}

// The form loop: OK closes the panel unless the community choice is refused
// (the rack ID and the flags are written by then).
void RunGeneralPanel(newtComponent form, newtComponent *c, const general::Loaded &s)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c[kCancelButton]))
            return;
        // Anything else but OK (Enter in the list, F12) runs the form again.
        if (!ended.pressed(c[kOkButton]))
            continue;
        general::Values edited;
        edited.enable = enableMark == '*';
        edited.permit = permitMark == '*';
        edited.position = kit::currentKey(c[kCommunityList]);
        edited.community = general::ChosenName(s.communities, edited.position);
        edited.rackId = kit::entryText(c[kRackEntry]);
        if (general::Store(s, edited, kit::show))
            return;
    }
}

} // namespace

void GeneralPanel()
{
    kit::ScopedReset state(ResetPanelState);
    const auto read = general::Load();
    if (const auto *failed = std::get_if<settings::Message>(&read)) {
        kit::show(*failed);
        return;
    }
    const general::Loaded &loaded = std::get<general::Loaded>(read);

    newtComponent c[kSlotCount] {};
    newtkit::Form form;
    BuildGeneralComponents(c, loaded);
    newtGrid grid = LayOutGeneralPanel(c);
    newtFormAddComponents(form, c[kEnableBox], c[kPermitBox], c[kCommunityLabel], c[kCommunityList], c[kRackLabel],
                          c[kRackEntry], c[kOkButton], c[kCancelButton], nullptr);
    form.openWindow(grid, kit::text("TITTLE_GENERAL_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKeyCtrlA});
    RunGeneralPanel(form, c, loaded);
}
