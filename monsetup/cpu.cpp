// CPU load panel: the sampling cycle, and per row (TOTAL, CPU1..CPUn) whether
// load is monitored and its report and reset thresholds. One row is on screen
// at a time; the keep table holds every row's values while the user moves
// through the CPU list, and OK stores them all through the CPU settings
// service.
#include "monsetup/cpu.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "kit/readstrfile.h"
#include "monsetup/panels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <newt.h>
#include <vector>

// ---- Decisions -------------------------------------------------------------

CpuEntryTexts CpuEntriesOf(const SOV_CPU_THRESHOLD &row)
{
    return {std::to_string(row.fatalReport), std::to_string(row.warningReport), std::to_string(row.fatalReset),
            std::to_string(row.warningReset)};
}

void CpuKeepShownRow(SOV_CPU_THRESHOLD &kept, bool ticked, const CpuEntryTexts &entries)
{
    if (ticked) {
        // An entry that holds no number (emptied, or not a number) keeps
        // the value it had.
        auto take = [](LONG &field, const std::string &text) {
            if (auto value = kit::parseNumber(text))
                field = *value;
        };
        take(kept.fatalReport, entries.fatalReport);
        take(kept.warningReport, entries.warningReport);
        take(kept.fatalReset, entries.fatalReset);
        take(kept.warningReset, entries.warningReset);
    }
    kept.enable = ticked ? 1 : 0;
}

settings::cpu::Values CpuPassValues(const CpuPassInput &in)
{
    settings::cpu::Values values;
    values.sampling = in.sampling;
    values.period = in.period;
    // Rows 0..totalCpuCount; nothing outside the keep table.
    const int64_t last = std::min<int64_t>(in.totalCpuCount, static_cast<int64_t>(in.keep.size()) - 1);
    for (int64_t k = 0; k <= last; ++k) {
        settings::cpu::Row row = settings::cpu::RowOf(in.keep[static_cast<size_t>(k)]);
        if (k == in.shownRow) {
            row.monitored = in.ticked;
            // A row that is not monitored keeps the thresholds it had.
            if (in.ticked) {
                const CpuEntryTexts &e = in.entries;
                row.fatalReport = kit::parseNumber(e.fatalReport);
                row.fatalReset = kit::parseNumber(e.fatalReset);
                row.warningReport = kit::parseNumber(e.warningReport);
                row.warningReset = kit::parseNumber(e.warningReset);
            }
        }
        values.rows.push_back(row);
    }
    return values;
}

bool CpuWritePass(const CpuPassInput &in, const settings::Notifier &notify)
{
    const settings::cpu::Values values = CpuPassValues(in);
    return settings::cpu::Store(values, values, notify);
}

// ---- Screen ----------------------------------------------------------------

namespace {

// Component array slots. The entries must be slots 2 to 5 and nothing else:
// CheckStruct enables and disables exactly that run.
enum Slot {
    kSampleList = 0,
    kPeriodList = 1,
    kFatalReportEntry = 2,
    kWarningReportEntry = 3,
    kFatalResetEntry = 4,
    kWarningResetEntry = 5,
    kCpuList = 6,
    kEnableBox = 7,
    kSampleLabel = 8,
    kPeriodLabel = 9,
    kFatalLabel = 10,
    kWarningLabel = 11,
    kReportLabel = 12,
    kResetLabel = 13,
    kOkButton = 14,
    kCancelButton = 15,
    kSlotCount = 16,
};

constexpr int kCpuListWidth = 8;
constexpr int kSampleLabelSize = 5;  // "%-5s": four characters shown
constexpr int kPeriodLabelSize = 16; // "%-16s": fifteen characters shown
// From this many processors on, OK shows a "please wait" line while it
// stores: every row is its own durable record, and though rows stored at
// once share the disk's flushes, such a store takes a noticeable time (half
// a second at 1,024 processors). A smaller machine's panel looks as it
// always did.
constexpr int32_t kStoringNoticeCpus = 64;

// Panel state, valid while the panel is open (one panel runs at a time).
std::vector<SOV_CPU_THRESHOLD> keepdata; // rows 0..TotalCpuCount
int32_t current = 0;                     // the row the entries show
int32_t TotalCpuCount = 0;
newtComponent *keepentry = nullptr; // the component array
newtComponent CpuCheck = nullptr;
char cpuMark = ' '; // the check box's value

void ResetPanelState()
{
    keepdata.clear();
    current = 0;
    TotalCpuCount = 0;
    keepentry = nullptr;
    CpuCheck = nullptr;
    CheckStruct = {};
}

CpuEntryTexts ReadEntries()
{
    return {kit::entryText(keepentry[kFatalReportEntry]), kit::entryText(keepentry[kWarningReportEntry]),
            kit::entryText(keepentry[kFatalResetEntry]), kit::entryText(keepentry[kWarningResetEntry])};
}

void ShowEntries(const CpuEntryTexts &e)
{
    kit::setEntry(keepentry[kFatalReportEntry], e.fatalReport);
    kit::setEntry(keepentry[kWarningReportEntry], e.warningReport);
    kit::setEntry(keepentry[kFatalResetEntry], e.fatalReset);
    kit::setEntry(keepentry[kWarningResetEntry], e.warningReset);
}

// CPU list callback: the entries and the check box follow the selected row.
void CpuEnableMornitorFunc(newtComponent, void *data)
{
    auto list = static_cast<newtComponent>(data);
    const long row = kit::currentKey(list);
    if (row < 0 || row > TotalCpuCount || static_cast<size_t>(row) >= keepdata.size() || keepentry == nullptr)
        return;
    CpuKeepShownRow(keepdata[static_cast<size_t>(current)], cpuMark == '*', ReadEntries());
    current = static_cast<int32_t>(row);
    const SOV_CPU_THRESHOLD &shown = keepdata[static_cast<size_t>(current)];
    ShowEntries(CpuEntriesOf(shown));
    char mark = shown.enable != 0 ? '*' : ' ';
    newtCheckboxSetValue(CpuCheck, mark);
    kit::repaintMark(CpuCheck, mark);
    CheckButtonFunc(nullptr, nullptr);
    kit::cursorBackTo(list);
}

// Reads the settings and every row into the keep table; false (after the
// message) when the panel cannot open.
bool LoadCpuSettings(SOV_CPU_DATA &data)
{
    auto loaded = settings::cpu::Load();
    if (auto *failure = std::get_if<settings::Message>(&loaded)) {
        kit::show(*failure);
        return false;
    }
    const settings::cpu::Loaded &values = std::get<settings::cpu::Loaded>(loaded);
    data = values.data;
    keepdata.clear();
    for (const settings::cpu::Row &row : values.values.rows)
        keepdata.push_back(settings::cpu::RecordOf(row));
    // The list starts on TOTAL, so the entries start with its values.
    current = 0;
    TotalCpuCount = data.cpuCount;
    return true;
}

// Creates every component into c (labels that take no slot are returned).
newtComponent BuildCpuComponents(newtComponent *c, const SOV_CPU_DATA &data)
{
    std::vector<std::string> samples;
    for (int32_t v : settings::cpu::kSamplingChoices)
        samples.push_back(kit::padded(std::to_string(v), kSampleLabelSize));
    c[kSampleList] = kit::listOf(samples, 1);
    newtListboxSetCurrent(c[kSampleList], settings::cpu::SamplingIndex(data.sampling));

    std::vector<std::string> periods;
    for (const char *id : {"CPU_CPUCYCLE1_ID", "CPU_CPUCYCLE2_ID", "CPU_CPUCYCLE3_ID", "CPU_CPUCYCLE4_ID",
                           "CPU_CPUCYCLE5_ID", "CPU_CPUCYCLE6_ID"})
        periods.push_back(kit::padded(kit::text(id), kPeriodLabelSize));
    c[kPeriodList] = kit::listOf(periods, 1);
    newtListboxSetCurrent(c[kPeriodList], settings::cpu::PeriodIndex(data.period));

    std::vector<std::string> rows {"TOTAL "};
    for (int32_t k = 1; k <= TotalCpuCount; ++k)
        rows.push_back("CPU" + std::to_string(k) + " ");
    c[kCpuList] = kit::listOf(rows, 1);
    newtListboxSetWidth(c[kCpuList], kCpuListWidth);
    // Selected before the callback is attached: newt calls a list's callback
    // when its selection is set, and the screen already shows row 0.
    newtListboxSetCurrent(c[kCpuList], 0);
    newtComponentAddCallback(c[kCpuList], CpuEnableMornitorFunc, c[kCpuList]);

    const bool enabled = data.enable != 0;
    cpuMark = enabled ? '*' : ' ';
    c[kEnableBox] = newtCheckbox(-1, -1, kit::text("CPU_ENABLE_ID").c_str(), cpuMark, nullptr, &cpuMark);
    CpuCheck = c[kEnableBox];

    const std::string report = kit::text("CPU_REPORT_ID");
    const std::string reset = kit::text("CPU_RESET_ID");
    const int width = static_cast<int>(std::max(report.size(), reset.size())) + 1;
    c[kFatalReportEntry] = kit::numericEntry(std::to_string(data.fatalReport), width, enabled);
    c[kFatalResetEntry] = kit::numericEntry(std::to_string(data.fatalReset), width, enabled);
    c[kWarningReportEntry] = kit::numericEntry(std::to_string(data.warningReport), width, enabled);
    c[kWarningResetEntry] = kit::numericEntry(std::to_string(data.warningReset), width, enabled);

    CheckStruct = {c, kFatalReportEntry, kWarningResetEntry, &cpuMark};
    newtComponentAddCallback(c[kEnableBox], CheckButtonFunc, nullptr);

    c[kSampleLabel] = newtLabel(-1, -1, kit::text("CPU_SAMPLE_ID").c_str());
    c[kPeriodLabel] = newtLabel(-1, -1, kit::text("CPU_UTILI_ID").c_str());
    c[kFatalLabel] = newtLabel(-1, -1, kit::text("CPU_FATAL_ID").c_str());
    c[kWarningLabel] = newtLabel(-1, -1, kit::text("CPU_WARNING_ID").c_str());
    c[kReportLabel] = newtLabel(-1, -1, report.c_str());
    c[kResetLabel] = newtLabel(-1, -1, reset.c_str());
    c[kOkButton] = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c[kCancelButton] = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    return newtLabel(-1, -1, kit::text("CPU_CPU_ID").c_str());
}

// Places the components in the window's grid.
newtGrid LayOutCpuPanel(newtComponent *c, newtComponent cpuLabel, newtkit::Detached &spacers)
{
    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid selection = newtCreateGrid(2, 3);
    cell(selection, 0, 0, c[kSampleLabel], {}, left);
    cell(selection, 1, 0, c[kSampleList], {.left = 1}, left);
    cell(selection, 0, 1, c[kPeriodLabel], {}, left);
    cell(selection, 1, 1, c[kPeriodList], {.left = 1}, left);
    cell(selection, 0, 2, cpuLabel, {.top = 1}, left);
    cell(selection, 1, 2, c[kCpuList], {.left = 1, .top = 1}, left);

    newtGrid thresholds = newtCreateGrid(3, 4);
    cell(thresholds, 0, 0, c[kEnableBox]);
    cell(thresholds, 1, 0, spacers.spacer());
    cell(thresholds, 2, 0, spacers.spacer());
    cell(thresholds, 0, 1, spacers.spacer(), {}, left);
    cell(thresholds, 1, 1, c[kReportLabel], {.right = 2}, left);
    cell(thresholds, 2, 1, c[kResetLabel], {}, left);
    cell(thresholds, 0, 2, c[kFatalLabel], {.left = 4}, left);
    cell(thresholds, 1, 2, c[kFatalReportEntry], {.right = 2}, left);
    cell(thresholds, 2, 2, c[kFatalResetEntry], {}, left);
    cell(thresholds, 0, 3, c[kWarningLabel], {.left = 4}, left);
    cell(thresholds, 1, 3, c[kWarningReportEntry], {.right = 2}, left);
    cell(thresholds, 2, 3, c[kWarningResetEntry], {}, left);

    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, c[kOkButton]);
    cell(buttons, 1, 0, c[kCancelButton], {.left = 4});

    newtGrid outer = newtCreateGrid(1, 3);
    cell(outer, 0, 0, selection, {}, left);
    cell(outer, 0, 1, thresholds, {.top = 1}, left);
    cell(outer, 0, 2, buttons, {.top = 1});
    return outer;
}

// The form loop: OK runs the write pass and closes when it stored every row.
void RunCpuPanel(newtComponent form, newtComponent *c)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c[kCancelButton]))
            return;
        if (!ended.pressed(c[kOkButton]))
            continue;
        CpuPassInput pass;
        pass.sampling = settings::cpu::kSamplingChoices[static_cast<size_t>(kit::currentKey(c[kSampleList]))];
        pass.period = settings::cpu::kPeriodChoices[static_cast<size_t>(kit::currentKey(c[kPeriodList]))];
        pass.shownRow = static_cast<int32_t>(kit::currentKey(c[kCpuList]));
        pass.ticked = cpuMark == '*';
        pass.entries = ReadEntries();
        pass.keep = keepdata;
        pass.totalCpuCount = TotalCpuCount;
        kit::StoringNotice storing(TotalCpuCount >= kStoringNoticeCpus);
        const bool stored = CpuWritePass(pass, [&storing](const settings::Message &m) {
            storing.done();
            kit::show(m);
        });
        if (stored)
            return;
    }
}

} // namespace

void CpuPanel()
{
    kit::ScopedReset state(ResetPanelState);
    SOV_CPU_DATA data {};
    if (!LoadCpuSettings(data))
        return;

    newtComponent c[kSlotCount] {};
    keepentry = c;
    newtkit::Detached spacers;
    newtkit::Form form;
    newtComponent cpuLabel = BuildCpuComponents(c, data);
    newtGrid grid = LayOutCpuPanel(c, cpuLabel, spacers);

    // Focus order first; the labels take no focus.
    newtFormAddComponents(form, c[kSampleList], c[kPeriodList], c[kCpuList], c[kEnableBox], c[kFatalReportEntry],
                          c[kFatalResetEntry], c[kWarningReportEntry], c[kWarningResetEntry], c[kOkButton],
                          c[kCancelButton], c[kSampleLabel], c[kPeriodLabel], cpuLabel, c[kReportLabel], c[kResetLabel],
                          c[kFatalLabel], c[kWarningLabel], nullptr);
    form.openWindow(grid, kit::text("TITTLE_CPU_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlA, kit::kHotKeyCtrlO, kit::kHotKey128});
    RunCpuPanel(form, c);
}
