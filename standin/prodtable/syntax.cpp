// Record syntax of the product libraries: the records, their fields and
// values, path lists, and the state file's text (see standin/README.md).
#include "standin/prodtable/store.h"

#include "standin/base/records.h"
#include "standin/base/text.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace prodstore {

namespace {

using standin::trim;

std::string lineError(int line, const std::string &why) { return "line " + std::to_string(line) + ": " + why; }

// Fields of one record, checked against the keys its kind allows.
class FieldReader {
public:
    FieldReader(const Record &record, std::string &error) : record_(record), error_(error) {}

    // Every key must be one of allowed; only repeatable keys may repeat.
    bool checkKeys(std::initializer_list<std::string_view> allowed, std::string_view repeatable = {})
    {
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
        if (f == nullptr)
            return !required || fail(record_.line, "[" + record_.kind + "] without " + std::string(key));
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
        if (!number(key, v, 1, true))
            return false;
        out = v == 1;
        return true;
    }

    bool paths(std::vector<std::string> &out)
    {
        for (const Field &f : record_.fields) {
            if (f.key != "Path")
                continue;
            if (!validText(f.value, kPathListCapacity) || f.value.empty())
                return fail(f.line, "Path must be 1 to 254 printable characters");
            out.push_back(f.value);
        }
        if (encodePathList(out).size() > kPathListCapacity)
            return fail(record_.line, "the paths do not fit a path list of 254 bytes");
        return true;
    }

    bool fail(int line, const std::string &why)
    {
        error_ = lineError(line, why);
        return false;
    }

private:
    const Record &record_;
    std::string &error_;
};

} // namespace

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

namespace {

bool readProduct(const Record &r, Product &p, std::string &error)
{
    FieldReader f(r, error);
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
    uint64_t time = 0, lang = 0, number = 0;
    bool ok = f.checkKeys({"Name", "Manual", "Time", "LanguageID", "ProductNumber", "Text1", "Text2", "RemoveSource",
                           "Source", "Path"},
                          "Path") &&
              f.name(l.name) && f.flag("Manual", l.manual) && f.number("Time", time, UINT64_MAX) &&
              f.number("LanguageID", lang, UINT32_MAX) && f.number("ProductNumber", number, UINT32_MAX) &&
              f.text("Text1", l.text1, 255) && f.text("Text2", l.text2, 255) &&
              f.text("RemoveSource", l.removeSource, 507) && f.text("Source", l.source, 253) && f.paths(l.paths);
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

// Reads a record into its table; a second record of the same name (or path)
// is refused.
template <class Row, class Rows, class Read> bool readInto(const Record &r, Rows &rows, Read read, std::string &error)
{
    Row row;
    if (!read(r, row, error))
        return false;
    if (rows.add(std::move(row)))
        return true;
    error = lineError(r.line, "[" + r.kind + "] given twice for the same name");
    return false;
}

} // namespace

std::optional<State> parseState(std::string_view text, std::string &error)
{
    if (const char *why = standin::framingProblem(standin::framing(text, kStateFormat))) {
        error = why;
        return std::nullopt;
    }
    auto records = parseRecords(text, error);
    if (!records)
        return std::nullopt;
    State st;
    for (const Record &r : *records) {
        bool ok = false;
        if (r.kind == "Product")
            ok = readInto<Product>(r, st.products, readProduct, error);
        else if (r.kind == "Linked")
            ok = readInto<Linked>(r, st.linked, readLinked, error);
        else if (r.kind == "Entry")
            ok = readInto<Entry>(r, st.entries, readEntry, error);
        else if (r.kind == "Saved")
            ok = readInto<Saved>(r, st.saved, readSaved, error);
        else
            error = lineError(r.line, "unknown record [" + r.kind + "]");
        if (!ok)
            return std::nullopt;
    }
    return st;
}

namespace {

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
    if (records->size() != 1 || records->front().kind != "Product") {
        error = "the file must hold exactly one [Product] record";
        return std::nullopt;
    }
    const Record &r = records->front();
    FieldReader f(r, error);
    Product p;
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
    if (text.find('\0') != std::string_view::npos) {
        error = "the file holds a NUL byte";
        return std::nullopt;
    }
    std::vector<Record> records;
    for (const standin::Line &l : standin::splitLines(text)) {
        const int lineNo = static_cast<int>(l.number);
        if (standin::isCommentOrEmpty(l.text))
            continue;
        std::string_view line = trim(l.text);
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) {
                error = lineError(lineNo, "a record starts with [Kind]");
                return std::nullopt;
            }
            records.push_back({std::string(line.substr(1, line.size() - 2)), lineNo, {}});
            continue;
        }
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
    if (!text.empty() && (standin::isBlank(text.front()) || standin::isBlank(text.back())))
        return false;
    return !standin::hasControl(text);
}

bool validName(std::string_view name) { return !name.empty() && validText(name, SOV_PRODUCT_NAME_MAX); }

std::optional<uint64_t> parseDecimal(std::string_view text, uint64_t low, uint64_t high)
{
    auto v = standin::parseNumber<uint64_t>(text);
    if (!v || *v < low || *v > high)
        return std::nullopt;
    return v;
}

std::optional<std::vector<uint32_t>> parseVersion(std::string_view text)
{
    std::vector<uint32_t> parts;
    size_t pos = 0;
    for (;;) {
        size_t dot = text.find('.', pos);
        std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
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
    if (trim(source).empty())
        return paths;
    size_t pos = 0;
    for (;;) {
        size_t semi = source.find(';', pos);
        std::string_view part =
            trim(source.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
        if (part.empty() || !validText(part, kPathListCapacity))
            return std::nullopt;
        paths.emplace_back(part);
        if (semi == std::string_view::npos)
            break;
        pos = semi + 1;
    }
    if (encodePathList(paths).size() > kPathListCapacity)
        return std::nullopt;
    return paths;
}

std::string encodePathList(const std::vector<std::string> &paths)
{
    std::string out;
    uint32_t position = 0;
    for (const std::string &p : paths) {
        out += p;
        out += '\0';
        ++position;
        char extra[SOV_PATH_ITEM_EXTRA] = {};
        for (int i = 0; i < 4; ++i)
            extra[i] = static_cast<char>((position >> (8 * i)) & 0xff);
        out.append(extra, sizeof extra);
    }
    out += '\0';
    return out;
}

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
        if (len == 0)
            return paths;
        paths.emplace_back(data + pos, len);
        pos += len + 1 + SOV_PATH_ITEM_EXTRA;
    }
    return std::nullopt;
}

std::string format(const State &st)
{
    std::string out = "# Product state of the stand-in agent (see standin/README.md).\n";
    for (const Product &p : st.products.rows()) {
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
    for (const Linked &l : st.linked.rows()) {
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
        for (const std::string &p : l.paths)
            put(out, "Path", p);
    }
    for (const Entry &e : st.entries.rows()) {
        out += "\n[Entry]\n";
        put(out, "Path", e.path);
        put(out, "Product", e.product);
        put(out, "LanguageID", std::to_string(e.languageID));
    }
    for (const Saved &s : st.saved.rows()) {
        out += "\n[Saved]\n";
        put(out, "Name", s.name);
        for (const std::string &p : s.paths)
            put(out, "Path", p);
    }
    return standin::framed(kStateFormat, out);
}

} // namespace prodstore
