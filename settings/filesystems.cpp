#include "settings/filesystems.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/vfs.h>

namespace settings::filesystems {

namespace {

constexpr const char *kTitleId = "TITTLE_FILESYS_ID";
constexpr size_t kCallMessageSize = 512;
constexpr int64_t kLongMax = std::numeric_limits<LONG>::max();

Message FsMessage(const char *textId) { return Titled(kTitleId, textId); }

// A list as the service takes it, released with the service's own routine.
struct List {
    // Records come from calloc and are freed by the service's routine on scope exit, so every
    // early return releases the whole chain. Copying is deleted because two owners would free the
    // same records twice.
    SOV_FS_THRESHOLD *head = nullptr;
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { FreeMemofStruct(&head); }
};

// Text longer than size - 1 bytes is cut, and the cleared field guarantees the closing NUL. The
// size must be at least 1, since size - 1 would wrap at 0.
void CopyText(char *field, size_t size, const std::string &text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

void FillRecord(SOV_FS_THRESHOLD &r, const FileSystem &f)
{
    CopyText(r.path, sizeof r.path, f.path);
    CopyText(r.text, sizeof r.text, f.text);
    r.mode = f.mode;
    r.fatalReportPercent = f.fatalReportPercent;
    r.fatalResetPercent = f.fatalResetPercent;
    r.warningReportPercent = f.warningReportPercent;
    r.warningResetPercent = f.warningResetPercent;
    r.fatalReportSpace = f.fatalReportSpace;
    r.fatalResetSpace = f.fatalResetSpace;
    r.warningReportSpace = f.warningReportSpace;
    r.warningResetSpace = f.warningResetSpace;
    r.spare = f.spare;
    r.next = nullptr;
}

// Builds the service's list of the values; false when memory runs out.
bool BuildList(const Values &values, List &out)
{
    SOV_FS_THRESHOLD **tail = &out.head;
    for (const FileSystem &f : values.list) {
        auto *r = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
        if (r == nullptr)
            return false;
        FillRecord(*r, f);
        *tail = r;
        tail = &r->next;
    }
    return true;
}

constexpr int64_t kLongMin = std::numeric_limits<LONG>::min();

LONG ToField(int64_t v) { return static_cast<LONG>(std::clamp(v, kLongMin, kLongMax)); }

// The two fields of entry slot k.
LONG &PercentField(SOV_FS_THRESHOLD &r, size_t k)
{
    LONG *fields[] = {&r.fatalReportPercent, &r.warningReportPercent, &r.fatalResetPercent, &r.warningResetPercent};
    return *fields[k];
}

LONG &SpaceField(SOV_FS_THRESHOLD &r, size_t k)
{
    LONG *fields[] = {&r.fatalReportSpace, &r.warningReportSpace, &r.fatalResetSpace, &r.warningResetSpace};
    return *fields[k];
}

FsNumbers NumbersOf(const SOV_FS_THRESHOLD &r, LONG &(*field)(SOV_FS_THRESHOLD &, size_t))
{
    SOV_FS_THRESHOLD copy = r;
    FsNumbers out;
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = field(copy, k);
    return out;
}

// An entry that holds no number stands for the record's own value.
FsNumbers Refilled(FsNumbers typed, const FsNumbers &own)
{
    for (size_t k = 0; k < typed.size(); ++k)
        if (!typed[k])
            typed[k] = own[k];
    return typed;
}

// The three fields that, in turn, must lie below the one before them.
void PutBelow(LONG &lower, LONG upper)
{
    if (lower >= upper)
        lower = ToField(int64_t {upper} - 1);
}

// The thresholds of a mode, in the console's entry order.
FsNumbers Typed(const FileSystem &f)
{
    if (f.mode == SOV_FS_MODE_SPACE)
        return {f.fatalReportSpace, f.warningReportSpace, f.fatalResetSpace, f.warningResetSpace};
    return {f.fatalReportPercent, f.warningReportPercent, f.fatalResetPercent, f.warningResetPercent};
}

} // namespace

uint64_t FsSizeUnits(uint64_t blocks, uint64_t blockSize)
{
    // The product of two 64-bit numbers can need 128 bits, so it is widened before multiplying.
    // For example, 26214400 blocks of 4096 bytes are 107374182400 bytes, which gives 1024 units.
    unsigned __int128 bytes = static_cast<unsigned __int128>(blocks) * blockSize;
    return static_cast<uint64_t>(bytes / kFsSizeUnit);
}

std::optional<uint64_t> MeasureSize(const char *path)
{
    struct statfs fs {};
    if (::statfs(path, &fs) != 0)
        return std::nullopt;
    // statfs counts f_blocks in fragments, so f_frsize is the right factor; f_bsize stands in only
    // when the fragment size is reported as 0.
    const uint64_t blockSize =
        fs.f_frsize != 0 ? static_cast<uint64_t>(fs.f_frsize) : static_cast<uint64_t>(fs.f_bsize);
    return FsSizeUnits(static_cast<uint64_t>(fs.f_blocks), blockSize);
}

int64_t ConvertThreshold(uint64_t size, int64_t value, int direction)
{
    // S is at most 2^64 / 10^8, so 100 * S and every product below fit in
    // 128 bits with room to spare, and every result in 64.
    const __int128 s = size;
    // With size 1024, 90 percent used becomes 1024 * 10 = 10240 MiB free.
    if (direction == 0)
        return static_cast<int64_t>(s * (100 - __int128 {value}));
    if (size == 0)
        return 0;
    // With size 1024, 10240 MiB free gives (102400 - 10240) / 1024 = 90, while 10241 gives 89
    // because the fraction is dropped.
    __int128 numerator = 100 * s - value;
    __int128 q = numerator / s;
    // C++ division truncates toward zero, which would round a negative quotient up. With size 3
    // and value 301 the numerator is -1 and q is 0, so the correction yields -1; without it, a
    // value beyond the capacity would look like 0 percent.
    if (numerator < 0 && q * s != numerator)
        --q; // rounds down
    return static_cast<int64_t>(q);
}

int64_t FsLimit(int radio, uint64_t size)
{
    if (radio != kFsFreeSpace)
        return 100;
    // Converting 0 percent used gives the whole capacity, 100 * S. With a 32-bit LONG the cap
    // takes effect from S = 21474837, where 100 * S first exceeds 2147483647.
    return std::min<int64_t>(ConvertThreshold(size, 0, 0), kLongMax);
}

int TestCurrentFSValue(std::span<const int64_t, 4> values, int64_t limit)
{
    // The upper limit is tested over all four values first, so a set holding both a too large and
    // a negative value answers 1.
    if (std::any_of(values.begin(), values.end(), [&](int64_t v) { return v > limit; }))
        return 1;
    if (std::any_of(values.begin(), values.end(), [](int64_t v) { return v < 0; }))
        return 2;
    return 0;
}

FsNumbers PercentsOf(const SOV_FS_THRESHOLD &record) { return NumbersOf(record, PercentField); }

FsNumbers SpacesOf(const SOV_FS_THRESHOLD &record) { return NumbersOf(record, SpaceField); }

void PercentToBytes(SOV_FS_THRESHOLD &record, uint64_t size, const FsNumbers &typed)
{
    for (size_t k = 0; k < typed.size(); ++k) {
        const std::optional<int64_t> &v = typed[k];
        if (!v || *v < 0 || *v > 100)
            continue;
        PercentField(record, k) = static_cast<LONG>(*v);
        SpaceField(record, k) = ToField(ConvertThreshold(size, *v, 0));
    }
}

void BytesToPercent(SOV_FS_THRESHOLD &record, uint64_t size, const FsNumbers &typed)
{
    const int64_t limit = FsLimit(kFsFreeSpace, size);
    for (size_t k = 0; k < typed.size(); ++k) {
        const std::optional<int64_t> &v = typed[k];
        if (!v || *v < 0 || *v > limit)
            continue;
        SpaceField(record, k) = static_cast<LONG>(*v);
        if (size > 0)
            PercentField(record, k) = ToField(ConvertThreshold(size, *v, 1));
    }
    if (size == 0)
        return;
    PutBelow(record.fatalResetPercent, record.fatalReportPercent);
    PutBelow(record.warningReportPercent, record.fatalResetPercent);
    PutBelow(record.warningResetPercent, record.warningReportPercent);
}

void KeepFSValue(SOV_FS_THRESHOLD &record, uint64_t size, int radio, const FsNumbers &typed)
{
    if (radio < kFsNotMonitored || radio > kFsFreeSpace)
        return;
    record.mode = radio + 2;
    if (radio == kFsPercent)
        PercentToBytes(record, size, Refilled(typed, PercentsOf(record)));
    else if (radio == kFsFreeSpace)
        BytesToPercent(record, size, Refilled(typed, SpacesOf(record)));
}

void SwitchMode(SOV_FS_THRESHOLD &record, uint64_t size, int radio, LONG shownMode, const FsNumbers &typed)
{
    if (radio < kFsNotMonitored || radio > kFsFreeSpace)
        return;
    record.mode = radio + 2;
    if (radio != kFsNotMonitored && shownMode == SOV_FS_MODE_PERCENT)
        PercentToBytes(record, size, Refilled(typed, PercentsOf(record)));
    else if (radio != kFsNotMonitored && shownMode == SOV_FS_MODE_SPACE)
        BytesToPercent(record, size, Refilled(typed, SpacesOf(record)));
}

bool FsModesValid(const SOV_FS_THRESHOLD *head)
{
    // An empty list passes, as there is no record to object to.
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
        if (r->mode < SOV_FS_MODE_OFF || r->mode > SOV_FS_MODE_SPACE)
            return false;
    return true;
}

SOV_FS_THRESHOLD *FsRecordAt(SOV_FS_THRESHOLD *head, size_t index)
{
    SOV_FS_THRESHOLD *r = head;
    for (size_t i = 0; r != nullptr && i < index; ++i)
        r = r->next;
    return r;
}

// Records are paired by position, not by path. Path, text and spare take no part in the
// comparison, and working is modified in place.
int Test_Changed(SOV_FS_THRESHOLD *working, const SOV_FS_THRESHOLD *stored, LONG interval, LONG storedInterval)
{
    int changed = 0;
    SOV_FS_THRESHOLD *r = working;
    const SOV_FS_THRESHOLD *p = stored;
    for (; r != nullptr && p != nullptr; r = r->next, p = p->next) {
        const bool same =
            r->fatalReportSpace == p->fatalReportSpace && r->fatalResetSpace == p->fatalResetSpace &&
            r->fatalReportPercent == p->fatalReportPercent && r->fatalResetPercent == p->fatalResetPercent &&
            r->mode == p->mode && r->warningReportSpace == p->warningReportSpace &&
            r->warningResetSpace == p->warningResetSpace && r->warningReportPercent == p->warningReportPercent &&
            r->warningResetPercent == p->warningResetPercent;
        // A changed interval sends every pair past this test, so unmonitored records get their
        // stored thresholds back even when nothing in them differs.
        if (same && interval == storedInterval)
            continue;
        changed = 1;
        // A file system that is not monitored keeps its stored thresholds.
        if (r->mode == SOV_FS_MODE_OFF) {
            r->fatalReportSpace = p->fatalReportSpace;
            r->fatalResetSpace = p->fatalResetSpace;
            r->fatalReportPercent = p->fatalReportPercent;
            r->fatalResetPercent = p->fatalResetPercent;
            r->warningReportSpace = p->warningReportSpace;
            r->warningResetSpace = p->warningResetSpace;
            r->warningReportPercent = p->warningReportPercent;
            r->warningResetPercent = p->warningResetPercent;
        }
    }
    // One list longer than the other: the lists differ.
    if (r != nullptr || p != nullptr)
        changed = 1;
    return changed;
}

std::optional<Message> CheckTyped(int radio, const FsNumbers &typed, uint64_t size)
{
    if (radio != kFsPercent && radio != kFsFreeSpace)
        return std::nullopt;
    std::array<int64_t, 4> values {};
    // All four entries are read before the range test, so a missing number is reported ahead of an
    // out-of-range one.
    for (size_t k = 0; k < values.size(); ++k) {
        if (!typed[k])
            return FsMessage("INPUT_NULL_ID");
        values[k] = *typed[k];
    }
    // Too large and negative both end in the same message; the difference between 1 and 2 is not
    // used here.
    if (TestCurrentFSValue(values, FsLimit(radio, size)) != 0)
        return FsMessage("FILEERR_FATALB_ID");
    return std::nullopt;
}

std::optional<Message> CheckInterval(std::optional<int32_t> interval)
{
    if (!interval)
        return FsMessage("INPUT_NULL_ID");
    return std::nullopt;
}

std::vector<Message> Judgement(int bits)
{
    std::vector<Message> out;
    // The bits are tested independently, so one judgement can yield several messages. A bit not
    // listed here adds none.
    if (bits & FS_ERR_INTERVAL)
        out.push_back(Range(kTitleId, "FILEERR_INTERVAL_ID", 1, 3600));
    if (bits & FS_ERR_FATAL_BIG)
        out.push_back(FsMessage("FILEERR_FATALB_ID"));
    if (bits & FS_ERR_WARNING_SMALL)
        out.push_back(FsMessage("FILEERR_WARNS_ID"));
    if (bits & FS_ERR_ORDER)
        out.push_back(FsMessage("FILEERR_ORDER_ID"));
    if (bits & FS_ERR_CHECK_FAILED)
        out.push_back(FailedCall("TestInputFilesysParameter", kCallMessageSize));
    return out;
}

FileSystem FileSystemOf(const SOV_FS_THRESHOLD &r, uint64_t size)
{
    FileSystem f;
    // strnlen stops at the end of the field, so a record that fills it without a closing NUL is
    // still read within bounds.
    f.path.assign(r.path, strnlen(r.path, sizeof r.path));
    f.text.assign(r.text, strnlen(r.text, sizeof r.text));
    f.mode = r.mode;
    f.fatalReportPercent = r.fatalReportPercent;
    f.fatalResetPercent = r.fatalResetPercent;
    f.warningReportPercent = r.warningReportPercent;
    f.warningResetPercent = r.warningResetPercent;
    f.fatalReportSpace = r.fatalReportSpace;
    f.fatalResetSpace = r.fatalResetSpace;
    f.warningReportSpace = r.warningReportSpace;
    f.warningResetSpace = r.warningResetSpace;
    f.spare = r.spare;
    f.size = size;
    return f;
}

SOV_FS_THRESHOLD RecordOf(const FileSystem &fileSystem)
{
    SOV_FS_THRESHOLD r {};
    FillRecord(r, fileSystem);
    return r;
}

std::variant<Values, Message> Load()
{
    List list;
    // The service fills a first record supplied by the caller, so it has to exist before the read.
    list.head = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    if (list.head == nullptr)
        return FailedCall("malloc", kCallMessageSize);
    LONG interval = 0;
    if (File_ReadThresholdFromFile(list.head, &interval) != 1)
        return FsMessage("STORERR_NONESEL_ID");
    Values out;
    out.interval = interval;
    for (const SOV_FS_THRESHOLD *r = list.head; r != nullptr; r = r->next) {
        // Measuring comes before the mode check below, so a failed statfs is the answer even when
        // the list also holds an unknown mode. One failure discards the whole result.
        auto size = MeasureSize(r->path);
        if (!size) {
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "filesystem", __LINE__, "statfs failed on a file system.");
            return FailedCall("statfs", kCallMessageSize);
        }
        out.list.push_back(FileSystemOf(*r, *size));
    }
    if (!FsModesValid(list.head)) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "filesystem", __LINE__, "A file system has an unknown mode.");
        return FsMessage("STORERR_NONESEL_ID");
    }
    return out;
}

std::optional<Message> Check(const Values &loaded, const Values &edited)
{
    if (auto refusal = CheckInterval(edited.interval))
        return refusal;
    // Nothing changed, as Test_Changed would find: the service's records
    // (5 KiB each, two lists of them) are not built for a server's every
    // file system only to say so.
    if (edited == loaded)
        return std::nullopt;
    List working;
    List stored;
    if (!BuildList(edited, working) || !BuildList(loaded, stored))
        return FailedCall("malloc", kCallMessageSize);
    if (Test_Changed(working.head, stored.head, *edited.interval, loaded.interval.value_or(0)) == 0)
        return std::nullopt;
    size_t i = 0;
    for (const SOV_FS_THRESHOLD *r = working.head; r != nullptr; r = r->next, ++i) {
        const FileSystem f = FileSystemOf(*r, i < edited.list.size() ? edited.list[i].size : 0);
        if (i < loaded.list.size() && loaded.list[i] == f)
            continue;
        if (auto refusal = CheckTyped(f.mode - 2, Typed(f), f.size))
            return refusal;
    }
    std::vector<Message> refused = Judgement(TestInputFilesysParameter(working.head, *edited.interval));
    if (!refused.empty())
        return refused.front();
    return std::nullopt;
}

namespace {

using Key = keys::Key<Values, Values>;

constexpr const char *kModes[] = {"off", "percent", "space"};
constexpr const char *kModeLabels[] = {"FILE_DISABLE_ID", "FILE_ENABLECP_ID", "FILE_ENABLEBY_ID"};

// The thresholds in the console's entry order, with both forms' fields.
struct Threshold {
    int32_t FileSystem::*percent;
    int32_t FileSystem::*space;
};
constexpr std::array<Threshold, 4> kThresholds {{
    {&FileSystem::fatalReportPercent, &FileSystem::fatalReportSpace},
    {&FileSystem::warningReportPercent, &FileSystem::warningReportSpace},
    {&FileSystem::fatalResetPercent, &FileSystem::fatalResetSpace},
    {&FileSystem::warningResetPercent, &FileSystem::warningResetSpace},
}};

std::vector<std::string> Paths(const Values &, const Values &v)
{
    std::vector<std::string> paths;
    paths.reserve(v.list.size());
    for (const FileSystem &f : v.list)
        paths.push_back(f.path);
    return paths;
}

keys::Value GetMode(const Values &, const Values &v, size_t i)
{
    const int32_t mode = v.list[i].mode;
    const bool known = mode >= SOV_FS_MODE_OFF && mode <= SOV_FS_MODE_SPACE;
    return known ? keys::Value(std::string(kModes[mode - SOV_FS_MODE_OFF])) : keys::Value();
}

std::optional<keys::Refusal> SetMode(const keys::Info &, const Values &, Values &v, size_t i, const keys::Value &value)
{
    FileSystem &f = v.list[i];
    size_t radio = 0;
    if (auto refusal = keys::Choice(value, kModes, radio))
        return refusal;
    if (f.mode == static_cast<int32_t>(radio) + SOV_FS_MODE_OFF)
        return std::nullopt;
    SOV_FS_THRESHOLD record = RecordOf(f);
    // The radio button pressed, then the list moved on: the entries keep
    // what they show.
    SwitchMode(record, f.size, static_cast<int>(radio), f.mode, {});
    KeepFSValue(record, f.size, static_cast<int>(radio), {});
    f = FileSystemOf(record, f.size);
    return std::nullopt;
}

template <size_t K, bool Percent> struct ThresholdKey {
    static int32_t FileSystem::*Member() { return Percent ? kThresholds[K].percent : kThresholds[K].space; }
    static keys::Value Get(const Values &, const Values &v, size_t i)
    {
        return static_cast<int64_t>(v.list[i].*Member());
    }
    static std::optional<keys::Refusal> Set(const keys::Info &, const Values &loaded, Values &v, size_t i,
                                            const keys::Value &value)
    {
        FileSystem &f = v.list[i];
        int32_t &target = f.*Member();
        int32_t typedValue = 0;
        if (auto refusal = keys::Integer(value, typedValue))
            return refusal;
        if (typedValue == target)
            return std::nullopt;
        const int radio = f.mode - SOV_FS_MODE_OFF;
        const bool shown = radio == (Percent ? kFsPercent : kFsFreeSpace);
        // A threshold the panel does not show now keeps what it holds; a
        // document that carries the value loaded (as export wrote it)
        // changes nothing.
        if (!shown && i < loaded.list.size() && typedValue == loaded.list[i].*Member())
            return std::nullopt;
        if (f.mode == SOV_FS_MODE_OFF)
            return keys::BadValue("the file system is not monitored (set its mode first)");
        if (!shown)
            return keys::BadValue(std::string("the file system's thresholds are given as ") +
                                  (radio == kFsPercent ? "usage percent" : "free space"));
        FsNumbers typed;
        for (size_t j = 0; j < typed.size(); ++j)
            typed[j] = f.*(Percent ? kThresholds[j].percent : kThresholds[j].space);
        typed[K] = typedValue;
        if (CheckTyped(radio, typed, f.size)) {
            // Kept as typed: the check refuses it as the panel's OK does.
            target = typedValue;
            return std::nullopt;
        }
        SOV_FS_THRESHOLD record = RecordOf(f);
        KeepFSValue(record, f.size, radio, typed);
        f = FileSystemOf(record, f.size);
        return std::nullopt;
    }
    // A file system that is not monitored is stored with the thresholds
    // loaded.
    static bool Written(const Values &, const Values &v, size_t i) { return v.list[i].mode != SOV_FS_MODE_OFF; }
    static keys::Reason Unstored(const Values &l, const Values &v, size_t i)
    {
        if (Written(l, v, i))
            return {};
        return {Percent ? N_("stored only while the file system is monitored: set filesystems %s.mode=percent too")
                        : N_("stored only while the file system is monitored: set filesystems %s.mode=space too"),
                v.list[i].path};
    }
    // The form the mode does not show is the other one's conversion through
    // the file system's size.
    static bool Derived(const Values &, const Values &v, size_t i)
    {
        return v.list[i].mode == (Percent ? SOV_FS_MODE_SPACE : SOV_FS_MODE_PERCENT);
    }
    static constexpr Key Of(const char *name, const char *label, const char *column)
    {
        return {{.name = name,
                 .kind = keys::Kind::kInteger,
                 .label = label,
                 .qualifier = column,
                 .min = 0,
                 .max = Percent ? 100 : 0,
                 .derived = Percent ? "while the file system's thresholds are given as free space"
                                    : "while the file system's thresholds are given as usage percent"},
                Get,
                Set,
                nullptr,
                Written,
                Unstored,
                Derived};
    }
};

const Key kFields[] = {
    {{.name = "mode",
      .kind = keys::Kind::kChoice,
      .label = "TITTLE_FILESYS_ID",
      .words = kModes,
      .wordLabels = kModeLabels},
     GetMode,
     SetMode},
    ThresholdKey<0, true>::Of("fatal_report_percent", "FILE_FATAL_ID", "CPU_REPORT_ID"),
    ThresholdKey<0, false>::Of("fatal_report_space", "FILE_FATAL_ID", "CPU_REPORT_ID"),
    ThresholdKey<2, true>::Of("fatal_reset_percent", "FILE_FATAL_ID", "CPU_RESET_ID"),
    ThresholdKey<2, false>::Of("fatal_reset_space", "FILE_FATAL_ID", "CPU_RESET_ID"),
    ThresholdKey<1, true>::Of("warning_report_percent", "FILE_WARNING_ID", "CPU_REPORT_ID"),
    ThresholdKey<1, false>::Of("warning_report_space", "FILE_WARNING_ID", "CPU_REPORT_ID"),
    ThresholdKey<3, true>::Of("warning_reset_percent", "FILE_WARNING_ID", "CPU_RESET_ID"),
    ThresholdKey<3, false>::Of("warning_reset_space", "FILE_WARNING_ID", "CPU_RESET_ID"),
};

const Key kKeys[] = {keys::EntryKey<Values, &Values::interval>("interval", "CPU_SAMPLE_ID", 1, 3600)};

keys::Reason Unmounted(const Values &, const Values &, std::string_view name)
{
    return name.starts_with("/") ? keys::Reason {N_("not mounted here"), {}} : keys::Reason();
}

const keys::Table<Values, Values> kTable {
    kKeys, {keys::Instances::kFileSystem, "", "<path>"}, kFields, Paths, keys::Same<Values>, Unmounted};

} // namespace

const keys::Table<Values, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &loaded, const Values &edited, const Notifier &notify)
{
    if (auto refusal = CheckInterval(edited.interval)) {
        notify(*refusal);
        return false;
    }
    List working;
    List stored;
    if (!BuildList(edited, working) || !BuildList(loaded, stored)) {
        notify(FailedCall("malloc", kCallMessageSize));
        return false;
    }
    if (Test_Changed(working.head, stored.head, *edited.interval, loaded.interval.value_or(0)) == 0)
        return true;
    const int bits = TestInputFilesysParameter(working.head, *edited.interval);
    for (const Message &m : Judgement(bits))
        notify(m);
    if (bits != 0)
        return false;
    if (ResetFilesysService(working.head, *edited.interval) == -2) {
        notify(FsMessage("STORERR_WRITE_ID"));
        return false;
    }
    return true;
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::filesystems
