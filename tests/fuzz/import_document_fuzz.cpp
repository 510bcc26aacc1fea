// sovmonctl's import over any document, against the real areas over the
// stand-in services of one scratch tree (put back as it was after every run
// that changed it): it never writes after a refusal or a usage error, writes
// only areas of the document, each once and in the console's order, and
// prints one line per area it names. The input is also read as the inside
// of a document nested as deep as a hundred thousand objects (refused beyond
// the limit, never a crash), as the second object of an area given twice
// (refused, never last-wins), and as the bytes of a rack ID (written as JSON
// and imported, then stored byte for byte; a NUL, a control byte or more
// than the agent keeps refused).
#include "core/catalogue.h"
#include "sovmonctl/commands.h"
#include "sovmonctl/json_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/scratch_tree.h"
#include "util/printable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The stand-in's store calls, by the area they store.
struct StoreCall {
    std::string_view operation, area;
};
constexpr StoreCall kStoreCalls[] = {
    {"PutCycletoReg", "cpu"},
    {"PutCpuThreshold", "cpu"},
    {"WriteThreshold", "storage"},
    {"ResetFilesysService", "filesystems"},
    {"PutLanThreshold", "lan"},
    {"ResetMylexService", "raid"},
    {"TempSetIpmiThreshold", "temperature"},
    {"VoltpSetIpmiThreshold", "voltage"},
    {"SetAllofWDT", "watchdog"},
    {"SetAllofShutDown", "shutdown"},
};

constexpr char kRackIdFile[] = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/RACK/V_RACKID";
constexpr size_t kRackIdBytes = 255;

// What the tree holds but the log and the locks: each file's bytes, each
// directory as itself.
using Contents = std::map<std::string, std::string>;
Contents Snapshot()
{
    Contents out;
    const std::string &root = fuzz::scratchRoot();
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (rel.starts_with("log") || rel.starts_with("run") || e.path().extension() == ".lock")
            continue;
        out[rel] = e.is_directory() ? std::string("<directory>") : fuzz::readScratch(rel);
    }
    return out;
}

const std::string &Catalogue()
{
    static const std::string text = [] {
        std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + "/E_ctlpanel.rc", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    return text;
}

// The tree, made once: the defaults of a new agent tree, a server with two
// processors, one disk, the tree's own file system and a RAID controller set
// up, every call of a watched operation logged. What it holds then.
const Contents &Baseline()
{
    static const Contents baseline = [] {
        const std::string &root = fuzz::scratchRoot();
        const fs::path defaults = fs::path(SOV_SOURCE_DATA_DIR) / "defaults";
        fs::copy(defaults / "tree", root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy(defaults / "registry", root + "/registry", fs::copy_options::recursive);
        fuzz::writeScratch("standin/cpucount", "2\n");
        fuzz::writeScratch("standin/storage_devices", "sda\n");
        fuzz::writeScratch("standin/filesystems", root + "\n");
        fuzz::writeScratch("data/sovraidmon.inf",
                           "[ClearTime]\nClearTime=240\n\n[Hd Group]\nSoftErrorFatal=100\nSoftErrorWarning=10\n"
                           "SoftErrorMonitor=1\n\nHardErrorFatal=100\nHardErrorWarning=5\nHardErrorMonitor=1\n\n"
                           "ParityErrorFatal=100\nParityErrorWarning=3\nParityErrorMonitor=1\n\nMiscErrorFatal=100\n"
                           "MiscErrorWarning=10\nMiscErrorMonitor=2\n\n[ErrorLog]\nLimitLogSize=32\nTruncateSize=8\n\n"
                           "[Linux common]\nDAC960DrvVer=2.2.4\nDAC960ProcDir=/proc/rd\nLogFile=/x/log/mlxlog\n"
                           "DatFile=/x/log/mlxdat\nCycle=60\n");
        fuzz::writeScratch("standin/faults", "standin:log-calls\n");
        SOV_RcFileBuf = const_cast<char *>(Catalogue().c_str());
        return Snapshot();
    }();
    return baseline;
}

// Puts the tree back as Baseline() has it.
void Restore(const Contents &now)
{
    const Contents &baseline = Baseline();
    for (const auto &[rel, content] : now)
        if (!baseline.contains(rel))
            fuzz::removeScratch(rel);
    for (const auto &[rel, content] : baseline) {
        auto found = now.find(rel);
        if (content != "<directory>" && (found == now.end() || found->second != content))
            fuzz::writeScratch(rel, content);
    }
}

struct Run {
    int status = 0;
    std::string out, err;
    std::vector<std::string> written; // areas, in the order their store calls came
    Contents changed;                 // what of the tree changed: the run's contents of it
};

// The areas the store calls of the log name, in order, each once per run of
// calls; the log is emptied.
std::vector<std::string> StoredAreas()
{
    std::istringstream log(fuzz::readScratch("log/SOVagent.log"));
    fuzz::writeScratch("log/SOVagent.log", "");
    std::vector<std::string> areas;
    for (std::string line; std::getline(log, line);) {
        const size_t source = line.find(" calls:");
        if (source == std::string::npos)
            continue;
        const size_t call = line.find(' ', source + 1) + 1;
        const std::string operation = line.substr(call, line.find('(', call) - call);
        for (const StoreCall &s : kStoreCalls)
            if (s.operation == operation && (areas.empty() || areas.back() != s.area))
                areas.emplace_back(s.area);
    }
    return areas;
}

Run Import(const std::string &document, bool check)
{
    const Contents &baseline = Baseline();
    Run run;
    std::ostringstream out, err;
    // Every area but one is offered, as on an agent without a tab.
    const std::vector<std::string_view> &names = monctl::AreaNames();
    std::vector<std::string_view> offered(names.begin(), names.end() - 1);
    const monctl::Context context {offered, [](std::string_view id) { return CatalogueText(id); }, out, err};
    run.status = monctl::Import(context, document, {check, true, false});
    run.out = out.str();
    run.err = err.str();
    run.written = StoredAreas();
    const Contents now = Snapshot();
    for (const auto &[rel, content] : now)
        if (auto found = baseline.find(rel); found == baseline.end() || found->second != content)
            run.changed[rel] = content;
    for (const auto &[rel, content] : baseline)
        if (!now.contains(rel))
            run.changed[rel] = "<removed>";
    if (!run.changed.empty())
        Restore(now);

    FUZZ_CHECK(run.status == monctl::kDone || run.status == monctl::kRefused || run.status == monctl::kUsage);
    if (run.status != monctl::kDone || check) {
        FUZZ_CHECK(run.written.empty());
        FUZZ_CHECK(run.changed.empty());
    }
    // What was written, was written in the console's order and once, and
    // each is an area the document changed.
    size_t last = 0;
    for (const std::string &name : run.written) {
        const size_t at = static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
        FUZZ_CHECK(at < offered.size());
        FUZZ_CHECK(last == 0 || at + 1 > last);
        last = at + 1;
        FUZZ_CHECK(run.out.find(name + ": changed\n") != std::string::npos);
    }
    // Nothing printed can drive a terminal: no control byte but line ends.
    for (char c : run.out + run.err)
        FUZZ_CHECK(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F));
    if (run.status == monctl::kDone) {
        FUZZ_CHECK(run.err.empty());
        // Each area's line starts a line of its own; --diff lines are indented.
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            FUZZ_CHECK(line.rfind("  ", 0) == 0 || line.ends_with(": changed") || line.ends_with(": unchanged") ||
                       line.ends_with(": would change"));
            // The community is never printed in clear without --show-secrets.
            if (line.starts_with("  general.snmp.community: "))
                FUZZ_CHECK(line == "  general.snmp.community: \"********\" -> \"********\"");
        }
    } else {
        FUZZ_CHECK(run.err.rfind("sovmonctl: ", 0) == 0);
    }
    return run;
}

std::string Repeated(std::string_view text, size_t times)
{
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    for (bool check : {false, true})
        Import(input, check);

    // Nested under as many objects as the first byte says, below 240; from
    // 240 on, 6,400 to 102,400 of them (a few runs only, as they are slow).
    if (!input.empty()) {
        const size_t first = static_cast<unsigned char>(input[0]);
        const size_t depth = first < 240 ? first : (first - 239) * size_t {6'400};
        const Run run = Import(Repeated("{\"general\": ", depth) + input.substr(1) + std::string(depth, '}'), false);
        if (depth >= monctl::kMaxDepth)
            FUZZ_CHECK(run.status == monctl::kUsage);
    }

    // An area given twice is refused whatever its second object.
    FUZZ_CHECK(Import("{\"general\": {\"rack_id\": \"R1\"}, \"general\": " + input + "}", false).status ==
               monctl::kUsage);

    // The input as the bytes of a text: written as UTF-8 JSON with nothing a
    // terminal obeys, and read back byte for byte; a NUL is refused as the
    // document's, a byte the console's entry cannot hold or a text longer
    // than the agent keeps as the key's.
    const std::string written = monctl::WriteJson(monctl::Json(input));
    for (size_t i = 0; i < written.size(); i = printable::Utf8End(written, i)) {
        FUZZ_CHECK(printable::Utf8End(written, i) > i);
        FUZZ_CHECK(static_cast<unsigned char>(written[i]) >= 0x20 && written[i] != 0x7F);
    }
    const Run run = Import("{\"general\": {\"rack_id\": " + written + "}}", false);
    const bool control = std::any_of(input.begin(), input.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (input.find('\0') != std::string::npos) {
        FUZZ_CHECK(run.status == monctl::kUsage);
    } else if (control || input.size() > kRackIdBytes) {
        FUZZ_CHECK(run.status == monctl::kRefused);
    } else {
        FUZZ_CHECK(run.status == monctl::kDone);
        if (!input.empty())
            FUZZ_CHECK(run.changed.at(kRackIdFile) == "SZ      " + input + "\n");
    }
    return 0;
}
