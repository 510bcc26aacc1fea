// State of the stand-in product libraries: the product table, the agent's
// list of linked products, the agent's report table and the saved values, all
// in one record file (<tree>/standin/products/state) that every change
// replaces whole. The same record syntax serves the information files.
// Used by prodtable.dll, prodregacc.dll and produpdate.dll; not part of the ABI.
#pragma once

#include "hostbase.h"
#include "prodlib.h"
#include "records.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prodstore {

// ---- Record syntax --------------------------------------------------------

struct Field {
    std::string key;
    std::string value;
    int line = 0;
};

struct Record {
    std::string kind; // the name between the brackets
    int line = 0;
    std::vector<Field> fields;
};

// Parses the record syntax (see agent/README.md). On failure returns nullopt
// and sets error to "line N: why".
std::optional<std::vector<Record>> parseRecords(std::string_view text, std::string &error);

// ---- Field values ---------------------------------------------------------

// Printable text (no control characters, no blank or tab at either end) of at
// most max bytes.
bool validText(std::string_view text, size_t max);
// A product name: 1 to 255 printable characters.
bool validName(std::string_view name);
// Decimal digits only, value in [low, high].
std::optional<uint64_t> parseDecimal(std::string_view text, uint64_t low, uint64_t high);
// Dotted decimal version ("2", "2.1", "2.10.3"): numbers of up to 9 digits.
std::optional<std::vector<uint32_t>> parseVersion(std::string_view text);
// Report-table source: entry paths separated by ';' (may be empty: no entries).
// Nullopt when an entry is empty or not printable, or when the entries would
// not fit a path list of kPathListCapacity bytes.
std::optional<std::vector<std::string>> parseSource(std::string_view source);

// ---- Report table path lists ----------------------------------------------

// Largest path list the libraries hand out, including the end mark.
constexpr size_t kPathListCapacity = 254;

// Items: path, NUL, 12 bytes (the item's 1-based position as a little-endian
// 32-bit number, then 8 zero bytes); the list ends with an empty path.
std::string encodePathList(const std::vector<std::string> &paths);
// Reads at most size bytes; nullopt when the list has no end mark inside them.
std::optional<std::vector<std::string>> decodePathList(const char *data, size_t size);

// ---- The state ------------------------------------------------------------

struct Product { // [Product]: outer registration
    std::string name;
    bool manual = true;
    uint64_t time = 0;
    std::string text1, text2, languageID, productNumber, version, reportTable;
};

struct Linked { // [Linked]: the agent's list of linked products
    std::string name;
    bool manual = true;
    uint64_t time = 0;
    uint32_t languageID = 0;
    uint32_t productNumber = 0;
    std::string text1, text2, removeSource, source;
    std::vector<std::string> paths;
};

struct Entry { // [Entry]: one entry of the agent's report table
    std::string path;
    std::string product;
    uint32_t languageID = 0;
};

struct Saved { // [Saved]: a saved value, a path list
    std::string name;
    std::vector<std::string> paths;
};

struct State {
    std::vector<Product> products;
    std::vector<Linked> linked;
    std::vector<Entry> entries;
    std::vector<Saved> saved;

    Product *product(std::string_view name);
    Linked *link(std::string_view name);
    Saved *savedValue(std::string_view name);
};

// Path of the state file.
std::string statePath();

// Several processes use the state at once: an operation holds the lock file
// beside it (flock) from before it reads the state until it has written it,
// shared when it only reads, exclusive when it may change the state.
enum class Access { Read, Write };

class StateLock {
public:
    // Waits for the lock (standin/records.h: a record a stopped writer left
    // half done is completed first). Taking it exclusive also removes the
    // temporary files of a writer that was stopped before its rename: no
    // other writer can be at work then. Nullopt, logged, when the lock file
    // cannot be opened or locked.
    static std::optional<StateLock> take(Access access, const char *source, const char *operation);

private:
    explicit StateLock(standin::AreaLock lock) : lock_(std::move(lock)) {}
    standin::AreaLock lock_;
};

// The state of one operation together with the lock that guards it.
struct Locked : State {
    StateLock lock;
};

// Takes the lock and reads the state (an absent file is the empty state).
// Nullopt, with a log line naming the operation and the fault, when the lock
// cannot be taken or the file is unreadable or malformed.
std::optional<Locked> load(const char *source, const char *operation, Access access);
// The same, and nullopt when the fault list names the operation (logged).
std::optional<Locked> open(const char *source, const char *operation, Access access);
// The operations that work alike on both levels: the product table (outer)
// and the agent's list of linked products (inner).
enum class Level { Outer, Inner };
// Names in file order as a name list.
DWORD enumerate(Level level, const char *source, const char *operation, DWORD *count, DWORD *width, char **data);
// The flag becomes 1 or 0; on a failure it is left as it was.
DWORD check(Level level, const char *source, const char *operation, const char *name, DWORD *flag);
// 1 when the registration is there and manual.
DWORD isManual(Level level, const char *source, const char *operation, const char *name);
// Deletes the registration; 0 when it is not there.
DWORD erase(Level level, const char *source, const char *operation, const char *name);

// The state file's text: its format line and end line (standin/records.h)
// around the records. parseState refuses a text cut short; a text without
// the format line is read as it is.
constexpr std::string_view kStateFormat = "product-state";
std::optional<State> parseState(std::string_view text, std::string &error);

// Replaces the state file atomically. False, with a log line, on failure.
// The caller holds the exclusive lock (open or load with Access::Write).
bool save(const State &state, const char *source, const char *operation);
std::string format(const State &state);

// Runs the body of an exported operation. No C++ exception may reach the C
// caller: one (an allocation that failed, say) is logged and answered with
// the operation's failure result.
template <typename Result, typename Body>
Result guard(Result failure, const char *source, const char *operation, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &e) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: failed: %s", operation, e.what());
    } catch (...) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: failed", operation);
    }
    return failure;
}

// True when the test-only fault list names the operation (logged).
bool faulted(const char *source, const char *operation);

// A C string argument from a caller: nullopt when null.
std::optional<std::string_view> arg(const char *text);
// A text inside a fixed array: nullopt when it has no NUL inside the array.
std::optional<std::string_view> arrayText(const char *array, size_t size);

// Name list of the enumerations (malloc'ed, see prodlib.h).
DWORD makeNameList(const std::vector<std::string> &names, DWORD *count, DWORD *width, char **data);

// The [Product] record of an information file (see agent/README.md). The
// name may be empty; every other field is checked as for the product table.
std::optional<Product> parseInfoFile(std::string_view text, std::string &error);

// Why a product's language ID, product number, version or report-table
// source is not valid, or null.
const char *productValuesError(const Product &product);

// Product information record <-> product table record.
ProductInfo *newProductInfo(const Product &product);
// Nullopt when a field of the information is not valid for the table.
std::optional<Product> productFromInfo(const ProductInfo &info, std::string &error);

// Current time as a 64-bit time stamp (100 ns units since 1601).
uint64_t now();
FILETIME toFileTime(uint64_t value);
uint64_t fromFileTime(const FILETIME &time);

} // namespace prodstore
