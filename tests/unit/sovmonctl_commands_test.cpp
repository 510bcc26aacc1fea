// sovmonctl's commands over the real areas and the stand-in services of a
// scratch tree: what is written, in which order, under which hold of the
// settings lock, and what is printed when the agent fails underneath. The
// stores are seen in the stand-in's call log; failures come from its fault
// list.
#include "core/catalogue.h"
#include "settings/store_lock.h"
#include "sovmonctl/commands.h"
#include "sovmonctl/json_text.h"
#include "tests/support/sandbox.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ReadAll(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The operations that store an area's settings, of the areas these tests
// write through the call log.
constexpr std::string_view kStores[] = {"PutCycletoReg", "PutCpuThreshold", "PutLanThreshold", "SetAllofWDT",
                                        "SetAllofShutDown"};

// The rows of one CPU store are stored at once, so the call log has them in
// any order: each run of row stores is put in row order.
std::vector<std::string> RowsInOrder(std::vector<std::string> calls)
{
    auto isRow = [](const std::string &call) { return call.starts_with("PutCpuThreshold("); };
    auto row = [](const std::string &call) { return std::stoi(call.substr(call.find('(') + 1)); };
    for (auto first = calls.begin(); first != calls.end();) {
        first = std::find_if(first, calls.end(), isRow);
        const auto last = std::find_if_not(first, calls.end(), isRow);
        std::stable_sort(first, last, [&](const std::string &a, const std::string &b) { return row(a) < row(b); });
        first = last;
    }
    return calls;
}

// A scratch tree of a server with two processors and the SNMP daemon's
// communities "public" and "private", its calls watched; the commands see the
// console's English catalogue. The console offers every area but the RAID
// controller's.
struct Fixture {
    TempTree tree;
    std::string catalogue = ReadAll(std::string(SOV_SOURCE_DATA_DIR) + "/E_ctlpanel.rc");
    std::ostringstream out, err;
    std::vector<std::string_view> offered {"general", "cpu", "syslog", "lan", "watchdog", "shutdown"};

    explicit Fixture(const std::string &faults = "")
    {
        tree.write("standin/cpucount", "2\n");
        tree.write("standin/snmpd.conf", "rocommunity public\nrwcommunity private\n");
        tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n");
        tree.watchCalls(faults);
        SOV_RcFileBuf = catalogue.data();
    }
    ~Fixture() { SOV_RcFileBuf = nullptr; }

    monctl::Context context()
    {
        return {offered, [](std::string_view id) { return CatalogueText(id); }, out, err};
    }
    int import(std::string_view document, monctl::ImportOptions options = {})
    {
        return monctl::Import(context(), document, options);
    }
    int set(std::string_view area, const std::vector<std::string> &assignments)
    {
        return monctl::Set(context(), area, assignments);
    }

    // The store calls since the last look, in order.
    std::vector<std::string> stores()
    {
        std::vector<std::string> out;
        for (const std::string &call : tree.takeCalls())
            if (std::find(std::begin(kStores), std::end(kStores), call.substr(0, call.find('('))) != std::end(kStores))
                out.push_back(call);
        return RowsInOrder(out);
    }

    // Every file of the tree but the log and the lock files, by path: what a
    // run that writes nothing leaves as it was.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(tree.root())) {
            const std::string rel = std::filesystem::relative(e.path(), tree.root()).string();
            if (e.is_regular_file() && !rel.starts_with("log/") && e.path().extension() != ".lock")
                out[rel] = tree.read(rel);
        }
        return out;
    }

    // An area's values as show -o json gives them, secrets in clear.
    monctl::Json shown(std::string_view area)
    {
        std::ostringstream o, e;
        const monctl::Context c {offered, [](std::string_view id) { return CatalogueText(id); }, o, e};
        EXPECT_EQ(monctl::Show(c, {{std::string(area)}, true, true}), 0) << e.str();
        auto read = monctl::ReadJson(o.str());
        return std::get<monctl::Json>(read)[std::string(area)];
    }
};

// The areas in the console's order, whatever the document's order; only
// those that changed are written, each with the values given over those
// stored.
TEST(SovmonctlImport, WritesChangedAreasInTheConsolesOrder)
{
    Fixture r;
    EXPECT_EQ(r.import(R"({"shutdown": {"monitor": true, "timeout": 600}, "lan": {"retry": 25},
                           "cpu": {"sampling": 10}, "watchdog": {"monitor": true, "interval": 40}})"),
              0);
    EXPECT_EQ(r.stores(),
              (std::vector<std::string> {"PutLanThreshold(60 10 25 30)", "SetAllofWDT(1 40 180 1 1464095776)",
                                         "SetAllofShutDown(1 600 2 1397249364)"}));
    EXPECT_EQ(r.out.str(), "cpu: unchanged\nlan: changed\nwatchdog: changed\nshutdown: changed\n");
    EXPECT_EQ(r.err.str(), "");
}

// Everything is judged before anything is written: one refused area and
// nothing is written, the refusal printed with the keys that changed.
TEST(SovmonctlImport, ARefusalAnywhereWritesNothing)
{
    Fixture r;
    const auto before = r.files();
    EXPECT_EQ(r.import(R"({"cpu": {"sampling": 5}, "lan": {"retry": 60, "abort": 40}})"), 1);
    EXPECT_TRUE(r.stores().empty());
    EXPECT_EQ(r.files(), before);
    EXPECT_EQ(r.out.str(), "");
    EXPECT_EQ(r.err.str(), "sovmonctl: lan.retry, lan.abort: The retry threshold must be from 10 to 50.\n");
}

TEST(SovmonctlImport, UsageErrorsNameTheKeyAndWriteNothing)
{
    struct Case {
        const char *document;
        const char *err;
    };
    const Case cases[] = {
        {R"({"lan": {"retry": "ten"}})", "sovmonctl: lan.retry: expected an integer\n"},
        {R"({"lan": {"retry": 1.5}})", "sovmonctl: lan.retry: expected an integer\n"},
        {R"({"lan": {"rety": 1}})", "sovmonctl: lan.rety: no such key\n"},
        {R"({"general": {"snmp.enable": 1}})", "sovmonctl: general.snmp.enable: expected true or false\n"},
        {R"({"general": {"rack_id": null}})", "sovmonctl: general.rack_id: expected a text\n"},
        {R"({"genral": {}})", "sovmonctl: genral: no such area\n"},
        {R"({"raid": {}})", "sovmonctl: raid: this agent's console does not offer this area\n"},
        {R"({"cpu": 5})", "sovmonctl: cpu: expected a JSON object of keys\n"},
        {R"(["cpu"])", "sovmonctl: the document is not a JSON object of areas\n"},
        {R"({"cpu": {)",
         "sovmonctl: the document is not JSON: line 1, column 10: syntax error while parsing object key - unexpected "
         "end of input; expected string literal\n"},
        // A usage error beats a refusal in the same document.
        {R"({"general": {"snmp.enable": "yes"}, "lan": {"retry": 500}})",
         "sovmonctl: general.snmp.enable: expected true or false\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        Fixture r;
        const auto before = r.files();
        EXPECT_EQ(r.import(c.document), 2);
        EXPECT_EQ(r.err.str(), c.err);
        EXPECT_TRUE(r.stores().empty());
        EXPECT_EQ(r.files(), before);
    }
}

// A number the entry cannot hold is refused like a rule, not a usage error,
// however many digits it has; a number with a fraction or an exponent is
// of the wrong type.
TEST(SovmonctlImport, ANumberBeyondTheEntryIsRefused)
{
    struct Case {
        const char *number;
        int status;
    };
    const Case cases[] = {
        {"4294967296", 1},
        {"4294967297", 1},
        {"18446744073709551615", 1},
        {"18446744073709551616", 1},
        {"-9223372036854775809", 1},
        {"100000000000000000000000000000", 1},
        {"1e3", 2},
        {"10.0", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        Fixture r;
        EXPECT_EQ(r.import(std::string(R"({"lan": {"retry": )") + c.number + "}}"), c.status);
        EXPECT_EQ(r.err.str(), c.status == 1 ? "sovmonctl: lan.retry: out of what the entry holds "
                                               "(-2147483648 to 2147483647)\n"
                                             : "sovmonctl: lan.retry: expected an integer\n");
        EXPECT_TRUE(r.stores().empty());
    }
}

// Documents written to break the reader: each is refused as a usage error
// naming where it went wrong, with every byte of a name that could drive the
// terminal escaped, and nothing is written.
TEST(SovmonctlImport, HostileDocumentsAreRefusedNamingTheKey)
{
    auto nested = [](const char *open, const char *close, size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    std::string deepPath;
    for (int i = 0; i < 64; ++i)
        deepPath += deepPath.empty() ? "a" : ".a";
    const std::string manyElements = "{\"lan\": {\"retry\": [" + [] {
        std::string zeros;
        for (size_t i = 0; i <= monctl::kMaxEntries; ++i)
            zeros += i == 0 ? "0" : ",0";
        return zeros;
    }() + "]}}";
    struct Case {
        std::string document;
        std::string err;
    };
    const std::vector<Case> cases = {
        {R"({"lan": {"retry": 11, "retry": 12}})", "sovmonctl: lan.retry: given more than once\n"},
        {R"({"lan": {"retry": 11}, "lan": {"retry": 12}})", "sovmonctl: lan: given more than once\n"},
        {R"({"general": {"rack_id": "a\u0000b"}})", "sovmonctl: general.rack_id: holds a NUL byte\n"},
        {R"({"general": {"rack\u0000id": "a"}})", "sovmonctl: general.rack\\x00id: the key holds a NUL byte\n"},
        {R"({"lan": {"\u001b]0;PWNED\u0007x": 1}})", "sovmonctl: lan.\\x1b]0;PWNED\\x07x: no such key\n"},
        {"{\"lan\": {\"\xc2\x9b"
         "31m\": 1}}",
         "sovmonctl: lan.\\xc2\\x9b31m: no such key\n"},
        {R"({"\u001b[2J": {}})", "sovmonctl: \\x1b[2J: no such area\n"},
        {nested("{\"a\": ", "}", 100'000), "sovmonctl: " + deepPath + ": nested deeper than 64 levels\n"},
        {nested("[", "]", 100'000), "sovmonctl: nested deeper than 64 levels\n"},
        {manyElements, "sovmonctl: more than 1000000 keys and list elements\n"},
        {"{\n  \"lan\": {\n    \"retry\": 11,\n  }\n}",
         "sovmonctl: the document is not JSON: line 4, column 3: syntax error while parsing object key - unexpected "
         "'}'; expected string literal\n"},
        {"{\"general\": {\"rack_id\": \"a\xc0\xaf"
         "b\"}}",
         "sovmonctl: the document is not JSON: line 1, column 27: syntax error while parsing value - invalid "
         "string: ill-formed UTF-8 byte; last read: '\"a\\xc0'\n"},
        {R"({"general": {"rack_id": "\udc7f"}})",
         "sovmonctl: the document is not JSON: line 1, column 31: syntax error while parsing value - invalid "
         "string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\\\udc7f'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document.substr(0, 60));
        Fixture r;
        const auto before = r.files();
        EXPECT_EQ(r.import(c.document), 2);
        EXPECT_EQ(r.err.str(), c.err);
        EXPECT_EQ(r.out.str(), "");
        EXPECT_TRUE(r.stores().empty());
        EXPECT_EQ(r.files(), before);
    }
}

// The settings lock held by another writer, through a file description of
// its own (as another process holds it), until released.
class OtherWriter {
public:
    OtherWriter()
    {
        const std::string path = settings::StoreLockPath();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            ADD_FAILURE() << "cannot hold " << path;
        struct stat st {};
        ::fstat(fd_, &st);
        char file[64];
        std::snprintf(file, sizeof file, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        file_ = file;
    }
    ~OtherWriter() { release(); }
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Waits until another hold of the lock is asked for and waits itself
    // (the kernel lists the blocked request in /proc/locks); false when none
    // is asked for within the deadline.
    bool waitForWaiter() const
    {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(10 * sovtest::timeoutScale());
        while (std::chrono::steady_clock::now() < until) {
            std::istringstream locks(ReadAll("/proc/locks"));
            for (std::string line; std::getline(locks, line);)
                if (line.find(" -> FLOCK ") != std::string::npos && line.find(file_) != std::string::npos)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    int fd_ = -1;
    std::string file_; // as /proc/locks names it: " <major>:<minor>:<inode> "
};

// Set and import take the settings lock before they read what they write
// and hold it until it is stored: a run that finds the lock held reads
// nothing until it is released, and then stores over what the other writer
// stored meanwhile (here the CPU's period, which the store of the sampling
// writes too), never over what it found before.
TEST(SovmonctlLock, ReadsAndStoresUnderOneHoldOfTheLock)
{
    struct Case {
        const char *what;
        std::function<int(Fixture &)> run;
        std::vector<std::string> stores;
    };
    const Case cases[] = {
        {"set",
         [](Fixture &r) { return r.set("cpu", {"sampling=5"}); },
         {"PutCycletoReg(5 1800)", "PutCpuThreshold(0, 1 90 80 70 60)", "PutCpuThreshold(1, 0 90 80 70 60)",
          "PutCpuThreshold(2, 0 90 80 70 60)"}},
        // Every area read and judged before any is stored.
        {"import",
         [](Fixture &r) {
             return r.import(R"({"cpu": {"sampling": 5}, "watchdog": {"monitor": true, "interval": 40}})");
         },
         {"PutCycletoReg(5 1800)", "PutCpuThreshold(0, 1 90 80 70 60)", "PutCpuThreshold(1, 0 90 80 70 60)",
          "PutCpuThreshold(2, 0 90 80 70 60)", "SetAllofWDT(1 40 180 1 1464095776)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture r;
        auto other = std::make_unique<OtherWriter>();
        auto run = std::async(std::launch::async, [&] { return c.run(r); });
        ASSERT_TRUE(other->waitForWaiter()) << "the run does not wait for the lock";
        EXPECT_TRUE(r.tree.takeCalls().empty()) << "read before the lock was held";
        // The other writer's store, then its release.
        r.tree.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/CPU/V_PERIOD", "DWORD   1800\n");
        other.reset();
        EXPECT_EQ(run.get(), 0) << r.err.str();
        std::vector<std::string> calls = r.tree.takeCalls();
        const auto firstStore = std::find_if(calls.begin(), calls.end(), [](const std::string &call) {
            return call.starts_with("Put") || call.starts_with("SetAllof");
        });
        const auto lastRead = std::find_if(calls.rbegin(), calls.rend(), [](const std::string &call) {
            return call.starts_with("GetCpu") || call.starts_with("GetAllof");
        });
        EXPECT_TRUE(lastRead != calls.rend() && lastRead.base() <= firstStore) << ::testing::PrintToString(calls);
        std::vector<std::string> stores;
        std::copy_if(firstStore, calls.end(), std::back_inserter(stores),
                     [](const std::string &call) { return call.starts_with("Put") || call.starts_with("SetAllof"); });
        EXPECT_EQ(RowsInOrder(stores), c.stores);
    }
}

// Show and import --check store nothing and never wait for the lock.
TEST(SovmonctlLock, ShowAndCheckTakeNoLock)
{
    struct Case {
        const char *what;
        std::function<int(Fixture &)> run;
        const char *out;
    };
    const Case cases[] = {
        {"show",
         [](Fixture &r) {
             return monctl::Show(r.context(), {{"cpu.sampling"}, false, false});
         },
         "cpu\n  cpu.sampling  10\n"},
        {"import --check", [](Fixture &r) { return r.import(R"({"cpu": {"sampling": 5}})", {.check = true}); },
         "cpu: would change\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture r;
        OtherWriter other;
        auto run = std::async(std::launch::async, [&] { return c.run(r); });
        const bool finished =
            run.wait_for(std::chrono::duration<double>(10 * sovtest::timeoutScale())) == std::future_status::ready;
        EXPECT_TRUE(finished) << "waits for the lock";
        other.release();
        EXPECT_EQ(run.get(), 0);
        EXPECT_EQ(r.out.str(), c.out);
    }
}

// Without the lock nothing is read for a write, and the run says why.
TEST(SovmonctlLock, ALockThatCannotBeTakenStopsBeforeAnyRead)
{
    Fixture r;
    std::filesystem::create_directories(settings::StoreLockPath());
    EXPECT_EQ(r.set("cpu", {"sampling=5"}), 3);
    EXPECT_EQ(r.import(R"({"cpu": {"sampling": 5}})"), 3);
    const std::string why =
        "sovmonctl: the settings lock cannot be taken: cannot open " + settings::StoreLockPath() + ": Is a directory\n";
    EXPECT_EQ(r.err.str(), why + why);
    EXPECT_TRUE(r.tree.takeCalls().empty());
}

// A failed write ends the run and says what was written before it.
TEST(SovmonctlImport, AFailedWriteNamesWhatWasWritten)
{
    struct Case {
        const char *faults;
        std::vector<std::string> stores;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        {"ApplyRackmount\n",
         {},
         "",
         "sovmonctl: general: Cannot access the agent settings.\n"
         "sovmonctl: general was not stored; nothing was written before it\n"},
        {"PutLanThreshold\n",
         {"PutCycletoReg(5 300)", "PutCpuThreshold(0, 1 90 80 70 60)", "PutCpuThreshold(1, 0 90 80 70 60)",
          "PutCpuThreshold(2, 0 90 80 70 60)", "PutLanThreshold(60 10 25 30)"},
         "general: changed\ncpu: changed\n",
         "sovmonctl: lan was not stored; written before it: general, cpu\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        Fixture r(c.faults);
        EXPECT_EQ(r.import(R"({"general": {"rack_id": "R1"}, "cpu": {"sampling": 5}, "lan": {"retry": 25}})"), 3);
        EXPECT_EQ(r.stores(), c.stores);
        EXPECT_EQ(r.out.str(), c.out);
        EXPECT_EQ(r.err.str(), c.err);
    }
}

// A store that fails after writing some of its keys: the area is read back
// and the keys it now holds are named apart from those it does not.
TEST(SovmonctlImport, AStoreFailedInPartNamesTheKeysStored)
{
    struct Case {
        const char *faults;
        const char *document;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        // The cycle's write fails; the rows are written.
        {"PutCycletoReg\n", R"({"general": {"rack_id": "R1"}, "cpu": {"sampling": 5, "total.fatal_report": 95}})",
         "general: changed\n",
         "sovmonctl: cpu: Failed to save the settings.\nsovmonctl: cpu was stored in part; stored: "
         "cpu.total.fatal_report; not stored: cpu.sampling; written before it: general\n"},
        {"PutLanThreshold\n", R"({"lan": {"retry": 25}, "cpu": {"sampling": 5}})", "cpu: changed\n",
         "sovmonctl: lan was not stored; written before it: cpu\n"},
        // Every changed key reached the agent though the store failed (a
        // row that did not change): changed, the failure still answered,
        // and the run goes on.
        {"PutCpuThreshold(1, ...):0\n", R"({"cpu": {"sampling": 5}, "lan": {"retry": 25}})",
         "cpu: changed\nlan: changed\n", "sovmonctl: cpu: Failed to save the settings.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        Fixture r(c.faults);
        EXPECT_EQ(r.import(c.document), 3);
        EXPECT_EQ(r.out.str(), c.out);
        EXPECT_EQ(r.err.str(), c.err);
    }
}

TEST(SovmonctlImport, CheckAndDiffWriteNothingAndMaskTheSecret)
{
    const char *document = R"({"general": {"snmp.enable": true, "snmp.community": "private"}, "lan": {"retry": 20}})";
    Fixture r;
    const auto before = r.files();
    EXPECT_EQ(r.import(document, {.check = true, .diff = true}), 0);
    EXPECT_EQ(r.files(), before);
    EXPECT_EQ(r.out.str(), "general: would change\n"
                           "  general.snmp.enable: false -> true\n"
                           "  general.snmp.community: \"********\" -> \"********\"\n"
                           "lan: unchanged\n");
    r.out.str("");
    EXPECT_EQ(r.import(document, {.diff = true, .showSecrets = true}), 0);
    EXPECT_EQ(r.out.str(), "general: changed\n"
                           "  general.snmp.enable: false -> true\n"
                           "  general.snmp.community: \"public\" -> \"private\"\n"
                           "lan: unchanged\n");
    EXPECT_EQ(r.shown("general")["snmp.community"], "private");
    EXPECT_TRUE(r.stores().empty()); // lan was not written
    // The same document again changes nothing.
    r.out.str("");
    const auto stored = r.files();
    EXPECT_EQ(r.import(document, {.diff = true}), 0);
    EXPECT_EQ(r.files(), stored);
    EXPECT_EQ(r.out.str(), "general: unchanged\nlan: unchanged\n");
}

TEST(SovmonctlShow, AlignsKeysAndMasksTheSecret)
{
    Fixture r;
    r.tree.write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN/V_RETRY", "DWORD   45\n");
    EXPECT_EQ(monctl::Show(r.context(), {{"lan", "general"}, false, false}), 0);
    EXPECT_EQ(r.out.str(), "general\n"
                           "  general.snmp.enable     false\n"
                           "  general.snmp.permit     false\n"
                           "  general.snmp.community  ********\n"
                           "  general.rack_id         \"\"\n"
                           "\n"
                           "lan\n"
                           "  lan.interval        60\n"
                           "  lan.hardware_error  10\n"
                           "  lan.retry           45\n"
                           "  lan.abort           30\n");
    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"lan", "general.snmp.community"}, true, true}), 0);
    EXPECT_EQ(monctl::Json::parse(r.out.str()), monctl::Json::parse(R"({"general": {"snmp.community": "public"},
                                      "lan": {"interval": 60, "hardware_error": 10, "retry": 45, "abort": 30}})"));
    EXPECT_EQ(monctl::Show(r.context(), {{"raid"}, false, false}), 2);
}

TEST(SovmonctlSet, TakesKeysWithOrWithoutTheAreaAndValuesAsJsonOrText)
{
    Fixture r;
    EXPECT_EQ(r.set("general", {"general.snmp.enable=true", "snmp.community=private", "rack_id=two words"}), 0);
    EXPECT_EQ(r.shown("general"), monctl::Json::parse(R"({"snmp.enable": true, "snmp.permit": false,
                                                          "snmp.community": "private", "rack_id": "two words"})"));
    EXPECT_EQ(r.set("general", {"rack_id=\"42\""}), 0);
    EXPECT_EQ(r.shown("general")["rack_id"], "42");
    EXPECT_EQ(r.out.str(), "general: changed\ngeneral: changed\n");
    const auto stored = r.files();
    EXPECT_EQ(r.set("general", {"rack_id=42"}), 2); // a number for a text
    EXPECT_EQ(r.set("lan", {"retry"}), 2);
    EXPECT_EQ(r.set("lan", {"retry=5"}), 1);
    EXPECT_EQ(r.files(), stored);
    EXPECT_EQ(r.err.str(), "sovmonctl: general.rack_id: expected a text\n"
                           "sovmonctl: retry: expected KEY=VALUE\n"
                           "sovmonctl: lan.retry: The retry threshold must be from 10 to 50.\n");
}

// Bytes that are not UTF-8 (a rack ID typed under EUC-JP) are shown,
// exported and imported back byte for byte: each such byte as the escape
// \udcXX, every well-formed character as it is.
TEST(SovmonctlBytes, AnyStoredBytesRoundTrip)
{
    const std::string bytes = "a\xc0\xaf"
                              "b \xa4\xb3\xa4\xf3 \xe6\x97\xa5 \xed\xa0\x80";
    const std::string written = R"("a\udcc0\udcafb \udca4\udcb3\udca4\udcf3 )"
                                "\xe6\x97\xa5"
                                R"( \udced\udca0\udc80")";
    Fixture r;
    EXPECT_EQ(r.set("general", {"rack_id=" + bytes}), 0);
    ASSERT_EQ(r.shown("general")["rack_id"], bytes);

    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"general"}, true, true}), 0);
    EXPECT_NE(r.out.str().find("\"rack_id\": " + written), std::string::npos) << r.out.str();
    r.out.str("");
    EXPECT_EQ(monctl::Show(r.context(), {{"general"}, false, true}), 0);
    EXPECT_NE(r.out.str().find("general.rack_id         " + written + "\n"), std::string::npos) << r.out.str();

    r.out.str("");
    EXPECT_EQ(monctl::Export(r.context(), "-"), 0);
    const std::string exported = r.out.str();
    EXPECT_EQ(r.set("general", {"rack_id=other"}), 0);
    r.out.str("");
    EXPECT_EQ(r.import(exported), 0) << r.err.str();
    EXPECT_EQ(r.shown("general")["rack_id"], bytes);
    r.out.str("");
    EXPECT_EQ(r.import(exported), 0);
    EXPECT_EQ(r.out.str(), "general: unchanged\ncpu: unchanged\nsyslog: unchanged\nlan: unchanged\n"
                           "watchdog: unchanged\nshutdown: unchanged\n");

    // A surrogate pair is the character it stands for; a value given as
    // JSON on the command line is read the same way. (A rack ID is read back
    // without a broken character at its end, so the byte is not last.)
    EXPECT_EQ(r.import(R"({"general": {"rack_id": "\ud83d\ude00\udcffz"}})"), 0);
    EXPECT_EQ(r.shown("general")["rack_id"], "\xf0\x9f\x98\x80\xffz");
    EXPECT_EQ(r.set("general", {R"(rack_id="x\udc80")"}), 0);
    EXPECT_EQ(r.shown("general")["rack_id"], "x\x80");
    EXPECT_EQ(r.set("general", {R"(rack_id="x\u0000")"}), 2);
    EXPECT_EQ(r.shown("general")["rack_id"], "x\x80");
}

// Documents of well-formed UTF-8 are written as nlohmann's dump lays them
// out; the bytes a terminal takes as commands are escaped besides.
TEST(SovmonctlJsonText, WritesAsDumpDoesAndEscapesControls)
{
    const monctl::Json value = monctl::Json::parse(R"({"a": {"b": [1, -2, true, null, "t\u00e9\n\"\\"], "c": {}},
                                                       "d": [], "e": 18446744073709551615, "f": "\u65e5"})");
    EXPECT_EQ(monctl::WriteJson(value, 2), value.dump(2));
    EXPECT_EQ(monctl::WriteJson(value), value.dump());
    EXPECT_EQ(monctl::WriteJson(monctl::Json("\x1b]0;x\x07\x7f\xc2\x9b")), R"("\u001b]0;x\u0007\u007f\u009b")");
    auto read = monctl::ReadJson(monctl::WriteJson(value, 2));
    ASSERT_TRUE(std::holds_alternative<monctl::Json>(read));
    EXPECT_EQ(std::get<monctl::Json>(read), value);
}

} // namespace
