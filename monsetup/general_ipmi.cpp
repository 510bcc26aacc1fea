// General panel: the agent's two SNMP flags, the SNMP community it uses
// (chosen among those the SNMP daemon's configuration defines) and the rack
// ID. Everything is read before the window is built, so a failed read leaves
// nothing to release but the community list; OK writes through the SNMP and
// rack settings service.
#include "general_ipmi.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <newt.h>

// ---- Decisions -------------------------------------------------------------

namespace {

constexpr const char *kDefaultCommunity = "public";
constexpr size_t kRackIdMax = SOV_RACK_ID_SIZE - 1;

// Copies a name into a record's field, always NUL-terminated.
void setName(SOV_COMMUNITY &record, std::string_view name)
{
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
}

std::string_view nameOf(const SOV_COMMUNITY &record) { return {record.name, strnlen(record.name, sizeof record.name)}; }

} // namespace

SOV_SNMP_FLAGS GeneralFlagsShown(SOV_SNMP_FLAGS stored)
{
    if (stored.enable == 0)
        stored.permit = 0;
    return stored;
}

SOV_SNMP_FLAGS GeneralFlagsOf(char enableMark, char permitMark)
{
    const bool enable = enableMark == '*';
    return {enable ? 1 : 0, enable && permitMark == '*' ? 1 : 0};
}

std::string GeneralRackIdOf(std::string_view entry) { return std::string(entry.substr(0, kRackIdMax)); }

bool GeneralAddInFront(CommunityList &list, const char *name)
{
    // From the C library's heap: FreeCommnityStruct frees it with the rest.
    auto *record = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
    if (record == nullptr)
        return false;
    setName(*record, name != nullptr ? name : "");
    record->index = 0;
    record->next = list.head;
    for (SOV_COMMUNITY *r = list.head; r != nullptr; r = r->next)
        r->index += 1;
    list.head = record;
    return true;
}

std::vector<std::pair<long, std::string>> GeneralListRows(const SOV_COMMUNITY *head)
{
    std::vector<std::pair<long, std::string>> rows;
    for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next)
        rows.emplace_back(r->index, std::string(nameOf(*r)));
    return rows;
}

std::string GeneralChosenName(const SOV_COMMUNITY *head, long position)
{
    for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next)
        if (r->index == position)
            return std::string(nameOf(*r));
    return kDefaultCommunity;
}

GeneralLoadResult GeneralLoad(GeneralSettings &s)
{
    s.rackId.fill('\0');
    if (GetCurrentRackId(s.rackId.data()) == 1)
        return GeneralLoadResult::ReadFailed;
    // The service fills what it reads; the buffer always ends in a NUL.
    s.rackId.back() = '\0';

    s.flags = {0, 0};
    if (GetSnmpFlagsfromReg(&s.flags) == 1)
        return GeneralLoadResult::ReadFailed;
    s.flags = GeneralFlagsShown(s.flags);

    auto *first = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
    if (first == nullptr)
        return GeneralLoadResult::NoMemory;
    first->next = nullptr;
    s.communities.head = first;
    if (GetCommunityNamefromConf(first) == 0) {
        setName(*first, kDefaultCommunity);
        first->index = 0;
    }

    s.current.fill('\0');
    if (GetCommunityNamefromReg(s.current.data()) == 1)
        return GeneralLoadResult::ReadFailed;
    s.current.back() = '\0';

    s.position = 0;
    s.added = false;
    if (TestCurrentSameasBefore(s.current.data(), s.communities.head, &s.position) != 0) {
        if (!GeneralAddInFront(s.communities, s.current.data()))
            return GeneralLoadResult::NoMemory;
        s.position = 0;
        s.added = true;
    }
    return GeneralLoadResult::Loaded;
}

bool GeneralWritePass(const GeneralOkInput &in, const std::function<void(GeneralNotice)> &notify)
{
    const bool enabled = in.enableMark == '*';
    // A refused OK writes nothing: the choice is judged before any write.
    if (enabled && in.added && in.position == 0) {
        notify(GeneralNotice::NotContained);
        return false;
    }

    const std::string rackId = GeneralRackIdOf(in.rackEntry);
    if (ApplyRackmount(rackId.c_str()) == 1)
        notify(GeneralNotice::WriteFailed);

    const SOV_SNMP_FLAGS flags = GeneralFlagsOf(in.enableMark, in.permitMark);
    if (SetSnmpFlagstoReg(&flags) == 1)
        notify(GeneralNotice::WriteFailed);

    if (!enabled)
        return true;
    const std::string name = GeneralChosenName(in.head, in.position);
    if (SetCommunityNametoReg(name.c_str()) == 1)
        notify(GeneralNotice::WriteFailed);
    return true;
}

// ---- Screen ----------------------------------------------------------------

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
constexpr const char *kNotContained = "The current community name isn't contained in snmpd.conf.";

// Panel state, valid while the panel is open (one panel runs at a time).
char enableMark = ' ';
char permitMark = ' ';

void ResetPanelState()
{
    enableMark = ' ';
    permitMark = ' ';
    CheckboxStruct = {};
}

void ShowNotice(GeneralNotice notice)
{
    if (notice == GeneralNotice::WriteFailed) {
        kit::errorMessage("HWERR_OPEN_ID");
        return;
    }
    const std::string title = kit::text("TITTLE_GENERAL_ID");
    msgWindow(title.c_str(), kit::kOkLabel, kNotContained);
}

void ShowNoMemory()
{
    // The catalogue format is a file's text: its one "%s" is filled here, not
    // by printf.
    std::string message = kit::text("FUNC_CALL_ERR");
    if (size_t at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, "malloc");
    message.resize(std::min<size_t>(message.size(), 99)); // the message buffer's 100 bytes
    msgWindow("Error", kit::kOkLabel, message.c_str());
}

void BuildGeneralComponents(newtComponent *c, const GeneralSettings &s)
{
    enableMark = s.flags.enable != 0 ? '*' : ' ';
    permitMark = s.flags.permit != 0 ? '*' : ' ';
    c[kEnableBox] = newtCheckbox(-1, -1, kit::text("GENERAL_ENABLE_ID").c_str(), enableMark, nullptr, &enableMark);
    c[kPermitBox] = newtCheckbox(-1, -1, kit::text("GENERAL_PERMIT_ID").c_str(), permitMark, nullptr, &permitMark);
    if (s.flags.enable == 0)
        newtCheckboxSetFlags(c[kPermitBox], NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    CheckboxStruct = {c, kPermitBox, kPermitBox, &enableMark};
    newtComponentAddCallback(c[kEnableBox], CheckBoxFunc1, nullptr);

    c[kCommunityLabel] = newtLabel(-1, -1, kit::text("GENERAL_SNMPC_ID").c_str());
    c[kCommunityList] = newtListbox(-1, -1, 1, NEWT_FLAG_RETURNEXIT);
    for (const auto &[index, name] : GeneralListRows(s.communities.head))
        newtListboxAppendEntry(c[kCommunityList], name.c_str(), kit::rowKey(index));
    newtListboxSetCurrentByKey(c[kCommunityList], kit::rowKey(s.position));

    c[kRackLabel] = newtLabel(-1, -1, kit::text("GENERAL_RACK_ID").c_str());
    c[kRackEntry] = newtEntry(-1, -1, nullptr, kRackEntryWidth, nullptr, NEWT_FLAG_SCROLL);
    kit::setEntry(c[kRackEntry], s.rackId.data());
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

// The form loop: OK closes the panel unless the community choice is refused.
void RunGeneralPanel(newtComponent form, newtComponent *c, const GeneralSettings &s)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c[kCancelButton]))
            return;
        // Anything else but OK (Enter in the list, F12) runs the form again.
        if (!ended.pressed(c[kOkButton]))
            continue;
        GeneralOkInput in;
        in.rackEntry = kit::entryText(c[kRackEntry]);
        in.enableMark = enableMark;
        in.permitMark = permitMark;
        in.position = kit::currentKey(c[kCommunityList]);
        in.added = s.added;
        in.head = s.communities.head;
        if (GeneralWritePass(in, ShowNotice))
            return;
    }
}

} // namespace

void GeneralPanel()
{
    kit::ScopedReset state(ResetPanelState);
    GeneralSettings settings;
    switch (GeneralLoad(settings)) {
    case GeneralLoadResult::Loaded:
        break;
    case GeneralLoadResult::ReadFailed:
        kit::errorMessage("HWERR_OPEN_ID");
        return;
    case GeneralLoadResult::NoMemory:
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "general_ipmi", __LINE__, "System malloc failed!");
        ShowNoMemory();
        return;
    }

    newtComponent c[kSlotCount] {};
    newtkit::Form form;
    BuildGeneralComponents(c, settings);
    newtGrid grid = LayOutGeneralPanel(c);
    newtFormAddComponents(form, c[kEnableBox], c[kPermitBox], c[kCommunityLabel], c[kCommunityList], c[kRackLabel],
                          c[kRackEntry], c[kOkButton], c[kCancelButton], nullptr);
    form.openWindow(grid, kit::text("TITTLE_GENERAL_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKeyCtrlA});
    RunGeneralPanel(form, c, settings);
}
