// Record syntax, field rules and the state file of the product libraries.
#include "store.h"

#include "hostbase.h"
#include "tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace prodstore {

namespace {

// Keeps the product state in one text file of [Kind] records with Key=Value lines. open checks for
// a requested fault, then load takes the lock and passes the file through parseRecords and
// parseState; its result carries state and lock together. erase changes that state in memory and
// has save write it back whole through format before the lock goes. The field rules, above all
// validText, keep what format writes readable by parseState. Other functions turn C arguments,
// records and path lists into checked values and back.
constexpr std::string_view kBlanks = " \t";

// The result is a view into s. For " a b " b is 1 and e is 3, so three characters from offset 1
// remain: "a b".
std::string_view trim(std::string_view s)
{
    size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

std::string lineError(int line, const std::string &why) { return "line " + std::to_string(line) + ": " + why; }

// Fields of one record, checked against the keys its kind allows.
class FieldReader {
public:
    // Both references are kept, so the record and the error string must outlive the reader.
    FieldReader(const Record &record, std::string &error) : record_(record), error_(error) {}

    // Every key must be one of allowed; only repeatable keys may repeat.
    bool checkKeys(std::initializer_list<std::string_view> allowed, std::string_view repeatable = {})
    {
        // Keys other than the repeatable one are collected here, and a failed insert means a
        // second use. Running this first is what lets find return the first match without hiding a
        // later one.
        std::set<std::string> seen;
        for (const Field &f : record_.fields) {
            if (std::find(allowed.begin(), allowed.end(), f.key) == allowed.end())
                return fail(f.line, "unknown key \"" + f.key + "\" in [" + record_.kind + "]");
            if (f.key != repeatable && !seen.insert(f.key).second)
                return fail(f.line, "key \"" + f.key + "\" given twice");
        }
        return true;
    }

    const Field *find(std::string_view key) const
    {
        for (const Field &f : record_.fields)
            if (f.key == key)
                return &f;
        return nullptr;
    }

    bool text(std::string_view key, std::string &out, size_t max, bool required = false)
    {
        const Field *f = find(key);
        // A missing optional field succeeds and leaves out as the caller set it; a missing
        // required one is reported at the line of the record, as it has no line of its own.
        if (f == nullptr)
            return !required || fail(record_.line, "[" + record_.kind + "] without " + std::string(key));
        // Values from parseRecords are already trimmed and free of control characters, so the
        // length is what can still fail here.
        if (!validText(f->value, max))
            return fail(f->line, std::string(key) + " is longer than " + std::to_string(max) + " characters");
        out = f->value;
        return true;
    }

    bool number(std::string_view key, uint64_t &out, uint64_t high, bool required = false)
    {
        const Field *f = find(key);
        if (f == nullptr)
            return !required || fail(record_.line, "[" + record_.kind + "] without " + std::string(key));
        // The lower bound is 0, so a field that must not be 0 needs a further check by the caller.
        auto v = parseDecimal(f->value, 0, high);
        if (!v)
            return fail(f->line, std::string(key) + " is not a number from 0 to " + std::to_string(high));
        out = *v;
        return true;
    }

    bool name(std::string &out)
    {
        const Field *f = find("Name");
        if (f == nullptr || !validName(f->value))
            return fail(f != nullptr ? f->line : record_.line,
                        "[" + record_.kind + "] needs a Name of 1 to 255 characters");
        out = f->value;
        return true;
    }

    bool flag(std::string_view key, bool &out)
    {
        uint64_t v = 0;
        // With an upper bound of 1, "2" is refused instead of being taken as true. The field is
        // required, so a missing flag doesn't pass for false.
        if (!number(key, v, 1, true))
            return false;
        out = v == 1;
        return true;
    }

    bool paths(std::vector<std::string> &out)
    {
        // The order of the Path lines is kept, and encodePathList numbers the paths by it.
        for (const Field &f : record_.fields) {
            if (f.key != "Path")
                continue;
            if (!validText(f.value, kPathListCapacity) || f.value.empty())
                return fail(f.line, "Path must be 1 to 254 printable characters");
            out.push_back(f.value);
        }
        // Each path may fit alone while the list doesn't, because every item adds a NUL and
        // SOV_PATH_ITEM_EXTRA bytes and the list ends in one more NUL.
        if (encodePathList(out).size() > kPathListCapacity)
            return fail(record_.line, "the paths do not fit a path list of 254 bytes");
        return true;
    }

    // Returns false so that a check can report and fail in a single return statement.
    bool fail(int line, const std::string &why)
    {
        error_ = lineError(line, why);
        return false;
    }

private:
    const Record &record_;
    std::string &error_;
};

// Language ID, product number, version and report-table source of a product.
const char *productValuesError(const Product &p)
{
    if (!parseDecimal(p.languageID, 1, 65535))
        return "LanguageID must be a number from 1 to 65535";
    if (!parseDecimal(p.productNumber, 0, INT32_MAX))
        return "ProductNumber must be a number from 0 to 2147483647";
    if (!parseVersion(p.version))
        return "Version must be numbers separated by dots";
    if (!parseSource(p.reportTable))
        return "ReportTable must be entry paths separated by ';' that fit a path list of 254 bytes";
    return nullptr;
}

bool readProduct(const Record &r, Product &p, std::string &error)
{
    FieldReader f(r, error);
    // The chain stops at the first failure, so error names the first problem. Text1, Text2 and
    // ReportTable may be missing; the four values checked below are judged only once the fields
    // have been read.
    bool ok = f.checkKeys({"Name", "Manual", "Time", "Text1", "Text2", "LanguageID", "ProductNumber", "Version",
                           "ReportTable"}) &&
              f.name(p.name) && f.flag("Manual", p.manual) && f.number("Time", p.time, UINT64_MAX) &&
              f.text("Text1", p.text1, 255) && f.text("Text2", p.text2, 255) &&
              f.text("LanguageID", p.languageID, 15, true) && f.text("ProductNumber", p.productNumber, 15, true) &&
              f.text("Version", p.version, 31, true) && f.text("ReportTable", p.reportTable, 253);
    if (!ok)
        return false;
    if (const char *why = productValuesError(p))
        return f.fail(r.line, why);
    return true;
}

bool readLinked(const Record &r, Linked &l, std::string &error)
{
    FieldReader f(r, error);
    // number writes 64-bit values. The UINT32_MAX bounds make the narrowing casts below exact, and
    // the zeros stand when an optional number is missing.
    uint64_t time = 0, lang = 0, number = 0;
    // Path is named as repeatable, so a record may hold several; Name, Manual and the other keys
    // may appear once.
    bool ok = f.checkKeys({"Name", "Manual", "Time", "LanguageID", "ProductNumber", "Text1", "Text2", "RemoveSource",
                           "Source", "Path"},
                          "Path") &&
              f.name(l.name) && f.flag("Manual", l.manual) && f.number("Time", time, UINT64_MAX) &&
              f.number("LanguageID", lang, UINT32_MAX) && f.number("ProductNumber", number, UINT32_MAX) &&
              f.text("Text1", l.text1, 255) && f.text("Text2", l.text2, 255) &&
              f.text("RemoveSource", l.removeSource, 507) && f.text("Source", l.source, 253) && f.paths(l.paths);
    // These are set even when ok is false; parseState then drops the whole state, so the values
    // aren't used.
    l.time = time;
    l.languageID = static_cast<uint32_t>(lang);
    l.productNumber = static_cast<uint32_t>(number);
    return ok;
}

bool readEntry(const Record &r, Entry &e, std::string &error)
{
    FieldReader f(r, error);
    uint64_t lang = 0;
    bool ok = f.checkKeys({"Path", "Product", "LanguageID"}) && f.text("Path", e.path, 253, true) &&
              f.text("Product", e.product, 255, true) && f.number("LanguageID", lang, UINT32_MAX);
    // A required text has to be present but may be empty: "Path=" passes the chain above and is
    // caught here.
    if (ok && (e.path.empty() || e.product.empty()))
        return f.fail(r.line, "[Entry] needs a Path and a Product");
    e.languageID = static_cast<uint32_t>(lang);
    return ok;
}

bool readSaved(const Record &r, Saved &s, std::string &error)
{
    FieldReader f(r, error);
    return f.checkKeys({"Name", "Path"}, "Path") && f.name(s.name) && f.paths(s.paths);
}

// Fails as a whole on the first bad record, so a caller gets a complete state or an error with its
// line number.
std::optional<State> parseState(std::string_view text, std::string &error)
{
    auto records = parseRecords(text, error);
    if (!records)
        return std::nullopt;
    State st;
    for (const Record &r : *records) {
        // Stays false for an unknown kind, which then leaves through the same failure return as a
        // bad record.
        bool ok = false;
        bool duplicate = false;
        if (r.kind == "Product") {
            Product p;
            ok = readProduct(r, p, error);
            // The lookup comes before the push, or the record would find itself. Products and
            // linked records are checked separately, so the same name may occur once in each list.
            duplicate = ok && st.product(p.name) != nullptr;
            st.products.push_back(std::move(p));
        } else if (r.kind == "Linked") {
            Linked l;
            ok = readLinked(r, l, error);
            duplicate = ok && st.link(l.name) != nullptr;
            st.linked.push_back(std::move(l));
        } else if (r.kind == "Entry") {
            Entry e;
            ok = readEntry(r, e, error);
            // Entries are unique by path, not by product: one product may own several entries.
            duplicate = ok && std::any_of(st.entries.begin(), st.entries.end(),
                                          [&](const Entry &x) { return x.path == e.path; });
            st.entries.push_back(std::move(e));
        } else if (r.kind == "Saved") {
            Saved s;
            ok = readSaved(r, s, error);
            duplicate = ok && st.savedValue(s.name) != nullptr;
            st.saved.push_back(std::move(s));
        } else {
            error = lineError(r.line, "unknown record [" + r.kind + "]");
        }
        if (duplicate) {
            error = lineError(r.line, "[" + r.kind + "] given twice for the same name");
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
    }
    return st;
}

// Writes the value raw, without escaping. A line break in it would start a new line on reading, so
// values must already meet validText.
void put(std::string &out, std::string_view key, std::string_view value)
{
    out.append(key).append("=").append(value).append("\n");
}

} // namespace

std::optional<Product> parseInfoFile(std::string_view text, std::string &error)
{
    auto records = parseRecords(text, error);
    if (!records)
        return std::nullopt;
    // An empty file, a second record or another kind is refused before fields are read.
    if (records->size() != 1 || records->front().kind != "Product") {
        error = "the file must hold exactly one [Product] record";
        return std::nullopt;
    }
    const Record &r = records->front();
    FieldReader f(r, error);
    Product p;
    // Manual and Time are not allowed keys here, so those members keep what Product starts with.
    // Name is optional, unlike in a state file: the result can have an empty name, which the
    // caller has to deal with.
    bool ok = f.checkKeys({"Name", "Text1", "Text2", "LanguageID", "ProductNumber", "Version", "ReportTable"}) &&
              f.text("Name", p.name, SOV_PRODUCT_NAME_MAX) && f.text("Text1", p.text1, 255) &&
              f.text("Text2", p.text2, 255) && f.text("LanguageID", p.languageID, 15, true) &&
              f.text("ProductNumber", p.productNumber, 15, true) && f.text("Version", p.version, 31, true) &&
              f.text("ReportTable", p.reportTable, 253);
    if (!ok)
        return std::nullopt;
    if (const char *why = productValuesError(p)) {
        f.fail(r.line, why);
        return std::nullopt;
    }
    return p;
}

std::optional<std::vector<Record>> parseRecords(std::string_view text, std::string &error)
{
    // A NUL would pass into the strings and cut them short wherever they are later used as C
    // strings.
    if (text.find('\0') != std::string_view::npos) {
        error = "the file holds a NUL byte";
        return std::nullopt;
    }
    std::vector<Record> records;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // The last line needs no line break: end becomes the text size, pos moves one past it and
        // the loop ends.
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A carriage return isn't in kBlanks, so trim would leave it. Without this step a line
        // ending in CR LF would fail the test for ']' or the one for control characters.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view line = trim(raw);
        // Comments and blank lines are skipped after counting, so line numbers in errors match the
        // file. A '#' later in a line belongs to the value.
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Three characters are the least, so "[]" is refused. Blanks inside the brackets are
            // kept: "[ Product ]" gives a kind that parseState doesn't know.
            if (line.back() != ']' || line.size() < 3) {
                error = lineError(lineNo, "a record starts with [Kind]");
                return std::nullopt;
            }
            records.push_back({std::string(line.substr(1, line.size() - 2)), lineNo, {}});
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: "Text1 = a=b" gives the
        // key "Text1" and the value "a=b".
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = lineError(lineNo, "expected Key=Value");
            return std::nullopt;
        }
        if (records.empty()) {
            error = lineError(lineNo, "Key=Value before the first [Kind] line");
            return std::nullopt;
        }
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key.empty() || !validText(key, 64)) {
            error = lineError(lineNo, "empty or unprintable key");
            return std::nullopt;
        }
        if (!validText(value, 65536)) {
            error = lineError(lineNo, "control character in the value of " + std::string(key));
            return std::nullopt;
        }
        // The field joins the latest record and keeps its own line number for errors found later.
        records.back().fields.push_back({std::string(key), std::string(value), lineNo});
    }
    return records;
}

bool validText(std::string_view text, size_t max)
{
    if (text.size() > max)
        return false;
    // The record syntax drops blanks around a value, so a text with one at
    // either end would be stored raw and read back trimmed: another text.
    if (!text.empty() &&
        (kBlanks.find(text.front()) != std::string_view::npos || kBlanks.find(text.back()) != std::string_view::npos))
        return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        // A plain char can be signed, and bytes from 0x80 would then compare as less than 0x20.
        // The cast lets the bytes of non-ASCII text through.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

bool validName(std::string_view name) { return !name.empty() && validText(name, SOV_PRODUCT_NAME_MAX); }

std::optional<uint64_t> parseDecimal(std::string_view text, uint64_t low, uint64_t high)
{
    // The largest 64-bit number has 20 digits. Longer text is refused even if it's just leading
    // zeros.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        unsigned d = static_cast<unsigned>(c - '0');
        // Tests before multiplying that v * 10 + d still fits. After 1844674407370955161 a digit 5
        // is accepted and gives UINT64_MAX, while a digit 6 is refused.
        if (v > (UINT64_MAX - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// "1.20.3" gives 1, 20 and 3. Empty text, "1..2" and "1." fail, as each contains an empty part,
// which parseDecimal refuses.
std::optional<std::vector<uint32_t>> parseVersion(std::string_view text)
{
    std::vector<uint32_t> parts;
    size_t pos = 0;
    for (;;) {
        size_t dot = text.find('.', pos);
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // At most nine digits, so each part fits 32 bits. The length counts, not the value:
        // "0000000001" is refused.
        if (part.size() > 9)
            return std::nullopt;
        auto v = parseDecimal(part, 0, 999999999);
        if (!v)
            return std::nullopt;
        parts.push_back(static_cast<uint32_t>(*v));
        if (dot == std::string_view::npos)
            return parts;
        pos = dot + 1;
    }
}

std::optional<std::vector<std::string>> parseSource(std::string_view source)
{
    std::vector<std::string> paths;
    // A blank source is valid and means no paths, which is different from the nullopt of a
    // malformed one.
    if (trim(source).empty())
        return paths;
    size_t pos = 0;
    for (;;) {
        size_t semi = source.find(';', pos);
        std::string_view part =
            trim(source.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
        // Empty parts are errors, so "a;;b" and "a;" are refused while "a; b" gives "a" and "b".
        if (part.empty() || !validText(part, kPathListCapacity))
            return std::nullopt;
        paths.emplace_back(part);
        if (semi == std::string_view::npos)
            break;
        pos = semi + 1;
    }
    // Measured in encoded form, since the extra bytes of each item make many short paths take more
    // room than their text.
    if (encodePathList(paths).size() > kPathListCapacity)
        return std::nullopt;
    return paths;
}

// Each item is the path, a NUL and SOV_PATH_ITEM_EXTRA bytes; a lone NUL ends the list. The paths
// must not be empty, because decodePathList takes an empty item for the end. No paths give a
// single NUL.
std::string encodePathList(const std::vector<std::string> &paths)
{
    std::string out;
    uint32_t position = 0;
    for (const std::string &p : paths) {
        out += p;
        out += '\0';
        ++position;
        char extra[SOV_PATH_ITEM_EXTRA] = {};
        // The position counts from 1 and is stored lowest byte first: item 258 gets the bytes 2,
        // 1, 0, 0. Extra bytes after these four stay zero.
        for (int i = 0; i < 4; ++i)
            extra[i] = static_cast<char>((position >> (8 * i)) & 0xff);
        out.append(extra, sizeof extra);
    }
    out += '\0';
    return out;
}

// Reads back the form encodePathList writes. The position bytes are skipped unchecked, so the
// order of the items in the data decides.
std::optional<std::vector<std::string>> decodePathList(const char *data, size_t size)
{
    std::vector<std::string> paths;
    if (data == nullptr)
        return std::nullopt;
    size_t pos = 0;
    while (pos < size) {
        size_t len = ::strnlen(data + pos, size - pos);
        if (len == size - pos)
            return std::nullopt; // no NUL inside the list
        // The empty item is the one successful end, so bytes after it are ignored.
        if (len == 0)
            return paths;
        paths.emplace_back(data + pos, len);
        // This can move pos past size when the last item is cut off; the loop then ends and the
        // list is refused for its missing end.
        pos += len + 1 + SOV_PATH_ITEM_EXTRA;
    }
    return std::nullopt;
}

// The pointer leads into the vector, so adding or removing products can make it invalid. nullptr
// means no such name; the comparison is exact, including case.
Product *State::product(std::string_view name)
{
    for (Product &p : products)
        if (p.name == name)
            return &p;
    return nullptr;
}

Linked *State::link(std::string_view name)
{
    for (Linked &l : linked)
        if (l.name == name)
            return &l;
    return nullptr;
}

Saved *State::savedValue(std::string_view name)
{
    for (Saved &s : saved)
        if (s.name == name)
            return &s;
    return nullptr;
}

std::string statePath() { return standin::treePath("standin/products/state"); }

namespace {

constexpr std::string_view kStateDir = "standin/products";
constexpr std::string_view kLockName = "state.lock";
// writeFileAtomic's temporary files: the target's name, ".tmp", six characters.
constexpr std::string_view kTemporaryPrefix = "state.tmp";
constexpr size_t kTemporarySuffix = 6;

// Removes what a writer stopped between writing its temporary file and
// renaming it left behind. Only called with the exclusive lock held.
void removeStaleTemporaries(const std::string &dir, const char *source, const char *operation)
{
    DIR *d = ::opendir(dir.c_str());
    // A directory that can't be opened just skips the cleanup; taking the lock still succeeds.
    if (d == nullptr)
        return;
    while (const dirent *ent = ::readdir(d)) {
        std::string_view name(ent->d_name);
        // The exact length keeps other files out: "state.tmp" is 9 characters, so only names of 15
        // go on, such as "state.tmpAb12Cd".
        if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + kTemporarySuffix)
            continue;
        std::string path = dir + "/" + std::string(name);
        struct stat info {};
        // lstat looks at the name itself, so a symbolic link is skipped and not followed to a
        // regular file.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (::unlink(path.c_str()) == 0)
            SovLog(g_debug_flag, source, __LINE__, "%s: removed %s, left by a run that was stopped", operation,
                   path.c_str());
    }
    ::closedir(d);
}

} // namespace

std::optional<StateLock> StateLock::take(Access access, const char *source, const char *operation)
{
    const std::string dir = standin::treePath(kStateDir);
    const std::string path = dir + "/" + std::string(kLockName);
    int fd = -1;
    // Creates directory and lock file on demand, for readers too. O_CLOEXEC closes the descriptor
    // when the process starts another program, which would otherwise keep the lock alive;
    // O_NOFOLLOW refuses a symbolic link in place of the lock file.
    if (standin::makeDirs(dir))
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot open %s: %s", operation, path.c_str(),
               std::strerror(errno));
        return std::nullopt;
    }
    // Owns the descriptor from here on, so the failure return below closes it.
    StateLock lock(fd);
    int rc;
    // Waits for as long as another holder conflicts. A signal can interrupt the wait, and EINTR
    // means trying again, not failure. Readers share the lock, a writer excludes readers and
    // writers.
    while ((rc = ::flock(fd, access == Access::Write ? LOCK_EX : LOCK_SH)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot lock %s: %s", operation, path.c_str(),
               std::strerror(errno));
        return std::nullopt;
    }
    // Under the exclusive lock no other locked writer is between writing and renaming, so a
    // matching file can't be in use by one. Readers skip this because others may hold the shared
    // lock with them.
    if (access == Access::Write)
        removeStaleTemporaries(dir, source, operation);
    return lock;
}

// A negative descriptor stands for no lock held and is left alone.
StateLock::~StateLock()
{
    if (fd_ >= 0)
        ::close(fd_); // releases the lock
}

std::optional<Locked> load(const char *source, const char *operation, Access access)
{
    auto lock = StateLock::take(access, source, operation);
    if (!lock)
        return std::nullopt;
    const std::string path = statePath();
    struct stat fileInfo {};
    // The lock is taken before this test, so a locked writer can't create the file between the
    // test and the return. A missing file gives an empty state, and the lock still goes with it.
    if (::stat(path.c_str(), &fileInfo) != 0 && errno == ENOENT)
        return Locked {State {}, std::move(*lock)};
    auto text = standin::readFile(path);
    if (!text) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot read %s", operation, path.c_str());
        return std::nullopt;
    }
    std::string error;
    auto st = parseState(*text, error);
    if (!st) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, source, __LINE__, "%s: %s %s", operation, path.c_str(), error.c_str());
        return std::nullopt;
    }
    // State and lock leave together: dropping the result releases the lock, so a caller has to
    // keep it while it reads, changes or saves.
    return Locked {std::move(*st), std::move(*lock)};
}

std::optional<Locked> open(const char *source, const char *operation, Access access)
{
    // Comes before the lock, so a requested fault touches neither the lock file nor the state.
    if (faulted(source, operation))
        return std::nullopt;
    return load(source, operation, access);
}

namespace {

// A common form for both levels. The name is a view into the State and must not be used once that
// is changed or gone.
struct Registration {
    std::string_view name;
    bool manual;
};

std::vector<Registration> registrations(const State &st, Level level)
{
    std::vector<Registration> out;
    if (level == Level::Outer)
        for (const Product &p : st.products)
            out.push_back({p.name, p.manual});
    else
        for (const Linked &l : st.linked)
            out.push_back({l.name, l.manual});
    return out;
}

std::optional<Registration> find(const State &st, Level level, std::string_view name)
{
    // Returns a copy, so the temporary list may go; the name in the copy still points into st.
    for (const Registration &r : registrations(st, level))
        if (r.name == name)
            return r;
    return std::nullopt;
}

} // namespace

DWORD enumerate(Level level, const char *source, const char *operation, DWORD *count, DWORD *width, char **data)
{
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    std::vector<std::string> names;
    // Names come in the order the file holds them; they aren't sorted.
    for (const Registration &r : registrations(*st, level))
        names.emplace_back(r.name);
    return makeNameList(names, count, width, data);
}

DWORD check(Level level, const char *source, const char *operation, const char *name, DWORD *flag)
{
    // *flag is left alone on failure, so a caller has to look at the result first: 1 with a flag
    // of 0 means the state was read and the name isn't there.
    if (name == nullptr || flag == nullptr)
        return 0;
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    *flag = find(*st, level, name) ? 1 : 0;
    return 1;
}

DWORD isManual(Level level, const char *source, const char *operation, const char *name)
{
    if (name == nullptr)
        return 0;
    auto st = open(source, operation, Access::Read);
    if (!st)
        return 0;
    auto r = find(*st, level, name);
    return r && r->manual ? 1 : 0;
}

DWORD erase(Level level, const char *source, const char *operation, const char *name)
{
    if (name == nullptr)
        return 0;
    auto st = open(source, operation, Access::Write);
    if (!st)
        return 0;
    std::string_view n(name);
    // Only one of the two lists is changed below, so comparing the sums shows whether a record was
    // removed, whichever level was asked for.
    size_t before = st->products.size() + st->linked.size();
    if (level == Level::Outer)
        std::erase_if(st->products, [&](const Product &p) { return p.name == n; });
    else
        std::erase_if(st->linked, [&](const Linked &l) { return l.name == n; });
    if (st->products.size() + st->linked.size() == before)
        return 0;
    return save(*st, source, operation) ? 1 : 0;
}

// Writes the form parseState reads. Keys are written even for empty values, and "Text1=" reads
// back as empty. The blank line before each record is skipped by the parser.
std::string format(const State &st)
{
    std::string out = "# Product state of the stand-in agent (see agent/README.md).\n";
    for (const Product &p : st.products) {
        out += "\n[Product]\n";
        put(out, "Name", p.name);
        put(out, "Manual", p.manual ? "1" : "0");
        put(out, "Time", std::to_string(p.time));
        put(out, "Text1", p.text1);
        put(out, "Text2", p.text2);
        put(out, "LanguageID", p.languageID);
        put(out, "ProductNumber", p.productNumber);
        put(out, "Version", p.version);
        put(out, "ReportTable", p.reportTable);
    }
    for (const Linked &l : st.linked) {
        out += "\n[Linked]\n";
        put(out, "Name", l.name);
        put(out, "Manual", l.manual ? "1" : "0");
        put(out, "Time", std::to_string(l.time));
        put(out, "LanguageID", std::to_string(l.languageID));
        put(out, "ProductNumber", std::to_string(l.productNumber));
        put(out, "Text1", l.text1);
        put(out, "Text2", l.text2);
        put(out, "RemoveSource", l.removeSource);
        put(out, "Source", l.source);
        // One line per path, in list order, since reading rebuilds the list from the order of
        // these lines.
        for (const std::string &p : l.paths)
            put(out, "Path", p);
    }
    for (const Entry &e : st.entries) {
        out += "\n[Entry]\n";
        put(out, "Path", e.path);
        put(out, "Product", e.product);
        put(out, "LanguageID", std::to_string(e.languageID));
    }
    for (const Saved &s : st.saved) {
        out += "\n[Saved]\n";
        put(out, "Name", s.name);
        for (const std::string &p : s.paths)
            put(out, "Path", p);
    }
    return out;
}

bool save(const State &st, const char *source, const char *operation)
{
    // Rewrites the whole state, so st must come from an open for writing whose lock is still held;
    // otherwise a change saved meanwhile by another writer would be overwritten.
    const std::string path = statePath();
    if (!standin::makeDirs(standin::treePath("standin/products")) || !standin::writeFileAtomic(path, format(st))) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot write %s", operation, path.c_str());
        return false;
    }
    return true;
}

// Returns true when the operation has to fail, and logs it so that a requested failure can be told
// from a real one.
bool faulted(const char *source, const char *operation)
{
    if (!standin::faultRequested(operation))
        return false;
    SovLog(g_debug_flag, source, __LINE__, "%s: failing as standin/faults asks", operation);
    return true;
}

// Separates a null pointer from empty text: null gives nullopt, "" gives an empty view. The view
// is valid while the caller's string is.
std::optional<std::string_view> arg(const char *text)
{
    if (text == nullptr)
        return std::nullopt;
    return std::string_view(text);
}

// size is the size of the whole array, NUL included. The bytes after the first NUL are ignored.
std::optional<std::string_view> arrayText(const char *array, size_t size)
{
    size_t len = ::strnlen(array, size);
    if (len == size)
        return std::nullopt;
    return std::string_view(array, len);
}

DWORD makeNameList(const std::vector<std::string> &names, DWORD *count, DWORD *width, char **data)
{
    // All three outputs are required, even for an empty list, which succeeds with a count of 0 and
    // null data.
    if (count == nullptr || width == nullptr || data == nullptr)
        return 0;
    size_t w = 0;
    for (const std::string &n : names)
        w = std::max(w, n.size());
    *count = static_cast<DWORD>(names.size());
    *width = static_cast<DWORD>(names.empty() ? 0 : w);
    *data = nullptr;
    if (names.empty())
        return 1;
    // The zeroed rows end each name and pad the shorter ones, so the copy below needs no NUL of
    // its own. Row i starts at i * (width + 1).
    char *block = static_cast<char *>(std::calloc(names.size(), w + 1));
    if (block == nullptr)
        return 0;
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(block + i * (w + 1), names[i].data(), names[i].size());
    *data = block;
    return 1;
}

ProductInfo *newProductInfo(const Product &p)
{
    auto *info = static_cast<ProductInfo *>(std::calloc(1, sizeof(ProductInfo)));
    if (info == nullptr)
        return nullptr;
    auto copy = [](char *dst, size_t size, const std::string &src) {
        // size - 1 keeps the zeroed last byte of the destination untouched, so the text is
        // terminated even when it's cut.
        std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
    };
    copy(info->szProductName, sizeof info->szProductName, p.name);
    copy(info->szProductText1, sizeof info->szProductText1, p.text1);
    copy(info->szLanguageID, sizeof info->szLanguageID, p.languageID);
    copy(info->szProductNumber, sizeof info->szProductNumber, p.productNumber);
    copy(info->szProductText2, sizeof info->szProductText2, p.text2);
    copy(info->szVersion, sizeof info->szVersion, p.version);
    copy(info->szReportTableSource, sizeof info->szReportTableSource, p.reportTable);
    return info;
}

std::optional<Product> productFromInfo(const ProductInfo &info, std::string &error)
{
    auto name = arrayText(info.szProductName, sizeof info.szProductName);
    auto text1 = arrayText(info.szProductText1, sizeof info.szProductText1);
    auto lang = arrayText(info.szLanguageID, sizeof info.szLanguageID);
    auto number = arrayText(info.szProductNumber, sizeof info.szProductNumber);
    auto text2 = arrayText(info.szProductText2, sizeof info.szProductText2);
    auto version = arrayText(info.szVersion, sizeof info.szVersion);
    auto source = arrayText(info.szReportTableSource, sizeof info.szReportTableSource);
    // Nothing may be dereferenced before this test, as each of the seven views can be nullopt.
    if (!name || !text1 || !lang || !number || !text2 || !version || !source) {
        error = "a field of the product information is not terminated";
        return std::nullopt;
    }
    if (!validName(*name)) {
        error = "the product name is empty, not printable or has a blank at either end";
        return std::nullopt;
    }
    // Applies the length limits the state file reader also uses, so a product accepted here can be
    // read back after saving.
    if (!validText(*text1, 255) || !validText(*text2, 255) || !validText(*source, 253)) {
        error = "a product text is not printable or has a blank at either end";
        return std::nullopt;
    }
    Product p;
    p.name = *name;
    p.text1 = *text1;
    p.text2 = *text2;
    p.languageID = *lang;
    p.productNumber = *number;
    p.version = *version;
    p.reportTable = *source;
    // These rules work on a filled Product and so come last. error is set on each failing return.
    if (const char *why = productValuesError(p)) {
        error = why;
        return std::nullopt;
    }
    return p;
}

uint64_t now()
{
    timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    constexpr uint64_t kEpochDiff = 116444736000000000ull; // 1601 to 1970 in 100 ns
    // Both terms count 100 ns steps: a second is 10000000 of them, and half a second of
    // nanoseconds, 500000000, adds 5000000.
    return kEpochDiff + static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

FILETIME toFileTime(uint64_t value)
{
    FILETIME t;
    // 0x0000000100000002 is split into a low half of 2 and a high half of 1; fromFileTime joins
    // them to the same value.
    t.dwLowDateTime = static_cast<DWORD>(value & 0xffffffffu);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

uint64_t fromFileTime(const FILETIME &time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace prodstore
