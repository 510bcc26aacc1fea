// CPU load panel: the sampling cycle, and per row (TOTAL, CPU1..CPUn) whether
// load is monitored and its report and reset thresholds. One row is on screen
// at a time; the keep table holds every row's values while the user moves
// through the CPU list, and OK stores them all through the CPU settings
// service.
#include "cpu.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panels.h"
#include "readstrfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <newt.h>
#include <slang.h>
#include <vector>

// ---- Decisions -------------------------------------------------------------

int CpuSamplingIndex(int32_t value)
{
    auto it = std::find(kCpuSamplingChoices.begin(), kCpuSamplingChoices.end(), value);
    return it == kCpuSamplingChoices.end() ? 0 : static_cast<int>(it - kCpuSamplingChoices.begin());
}

int CpuPeriodIndex(int32_t seconds)
{
    for (size_t i = 0; i + 1 < kCpuPeriodChoices.size(); ++i)
        if (seconds <= kCpuPeriodChoices[i])
            return static_cast<int>(i);
    return static_cast<int>(kCpuPeriodChoices.size() - 1);
}

int32_t CpuEntryValue(std::string_view text)
{
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const int64_t limit = negative ? -int64_t {INT32_MIN} : int64_t {INT32_MAX};
    int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        magnitude = std::min(magnitude * 10 + (c - '0'), limit);
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

CpuEntryTexts CpuEntriesOf(const SOV_CPU_THRESHOLD &row)
{
    return {std::to_string(row.fatalReport), std::to_string(row.warningReport), std::to_string(row.fatalReset),
            std::to_string(row.warningReset)};
}

void CpuKeepShownRow(SOV_CPU_THRESHOLD &kept, bool ticked, const CpuEntryTexts &entries)
{
    if (ticked) {
        auto take = [](LONG &field, const std::string &text) {
            if (!text.empty())
                field = CpuEntryValue(text);
        };
        take(kept.fatalReport, entries.fatalReport);
        take(kept.warningReport, entries.warningReport);
        take(kept.fatalReset, entries.fatalReset);
        take(kept.warningReset, entries.warningReset);
    }
    kept.enable = ticked ? 1 : 0;
}

namespace {

// Shows one message per set bit, in bit order; returns the bits.
int ReportRejection(int bits, const std::function<void(const char *)> &notify)
{
    if (bits & CPU_ERR_FATAL_BIG)
        notify("CPUERR_FATALBIG_ID");
    if (bits & CPU_ERR_WARNING_SMALL)
        notify("CPUERR_WARNSMALL_ID");
    if (bits & CPU_ERR_ORDER)
        notify("CPUERR_ORDER_ID");
    return bits;
}

// Validates an enabled row and stores it; stores a disabled row as it is.
// True when the row was accepted and stored.
bool StoreRow(int row, const SOV_CPU_THRESHOLD &record, const std::function<void(const char *)> &notify)
{
    if (record.enable == 1 && ReportRejection(TestInputCpuParameter(&record), notify) != 0)
        return false;
    return PutCpuThreshold(row, &record) != 0;
}

} // namespace

bool CpuWritePass(const CpuPassInput &in, const std::function<void(const char *textId)> &notify)
{
    // The cycle is stored first, whatever the rows hold.
    SOV_CPU_CYCLE cycle {in.sampling, in.period};
    PutCycletoReg(&cycle);

    bool shownStored = false;
    bool othersStored = true;
    // Rows 0..totalCpuCount; nothing outside the keep table.
    const int64_t last = std::min<int64_t>(in.totalCpuCount, static_cast<int64_t>(in.keep.size()) - 1);
    for (int64_t k = 0; k <= last; ++k) {
        const SOV_CPU_THRESHOLD &kept = in.keep[static_cast<size_t>(k)];
        const int row = static_cast<int>(k);
        if (row != in.shownRow) {
            othersStored = StoreRow(row, kept, notify) && othersStored;
            continue;
        }
        SOV_CPU_THRESHOLD record = kept;
        if (in.ticked) {
            const CpuEntryTexts &e = in.entries;
            if (e.fatalReport.empty() || e.warningReport.empty() || e.fatalReset.empty() || e.warningReset.empty()) {
                notify("INPUT_NULL_ID");
                return false;
            }
            record = {1, CpuEntryValue(e.fatalReport), CpuEntryValue(e.fatalReset), CpuEntryValue(e.warningReport),
                      CpuEntryValue(e.warningReset)};
        } else {
            // A row that is not monitored keeps the thresholds it had.
            record.enable = 0;
        }
        shownStored = StoreRow(row, record, notify);
    }
    return shownStored && othersStored;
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

constexpr int kHotKeyExtra = 128;
constexpr int32_t kMaxCpuRows = 8192; // the most processors a Linux kernel supports
constexpr int kCpuListWidth = 8;
constexpr int kSampleLabelSize = 5;  // "%-5s": four characters shown
constexpr int kPeriodLabelSize = 16; // "%-16s": fifteen characters shown
constexpr const char *kOkLabel = " ok ";

// Panel state, valid while the panel is open (one panel runs at a time).
std::vector<SOV_CPU_THRESHOLD> keepdata; // rows 0..TotalCpuCount
int32_t current = 0;                     // the row the entries show
int32_t TotalCpuCount = 0;
newtComponent *keepentry = nullptr;      // the component array
newtComponent CpuCheck = nullptr;
char cpuMark = ' ';                      // the check box's value

// Clears the panel state on every way out, so nothing points into a closed
// panel.
struct PanelState {
    PanelState() { Reset(); }
    ~PanelState() { Reset(); }
    PanelState(const PanelState &) = delete;
    PanelState &operator=(const PanelState &) = delete;
    static void Reset()
    {
        keepdata.clear();
        current = 0;
        TotalCpuCount = 0;
        keepentry = nullptr;
        CpuCheck = nullptr;
        CheckStruct = {};
    }
};

// A catalogue text, copied out of the shared lookup buffer.
std::string Text(const char *id)
{
    return CPGetText(id, ReadString, SOV_RcFileBuf);
}

void ShowCpuMessage(const char *id)
{
    std::string message = Text(id);
    std::string title = Text("TITTLE_CPU_ID");
    msgWindow(title.c_str(), kOkLabel, message.c_str());
}

int CurrentKey(newtComponent list)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
}

CpuEntryTexts ReadEntries()
{
    return {newtEntryGetValue(keepentry[kFatalReportEntry]), newtEntryGetValue(keepentry[kWarningReportEntry]),
            newtEntryGetValue(keepentry[kFatalResetEntry]), newtEntryGetValue(keepentry[kWarningResetEntry])};
}

void ShowEntries(const CpuEntryTexts &e)
{
    newtEntrySet(keepentry[kFatalReportEntry], e.fatalReport.c_str(), 0);
    newtEntrySet(keepentry[kWarningReportEntry], e.warningReport.c_str(), 0);
    newtEntrySet(keepentry[kFatalResetEntry], e.fatalReset.c_str(), 0);
    newtEntrySet(keepentry[kWarningResetEntry], e.warningReset.c_str(), 0);
}

// newt records a check box's new value without drawing it while another
// component has the focus: draw the mark in the box's unfocused colour and
// bring it to the terminal.
void RepaintMark(char mark)
{
    newtkit::gotoComponent(CpuCheck, 1);
    SLsmg_set_color(NEWT_COLORSET_CHECKBOX);
    SLsmg_write_char(static_cast<SLwchar_Type>(static_cast<unsigned char>(mark)));
    newtRefresh();
}

// newt places the cursor on a list before it calls the list's callback;
// after drawing elsewhere the callback puts it back on the (one-line) list.
void CursorBackTo(newtComponent list)
{
    newtkit::gotoComponent(list);
    newtRefresh();
}

// CPU list callback: the entries and the check box follow the selected row.
void CpuEnableMornitorFunc(newtComponent, void *data)
{
    auto list = static_cast<newtComponent>(data);
    int row = CurrentKey(list);
    if (row < 0 || row > TotalCpuCount || static_cast<size_t>(row) >= keepdata.size() || keepentry == nullptr)
        return;
    CpuKeepShownRow(keepdata[static_cast<size_t>(current)], cpuMark == '*', ReadEntries());
    current = row;
    const SOV_CPU_THRESHOLD &shown = keepdata[static_cast<size_t>(current)];
    ShowEntries(CpuEntriesOf(shown));
    char mark = shown.enable != 0 ? '*' : ' ';
    newtCheckboxSetValue(CpuCheck, mark);
    RepaintMark(mark);
    CheckButtonFunc(nullptr, nullptr);
    CursorBackTo(list);
}

newtComponent MakeList(std::span<const std::string> lines)
{
    newtComponent list = newtListbox(-1, -1, 1, 0);
    for (size_t i = 0; i < lines.size(); ++i)
        newtListboxAppendEntry(list, lines[i].c_str(), reinterpret_cast<void *>(static_cast<intptr_t>(i)));
    return list;
}

// Text cut and padded as "%-<size>s" into a buffer of size bytes.
std::string Padded(const char *text, int size)
{
    std::vector<char> buf(static_cast<size_t>(size));
    std::snprintf(buf.data(), buf.size(), "%-*s", size, text);
    return buf.data();
}

newtComponent MakeEntry(const std::string &value, int width, bool enabled)
{
    newtComponent entry = newtEntry(-1, -1, value.c_str(), width, nullptr, enabled ? 0 : NEWT_FLAG_DISABLED);
    newtEntrySetFilter(entry, EntryNumricFilter, nullptr);
    return entry;
}

void Cell(newtGrid grid, int col, int row, newtComponent c, int left, int top, int right, int anchor)
{
    newtGridSetField(grid, col, row, NEWT_GRID_COMPONENT, c, left, top, right, 0, anchor, 0);
}

} // namespace

void CpuPanel()
{
    std::vector<std::string> periodLabels;
    for (const char *id : {"CPU_CPUCYCLE1_ID", "CPU_CPUCYCLE2_ID", "CPU_CPUCYCLE3_ID", "CPU_CPUCYCLE4_ID",
                           "CPU_CPUCYCLE5_ID", "CPU_CPUCYCLE6_ID"})
        periodLabels.push_back(Padded(Text(id).c_str(), kPeriodLabelSize));

    PanelState state;
    SOV_CPU_DATA data {};
    bool readable = GetCpuDataFromRegistry(&data) != 1;
    // Every processor gets a row, however many the machine has; a count no
    // machine has is a fault of the service.
    if (readable && data.cpuCount > kMaxCpuRows) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "cpu", __LINE__, "CPU count %d out of range.", data.cpuCount);
        readable = false;
    }
    if (!readable) {
        std::string message = Text("HWERR_OPEN_ID");
        msgWindow("Error", kOkLabel, message.c_str());
        return;
    }
    const int32_t n = data.cpuCount;
    keepdata.assign(static_cast<size_t>(std::max(n, 0)) + 1, SOV_CPU_THRESHOLD {});
    for (int32_t k = 0; k <= n; ++k)
        GetCpuThreshold(k, &keepdata[static_cast<size_t>(k)]);
    // The list starts on TOTAL, so the entries start with its values.
    current = 0;
    TotalCpuCount = n;

    newtComponent c[kSlotCount] {};
    keepentry = c;
    newtkit::Detached spacers;
    newtkit::Form form;

    std::vector<std::string> samples;
    for (int32_t v : kCpuSamplingChoices)
        samples.push_back(Padded(std::to_string(v).c_str(), kSampleLabelSize));
    c[kSampleList] = MakeList(samples);
    newtListboxSetCurrent(c[kSampleList], CpuSamplingIndex(data.sampling));
    c[kPeriodList] = MakeList(periodLabels);
    newtListboxSetCurrent(c[kPeriodList], CpuPeriodIndex(data.period));

    std::vector<std::string> rows {"TOTAL "};
    for (int32_t k = 1; k <= n; ++k)
        rows.push_back("CPU" + std::to_string(k) + " ");
    c[kCpuList] = MakeList(rows);
    newtListboxSetWidth(c[kCpuList], kCpuListWidth);
    // Selected before the callback is attached: newt calls a list's callback
    // when its selection is set, and the screen already shows row 0.
    newtListboxSetCurrent(c[kCpuList], 0);
    newtComponentAddCallback(c[kCpuList], CpuEnableMornitorFunc, c[kCpuList]);

    const bool enabled = data.enable != 0;
    cpuMark = enabled ? '*' : ' ';
    c[kEnableBox] = newtCheckbox(-1, -1, Text("CPU_ENABLE_ID").c_str(), cpuMark, nullptr, &cpuMark);
    CpuCheck = c[kEnableBox];

    const std::string report = Text("CPU_REPORT_ID");
    const std::string reset = Text("CPU_RESET_ID");
    const int width = static_cast<int>(std::max(report.size(), reset.size())) + 1;
    c[kFatalReportEntry] = MakeEntry(std::to_string(data.fatalReport), width, enabled);
    c[kFatalResetEntry] = MakeEntry(std::to_string(data.fatalReset), width, enabled);
    c[kWarningReportEntry] = MakeEntry(std::to_string(data.warningReport), width, enabled);
    c[kWarningResetEntry] = MakeEntry(std::to_string(data.warningReset), width, enabled);

    CheckStruct = {c, kFatalReportEntry, kWarningResetEntry, &cpuMark};
    newtComponentAddCallback(c[kEnableBox], CheckButtonFunc, nullptr);

    c[kSampleLabel] = newtLabel(-1, -1, Text("CPU_SAMPLE_ID").c_str());
    c[kPeriodLabel] = newtLabel(-1, -1, Text("CPU_UTILI_ID").c_str());
    newtComponent cpuLabel = newtLabel(-1, -1, Text("CPU_CPU_ID").c_str());
    c[kFatalLabel] = newtLabel(-1, -1, Text("CPU_FATAL_ID").c_str());
    c[kWarningLabel] = newtLabel(-1, -1, Text("CPU_WARNING_ID").c_str());
    c[kReportLabel] = newtLabel(-1, -1, report.c_str());
    c[kResetLabel] = newtLabel(-1, -1, reset.c_str());
    c[kOkButton] = newtButton(-1, -1, Text("BUTTON_OK_ID").c_str());
    c[kCancelButton] = newtButton(-1, -1, Text("BUTTON_CANCEL_ID").c_str());

    newtGrid selection = newtCreateGrid(2, 3);
    Cell(selection, 0, 0, c[kSampleLabel], 0, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(selection, 1, 0, c[kSampleList], 1, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(selection, 0, 1, c[kPeriodLabel], 0, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(selection, 1, 1, c[kPeriodList], 1, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(selection, 0, 2, cpuLabel, 0, 1, 0, NEWT_ANCHOR_LEFT);
    Cell(selection, 1, 2, c[kCpuList], 1, 1, 0, NEWT_ANCHOR_LEFT);

    newtGrid thresholds = newtCreateGrid(3, 4);
    Cell(thresholds, 0, 0, c[kEnableBox], 0, 0, 0, 0);
    Cell(thresholds, 1, 0, spacers.spacer(), 0, 0, 0, 0);
    Cell(thresholds, 2, 0, spacers.spacer(), 0, 0, 0, 0);
    Cell(thresholds, 0, 1, spacers.spacer(), 0, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 1, 1, c[kReportLabel], 0, 0, 2, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 2, 1, c[kResetLabel], 0, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 0, 2, c[kFatalLabel], 4, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 1, 2, c[kFatalReportEntry], 0, 0, 2, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 2, 2, c[kFatalResetEntry], 0, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 0, 3, c[kWarningLabel], 4, 0, 0, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 1, 3, c[kWarningReportEntry], 0, 0, 2, NEWT_ANCHOR_LEFT);
    Cell(thresholds, 2, 3, c[kWarningResetEntry], 0, 0, 0, NEWT_ANCHOR_LEFT);

    newtGrid buttons = newtCreateGrid(2, 1);
    Cell(buttons, 0, 0, c[kOkButton], 0, 0, 0, 0);
    Cell(buttons, 1, 0, c[kCancelButton], 4, 0, 0, 0);

    newtGrid outer = newtCreateGrid(1, 3);
    newtGridSetField(outer, 0, 0, NEWT_GRID_SUBGRID, selection, 0, 0, 0, 0, NEWT_ANCHOR_LEFT, 0);
    newtGridSetField(outer, 0, 1, NEWT_GRID_SUBGRID, thresholds, 0, 1, 0, 0, NEWT_ANCHOR_LEFT, 0);
    newtGridSetField(outer, 0, 2, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, 0, 0, 0);

    // Focus order first; the labels take no focus.
    newtFormAddComponents(form, c[kSampleList], c[kPeriodList], c[kCpuList], c[kEnableBox], c[kFatalReportEntry],
                          c[kFatalResetEntry], c[kWarningReportEntry], c[kWarningResetEntry], c[kOkButton],
                          c[kCancelButton], c[kSampleLabel], c[kPeriodLabel], cpuLabel, c[kReportLabel],
                          c[kResetLabel], c[kFatalLabel], c[kWarningLabel], nullptr);
    form.openWindow(outer, Text("TITTLE_CPU_ID").c_str());
    newtFormAddHotKey(form, newtkit::kCtrlA);
    newtFormAddHotKey(form, newtkit::kCtrlO);
    newtFormAddHotKey(form, kHotKeyExtra);

    for (;;) {
        newtComponent ended = newtRunForm(form);
        if (ended == nullptr || ended == c[kCancelButton])
            break;
        if (ended != c[kOkButton])
            continue;
        CpuPassInput pass;
        pass.sampling = kCpuSamplingChoices[static_cast<size_t>(CurrentKey(c[kSampleList]))];
        pass.period = kCpuPeriodChoices[static_cast<size_t>(CurrentKey(c[kPeriodList]))];
        pass.shownRow = CurrentKey(c[kCpuList]);
        pass.ticked = cpuMark == '*';
        pass.entries = ReadEntries();
        pass.keep = keepdata;
        pass.totalCpuCount = TotalCpuCount;
        if (CpuWritePass(pass, ShowCpuMessage))
            break;
    }
}
