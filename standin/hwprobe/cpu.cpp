// CPU load monitoring settings. The processor count comes from the machine;
// the sampling cycle and each row's settings live in the registry store under
// SOFTWARE/MIROVAN/SOVAgent/CPU, with built-in defaults for whatever is not
// stored yet (see standin/README.md, "CPU settings").
#include "agentlib/cpu_settings.h"
#include "agentlib/hostbase.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/regkey.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"
#include "standin/hostbase/standin_registry.h"

#include <string>
#include <unistd.h>

namespace {

constexpr const char *kSource = "cpu";
constexpr const char *kCpuKey = "SOFTWARE/MIROVAN/SOVAgent/CPU";
// No Linux build supports more processors than this; a larger simulated count
// is ignored.
constexpr long kMaxCpus = 8192;

constexpr SOV_CPU_CYCLE kDefaultCycle {10, 300};
constexpr SOV_CPU_THRESHOLD kDefaultTotal {1, 90, 80, 70, 60};
constexpr SOV_CPU_THRESHOLD kDefaultCpu {0, 90, 80, 70, 60};

// standin/cpucount holds one number.
constexpr size_t kCpuCountCap = 64;

constexpr standin::Log kLog(kSource);

// Processors of the machine, or a count simulated in standin/cpucount.
long cpuCount()
{
    standin::ReadResult read = standin::readBounded(standin::treePath("standin/cpucount"), kCpuCountCap);
    if (read.text) {
        auto n = standin::parseNumber<long>(standin::trim(standin::firstLine(*read.text)));
        if (n && *n >= 1 && *n <= kMaxCpus)
            return *n;
        kLog.config(__LINE__, "standin/cpucount is not a processor count; using the machine's");
    } else if (read.error != standin::ReadError::Missing) {
        kLog.config(__LINE__, "standin/cpucount: " + read.reason() + "; using the machine's count");
    }
    return sysconf(_SC_NPROCESSORS_CONF);
}

std::string rowKey(int row) { return std::string(kCpuKey) + (row == 0 ? "/TOTAL" : "/CPU" + std::to_string(row)); }

using Key = standin::RegKey;

// Reads a number into value when stored. false (logged) when the value
// exists but is not a 32-bit number. Numbers are stored as their 32-bit
// pattern: negative thresholds of an unmonitored row come back as written.
bool readNumber(const Key &key, const char *name, LONG &value)
{
    if (key.readSigned(name, value) != Key::Read::Unreadable)
        return true;
    kLog.config(__LINE__, std::string("CPU setting ") + name + " is not a 32-bit number");
    return false;
}

bool writeNumber(const Key &key, const char *name, LONG value)
{
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueEx(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data), sizeof data) == 0;
}

// The row's stored settings over its defaults; false when a stored value is
// unreadable (the default stands for it).
bool readRow(int row, SOV_CPU_THRESHOLD &out)
{
    out = row == 0 ? kDefaultTotal : kDefaultCpu;
    Key key;
    key.open(rowKey(row));
    bool ok = readNumber(key, "Enable", out.enable);
    ok = readNumber(key, "FatalReport", out.fatalReport) && ok;
    ok = readNumber(key, "FatalReset", out.fatalReset) && ok;
    ok = readNumber(key, "WarningReport", out.warningReport) && ok;
    ok = readNumber(key, "WarningReset", out.warningReset) && ok;
    return ok;
}

bool rowExists(int row)
{
    long n = cpuCount();
    return row >= 0 && n >= 1 && row <= n;
}

} // namespace

static int getCpuDataFromRegistry(SOV_CPU_DATA *data)
{
    if (auto chosen = standin::watchCall("GetCpuDataFromRegistry", [] { return std::string(); }))
        return static_cast<int>(*chosen);
    if (data == nullptr)
        return 1;
    if (standin::faultRequested("GetCpuDataFromRegistry"))
        return 1;
    long n = cpuCount();
    if (n < 1 || n > kMaxCpus) {
        kLog.config(__LINE__, "cannot count the processors");
        return 1;
    }
    SOV_CPU_CYCLE cycle = kDefaultCycle;
    standin::RegistryRead record;
    Key key;
    key.open(kCpuKey);
    bool ok = readNumber(key, "Sampling", cycle.sampling);
    ok = readNumber(key, "Period", cycle.period) && ok;
    SOV_CPU_THRESHOLD total {};
    ok = readRow(0, total) && ok;
    if (!ok)
        return 1;
    data->sampling = cycle.sampling;
    data->period = cycle.period;
    data->startRow = 0;
    data->enable = total.enable;
    data->cpuCount = static_cast<LONG>(n);
    // A processor count beyond any the stand-in simulates, for tests.
    if (auto count = standin::faultNumber("GetCpuDataFromRegistry:count"))
        data->cpuCount = static_cast<LONG>(*count);
    data->fatalReport = total.fatalReport;
    data->fatalReset = total.fatalReset;
    data->warningReport = total.warningReport;
    data->warningReset = total.warningReset;
    return 0;
}

static std::string arguments(const SOV_CPU_THRESHOLD *t)
{
    return t == nullptr ? "null"
                        : standin::fields(t->enable, t->fatalReport, t->fatalReset, t->warningReport, t->warningReset);
}

static int getCpuThreshold(int row, SOV_CPU_THRESHOLD *threshold)
{
    if (auto chosen = standin::watchCall("GetCpuThreshold", [&] { return std::to_string(row); }))
        return static_cast<int>(*chosen);
    if (threshold == nullptr || !rowExists(row))
        return 0;
    standin::RegistryRead record;
    return readRow(row, *threshold) ? 1 : 0;
}

static int judge(const SOV_CPU_THRESHOLD *t)
{
    if (t == nullptr)
        return CPU_ERR_FATAL_BIG | CPU_ERR_WARNING_SMALL | CPU_ERR_ORDER;
    int bits = 0;
    if (t->fatalReport > 100)
        bits |= CPU_ERR_FATAL_BIG;
    if (t->warningReport < 1 || t->warningReset < 0)
        bits |= CPU_ERR_WARNING_SMALL;
    // Each condition clears below the level that raised it, the warning is
    // raised no later than the fatal condition, and clears no later.
    bool ordered = t->warningReset < t->warningReport && t->warningReport <= t->fatalReport &&
                   t->warningReset <= t->fatalReset && t->fatalReset < t->fatalReport;
    if (!ordered)
        bits |= CPU_ERR_ORDER;
    return bits;
}

extern "C" int TestInputCpuParameter(const SOV_CPU_THRESHOLD *t)
{
    constexpr int all = CPU_ERR_FATAL_BIG | CPU_ERR_WARNING_SMALL | CPU_ERR_ORDER;
    return standin::guarded(kSource, "TestInputCpuParameter", all, [&] {
        auto chosen = standin::watchCall("TestInputCpuParameter", [&] { return arguments(t); });
        return chosen ? static_cast<int>(*chosen) : judge(t);
    });
}

static int putCpuThreshold(int row, const SOV_CPU_THRESHOLD *t)
{
    if (auto chosen = standin::watchCall("PutCpuThreshold", [&] { return std::to_string(row) + ", " + arguments(t); }))
        return static_cast<int>(*chosen);
    if (t == nullptr || standin::faultRequested("PutCpuThreshold"))
        return 0;
    if (!rowExists(row)) {
        kLog.config(__LINE__, "no CPU row " + std::to_string(row));
        return 0;
    }
    // The row's values are stored together (only those that changed), and
    // the row's key, when it is made here, is flushed with them.
    standin::RegistryBatch batch;
    Key key;
    if (!key.create(rowKey(row)))
        return 0;
    bool ok = writeNumber(key, "Enable", t->enable) && writeNumber(key, "FatalReport", t->fatalReport) &&
              writeNumber(key, "FatalReset", t->fatalReset) && writeNumber(key, "WarningReport", t->warningReport) &&
              writeNumber(key, "WarningReset", t->warningReset);
    ok = ok && batch.commit();
    if (!ok) {
        kLog.config(__LINE__, "cannot store the settings of CPU row " + std::to_string(row));
        return 0;
    }
    kLog.info(__LINE__, "CPU row " + std::to_string(row) + " stored: enable " + std::to_string(t->enable) +
                            ", thresholds " + std::to_string(t->fatalReport) + "/" + std::to_string(t->fatalReset) +
                            "/" + std::to_string(t->warningReport) + "/" + std::to_string(t->warningReset) + " " +
                            standin::changedBy());
    return 1;
}

static int putCycletoReg(const SOV_CPU_CYCLE *cycle)
{
    if (auto chosen = standin::watchCall("PutCycletoReg", [&] {
            return cycle == nullptr ? std::string("null") : standin::fields(cycle->sampling, cycle->period);
        }))
        return static_cast<int>(*chosen);
    if (cycle == nullptr || standin::faultRequested("PutCycletoReg"))
        return 0;
    standin::RegistryBatch batch;
    Key key;
    if (!key.create(kCpuKey))
        return 0;
    bool ok = writeNumber(key, "Sampling", cycle->sampling) && writeNumber(key, "Period", cycle->period);
    ok = ok && batch.commit();
    if (!ok) {
        kLog.config(__LINE__, "cannot store the CPU sampling cycle");
        return 0;
    }
    kLog.info(__LINE__, "CPU sampling " + std::to_string(cycle->sampling) + ", period " +
                            std::to_string(cycle->period) + " stored " + standin::changedBy());
    return 1;
}

extern "C" int GetCpuDataFromRegistry(SOV_CPU_DATA *data)
{
    return standin::guarded(kSource, "GetCpuDataFromRegistry", int {1}, [&] { return getCpuDataFromRegistry(data); });
}

extern "C" int GetCpuThreshold(int row, SOV_CPU_THRESHOLD *threshold)
{
    return standin::guarded(kSource, "GetCpuThreshold", int {0}, [&] { return getCpuThreshold(row, threshold); });
}

extern "C" int PutCpuThreshold(int row, const SOV_CPU_THRESHOLD *t)
{
    return standin::guarded(kSource, "PutCpuThreshold", int {0}, [&] { return putCpuThreshold(row, t); });
}

extern "C" int PutCycletoReg(const SOV_CPU_CYCLE *cycle)
{
    return standin::guarded(kSource, "PutCycletoReg", int {0}, [&] { return putCycletoReg(cycle); });
}
