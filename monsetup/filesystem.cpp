// File-system panel: the file-system monitor's interval and, per mounted file
// system, whether it is monitored and its fatal and warning thresholds as
// usage percent or as free space. One file system is on screen at a time;
// the working list holds every file system's values while the user moves
// through the list, and OK stores them all through the settings service.
#include "monsetup/filesystem.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "kit/readstrfile.h"
#include "monsetup/panels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <newt.h>

// ---- Decisions -------------------------------------------------------------

using settings::filesystems::FsNumbers;
using settings::filesystems::FsRecordAt;

namespace {

std::string EntryText(const std::optional<int64_t> &number) { return std::to_string(number.value_or(0)); }

FsEntries EntriesOf(const FsNumbers &numbers)
{
    FsEntries out;
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = EntryText(numbers[k]);
    return out;
}

// What the entries hold as the model takes it: no value where an entry holds
// no number.
FsNumbers NumbersOf(const FsEntries &entries)
{
    FsNumbers out;
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = kit::parseWideNumber(entries[k]);
    return out;
}

} // namespace

FsEntries FsPercentEntries(const SOV_FS_THRESHOLD &record)
{
    return EntriesOf(settings::filesystems::PercentsOf(record));
}

FsEntries FsSpaceEntries(const SOV_FS_THRESHOLD &record) { return EntriesOf(settings::filesystems::SpacesOf(record)); }

void PercentToBytes(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries)
{
    settings::filesystems::PercentToBytes(record, size, NumbersOf(entries));
}

void BytesToPercent(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries)
{
    settings::filesystems::BytesToPercent(record, size, NumbersOf(entries));
}

void KeepFSValue(SOV_FS_THRESHOLD &record, uint64_t size, int radio, const FsEntries &entries)
{
    settings::filesystems::KeepFSValue(record, size, radio, NumbersOf(entries));
}

namespace {

FsView viewOf(const SOV_FS_THRESHOLD &record, int radio)
{
    FsView view;
    view.radio = radio;
    view.enabled = radio == kFsPercent || radio == kFsFreeSpace;
    if (radio == kFsPercent)
        view.entries = FsPercentEntries(record);
    else if (radio == kFsFreeSpace)
        view.entries = FsSpaceEntries(record);
    return view;
}

uint64_t sizeAt(const FsPanelState &state, size_t index)
{
    return index < state.FSsize.size() ? state.FSsize[index] : 0;
}

} // namespace

std::optional<FsView> Func1(FsPanelState &state, size_t current, int radio, const FsEntries &entries)
{
    SOV_FS_THRESHOLD *record = FsRecordAt(state.FSdata, current);
    if (state.none || record == nullptr || radio < kFsNotMonitored || radio > kFsFreeSpace)
        return std::nullopt;
    settings::filesystems::SwitchMode(*record, sizeAt(state, current), radio, state.last_radio, NumbersOf(entries));
    state.last_radio = record->mode;
    // Not monitored: the entries are disabled with their text as it is.
    return viewOf(*record, radio);
}

std::optional<FsView> Func2(FsPanelState &state, size_t current, int radio, const FsEntries &entries)
{
    SOV_FS_THRESHOLD *record = FsRecordAt(state.FSdata, current);
    SOV_FS_THRESHOLD *left = FsRecordAt(state.FSdata, state.keep);
    if (state.none || record == nullptr || left == nullptr)
        return std::nullopt;
    KeepFSValue(*left, sizeAt(state, state.keep), radio, entries);
    state.last_radio = record->mode;
    const int shown =
        record->mode >= SOV_FS_MODE_OFF && record->mode <= SOV_FS_MODE_SPACE ? record->mode - 2 : kFsNoRadio;
    state.keep = current;
    return viewOf(*record, shown);
}

int Test_Changed(FsPanelState &state)
{
    return settings::filesystems::Test_Changed(state.FSdata, state.PreFSdata, state.FScycle, state.PreFScycle);
}

namespace {

// The panel's lists as the model holds them.
settings::filesystems::Values ValuesOf(const SOV_FS_THRESHOLD *head, LONG interval, const std::vector<uint64_t> &sizes)
{
    settings::filesystems::Values out;
    out.interval = interval;
    size_t i = 0;
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next, ++i)
        out.list.push_back(settings::filesystems::FileSystemOf(*r, i < sizes.size() ? sizes[i] : 0));
    return out;
}

} // namespace

bool FsOkPass(FsPanelState &state, const FsOkInput &in, const settings::Notifier &notify)
{
    if (state.none) {
        notify(settings::Titled("TITTLE_FILESYS_ID", "STORERR_NONESEL_ID"));
        return false;
    }
    auto interval = kit::parseNumber(in.interval);
    if (auto refusal = settings::filesystems::CheckInterval(interval)) {
        notify(*refusal);
        return false;
    }
    state.FScycle = *interval;
    SOV_FS_THRESHOLD *record = FsRecordAt(state.FSdata, in.current);
    if (record == nullptr)
        return false;
    const uint64_t size = sizeAt(state, in.current);
    settings::filesystems::FsNumbers typed;
    for (size_t k = 0; k < typed.size(); ++k)
        typed[k] = kit::parseWideNumber(in.entries[k]);
    if (auto refusal = settings::filesystems::CheckTyped(in.radio, typed, size)) {
        notify(*refusal);
        return false;
    }
    KeepFSValue(*record, size, in.radio, in.entries);
    const bool closes = settings::filesystems::Store(ValuesOf(state.PreFSdata, state.PreFScycle, state.FSsize),
                                                     ValuesOf(state.FSdata, state.FScycle, state.FSsize), notify);
    // The working list takes what the store judged and wrote: a changed file
    // system that is not monitored has its stored thresholds back.
    Test_Changed(state);
    return closes;
}

// ---- Screen ----------------------------------------------------------------

namespace {

// Sets a radio button's mark and repaints it at once, without running its
// callback (newt's own newtRadioSetCurrent selects a button and clears the
// others, which a list move must not do one button at a time).
void SetRadioMark(newtComponent radio, char mark)
{
    newtCheckboxSetValue(radio, mark);
    kit::repaintMark(radio, mark);
}

// The entry array: slot 0 the interval, slots 2 to 5 the thresholds.
enum Slot {
    kIntervalEntry = 0,
    kFatalReportEntry = 2,
    kWarningReportEntry = 3,
    kFatalResetEntry = 4,
    kWarningResetEntry = 5,
    kEntrySlots = 6,
};
constexpr Slot kThresholdSlots[] = {kFatalReportEntry, kWarningReportEntry, kFatalResetEntry, kWarningResetEntry};

constexpr int kIntervalWidth = 9;
constexpr int kValueWidth = 10;   // an entry showing thresholds
constexpr int kEmptyWidth = 12;   // an entry opened empty
constexpr size_t kRowChars = 511; // of a path in a list row
constexpr int kListWidth = 48;    // a long path is cut on screen, not widened past it
constexpr size_t kCallMessageSize = 512;
// From this many file systems on, OK takes long enough (about half a second
// and more) to show a "please wait" line while it checks and stores; a
// machine with fewer sees the panel as it always was.
constexpr size_t kStoringNoticeMounts = 5000;

// Panel state, valid while the panel is open (one panel runs at a time).
FsPanelState st;
newtComponent entry[kEntrySlots] {};
newtComponent radio[3] {};
newtComponent fsList = nullptr;

void ResetPanelState()
{
    FreeMemofStruct(&st.FSdata);
    FreeMemofStruct(&st.PreFSdata);
    st = FsPanelState {};
    std::fill(std::begin(entry), std::end(entry), nullptr);
    std::fill(std::begin(radio), std::end(radio), nullptr);
    fsList = nullptr;
}

void CallFailedMessage(const char *name) { kit::show(settings::FailedCall(name, kCallMessageSize)); }

void ShowFsMessage(const settings::Message &m) { kit::show(m); }

int SelectedRadio()
{
    newtComponent on = newtRadioGetCurrent(radio[0]);
    for (int i = 0; i < 3; ++i)
        if (on != nullptr && on == radio[i])
            return i;
    return kFsNoRadio;
}

FsEntries ReadEntries()
{
    FsEntries out;
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = kit::entryText(entry[kThresholdSlots[k]]);
    return out;
}

void ShowView(const FsView &view)
{
    for (size_t k = 0; k < std::size(kThresholdSlots); ++k) {
        newtComponent e = entry[kThresholdSlots[k]];
        if (view.entries)
            kit::setEntry(e, (*view.entries)[k]);
        kit::setDisabled(e, !view.enabled);
    }
}

size_t CurrentRow() { return static_cast<size_t>(std::max(kit::currentKey(fsList), 0L)); }

// Radio button callback.
void RadioChanged(newtComponent pressed, void *)
{
    if (auto view = Func1(st, CurrentRow(), SelectedRadio(), ReadEntries())) {
        ShowView(*view);
        kit::cursorBackTo(pressed);
    }
}

// List callback: the radio buttons and the entries follow the selected file
// system.
void ListMoved(newtComponent, void *)
{
    auto view = Func2(st, CurrentRow(), SelectedRadio(), ReadEntries());
    if (!view)
        return;
    for (int i = 0; i < 3; ++i)
        SetRadioMark(radio[i], i == view->radio ? '*' : ' ');
    ShowView(*view);
    kit::cursorBackTo(fsList);
}

// A path as a list row: cut, and with control characters (a path may hold a
// line end) shown as '?'.
std::string RowText(const char *path)
{
    std::string row(path, strnlen(path, kRowChars));
    for (char &c : row)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return row;
}

// Reads both lists and measures every file system; false (after the message)
// when the panel cannot open.
bool LoadFsSettings(std::vector<std::string> &rows)
{
    st.FSdata = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    st.PreFSdata = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    if (st.FSdata == nullptr || st.PreFSdata == nullptr) {
        CallFailedMessage("malloc");
        return false;
    }
    st.FScycle = 0;
    st.PreFScycle = 0;
    if (File_ReadThresholdFromFile(st.FSdata, &st.FScycle) != 1)
        st.none = true;
    if (File_ReadThresholdFromFile(st.PreFSdata, &st.PreFScycle) != 1)
        st.none = true;
    if (st.none) {
        rows = {"none"};
        return true;
    }
    for (const SOV_FS_THRESHOLD *r = st.FSdata; r != nullptr; r = r->next) {
        rows.push_back(RowText(r->path));
        auto size = settings::filesystems::MeasureSize(r->path);
        if (!size) {
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "filesystem", __LINE__, "statfs failed on a file system.");
            CallFailedMessage("statfs");
            return false;
        }
        st.FSsize.push_back(*size);
    }
    // A record in no mode the panel knows would be stored as something it
    // never showed: nothing is on screen to edit.
    if (!settings::filesystems::FsModesValid(st.FSdata)) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "filesystem", __LINE__, "A file system has an unknown mode.");
        st.none = true;
        rows.push_back("none");
    }
    return true;
}

newtComponent ThresholdEntry(const std::string &value, int width, bool enabled)
{
    newtComponent e = newtEntry(-1, -1, nullptr, width, nullptr, NEWT_FLAG_SCROLL | (enabled ? 0 : NEWT_FLAG_DISABLED));
    newtEntrySetFilter(e, EntryNumricFilter, nullptr);
    kit::setEntry(e, value);
    return e;
}

struct Labels {
    newtComponent interval, list, fatal, warning, report, reset;
};

// Creates every component; returns the labels.
Labels BuildFsComponents(const std::vector<std::string> &rows, newtComponent &ok, newtComponent &cancel)
{
    Labels l {};
    l.interval = newtLabel(-1, -1, kit::text("CPU_SAMPLE_ID").c_str());
    l.list = newtLabel(-1, -1, kit::text("FILE_DEVICE_ID").c_str());
    fsList = kit::listOf(rows, 1);
    const int longest = static_cast<int>(
        std::max_element(rows.begin(), rows.end(), [](auto &a, auto &b) { return a.size() < b.size(); })->size());
    newtListboxSetWidth(fsList, std::min(longest + 1, kListWidth));
    // Selected before the callback is attached: the screen already shows row 0.
    newtListboxSetCurrent(fsList, 0);
    st.keep = 0;
    st.last_radio = st.FSdata != nullptr ? st.FSdata->mode : 0;

    const int mode = st.none ? 0 : st.last_radio;
    entry[kIntervalEntry] = kit::numericEntry(std::to_string(st.FScycle), kIntervalWidth, !st.none);

    ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    l.report = newtLabel(-1, -1, kit::text("CPU_REPORT_ID").c_str());
    l.reset = newtLabel(-1, -1, kit::text("CPU_RESET_ID").c_str());
    l.fatal = newtLabel(-1, -1, kit::text("FILE_FATAL_ID").c_str());
    l.warning = newtLabel(-1, -1, kit::text("FILE_WARNING_ID").c_str());

    const int selected = mode == SOV_FS_MODE_PERCENT ? kFsPercent
                         : mode == SOV_FS_MODE_SPACE ? kFsFreeSpace
                                                     : kFsNotMonitored;
    const char *ids[] = {"FILE_DISABLE_ID", "FILE_ENABLECP_ID", "FILE_ENABLEBY_ID"};
    for (int i = 0; i < 3; ++i)
        radio[i] = newtRadiobutton(-1, -1, kit::text(ids[i]).c_str(), i == selected, i > 0 ? radio[i - 1] : nullptr);

    std::optional<FsEntries> values;
    if (selected == kFsPercent)
        values = FsPercentEntries(*st.FSdata);
    else if (selected == kFsFreeSpace)
        values = FsSpaceEntries(*st.FSdata);
    for (size_t k = 0; k < std::size(kThresholdSlots); ++k)
        entry[kThresholdSlots[k]] =
            values ? ThresholdEntry((*values)[k], kValueWidth, true) : ThresholdEntry("", kEmptyWidth, false);

    newtComponentAddCallback(fsList, ListMoved, nullptr);
    for (newtComponent r : radio)
        newtComponentAddCallback(r, RadioChanged, nullptr);
    return l;
}

newtGrid LayOutFsPanel(const Labels &l, newtComponent ok, newtComponent cancel, newtkit::Detached &spacers)
{
    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid interval = newtCreateGrid(2, 1);
    cell(interval, 0, 0, l.interval);
    // One blank between each label and its field, so the two never read as one word.
    cell(interval, 1, 0, entry[kIntervalEntry], {.left = 1}, left);
    newtGrid gap = newtCreateGrid(1, 1);
    cell(gap, 0, 0, spacers.spacer());
    newtGrid list = newtCreateGrid(2, 1);
    cell(list, 0, 0, l.list);
    cell(list, 1, 0, fsList, {.left = 1}, left);
    newtGrid radios = newtCreateGrid(1, 3);
    for (int i = 0; i < 3; ++i)
        cell(radios, 0, i, radio[i], {}, left);

    newtGrid thresholds = newtCreateGrid(3, 4);
    for (int c = 0; c < 3; ++c)
        cell(thresholds, c, 0, spacers.spacer());
    cell(thresholds, 0, 1, spacers.spacer(), {}, left);
    cell(thresholds, 1, 1, l.report, {.right = 2}, left);
    cell(thresholds, 2, 1, l.reset, {}, left);
    cell(thresholds, 0, 2, l.fatal, {.left = 4}, left);
    cell(thresholds, 1, 2, entry[kFatalReportEntry], {.right = 2}, left);
    cell(thresholds, 2, 2, entry[kFatalResetEntry], {}, left);
    cell(thresholds, 0, 3, l.warning, {.left = 4}, left);
    cell(thresholds, 1, 3, entry[kWarningReportEntry], {.right = 2}, left);
    cell(thresholds, 2, 3, entry[kWarningResetEntry], {}, left);

    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, ok);
    cell(buttons, 1, 0, cancel, {.left = 3});

    newtGrid outer = newtCreateGrid(1, 6);
    cell(outer, 0, 0, interval);
    cell(outer, 0, 1, gap);
    cell(outer, 0, 2, list);
    cell(outer, 0, 3, radios, {.top = 1}, left);
    cell(outer, 0, 4, thresholds, {.top = 1}, left);
    cell(outer, 0, 5, buttons, {.top = 1});
    return outer;
}

// The form loop: only Cancel, or an OK that stored or found nothing to
// store, leaves the panel.
void RunFsPanel(newtComponent form, newtComponent ok, newtComponent cancel)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.pressed(cancel))
            return;
        if (!ended.pressed(ok))
            continue;
        FsOkInput in {kit::entryText(entry[kIntervalEntry]), CurrentRow(), SelectedRadio(), ReadEntries()};
        kit::StoringNotice storing(st.FSsize.size() >= kStoringNoticeMounts);
        const bool stored = FsOkPass(st, in, [&storing](const settings::Message &m) {
            storing.done();
            ShowFsMessage(m);
        });
        if (stored)
            return;
    }
}

} // namespace

void FilePanel()
{
    kit::ScopedReset state(ResetPanelState);
    std::vector<std::string> rows;
    if (!LoadFsSettings(rows))
        return;

    newtkit::Detached spacers;
    newtkit::Form form;
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
    Labels l = BuildFsComponents(rows, ok, cancel);
    newtGrid grid = LayOutFsPanel(l, ok, cancel, spacers);

    // Focus order first; the labels take no focus.
    newtFormAddComponents(form, entry[kIntervalEntry], fsList, radio[0], radio[1], radio[2], entry[kFatalReportEntry],
                          entry[kFatalResetEntry], entry[kWarningReportEntry], entry[kWarningResetEntry], ok, cancel,
                          l.interval, l.list, l.report, l.reset, l.fatal, l.warning, nullptr);
    form.openWindow(grid, kit::text("TITTLE_FILESYS_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlA, kit::kHotKeyCtrlO, kit::kHotKey128});
    RunFsPanel(form, ok, cancel);
}
