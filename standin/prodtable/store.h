// State of the stand-in product libraries: the product table, the agent's
// list of linked products, the agent's report table and the saved values, all
// in one record file (<tree>/standin/products/state) that every change
// replaces whole. The same record syntax serves the information files.
// Used by prodtable.dll, prodregacc.dll and produpdate.dll; not part of the ABI.
#pragma once

#include "agentlib/hostbase.h"
#include "agentlib/prodlib.h"
#include "standin/base/logging.h"
#include "standin/base/records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Exported from prodtable.dll for the other two product libraries, so that a
// process keeps one copy of the state whichever library it calls.
#pragma GCC visibility push(default)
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

// Parses the record syntax (see standin/README.md). On failure returns nullopt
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

// Records of one kind in file order, found by their key (a name or a path)
// through a hash index, so that a state of many thousand products is read
// and searched without a scan per record. The key of a stored record is
// never changed in place: a record is removed and added instead.
template <class Row, std::string Row::*Key> class Table {
public:
    const std::vector<Row> &rows() const { return rows_; }
    size_t size() const { return rows_.size(); }

    Row *find(std::string_view key)
    {
        auto at = index_.find(key);
        return at == index_.end() ? nullptr : &rows_[at->second];
    }
    const Row *find(std::string_view key) const { return const_cast<Table *>(this)->find(key); }

    // Appends the record; false, changing nothing, when its key is there.
    bool add(Row row)
    {
        if (!index_.emplace(row.*Key, rows_.size()).second)
            return false;
        rows_.push_back(std::move(row));
        return true;
    }

    // Removes the records drop picks; how many went.
    size_t eraseIf(const std::function<bool(const Row &)> &drop)
    {
        size_t gone = std::erase_if(rows_, drop);
        if (gone != 0) {
            index_.clear();
            for (size_t i = 0; i < rows_.size(); ++i)
                index_.emplace(rows_[i].*Key, i);
        }
        return gone;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
    };
    std::vector<Row> rows_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

struct State {
    Table<Product, &Product::name> products;
    Table<Linked, &Linked::name> linked;
    Table<Entry, &Entry::path> entries;
    Table<Saved, &Saved::name> saved;
};

// Path of the state file.
std::string statePath();
// The state file is read whole; this bounds what one read may take (about
// 70,000 products with their links and entries).
constexpr size_t kStateCap = 32u << 20;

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
    static std::optional<StateLock> take(Access access, const standin::Log &log, const char *operation);

private:
    explicit StateLock(standin::AreaLock lock) : lock_(std::move(lock)) {}
    standin::AreaLock lock_;
};

// The state of one operation with the lock that guards it. The state is
// parsed once per process and kept while the file stays the same (see
// state_io.cpp), so a read handle shares it: it is only read through
// operator->. A write handle takes it for itself through change() (the
// process's copy is dropped then); save() writes it and keeps it for the
// next operation, so a changed state that is not saved is never seen again.
class Locked {
public:
    Locked(StateLock lock, Access access, std::shared_ptr<State> state)
        : lock_(std::move(lock)), access_(access), state_(std::move(state))
    {
    }

    const State *operator->() const { return state_.get(); }
    const State &operator*() const { return *state_; }
    // The state to change (write handles only; a read handle throws).
    State &change();

private:
    friend bool save(Locked &locked, const standin::Log &log, const char *operation);
    StateLock lock_; // released after the members below
    Access access_;
    std::shared_ptr<State> state_;
};

// Takes the lock and reads the state (an absent file is the empty state).
// Nullopt, with a log line naming the operation and the fault, when the lock
// cannot be taken or the file is unreadable or malformed.
std::optional<Locked> load(const standin::Log &log, const char *operation, Access access);
// The same, and nullopt when the fault list names the operation (logged).
std::optional<Locked> open(const standin::Log &log, const char *operation, Access access);

// Replaces the state file atomically with the handle's state. False, with a
// log line, on failure. The handle is a write handle (open or load with
// Access::Write).
bool save(Locked &locked, const standin::Log &log, const char *operation);

// Tests only: how often this process has parsed the state file.
size_t stateParses();

// The operations that work alike on both levels: the product table (outer)
// and the agent's list of linked products (inner). Each is a whole exported
// operation (guarded).
enum class Level { Outer, Inner };
// Names in file order as a name list.
DWORD enumerate(Level level, const standin::Log &log, const char *operation, DWORD *count, DWORD *width, char **data);
// The flag becomes 1 or 0; on a failure it is left as it was.
DWORD check(Level level, const standin::Log &log, const char *operation, const char *name, DWORD *flag);
// 1 when the registration is there and manual.
DWORD isManual(Level level, const standin::Log &log, const char *operation, const char *name);
// Deletes the registration; 0 when it is not there.
DWORD erase(Level level, const standin::Log &log, const char *operation, const char *name);

// The state file's text: its format line and end line (standin/records.h)
// around the records. parseState refuses a text cut short; a text without
// the format line is read as it is.
constexpr std::string_view kStateFormat = "product-state";
std::optional<State> parseState(std::string_view text, std::string &error);
std::string format(const State &state);

// True when the test-only fault list names the operation (logged).
bool faulted(const standin::Log &log, const char *operation);

// A watched call of a product operation (standin/base/calls.h): logged with
// its arguments when the calls are, and the answer a fault line chooses for
// this very call, if any.
std::optional<DWORD> watched(const char *operation, const std::function<std::string()> &arguments);
// How the call log writes an argument: a name or text as it is (null for a
// null pointer), a path list as its length and its paths in brackets apart by
// ';', and the fields an inner parameter record sets.
std::string textArgument(const char *text);
std::string pathListArgument(const char *list, DWORD size);
std::string innerParamArguments(const InnerProductParam *param);

// A C string argument from a caller: nullopt when null.
std::optional<std::string_view> arg(const char *text);
// A text inside a fixed array: nullopt when it has no NUL inside the array.
std::optional<std::string_view> arrayText(const char *array, size_t size);

// Name list of the enumerations (malloc'ed, see prodlib.h).
DWORD makeNameList(const std::vector<std::string> &names, DWORD *count, DWORD *width, char **data);

// The [Product] record of an information file (see standin/README.md). The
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
#pragma GCC visibility pop
