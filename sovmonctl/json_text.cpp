#include "sovmonctl/json_text.h"

#include "util/i18n.h"
#include "util/printable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace monctl {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The value of a hex digit, or -1.
int HexDigit(char c)
{
    const size_t at = std::string_view(kHex).find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The code unit of the \uXXXX escape at text[at] (its backslash), or -1.
long EscapeAt(std::string_view text, size_t at)
{
    if (text.size() - at < 6 || text[at + 1] != 'u')
        return -1;
    long v = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// nlohmann's reader refuses a lone surrogate and cannot tell a NUL from the
// end of what it hands on, so before it reads the text the escapes it
// cannot carry are rewritten into a form it can: a lone \udcXX (XX 80..ff)
// becomes \u0000 and the two hex digits, a \u0000 becomes \u0000 and "--".
// Every NUL in a string read then starts one of the two. Each rewrite adds
// two bytes; their places are kept to give a position in the text as
// written.
struct Rewritten {
    std::string text;
    std::vector<size_t> grown; // where each two bytes were added, in the new text
};

Rewritten Rewrite(std::string_view text)
{
    Rewritten out;
    out.text.reserve(text.size());
    bool inString = false;
    bool afterHigh = false; // the last thing in the string was \ud800..\udbff
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!inString || (c != '\\' && c != '"')) {
            inString = inString || c == '"';
            afterHigh = false;
            out.text += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = false;
            out.text += c;
            ++i;
            continue;
        }
        const long unit = EscapeAt(text, i);
        if (unit < 0) {
            out.text.append(text.substr(i, std::min<size_t>(2, text.size() - i)));
            i += 2;
            afterHigh = false;
            continue;
        }
        if (unit == 0 || (unit >= 0xDC80 && unit <= 0xDCFF && !afterHigh)) {
            out.text += "\\u0000";
            if (unit == 0) {
                out.text += "--";
            } else {
                out.text += kHex[(unit >> 4) & 0xF];
                out.text += kHex[unit & 0xF];
            }
            out.grown.push_back(out.text.size());
        } else {
            out.text.append(text.substr(i, 6));
        }
        afterHigh = unit >= 0xD800 && unit <= 0xDBFF;
        i += 6;
    }
    return out;
}

// A string as read back into its bytes; false when it holds a NUL (kept in
// it, for the message).
bool Restore(std::string &s)
{
    size_t at = s.find('\0');
    if (at == std::string::npos)
        return true;
    bool clean = true;
    std::string out(s, 0, at);
    for (size_t i = at; i < s.size();) {
        if (s[i] != '\0') {
            out += s[i++];
            continue;
        }
        const int high = i + 2 < s.size() ? HexDigit(s[i + 1]) : -1;
        const int low = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
        const bool byte = high >= 0 && low >= 0;
        clean = clean && byte;
        out += byte ? static_cast<char>(high * 16 + low) : '\0';
        i += std::min<size_t>(3, s.size() - i);
    }
    s = std::move(out);
    return clean;
}

bool AllDigits(std::string_view s)
{
    if (s.starts_with('-'))
        s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// nlohmann's SAX events into a value, with the limits above.
class Builder {
public:
    using string_t = Json::string_t;

    bool null() { return Put(Json(nullptr)) != nullptr; }
    bool boolean(bool v) { return Put(Json(v)) != nullptr; }
    bool number_integer(Json::number_integer_t v) { return Put(Json(v)) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)) != nullptr; }
    bool number_float(Json::number_float_t v, const string_t &s)
    {
        // An integer beyond 64 bits is still an integer: kept as the
        // farthest one on its side, which no entry holds either.
        if (AllDigits(s))
            return Put(s.starts_with('-') ? Json(std::numeric_limits<int64_t>::min())
                                          : Json(std::numeric_limits<uint64_t>::max())) != nullptr;
        return Put(Json(v)) != nullptr;
    }
    bool string(string_t &v)
    {
        if (!Restore(v))
            return Fail(PathTo(key_), _("holds a NUL byte"));
        return Put(Json(std::move(v))) != nullptr;
    }
    bool binary(Json::binary_t &) { return Fail(PathTo(key_), _("not a JSON value")); }
    bool key(string_t &v)
    {
        key_ = std::move(v);
        if (!Restore(key_))
            return Fail(PathTo(key_), _("the key holds a NUL byte"));
        return true;
    }
    bool start_object(size_t) { return Open(Json::object()); }
    bool start_array(size_t) { return Open(Json::array()); }
    bool end_object()
    {
        // A key given twice: the first found in sorted order is named.
        const Json::object_t &members = open_.back()->get_ref<const Json::object_t &>();
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const auto &member : members)
            keys.emplace_back(member.first);
        std::sort(keys.begin(), keys.end());
        if (auto twice = std::adjacent_find(keys.begin(), keys.end()); twice != keys.end()) {
            return Fail(PathTo(*twice), _("given more than once"));
        }
        return Close();
    }
    bool end_array() { return Close(); }
    bool parse_error(size_t position, const std::string &, const nlohmann::detail::exception &e)
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 7: what"
        std::string_view what = e.what();
        const size_t column = what.find("column ");
        const size_t colon = column == std::string_view::npos ? column : what.find(": ", column);
        // The text read last is quoted in it as it was, whatever bytes it holds.
        error_ =
            JsonError {"", printable::Escaped(colon == std::string_view::npos ? what : what.substr(colon + 2)), 0, 0};
        position_ = position;
        syntax_ = true;
        return false;
    }

    std::optional<JsonError> error_;
    size_t position_ = 0;
    bool syntax_ = false;
    Json root_;

private:
    bool Fail(std::string path, std::string text)
    {
        error_ = JsonError {std::move(path), std::move(text), 0, 0};
        return false;
    }

    // The keys of the open objects and the given one, joined by dots.
    std::string PathTo(std::string_view last) const
    {
        std::string out;
        for (size_t i = 1; i < names_.size(); ++i)
            if (!names_[i].empty())
                out += names_[i] + ".";
        out += last;
        return out;
    }

    // Places a value in the open container (under the key just read) or at
    // the top; null when a limit is passed.
    Json *Put(Json value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (++entries_ > kMaxEntries) {
            Fail("", i18n::Filled(_("more than %s keys and list elements"), {std::to_string(kMaxEntries)}));
            return nullptr;
        }
        Json &top = *open_.back();
        if (top.is_array()) {
            auto &elements = top.get_ref<Json::array_t &>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        // Appended to the ordered object's list: no look-up. A key given
        // twice is found when the object ends.
        auto &members = top.get_ref<Json::object_t &>();
        members.emplace_back(std::move(key_), std::move(value));
        return &members.back().second;
    }

    bool Open(Json empty)
    {
        if (open_.size() >= kMaxDepth)
            return Fail(PathTo(key_), i18n::Filled(_("nested deeper than %s levels"), {std::to_string(kMaxDepth)}));
        std::string name = open_.empty() || open_.back()->is_array() ? std::string() : key_;
        Json *placed = Put(std::move(empty));
        if (placed == nullptr)
            return false;
        open_.push_back(placed);
        names_.push_back(std::move(name));
        return true;
    }

    bool Close()
    {
        open_.pop_back();
        names_.pop_back();
        return true;
    }

    std::vector<Json *> open_;       // the containers being read, outermost first
    std::vector<std::string> names_; // the key each sits under ("" at the top and in a list)
    std::string key_;
    size_t entries_ = 0;
};

void WriteString(std::string &out, std::string_view s)
{
    out += '"';
    auto unit = [&](unsigned code) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(code >> shift) & 0xF];
    };
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t end = printable::Utf8End(s, i);
        if (end == i) {
            unit(0xDC00 | b);
            ++i;
            continue;
        }
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (b < 0x20 || b == 0x7F)
                unit(b);
            else if (b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
                unit(static_cast<unsigned char>(s[i + 1]));
            else
                out.append(s.substr(i, end - i));
        }
        i = end;
    }
    out += '"';
}

void Write(std::string &out, const Json &value, int indent, size_t level)
{
    const bool lines = indent >= 0;
    auto newline = [&](size_t depth) {
        if (lines) {
            out += '\n';
            out.append(depth * static_cast<size_t>(indent), ' ');
        }
    };
    if (value.is_string()) {
        WriteString(out, value.get_ref<const std::string &>());
    } else if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        if (value.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out += object ? '{' : '[';
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += it == value.begin() ? "" : ",";
            newline(level + 1);
            if (object) {
                WriteString(out, it.key());
                out += lines ? ": " : ":";
            }
            Write(out, it.value(), indent, level + 1);
        }
        newline(level);
        out += object ? '}' : ']';
    } else {
        out += value.dump();
    }
}

} // namespace

std::variant<Json, JsonError> ReadJson(std::string_view text)
{
    // Without a \u escape there is nothing to rewrite (an export holds one
    // only for a byte that is not UTF-8 or a control character).
    const bool plain = text.find("\\u") == std::string_view::npos;
    const Rewritten rewritten = plain ? Rewritten {} : Rewrite(text);
    const std::string_view read = plain ? text : std::string_view(rewritten.text);
    Builder builder;
    const bool whole = Json::sax_parse(read.begin(), read.end(), &builder);
    if (whole && !builder.error_)
        return std::move(builder.root_);
    JsonError error = builder.error_.value_or(JsonError {"", _("not JSON"), 0, 0});
    if (builder.syntax_) {
        // The place in the text as written: the byte read last.
        const size_t grown =
            static_cast<size_t>(std::upper_bound(rewritten.grown.begin(), rewritten.grown.end(), builder.position_) -
                                rewritten.grown.begin());
        const size_t read = builder.position_ - std::min(builder.position_, 2 * grown);
        const size_t at = std::min(read == 0 ? 0 : read - 1, text.size());
        const std::string_view before = text.substr(0, at);
        const size_t lineStart = before.rfind('\n');
        error.line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
        error.column = lineStart == std::string_view::npos ? at + 1 : at - lineStart;
    }
    return error;
}

std::string WriteJson(const Json &value, int indent)
{
    std::string out;
    Write(out, value, indent, 0);
    return out;
}

} // namespace monctl
